/*
 * Serves the recommendation, suggestion and picture paths from two maps of canned replies. The
 * constructor registers the routes, and the handlers for recommendations and suggestions look up
 * their map at request time, so a reply set later takes effect from the next request. One mutex
 * guards both maps, in handlers and setters alike.
 */
#include "tests/fakes/FakeVideoRecommendService.h"

#include "platform/base/Digest.h"
#include "tests/fakes/FakeReaderServer.h"

namespace fakes {

FakeVideoRecommendService::FakeVideoRecommendService() {
    for (const char* type : {"hotwords", "recommand", "common", "focus"}) {
        std::string name = type;
        _replies[name] = HTTPResponse::text(200, frame("{\"ver\":\"0\"}"), "text/plain");
        // The name is captured by value, since the loop's string is gone when a request arrives.
        _server.route("/ib/" + name, [this, name](const HTTPRequest&) {
            std::lock_guard lock(_mutex);
            return _replies[name];
        });
    }
    _server.route("/ib/suggest", [this](const HTTPRequest& request) {
        std::string keyword = request.queryValue("kw").value_or("");
        std::lock_guard lock(_mutex);
        auto it = _suggestions.find(keyword);
        // An unscripted keyword, or a request without "kw", gets a framed empty list.
        if (it == _suggestions.end())
            return HTTPResponse::text(200, frame("{\"err\":0,\"kw\":\"\",\"data\":[]}"), "text/plain");
        return it->second;
    });
    _server.route("/images/", [](const HTTPRequest&) {
        return HTTPResponse::text(200, FakeReaderServer::solidPNG(16, 9, 0xcc6633), "image/png");
    });
}

std::string FakeVideoRecommendService::frame(const std::string& json, bool upperCase) {
    return platform::Digest::hex(platform::DigestAlgorithm::MD5, json, upperCase) + json;
}

void FakeVideoRecommendService::setReply(const std::string& type, const std::string& json) {
    // No lock here: setRawReply takes the mutex, which is not recursive.
    setRawReply(type, HTTPResponse::text(200, frame(json), "text/plain"));
}

void FakeVideoRecommendService::setRawReply(const std::string& type, HTTPResponse response) {
    std::lock_guard lock(_mutex);
    _replies[type] = std::move(response);
}

void FakeVideoRecommendService::setSuggestion(const std::string& keyword, HTTPResponse response) {
    std::lock_guard lock(_mutex);
    _suggestions[keyword] = std::move(response);
}

}  // namespace fakes

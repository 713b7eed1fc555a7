/*
 * Serves a scripted catalogue, version text and pictures through three routes, whose handlers read
 * under _mutex what the setters write, so a test can change the answers between requests.
 */
#include "tests/fakes/FakeChannelService.h"

#include "tests/fakes/FakeReaderServer.h"

namespace fakes {

FakeChannelService::FakeChannelService() {
    _server.route("/reader/channellist", [this](const HTTPRequest&) {
        std::lock_guard lock(_mutex);
        return HTTPResponse::text(200, _catalogue, "application/json");
    });
    _server.route("/reader/checkupdate", [this](const HTTPRequest&) {
        std::lock_guard lock(_mutex);
        return HTTPResponse::text(200, _version);
    });
    _server.route("/images/", [this](const HTTPRequest& request) {
        std::lock_guard lock(_mutex);
        // Failing is tested first, so a path marked both ways answers 404.
        if (_failing.count(request.path)) return HTTPResponse::text(404, "missing");
        // The status stays 200, so a client can notice the bad picture by its type or content but
        // not by the status.
        if (_html.count(request.path))
            return HTTPResponse::text(200, "<html><body>Server error</body></html>", "text/html");
        return HTTPResponse::text(200, FakeReaderServer::solidPNG(8, 8, 0x3366cc), "image/png");
    });
}

void FakeChannelService::setCatalogue(std::string json) {
    std::lock_guard lock(_mutex);
    _catalogue = std::move(json);
}

void FakeChannelService::setVersion(std::string version) {
    std::lock_guard lock(_mutex);
    _version = std::move(version);
}

void FakeChannelService::failImage(const std::string& path) {
    std::lock_guard lock(_mutex);
    // Marks are kept for the life of the object; the path must equal the request's path exactly.
    _failing.insert(path);
}

void FakeChannelService::htmlImage(const std::string& path) {
    std::lock_guard lock(_mutex);
    _html.insert(path);
}

}  // namespace fakes

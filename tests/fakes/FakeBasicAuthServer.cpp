/*
 * Compares each request's "Authorization" header with one value built at construction, and answers
 * the welcome page or a 401 with the challenge.
 */
#include "tests/fakes/FakeBasicAuthServer.h"

#include "platform/base/Data.h"

namespace fakes {

FakeBasicAuthServer::FakeBasicAuthServer(std::string user, std::string password, std::string challengeHeader)
    : _accepted("Basic " + platform::Data::fromString(user + ":" + password).base64()), _challenge(std::move(challengeHeader)) {
    _server.setDefaultHandler([this](const HTTPRequest& request) {
        auto page = [](const char* text) { return std::string("<html><body><p>") + text + "</p></body></html>"; };
        // The whole string must match, so a differently cased scheme or an extra space is denied.
        if (request.header("Authorization") == _accepted)
            return HTTPResponse::text(200, page(kWelcome), "text/html");
        HTTPResponse denied = HTTPResponse::text(401, page(kDenied), "text/html");
        denied.headers.emplace_back("WWW-Authenticate", _challenge);
        return denied;
    });
}

std::vector<std::string> FakeBasicAuthServer::authorizations() const {
    std::vector<std::string> out;
    for (const auto& request : _server.requests()) out.push_back(request.header("Authorization"));
    return out;
}

}  // namespace fakes

#pragma once
// A site behind HTTP Basic authentication on 127.0.0.1: every path answers 401 with the configured
// "WWW-Authenticate" header and a small denial page, unless the request carries the one accepted user name
// and password, which gets a welcome page. The requests it read (with their "Authorization" headers) are
// recorded.
#include <string>
#include <vector>

#include "tests/fakes/FakeHTTPServer.h"

namespace fakes {

class FakeBasicAuthServer {
public:
    FakeBasicAuthServer(std::string user, std::string password, std::string challengeHeader);

    std::string url(const std::string& path) const { return _server.url(path); }
    // The "Authorization" header of every request, in order ("" when it had none).
    std::vector<std::string> authorizations() const;
    static constexpr const char* kWelcome = "welcome, member";
    static constexpr const char* kDenied = "authorization required";

private:
    std::string _accepted;
    std::string _challenge;
    FakeHTTPServer _server;
};

}  // namespace fakes

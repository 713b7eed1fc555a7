#pragma once
// A loopback video channel service: "/get_dianying/checksum" answers the scripted digest text and
// "/get_dianying/format" the scripted channel list (JSON), each optionally after a delay; "/posters/<name>"
// answers a small PNG picture.
#include <mutex>
#include <string>

#include "tests/fakes/FakeHTTPServer.h"

namespace fakes {

class FakeMovieChannelService {
public:
    FakeMovieChannelService();

    void setChecksum(std::string digest, double delay = 0);
    void setList(std::string json, double delay = 0);

    std::string baseURL() const { return _server.baseURL(); }
    FakeHTTPServer& server() { return _server; }
    std::size_t checksumRequests() const { return _server.requestCount("/get_dianying/checksum"); }
    std::size_t listRequests() const { return _server.requestCount("/get_dianying/format"); }

private:
    FakeHTTPServer _server;
    mutable std::mutex _mutex;
    HTTPResponse _checksum = HTTPResponse::text(200, "d0");
    HTTPResponse _list = HTTPResponse::text(200, "{\"response\":2}", "application/json");
};

}  // namespace fakes

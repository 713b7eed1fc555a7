#pragma once
// The URL safety service on loopback: the form post to "/check_outchain.php" over HTTP and the datagram
// form over UDP. The test sets the reply of each and reads back what arrived.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/fakes/FakeHTTPServer.h"

namespace fakes {

class FakeURLCheckServer {
public:
    FakeURLCheckServer();
    ~FakeURLCheckServer();
    FakeURLCheckServer(const FakeURLCheckServer&) = delete;
    FakeURLCheckServer& operator=(const FakeURLCheckServer&) = delete;

    // The HTTP reply to every check (default: 200 "x\t0").
    void setReply(HTTPResponse reply);
    void setReply(int status, const std::string& body, double delay = 0);
    // The datagram sent back to every UDP query (default: none).
    void setUDPReply(const std::string& datagram);

    std::uint16_t httpPort() const { return _http.port(); }
    std::uint16_t udpPort() const { return _udpPort; }
    FakeHTTPServer& http() { return _http; }
    std::vector<HTTPRequest> checks() const { return _http.requests(); }
    std::vector<std::string> datagrams() const;
    bool waitForDatagrams(std::size_t count, double timeoutSeconds) const;

private:
    void serveUDP();

    FakeHTTPServer _http;
    mutable std::mutex _mutex;
    HTTPResponse _reply;
    std::string _udpReply;
    std::vector<std::string> _datagrams;
    int _udpFd = -1;
    std::uint16_t _udpPort = 0;
    std::atomic<bool> _stop{false};
    std::thread _udpThread;
};

}  // namespace fakes

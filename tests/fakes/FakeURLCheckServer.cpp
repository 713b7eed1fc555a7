/*
 * Stands in for a URL check service on two loopback ports, one for HTTP and one for UDP. The HTTP
 * route returns the stored reply, while a thread owned by the object runs serveUDP(), which
 * records each datagram and may answer it. _mutex guards both replies and the recorded datagrams,
 * which the test and the serving threads share.
 */
#include "tests/fakes/FakeURLCheckServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace fakes {

FakeURLCheckServer::FakeURLCheckServer() {
    _reply = HTTPResponse::text(200, "x\t0");
    _http.route("/check_outchain.php", [this](const HTTPRequest&) {
        std::lock_guard<std::mutex> lock(_mutex);
        return _reply;
    });
    _udpFd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(_udpFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // No port was set before bind, so the system picks a free one, and getsockname reads back
    // which.
    socklen_t length = sizeof address;
    ::getsockname(_udpFd, reinterpret_cast<sockaddr*>(&address), &length);
    _udpPort = ntohs(address.sin_port);
    // Started last, because serveUDP() uses the socket at once.
    _udpThread = std::thread([this] { serveUDP(); });
}

FakeURLCheckServer::~FakeURLCheckServer() {
    // The order matters: the thread has to see the flag and end before its descriptor is closed.
    _stop = true;
    if (_udpThread.joinable()) _udpThread.join();
    if (_udpFd >= 0) ::close(_udpFd);
}

void FakeURLCheckServer::setReply(HTTPResponse reply) {
    std::lock_guard<std::mutex> lock(_mutex);
    _reply = std::move(reply);
}

void FakeURLCheckServer::setReply(int status, const std::string& body, double delay) {
    HTTPResponse reply = HTTPResponse::text(status, body);
    reply.delay = delay;
    setReply(std::move(reply));
}

void FakeURLCheckServer::setUDPReply(const std::string& datagram) {
    std::lock_guard<std::mutex> lock(_mutex);
    _udpReply = datagram;
}

std::vector<std::string> FakeURLCheckServer::datagrams() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _datagrams;
}

bool FakeURLCheckServer::waitForDatagrams(std::size_t count, double timeoutSeconds) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (datagrams().size() >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A last look after the deadline, so a timeout of 0 still checks once.
    return datagrams().size() >= count;
}

void FakeURLCheckServer::serveUDP() {
    char buffer[65536];
    while (!_stop) {
        pollfd waiting{_udpFd, POLLIN, 0};
        // The 50 ms limit lets the loop notice _stop when no datagram arrives.
        if (::poll(&waiting, 1, 50) <= 0) continue;
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        ssize_t got = ::recvfrom(_udpFd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&peer), &length);
        if (got < 0) continue;
        std::string reply;
        {
            // Recording comes before sending, so a client that has its answer will find its query
            // in datagrams(). The reply is copied so that sendto runs without the lock.
            std::lock_guard<std::mutex> lock(_mutex);
            _datagrams.emplace_back(buffer, static_cast<std::size_t>(got));
            reply = _udpReply;
        }
        if (!reply.empty())
            ::sendto(_udpFd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&peer), length);
    }
}

}  // namespace fakes

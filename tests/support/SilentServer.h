#pragma once
// A loopback TCP port that takes connections (the system completes them in its backlog) and never
// answers: a request to it waits until it is cancelled. What the clients sent can be read afterwards.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace kesu_test {

class SilentServer {
public:
    SilentServer() {
        _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (_fd >= 0 && ::bind(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(_fd, 64) == 0 && ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            _port = ntohs(address.sin_port);
    }
    ~SilentServer() {
        if (_fd >= 0) ::close(_fd);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int port() const { return _port; }  // 0 when no port could be opened
    std::string url(const std::string& path = "") const {
        return "http://127.0.0.1:" + std::to_string(_port) + path;
    }

    // Accepts the connections waiting now and returns everything they sent, one after another.
    std::string receivedSoFar() {
        std::string all;
        acceptWaiting([&](int client) {
            char buffer[4096];
            ssize_t n;
            while ((n = ::recv(client, buffer, sizeof buffer, 0)) > 0) all.append(buffer, static_cast<size_t>(n));
        });
        return all;
    }

    // Accepts the connections waiting now and answers how many there were.
    int connectionsSoFar() {
        int count = 0;
        acceptWaiting([&](int) { ++count; });
        return count;
    }

private:
    template <class Take>
    void acceptWaiting(Take take) {
        ::fcntl(_fd, F_SETFL, ::fcntl(_fd, F_GETFL, 0) | O_NONBLOCK);
        for (;;) {
            int client = ::accept4(_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (client < 0) break;
            take(client);
            ::close(client);
        }
    }

    int _fd = -1;
    int _port = 0;
};

}  // namespace kesu_test

#pragma once
// A loopback TCP port that is free now: the system picks it for a socket bound to port 0, and the socket is
// closed again. Tests hand such ports to the servers and engines they start, never the program's own ports.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <string>

namespace kesu_test {

// 0 when no socket could be bound.
inline int freeTcpPort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    if (probe < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(probe);
    return port;
}

// Whether `port` can be bound now for TCP and for UDP on every address (what the engine's listening
// sockets do).
inline bool isPortFree(int port) {
    for (int kind : {SOCK_STREAM, SOCK_DGRAM}) {
        const int probe = ::socket(AF_INET, kind, 0);
        if (probe < 0) return false;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        const bool bound = ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(probe);
        if (!bound) return false;
    }
    return true;
}

// A range "FIRST-LAST" of `count` ports that are each free now, for the engine's listen-port setting; empty
// when none was found.
inline std::string freePortRange(int count) {
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> start(30000, 60000 - count);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int first = start(random);
        bool free = true;
        for (int port = first; port < first + count && free; ++port) free = isPortFree(port);
        if (free) return std::to_string(first) + "-" + std::to_string(first + count - 1);
    }
    return {};
}

}  // namespace kesu_test

/*
 * Opens a TCP connection to the loopback address, writes one request and gathers whatever comes
 * back into a status, headers and a body. request() runs the whole chain: connectLoopback, then
 * sendAll, then readReply. A test can also call those steps itself when it needs its own bytes or
 * source address. The descriptor changes owner on the way: readReply closes it, while sendAll
 * leaves it open even on failure, so the caller must close it then.
 */
#pragma once
// A minimal blocking HTTP/1.1 client over a raw loopback socket, so tests control the exact request line.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace nettest {

// A status of 0 means no usable reply: the connection or the send failed, or the header block
// never ended.
struct Reply {
    int status = 0;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;
};

// A connection to 127.0.0.1:port from 127.0.0.lastOctet (loopback holds the whole 127.0.0.0/8).
inline int connectLoopback(std::uint16_t port, int lastOctet = 1) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Ten seconds for each blocking receive or send, so a silent server makes a test fail instead
    // of hanging it.
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (lastOctet != 1) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        // The octet fills the low byte: 2 gives 0x7F000002, which is 127.0.0.2. The port stays 0,
        // so the system picks one.
        local.sin_addr.s_addr = htonl(0x7F000000u | static_cast<std::uint32_t>(lastOctet));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline bool sendAll(int fd, const char* data, std::size_t size) {
    while (size) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        // send() may take only part of the data, so the rest goes out in the next round.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Reads until the server closes (or the receive time-out passes, then `closed` stays false); closes `fd`.
inline Reply readReply(int fd, bool* closed = nullptr) {
    std::string raw;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // A result of 0 is an orderly close, and an error other than a time-out, such as a reset,
        // counts as closed too. errno has to be read here, before another call can change it.
        if (closed) *closed = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        if (n <= 0) break;
        raw.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    Reply reply;
    auto end = raw.find("\r\n\r\n");
    // "HTTP/1.1 200" is 12 characters: the status digits start at index 9 and take 3.
    if (end == std::string::npos || raw.size() < 12) return reply;
    reply.status = std::stoi(raw.substr(9, 3));
    std::size_t pos = raw.find("\r\n") + 2;
    // The last header's line break is found at `end` itself, so `pos` finishes at end + 2 and the
    // loop stops before the body.
    while (pos < end) {
        auto lineEnd = raw.find("\r\n", pos);
        std::string line = raw.substr(pos, lineEnd - pos);
        auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            // A repeated header name overwrites the earlier value, so the last one wins.
            reply.headers[name] = value;
        }
        pos = lineEnd + 2;
    }
    reply.body = raw.substr(end + 4);
    return reply;
}

// Sends `head` (request line and headers, without the blank line) with "Connection: close" and `body`.
inline Reply request(std::uint16_t port, const std::string& head, const std::string& body = "") {
    int fd = connectLoopback(port);
    if (fd < 0) return {};
    std::string text = head + "\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!body.empty()) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    text += "\r\n" + body;
    if (!sendAll(fd, text.data(), text.size())) {
        ::close(fd);
        return {};
    }
    return readReply(fd);
}

}  // namespace nettest

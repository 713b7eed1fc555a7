#include "tests/fakes/FakeHTTPServer.h"
#include "platform/base/AsciiText.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace fakes {

using platform::asciiLower;
using platform::equalsIgnoringAsciiCase;
using platform::trimmed;

namespace {

constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
constexpr std::size_t kMaxBodyBytes = 64 * 1024 * 1024;

std::string percentDecode(const std::string& s, bool plusIsSpace) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '+' && plusIsSpace) {
            out += ' ';
        } else if (c == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string reasonPhrase(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 206:
            return "Partial Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 416:
            return "Range Not Satisfiable";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// Parses "bytes=a-b", "bytes=a-" and "bytes=-n" against a body of `size` bytes into [first, last].
// nullopt: no usable single range (the header is ignored); {1, 0}: unsatisfiable.
std::optional<std::pair<std::size_t, std::size_t>> parseRange(const std::string& header, std::size_t size) {
    std::string value = trimmed(header);
    if (value.rfind("bytes=", 0) != 0) return std::nullopt;
    std::string spec = trimmed(value.substr(6));
    if (spec.find(',') != std::string::npos) return std::nullopt;
    std::size_t dash = spec.find('-');
    if (dash == std::string::npos) return std::nullopt;
    std::string a = trimmed(spec.substr(0, dash)), b = trimmed(spec.substr(dash + 1));
    auto digits = [](const std::string& t) {
        return !t.empty() && t.size() < 19 &&
               std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (a.empty()) {
        if (!digits(b)) return std::nullopt;
        std::size_t n = std::stoull(b);
        if (n == 0 || size == 0) return std::make_pair<std::size_t, std::size_t>(1, 0);
        n = std::min(n, size);
        return std::make_pair(size - n, size - 1);
    }
    if (!digits(a) || (!b.empty() && !digits(b))) return std::nullopt;
    std::size_t first = std::stoull(a);
    std::size_t last = b.empty() ? size - 1 : std::min<std::size_t>(std::stoull(b), size - 1);
    if (first >= size || (!b.empty() && std::stoull(b) < first))
        return std::make_pair<std::size_t, std::size_t>(1, 0);
    return std::make_pair(first, last);
}

}  // namespace

std::string headerValue(const HeaderList& headers, const std::string& name) {
    for (const auto& [key, value] : headers)
        if (equalsIgnoringAsciiCase(key, name)) return value;
    return "";
}

bool hasHeader(const HeaderList& headers, const std::string& name) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return equalsIgnoringAsciiCase(h.first, name); });
}

std::vector<std::pair<std::string, std::string>> HTTPRequest::queryItems() const {
    std::vector<std::pair<std::string, std::string>> items;
    std::size_t start = 0;
    while (start <= query.size() && !query.empty()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        std::string field = query.substr(start, end - start);
        if (!field.empty()) {
            std::size_t eq = field.find('=');
            if (eq == std::string::npos)
                items.emplace_back(percentDecode(field, true), "");
            else
                items.emplace_back(percentDecode(field.substr(0, eq), true),
                                   percentDecode(field.substr(eq + 1), true));
        }
        start = end + 1;
    }
    return items;
}

std::optional<std::string> HTTPRequest::queryValue(const std::string& name) const {
    for (auto& [key, value] : queryItems())
        if (key == name) return value;
    return std::nullopt;
}

HTTPResponse HTTPResponse::text(int status, std::string body, std::string contentType) {
    HTTPResponse response;
    response.status = status;
    response.headers.emplace_back("Content-Type", std::move(contentType));
    response.body = std::move(body);
    return response;
}

HTTPResponse HTTPResponse::redirect(int status, std::string location) {
    HTTPResponse response;
    response.status = status;
    response.headers.emplace_back("Location", std::move(location));
    return response;
}

struct FakeHTTPServer::Connection {
    int fd = -1;
    std::uint64_t id = 0;
    std::thread thread;
    std::atomic<bool> done{false};
};

FakeHTTPServer::FakeHTTPServer() {
    if (::pipe2(_wakePipe, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    _listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_listenFd < 0) throw std::system_error(errno, std::generic_category(), "socket");
    int one = 1;
    ::setsockopt(_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(_listenFd, 64) != 0)
        throw std::system_error(errno, std::generic_category(), "bind/listen");
    socklen_t length = sizeof address;
    ::getsockname(_listenFd, reinterpret_cast<sockaddr*>(&address), &length);
    _port = ntohs(address.sin_port);
    _acceptThread = std::thread([this] { acceptLoop(); });
}

FakeHTTPServer::~FakeHTTPServer() {
    stop();
    ::close(_listenFd);
    ::close(_wakePipe[0]);
    ::close(_wakePipe[1]);
}

std::string FakeHTTPServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(_port); }

std::string FakeHTTPServer::url(const std::string& path) const { return baseURL() + path; }

void FakeHTTPServer::route(const std::string& pathPrefix, Handler handler) {
    std::lock_guard lock(_mutex);
    for (auto& entry : _routes) {
        if (entry.first == pathPrefix) {
            entry.second = std::move(handler);
            return;
        }
    }
    _routes.emplace_back(pathPrefix, std::move(handler));
}

void FakeHTTPServer::route(const std::string& pathPrefix, HTTPResponse fixed) {
    route(pathPrefix, [fixed = std::move(fixed)](const HTTPRequest&) { return fixed; });
}

void FakeHTTPServer::setDefaultHandler(Handler handler) {
    std::lock_guard lock(_mutex);
    _defaultHandler = std::move(handler);
}

FakeHTTPServer::Handler FakeHTTPServer::handlerFor(const std::string& path) const {
    std::lock_guard lock(_mutex);
    const std::pair<std::string, Handler>* best = nullptr;
    for (const auto& entry : _routes)
        if (path.rfind(entry.first, 0) == 0 && (!best || entry.first.size() > best->first.size()))
            best = &entry;
    if (best) return best->second;
    if (_defaultHandler) return _defaultHandler;
    return [](const HTTPRequest&) { return HTTPResponse::text(404, "Not Found"); };
}

std::vector<HTTPRequest> FakeHTTPServer::requests() const {
    std::lock_guard lock(_mutex);
    return _requests;
}

std::size_t FakeHTTPServer::requestCount() const {
    std::lock_guard lock(_mutex);
    return _requests.size();
}

std::size_t FakeHTTPServer::requestCount(const std::string& path) const {
    std::lock_guard lock(_mutex);
    return static_cast<std::size_t>(std::count_if(_requests.begin(), _requests.end(),
                                                  [&](const HTTPRequest& r) { return r.path == path; }));
}

std::optional<HTTPRequest> FakeHTTPServer::lastRequest() const {
    std::lock_guard lock(_mutex);
    if (_requests.empty()) return std::nullopt;
    return _requests.back();
}

bool FakeHTTPServer::waitForRequestCount(std::size_t count, double timeoutSeconds) const {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                             [&] { return _requests.size() >= count; });
}

std::size_t FakeHTTPServer::connectionCount() const {
    std::lock_guard lock(_mutex);
    return _connectionsAccepted;
}

void FakeHTTPServer::stop() {
    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard lock(_mutex);
        if (_stopping && !_acceptThread.joinable()) return;
        _stopping = true;
        connections = _connections;
        // Unblocks sends to a client that stopped reading.
        for (auto& c : connections) ::shutdown(c->fd, SHUT_RDWR);
    }
    _changed.notify_all();
    char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(_wakePipe[1], &byte, 1);
    if (_acceptThread.joinable()) _acceptThread.join();
    for (auto& c : connections)
        if (c->thread.joinable()) c->thread.join();
    std::lock_guard lock(_mutex);
    _connections.clear();
}

bool FakeHTTPServer::waitStopping(double seconds) {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return _stopping; });
}

void FakeHTTPServer::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{_listenFd, POLLIN, 0}, {_wakePipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int fd = ::accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto connection = std::make_shared<Connection>();
        connection->fd = fd;
        std::lock_guard lock(_mutex);
        if (_stopping) {
            ::close(fd);
            return;
        }
        // Reap connections that ended so a long test does not keep their threads.
        for (auto it = _connections.begin(); it != _connections.end();) {
            if ((*it)->done) {
                (*it)->thread.join();
                it = _connections.erase(it);
            } else {
                ++it;
            }
        }
        connection->id = ++_connectionsAccepted;
        _connections.push_back(connection);
        connection->thread = std::thread([this, connection] { serve(connection); });
    }
}

namespace {

bool sendAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

bool sendAll(int fd, const std::string& text) { return sendAll(fd, text.data(), text.size()); }

}  // namespace

void FakeHTTPServer::serve(std::shared_ptr<Connection> connection) {
    const int fd = connection->fd;
    std::string buffer;
    // Reads more bytes into `buffer`; false when the peer closed or the server stops.
    auto readMore = [&]() -> bool {
        for (;;) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {_wakePipe[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (fds[1].revents) return false;
            char chunk[16384];
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            buffer.append(chunk, static_cast<std::size_t>(n));
            return true;
        }
    };
    auto badRequest = [&](int status) {
        sendAll(fd, "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) +
                        "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    };

    for (;;) {
        std::size_t headerEnd;
        while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
            if (buffer.size() > kMaxHeaderBytes) {
                badRequest(431);
                goto done;
            }
            if (!readMore()) goto done;
        }
        {
            HTTPRequest request;
            request.connectionId = connection->id;
            std::string head = buffer.substr(0, headerEnd);
            buffer.erase(0, headerEnd + 4);
            std::size_t lineEnd = head.find("\r\n");
            std::string requestLine = head.substr(0, lineEnd);
            std::size_t s1 = requestLine.find(' '), s2 = requestLine.rfind(' ');
            if (s1 == std::string::npos || s2 == s1) {
                badRequest(400);
                goto done;
            }
            request.method = requestLine.substr(0, s1);
            request.target = requestLine.substr(s1 + 1, s2 - s1 - 1);
            request.version = requestLine.substr(s2 + 1);
            std::size_t q = request.target.find('?');
            request.path = request.target.substr(0, q);
            if (q != std::string::npos) request.query = request.target.substr(q + 1);
            std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
            while (pos < head.size()) {
                std::size_t end = head.find("\r\n", pos);
                if (end == std::string::npos) end = head.size();
                std::string line = head.substr(pos, end - pos);
                std::size_t colon = line.find(':');
                if (colon == std::string::npos) {
                    badRequest(400);
                    goto done;
                }
                request.headers.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
                pos = end + 2;
            }

            if (asciiLower(request.header("Expect")) == "100-continue")
                sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");

            if (asciiLower(request.header("Transfer-Encoding")).find("chunked") != std::string::npos) {
                for (;;) {
                    std::size_t end;
                    while ((end = buffer.find("\r\n")) == std::string::npos)
                        if (!readMore()) goto done;
                    std::size_t size = std::strtoull(buffer.substr(0, end).c_str(), nullptr, 16);
                    buffer.erase(0, end + 2);
                    if (request.body.size() + size > kMaxBodyBytes) {
                        badRequest(413);
                        goto done;
                    }
                    while (buffer.size() < size + 2)
                        if (!readMore()) goto done;
                    request.body.append(buffer, 0, size);
                    buffer.erase(0, size + 2);
                    if (size == 0) break;  // no trailers expected from our clients
                }
            } else if (hasHeader(request.headers, "Content-Length")) {
                std::size_t length = std::strtoull(request.header("Content-Length").c_str(), nullptr, 10);
                if (length > kMaxBodyBytes) {
                    badRequest(413);
                    goto done;
                }
                while (buffer.size() < length)
                    if (!readMore()) goto done;
                request.body = buffer.substr(0, length);
                buffer.erase(0, length);
            }

            {
                std::lock_guard lock(_mutex);
                _requests.push_back(request);
            }
            _changed.notify_all();

            HTTPResponse response = handlerFor(request.path)(request);
            bool keepOpen = reply(*connection, request, response);
            if (!keepOpen || asciiLower(request.header("Connection")) == "close") goto done;
        }
    }
done : {
    std::lock_guard lock(_mutex);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    connection->fd = -1;
}
    connection->done = true;
}

bool FakeHTTPServer::reply(Connection& connection, const HTTPRequest& request, const HTTPResponse& response) {
    const int fd = connection.fd;
    if (response.delay > 0 && waitStopping(response.delay)) return false;
    if (response.raw) {
        sendAll(fd, *response.raw);
        return false;
    }

    int status = response.status;
    std::string body = response.body;
    HeaderList headers = response.headers;
    if (response.honourRange) {
        if (!hasHeader(headers, "Accept-Ranges")) headers.emplace_back("Accept-Ranges", "bytes");
        std::string rangeHeader = request.header("Range");
        if (!rangeHeader.empty() && status == 200) {
            auto range = parseRange(rangeHeader, body.size());
            if (range && range->first > range->second) {
                status = 416;
                headers.emplace_back("Content-Range", "bytes */" + std::to_string(body.size()));
                body.clear();
            } else if (range) {
                status = 206;
                headers.emplace_back("Content-Range", "bytes " + std::to_string(range->first) + "-" +
                                                          std::to_string(range->second) + "/" +
                                                          std::to_string(body.size()));
                body = body.substr(range->first, range->second - range->first + 1);
            }
        }
    }
    const bool noBody = request.method == "HEAD" || status == 204 || status == 304;
    if (response.chunked && !noBody) {
        headers.emplace_back("Transfer-Encoding", "chunked");
    } else if (!hasHeader(headers, "Content-Length")) {
        headers.emplace_back("Content-Length", std::to_string(body.size()));
    }
    if (!response.keepAlive) headers.emplace_back("Connection", "close");

    std::string head = "HTTP/1.1 " + std::to_string(status) + " " +
                       (response.reason.empty() ? reasonPhrase(status) : response.reason) + "\r\n";
    for (const auto& [key, value] : headers) head += key + ": " + value + "\r\n";
    head += "\r\n";
    if (!sendAll(fd, head)) return false;
    if (noBody) return response.keepAlive;

    // Sends body[from, to), chunk-encoded when asked.
    auto sendBody = [&](std::size_t from, std::size_t to) {
        if (!response.chunked) return sendAll(fd, body.data() + from, to - from);
        std::size_t step = std::max<std::size_t>(1, response.chunkSize);
        for (std::size_t at = from; at < to; at += step) {
            std::size_t n = std::min(step, to - at);
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", n);
            if (!sendAll(fd, size) || !sendAll(fd, body.data() + at, n) || !sendAll(fd, "\r\n")) return false;
        }
        return true;
    };

    std::size_t end = body.size();
    if (response.closeAfterBodyBytes) end = std::min(end, *response.closeAfterBodyBytes);
    std::size_t sent = 0;
    if (response.pauseAfterBodyBytes && *response.pauseAfterBodyBytes < end) {
        sent = *response.pauseAfterBodyBytes;
        if (!sendBody(0, sent)) return false;
        if (waitStopping(response.pauseSeconds)) return false;
    }
    if (!sendBody(sent, end)) return false;
    if (response.closeAfterBodyBytes) return false;  // a chunked body also ends without its last chunk
    if (response.chunked && !sendAll(fd, "0\r\n\r\n")) return false;
    return response.keepAlive;
}

}  // namespace fakes

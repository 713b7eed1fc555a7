#include "tests/fakes/FakeEngineServers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>

namespace fakes {

namespace {

int BindSocket(int type, std::uint32_t address, std::uint16_t port) {
    int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Address reuse only for listeners: on a datagram socket it lets the kernel hand an ephemeral port that
    // another process's fake already holds, and the two then steal each other's datagrams.
    if (type == SOCK_STREAM) {
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = address ? address : htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::uint16_t BoundPort(int fd) {
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);
    return ntohs(sa.sin_port);
}

void Wake(int fd) {
    char c = 1;
    (void)!write(fd, &c, 1);
}

}  // namespace

FakeUdpEndpoint::FakeUdpEndpoint(std::uint32_t address, std::uint16_t port) {
    _address = address ? address : htonl(INADDR_LOOPBACK);
    _fd = BindSocket(SOCK_DGRAM, _address, port);
    _otherFd = BindSocket(SOCK_DGRAM, _address, 0);
    _port = _fd >= 0 ? BoundPort(_fd) : 0;
    if (pipe2(_wake, O_CLOEXEC) != 0) _wake[0] = _wake[1] = -1;
    _thread = std::thread([this] { loop(); });
}

FakeUdpEndpoint::~FakeUdpEndpoint() {
    Wake(_wake[1]);
    _thread.join();
    for (int fd : {_fd, _otherFd, _wake[0], _wake[1]}) {
        if (fd >= 0) close(fd);
    }
}

void FakeUdpEndpoint::setHandler(Handler handler) {
    std::lock_guard<std::mutex> guard(_mutex);
    _handler = std::move(handler);
}

std::vector<Datagram> FakeUdpEndpoint::received() const {
    std::lock_guard<std::mutex> guard(_mutex);
    return _received;
}

std::size_t FakeUdpEndpoint::count() const {
    std::lock_guard<std::mutex> guard(_mutex);
    return _received.size();
}

bool FakeUdpEndpoint::waitForCount(std::size_t count, double timeoutSeconds) const {
    std::unique_lock<std::mutex> lock(_mutex);
    return _changed.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                             [&] { return _received.size() >= count; });
}

void FakeUdpEndpoint::clear() {
    std::lock_guard<std::mutex> guard(_mutex);
    _received.clear();
}

void FakeUdpEndpoint::sendTo(std::uint32_t address, std::uint16_t port, const Bytes& bytes, bool fromOtherPort) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = address;
    sa.sin_port = htons(port);
    sendto(fromOtherPort ? _otherFd : _fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sa),
           sizeof sa);
}

void FakeUdpEndpoint::loop() {
    std::vector<std::uint8_t> buffer(65536);
    for (;;) {
        pollfd p[2] = {{_fd, POLLIN, 0}, {_wake[0], POLLIN, 0}};
        if (poll(p, 2, 1000) < 0) continue;
        if (p[1].revents) return;
        if (!(p[0].revents & POLLIN)) continue;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        ssize_t n = recvfrom(_fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0) continue;
        Datagram datagram{Bytes(buffer.begin(), buffer.begin() + n), from.sin_addr.s_addr, ntohs(from.sin_port)};
        Handler handler;
        {
            std::lock_guard<std::mutex> guard(_mutex);
            handler = _handler;
        }
        std::vector<Reply> replies;
        if (handler) replies = handler(datagram);
        // Recorded before the reply goes out, so a test that saw the reply finds the request.
        {
            std::lock_guard<std::mutex> guard(_mutex);
            _received.push_back(datagram);
        }
        _changed.notify_all();
        for (const auto& reply : replies) sendTo(datagram.address, datagram.port, reply.bytes, reply.fromOtherPort);
    }
}

struct FakeTcpEndpoint::Connection {
    int fd = -1;
    std::size_t index = 0;  // in accept order, from 0
    std::mutex writeLock;
};

FakeTcpEndpoint::FakeTcpEndpoint(Framer framer) : _framer(std::move(framer)) {
    _listenFd = BindSocket(SOCK_STREAM, 0, 0);
    if (_listenFd >= 0) listen(_listenFd, 16);
    _port = _listenFd >= 0 ? BoundPort(_listenFd) : 0;
    if (pipe2(_wake, O_CLOEXEC) != 0) _wake[0] = _wake[1] = -1;
    _acceptThread = std::thread([this] { acceptLoop(); });
}

FakeTcpEndpoint::~FakeTcpEndpoint() {
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _stopping = true;
    }
    Wake(_wake[1]);
    _acceptThread.join();
    closeAll();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> guard(_mutex);
        threads.swap(_threads);
    }
    for (auto& t : threads) t.join();
    for (int fd : {_listenFd, _wake[0], _wake[1]}) {
        if (fd >= 0) close(fd);
    }
}

void FakeTcpEndpoint::setHandler(Handler handler) {
    std::lock_guard<std::mutex> guard(_mutex);
    _handler = std::move(handler);
}

void FakeTcpEndpoint::setConnectionHandler(ConnectionHandler handler) {
    std::lock_guard<std::mutex> guard(_mutex);
    _connectionHandler = std::move(handler);
}

std::size_t FakeTcpEndpoint::closedCount() const {
    std::lock_guard<std::mutex> guard(_mutex);
    return _closed;
}

bool FakeTcpEndpoint::waitForClosed(std::size_t count, double timeoutSeconds) const {
    std::unique_lock<std::mutex> lock(_mutex);
    return _changed.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] { return _closed >= count; });
}

std::vector<Bytes> FakeTcpEndpoint::messages() const {
    std::lock_guard<std::mutex> guard(_mutex);
    return _messages;
}

std::size_t FakeTcpEndpoint::count() const {
    std::lock_guard<std::mutex> guard(_mutex);
    return _messages.size();
}

bool FakeTcpEndpoint::waitForCount(std::size_t count, double timeoutSeconds) const {
    std::unique_lock<std::mutex> lock(_mutex);
    return _changed.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                             [&] { return _messages.size() >= count; });
}

std::size_t FakeTcpEndpoint::connectionCount() const {
    std::lock_guard<std::mutex> guard(_mutex);
    return _accepted;
}

void FakeTcpEndpoint::sendToAll(const Bytes& bytes) {
    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard<std::mutex> guard(_mutex);
        connections = _connections;
    }
    for (auto& c : connections) {
        std::lock_guard<std::mutex> guard(c->writeLock);
        if (c->fd >= 0) (void)!send(c->fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
}

void FakeTcpEndpoint::closeAll() {
    std::lock_guard<std::mutex> guard(_mutex);
    for (auto& c : _connections) {
        std::lock_guard<std::mutex> writeGuard(c->writeLock);
        if (c->fd >= 0) shutdown(c->fd, SHUT_RDWR);
    }
}

std::size_t FakeTcpEndpoint::TrackerFramer(const Bytes& buffered) {
    if (buffered.size() < 2) return 0;
    std::size_t length = buffered[0] << 8 | buffered[1];
    if (length == 0) return buffered.size();  // nonsense: take it all
    return buffered.size() >= length ? length : 0;
}

std::size_t FakeTcpEndpoint::MemberRequestFramer(const Bytes& buffered) {
    if (buffered.size() < 16) return 0;
    std::size_t length = 16 + (buffered[0] << 8 | buffered[1]);
    return buffered.size() >= length ? length : 0;
}

void FakeTcpEndpoint::acceptLoop() {
    for (;;) {
        pollfd p[2] = {{_listenFd, POLLIN, 0}, {_wake[0], POLLIN, 0}};
        if (poll(p, 2, 1000) < 0) continue;
        if (p[1].revents) return;
        if (!(p[0].revents & POLLIN)) continue;
        int fd = accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Each piece of a reply leaves as a segment of its own, not held back to join the next.
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto connection = std::make_shared<Connection>();
        connection->fd = fd;
        std::lock_guard<std::mutex> guard(_mutex);
        if (_stopping) {
            close(fd);
            return;
        }
        connection->index = _accepted++;
        _connections.push_back(connection);
        _threads.emplace_back([this, connection] { serve(connection); });
    }
}

void FakeTcpEndpoint::serve(std::shared_ptr<Connection> connection) {
    Bytes buffered;
    std::uint8_t chunk[4096];
    for (;;) {
        pollfd p{connection->fd, POLLIN, 0};
        int ready = poll(&p, 1, 200);
        {
            std::lock_guard<std::mutex> guard(_mutex);
            if (_stopping) break;
        }
        if (ready <= 0) continue;
        ssize_t n = recv(connection->fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        buffered.insert(buffered.end(), chunk, chunk + n);
        bool closeNow = false;
        while (std::size_t length = _framer(buffered)) {
            Bytes message(buffered.begin(), buffered.begin() + static_cast<long>(length));
            buffered.erase(buffered.begin(), buffered.begin() + static_cast<long>(length));
            Handler handler;
            ConnectionHandler connectionHandler;
            {
                std::lock_guard<std::mutex> guard(_mutex);
                handler = _handler;
                connectionHandler = _connectionHandler;
                _messages.push_back(message);
            }
            _changed.notify_all();
            if (!handler && !connectionHandler) continue;
            Reply reply = connectionHandler ? connectionHandler(connection->index, message) : handler(message);
            for (std::size_t i = 0; i < reply.pieces.size(); ++i) {
                if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                std::lock_guard<std::mutex> guard(connection->writeLock);
                (void)!send(connection->fd, reply.pieces[i].data(), reply.pieces[i].size(), MSG_NOSIGNAL);
            }
            if (reply.close) {
                closeNow = true;
                break;
            }
        }
        if (closeNow) break;
    }
    {
        std::lock_guard<std::mutex> guard(connection->writeLock);
        if (connection->fd >= 0) close(connection->fd);
        connection->fd = -1;
    }
    {
        std::lock_guard<std::mutex> guard(_mutex);
        ++_closed;
    }
    _changed.notify_all();
}

}  // namespace fakes

/*
 * Plays a television on the loopback network for tests: a background thread reads datagrams from
 * two UDP sockets on one port, records them and sends back canned replies. Tests set the reply
 * texts, send datagrams of their own, and wait on the record or the heartbeat count. One mutex
 * guards the record, the reply texts and the unicast socket, which can be swapped while the thread
 * runs. A separate global set of live fakes lets a test wait for all of them at once.
 */
#include "tests/vexo/multiscreen/FakeTelevision.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <stdexcept>

#include "platform/foundation/Clock.h"

namespace {
std::uint32_t readU32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
void appendU32(std::vector<unsigned char>& out, std::uint32_t v) {
    out.push_back(static_cast<unsigned char>(v >> 24));
    out.push_back(static_cast<unsigned char>(v >> 16));
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}
// Every fake alive, so a test can wait until all of them have read what was sent to them.
std::mutex liveMutex;
// Guarded by liveMutex. A fake enters at the end of its constructor and leaves first thing in its
// destructor.
std::set<FakeTelevision*> live;
}  // namespace

// Binds to port 0 so the kernel picks a port, then reads it back with getsockname. The socket is
// closed before returning, so the port is not reserved for the caller.
std::uint16_t freeUdpPort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Builds a big-endian message: a 12-byte header, then a length and the text if there is one. A
// null text gives 12 bytes, an empty one 16, and "ab" gives 12 + 4 + 2 = 18.
std::vector<unsigned char> FakeTelevision::message(std::uint32_t sequence, std::uint32_t type,
                                                   const std::string* text) {
    std::vector<unsigned char> out;
    appendU32(out, sequence);
    appendU32(out, 0x00030000);
    appendU32(out, type);
    if (text) {
        appendU32(out, static_cast<std::uint32_t>(text->size()));
        out.insert(out.end(), text->begin(), text->end());
    }
    return out;
}

FakeTelevision::FakeTelevision(std::string address, std::uint16_t port, std::string name)
    : _address(std::move(address)), _port(port), _name(std::move(name)) {
    // Both sockets share the port: the wildcard one receives broadcasts, the other takes what is
    // sent to this address.
    _broadcastFd = bindSocket("0.0.0.0");
    _unicastFd = bindSocket(_address);
    if (_broadcastFd < 0 || _unicastFd < 0) throw std::runtime_error("fake television cannot bind");
    _thread = std::thread([this] { run(); });
    std::lock_guard lock(liveMutex);
    live.insert(this);
}

// The joinable check lets a test call this early and the destructor call it again.
void FakeTelevision::stop() {
    _stop = true;
    if (_thread.joinable()) _thread.join();
}

FakeTelevision::~FakeTelevision() {
    {
        std::lock_guard lock(liveMutex);
        // waitUntilAllRead holds liveMutex for its whole wait, so this blocks until no such wait
        // can still be using the fake.
        live.erase(this);
    }
    // The thread must be joined before the descriptors are closed, since run() polls them.
    stop();
    ::close(_broadcastFd);
    std::lock_guard lock(_mutex);
    ::close(_unicastFd);
}

int FakeTelevision::bindSocket(const std::string& address) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(_port);
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Binds the new socket before taking the lock, then swaps it in. run() copies the descriptor
// afresh on each pass, so it listens at the new address from its next poll.
void FakeTelevision::moveTo(const std::string& address) {
    const int fd = bindSocket(address);
    std::lock_guard lock(_mutex);
    ::close(_unicastFd);
    _unicastFd = fd;
    _address = address;
}

void FakeTelevision::setVersion(std::string version) {
    std::lock_guard lock(_mutex);
    _version = std::move(version);
}
void FakeTelevision::setWifiStatus(std::string status) {
    std::lock_guard lock(_mutex);
    _wifiStatus = std::move(status);
}
void FakeTelevision::setPlayInfo(std::string text) {
    std::lock_guard lock(_mutex);
    _playInfo = std::move(text);
}
void FakeTelevision::setMusicInfo(std::string text) {
    std::lock_guard lock(_mutex);
    _musicInfo = std::move(text);
}

void FakeTelevision::sendToPhone(const std::vector<unsigned char>& bytes, std::uint16_t phonePort) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(phonePort);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    // Sending from the unicast socket makes the television's own address and port the source the
    // phone sees.
    std::lock_guard lock(_mutex);
    ::sendto(_unicastFd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

std::vector<FakeTelevision::Datagram> FakeTelevision::received() const {
    std::lock_guard lock(_mutex);
    return _received;
}

std::vector<FakeTelevision::Datagram> FakeTelevision::receivedOfType(std::uint32_t type) const {
    std::vector<Datagram> out;
    for (auto& d : received())
        if (d.type == type) out.push_back(d);
    return out;
}

void FakeTelevision::clearReceived() {
    std::lock_guard lock(_mutex);
    _received.clear();
}

// The predicate runs with the lock held, so it must use the list it is given and not call
// received(), which takes the same lock.
bool FakeTelevision::waitFor(const std::function<bool(const std::vector<Datagram>&)>& pred, double seconds) {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return pred(_received); });
}

bool FakeTelevision::waitUntilRead(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        {
            std::lock_guard lock(_mutex);
            int queued = 0, queuedUnicast = 0;
            // FIONREAD gives 0 when nothing is queued. A true result means read and recorded, not
            // answered: the reply goes out after the lock is released.
            if (_stop || (::ioctl(_broadcastFd, FIONREAD, &queued) == 0 && queued == 0 &&
                          ::ioctl(_unicastFd, FIONREAD, &queuedUnicast) == 0 && queuedUnicast == 0))
                return true;
        }
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool FakeTelevision::waitUntilAllRead(double seconds) {
    std::lock_guard lock(liveMutex);
    bool all = true;
    // The wait stands left of && so that later fakes are still waited for after one times out. The
    // limit applies per fake: three fakes at 2 seconds can take 6.
    for (FakeTelevision* tv : live) all = tv->waitUntilRead(seconds) && all;
    return all;
}

// The count runs from construction and clearReceived leaves it alone, so to wait for two more,
// pass the current total plus two.
bool FakeTelevision::waitForHeartbeats(std::uint64_t count, double seconds) {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, std::chrono::duration<double>(seconds),
                             [&] { return _heartbeats >= count; });
}

void FakeTelevision::answer(const Datagram& d, const sockaddr_in& to) {
    std::string text;
    bool withText = true;
    {
        std::lock_guard lock(_mutex);
        switch (d.type) {
            case 0x9001:
                text = "x;" + _name + ";12";
                break;
            case 0xF003:
                withText = false;
                break;
            case 0xF01B:
                text = _version;
                break;
            case 0xF010:
                text = _wifiStatus;
                break;
            case 0xF00F:
            case 0xF01E:
                // An empty text means no reply at all, unlike the version and Wi-Fi texts, which
                // are sent even when empty.
                if (_playInfo.empty()) return;
                text = _playInfo;
                break;
            case 0xF00E:
                if (_musicInfo.empty()) return;
                text = _musicInfo;
                break;
            default:
                return;
        }
    }
    // The reply echoes the request's sequence and type. run() drops datagrams under 12 bytes, so
    // the header is there to read.
    const auto bytes = message(readU32(d.bytes.data()), d.type, withText ? &text : nullptr);
    std::lock_guard lock(_mutex);
    if (::sendto(_unicastFd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                 sizeof to) > 0 &&
        d.type == 0x9001)
        ++_searchAnswers;
}

void FakeTelevision::run() {
    unsigned char buffer[8192];
    // Bounded by the stop flag: each wait lasts at most 20 ms.
    while (!_stop) {
        int unicast;
        {
            std::lock_guard lock(_mutex);
            unicast = _unicastFd;
        }
        pollfd fds[2] = {{_broadcastFd, POLLIN, 0}, {unicast, POLLIN, 0}};
        if (::poll(fds, 2, 20) <= 0) continue;
        for (const pollfd& p : fds) {
            if (!(p.revents & POLLIN)) continue;
            sockaddr_in from{};
            socklen_t length = sizeof from;
            Datagram d;
            {
                // Reading and recording under the lock: waitUntilRead sees a datagram either queued or
                // recorded with its clock, never between the two.
                std::lock_guard lock(_mutex);
                // MSG_DONTWAIT keeps the thread from blocking here while it holds the lock.
                const ssize_t n = ::recvfrom(p.fd, buffer, sizeof buffer, MSG_DONTWAIT,
                                             reinterpret_cast<sockaddr*>(&from), &length);
                // Also covers the -1 of a failed read; such datagrams are neither recorded nor
                // answered.
                if (n < 12) continue;
                d.clock = platform::Clock::now();
                d.type = readU32(buffer + 8);
                d.bytes.assign(buffer, buffer + n);
                _received.push_back(d);
                if (d.type == 0xF003) {
                    _lastHeartbeatClock = d.clock;
                    _lastHeartbeatAnswered = !_silent;
                    ++_heartbeats;
                }
            }
            _changed.notify_all();
            // A silent fake still records datagrams and counts heartbeats; it just sends no reply.
            if (!_silent) answer(d, from);
        }
    }
}

#include "platform/net/HTTPConnectionWatch.h"

#include <linux/tcp.h>  // the kernel's tcp_info, with the byte counts the C library's lacks
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>

namespace platform {

HTTPConnectionWatch::HTTPConnectionWatch(const Limits& limits)
    : _limits(limits), _epoll(::epoll_create1(EPOLL_CLOEXEC)) {}

HTTPConnectionWatch::~HTTPConnectionWatch() {
    for (int fd : _parked) ::close(fd);  // never handed over: they are the watch's own
    if (_epoll >= 0) ::close(_epoll);
}

bool HTTPConnectionWatch::isFull() const {
    std::lock_guard l(_mutex);
    return _parked.size() >= std::max(1u, _limits.parked);
}

std::size_t HTTPConnectionWatch::count() const {
    std::lock_guard l(_mutex);
    return _served;
}

std::size_t HTTPConnectionWatch::parkedCount() const {
    std::lock_guard l(_mutex);
    return _parked.size();
}

// How many connections may be served at most when one more of an address that holds none (`newcomer`) or
// of one that holds some is to be served: the reserved slots are the newcomers' only.
unsigned HTTPConnectionWatch::ceiling(bool newcomer) const {
    const unsigned limit = std::max(1u, _limits.connections);
    const unsigned reserved = std::min(_limits.reservedForNewAddresses, limit - 1);
    return newcomer ? limit : limit - reserved;
}

// Whether a connection of an address serving `holds` connections may be served now. A kept connection that
// gave its slot up is only waiting for the pool to let it go: its slot is free.
bool HTTPConnectionWatch::hasRoom(unsigned holds) const { return _served - _yielding < ceiling(holds == 0); }

// One report of the peer's hang-up, then quiet until armed again: a half-closed peer whose request is being
// served must not wake the accepting thread over and over.
void HTTPConnectionWatch::arm(int fd) {
    epoll_event event{};
    event.events = EPOLLRDHUP | EPOLLONESHOT;
    event.data.fd = fd;
    if (::epoll_ctl(_epoll, EPOLL_CTL_MOD, fd, &event) != 0 && errno == ENOENT)
        ::epoll_ctl(_epoll, EPOLL_CTL_ADD, fd, &event);
}

HTTPConnectionWatch::Admission HTTPConnectionWatch::admit(int fd, const std::string& address,
                                                          Clock::time_point now) {
    std::lock_guard l(_mutex);
    auto held = _perAddress.find(address);
    if (held != _perAddress.end() && held->second >= std::max(1u, _limits.perAddress))
        return Admission::AddressAtLimit;
    auto serving = _servedAddress.find(address);
    const bool served = hasRoom(serving == _servedAddress.end() ? 0 : serving->second);
    if (!served && _parked.size() >= std::max(1u, _limits.parked)) return Admission::ServerBusy;
    Watched watched;
    watched.address = address;
    watched.parked = !served;
    watched.since = now;
    watched.peerLength = sizeof watched.peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&watched.peer), &watched.peerLength) != 0)
        watched.peerLength = 0;
    watched.deadline = now + _limits.headTimeout;
    _watched[fd] = watched;
    ++_perAddress[address];
    if (served) {
        ++_served;
        ++_servedAddress[address];
    } else {
        if (_parked.empty()) _occupiedSince = now;
        _parked.push_back(fd);
    }
    epoll_event event{};
    event.events = EPOLLRDHUP | EPOLLONESHOT;
    event.data.fd = fd;
    ::epoll_ctl(_epoll, EPOLL_CTL_ADD, fd, &event);
    return served ? Admission::Admitted : Admission::Parked;
}

unsigned HTTPConnectionWatch::servedOf(const std::string& address) const {
    auto serving = _servedAddress.find(address);
    return serving == _servedAddress.end() ? 0 : serving->second;
}

std::vector<HTTPConnectionWatch::Handover> HTTPConnectionWatch::unpark(Clock::time_point now) {
    std::lock_guard l(_mutex);
    std::vector<Handover> ready;
    // An address served nothing goes first; otherwise they go in the order they came, which keeps a burst
    // of many addresses spread over the waiting room.
    for (bool newcomers : {true, false}) {
        for (auto at = _parked.begin(); at != _parked.end();) {
            auto it = _watched.find(*at);
            const unsigned holds = servedOf(it->second.address);
            if ((newcomers && holds > 0) || !hasRoom(holds)) {
                ++at;
                continue;
            }
            it->second.parked = false;
            ++_served;
            ++_servedAddress[it->second.address];
            ready.push_back(Handover{it->first, it->second.peer, it->second.peerLength});
            at = _parked.erase(at);
            _unparkedAt.push_back(now);
        }
    }
    while (_unparkedAt.size() > std::max(1u, _limits.parked)) _unparkedAt.pop_front();
    return ready;
}

// Whether a whole room's worth of parked connections was served within the door's while: the room is a
// burst's that is being served through, not a crowd's that holds it.
bool HTTPConnectionWatch::servedThrough(Clock::time_point now) const {
    return _unparkedAt.size() >= std::max(1u, _limits.parked) && now - _unparkedAt.front() < _limits.doorWait;
}

namespace {

// How long the socket has received nothing: since the last bytes or, if none came, since it was set up. It
// counts the time spent waiting to be accepted too.
std::chrono::milliseconds quietFor(int fd) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(info.tcpi_last_data_recv);
}

// Whether the bytes waiting on the socket hold no whole request head.
bool lacksHead(int fd) {
    char head[8192];
    const ssize_t n = ::recv(fd, head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
    const std::string_view peeked(head, n > 0 ? static_cast<std::size_t>(n) : 0);
    return peeked.find("\r\n\r\n") == std::string_view::npos;
}

// Bytes the client sent that the server has not read yet.
int pendingBytes(int fd) {
    int pending = 0;
    return ::ioctl(fd, FIONREAD, &pending) == 0 ? pending : 0;
}

}  // namespace

int HTTPConnectionWatch::evictParked(Clock::time_point now) {
    std::lock_guard l(_mutex);
    const std::size_t room = std::max(1u, _limits.parked);
    // A burst that fills the room is being served from it soon, and a burst spread over many addresses holds
    // a place or two of each in a room that is served through; an address holding more of a room that stands
    // still fills it with its own while others wait.
    const auto still = _limits.roomStandsStill;
    const bool standsStill = _parked.size() >= room && now - _occupiedSince >= still &&
                             (_unparkedAt.empty() || now - _unparkedAt.back() >= still);
    const unsigned burstPlaces = servedThrough(now) ? 2 : 0;
    std::map<std::string, unsigned> parkedOf;
    for (int fd : _parked) ++parkedOf[_watched.find(fd)->second.address];
    auto chosen = _watched.end();
    unsigned heaviest = 0;
    for (int fd : _parked) {
        auto it = _watched.find(fd);
        const std::string& address = it->second.address;
        // A slot freed for it since the last unpark() (the serving threads free them meanwhile): it is served
        // on the next, not turned away.
        if (hasRoom(servedOf(address))) continue;
        const unsigned parked = parkedOf[address];
        const bool givesWay = (standsStill && parked * parkedOf.size() > room && parked > burstPlaces) ||
                              (now - it->second.since >= _limits.parkedWait && servedOf(address) == 0);
        // _parked is in the order the connections came: the first of the heaviest address is its oldest.
        if (givesWay && (chosen == _watched.end() || parked > heaviest)) {
            chosen = it;
            heaviest = parked;
        }
    }
    if (chosen == _watched.end()) return -1;
    const int fd = chosen->first;
    release(chosen);
    return fd;
}

bool HTTPConnectionWatch::awaitsFirstHeads(Clock::time_point now) const {
    std::lock_guard l(_mutex);
    for (const auto& [fd, watched] : _watched)
        if (!watched.parked && watched.phase == Phase::Head && !watched.keptAlive && !watched.shutDown &&
            now - watched.since < _limits.parkedHeadTime)
            return true;
    return false;
}

int HTTPConnectionWatch::giveWayAtDoor(Clock::time_point now) {
    std::lock_guard l(_mutex);
    if (_parked.empty() || _parked.size() < std::max(1u, _limits.parked)) return -1;
    // The oldest, unless one that has not sent its head has been quiet its while: it is likely never to.
    int chosen = _parked.front();
    for (int fd : _parked) {
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - _watched.find(fd)->second.since);
        if (std::max(waited, quietFor(fd)) >= _limits.parkedHeadTime && lacksHead(fd)) {
            chosen = fd;
            break;
        }
    }
    release(_watched.find(chosen));
    return chosen;
}

void HTTPConnectionWatch::yieldIdle(Clock::time_point now) {
    std::lock_guard l(_mutex);
    if (_parked.empty()) return;
    std::vector<std::map<int, Watched>::iterator> idle;
    for (auto it = _watched.begin(); it != _watched.end(); ++it) {
        const Watched& watched = it->second;
        if (!watched.parked && !watched.shutDown && watched.keptAlive && watched.phase == Phase::Head &&
            !watched.hungUp)
            idle.push_back(it);
    }
    // How many slots the parked need, taking them as unpark() would: newcomers may use the reserved slots,
    // the others only the ordinary ones.
    unsigned served = static_cast<unsigned>(_served - _yielding);
    unsigned needed = 0;
    for (bool newcomers : {true, false}) {
        for (int fd : _parked) {
            if ((servedOf(_watched.find(fd)->second.address) == 0) != newcomers) continue;
            const unsigned most = ceiling(newcomers);
            if (served >= most) {
                needed += served - most + 1;
                served = most - 1;
            }
            ++served;
        }
    }
    std::sort(idle.begin(), idle.end(),
              [](auto a, auto b) { return a->second.idleSince < b->second.idleSince; });
    for (auto it : idle) {
        if (needed == 0) break;
        if (pendingBytes(it->first) > 0) continue;  // its next request is arriving
        ::shutdown(it->first, SHUT_RDWR);
        it->second.shutDown = true;
        it->second.yielded = true;
        it->second.deadline = now + std::chrono::seconds(1);
        ++_yielding;
        --needed;
    }
}

void HTTPConnectionWatch::release(std::map<int, Watched>::iterator it) {
    auto held = _perAddress.find(it->second.address);
    if (held != _perAddress.end() && --held->second == 0) _perAddress.erase(held);
    if (it->second.parked) {
        _parked.erase(std::find(_parked.begin(), _parked.end(), it->first));
    } else {
        --_served;
        if (it->second.yielded) --_yielding;
        auto serving = _servedAddress.find(it->second.address);
        if (serving != _servedAddress.end() && --serving->second == 0) _servedAddress.erase(serving);
    }
    // The descriptor may be closed already (the pool refused it); then the kernel dropped it from the set.
    ::epoll_ctl(_epoll, EPOLL_CTL_DEL, it->first, nullptr);
    _watched.erase(it);
}

void HTTPConnectionWatch::forget(int fd) {
    std::lock_guard l(_mutex);
    auto it = _watched.find(fd);
    if (it != _watched.end()) release(it);
}

namespace {

// What the socket has carried so far in one direction: bytes received from the peer, or bytes of ours it
// acknowledged (read into its buffer); none when the kernel does not tell.
std::optional<std::uint64_t> bytesMoved(int fd, bool received) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return std::nullopt;
    const std::size_t needed = received ? offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received
                                        : offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked;
    if (length < needed) return std::nullopt;
    return received ? info.tcpi_bytes_received : info.tcpi_bytes_acked;
}

}  // namespace

std::optional<std::uint64_t> HTTPConnectionWatch::bytesTaken(int fd) {
    // Bytes that arrive between the counts make them disagree: they are taken again, a few times at most.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const auto received = bytesMoved(fd, true);
        if (!received) return std::nullopt;
        const auto unread = static_cast<std::uint64_t>(pendingBytes(fd));
        if (bytesMoved(fd, true) == received && *received >= unread) return *received - unread;
    }
    return std::nullopt;
}

HTTPConnectionWatch::Clock::time_point HTTPConnectionWatch::paceDeadline(const Limits& limits,
                                                                         Clock::time_point start,
                                                                         std::uint64_t bytes) {
    const std::uint64_t rate = std::max<std::uint64_t>(1, limits.minimumBytesPerSecond);
    // Whole seconds and the rest apart, so that no count of bytes overflows the product, and no more than
    // a clock's time point can hold.
    const auto earned = std::chrono::seconds(std::min<std::uint64_t>(bytes / rate, 1000000000)) +
                        std::chrono::milliseconds(bytes % rate * 1000 / rate);
    return start + limits.paceGrace + earned;
}

// When the body or reply falls behind the least pace from what it has moved so far, its reader has been idle
// too long, or the request's time is up, whichever comes first. A reply is looked at again within a quarter
// of the idle time-out, so that its reader's progress is seen.
HTTPConnectionWatch::Clock::time_point HTTPConnectionWatch::paceDue(int fd, Watched& watched,
                                                                    Clock::time_point now) const {
    const auto moved = bytesMoved(fd, watched.phase == Phase::Body);
    Clock::time_point due = watched.requestDeadline;
    if (moved) {
        const std::uint64_t bytes = *moved >= watched.phaseBytes ? *moved - watched.phaseBytes : 0;
        due = std::min(due, paceDeadline(_limits, watched.phaseStart, bytes));
    }
    const auto idle = _limits.replyIdleTimeout;
    if (watched.phase != Phase::Reply || idle.count() <= 0) return due;
    if (moved && *moved != watched.replyBytes) {
        watched.replyBytes = *moved;
        watched.replyProgress = now;
    }
    due = std::min(due, watched.replyProgress + idle);
    return due > now ? std::min(due, now + replyLook()) : due;
}

std::chrono::milliseconds HTTPConnectionWatch::replyLook() const {
    return std::max<std::chrono::milliseconds>(_limits.replyIdleTimeout / 4, std::chrono::milliseconds(1));
}

void HTTPConnectionWatch::startPhase(int fd, Watched& watched, Phase phase, Clock::time_point now) {
    watched.phase = phase;
    watched.phaseStart = now;
    watched.phaseBytes = bytesMoved(fd, phase == Phase::Body).value_or(0);
    watched.replyBytes = watched.phaseBytes;
    watched.replyProgress = now;
    watched.keptAlive = false;
    if (watched.hungUp) return;
    watched.deadline = std::min(paceDeadline(_limits, now, 0), watched.requestDeadline);
    if (phase == Phase::Reply && _limits.replyIdleTimeout.count() > 0)
        watched.deadline = std::min(watched.deadline, now + replyLook());
}

void HTTPConnectionWatch::headArrived(int fd, Clock::time_point now) {
    std::lock_guard l(_mutex);
    auto it = _watched.find(fd);
    if (it == _watched.end() || it->second.shutDown) return;
    it->second.requestDeadline = now + _limits.requestTimeout;
    startPhase(fd, it->second, Phase::Body, now);
}

void HTTPConnectionWatch::requestReceived(int fd) {
    std::lock_guard l(_mutex);
    auto it = _watched.find(fd);
    if (it == _watched.end() || it->second.shutDown) return;
    it->second.phase = Phase::Handling;
}

void HTTPConnectionWatch::replyStarted(int fd, Clock::time_point now) {
    std::lock_guard l(_mutex);
    auto it = _watched.find(fd);
    if (it == _watched.end() || it->second.shutDown || it->second.phase != Phase::Handling) return;
    it->second.hungUp = false;  // a hang-up now is the serving thread's to see, as it writes
    startPhase(fd, it->second, Phase::Reply, now);
}

void HTTPConnectionWatch::requestDone(int fd, Clock::time_point now) {
    std::lock_guard l(_mutex);
    auto it = _watched.find(fd);
    if (it == _watched.end() || it->second.shutDown) return;
    it->second.phase = Phase::Head;
    it->second.hungUp = false;
    it->second.requestDeadline = Clock::time_point::max();
    it->second.deadline = now + _limits.headTimeout;
    it->second.keptAlive = true;
    it->second.idleSince = now;
    arm(fd);  // a peer that hung up meanwhile is reported at once
}

// Whether `fd` is still the socket that was admitted: a descriptor the pool closed without telling (it
// failed to take the connection up) may since have been reused by another part of the program.
bool HTTPConnectionWatch::isSame(int fd, const Watched& watched) const {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return false;
    return length == watched.peerLength && std::memcmp(&peer, &watched.peer, length) == 0;
}

int HTTPConnectionWatch::process(Clock::time_point now) {
    epoll_event events[64];
    int ready = ::epoll_wait(_epoll, events, 64, 0);
    std::lock_guard l(_mutex);
    for (int i = 0; i < ready; ++i) {
        auto it = _watched.find(events[i].data.fd);
        if (it == _watched.end() || !it->second.awaitsRequest()) continue;
        it->second.hungUp = true;
        it->second.deadline = std::min(it->second.deadline, now + _limits.hangUpGrace);
    }
    Clock::time_point next = Clock::time_point::max();
    for (auto it = _watched.begin(); it != _watched.end();) {
        Watched& watched = it->second;
        if (watched.parked && watched.deadline <= now) {
            // Never handed over: closed here.
            const int fd = it->first;
            auto gone = it++;
            release(gone);
            ::close(fd);
            continue;
        }
        if (watched.timed() && watched.deadline <= now && !watched.shutDown && !watched.hungUp && watched.paced()) {
            // Due to be looked at: it goes on while it keeps the pace.
            const Clock::time_point due = paceDue(it->first, watched, now);
            if (due > now) watched.deadline = due;
        }
        if (watched.timed() && watched.deadline <= now) {
            if (!isSame(it->first, watched)) {
                auto gone = it++;
                release(gone);
                continue;
            }
            // The serving thread wakes on the shutdown and drops the connection; should it miss that, the
            // shutdown is repeated a second later.
            ::shutdown(it->first, SHUT_RDWR);
            watched.shutDown = true;
            watched.deadline = now + std::chrono::seconds(1);
        }
        if (watched.timed()) next = std::min(next, watched.deadline);
        ++it;
    }
    if (next == Clock::time_point::max()) return -1;
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
    return static_cast<int>(std::clamp<long long>(wait + 1, 0, 60000));
}

}  // namespace platform

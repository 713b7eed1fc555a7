#include "platform/net/HTTPConnectionWatch.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

// Whether a connection of an address serving `holds` connections may be served now.
bool HTTPConnectionWatch::hasRoom(unsigned holds) const {
    const unsigned limit = std::max(1u, _limits.connections);
    const unsigned reserved = std::min(_limits.reservedForNewAddresses, limit - 1);
    return _served < limit && (holds == 0 || _served < limit - reserved);
}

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
        _parked.push_back(fd);
    }
    epoll_event event{};
    event.events = EPOLLRDHUP | EPOLLONESHOT;
    event.data.fd = fd;
    ::epoll_ctl(_epoll, EPOLL_CTL_ADD, fd, &event);
    return served ? Admission::Admitted : Admission::Parked;
}

std::vector<HTTPConnectionWatch::Handover> HTTPConnectionWatch::unpark() {
    std::lock_guard l(_mutex);
    std::vector<Handover> ready;
    for (auto at = _parked.begin(); at != _parked.end();) {
        auto it = _watched.find(*at);
        auto serving = _servedAddress.find(it->second.address);
        if (!hasRoom(serving == _servedAddress.end() ? 0 : serving->second)) {
            ++at;
            continue;
        }
        it->second.parked = false;
        ++_served;
        ++_servedAddress[it->second.address];
        ready.push_back(Handover{it->first, it->second.peer, it->second.peerLength});
        at = _parked.erase(at);
    }
    return ready;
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

}  // namespace

int HTTPConnectionWatch::evictParked(Clock::time_point now) {
    std::lock_guard l(_mutex);
    if (_parked.size() < std::max(1u, _limits.parked)) return -1;
    for (int fd : _parked) {
        auto it = _watched.find(fd);
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - it->second.since);
        if (std::max(waited, quietFor(fd)) < _limits.parkedHeadTime) continue;
        char head[8192];
        const ssize_t n = ::recv(fd, head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
        if (n > 0 && std::string_view(head, static_cast<std::size_t>(n)).find("\r\n\r\n") != std::string_view::npos)
            continue;
        release(it);
        return fd;
    }
    return -1;
}

void HTTPConnectionWatch::release(std::map<int, Watched>::iterator it) {
    auto held = _perAddress.find(it->second.address);
    if (held != _perAddress.end() && --held->second == 0) _perAddress.erase(held);
    if (it->second.parked) {
        _parked.erase(std::find(_parked.begin(), _parked.end(), it->first));
    } else {
        --_served;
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

void HTTPConnectionWatch::headArrived(int fd) {
    std::lock_guard l(_mutex);
    auto it = _watched.find(fd);
    if (it == _watched.end() || it->second.shutDown) return;
    it->second.headPending = false;
    it->second.bodyPending = true;
    if (!it->second.hungUp) it->second.deadline = Clock::time_point::max();
}

void HTTPConnectionWatch::requestReceived(int fd) {
    std::lock_guard l(_mutex);
    auto it = _watched.find(fd);
    if (it == _watched.end() || it->second.shutDown) return;
    it->second.headPending = false;
    it->second.bodyPending = false;
}

void HTTPConnectionWatch::requestDone(int fd, Clock::time_point now) {
    std::lock_guard l(_mutex);
    auto it = _watched.find(fd);
    if (it == _watched.end() || it->second.shutDown) return;
    it->second.headPending = true;
    it->second.bodyPending = false;
    it->second.hungUp = false;
    it->second.deadline = now + _limits.headTimeout;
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
        if ((watched.awaitsRequest() || watched.shutDown) && watched.deadline <= now) {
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
        if (watched.awaitsRequest() || watched.shutDown) next = std::min(next, watched.deadline);
        ++it;
    }
    if (next == Clock::time_point::max()) return -1;
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
    return static_cast<int>(std::clamp<long long>(wait + 1, 0, 60000));
}

}  // namespace platform

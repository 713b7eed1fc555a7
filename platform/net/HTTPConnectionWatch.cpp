#include "platform/net/HTTPConnectionWatch.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

HTTPConnectionWatch::HTTPConnectionWatch(const Limits& limits)
    : _limits(limits), _epoll(::epoll_create1(EPOLL_CLOEXEC)) {}

HTTPConnectionWatch::~HTTPConnectionWatch() {
    if (_epoll >= 0) ::close(_epoll);
}

bool HTTPConnectionWatch::isFull() const {
    std::lock_guard l(_mutex);
    return _watched.size() >= std::max(1u, _limits.connections);
}

std::size_t HTTPConnectionWatch::count() const {
    std::lock_guard l(_mutex);
    return _watched.size();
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
    const unsigned limit = std::max(1u, _limits.connections);
    const unsigned reserved = std::min(_limits.reservedForNewAddresses, limit - 1);
    auto held = _perAddress.find(address);
    const unsigned holds = held == _perAddress.end() ? 0 : held->second;
    if (holds >= std::max(1u, _limits.perAddress)) return Admission::AddressAtLimit;
    if (_watched.size() >= limit || (holds > 0 && _watched.size() >= limit - reserved))
        return Admission::ServerBusy;
    Watched watched;
    watched.address = address;
    watched.peerLength = sizeof watched.peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&watched.peer), &watched.peerLength) != 0)
        watched.peerLength = 0;
    watched.deadline = now + _limits.headTimeout;
    _watched[fd] = watched;
    ++_perAddress[address];
    epoll_event event{};
    event.events = EPOLLRDHUP | EPOLLONESHOT;
    event.data.fd = fd;
    ::epoll_ctl(_epoll, EPOLL_CTL_ADD, fd, &event);
    return Admission::Admitted;
}

void HTTPConnectionWatch::release(std::map<int, Watched>::iterator it) {
    auto held = _perAddress.find(it->second.address);
    if (held != _perAddress.end() && --held->second == 0) _perAddress.erase(held);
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
    if (it != _watched.end() && !it->second.shutDown) it->second.headPending = false;
}

void HTTPConnectionWatch::requestDone(int fd, Clock::time_point now) {
    std::lock_guard l(_mutex);
    auto it = _watched.find(fd);
    if (it == _watched.end() || it->second.shutDown) return;
    it->second.headPending = true;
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
        if (it == _watched.end() || !it->second.headPending) continue;
        it->second.deadline = std::min(it->second.deadline, now + _limits.hangUpGrace);
    }
    Clock::time_point next = Clock::time_point::max();
    for (auto it = _watched.begin(); it != _watched.end();) {
        Watched& watched = it->second;
        if (watched.headPending && watched.deadline <= now) {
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
        if (watched.headPending) next = std::min(next, watched.deadline);
        ++it;
    }
    if (next == Clock::time_point::max()) return -1;
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
    return static_cast<int>(std::clamp<long long>(wait + 1, 0, 60000));
}

}  // namespace platform

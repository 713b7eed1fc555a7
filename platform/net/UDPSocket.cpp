/*
 * Wraps one non-blocking IPv4 datagram socket whose descriptor is opened on first need: binding,
 * connecting, joining a group and sending to a named host all go through ensureSocket, so none of
 * them needs a separate open call. Host and interface strings pass through resolve, and failures
 * come back as false plus a text from one of the fail helpers. Incoming data takes another path:
 * beginReceiving registers the descriptor with the calling thread's run loop, which wakes
 * readAvailable, which feeds the handler. close undoes both the registration and the descriptor,
 * and a later call may then open a fresh socket.
 */
#include "platform/net/UDPSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/foundation/RunLoop.h"

namespace platform {
namespace {

// Reads errno, so it has to be called straight after the failing system call, before anything else
// can overwrite it. It returns false so that callers can report and leave in one statement; a null
// error just drops the text.
bool fail(std::string* error, const std::string& what) {
    if (error) *error = what + ": " + std::strerror(errno);
    return false;
}

// For failures that errno does not describe, such as a name that cannot be resolved: the caller
// supplies the reason, giving for example "bind: unknown interface foo".
bool fail(std::string* error, const std::string& what, const std::string& detail) {
    if (error) *error = what + ": " + detail;
    return false;
}

// Resolves dotted addresses and host names (numeric first) to an IPv4 address.
bool resolve(const std::string& host, in_addr& address) {
    if (host.empty() || host == "0.0.0.0") {
        address.s_addr = htonl(INADDR_ANY);
        return true;
    }
    // A dotted address is settled here without the lookup below, which can block the thread while
    // it waits for an answer.
    if (inet_pton(AF_INET, host.c_str(), &address) == 1) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result) return false;
    // Only the first result is used. The AF_INET hint is what makes the cast to sockaddr_in valid,
    // and the address is copied out before the list is freed.
    address = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr;
    freeaddrinfo(result);
    return true;
}

}  // namespace

// Uses new because the private constructor is out of reach of make_shared. The shared_ptr matters:
// beginReceiving calls shared_from_this.
std::shared_ptr<UDPSocket> UDPSocket::create() { return std::shared_ptr<UDPSocket>(new UDPSocket()); }

UDPSocket::~UDPSocket() { close(); }

// Keeps an open descriptor as it is and otherwise creates one. The reuse options are set here
// because they must be in place before bind. Their results are not checked, so only the creation
// itself can make this return false.
bool UDPSocket::ensureSocket(std::string* error) {
    if (_fd >= 0) return true;
    _fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (_fd < 0) return fail(error, "socket");
    int one = 1;
    setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(_fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    // Multicast reaches a socket only for the groups that socket joined (Linux defaults to every group
    // joined by any socket on the machine).
    int none = 0;
    setsockopt(_fd, IPPROTO_IP, IP_MULTICAST_ALL, &none, sizeof none);
    return true;
}

bool UDPSocket::bindToPort(std::uint16_t port, const std::string& interface, std::string* error) {
    if (!ensureSocket(error)) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (!resolve(interface, address.sin_addr)) return fail(error, "bind", "unknown interface " + interface);
    if (::bind(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return fail(error, "bind");
    return true;
}

bool UDPSocket::connectToHost(const std::string& host, std::uint16_t port, std::string* error) {
    if (!ensureSocket(error)) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (!resolve(host, address.sin_addr)) return fail(error, "connect", "unknown host " + host);
    // Connecting a datagram socket sends nothing; it only records the peer, so success does not
    // show that the host is there.
    if (::connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return fail(error, "connect");
    return true;
}

bool UDPSocket::enableBroadcast(bool enabled, std::string* error) {
    if (!ensureSocket(error)) return false;
    int value = enabled ? 1 : 0;
    if (setsockopt(_fd, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) != 0) return fail(error, "broadcast");
    return true;
}

bool UDPSocket::joinMulticastGroup(const std::string& group, const std::string& interface,
                                   std::string* error) {
    if (!ensureSocket(error)) return false;
    ip_mreq request{};
    if (inet_pton(AF_INET, group.c_str(), &request.imr_multiaddr) != 1 ||
        !IN_MULTICAST(ntohl(request.imr_multiaddr.s_addr)))
        return fail(error, "join", "not a multicast group: " + group);
    if (!resolve(interface, request.imr_interface))
        return fail(error, "join", "unknown interface " + interface);
    if (setsockopt(_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) != 0)
        return fail(error, "join");
    return true;
}

bool UDPSocket::leaveMulticastGroup(const std::string& group, const std::string& interface,
                                    std::string* error) {
    // Memberships belong to the descriptor, so without one there is nothing to leave, and none is
    // opened for the purpose.
    if (_fd < 0) return fail(error, "leave", "socket closed");
    ip_mreq request{};
    if (inet_pton(AF_INET, group.c_str(), &request.imr_multiaddr) != 1)
        return fail(error, "leave", "not a multicast group: " + group);
    if (!resolve(interface, request.imr_interface))
        return fail(error, "leave", "unknown interface " + interface);
    if (setsockopt(_fd, IPPROTO_IP, IP_DROP_MEMBERSHIP, &request, sizeof request) != 0)
        return fail(error, "leave");
    return true;
}

bool UDPSocket::setMulticastTTL(int ttl, std::string* error) {
    if (!ensureSocket(error)) return false;
    // Checked before the narrowing below, where 256 would turn into 0.
    if (ttl < 0 || ttl > 255) return fail(error, "ttl", "out of range");
    unsigned char value = static_cast<unsigned char>(ttl);
    if (setsockopt(_fd, IPPROTO_IP, IP_MULTICAST_TTL, &value, sizeof value) != 0) return fail(error, "ttl");
    return true;
}

bool UDPSocket::setMulticastLoop(bool enabled, std::string* error) {
    if (!ensureSocket(error)) return false;
    unsigned char value = enabled ? 1 : 0;
    if (setsockopt(_fd, IPPROTO_IP, IP_MULTICAST_LOOP, &value, sizeof value) != 0) return fail(error, "loop");
    return true;
}

bool UDPSocket::setMulticastInterface(const std::string& interface, std::string* error) {
    if (!ensureSocket(error)) return false;
    in_addr address{};
    if (!resolve(interface, address)) return fail(error, "interface", "unknown interface " + interface);
    if (setsockopt(_fd, IPPROTO_IP, IP_MULTICAST_IF, &address, sizeof address) != 0)
        return fail(error, "interface");
    return true;
}

bool UDPSocket::sendTo(const Data& data, const std::string& host, std::uint16_t port, std::string* error) {
    if (!ensureSocket(error)) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (!resolve(host, address.sin_addr)) return fail(error, "send", "unknown host " + host);
    // The socket does not block, so a full send buffer makes this fail at once instead of waiting
    // for room.
    ssize_t sent = ::sendto(_fd, data.bytes(), data.length(), MSG_NOSIGNAL,
                            reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (sent < 0) return fail(error, "send");
    return true;
}

bool UDPSocket::send(const Data& data, std::string* error) {
    if (_fd < 0) return fail(error, "send", "socket closed");
    if (::send(_fd, data.bytes(), data.length(), MSG_NOSIGNAL) < 0) return fail(error, "send");
    return true;
}

bool UDPSocket::beginReceiving(std::string* error) {
    if (!ensureSocket(error)) return false;
    // A nonzero _source means the descriptor is already registered; a second call leaves it on the
    // loop it was first given to.
    if (_source) return true;
    _loop = &RunLoop::current();
    // The loop's callback holds the socket weakly, so being registered does not keep it alive. The
    // lock inside the callback keeps it alive while a batch is being read, even if the handler
    // drops the last outside reference.
    std::weak_ptr<UDPSocket> weak = shared_from_this();
    _source = _loop->addFileDescriptor(_fd, POLLIN, [weak](short) {
        if (auto self = weak.lock()) self->readAvailable();
    });
    return true;
}

void UDPSocket::readAvailable() {
    // A bounded batch per wake-up so one busy socket cannot starve the loop.
    std::uint8_t buffer[65536];
    // _fd is tested on each turn because the handler may call close. Datagrams beyond the 64th
    // stay queued in the system for the next wake-up.
    for (int i = 0; i < 64 && _fd >= 0; ++i) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        ssize_t n = ::recvfrom(_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        // An empty queue also ends up here, as the read fails instead of waiting. Zero is not an
        // end marker: it is an empty datagram and is delivered like the others.
        if (n < 0) return;
        char host[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, host, sizeof host);
        if (_receive) _receive(Data(buffer, static_cast<std::size_t>(n)), host, ntohs(from.sin_port));
    }
}

void UDPSocket::pauseReceiving() {
    // Uses the remembered loop, which need not be the current thread's. The descriptor stays open,
    // so beginReceiving can register it again.
    if (_source && _loop) _loop->removeFileDescriptor(_source);
    _source = 0;
}

void UDPSocket::close() {
    // The loop must let go of the descriptor before it is closed, or it would go on polling a
    // number the system may hand to another file.
    pauseReceiving();
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
}

// Asks the system instead of remembering the bind argument, so after binding to port 0 it gives
// the port that was picked. Zero means closed or failed.
std::uint16_t UDPSocket::localPort() const {
    if (_fd < 0) return 0;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

std::string UDPSocket::localHost() const {
    if (_fd < 0) return {};
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
    char host[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, host, sizeof host);
    return host;
}

}  // namespace platform

/*
 * Gives the server clients small, stateless UDP steps in which addresses are in network order and
 * ports in host order, with the port converted inside. It also resolves server names and picks the
 * local address to report.
 */
#include "p2p/net/servers/ServerWire.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "p2p/core/EngineSettings.h"
#include "p2p/core/Utility.h"

sockaddr_in MakeSockAddr(uint32_t address, uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = address;
    sa.sin_port = htons(port);
    return sa;
}

int OpenUdpSocket(uint32_t address, uint16_t port) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in sa = MakeSockAddr(address, port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool SendDatagram(int socket, uint32_t address, uint16_t port, const void* data, size_t length) {
    // Lets callers pass a socket that was never opened, marked by a negative number.
    if (socket < 0) return false;
    sockaddr_in sa = MakeSockAddr(address, port);
    ssize_t sent = sendto(socket, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    return sent == static_cast<ssize_t>(length);
}

int ReceiveDatagram(int socket, int waitMs, uint8_t* buffer, size_t capacity, uint32_t* address,
                    uint16_t* port) {
    if (socket < 0) return -1;
    pollfd p{socket, POLLIN, 0};
    int ready = poll(&p, 1, waitMs);
    // An interrupted wait counts as nothing received, so the caller simply tries again on its next
    // pass.
    if (ready < 0) return errno == EINTR ? 0 : -1;
    if (ready == 0) return 0;
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    // MSG_TRUNC makes the result the datagram's real length, which can exceed capacity, so callers
    // must clamp it before using the buffer. MSG_DONTWAIT matters because the system may still
    // drop a datagram after poll reported it.
    ssize_t n = recvfrom(socket, buffer, capacity, MSG_DONTWAIT | MSG_TRUNC, reinterpret_cast<sockaddr*>(&from),
                         &fromLength);
    // ECONNREFUSED reports the fate of an earlier send; the socket stays usable, so it is not
    // treated as an error.
    if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNREFUSED) ? 0 : -1;
    if (address) *address = from.sin_addr.s_addr;
    if (port) *port = ntohs(from.sin_port);
    return static_cast<int>(n);
}

uint32_t ResolveServer(const char* host, uint32_t fallback) {
    uint32_t address = ResolveHostName(host);
    // An address of 0 from the resolver is taken as a failed lookup.
    return address ? address : fallback;
}

void PauseMs(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

uint32_t CurrentLocalAddress() {
    if (uint32_t configured = GetEngineSettings()->localAddress) return configured;
    uint32_t found = 0;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* p = list; p && !found; p = p->ifa_next) {
            // Some interfaces have no address at all, so the pointer is tested before its family
            // is read.
            if (!p->ifa_addr || p->ifa_addr->sa_family != AF_INET) continue;
            if (!(p->ifa_flags & IFF_UP) || (p->ifa_flags & IFF_LOOPBACK)) continue;
            found = reinterpret_cast<sockaddr_in*>(p->ifa_addr)->sin_addr.s_addr;
        }
        freeifaddrs(list);
    }
    // Both results are in network order; the loopback constant is in host order and needs the
    // conversion.
    return found ? found : htonl(INADDR_LOOPBACK);
}

/*
 * Sends and receives datagrams for two kinds of socket, one bound to a local port and open to all
 * senders, the other tied to one peer. Both read through ReceiveDatagram in bounded passes and
 * hand each datagram to the reliable-UDP manager or, on a plain socket, to the fragment pool.
 * Sending goes straight to the system with nothing buffered. The reliable flag also decides
 * whether a peer link reports its connection, idleness and closing, since only plain links do.
 */
#include "p2p/net/thread/UdpSock.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>

#include "p2p/core/EngineLog.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/VexoEvent.h"
#include "p2p/net/thread/FragmentPool.h"
#include "p2p/net/thread/TudpService.h"

namespace {

// Datagrams per readiness before the poll loop serves the thread's other sockets again.
constexpr int kReadsPerPass = 64;

int newUdpDescriptor() { return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0); }

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// Polls a datagram socket for reading while it is valid; an invalid one is left out of the poll and
// answers -1 (a socket without a descriptor answers 0).
int selectForRead(pollfd* entry, int fd, bool valid) {
    entry->revents = 0;
    entry->events = POLLIN;
    if (fd < 0) {
        entry->fd = -1;
        return 0;
    }
    // poll passes over an entry with a negative descriptor, so an invalid socket produces no more
    // events.
    entry->fd = valid ? fd : -1;
    return valid ? 0 : -1;
}

// A received datagram goes to the reliable-UDP layer on a socket that carries it, else to the fragment
// pool as data.
void handDatagram(bool tudp, const sockaddr_in& from, int fd, char* buffer, int length) {
    if (tudp) {
        if (ITudpManager* manager = CTudpInterface::Instance())
            manager->OnRecv(from.sin_addr.s_addr, from.sin_port, fd, buffer, length);
    } else {
        CFragmentPool::Instance()->Push(from.sin_addr.s_addr, from.sin_port, fd, FRAGMENT_DATA, buffer,
                                        length);
    }
}

}  // namespace

// Retries after a signal and leaves errno as recvfrom set it, since the callers test it for
// would-block. A datagram longer than FRAGMENT_BUFFER_SIZE is cut to that size by the system.
int ReceiveDatagram(int descriptor, char* buffer, sockaddr_in* from) {
    for (;;) {
        // Set anew for each attempt because recvfrom overwrites it with the size of the address.
        socklen_t length = sizeof *from;
        ssize_t n = recvfrom(descriptor, buffer, FRAGMENT_BUFFER_SIZE, 0, reinterpret_cast<sockaddr*>(from), &length);
        if (n < 0 && errno == EINTR) continue;
        return static_cast<int>(n);
    }
}

// A datagram goes out whole or not at all, so there is no remainder to keep as with TCP. An answer
// of 0 can mean that the send would block or that an empty datagram was sent.
int SendDatagram(int descriptor, const sockaddr_in& to, const char* data, int length) {
    if (descriptor < 0 || length < 0 || (length > 0 && !data)) return -1;
    for (;;) {
        ssize_t n = sendto(descriptor, data, static_cast<size_t>(length), MSG_NOSIGNAL,
                           reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (n >= 0) return static_cast<int>(n);
        if (errno == EINTR) continue;
        return wouldBlock(errno) ? 0 : -1;
    }
}

CUdpListenSock::CUdpListenSock(uint16_t port, bool tudp) : CSock(newUdpDescriptor()), m_port(port), m_tudp(tudp) {}

int CUdpListenSock::Open() {
    if (m_open.load()) return 0;
    int fd = Descriptor();
    if (fd < 0) return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(m_port);
    // Must be in network order already; only the port is converted.
    local.sin_addr.s_addr = GetEngineSettings()->listenBindAddress;
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return -1;
    m_open.store(true);
    return 0;
}

int CUdpListenSock::EventSelect(pollfd* entry) {
    return selectForRead(entry, Descriptor(), m_valid.load());
}

// Takes up to 64 datagrams from any sender. There is no idle clock to refresh, as CheckTimestamp
// does nothing for this class.
int CUdpListenSock::OnRecv(char* buffer) {
    if (!buffer) return -1;
    int fd = Descriptor();
    for (int reads = 0; reads < kReadsPerPass; ++reads) {
        sockaddr_in from{};
        int n = ReceiveDatagram(fd, buffer, &from);
        if (n < 0) return wouldBlock(errno) ? 0 : -1;
        if (n == 0) return -1;
        handDatagram(m_tudp, from, fd, buffer, n);
    }
    return 0;
}

int CUdpListenSock::SendData(const char* data, int length) { return SendDatagram(Descriptor(), m_addr, data, length); }

// The socket is neither bound nor connected: the system picks the local port at the first send,
// and because it does not filter senders either, OnRecv has to compare each one with m_addr.
CUdpSock::CUdpSock(uint32_t address, uint16_t port, bool tudp) : CSock(newUdpDescriptor()), m_tudp(tudp) {
    int fd = Descriptor();
    if (fd >= 0) {
        int size = SOCK_SEND_BUFFER;
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    }
    m_addr.sin_family = AF_INET;
    m_addr.sin_port = port;
    m_addr.sin_addr.s_addr = address;
}

int CUdpSock::Open() {
    if (m_open.load() || Descriptor() < 0) return -1;
    m_open.store(true);
    // UDP has no handshake, so a plain link counts as connected as soon as it is open. A reliable
    // one sends no such notice from here.
    if (!m_tudp) NotifyConnect();
    return 0;
}

int CUdpSock::EventSelect(pollfd* entry) {
    return selectForRead(entry, Descriptor(), m_valid.load());
}

// Applies to plain links only. At 59999 ms without a datagram from the peer nothing happens; at
// 60000 ms the link is given up. Restarting the timestamp keeps the next check from reporting
// again at once.
void CUdpSock::CheckTimestamp() {
    if (m_tudp) return;
    uint32_t now = VexoGetTickCount();
    if (now - Timestamp() < kIdleMs) return;
    m_valid.store(false);
    m_timestamp.store(now);
    NotifyUnvalid();
}

// Datagrams from strangers are dropped but still count towards the 64 of a pass, so a flood of
// them cannot hold up the thread's other sockets.
int CUdpSock::OnRecv(char* buffer) {
    if (!buffer) return -1;
    int fd = Descriptor();
    for (int reads = 0; reads < kReadsPerPass; ++reads) {
        sockaddr_in from{};
        int n = ReceiveDatagram(fd, buffer, &from);
        if (n < 0) return wouldBlock(errno) ? 0 : -1;
        // Only the fixed peer counts: another sender can neither feed the link, keep it alive nor end it.
        if (from.sin_family != AF_INET || from.sin_addr.s_addr != m_addr.sin_addr.s_addr ||
            from.sin_port != m_addr.sin_port)
            continue;
        // Tested after the sender, so this answer can only be caused by an empty datagram from the
        // peer itself.
        if (n == 0) return -1;
        Touch();
        handDatagram(m_tudp, from, fd, buffer, n);
    }
    return 0;
}

int CUdpSock::SendData(const char* data, int length) { return SendDatagram(Descriptor(), m_addr, data, length); }

void CUdpSock::OnPollError(short events) {
    if (events & POLLNVAL) OnClose();
}

// Clearing m_valid takes the socket out of the poll in either mode; only a plain link also sends
// the notification.
void CUdpSock::OnClose() {
    m_valid.store(false);
    if (!m_tudp) {
        WriteLog(3, "on close.\n");
        NotifyUnvalid();
    }
}

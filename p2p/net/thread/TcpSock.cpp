/*
 * Runs the engine's TCP sockets inside a poll loop. A listening socket accepts a connection,
 * registers it with the thread manager and then gives it to a thread. A link is opened first,
 * which starts the connect if it is outgoing; after that EventSelect tells the loop what to wait
 * for, received bytes go to the fragment pool as events, and sends go straight to the system or
 * into the pending buffer. The send lock guards that buffer and its offsets, while the atomic
 * flags and the pending size are also read without it.
 */
#include "p2p/net/thread/TcpSock.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "p2p/core/EngineLog.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/VexoEvent.h"
#include "p2p/net/thread/FragmentPool.h"
#include "p2p/net/thread/ThreadMgr.h"

namespace {

// Reads per readiness before the poll loop serves the thread's other sockets again.
constexpr int kReadsPerPass = 32;

int newTcpDescriptor() { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

// The result is ignored because the size is only a request: a link still works with the system's
// own buffer size.
void setSendBuffer(int fd) {
    if (fd < 0) return;
    int size = SOCK_SEND_BUFFER;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
}

// POSIX allows the two codes to differ, so both are tested.
bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

}  // namespace

CTcpListenSock::CTcpListenSock(uint16_t port) : CSock(newTcpDescriptor()), m_port(port) {}

int CTcpListenSock::Open() {
    // Opening a listening socket twice is harmless and answers 0, whereas CTcpSock::Open answers
    // -1 the second time.
    if (m_open.load()) return 0;
    int fd = Descriptor();
    if (fd < 0) return -1;
    int on = 1;
    // Has to precede bind. Without it, bind can fail after a restart while old connections on the
    // port are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(m_port);
    // Copied without conversion, so the setting must already be in network order, unlike m_port.
    local.sin_addr.s_addr = GetEngineSettings()->listenBindAddress;
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return -1;
    if (listen(fd, 5) != 0) return -1;
    m_open.store(true);
    return 0;
}

int CTcpListenSock::EventSelect(pollfd* entry) {
    entry->fd = Descriptor();
    entry->events = POLLIN;
    entry->revents = 0;
    return entry->fd < 0 ? -1 : 0;
}

// Takes one connection per call. Only a hard accept error answers -1; a connection that is refused
// later on still answers 0, so that one lost link does not count against the listening socket.
int CTcpListenSock::OnAccept() {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    // The flags are set in the same call because on Linux an accepted socket does not inherit
    // non-blocking mode from the listening one.
    int fd = accept4(Descriptor(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        // Passing conditions: nothing is waiting, a signal interrupted the call, or the peer gave
        // up before it was accepted.
        if (wouldBlock(errno) || errno == EINTR || errno == ECONNABORTED) return 0;
        WriteLog(1, "first accept error, errno = %d\n", errno);
        return -1;
    }
    if (!m_manager) {
        VexoCloseSocket(fd);
        return 0;
    }
    // The manager owns the descriptor from here on, also when it refuses it.
    if (m_manager->CreateAcceptedSock(fd, peer) != fd) return 0;
    // The accepted event goes out before the socket is polled, so that no data event of the link can
    // overtake it.
    CFragmentPool::Instance()->Push(peer.sin_addr.s_addr, peer.sin_port, fd, FRAGMENT_ACCEPTED, nullptr, 0);
    if (!m_manager->AddSock(fd)) {
        // No thread took it: the link is given up at once. The socket stays in the manager's map until the
        // consumer closes the link, as after a failed connect, so the descriptor number cannot be reused
        // by another link while the consumer still holds it.
        WriteLog(1, "accepted socket %d not taken by a thread\n", fd);
        CFragmentPool::Instance()->Push(peer.sin_addr.s_addr, peer.sin_port, fd, FRAGMENT_DISCONNECTED, nullptr, 0);
        return 0;
    }
    char text[16];
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    WriteLog(3, "*****************accept an socket,ip: %s,port: %u.\n", text, ntohs(peer.sin_port));
    return 0;
}

// Starts out as connecting, so bytes sent between Open and the established connection are queued
// instead of being written to an unconnected socket.
CTcpSock::CTcpSock(uint32_t address, uint16_t port) : CSock(newTcpDescriptor()), m_connecting(true), m_outgoing(true) {
    m_addr.sin_family = AF_INET;
    m_addr.sin_port = port;
    m_addr.sin_addr.s_addr = address;
    setSendBuffer(Descriptor());
}

CTcpSock::CTcpSock(int descriptor, const sockaddr_in& peer) : CSock(descriptor), m_connecting(false), m_outgoing(false) {
    m_addr = peer;
    setSendBuffer(descriptor);
}

CTcpSock::~CTcpSock() = default;

// An accepted link only has its flag set, as it is connected already. For an outgoing one, m_open
// is set before OnConnect, because SendData refuses a closed link and the connected event may be
// answered with a send.
int CTcpSock::Open() {
    if (m_open.load()) return -1;
    int fd = Descriptor();
    if (fd < 0) return -1;
    if (m_outgoing) {
        int rc = StartConnect();
        if (rc == 0) {
            m_connecting.store(false);
            m_open.store(true);
            // A link that is up at once is reported like one that comes up later.
            OnConnect();
            return 0;
        }
        // These codes mean the connect is still running: m_connecting stays set and EventSelect
        // waits for the outcome. errno must still be the one StartConnect left, so no other call
        // may come in between.
        if (errno != EINPROGRESS && errno != EALREADY && !wouldBlock(errno)) return -1;
    }
    m_open.store(true);
    return 0;
}

int CTcpSock::StartConnect() {
    return connect(Descriptor(), reinterpret_cast<const sockaddr*>(&m_addr), sizeof m_addr);
}

// A missing descriptor answers -1, while a link that is no longer valid answers 0 with a
// descriptor of -1, which poll passes over.
int CTcpSock::EventSelect(pollfd* entry) {
    entry->revents = 0;
    int fd = Descriptor();
    if (fd < 0) {
        entry->fd = -1;
        return -1;
    }
    if (!m_valid.load()) {
        entry->fd = -1;
        return 0;
    }
    entry->fd = fd;
    short events = POLLERR | POLLHUP | POLLNVAL;
    if (m_connecting.load()) {
        // The system reports the end of a connect, good or bad, as write readiness.
        if (m_outgoing) events |= POLLOUT;
    } else {
        events |= POLLIN;
        // Asked for only while bytes wait. An idle socket is nearly always writable, so asking
        // every time would make poll return at once and spin.
        if (m_pendingSize.load() > 0) events |= POLLOUT;
    }
    entry->events = events;
    return 0;
}

void CTcpSock::CheckTimestamp() {
    // One reading of the clock serves the test and the restart, so the next report follows a whole idle
    // period after this one.
    uint32_t now = VexoGetTickCount();
    // With kIdleMs at 120000, a gap of 119999 ms passes and 120000 ms gives the link up. Only
    // receiving and connecting refresh the timestamp here; sending does not.
    if (now - Timestamp() < kIdleMs) return;
    m_valid.store(false);
    m_timestamp.store(now);
    WriteLog(3, "CheckTimestamp send NotifyUnvalid\n");
    NotifyUnvalid();
}

// Answers 1 when the peer has ended the stream, -1 on an error and 0 when the link should be
// polled again.
int CTcpSock::OnRecv(char* buffer) {
    if (!m_open.load() || !buffer) return -1;
    int fd = Descriptor();
    for (int reads = 0; reads < kReadsPerPass; ++reads) {
        ssize_t n = recv(fd, buffer, FRAGMENT_BUFFER_SIZE, 0);
        if (n == 0) return 1;
        if (n < 0) {
            if (errno == EINTR) continue;
            if (wouldBlock(errno)) {
                Touch();
                return 0;
            }
            WriteLog(1, "tcp recv error: %d\n", errno);
            return -1;
        }
        Touch();
        // The next turn of the loop overwrites the buffer, so the pool must be finished with it
        // when Push returns.
        CFragmentPool::Instance()->Push(m_addr.sin_addr.s_addr, m_addr.sin_port, fd, FRAGMENT_DATA, buffer,
                                        static_cast<int32_t>(n));
    }
    // The pass limit was reached and data may remain; poll reports the socket as readable again.
    return 0;
}

// The waiting bytes lie between m_pendingHead and m_pendingTail. If the new ones do not fit behind
// the tail, the block slides to the front, or moves to a larger buffer when the total is too big.
// The caller holds the send lock.
int CTcpSock::AppendPending(const char* data, size_t length) {
    if (length == 0) return 0;
    size_t used = m_pendingTail - m_pendingHead;
    size_t needed = used + length;
    if (!m_pending) {
        size_t capacity = needed > static_cast<size_t>(SOCK_SEND_BUFFER) ? needed : SOCK_SEND_BUFFER;
        m_pending.reset(new (std::nothrow) char[capacity]);
        if (!m_pending) return -1;
        m_pendingCapacity = capacity;
        m_pendingHead = m_pendingTail = 0;
    } else if (m_pendingTail + length > m_pendingCapacity) {
        if (needed <= m_pendingCapacity) {
            // The old and new ranges can overlap, which memcpy does not allow.
            memmove(m_pending.get(), m_pending.get() + m_pendingHead, used);
        } else {
            // Rounds up to whole kilobytes: 5000 bytes needed gives 6023 / 1024 = 5, so 5120.
            size_t capacity = (needed + 1023) / 1024 * 1024;
            std::unique_ptr<char[]> grown(new (std::nothrow) char[capacity]);
            // The old buffer is still in place here, so a failed allocation loses none of the
            // waiting bytes.
            if (!grown) return -1;
            memcpy(grown.get(), m_pending.get() + m_pendingHead, used);
            m_pending = std::move(grown);
            m_pendingCapacity = capacity;
        }
        m_pendingHead = 0;
        m_pendingTail = used;
    }
    memcpy(m_pending.get() + m_pendingTail, data, length);
    m_pendingTail += length;
    m_pendingSize.store(m_pendingTail - m_pendingHead);
    return 0;
}

int CTcpSock::FlushPending(int* sent) {
    *sent = 0;
    int fd = Descriptor();
    while (m_pendingTail > m_pendingHead) {
        // MSG_NOSIGNAL turns a write to a broken link into an EPIPE error; otherwise SIGPIPE could
        // end the process.
        ssize_t n = send(fd, m_pending.get() + m_pendingHead, m_pendingTail - m_pendingHead, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (wouldBlock(errno)) break;
            return -1;
        }
        m_pendingHead += static_cast<size_t>(n);
        *sent += static_cast<int>(n);
    }
    // Going back to the start when empty makes the full capacity usable again without a move.
    if (m_pendingHead == m_pendingTail) m_pendingHead = m_pendingTail = 0;
    m_pendingSize.store(m_pendingTail - m_pendingHead);
    return 0;
}

// Answers the full length once every byte is either sent or buffered. If the system takes 600 of
// 1000 bytes, the other 400 are queued and the answer is 1000.
int CTcpSock::SendData(const char* data, int length) {
    if (!m_open.load() || Descriptor() < 0 || length < 0 || (length > 0 && !data)) return -1;
    CEngineAutoLock guard(&m_sendLock);
    bool wasEmpty = m_pendingSize.load() == 0;
    if (m_connecting.load()) {
        // Not connected yet: everything waits until the link is up.
        if (AppendPending(data, static_cast<size_t>(length)) != 0) return -1;
        return length;
    }
    int sent = 0;
    if (!wasEmpty && FlushPending(&sent) != 0) return -1;
    // Older bytes are still waiting, so the new ones must queue behind them; sending them now
    // would break the stream order.
    if (m_pendingSize.load() > 0) {
        if (AppendPending(data, static_cast<size_t>(length)) != 0) return -1;
        return length;
    }
    size_t done = 0;
    while (done < static_cast<size_t>(length)) {
        ssize_t n = send(Descriptor(), data + done, static_cast<size_t>(length) - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (wouldBlock(errno)) break;
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    if (done < static_cast<size_t>(length)) {
        // The poll asks for write readiness from its next pass on, so the rest goes out without a further
        // send.
        if (AppendPending(data + done, static_cast<size_t>(length) - done) != 0) return -1;
    }
    return length;
}

// Called on write readiness; drains the buffer and answers the number of bytes sent. The first
// look at the size needs no lock, so an empty link costs nothing.
int CTcpSock::OnSend() {
    if (!m_open.load()) return -1;
    if (m_pendingSize.load() == 0) return 0;
    CEngineAutoLock guard(&m_sendLock);
    int sent = 0;
    if (FlushPending(&sent) != 0) return -1;
    size_t remaining = m_pendingTail - m_pendingHead;
    // Gives memory back after a burst. If the smaller allocation fails, the large buffer simply
    // stays in use.
    if (m_pendingCapacity > static_cast<size_t>(SOCK_SEND_BUFFER) && remaining < static_cast<size_t>(SOCK_SEND_BUFFER)) {
        std::unique_ptr<char[]> small(new (std::nothrow) char[SOCK_SEND_BUFFER]);
        if (small) {
            if (remaining > 0) memcpy(small.get(), m_pending.get() + m_pendingHead, remaining);
            m_pending = std::move(small);
            m_pendingCapacity = SOCK_SEND_BUFFER;
            m_pendingHead = 0;
            m_pendingTail = remaining;
        }
    }
    return sent;
}

void CTcpSock::OnClose() {
    m_valid.store(false);
    WriteLog(3, "OnClose send NotifyUnvalid\n");
    NotifyUnvalid();
    m_connecting.store(false);
}

// Reached from Open when the connect succeeds at once. Touch starts the idle period at the
// connection, not at the creation of the socket.
void CTcpSock::OnConnect() {
    // Cleared first, so that a send answering the connected event goes straight out.
    m_connecting.store(false);
    Touch();
    NotifyConnect();
}

// m_valid is cleared first, which takes the socket out of the next poll. m_connecting is cleared
// last, so IsConnecting still answers true while the notification runs.
void CTcpSock::OnConnectFail() {
    m_valid.store(false);
    WriteLog(3, "OnConnectFail send NotifyUnvalid\n");
    NotifyUnvalid();
    m_connecting.store(false);
}

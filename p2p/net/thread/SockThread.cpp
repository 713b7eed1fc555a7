#include "p2p/net/thread/SockThread.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "p2p/core/EngineLog.h"
#include "p2p/core/VexoEvent.h"
#include "p2p/net/thread/Fragment.h"
#include "p2p/net/thread/Sock.h"

namespace {
constexpr uint32_t kIdleCheckMs = 1999;
constexpr int kPollTimeoutMs = 50;
}  // namespace

CThread::CThread() : m_lastCheck(VexoGetTickCount()), m_buffer(new char[FRAGMENT_BUFFER_SIZE]) {
    for (int i = 0; i < kEntries; ++i) {
        m_fds[i] = pollfd{-1, 0, 0};
        m_socks[i] = nullptr;
    }
    VexoCreateThreadEvent(&m_endCond, &m_endMutex);
}

CThread::~CThread() {
    Stop();
    Clear();
    VexoDestroyThreadEvent(&m_endCond, &m_endMutex);
}

int CThread::SockCount() {
    CEngineAutoLock guard(&m_lock);
    return m_sockNum;
}

int CThread::AppendSock(CSock* sock) {
    if (!sock) return -1;
    CEngineAutoLock guard(&m_lock);
    if (m_sockNum >= kMaxSocks) {
        WriteLog(3, "thread %p >= %d\n", static_cast<void*>(this), kEntries);
        return -2;
    }
    if (sock->Open() == -1) return -1;
    sock->SetState(SOCK_OPEN);
    m_socks[m_sockNum] = sock;
    sock->EventSelect(&m_fds[m_sockNum]);
    ++m_sockNum;
    WriteLog(3, "thread %p socknum: %d\n", static_cast<void*>(this), m_sockNum);
    if (m_stopped.load()) StartThread();
    return 0;
}

int CThread::AppendListenSock(CSock* sock) {
    WriteLog(3, "222222222222222222222222 Append Listen Sock\n");
    CEngineAutoLock guard(&m_lock);
    int rc = AppendSock(sock);
    if (rc == 0) m_listenSock = sock->Descriptor();
    return rc;
}

int CThread::StartThread() {
    CEngineAutoLock guard(&m_lock);
    if (!m_stopped.load()) return 0;
    // A loop that ended for want of sockets has marked itself stopped under this lock and takes it no
    // more, so joining it here cannot wait long.
    if (m_thread.joinable()) m_thread.join();
    m_stopped.store(false);
    m_starts.fetch_add(1);
    m_thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "p2p-sockets");
        Rountine();
    });
    return 0;
}

int CThread::Stop() {
    m_stopped.store(true);
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
    WriteLog(3, "file %s line %d: CThread Stop\n", __FILE__, __LINE__);
    return 0;
}

void CThread::Clear() {
    WriteLog(3, "into CThread::Clear\n");
    CEngineAutoLock guard(&m_lock);
    for (int i = 0; i < m_sockNum; ++i) {
        delete m_socks[i];
        m_socks[i] = nullptr;
        m_fds[i] = pollfd{-1, 0, 0};
    }
    m_sockNum = 0;
    m_listenSock = -1;
}

void CThread::RemoveClosed() {
    for (int i = 0; i < m_sockNum;) {
        CSock* sock = m_socks[i];
        if (sock->State() != SOCK_CLOSED) {
            ++i;
            continue;
        }
        if (sock->Descriptor() == m_listenSock) m_listenSock = -1;
        int last = m_sockNum - 1;
        m_socks[i] = m_socks[last];
        m_fds[i] = m_fds[last];
        m_socks[last] = nullptr;
        m_fds[last] = pollfd{-1, 0, 0};
        --m_sockNum;
        delete sock;  // closes the descriptor
    }
}

void CThread::Rountine() {
    WriteLog(3, "CThread::Rountine start\n");
    pollfd entries[kEntries];
    CSock* socks[kEntries];
    while (!m_stopped.load()) {
        int count;
        int listenSock;
        {
            CEngineAutoLock guard(&m_lock);
            RemoveClosed();
            uint32_t now = VexoGetTickCount();
            if (now - m_lastCheck > kIdleCheckMs) {
                for (int i = 0; i < m_sockNum; ++i) m_socks[i]->CheckTimestamp();
                m_lastCheck = now;
            }
            if (m_sockNum == 0) {
                WriteLog(3, "this thread have no task, exit\n");
                m_stopped.store(true);
                break;
            }
            // Entries are refreshed every pass: whether a socket waits to write changes on other threads.
            for (int i = 0; i < m_sockNum; ++i) {
                m_socks[i]->EventSelect(&m_fds[i]);
                if (m_socks[i]->IsBroken()) m_fds[i].fd = -1;
                entries[i] = m_fds[i];
                socks[i] = m_socks[i];
            }
            count = m_sockNum;
            listenSock = m_listenSock;
        }
        int rc = poll(entries, static_cast<nfds_t>(count), kPollTimeoutMs);
        if (rc < 0) {
            int error = errno;
            if (error == EINTR) continue;
            // The entries are rebuilt from the sockets on the next pass; the thread goes on.
            WriteLog(1, "thread poll error, and errno = %d\n", error);
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            continue;
        }
        if (rc == 0) continue;
        for (int i = 0; i < count && !m_stopped.load(); ++i) {
            CSock* sock = socks[i];
            short events = entries[i].revents;
            if (events == 0 || sock->State() == SOCK_CLOSED || sock->Descriptor() < 0) continue;
            if (events & POLLIN) {
                if (sock->Descriptor() == listenSock || sock->IsListening()) {
                    WriteLog(3, "+++++ listen socket %d have read event +++++\n", sock->Descriptor());
                    sock->OnAccept();
                    continue;
                }
                int result = sock->OnRecv(m_buffer.get());
                if (result == 1 || result == -1) {
                    sock->OnClose();
                    continue;
                }
                // A link that reads and writes at once also drains its pending bytes in this pass.
                if (!(events & POLLOUT)) continue;
            }
            if (events & POLLOUT) {
                if (sock->IsConnecting()) {
                    int error = 0;
                    socklen_t length = sizeof error;
                    if (getsockopt(sock->Descriptor(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
                        WriteLog(3, "+++++ socket %d connect failed\n", sock->Descriptor());
                        sock->OnConnectFail();
                    } else {
                        WriteLog(3, "++++++||| socket %d connect success ++++++\n", sock->Descriptor());
                        sock->OnConnect();
                    }
                } else if (sock->OnSend() < 0) {
                    // The link broke while its pending bytes went out.
                    sock->OnClose();
                }
                continue;
            }
            if (events & (POLLERR | POLLHUP | POLLNVAL)) {
                // Reading the pending error clears it, so that a socket that stays polled (UDP) does not
                // report the same error on every pass.
                int error = 0;
                socklen_t length = sizeof error;
                getsockopt(sock->Descriptor(), SOL_SOCKET, SO_ERROR, &error, &length);
                WriteLog(3, "+++++ socket %d have except event\n", sock->Descriptor());
                // A descriptor the poll calls invalid stays invalid: its entry goes inert for good, so that
                // the loop does not spin on it, and the socket gives its link up.
                if (events & POLLNVAL) sock->MarkBroken();
                sock->OnPollError(events);
            }
        }
    }
    VexoSetThreadEvent(&m_endCond, &m_endMutex);
    WriteLog(3, "CThread::Rountine stop\n");
}

/*
 * Keeps the engine's sockets by descriptor and spreads them over polling threads. A socket is
 * created and entered in the map first, then handed to a thread by AddSock or AddListenSock, and
 * leaves the map through CloseSock or Stop. One lock guards the maps, the thread list and the
 * stopping flag. Who deletes a socket depends on whether a thread has taken it: if so the thread
 * does, otherwise the manager.
 */
#include "p2p/net/thread/ThreadMgr.h"

#include <mutex>

#include "p2p/core/EngineLog.h"
#include "p2p/core/VexoEvent.h"
#include "p2p/net/thread/Sock.h"
#include "p2p/net/thread/SockThread.h"
#include "p2p/net/thread/TcpSock.h"
#include "p2p/net/thread/UdpSock.h"

namespace {
// Covers the pointer, not the object behind it: callers of Instance use the manager after the lock
// is released, so it may be replaced or freed only when nobody still uses it.
std::mutex g_instanceLock;
CThreadMgr* g_instance = nullptr;
}  // namespace

CThreadMgr* CThreadMgr::Instance() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    if (!g_instance) g_instance = new CThreadMgr();
    return g_instance;
}

void CThreadMgr::FreeInstance() {
    CThreadMgr* instance;
    {
        std::lock_guard<std::mutex> guard(g_instanceLock);
        instance = g_instance;
        g_instance = nullptr;
    }
    // Deleted outside the lock because the destructor joins the threads, and one of them calling
    // Instance would wait for the lock forever.
    delete instance;
}

// Passing null just removes the present instance; the next call of Instance then builds a default
// one.
void CThreadMgr::Install(CThreadMgr* manager) {
    CThreadMgr* earlier;
    {
        std::lock_guard<std::mutex> guard(g_instanceLock);
        earlier = g_instance;
        g_instance = manager;
    }
    delete earlier;
}

CThreadMgr::CThreadMgr(int maxThreads) : m_maxThreads(maxThreads < 1 ? 1 : maxThreads) {}

// Within a destructor the call reaches this class's Stop, not a subclass's override.
CThreadMgr::~CThreadMgr() { Stop(); }

// Empties the maps and the thread list under the lock, then joins the threads without it. While
// m_stopping is set, InsertSock and AddSockTo refuse, so a connection accepted in the meantime
// cannot slip in. The flag is cleared at the end, and the manager can be used again.
int CThreadMgr::Stop() {
    std::vector<CThread*> threads;
    std::vector<CSock*> untaken;  // sockets no thread holds: deleted here
    {
        CEngineAutoLock guard(&m_lock);
        m_stopping = true;
        threads.swap(m_threads);
        for (auto& [descriptor, sock] : m_socks) {
            if (sock->State() == SOCK_CREATED) untaken.push_back(sock);
        }
        m_socks.clear();
        m_owner.clear();
    }
    // Without the manager's lock: a poll loop may be inside OnAccept waiting for it, and each loop is
    // joined before its thread is deleted.
    for (CThread* thread : threads) {
        thread->Stop();
        delete thread;  // deletes the sockets it held
    }
    for (CSock* sock : untaken) delete sock;
    CEngineAutoLock guard(&m_lock);
    m_stopping = false;
    return 0;
}

// Takes ownership of the socket in every case: if the manager is stopping, or the descriptor is
// negative or already in the map, the socket is deleted and the answer is -1. Callers must not
// touch the pointer afterwards.
int CThreadMgr::InsertSock(CSock* sock) {
    int descriptor = sock->Descriptor();
    CEngineAutoLock guard(&m_lock);
    if (m_stopping || descriptor < 0 || m_socks.count(descriptor)) {
        delete sock;
        return -1;
    }
    // Set before the socket can be found in the map, since a listening socket needs its manager to
    // register what it accepts.
    sock->SetManager(this);
    m_socks[descriptor] = sock;
    return descriptor;
}

int CThreadMgr::CreateTcpListenSock(uint16_t port) {
    auto* sock = new CTcpListenSock(port);
    // Listening sockets are opened here and not first by their thread, so that a port that cannot
    // be bound is reported to the caller at once.
    if (sock->Open() != 0) {
        WriteLog(1, "CreateTcpListenSock open failed, port %u\n", port);
        delete sock;
        return -1;
    }
    return InsertSock(sock);
}

int CThreadMgr::CreateUdpListenSock(uint16_t port, int tudp) {
    auto* sock = new CUdpListenSock(port, tudp != 0);
    if (sock->Open() != 0) {
        WriteLog(1, "CreateUdpListenSock open failed, port %u\n", port);
        delete sock;
        return -1;
    }
    return InsertSock(sock);
}

int CThreadMgr::CreateAcceptedSock(int descriptor, const sockaddr_in& peer) {
    if (descriptor < 0) return -1;
    return InsertSock(new CTcpSock(descriptor, peer));
}

// Only creates and registers the socket. The connect starts when AddSock hands it to a thread.
int CThreadMgr::CreateTcpSock(uint32_t address, uint16_t port) {
    auto* sock = new CTcpSock(address, port);
    if (sock->Descriptor() < 0) {
        WriteLog(1, "CreateTcpSock sock invalid sock,%d!!\n", sock->Descriptor());
        delete sock;
        return -1;
    }
    return InsertSock(sock);
}

int CThreadMgr::CreateUdpSock(uint32_t address, uint16_t port, int tudp) {
    auto* sock = new CUdpSock(address, port, tudp != 0);
    if (sock->Descriptor() < 0) {
        WriteLog(1, "CreateUdpSock sock invalid sock,%d!!\n", sock->Descriptor());
        delete sock;
        return -1;
    }
    return InsertSock(sock);
}

// Offers the socket to the threads in order of creation until one takes it. An answer of 0 means
// taken and -1 ends the search; with any other answer the next thread is tried. Only a socket
// still in SOCK_CREATED is offered, so none can end up with two threads.
int CThreadMgr::AddSockTo(int descriptor, bool listen) {
    CEngineAutoLock guard(&m_lock);
    auto it = m_socks.find(descriptor);
    if (it == m_socks.end() || m_stopping) return 0;
    CSock* sock = it->second;
    if (sock->State() != SOCK_CREATED) return 0;
    for (CThread* thread : m_threads) {
        WriteLog(3, "choose thread %p\n", static_cast<void*>(thread));
        int rc = listen ? thread->AppendListenSock(sock) : thread->AppendSock(sock);
        if (rc == 0) {
            m_owner[descriptor] = thread;
            return 1;
        }
        if (rc == -1) return 0;
    }
    // Listening sockets are exempt from the limit. With a limit of 1 and that thread full, another
    // link is refused, but a listening socket still gets a second thread.
    if (!listen && static_cast<int>(m_threads.size()) >= m_maxThreads) {
        WriteLog(1, "thread number exceed limitation %d\n", m_maxThreads);
        return 0;
    }
    auto* thread = new CThread();
    // Listed before the outcome is known: even if it refuses this socket, the thread stays
    // available for later ones and Stop will delete it.
    m_threads.push_back(thread);
    WriteLog(3, "choose thread %p\n", static_cast<void*>(thread));
    int rc = listen ? thread->AppendListenSock(sock) : thread->AppendSock(sock);
    if (rc != 0) return 0;
    m_owner[descriptor] = thread;
    return 1;
}

int CThreadMgr::AddSock(int descriptor) { return AddSockTo(descriptor, false); }

int CThreadMgr::AddListenSock(int descriptor) {
    WriteLog(3, "333333333333333333333333ThreadMgr: Append Listen sock\n");
    return AddSockTo(descriptor, true);
}

// Leaves both maps first, so later calls with this number find nothing. When Close answers -1 the
// socket is deleted here; otherwise that is left to its thread.
int CThreadMgr::CloseSock(int descriptor) {
    CEngineAutoLock guard(&m_lock);
    auto it = m_socks.find(descriptor);
    if (it == m_socks.end()) return 0;
    CSock* sock = it->second;
    m_socks.erase(it);
    m_owner.erase(descriptor);
    if (sock->Close() == -1) delete sock;
    return 1;
}

// The lock is held during the send so that CloseSock cannot delete the socket meanwhile. For TCP
// links this fixes the lock order: the manager's lock first, then the socket's send lock.
int CThreadMgr::SendData(int descriptor, const char* data, int length) {
    CEngineAutoLock guard(&m_lock);
    auto it = m_socks.find(descriptor);
    if (it == m_socks.end()) return -1;
    return it->second->SendData(data, length);
}

int CThreadMgr::ThreadCount() {
    CEngineAutoLock guard(&m_lock);
    return static_cast<int>(m_threads.size());
}

// Threads are only ever appended, so an index stays good until Stop empties the list.
int CThreadMgr::ThreadOf(int descriptor) {
    CEngineAutoLock guard(&m_lock);
    auto it = m_owner.find(descriptor);
    if (it == m_owner.end()) return -1;
    for (size_t i = 0; i < m_threads.size(); ++i) {
        if (m_threads[i] == it->second) return static_cast<int>(i);
    }
    return -1;
}

int CThreadMgr::SockCountOfThread(int index) {
    CEngineAutoLock guard(&m_lock);
    if (index < 0 || index >= static_cast<int>(m_threads.size())) return -1;
    return m_threads[static_cast<size_t>(index)]->SockCount();
}

bool CThreadMgr::IsThreadStopped(int index) {
    CEngineAutoLock guard(&m_lock);
    // An index without a thread counts as stopped.
    if (index < 0 || index >= static_cast<int>(m_threads.size())) return true;
    return m_threads[static_cast<size_t>(index)]->IsStopped();
}

int CThreadMgr::ThreadStartCount(int index) {
    CEngineAutoLock guard(&m_lock);
    if (index < 0 || index >= static_cast<int>(m_threads.size())) return 0;
    return m_threads[static_cast<size_t>(index)]->StartCount();
}

size_t CThreadMgr::SockCount() {
    CEngineAutoLock guard(&m_lock);
    return m_socks.size();
}

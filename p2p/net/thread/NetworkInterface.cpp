/*
 * Forwards socket calls to the thread manager and event reads to the socket queue, and brings
 * these parts up and down in order. It keeps no state beyond the single instance: the methods look
 * up the other singletons on each call, so g_instanceLock covers creation and release but not the
 * calls themselves.
 */
#include "p2p/net/thread/NetworkInterface.h"

#include <mutex>

#include "p2p/net/thread/FragmentPool.h"
#include "p2p/net/thread/ThreadMgr.h"
#include "p2p/net/thread/TudpService.h"

namespace {
std::mutex g_instanceLock;
CNetworkInterface* g_instance = nullptr;
}  // namespace

CNetworkInterface* CNetworkInterface::Instance() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    if (!g_instance) {
        g_instance = new CNetworkInterface();
        CThreadMgr::Instance();
        CTudpInterface::Instance();
        CFragmentPool::Instance();
        CFragmentPool::TudpInstance();
    }
    return g_instance;
}

void CNetworkInterface::FreeInstance() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    delete g_instance;
    g_instance = nullptr;
    CThreadMgr::FreeInstance();
    CTudpInterface::FreeInstance();
    // The queues are freed last, because sockets post through CFragmentPool::Instance, which would
    // make a new queue if called after this.
    CFragmentPool::FreeInstances();
}

int CNetworkInterface::Start() {
    CFragmentPool::Instance()->Start();
    CFragmentPool::TudpInstance()->Start();
    // The pointer is null when no reliable UDP manager is installed. Socket threads need no start
    // here, as CThread::AppendSock starts a stopped thread once it has taken a socket.
    if (ITudpManager* tudp = CTudpInterface::Instance()) tudp->Start();
    return 0;
}

int CNetworkInterface::Stop() {
    // Threads stop before the queues are emptied, so that none of them pushes an event into a
    // queue already cleared.
    CThreadMgr::Instance()->Stop();
    if (ITudpManager* tudp = CTudpInterface::Instance()) tudp->Stop();
    CFragmentPool::Instance()->Stop();
    CFragmentPool::TudpInstance()->Stop();
    return 0;
}

int CNetworkInterface::CreateTcpListenSock(uint16_t port) { return CThreadMgr::Instance()->CreateTcpListenSock(port); }

int CNetworkInterface::CreateUdpListenSock(uint16_t port, int tudp) {
    return CThreadMgr::Instance()->CreateUdpListenSock(port, tudp);
}

int CNetworkInterface::CreateTcpSock(uint32_t address, uint16_t port) {
    return CThreadMgr::Instance()->CreateTcpSock(address, port);
}

int CNetworkInterface::CreateUdpSock(uint32_t address, uint16_t port, int tudp) {
    return CThreadMgr::Instance()->CreateUdpSock(address, port, tudp);
}

int CNetworkInterface::AddSock(int descriptor) { return CThreadMgr::Instance()->AddSock(descriptor); }

int CNetworkInterface::AddListenSock(int descriptor) { return CThreadMgr::Instance()->AddListenSock(descriptor); }

int CNetworkInterface::CloseSock(int descriptor) { return CThreadMgr::Instance()->CloseSock(descriptor); }

int CNetworkInterface::SendData(int descriptor, const char* data, int length) {
    return CThreadMgr::Instance()->SendData(descriptor, data, length);
}

int CNetworkInterface::GetFragment(fragment* out, int32_t* capacity) {
    return CFragmentPool::Instance()->Pop(out, capacity) == 1 ? 1 : 0;
}

int CNetworkInterface::GetRecvEvent(pthread_cond_t** cond, pthread_mutex_t** mutex) {
    // A consumer waiting on this condition directly must check the queue under the mutex first, or
    // it can miss a push made just before the wait.
    return CFragmentPool::Instance()->GetEvent(cond, mutex);
}

#pragma once

// The socket thread manager: every socket the engine makes, by descriptor, and the socket threads that
// poll them (at most 63 sockets per thread). A socket belongs to the map from creation until CloseSock;
// once a thread has taken it, the thread deletes it after it is closed.

#include <netinet/in.h>

#include <cstdint>
#include <map>
#include <vector>

#include "p2p/core/EngineLock.h"

class CSock;
class CThread;

class CThreadMgr {
public:
    static constexpr int kMaxThreads = 129;

    static CThreadMgr* Instance();
    static void FreeInstance();
    // Makes manager (taken over, may be a subclass) the instance in place of any earlier one, which is
    // freed: tests put in one that watches or refuses what the layers above ask.
    static void Install(CThreadMgr* manager);

    explicit CThreadMgr(int maxThreads = kMaxThreads);
    virtual ~CThreadMgr();
    CThreadMgr(const CThreadMgr&) = delete;
    CThreadMgr& operator=(const CThreadMgr&) = delete;

    // Stops and deletes every thread and drops every socket.
    virtual int Stop();
    // Ports in host order; addresses and peer ports in network order. Each answers the new descriptor
    // or -1.
    virtual int CreateTcpListenSock(uint16_t port);
    virtual int CreateUdpListenSock(uint16_t port, int tudp);
    // Takes the descriptor in every case: when it answers anything but the descriptor, it has closed it.
    virtual int CreateAcceptedSock(int descriptor, const sockaddr_in& peer);
    virtual int CreateTcpSock(uint32_t address, uint16_t port);
    virtual int CreateUdpSock(uint32_t address, uint16_t port, int tudp);
    // Hands the socket to a thread, which opens and polls it: 1, or 0 when it failed to open, is unknown
    // or every thread is taken.
    virtual int AddSock(int descriptor);
    virtual int AddListenSock(int descriptor);
    // 1 when the descriptor was known and is closed, else 0.
    virtual int CloseSock(int descriptor);
    // The bytes taken (sent or buffered), 0 when a UDP send would block, -1 on failure.
    virtual int SendData(int descriptor, const char* data, int length);

    // What the manager holds, for diagnostics and tests.
    int ThreadCount();
    // Index of the thread holding the socket, or -1.
    int ThreadOf(int descriptor);
    int SockCountOfThread(int index);
    bool IsThreadStopped(int index);
    int ThreadStartCount(int index);
    size_t SockCount();

private:
    int InsertSock(CSock* sock);
    int AddSockTo(int descriptor, bool listen);

    CEngineLock m_lock;
    std::vector<CThread*> m_threads;
    std::map<int, CSock*> m_socks;
    // Which thread took a socket, by descriptor.
    std::map<int, CThread*> m_owner;
    int m_maxThreads;
    bool m_stopping = false;
};

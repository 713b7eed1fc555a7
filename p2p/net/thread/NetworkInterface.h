#pragma once

// The one way into the socket layer for the layers above: it forwards to the socket thread manager,
// the two link event queues and the reliable UDP manager. A link is named by its descriptor.

#include <pthread.h>

#include <cstdint>

#include "p2p/net/thread/Fragment.h"

class CNetworkInterface {
public:
    // Makes the interface, the thread manager, the reliable UDP manager (when one is installed) and
    // both queues.
    static CNetworkInterface* Instance();
    static void FreeInstance();

    int Start();
    // Stops every socket thread and drops every socket, stops the reliable UDP manager and empties both
    // queues.
    int Stop();

    int CreateTcpListenSock(uint16_t port);
    int CreateUdpListenSock(uint16_t port, int tudp);
    int CreateTcpSock(uint32_t address, uint16_t port);
    int CreateUdpSock(uint32_t address, uint16_t port, int tudp);
    int AddSock(int descriptor);
    int AddListenSock(int descriptor);
    int CloseSock(int descriptor);
    int SendData(int descriptor, const char* data, int length);
    // Pops the oldest event of the socket queue into out (out->data is the caller's buffer of *capacity
    // bytes): 1 when one was delivered; see CFragmentPool::Pop for the 0 answers.
    int GetFragment(fragment* out, int32_t* capacity);
    int GetRecvEvent(pthread_cond_t** cond, pthread_mutex_t** mutex);

private:
    CNetworkInterface() = default;
};

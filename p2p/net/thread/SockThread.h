#pragma once

// One socket thread: polls up to 63 sockets every 50 ms and turns what happens on them into link events.

#include <poll.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "p2p/core/EngineLock.h"

class CSock;

class CThread {
public:
    static constexpr int kMaxSocks = 63;
    static constexpr int kEntries = 64;

    CThread();
    ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Opens the socket and takes it: 0; -1 when it failed to open; -2 when the thread is full.
    int AppendSock(CSock* sock);
    // The same for a listening socket, which the thread then serves by accepting.
    int AppendListenSock(CSock* sock);
    int StartThread();
    // Ends the poll loop and waits for it, so that the loop never outlives the object.
    int Stop();
    // Deletes every socket the thread holds.
    void Clear();

    int SockCount();
    bool IsStopped() const { return m_stopped.load(); }
    // How often the loop has been (re)started.
    int StartCount() const { return m_starts.load(); }

private:
    void Rountine();
    void RemoveClosed();

    CEngineLock m_lock;
    pollfd m_fds[kEntries];
    CSock* m_socks[kEntries];
    int m_listenSock = -1;
    int m_sockNum = 0;
    std::atomic<bool> m_stopped{true};
    std::atomic<int> m_starts{0};
    pthread_cond_t m_endCond;
    pthread_mutex_t m_endMutex;
    uint32_t m_lastCheck;
    std::unique_ptr<char[]> m_buffer;
    std::thread m_thread;
};

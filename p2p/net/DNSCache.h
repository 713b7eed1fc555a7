#pragma once

// The host-name cache: names are resolved one at a time on a background thread and kept for the life of
// the process. Callers add a name and then poll for its address. The first address stored for a name
// stays: resolving it again does not replace it.

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <thread>

#include "p2p/core/EngineLock.h"
#include "p2p/core/NetServices.h"

class CDNSCache : public IDNSCache {
public:
    // The process-wide cache (through the engine's service slot; null when none is installed).
    static IDNSCache* Instance();
    static void FreeInstance();

    // Starts the resolver thread and gives it half a millisecond to start.
    CDNSCache();
    ~CDNSCache() override;

    // Queues the name unless it is pending already. The thread takes it when it next looks: at once while
    // it works through names, else after its idle second.
    int AddHost(const char* host) override;
    // 0 with the address (network order) when resolved; 1 while not resolved yet. A name that failed to
    // resolve is reported once with address 0 and then forgotten, so that a later AddHost tries again.
    int FindHost(const char* host, uint32_t* address) override;

    // Names waiting for the thread.
    size_t PendingCount();

private:
    void ThreadProc();

    CEngineLock m_pendingLock;
    std::map<std::string, int> m_pending;
    CEngineLock m_resolvedLock;
    std::map<std::string, uint32_t> m_resolved;
    // Signalled when the cache stops; the thread sleeps on it while idle.
    pthread_cond_t m_cond;
    pthread_mutex_t m_mutex;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

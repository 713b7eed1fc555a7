/*
 * Resolves host names on one background thread, so that callers do not wait for a lookup. AddHost
 * puts a name into the pending map; the thread takes names out one by one, calls the resolver from
 * the engine settings with neither map locked, and stores the address where FindHost polls for it.
 * Each map has its own lock, while the mutex and condition serve only the idle sleep and the stop.
 */
#include "p2p/net/DNSCache.h"

#include <cerrno>
#include <chrono>
#include <ctime>

#include "p2p/core/EngineLog.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/VexoEvent.h"

IDNSCache* CDNSCache::Instance() { return CDNSCacheInterface::Instance(); }

void CDNSCache::FreeInstance() { CDNSCacheInterface::FreeInstance(); }

CDNSCache::CDNSCache() {
    // The condition must exist before the thread starts, because a thread with nothing pending
    // soon waits on it.
    VexoCreateThreadEvent(&m_cond, &m_mutex);
    m_thread = std::thread([this] { ThreadProc(); });
    std::this_thread::sleep_for(std::chrono::microseconds(500));
}

CDNSCache::~CDNSCache() {
    // Setting the flag under the mutex keeps the signal from falling between the thread's check of
    // m_stop and its wait. A lookup already running is not interrupted, so the join lasts until it
    // returns.
    pthread_mutex_lock(&m_mutex);
    m_stop.store(true);
    pthread_cond_signal(&m_cond);
    pthread_mutex_unlock(&m_mutex);
    if (m_thread.joinable()) m_thread.join();
    VexoDestroyThreadEvent(&m_cond, &m_mutex);
}

int CDNSCache::AddHost(const char* host) {
    if (!host) return 1;
    CEngineAutoLock guard(&m_pendingLock);
    m_pending.emplace(host, 0);
    return 1;
}

int CDNSCache::FindHost(const char* host, uint32_t* address) {
    if (!host || !address) return 1;
    CEngineAutoLock guard(&m_resolvedLock);
    auto it = m_resolved.find(host);
    if (it == m_resolved.end()) return 1;
    *address = it->second;
    // A failure is reported once; a later AddHost resolves the name again.
    if (it->second == 0) m_resolved.erase(it);
    return 0;
}

size_t CDNSCache::PendingCount() {
    CEngineAutoLock guard(&m_pendingLock);
    return m_pending.size();
}

void CDNSCache::ThreadProc() {
    WriteLog(3, "thread CDNSCache::ThreadProc start\n");
    while (!m_stop.load()) {
        std::string host;
        {
            CEngineAutoLock guard(&m_pendingLock);
            if (!m_pending.empty()) {
                host = m_pending.begin()->first;
                m_pending.erase(m_pending.begin());
            }
        }
        if (host.empty()) {
            // Idle: sleep a second before looking again; only the cache's end cuts the sleep short.
            timespec deadline{};
            clock_gettime(CLOCK_MONOTONIC, &deadline);
            deadline.tv_sec += 1;
            pthread_mutex_lock(&m_mutex);
            // The deadline is absolute, so a spurious wake-up resumes the wait without lengthening
            // it.
            while (!m_stop.load() && pthread_cond_timedwait(&m_cond, &m_mutex, &deadline) != ETIMEDOUT) {
            }
            pthread_mutex_unlock(&m_mutex);
            continue;
        }
        auto settings = GetEngineSettings();
        // With no resolver set the address is 0, which FindHost reports as a failed lookup.
        uint32_t address = settings->resolver ? settings->resolver(host) : 0;
        // An entry already there is kept.
        CEngineAutoLock guard(&m_resolvedLock);
        m_resolved.emplace(host, address);
    }
    WriteLog(3, "thread CDNSCache::ThreadProc stop\n");
}

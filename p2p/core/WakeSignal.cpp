/*
 * Keeps one flag under a mutex, so several notifications before a wait count as one.
 */
#include "p2p/core/WakeSignal.h"

#include <chrono>

void CWakeSignal::Notify() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_notified = true;
    }
    m_changed.notify_all();
}

bool CWakeSignal::WaitFor(uint32_t milliseconds) {
    std::unique_lock<std::mutex> lock(m_lock);
    // The predicate lets an earlier notification end the wait at once.
    m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_notified; });
    bool notified = m_notified;
    m_notified = false;
    return notified;
}

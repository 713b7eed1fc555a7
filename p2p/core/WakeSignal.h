#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// A wait that ends early when another thread announces work (or asks the waiter to stop), so that an
// idle thread sleeps until then instead of waking on a short period. A notification given while nobody
// waits is kept for the next wait, so work announced between a check and the wait is not missed.
class CWakeSignal {
public:
    void Notify();
    // Waits up to `milliseconds` (0: not at all); true when notified, and the notification is used up.
    bool WaitFor(uint32_t milliseconds);

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_notified = false;
};


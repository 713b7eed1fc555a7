/*
 * An auto-reset event built from a flag, a mutex and a condition variable. Set raises the flag and
 * both waits clear it under the same mutex, so a Set that comes before the wait is not lost.
 */
#include "playercore/Core/Event.h"

#include <cerrno>

namespace ios_vexo_player {

CEvent::CEvent() {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // Must be the same clock that the timed Wait reads for its deadline, or the two times could
    // not be compared.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&m_condition, &attr);
    pthread_condattr_destroy(&attr);
    pthread_mutex_init(&m_mutex, nullptr);
}

CEvent::~CEvent() {
    pthread_cond_destroy(&m_condition);
    pthread_mutex_destroy(&m_mutex);
}

void CEvent::Set() {
    pthread_mutex_lock(&m_mutex);
    m_signalled = 1;
    pthread_cond_signal(&m_condition);
    pthread_mutex_unlock(&m_mutex);
}

void CEvent::Reset() {
    pthread_mutex_lock(&m_mutex);
    m_signalled = 0;
    pthread_mutex_unlock(&m_mutex);
}

int CEvent::Wait() {
    pthread_mutex_lock(&m_mutex);
    while (m_signalled == 0) pthread_cond_wait(&m_condition, &m_mutex);
    m_signalled = 0;
    pthread_mutex_unlock(&m_mutex);
    return 1;
}

timespec CEvent::DeadlineAfter(const timespec& now, long long timeoutMicroseconds) {
    if (timeoutMicroseconds < 0) timeoutMicroseconds = 0;
    timespec deadline;
    deadline.tv_sec = now.tv_sec + static_cast<time_t>(timeoutMicroseconds / 1000000);
    // One carry is enough, as both parts are below a second. From 5.9 s, a wait of 1200000 gives 6
    // s and 1100000000 ns, which becomes 7 s and 100000000 ns.
    long long nanoseconds = now.tv_nsec + (timeoutMicroseconds % 1000000) * 1000;
    if (nanoseconds >= 1000000000) {
        deadline.tv_sec += 1;
        nanoseconds -= 1000000000;
    }
    deadline.tv_nsec = static_cast<long>(nanoseconds);
    return deadline;
}

int CEvent::Wait(long long timeoutMicroseconds) {
    pthread_mutex_lock(&m_mutex);
    int result = 1;
    // A flag that is already set is consumed without waiting.
    if (m_signalled == 0) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const timespec deadline = DeadlineAfter(now, timeoutMicroseconds);
        // One wait: only its time-out gives 0, any other wake-up counts as signalled.
        if (pthread_cond_timedwait(&m_condition, &m_mutex, &deadline) == ETIMEDOUT) result = 0;
    }
    m_signalled = 0;
    pthread_mutex_unlock(&m_mutex);
    return result;
}

}  // namespace ios_vexo_player

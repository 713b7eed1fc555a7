#pragma once
// Auto-reset event: a Set is remembered until one wait consumes it; several Sets collapse into one.
#include <pthread.h>
#include <time.h>

namespace ios_vexo_player {

class CEvent {
public:
    CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;
    virtual ~CEvent();

    // Signals the event; one waiter wakes.
    void Set();
    // Clears the signalled flag without waiting.
    void Reset();
    // Untimed wait; always 1.
    int Wait();
    // Timed wait in microseconds (negative counts as 0): 1 when signalled, 0 on time-out.
    // Deadlines are taken on the monotonic clock, so a change of the wall clock does not stretch them.
    int Wait(long long timeoutMicroseconds);

    // The absolute time `timeoutMicroseconds` after `now`, nanoseconds carried into seconds.
    static timespec DeadlineAfter(const timespec& now, long long timeoutMicroseconds);

private:
    int m_signalled = 0;
    pthread_cond_t m_condition;
    pthread_mutex_t m_mutex;
};

}  // namespace ios_vexo_player

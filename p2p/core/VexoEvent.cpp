/*
 * Wraps pthread events, mutexes, threads and atomic counters, along with small time, socket and
 * string helpers, mostly behind int results where 0 is success and -1 failure. An event is a
 * condition variable with its mutex: it is created first, waited on and signalled by passing the
 * same pair, and destroyed last. It does not remember a signal, so waiters that depend on a state
 * use the form that takes a predicate. Waits measure time on the monotonic clock, so setting the
 * system time does not disturb them.
 */
#include "p2p/core/VexoEvent.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "p2p/core/EngineLog.h"
#include "p2p/core/EngineSettings.h"

int VexoCreateThreadEvent(pthread_cond_t* cond, pthread_mutex_t* mutex) {
    if (!cond || !mutex) return -1;
    pthread_condattr_t attr;
    if (pthread_condattr_init(&attr) != 0) return -1;
    // Must be the same clock as in VexoMonotonicDeadline, or timed waits would end at a wrong
    // moment.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    int rc = pthread_cond_init(cond, &attr);
    pthread_condattr_destroy(&attr);
    if (rc != 0) {
        WriteLog(1, "%s(%d)-%s: pthread_cond_init() failed %d: %s\n", __FILE__, __LINE__,
                 "VexoCreateThreadEvent", rc, strerror(rc));
        return -1;
    }
    rc = pthread_mutex_init(mutex, nullptr);
    if (rc != 0) {
        WriteLog(1, "%s(%d)-%s: pthread_mutex_init() failed %d: %s\n", __FILE__, __LINE__,
                 "VexoCreateThreadEvent", rc, strerror(rc));
        // Undoes the first half, so that a failure leaves nothing to destroy.
        pthread_cond_destroy(cond);
        return -1;
    }
    return 0;
}

// Destroys and rebuilds the pair, so no thread may be waiting on it or holding the mutex. When the
// condition variable cannot be destroyed, the mutex is not touched.
int VexoResetThreadEvent(pthread_cond_t* cond, pthread_mutex_t* mutex) {
    if (!cond || !mutex) return -1;
    int rc = pthread_cond_destroy(cond);
    if (rc != 0) {
        WriteLog(1, "%s(%d)-%s: event reset failed %d: %s\n", __FILE__, __LINE__, "VexoResetThreadEvent", rc,
                 strerror(rc));
        return -1;
    }
    rc = pthread_mutex_destroy(mutex);
    if (rc != 0) {
        WriteLog(1, "%s(%d)-%s: lock reset failed %d: %s\n", __FILE__, __LINE__, "VexoResetThreadEvent", rc,
                 strerror(rc));
    }
    return VexoCreateThreadEvent(cond, mutex);
}

int VexoDestroyThreadEvent(pthread_cond_t* cond, pthread_mutex_t* mutex) {
    if (cond) pthread_cond_destroy(cond);
    if (mutex) pthread_mutex_destroy(mutex);
    return 0;
}

timespec VexoMonotonicDeadline(uint32_t milliseconds) {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    // pthread_cond_timedwait refuses a nanosecond part of a full second or more. 1500 ms added to
    // 700000000 ns gives 1200000000, which is carried to 2 s and 200000000 ns.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}

int VexoWaitForThreadEvent(pthread_cond_t* cond, uint32_t milliseconds, pthread_mutex_t* mutex) {
    if (!cond || !mutex) return -1;
    if (pthread_mutex_lock(mutex) != 0) return -1;
    int rc;
    // Here 0 means to wait without a time limit. A result of 0 says only that the wait ended; it
    // does not prove that a state has changed.
    if (milliseconds == 0) {
        rc = pthread_cond_wait(cond, mutex);
    } else {
        timespec deadline = VexoMonotonicDeadline(milliseconds);
        rc = pthread_cond_timedwait(cond, mutex, &deadline);
    }
    pthread_mutex_unlock(mutex);
    if (rc == 0) return 0;
    if (rc == ETIMEDOUT) return VEXO_WAIT_TIMEOUT;
    return -1;
}

// ready runs with the mutex held, so it must not lock it again, and the state it reads has to be
// changed under the same mutex. Unlike VexoWaitForThreadEvent, 0 milliseconds means no wait beyond
// the first check.
int VexoWaitForThreadEventUntil(pthread_cond_t* cond, pthread_mutex_t* mutex, uint32_t milliseconds,
                                const std::function<bool()>& ready) {
    if (!cond || !mutex || !ready) return -1;
    // Fixed once before the loop, so that early wake-ups do not lengthen the total wait.
    const timespec deadline = VexoMonotonicDeadline(milliseconds);
    if (pthread_mutex_lock(mutex) != 0) return -1;
    int rc = 0;
    while (!ready()) {
        rc = pthread_cond_timedwait(cond, mutex, &deadline);
        if (rc != 0) break;
    }
    // The time may run out just as the state changes: the last word is the state's.
    bool done = ready();
    pthread_mutex_unlock(mutex);
    if (done) return 0;
    return rc == ETIMEDOUT ? VEXO_WAIT_TIMEOUT : -1;
}

int VexoSetThreadEvent(pthread_cond_t* cond, pthread_mutex_t* mutex) {
    if (!cond || !mutex) return -1;
    if (pthread_mutex_lock(mutex) != 0) {
        WriteLog(1, "%s(%d)-%s: VexoSetThreadEvent failed %s\n", __FILE__, __LINE__, "VexoSetThreadEvent",
                 "lock");
        return -1;
    }
    // Meant to wake one waiter. With nobody waiting, the signal has no effect.
    int rc = pthread_cond_signal(cond);
    pthread_mutex_unlock(mutex);
    if (rc != 0) {
        WriteLog(1, "%s(%d)-%s: VexoSetThreadEvent failed %s\n", __FILE__, __LINE__, "VexoSetThreadEvent",
                 strerror(rc));
        return -1;
    }
    return 0;
}

int VexoSetTwoValues(int* first, int firstValue, int* second, int secondValue) {
    // Refused before anything is written, so second also keeps its value when firstValue is 0.
    if (!first || firstValue == 0) return -1;
    *first = firstValue;
    if (second) *second = secondValue;
    return 0;
}

// The owning thread may lock this mutex again and has to unlock it as often as it locked it.
int VexoInitRecursiveMutex(pthread_mutex_t* mutex) {
    if (!mutex) return -1;
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) return -1;
    int rc = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    if (rc == 0) rc = pthread_mutex_init(mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    return rc == 0 ? 0 : -1;
}

int VexoDestroyMutex(pthread_mutex_t* mutex) {
    if (!mutex) return -1;
    return pthread_mutex_destroy(mutex) == 0 ? 0 : -1;
}

// Returns 0 and not the new count; a caller that needs the count uses VexoInterlockedAdd.
int VexoInterlockedIncrement(volatile int32_t* counter) {
    __atomic_add_fetch(counter, 1, __ATOMIC_SEQ_CST);
    return 0;
}

int VexoInterlockedDecrement(volatile int32_t* counter) {
    __atomic_sub_fetch(counter, 1, __ATOMIC_SEQ_CST);
    return 0;
}

int32_t VexoInterlockedAdd(volatile int32_t* counter, int32_t delta) {
    return __atomic_add_fetch(counter, delta, __ATOMIC_SEQ_CST);
}

// The thread is detached: it frees its own resources at its end and cannot be joined. It may
// already run before *threadId is written, so it must not rely on that value.
int VexoCreateThread(pthread_t* threadId, VexoThreadProc start, void* argument) {
    if (!start) return -1;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return -1;
    int rc = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread{};
    if (rc == 0) rc = pthread_create(&thread, &attr, start, argument);
    pthread_attr_destroy(&attr);
    if (rc != 0) return -1;
    if (threadId) *threadId = thread;
    return 0;
}

int VexoJoinThread(pthread_t thread, void** result) { return pthread_join(thread, result) == 0 ? 0 : -1; }

int VexoJoinThreads(int count, pthread_t* threads) {
    if (count > 0 && !threads) return -1;
    int rc = 0;
    for (int i = 0; i < count; ++i) {
        // Goes on after a failure, so that the remaining threads are still joined.
        if (VexoJoinThread(threads[i], nullptr) != 0) rc = -1;
    }
    return rc;
}

uint32_t VexoGetTickCount() { return GetEngineSettings()->tickCount(); }

int VexoGetTickCount64(uint64_t* out) {
    if (!out) return -1;
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return -1;
    *out = static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
    return 0;
}

int VexoGetLastError() { return errno; }
int VexoGetSockError() { return errno; }
int VexoCloseSocket(int socket) { return close(socket); }

int VexoSetNonBlocking(int socket) {
    // The current flags are read first, so that setting the new one keeps the others.
    int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0) return -1;
    return fcntl(socket, F_SETFL, flags | O_NONBLOCK) < 0 ? -1 : 0;
}

// Overlapping areas are allowed. A null source is accepted for a length of 0.
int VexoMemcpyS(void* target, size_t targetSize, const void* source, size_t length) {
    if (!target || targetSize < length || (length > 0 && !source)) return -1;
    if (length > 0) memmove(target, source, length);
    return 0;
}

int VexoStrcpyS(char* target, size_t targetSize, const char* text) {
    if (!target || !text) return -1;
    size_t length = strlen(text);
    // Refuses a text that does not fit and never shortens it: "abc" needs a size of 4.
    if (targetSize < length + 1) return -1;
    memcpy(target, text, length + 1);
    return 0;
}

int VexoStrUpper(char* text) {
    if (!text) return 0;
    for (char* p = text; *p; ++p) {
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    }
    return 0;
}

// The result lies in a buffer of the calling thread that its next call overwrites. A caller's
// buffer needs up to 33 bytes, for 32 binary digits and the terminator.
char* VexoItoa(uint32_t value, char* buffer, int radix) {
    thread_local char scratch[40];
    if (radix < 2 || radix > 16) radix = 10;
    char digits[40];
    int n = 0;
    // The digits come out lowest first and are reversed below. Testing at the end makes 0 give
    // "0".
    do {
        uint32_t d = value % static_cast<uint32_t>(radix);
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + (d - 10));
        value /= static_cast<uint32_t>(radix);
    } while (value != 0);
    for (int i = 0; i < n; ++i) scratch[i] = digits[n - 1 - i];
    scratch[n] = '\0';
    if (buffer) memcpy(buffer, scratch, static_cast<size_t>(n) + 1);
    return scratch;
}

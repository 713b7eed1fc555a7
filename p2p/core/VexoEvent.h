#pragma once

// The engine's portability layer: events with time-outs, mutexes, atomic counters, threads, clocks,
// socket helpers and bounded copies. Engine code uses these rather than the system calls directly.

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>

// Answer of a wait whose time ran out, whatever the host's own errno value for a time-out is.
constexpr int VEXO_WAIT_TIMEOUT = 60;

// Events: a condition variable and a plain mutex owned by the caller. Timed waits run on the monotonic
// clock, so a wait of N milliseconds lasts N milliseconds whatever the wall clock does.
int VexoCreateThreadEvent(pthread_cond_t* cond, pthread_mutex_t* mutex);
int VexoResetThreadEvent(pthread_cond_t* cond, pthread_mutex_t* mutex);
int VexoDestroyThreadEvent(pthread_cond_t* cond, pthread_mutex_t* mutex);
// 0 when woken, VEXO_WAIT_TIMEOUT when the time ran out, -1 on failure; 0 milliseconds waits without limit.
int VexoWaitForThreadEvent(pthread_cond_t* cond, uint32_t milliseconds, pthread_mutex_t* mutex);
int VexoSetThreadEvent(pthread_cond_t* cond, pthread_mutex_t* mutex);
// Waits on an event until ready() holds or the time has passed; 0 when ready, VEXO_WAIT_TIMEOUT when the time
// ran out, -1 on failure. ready() is asked under the event's mutex before every wait, so a change made before
// a signal sent under that mutex is never missed, however close to the wait it comes.
int VexoWaitForThreadEventUntil(pthread_cond_t* cond, pthread_mutex_t* mutex, uint32_t milliseconds,
                                const std::function<bool()>& ready);
// The monotonic-clock time `milliseconds` from now, for a timed wait on an event of these.
timespec VexoMonotonicDeadline(uint32_t milliseconds);
int VexoSetTwoValues(int* first, int firstValue, int* second, int secondValue);

// Mutexes.
int VexoInitRecursiveMutex(pthread_mutex_t* mutex);
int VexoDestroyMutex(pthread_mutex_t* mutex);

// Atomic counters (full barriers); both answer 0.
int VexoInterlockedIncrement(volatile int32_t* counter);
int VexoInterlockedDecrement(volatile int32_t* counter);
// The value after the change, for reference counting.
int32_t VexoInterlockedAdd(volatile int32_t* counter, int32_t delta);

// Threads: started detached.
typedef void* (*VexoThreadProc)(void* argument);
int VexoCreateThread(pthread_t* threadId, VexoThreadProc start, void* argument);
int VexoJoinThread(pthread_t thread, void** result);
int VexoJoinThreads(int count, pthread_t* threads);

// Clocks: a 32-bit millisecond tick from the engine settings' clock, and a microsecond counter.
uint32_t VexoGetTickCount();
int VexoGetTickCount64(uint64_t* out);

// System errors and sockets.
int VexoGetLastError();
int VexoGetSockError();
int VexoCloseSocket(int socket);
int VexoSetNonBlocking(int socket);

// Strings and copies.
int VexoMemcpyS(void* target, size_t targetSize, const void* source, size_t length);
int VexoStrcpyS(char* target, size_t targetSize, const char* text);
int VexoStrUpper(char* text);
// Writes the digits of value in radix (2..16, lower-case letters) into buffer; answers the calling
// thread's scratch buffer holding the same digits. The buffer must hold 33 bytes.
char* VexoItoa(uint32_t value, char* buffer, int radix);

/*
 * A process-wide flag guarded by a mutex and paired with a condition variable, so threads can
 * either poll it or sleep until it is set.
 */
#include "playercore/Core/IoAbort.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ios_vexo_player {
namespace {

std::atomic<bool> g_ioAbort{false};
std::mutex g_abortLock;
std::condition_variable g_abortChanged;

}  // namespace

void SetIoAbort() {
    {
        // Storing under the lock keeps a waiter from testing the flag, missing the notification
        // and then sleeping through its whole timeout.
        std::lock_guard<std::mutex> lock(g_abortLock);
        g_ioAbort.store(true);
    }
    g_abortChanged.notify_all();
}

void ClearIoAbort() {
    std::lock_guard<std::mutex> lock(g_abortLock);
    g_ioAbort.store(false);
}

bool IsIoAbort() { return g_ioAbort.load(); }

bool WaitForIoAbort(int milliseconds) {
    std::unique_lock<std::mutex> lock(g_abortLock);
    return g_abortChanged.wait_for(lock, std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds),
                                   [] { return g_ioAbort.load(); });
}

}  // namespace ios_vexo_player

#include "platform/foundation/Clock.h"

#include <time.h>

#include <atomic>
#include <mutex>

#include "platform/foundation/Singletons.h"

namespace platform {

// Implemented in RunLoop.cpp: wakes every live run loop so it re-reads the clock.
void wakeAllRunLoops();

namespace {
std::atomic<bool> virtualMode{false};
std::mutex virtualMutex;
double virtualTime = 0;

// A reset returns the process to the real clock; the test fixture then picks the virtual one again.
const bool resetRegistered = (Singletons::addResetHook([] { Clock::useRealClock(); }), true);
}  // namespace

double Clock::realNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double Clock::now() {
    if (virtualMode.load(std::memory_order_acquire)) {
        std::lock_guard lock(virtualMutex);
        return virtualTime;
    }
    return realNow();
}

void Clock::useVirtualClock(double start) {
    {
        std::lock_guard lock(virtualMutex);
        virtualTime = start;
        virtualMode.store(true, std::memory_order_release);
    }
    wakeAllRunLoops();
}

void Clock::useRealClock() {
    virtualMode.store(false, std::memory_order_release);
    wakeAllRunLoops();
}

bool Clock::isVirtual() { return virtualMode.load(std::memory_order_acquire); }

void Clock::advance(double seconds) {
    if (!isVirtual() || !(seconds > 0)) return;
    {
        std::lock_guard lock(virtualMutex);
        virtualTime += seconds;
    }
    wakeAllRunLoops();
}

}  // namespace platform

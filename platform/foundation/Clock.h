#pragma once
// Monotonic time for the whole process. Tests switch to a virtual clock that moves only when told to, so
// timers can be driven deterministically; advancing it wakes every run loop so due work runs promptly.

namespace platform {

class Clock {
public:
    static double now();  // monotonic seconds; the virtual time in tests
    static void useVirtualClock(double start = 1000.0);
    static void useRealClock();
    static bool isVirtual();
    static void advance(double seconds);  // virtual clock only; wakes every run loop

    // Real monotonic seconds, whatever the mode (time-outs that must not depend on the virtual clock).
    static double realNow();
};

}  // namespace platform

#pragma once
// Helpers of the headless programs that walk a road step by step: each step prints "ok:" or "FAILED:"
// and the failures are counted for the exit code; waits run the main loop, time moves on the virtual clock.
#include <cstdio>
#include <functional>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace steprun {

inline int failures = 0;

inline void step(bool ok, const std::string& text) {
    std::printf("%s %s\n", ok ? "ok:" : "FAILED:", text.c_str());
    std::fflush(stdout);
    if (!ok) ++failures;
}

inline bool runUntil(const std::function<bool()>& done, double seconds = 20) {
    return platform::RunLoop::main().runUntil(done, seconds);
}

inline void advance(double seconds) {
    platform::Clock::advance(seconds);
    platform::RunLoop::main().runPending();
}

}  // namespace steprun

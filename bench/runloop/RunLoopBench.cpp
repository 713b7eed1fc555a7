// Run-loop throughput: posts per second (same thread and from another thread), timers scheduled and fired.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

using platform::Clock;
using platform::RunLoop;
using platform::Timer;

namespace {

// Callbacks or timers handled in one benchmark iteration; the item counts turn the time of an
// iteration into a rate per item.
constexpr int batch = 10000;

void postsSameThread(benchmark::State& state) {
    RunLoop& loop = RunLoop::main();
    std::int64_t ran = 0;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) loop.post([&ran] { ++ran; });
        // Draining until nothing ran ends the iteration with an empty queue; the callbacks refer
        // to the local `ran`, so none may outlive this function.
        while (loop.runPending() > 0) {
        }
    }
    state.SetItemsProcessed(ran);
}
BENCHMARK(postsSameThread)->Unit(benchmark::kMillisecond);

void postsCrossThread(benchmark::State& state) {
    RunLoop& loop = RunLoop::main();
    std::int64_t total = 0;
    for (auto _ : state) {
        // A plain int is enough: the sender only posts, while the increments and the comparison
        // both happen on the thread running the loop.
        int ran = 0;
        std::thread sender([&] {
            for (int i = 0; i < batch; ++i) loop.post([&ran] { ++ran; });
        });
        loop.runUntil([&] { return ran == batch; }, 60.0);
        sender.join();
        total += ran;
    }
    state.SetItemsProcessed(total);
}
// Real time is used because the work is split between two threads, and the main thread's CPU time
// would leave out the sender's share and the waiting.
BENCHMARK(postsCrossThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void timersScheduledAndFired(benchmark::State& state) {
    // With the virtual clock no iteration really waits. Delays run from 0.01 s to 0.01 + 0.099 =
    // 0.109 s, so advancing by 1.0 makes the whole batch due. The real clock is put back at the
    // end because the clock is shared by the process.
    Clock::useVirtualClock();
    RunLoop& loop = RunLoop::main();
    std::int64_t fired = 0;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i)
            Timer::scheduledTimer(0.01 + 0.001 * (i % 100), false, [&fired](Timer&) { ++fired; });
        Clock::advance(1.0);
        while (loop.runPending() > 0) {
        }
    }
    Clock::useRealClock();
    state.SetItemsProcessed(fired);
}
BENCHMARK(timersScheduledAndFired)->Unit(benchmark::kMillisecond);

void timerCancel(benchmark::State& state) {
    RunLoop& loop = RunLoop::main();
    std::int64_t cancelled = 0;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            // The 60 s delay keeps the timer from coming due before it is invalidated, so only
            // scheduling and cancelling are measured.
            auto timer = Timer::scheduledTimer(60.0, false, [](Timer&) {});
            timer->invalidate();
            ++cancelled;
        }
        loop.runPending();
    }
    state.SetItemsProcessed(cancelled);
}
BENCHMARK(timerCancel)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "tests/support/KesuTest.h"

using platform::Clock;
using platform::RunLoop;

class ClockTest : public KesuTest {};

TEST_F(ClockTest, VirtualClockMovesOnlyWhenAdvanced) {
    ASSERT_TRUE(Clock::isVirtual());
    double start = Clock::now();
    EXPECT_DOUBLE_EQ(start, 1000.0);
    EXPECT_DOUBLE_EQ(Clock::now(), start);
    Clock::advance(2.5);
    EXPECT_DOUBLE_EQ(Clock::now(), start + 2.5);
    Clock::advance(-1);  // time never runs backwards
    EXPECT_DOUBLE_EQ(Clock::now(), start + 2.5);
}

TEST_F(ClockTest, RealClockIsMonotonic) {
    Clock::useRealClock();
    EXPECT_FALSE(Clock::isVirtual());
    double a = Clock::now();
    double b = Clock::now();
    EXPECT_LE(a, b);
    double before = Clock::now();
    Clock::advance(100);  // ignored on the real clock
    EXPECT_LT(Clock::now() - before, 50);
}

TEST_F(ClockTest, ResetReturnsToRealClock) {
    platform::Singletons::resetAll();
    EXPECT_FALSE(Clock::isVirtual());
}

// A loop sleeping on another thread under the virtual clock wakes when time is advanced past its due task.
TEST_F(ClockTest, AdvanceWakesSleepingLoopOnAnotherThread) {
    std::atomic<RunLoop*> workerLoop{nullptr};
    std::atomic<bool> fired{false};
    std::atomic<bool> scheduled{false};
    std::thread worker([&] {
        RunLoop& loop = RunLoop::current();
        loop.postAfter(10.0, [&] { fired = true; });
        workerLoop = &loop;
        scheduled = true;
        loop.runUntil([&] { return fired.load(); }, 10.0);
    });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return scheduled.load(); }, 5.0));
    EXPECT_FALSE(fired.load());
    Clock::advance(10.0);
    worker.join();
    EXPECT_TRUE(fired.load());
}

/*
 * Exercises run loop timers against a virtual clock that starts at 1000 seconds and moves only
 * when a test advances it. A test schedules a timer, steps the clock, and then compares the calls
 * made, the times seen and the next fire date with exact values. Covered are one-shot and
 * repeating schedules, invalidation, firing by hand, moving the fire date, and ownership by the
 * loop. One test schedules on a worker thread to check that the block runs there.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "tests/support/KesuTest.h"

using platform::Clock;
using platform::RunLoop;
using platform::Timer;

class TimerTest : public KesuTest {};

TEST_F(TimerTest, OneShotFiresOnceAtItsTimeThenIsInvalid) {
    int fired = 0;
    double firedAt = 0;
    auto timer = Timer::scheduledTimer(2.0, false, [&](Timer&) {
        ++fired;
        firedAt = Clock::now();
    });
    EXPECT_TRUE(timer->isValid());
    EXPECT_DOUBLE_EQ(timer->timeInterval(), 2.0);
    EXPECT_DOUBLE_EQ(timer->fireDate(), 1002.0);
    // The clock reaches 1001.5, half a second short of the due time; the next step lands exactly
    // on 1002.
    advance(1.5);
    EXPECT_EQ(fired, 0);
    advance(0.5);
    EXPECT_EQ(fired, 1);
    EXPECT_DOUBLE_EQ(firedAt, 1002.0);
    EXPECT_FALSE(timer->isValid());
    advance(10);
    EXPECT_EQ(fired, 1);
}

TEST_F(TimerTest, TimersFireInDueOrder) {
    std::vector<double> order;
    std::vector<std::shared_ptr<Timer>> timers;
    for (double interval : {0.3, 0.01, 7200.0, 1.0 / 60, 5.0})
        timers.push_back(Timer::scheduledTimer(interval, false,
                                               [&order, interval](Timer&) { order.push_back(interval); }));
    // 800 steps of 10 s cover 8000 s, enough for the 7200 s timer. The first step alone makes the
    // other four due together, so their order has to come from their fire dates, not from creation
    // order.
    for (int i = 0; i < 800; ++i) advance(10);
    EXPECT_EQ(order, (std::vector<double>{0.01, 1.0 / 60, 0.3, 5.0, 7200.0}));
}

TEST_F(TimerTest, RepeatingTimerKeepsItsPhaseWithoutDrift) {
    std::vector<double> times;
    auto timer = Timer::scheduledTimer(0.25, true, [&](Timer&) { times.push_back(Clock::now()); });
    // Advancing in steps that do not divide the interval must not shift the schedule.
    for (int i = 0; i < 30; ++i) advance(0.1);
    // Thirty steps of 0.1 s make 3 s, which holds twelve intervals of 0.25 s.
    ASSERT_EQ(times.size(), 12u);
    for (std::size_t i = 0; i < times.size(); ++i) {
        // For i = 0 this is 1000.25, which falls between the steps 1000.2 and 1000.3. A call may
        // therefore come up to one step late, but that delay must not carry over to later slots.
        double due = 1000.0 + 0.25 * static_cast<double>(i + 1);
        EXPECT_GE(times[i], due - 1e-9);
        EXPECT_LT(times[i], due + 0.1);
    }
    // Slot 13 is 1003.25, counted from the original start and not from the last call.
    EXPECT_NEAR(timer->fireDate(), 1000.0 + 0.25 * 13, 1e-9);
    timer->invalidate();
}

TEST_F(TimerTest, RepeatingTimerFiresOnceAfterAJumpAndReschedulesFromNow) {
    int fired = 0;
    auto timer = Timer::scheduledTimer(1.0, true, [&](Timer&) { ++fired; });
    // The jump passes ten due dates, 1001 to 1010, yet yields a single call. The next date is then
    // 1010.5 + 1 = 1011.5.
    advance(10.5);
    EXPECT_EQ(fired, 1);
    EXPECT_NEAR(timer->fireDate(), 1011.5, 1e-9);
    advance(1.0);
    EXPECT_EQ(fired, 2);
    timer->invalidate();
}

TEST_F(TimerTest, InvalidateStopsTimerAndReleasesItsBlock) {
    int fired = 0;
    auto guard = std::make_shared<int>(0);
    std::weak_ptr<int> watch = guard;
    auto timer = Timer::scheduledTimer(1.0, true, [&fired, guard](Timer&) { ++fired; });
    // From here the timer's block holds the sole reference, so `watch` expires exactly when the
    // block is released.
    guard.reset();
    advance(1.0);
    EXPECT_EQ(fired, 1);
    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    EXPECT_TRUE(watch.expired());
    advance(5.0);
    EXPECT_EQ(fired, 1);
}

TEST_F(TimerTest, InvalidateFromInsideTheBlock) {
    int fired = 0;
    // The third call, at 1001.5, ends the timer while its own block is running; the remaining
    // seven steps must add nothing.
    Timer::scheduledTimer(0.5, true, [&](Timer& t) {
        if (++fired == 3) t.invalidate();
    });
    for (int i = 0; i < 10; ++i) advance(0.5);
    EXPECT_EQ(fired, 3);
}

TEST_F(TimerTest, LoopKeepsAnUnreferencedTimerUntilItFires) {
    int fired = 0;
    // The returned shared_ptr dies at the end of this statement, so the timer lives on only
    // through the loop's reference.
    std::weak_ptr<Timer> weak = Timer::scheduledTimer(1.0, false, [&](Timer&) { ++fired; });
    EXPECT_FALSE(weak.expired());
    advance(1.0);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(weak.expired());
}

TEST_F(TimerTest, FireCallsNowAndKeepsRepeatingSchedule) {
    int oneShot = 0, repeating = 0;
    auto once = Timer::scheduledTimer(5.0, false, [&](Timer&) { ++oneShot; });
    auto again = Timer::scheduledTimer(5.0, true, [&](Timer&) { ++repeating; });
    // A manual fire uses up the one-shot timer but leaves the repeating one due at 1005, so the 5
    // s step below calls only the latter.
    once->fire();
    again->fire();
    EXPECT_EQ(oneShot, 1);
    EXPECT_EQ(repeating, 1);
    EXPECT_FALSE(once->isValid());
    EXPECT_TRUE(again->isValid());
    advance(5.0);
    EXPECT_EQ(oneShot, 1);
    EXPECT_EQ(repeating, 2);
    again->invalidate();
    again->fire();  // invalid: does nothing
    EXPECT_EQ(repeating, 2);
}

TEST_F(TimerTest, TimerRunsOnTheLoopOfTheThreadThatScheduledIt) {
    std::atomic<bool> fired{false};
    std::atomic<bool> onWorker{false};
    std::atomic<bool> ready{false};
    std::thread worker([&] {
        auto timer = Timer::scheduledTimer(3.0, false, [&](Timer&) {
            onWorker = !RunLoop::isMainThread();
            fired = true;
        });
        // Set after scheduling, so that the clock is not moved before the timer has its fire date.
        // Otherwise the timer would count its 3 s from the later time and the advance would not
        // reach it.
        ready = true;
        RunLoop::current().runUntil([&] { return fired.load(); }, 10.0);
    });
    ASSERT_TRUE(runUntil([&] { return ready.load(); }));
    Clock::advance(3.0);
    // Joining also keeps the captured atomics alive for as long as the worker uses them.
    worker.join();
    EXPECT_TRUE(fired);
    EXPECT_TRUE(onWorker);
}

TEST_F(TimerTest, ARepeatingTimerPausedInTheFarFutureResumesFromItsNewDate) {
    std::vector<double> firedAt;
    auto timer = Timer::scheduledTimer(0.5, true, [&](Timer&) { firedAt.push_back(Clock::now()); });
    // Parks the timer without invalidating it, so that a later date can wake it again.
    timer->setFireDate(Timer::kDistantFuture);
    advance(0.5);
    advance(0.5);
    EXPECT_TRUE(firedAt.empty());
    EXPECT_TRUE(timer->isValid());
    // The clock stands at 1001, so the new date is 1001.25 and the next repeat 1001.75. These
    // values are exact in binary, which allows the plain equality check below.
    timer->setFireDate(Clock::now() + 0.25);
    advance(0.25);
    advance(0.5);
    EXPECT_EQ(firedAt, (std::vector<double>{1001.25, 1001.75}));
    timer->invalidate();
    // A new date must not revive a timer that has been invalidated.
    timer->setFireDate(Clock::now());
    advance(1);
    EXPECT_EQ(firedAt.size(), 2u);
}

/*
 * Checks the reference clock's arithmetic against a time source that moves only when a test
 * advances it, so the expected readings are exact milliseconds rather than ranges. A test starts,
 * stops, holds or resets the clock, moves the source between those calls and compares GetTime with
 * the sum worked out by hand. The last test does without the fixture and compares the clock's
 * default source with the system's monotonic clock. gtest builds a new fixture object for each
 * test, so no clock state passes from one to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <time.h>

#include "playercore/Core/ReferenceClock.h"

namespace {

using namespace ios_vexo_player;

// A clock on a time source the test advances by hand.
class ReferenceClockTest : public ::testing::Test {
protected:
    // The non-zero start tells a clock that reads 0 from one that hands out the raw source value.
    // The lambda below reads this member through `this`, so Advance takes effect on the clock's
    // next reading.
    long long now = 100000;
    CSystemRefClock clock{[this] { return now; }};
    void Advance(long long ms) { now += ms; }
};

TEST_F(ReferenceClockTest, ResetClockReadsZero) {
    clock.Reset();
    EXPECT_EQ(clock.GetTime(), 0);
    EXPECT_EQ(clock.IsStarted(), 0);
    EXPECT_EQ(clock.Flags(), CLOCK_RESET);
    Advance(500);
    // Time passing at the source does not start a reset clock; only a later start gives it an
    // origin to count from.
    EXPECT_EQ(clock.GetTime(), 0);
}

TEST_F(ReferenceClockTest, PauseAndRunContinueWhereItStood) {
    clock.Run();
    EXPECT_EQ(clock.IsStarted(), 1);
    Advance(1000);
    clock.Pause();
    Advance(1000);
    EXPECT_EQ(clock.GetTime(), 1000);
    clock.Run();
    Advance(1000);
    // The source has moved 3000 ms since the first Run, and 1000 of them fell between Pause and
    // the second Run: 3000 - 1000 = 2000.
    EXPECT_EQ(clock.GetTime(), 2000);
    clock.Run();  // running already: nothing moves
    EXPECT_EQ(clock.GetTime(), 2000);
}

TEST_F(ReferenceClockTest, UnholdAndClearHold) {
    struct Case {
        bool clear;
        long long expected;
    };
    // Both cases run 1000 ms and are then held for 2000. Unhold leaves the held time out and
    // resumes from 1000, while ClearHold lets it count, so the reading jumps to 3000.
    for (const Case c : {Case{false, 1000}, Case{true, 3000}}) {
        clock.Reset();
        clock.Run();
        Advance(1000);
        clock.Hold();
        Advance(2000);
        EXPECT_EQ(clock.GetTime(), 1000);
        if (c.clear)
            clock.ClearHold();
        else
            clock.Unhold();
        EXPECT_EQ(clock.GetTime(), c.expected) << (c.clear ? "ClearHold" : "Unhold");
    }
}

TEST_F(ReferenceClockTest, RebaseWhilePausedStandsAtZeroThenCountsFromZero) {
    clock.Run();
    Advance(700);
    clock.Pause();
    Advance(300);
    clock.Rebase();
    Advance(1000);
    // The 700 ms already played, the 300 paused before the rebase and the 1000 after it must all
    // drop out, or the run below would not start from 0.
    EXPECT_EQ(clock.GetTime(), 0);
    clock.Run();
    Advance(500);
    EXPECT_EQ(clock.GetTime(), 500);

    // A pause repeated after the seek moves the stopping time; the run still starts from 0.
    clock.Pause();
    clock.Rebase();
    Advance(400);
    clock.Pause();
    Advance(300);
    clock.Run();
    EXPECT_EQ(clock.GetTime(), 0);
    Advance(100);
    EXPECT_EQ(clock.GetTime(), 100);
}

TEST_F(ReferenceClockTest, RebaseWhileRunningReadsZeroAtOnce) {
    clock.Run();
    Advance(1000);
    clock.Rebase();
    EXPECT_EQ(clock.GetTime(), 0);
    Advance(40);
    EXPECT_EQ(clock.GetTime(), 40);
}

TEST_F(ReferenceClockTest, HoldOnAResetClockStartsItAtZero) {
    clock.Reset();
    clock.Hold();
    // A hold counts as a start even without a Run: the clock reports itself started while its
    // reading stands at 0.
    EXPECT_EQ(clock.IsStarted(), 1);
    Advance(3000);
    EXPECT_EQ(clock.GetTime(), 0);
    clock.Unhold();
    Advance(250);
    EXPECT_EQ(clock.GetTime(), 250);
}

TEST_F(ReferenceClockTest, PauseThenHoldCountsTheStopOnce) {
    clock.Run();
    Advance(1000);
    clock.Pause();
    Advance(500);
    clock.Hold();
    Advance(500);
    clock.Unhold();
    Advance(500);
    clock.Run();
    // Pause falls at 1000, Hold at 1500, Unhold at 2000 and Run at 2500. The stop lasts 1500 ms,
    // so the reading is 2500 - 1500 = 1000; taking off the held 500 a second time would give 500.
    EXPECT_EQ(clock.GetTime(), 1000);
    Advance(200);
    EXPECT_EQ(clock.GetTime(), 1200);
}

// A pause and a hold that overlap, in either order: the clock stands from the first stop to the last release
// and counts that time once.
TEST_F(ReferenceClockTest, OverlappingPauseAndHoldStandUntilBothEnd) {
    struct Step {
        const char* name;
        void (CReferenceClock::*call)();
    };
    const Step pause{"Pause", &CReferenceClock::Pause}, hold{"Hold", &CReferenceClock::Hold},
        run{"Run", &CReferenceClock::Run}, unhold{"Unhold", &CReferenceClock::Unhold};
    const Step orders[][4] = {{pause, hold, run, unhold}, {hold, pause, unhold, run}};
    for (const auto& order : orders) {
        SCOPED_TRACE(std::string(order[0].name) + ", " + order[1].name + ", " + order[2].name + ", " +
                     order[3].name);
        clock.Reset();
        clock.Run();
        Advance(1000);
        for (const Step& step : order) {
            (clock.*step.call)();
            // The reading is taken before the source moves on, so even after the last step it is
            // still 1000. The 500 ms added after that step are the first to count, which gives the
            // 1500 checked below the loop.
            EXPECT_EQ(clock.GetTime(), 1000) << "after " << step.name;
            Advance(500);
        }
        EXPECT_EQ(clock.GetTime(), 1500) << "running again since the last step";
    }
}

TEST_F(ReferenceClockTest, PauseBeforeTheFirstRunDoesNotFreezeTheRun) {
    clock.Reset();
    clock.Pause();
    Advance(300);
    clock.Run();
    Advance(1000);
    EXPECT_EQ(clock.GetTime(), 1000);
    EXPECT_EQ(clock.Flags() & CLOCK_PAUSED, 0);
}

TEST_F(ReferenceClockTest, RestartMovesZeroToNow) {
    clock.Run();
    Advance(800);
    clock.Restart();
    EXPECT_EQ(clock.GetTime(), 0);
    Advance(10);
    EXPECT_EQ(clock.GetTime(), 10);
}

TEST_F(ReferenceClockTest, AHeldStartKeepsARunUntilItsRelease) {
    clock.HoldStart();
    Advance(100);
    clock.Run();
    Advance(700);
    // The Run is remembered but not carried out: the clock stays unstarted and the 700 ms that
    // pass meanwhile are lost to it.
    EXPECT_EQ(clock.IsStarted(), 0);
    EXPECT_EQ(clock.GetTime(), 0);
    clock.ReleaseStart();
    EXPECT_EQ(clock.IsStarted(), 1);
    Advance(300);
    EXPECT_EQ(clock.GetTime(), 300) << "counts from the release";

    // Released before any run: the run starts it as usual; a started clock's start is not held.
    clock.Reset();
    clock.HoldStart();
    clock.ReleaseStart();
    clock.Run();
    Advance(50);
    EXPECT_EQ(clock.GetTime(), 50);
    clock.HoldStart();
    EXPECT_EQ(clock.IsStarted(), 1);
    // A reset forgets a held start.
    clock.Reset();
    clock.HoldStart();
    clock.Reset();
    clock.Run();
    // Had the hold survived the reset, this Run would be waiting for a ReleaseStart and IsStarted
    // would still read 0.
    EXPECT_EQ(clock.IsStarted(), 1);
}

TEST(SystemRefClock, MonotonicSourceAdvancesInMilliseconds) {
    CSystemRefClock clock;
    const long long first = clock.GetCurTime();
    EXPECT_GT(first, 0);
    EXPECT_GE(clock.GetCurTime(), first);
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long milliseconds = static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    // Read one after the other: the two agree far closer than a unit's factor of 1000 apart.
    EXPECT_LE(first, milliseconds);
    // After an hour of uptime a source in seconds would return 3600 and fail here, and one in
    // microseconds would return 3600000000 and fail the check above. The minute of slack allows
    // for a slow machine between the two readings.
    EXPECT_GT(first, milliseconds - 60000);
}

}  // namespace

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/time.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "StubNodes.h"
#include "playercore/Core/Event.h"
#include "playercore/Core/Lock.h"
#include "playercore/Core/Thread.h"

namespace {
// Seconds added to the time of day this program reads: a stand-in for the system clock being set back
// by that much just after a reader took the time.
std::atomic<long> g_timeOfDayAhead{0};
}  // namespace

// The program's own time of day, so that a test can step it; outside such a test it is the real one.
extern "C" int gettimeofday(struct timeval* __restrict tv, void* __restrict) noexcept {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tv->tv_sec = now.tv_sec + g_timeOfDayAhead.load();
    tv->tv_usec = now.tv_nsec / 1000;
    return 0;
}

namespace {

using namespace ios_vexo_player;

TEST(EventDeadline, CarriesNanosecondsIntoSeconds) {
    struct Case {
        timespec now;
        long long timeout;
        timespec expected;
    };
    const Case cases[] = {
        {{10, 999999000}, 1, {11, 0}},
        {{5, 500000000}, 2600000, {8, 100000000}},
        {{5, 400000000}, 599999, {5, 999999000}},
        {{1, 0}, 1000000, {2, 0}},
        {{1, 250}, -5, {1, 250}},
        {{1, 250}, 0, {1, 250}},
    };
    for (const auto& c : cases) {
        const timespec d = CEvent::DeadlineAfter(c.now, c.timeout);
        EXPECT_EQ(d.tv_sec, c.expected.tv_sec) << c.now.tv_sec << "." << c.now.tv_nsec << " + " << c.timeout;
        EXPECT_EQ(d.tv_nsec, c.expected.tv_nsec) << c.now.tv_sec << "." << c.now.tv_nsec << " + " << c.timeout;
        EXPECT_LT(d.tv_nsec, 1000000000);
    }
}

TEST(Event, TimedWaits) {
    struct Case {
        const char* name;
        int setsBefore;
        long long timeout;
        int expected;
    };
    const Case cases[] = {
        {"zero on a cleared event", 0, 0, 0},
        {"negative counts as zero", 0, -5, 0},
        {"short time-out", 0, 2000, 0},
        {"signalled before the wait", 1, 0, 1},
        {"two sets collapse, the first wait takes them", 2, 1000000, 1},
    };
    for (const auto& c : cases) {
        CEvent event;
        for (int i = 0; i < c.setsBefore; ++i) event.Set();
        EXPECT_EQ(event.Wait(c.timeout), c.expected) << c.name;
        // Every completed wait leaves the event cleared.
        EXPECT_EQ(event.Wait(0), 0) << c.name;
    }
}

TEST(Event, SecondWaitAfterTwoSetsTimesOutAfterItsTimeout) {
    CEvent event;
    event.Set();
    event.Set();
    EXPECT_EQ(event.Wait(1000000), 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(event.Wait(30000), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

TEST(Event, ASystemClockSetBackDoesNotStretchATimedWait) {
    CEvent event;
    g_timeOfDayAhead.store(3600);
    std::promise<int> result;
    std::future<int> waited = result.get_future();
    std::thread waiter([&] { result.set_value(event.Wait(20000)); });
    const bool ended = waited.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    g_timeOfDayAhead.store(0);
    if (!ended) event.Set();  // release a wait stretched by the clock
    waiter.join();
    ASSERT_TRUE(ended) << "a 20 ms wait outlasted the clock being set back by an hour";
    EXPECT_EQ(waited.get(), 0);
}

TEST(Event, SetFromAnotherThreadEndsTheWait) {
    CEvent event;
    std::thread setter([&] { event.Set(); });
    EXPECT_EQ(event.Wait(5000000), 1);
    setter.join();
    CEvent untimed;
    std::thread setter2([&] { untimed.Set(); });
    EXPECT_EQ(untimed.Wait(), 1);
    setter2.join();
}

TEST(Lock, IsRecursiveAndAutoLockAcceptsNull) {
    CLock lock;
    {
        CAutoLock outer(&lock);
        CAutoLock inner(&lock);
        CAutoLock none(nullptr);
    }
    std::atomic<bool> taken{false};
    std::thread other([&] {
        CAutoLock guard(&lock);
        taken = true;
    });
    other.join();
    EXPECT_TRUE(taken);
}

// Counts how often its procedure starts and how many wake-ups it handled.
class CountingThread : public CThread {
public:
    ~CountingThread() override { Stop(); }
    std::atomic<int> entries{0};
    std::atomic<int> turns{0};
    std::string nameSeen;
    CEvent entered;
    CEvent turned;

protected:
    void ThreadProc() override {
        nameSeen = playercore_test::CurrentThreadName();
        ++entries;
        entered.Set();
        while (Running()) {
            CEvent::Wait();
            ++turns;
            turned.Set();
        }
    }
};

TEST(Thread, LifeCycle) {
    CountingThread thread;
    thread.SetName("pc-counting");
    EXPECT_EQ(thread.Stop(), 0) << "stop before create";
    ASSERT_EQ(thread.Create(), 0);
    EXPECT_EQ(thread.Create(), 0) << "second create is a no-op";
    // Stop of a created, never started thread returns at once and keeps the thread for a later start.
    EXPECT_EQ(thread.Stop(), 0);
    EXPECT_TRUE(thread.IsCreated());
    EXPECT_EQ(thread.entries.load(), 0);

    EXPECT_EQ(thread.Start(), 0);
    EXPECT_EQ(thread.Start(), 0) << "second start is a no-op";
    ASSERT_EQ(thread.entered.Wait(5000000), 1);
    EXPECT_EQ(thread.nameSeen, "pc-counting");
    EXPECT_EQ(thread.Stop(), 0);
    EXPECT_FALSE(thread.IsCreated());
    EXPECT_EQ(thread.Stop(), 0) << "second stop returns at once";
    EXPECT_EQ(thread.entries.load(), 1);

    // A stopped thread is created afresh and runs its procedure again.
    ASSERT_EQ(thread.Create(), 0);
    ASSERT_EQ(thread.Start(), 0);
    ASSERT_EQ(thread.entered.Wait(5000000), 1);
    EXPECT_EQ(thread.entries.load(), 2);
    EXPECT_EQ(thread.Stop(), 0);
}

// Whether a thread of this process carries `name`.
bool ThreadNamedExists(const std::string& name) {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return false;
    bool found = false;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string line;
        if (std::getline(comm, line) && line == name) found = true;
    }
    closedir(tasks);
    return found;
}

TEST(Thread, DestroyingACreatedButNeverStartedThreadEndsIt) {
    auto* thread = new CountingThread;
    thread->SetName("pc-unstarted");
    ASSERT_EQ(thread->Create(), 0);
    // The name is set by the new thread itself: wait until it shows.
    for (int i = 0; i < 5000 && !ThreadNamedExists("pc-unstarted"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(ThreadNamedExists("pc-unstarted"));
    // Destroying the event while the worker waits on it would block the destroying thread for good.
    std::promise<void> deleted;
    std::future<void> done = deleted.get_future();
    std::thread deleter([&deleted, thread] {
        delete thread;
        deleted.set_value();
    });
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        deleter.detach();
        FAIL() << "destroying a created, never started thread hangs";
    }
    deleter.join();
    // No thread is left blocked on the freed event: the worker has ended.
    bool gone = !ThreadNamedExists("pc-unstarted");
    for (int i = 0; i < 5000 && !gone; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        gone = !ThreadNamedExists("pc-unstarted");
    }
    EXPECT_TRUE(gone);
}

TEST(Thread, AWakeBeforeStartRunsTheProcedureWhichEndsAtOnce) {
    CountingThread thread;
    ASSERT_EQ(thread.Create(), 0);
    thread.Set();
    ASSERT_EQ(thread.entered.Wait(5000000), 1);
    EXPECT_EQ(thread.entries.load(), 1);
    EXPECT_EQ(thread.turns.load(), 0) << "the procedure loops only while running";
}

TEST(Thread, StartWakesAProcedureThatWaitsForWork) {
    CountingThread thread;
    ASSERT_EQ(thread.Create(), 0);
    ASSERT_EQ(thread.Start(), 0);
    ASSERT_EQ(thread.entered.Wait(5000000), 1);
    thread.Set();
    EXPECT_EQ(thread.turned.Wait(5000000), 1);
    thread.Stop();
    EXPECT_GE(thread.turns.load(), 1);
}

TEST(Thread, SleepReturnsZero) {
    EXPECT_EQ(Sleep(0), 0);
    EXPECT_EQ(Sleep(1), 0);
}

}  // namespace

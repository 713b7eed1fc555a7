/*
 * Drives the main run loop from the test thread, which is also the main thread. Queued tasks,
 * delayed tasks and descriptor handlers run only while a test pumps the loop, so a test can check
 * that nothing ran before that. Delays normally follow a virtual clock that moves with advance(),
 * while the time limit of runUntil() counts real time. Results held without a lock or atomic are
 * touched on one thread, or read after a join or a wait that orders them.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "tests/support/KesuTest.h"

using platform::Clock;
using platform::RunLoop;

class RunLoopTest : public KesuTest {
protected:
    RunLoop& loop = RunLoop::main();
};

TEST_F(RunLoopTest, TestThreadIsTheMainThread) {
    EXPECT_TRUE(RunLoop::isMainThread());
    EXPECT_EQ(&RunLoop::current(), &RunLoop::main());
    bool workerIsMain = true;
    RunLoop* workerLoop = nullptr;
    std::thread([&] {
        workerIsMain = RunLoop::isMainThread();
        // Only the address is compared after the join; the worker has ended by then, so the
        // pointer must not be followed.
        workerLoop = &RunLoop::current();
    }).join();
    EXPECT_FALSE(workerIsMain);
    EXPECT_NE(workerLoop, &RunLoop::main());
}

TEST_F(RunLoopTest, PostsRunInOrderIncludingOnesPostedWhileRunning) {
    std::vector<int> order;
    loop.post([&] {
        order.push_back(1);
        // 2 and 3 are already queued when this runs, so the nested post lands behind them.
        loop.post([&] { order.push_back(4); });
    });
    loop.post([&] { order.push_back(2); });
    loop.post([&] { order.push_back(3); });
    EXPECT_TRUE(runUntil([&] { return order.size() == 4; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(RunLoopTest, CrossThreadPostsKeepEachSendersOrder) {
    constexpr int perThread = 500;
    std::vector<std::pair<int, int>> received;  // (sender, sequence), touched only on the main thread
    std::vector<std::thread> senders;
    for (int s = 0; s < 3; ++s) {
        senders.emplace_back([&, s] {
            // s and i are copied because the task runs later, when the sender has moved on.
            for (int i = 0; i < perThread; ++i) loop.post([&, s, i] { received.emplace_back(s, i); });
        });
    }
    EXPECT_TRUE(runUntil([&] { return received.size() == 3 * perThread; }));
    for (auto& t : senders) t.join();
    std::vector<int> next(3, 0);
    // Senders may interleave freely; only each one's own numbers must count up. (0,0), (1,0),
    // (0,1) passes, while (0,1) before (0,0) fails.
    for (auto [s, i] : received) EXPECT_EQ(i, next[s]++);
}

TEST_F(RunLoopTest, DelayedTasksRunInDueOrderAsVirtualTimeAdvances) {
    std::vector<std::string> ran;
    loop.postAfter(2.0, [&] { ran.push_back("b"); });
    loop.postAfter(1.0, [&] { ran.push_back("a"); });
    loop.postAfter(2.0, [&] { ran.push_back("c"); });  // same due time: posting order
    loop.postAfter(5.0, [&] { ran.push_back("d"); });

    loop.runPending();
    EXPECT_TRUE(ran.empty());
    advance(0.999);
    EXPECT_TRUE(ran.empty());
    // Together with the step before, this reaches 1.0, so a task is due at its time, not after it.
    advance(0.001);
    EXPECT_EQ(ran, (std::vector<std::string>{"a"}));
    advance(1.0);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
    advance(10.0);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST_F(RunLoopTest, CancelledDelayedTaskNeverRuns) {
    int ran = 0;
    // The weights 1, 10 and 100 make the sum tell which tasks ran: 1 means keep alone.
    auto keep = loop.postAfter(1.0, [&] { ran += 1; });
    auto drop = loop.postAfter(1.0, [&] { ran += 10; });
    // Cancelling from inside an earlier task of the same pass also takes effect.
    std::uint64_t late = 0;
    // late is captured by reference, as its id exists only after the next line.
    loop.postAfter(0.5, [&] { loop.cancel(late); });
    late = loop.postAfter(1.0, [&] { ran += 100; });
    loop.cancel(drop);
    loop.cancel(drop);       // twice is harmless
    loop.cancel(987654321);  // unknown id is ignored
    advance(2.0);
    EXPECT_EQ(ran, 1);
    (void)keep;
}

TEST_F(RunLoopTest, DelayedPerformOnMainCancelledByToken) {
    std::vector<int> ran;
    auto first = platform::performOnMainThreadAfter(0.1, [&] { ran.push_back(1); });
    platform::performOnMainThreadAfter(6.0, [&] { ran.push_back(2); });
    platform::cancelDelayedPerform(first);
    advance(6.0);
    EXPECT_EQ(ran, (std::vector<int>{2}));
}

TEST_F(RunLoopTest, ZeroDelayRunsOnTheNextPassNotInline) {
    bool ran = false;
    loop.postAfter(0, [&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(runUntil([&] { return ran; }));
}

TEST_F(RunLoopTest, FileDescriptorSourceFiresWhenReadable) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string got;
    auto id = loop.addFileDescriptor(fds[0], POLLIN, [&](short revents) {
        EXPECT_TRUE(revents & POLLIN);
        char buffer[16];
        // Reading empties the pipe; otherwise it would stay readable and the handler would be
        // called again.
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    });
    // Nothing to read: the handler is not called.
    loop.runPending();
    loop.runFor(0.01);
    EXPECT_TRUE(got.empty());

    std::thread writer([&] { ASSERT_EQ(write(fds[1], "hi", 2), 2); });
    EXPECT_TRUE(runUntil([&] { return got == "hi"; }));
    writer.join();
    // runPending() handles ready descriptors too, without sleeping.
    ASSERT_EQ(write(fds[1], "!", 1), 1);
    loop.runPending();
    EXPECT_EQ(got, "hi!");

    // After removal, readiness no longer calls the handler.
    loop.removeFileDescriptor(id);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    loop.runFor(0.02);
    EXPECT_EQ(got, "hi!");
    close(fds[0]);
    close(fds[1]);
}

TEST_F(RunLoopTest, HandlerRemovingAnotherReadySourceStopsIt) {
    int a[2], b[2];
    ASSERT_EQ(pipe(a), 0);
    ASSERT_EQ(pipe(b), 0);
    // Both pipes are readable before the loop runs, so one pass can find both sources ready.
    ASSERT_EQ(write(a[1], "1", 1), 1);
    ASSERT_EQ(write(b[1], "1", 1), 1);
    int calls = 0;
    std::uint64_t idA = 0, idB = 0;
    idA = loop.addFileDescriptor(a[0], POLLIN, [&](short) {
        // Whichever handler comes first removes both sources, so the total is 1 in either order.
        // Neither reads its byte, so a source left in place would keep firing.
        ++calls;
        loop.removeFileDescriptor(idA);
        loop.removeFileDescriptor(idB);
    });
    idB = loop.addFileDescriptor(b[0], POLLIN, [&](short) {
        ++calls;
        loop.removeFileDescriptor(idA);
        loop.removeFileDescriptor(idB);
    });
    loop.runFor(0.02);
    EXPECT_EQ(calls, 1);
    for (int fd : {a[0], a[1], b[0], b[1]}) close(fd);
}

TEST_F(RunLoopTest, PerformOnMainWaitingRunsInlineOnMain) {
    bool ran = false;
    // The main thread would wait for itself forever if this were queued, so a waiting call runs
    // the task inline.
    platform::performOnMainThread([&] { ran = true; }, true);
    EXPECT_TRUE(ran);

    bool later = false;
    platform::performOnMainThread([&] { later = true; }, false);
    EXPECT_FALSE(later);  // not waiting: queued even on the main thread
    EXPECT_TRUE(runUntil([&] { return later; }));
}

TEST_F(RunLoopTest, PerformOnMainFromWorkerWaitsUntilMainRanIt) {
    std::atomic<bool> workerDone{false};
    bool ranOnMain = false;
    bool sawResult = false;
    std::thread worker([&] {
        platform::performOnMainThread([&] { ranOnMain = RunLoop::isMainThread(); }, true);
        sawResult = ranOnMain;  // the wait makes the main thread's write visible here
        workerDone = true;
    });
    // The main thread has to run its loop before the join; joining first would leave the worker
    // waiting for a task that never runs.
    EXPECT_TRUE(runUntil([&] { return workerDone.load(); }));
    worker.join();
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(sawResult);
}

TEST_F(RunLoopTest, WaitingWorkerIsReleasedWhenAResetDropsItsTask) {
    std::atomic<bool> released{false};
    bool ran = false;
    std::thread worker([&] {
        platform::performOnMainThread([&] { ran = true; }, true);
        released = true;
    });
    while (loop.pendingCount() == 0) std::this_thread::yield();
    // Dropping the task must also wake the thread that waits for it, or the join below would never
    // return.
    RunLoop::main().clear();
    worker.join();
    EXPECT_TRUE(released);
    EXPECT_FALSE(ran);
}

TEST_F(RunLoopTest, RunUntilTimesOutInRealTimeUnderTheVirtualClock) {
    bool ran = false;
    loop.postAfter(1.0, [&] { ran = true; });  // virtual: never due without advance
    double start = Clock::realNow();
    EXPECT_FALSE(runUntil([&] { return ran; }, 0.05));
    double took = Clock::realNow() - start;
    EXPECT_GE(took, 0.05);
    EXPECT_FALSE(ran);
    // Nothing called advance(), so the virtual time has not moved during the real wait.
    EXPECT_DOUBLE_EQ(Clock::now(), 1000.0);
}

TEST_F(RunLoopTest, RealClockDelayedTaskRunsAfterItsDelay) {
    Clock::useRealClock();
    // Taken after the switch, so both ends of the measurement come from the same clock.
    double start = Clock::now();
    double ranAt = 0;
    loop.postAfter(0.03, [&] { ranAt = Clock::now(); });
    EXPECT_TRUE(runUntil([&] { return ranAt > 0; }, 5.0));
    EXPECT_GE(ranAt - start, 0.03);
}

TEST_F(RunLoopTest, StopEndsRunFromAnotherThread) {
    // stop() may come before run() has begun; the request has to be kept until then, or run()
    // would never return.
    std::thread stopper([&] { loop.stop(); });
    loop.run();  // returns only because of stop()
    stopper.join();

    // stop() from a task ends runFor early as well.
    loop.post([&] { loop.stop(); });
    double start = Clock::realNow();
    loop.runFor(10.0);
    EXPECT_LT(Clock::realNow() - start, 5.0);
}

TEST_F(RunLoopTest, StopDuringAWaitInsideRunEndsTheWaitAndThenRun) {
    bool waitEnded = false;
    loop.post([&] {
        std::thread stopper([&] { loop.stop(); });
        // The condition never holds, so runUntil() returns false either by the stop or after 30 s;
        // the 5 s check below tells which.
        waitEnded = !loop.runUntil([] { return false; }, 30.0);
        stopper.join();
        // The task goes on after its wait; run() ends only when it is back.
        loop.post([] {});
    });
    std::atomic<bool> rescued{false};
    std::thread rescue([&] {
        // Keeps a failing case from hanging: a second stop after 10 s.
        for (int i = 0; i < 1000 && !rescued; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!rescued) loop.stop();
    });
    const double start = Clock::realNow();
    loop.run();
    // Lets the rescue thread leave at its next 10 ms check, so the join is short.
    rescued = true;
    rescue.join();
    EXPECT_TRUE(waitEnded);
    EXPECT_LT(Clock::realNow() - start, 5.0) << "run() went on after the stop its wait took";
    // The stop was spent: a later run goes on until stopped again.
    loop.post([&] { loop.stop(); });
    loop.run();
}

TEST_F(RunLoopTest, WorkerThreadRunsItsOwnLoop) {
    std::atomic<RunLoop*> workerLoop{nullptr};
    std::vector<int> order;
    std::thread worker([&] {
        RunLoop& mine = RunLoop::current();
        // Publishes the loop to the main thread. Tasks posted before run() starts stay queued
        // until it does.
        workerLoop = &mine;
        mine.run();
    });
    while (!workerLoop) std::this_thread::yield();
    for (int i = 0; i < 3; ++i) workerLoop.load()->post([&, i] { order.push_back(i); });
    // Posted last, so the three numbered tasks run before the loop stops.
    workerLoop.load()->post([&] { RunLoop::current().stop(); });
    worker.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST_F(RunLoopTest, ResetDropsPendingMainLoopWork) {
    bool ran = false;
    loop.post([&] { ran = true; });
    loop.postAfter(1.0, [&] { ran = true; });
    platform::Singletons::resetAll();
    // advance() below moves the virtual clock, so it is chosen again after the reset.
    Clock::useVirtualClock();
    EXPECT_EQ(loop.pendingCount(), 0u);
    // Advancing reaches the delayed task's due time and runFor() gives the plain post its chance,
    // so either one, if kept, would set ran.
    advance(5.0);
    loop.runFor(0.01);
    EXPECT_FALSE(ran);
}

TEST_F(RunLoopTest, HandleOfAnEndedThreadsLoopDropsPostsSafely) {
    platform::RunLoop::Handle handle;
    // The handle outlives the loop it came from, which ends with this thread.
    std::thread worker([&] { handle = platform::RunLoop::current().handle(); });
    worker.join();
    EXPECT_FALSE(handle.alive());
    bool ran = false;
    EXPECT_FALSE(handle.post([&] { ran = true; }));
    EXPECT_FALSE(ran);

    platform::RunLoop::Handle mainHandle = platform::RunLoop::main().handle();
    EXPECT_TRUE(mainHandle.post([&] { ran = true; }));
    EXPECT_TRUE(runUntil([&] { return ran; }, 2.0));
}

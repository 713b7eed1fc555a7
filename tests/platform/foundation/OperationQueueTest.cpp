/*
 * Checks operation queues by adding blocks and looking at what ran, where and in what order.
 * Blocks report through locals captured by reference, so the tests drain the queue or poll a flag
 * before reading them. Where timing matters, a Gate or a semaphore holds blocks in the running
 * state, so counts and limits are read at a known moment. Work aimed at the main thread needs that
 * thread to keep serving its run loop, which runUntil() or the queue's own wait does.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <semaphore>
#include <vector>

#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "tests/support/KesuTest.h"

using platform::Operation;
using platform::OperationQueue;
using platform::RunLoop;

namespace {
// A gate that blocks operations until the test opens it, so tests can hold work "running" deterministically.
class Gate {
public:
    // The predicate lets a late caller return at once when the gate is already open, and sends a
    // spurious wakeup back to sleep.
    void wait() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return open_; });
    }
    // Setting the flag under the mutex means a waiter cannot check it, miss the change and then
    // sleep through the notification. The gate never closes again, so one call frees the present
    // waiters and lets later ones pass.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};
}  // namespace

class OperationQueueTest : public KesuTest {};

TEST_F(OperationQueueTest, ConcurrencyNeverExceedsTheLimit) {
    struct Case {
        int limit;
        int expectedPeak;
    };
    for (Case c : {Case{1, 1}, Case{3, 3}}) {
        auto queue = OperationQueue::create("limit", c.limit);
        std::atomic<int> active{0}, peak{0}, done{0};
        Gate gate;
        for (int i = 0; i < 8; ++i) {
            queue->addOperationWithBlock([&] {
                int now = ++active;
                int seen = peak.load();
                // A failed exchange reloads seen with the current peak, so the loop ends once
                // another block has recorded a value at least as high. With now 2 and peak 1 it
                // stores 2; if 3 got in first, seen becomes 3 and nothing is written.
                while (now > seen && !peak.compare_exchange_weak(seen, now)) {
                }
                if (done == 0) gate.wait();  // the first wave stays busy until the limit is reached
                --active;
                ++done;
            });
        }
        ASSERT_TRUE(runUntil([&] { return active.load() == c.limit; })) << c.limit;
        // Running blocks count too: with limit 3, three are held at the gate and five still wait,
        // giving 8.
        EXPECT_EQ(queue->operationCount(), 8u);
        gate.open();
        queue->waitUntilAllOperationsAreFinished();
        EXPECT_EQ(done.load(), 8);
        EXPECT_EQ(peak.load(), c.expectedPeak) << c.limit;
        EXPECT_EQ(queue->operationCount(), 0u);
    }
}

TEST_F(OperationQueueTest, SerialQueueRunsInOrderOnANamedThread) {
    auto queue = OperationQueue::create("File Saver", 1);
    EXPECT_EQ(queue->name(), "File Saver");
    // No lock guards this vector; the limit of 1 keeps blocks from overlapping, and the wait comes
    // before the reads.
    std::vector<int> order;
    std::string threadName;
    for (int i = 0; i < 50; ++i)
        queue->addOperationWithBlock([&, i] {
            order.push_back(i);
            if (i == 0) threadName = platform::Thread::currentName();
        });
    queue->waitUntilAllOperationsAreFinished();
    ASSERT_EQ(order.size(), 50u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(threadName, "File Saver");
}

TEST_F(OperationQueueTest, CancelAllSkipsQueuedAndFlagsRunning) {
    auto queue = OperationQueue::create("cancel", 1);
    // started tells the test that the first block is running, and release holds it there while the
    // rest is cancelled.
    Gate started, release;
    std::atomic<bool> sawCancel{false};
    std::atomic<int> laterRan{0};
    auto first = queue->addOperationWithBlock([&] {
        started.open();
        release.wait();
        sawCancel = Operation::current() && Operation::current()->isCancelled();
    });
    std::vector<std::shared_ptr<Operation>> queued;
    for (int i = 0; i < 5; ++i) queued.push_back(queue->addOperationWithBlock([&] { ++laterRan; }));
    // Cancelling before the first block has started would drop it with the others, leaving a count
    // of 0 and sawCancel false.
    started.wait();
    queue->cancelAllOperations();
    EXPECT_EQ(queue->operationCount(), 1u);  // only the running one is left
    EXPECT_TRUE(first->isCancelled());
    release.open();
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(sawCancel);
    EXPECT_EQ(laterRan.load(), 0);
    for (auto& op : queued) EXPECT_TRUE(op->isCancelled());
    // Cancelling only sets a flag on a running operation; its block still runs to the end, so it
    // is both cancelled and finished.
    EXPECT_TRUE(first->isFinished());

    // The queue keeps working after a cancel-all.
    bool after = false;
    queue->addOperationWithBlock([&] { after = true; });
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(after);
}

TEST_F(OperationQueueTest, CancelledSingleOperationDoesNotRun) {
    auto queue = OperationQueue::create("single", 1);
    // Suspending first makes sure the cancel arrives before a worker can pick the operation up.
    queue->setSuspended(true);
    bool ran = false;
    auto op = queue->addOperationWithBlock([&] { ran = true; });
    op->cancel();
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_FALSE(ran);
}

TEST_F(OperationQueueTest, SuspendedQueueStartsNothingUntilResumed) {
    auto queue = OperationQueue::create("suspended", 3);
    queue->setSuspended(true);
    EXPECT_TRUE(queue->isSuspended());
    std::atomic<int> ran{0};
    for (int i = 0; i < 4; ++i) queue->addOperationWithBlock([&] { ++ran; });
    // Gives the workers 20 ms in which a block that ignored the suspension would show up.
    RunLoop::main().runFor(0.02);
    EXPECT_EQ(ran.load(), 0);
    EXPECT_EQ(queue->operationCount(), 4u);
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran.load(), 4);
}

TEST_F(OperationQueueTest, MainQueueRunsOnTheMainLoopInOrder) {
    auto main = OperationQueue::mainQueue();
    EXPECT_TRUE(main->isMainQueue());
    EXPECT_EQ(OperationQueue::currentQueue(), main);  // the test thread is the main thread
    std::vector<int> order;
    bool allOnMain = true;
    for (int i = 0; i < 5; ++i)
        main->addOperationWithBlock([&, i] {
            order.push_back(i);
            allOnMain = allOnMain && RunLoop::isMainThread() && OperationQueue::currentQueue() == main;
        });
    EXPECT_TRUE(order.empty());  // not inline
    EXPECT_TRUE(runUntil([&] { return order.size() == 5; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(allOnMain);
}

TEST_F(OperationQueueTest, CurrentQueueInsideAWorkerQueue) {
    auto queue = OperationQueue::create("current", 2);
    std::shared_ptr<OperationQueue> seen;
    std::atomic<bool> outsideIsNull{false};
    queue->addOperationWithBlock([&] { seen = OperationQueue::currentQueue(); });
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(seen, queue);
    // A detached thread cannot be joined, so it reports through an atomic, and polling that keeps
    // the captured local alive until the store.
    platform::Thread::detachNewThread("plain",
                                      [&] { outsideIsNull = OperationQueue::currentQueue() == nullptr; });
    EXPECT_TRUE(runUntil([&] { return outsideIsNull.load(); }));
}

// A worker that performs on the main thread and waits must not deadlock a main thread waiting for the queue.
TEST_F(OperationQueueTest, MainThreadWaitingForAWorkerThatWaitsOnMain) {
    auto queue = OperationQueue::create("worker", 1);
    bool ranOnMain = false;
    queue->addOperationWithBlock([&] { platform::performOnMainThread([&] { ranOnMain = true; }, true); });
    // This wait has to serve main-thread work while it blocks, as the only operation cannot finish
    // until its inner block has run here.
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(ranOnMain);
}

TEST_F(OperationQueueTest, GlobalQueuesShareAPoolAndPreferHighPriority) {
    auto normal = OperationQueue::globalQueue();
    auto high = OperationQueue::globalQueue(OperationQueue::Priority::high);
    EXPECT_EQ(normal, OperationQueue::globalQueue(OperationQueue::Priority::normal));
    EXPECT_NE(normal, high);

    // Fill every worker with a blocked operation so later ones queue up behind them.
    std::counting_semaphore<> release(0);
    std::atomic<int> blocked{0};
    // The pool size is taken at run time, since one idle worker would start the later blocks early
    // and spoil the order check.
    const int pool = normal->maxConcurrentOperationCount();
    ASSERT_GT(pool, 0);
    for (int i = 0; i < pool; ++i)
        normal->addOperationWithBlock([&] {
            ++blocked;
            release.acquire();
        });
    ASSERT_TRUE(runUntil([&] { return blocked.load() == pool; }));
    std::mutex mutex;
    std::vector<std::string> order;
    normal->addOperationWithBlock([&] {
        std::lock_guard lock(mutex);
        order.push_back("normal");
    });
    high->addOperationWithBlock([&] {
        std::lock_guard lock(mutex);
        order.push_back("high");
    });
    EXPECT_EQ(normal->operationCount(), static_cast<std::size_t>(pool) + 2);  // one pool, one count
    // Free exactly one worker: it takes the high-priority block first although it was added last.
    release.release();
    auto ran = [&] {
        std::lock_guard lock(mutex);
        return order.size();
    };
    // The other workers stay blocked, so the one freed worker runs both blocks in turn and their
    // order is not left to chance.
    ASSERT_TRUE(runUntil([&] { return ran() == 2; }));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(order, (std::vector<std::string>{"high", "normal"}));
    }
    release.release(pool);
    normal->waitUntilAllOperationsAreFinished();
}

TEST_F(OperationQueueTest, DetachedNamedThreadRuns) {
    std::atomic<bool> ran{false};
    std::string name;
    platform::Thread::detachNewThread("picture-save", [&] {
        name = platform::Thread::currentName();
        // The name is written before the atomic, so the poll that sees true also sees the finished
        // string.
        ran = true;
    });
    EXPECT_TRUE(runUntil([&] { return ran.load(); }));
    EXPECT_EQ(name, "picture-save");
}

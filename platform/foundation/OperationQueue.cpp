/*
 * Runs blocks as operations, either on detached worker threads or one at a time from the main run
 * loop. A queue object is a thin handle holding a priority and a shared Impl, whose mutex guards
 * the pending list, the running list and the worker count. Adding, resuming or changing the limit
 * calls dispatchLocked, which starts workers or posts a main-loop run. These take an operation
 * under the lock, run it unlocked, then lock again to mark it finished and wake waiters.
 */
#include "platform/foundation/OperationQueue.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/Thread.h"

namespace platform {

// Shared by the queue and the callers holding the Operation. The flags are atomic because they are
// read and set without the queue's mutex.
struct Operation::State {
    std::function<void()> block;
    int priority = 0;
    std::weak_ptr<OperationQueue> queue;  // the queue it was added through (for currentQueue())
    std::atomic<bool> cancelled{false};
    std::atomic<bool> executing{false};
    std::atomic<bool> finished{false};
};

Operation::Operation(std::shared_ptr<State> state) : state_(std::move(state)) {}
bool Operation::isCancelled() const { return state_->cancelled; }
bool Operation::isFinished() const { return state_->finished; }
bool Operation::isExecuting() const { return state_->executing; }
// Only sets the flag. A queued operation keeps its place until its turn comes, then finishes
// without running its block; a running block has to check isCancelled() itself.
void Operation::cancel() { state_->cancelled = true; }

namespace {
// Set by runOperation for the length of one operation on this thread. The raw pointer stays valid
// meanwhile because the caller of runOperation holds the shared pointer.
thread_local Operation* runningOperation = nullptr;
thread_local std::weak_ptr<OperationQueue> runningQueue;

// Worker queues with no explicit limit run at most this many blocks at once.
constexpr int unlimitedConcurrency = 64;

// hardware_concurrency() may return 0 when the count is unknown, which gives 4 here; 8 cores give
// 16.
int globalConcurrency() {
    unsigned cores = std::thread::hardware_concurrency();
    return std::max(4, static_cast<int>(cores) * 2);
}
}  // namespace

Operation* Operation::current() { return runningOperation; }

struct OperationQueue::Impl : std::enable_shared_from_this<OperationQueue::Impl> {
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::string name;
    bool isMain = false;
    int maxConcurrent = defaultMaxConcurrentOperationCount;
    bool suspended = false;
    std::deque<std::shared_ptr<Operation>> queued;  // highest priority first, FIFO within a priority
    std::vector<std::shared_ptr<Operation>> runningOps;
    int workers = 0;             // worker threads alive (worker queues)
    bool pumpScheduled = false;  // a run of the main queue is posted to the main loop
    int mainWaiters = 0;         // main-thread callers of waitUntilAllOperationsAreFinished

    // Zero or a negative maximum means no explicit limit.
    int limit() const {
        if (isMain) return 1;
        return maxConcurrent > 0 ? maxConcurrent : unlimitedConcurrency;
    }

    // Starts workers (or posts a main-loop run) for whatever may run now. Called with the lock held.
    void dispatchLocked() {
        if (suspended || queued.empty()) return;
        if (isMain) {
            if (pumpScheduled) return;
            pumpScheduled = true;
            // The posted closure holds a weak reference, so it does nothing if the Impl is gone by
            // the time the loop reaches it. Worker threads below hold a strong one and keep the
            // Impl alive until they exit.
            std::weak_ptr<Impl> weak = weak_from_this();
            RunLoop::main().post([weak] {
                if (auto self = weak.lock()) self->runOneOnMain();
            });
            return;
        }
        // One worker per runnable operation, up to the limit; a worker keeps taking operations until none.
        while (workers < limit() && static_cast<std::size_t>(workers) < queued.size() + runningOps.size()) {
            ++workers;
            std::shared_ptr<Impl> self = shared_from_this();
            Thread::detachNewThread(name.empty() ? "kesu.queue" : name, [self] { self->workerLoop(); });
        }
    }

    // Call with the lock held. Moving the operation from one list to the other in the same locked
    // step keeps waiters from seeing both lists empty while work remains.
    std::shared_ptr<Operation> takeLocked() {
        if (suspended || queued.empty()) return nullptr;
        auto op = std::move(queued.front());
        queued.pop_front();
        runningOps.push_back(op);
        op->state().executing = true;
        return op;
    }

    // Call without the lock, since the block may use this queue. The outer values are saved and
    // restored because a block that turns the main loop can have another operation run inside it.
    void runOperation(const std::shared_ptr<Operation>& op) {
        Operation* outerOp = runningOperation;
        std::weak_ptr<OperationQueue> outerQueue = runningQueue;
        runningOperation = op.get();
        runningQueue = op->state().queue;
        if (!op->state().cancelled) op->state().block();
        op->state().block = nullptr;  // release captures on the running thread
        runningOperation = outerOp;
        runningQueue = outerQueue;
    }

    // Call with the lock held. A waiter on the main thread sits in the run loop, not on the
    // condition variable, so it needs its own wake.
    void finishedLocked(const std::shared_ptr<Operation>& op) {
        op->state().executing = false;
        op->state().finished = true;
        std::erase(runningOps, op);
        changed.notify_all();
        if (mainWaiters > 0) RunLoop::main().wake();
    }

    void workerLoop() {
        std::unique_lock lock(mutex);
        // Lowering the limit retires workers as they finish: with 4 workers and a new limit of 2,
        // the next two to come back here leave and the others go on.
        while (workers <= limit()) {
            auto op = takeLocked();
            if (!op) break;
            lock.unlock();
            runOperation(op);
            lock.lock();
            finishedLocked(op);
        }
        // Still under the lock that found nothing to take, so an operation added afterwards sees
        // the reduced count and starts a new worker.
        --workers;
        changed.notify_all();
        if (mainWaiters > 0) RunLoop::main().wake();
    }

    void runOneOnMain() {
        std::unique_lock lock(mutex);
        // Cleared before the block runs, so an operation added from inside it can post the next
        // run.
        pumpScheduled = false;
        auto op = takeLocked();
        if (!op) return;
        lock.unlock();
        runOperation(op);
        lock.lock();
        finishedLocked(op);
        // Posts a fresh run for the next operation instead of looping here, which gives other
        // main-loop work a turn in between.
        dispatchLocked();
    }
};

OperationQueue::OperationQueue(std::shared_ptr<Impl> impl, int priority)
    : impl_(std::move(impl)), priority_(priority) {}

OperationQueue::~OperationQueue() = default;

std::shared_ptr<OperationQueue> OperationQueue::create(const std::string& name,
                                                       int maxConcurrentOperationCount) {
    auto impl = std::make_shared<Impl>();
    impl->name = name;
    impl->maxConcurrent = maxConcurrentOperationCount;
    return std::make_shared<OperationQueue>(impl, 0);
}

namespace {
struct MainQueueHolder {
    std::shared_ptr<OperationQueue> queue;
};
struct GlobalQueues {
    std::shared_ptr<OperationQueue> normal;
    std::shared_ptr<OperationQueue> high;
};
}  // namespace

std::shared_ptr<OperationQueue> OperationQueue::mainQueue() {
    return Singletons::get<MainQueueHolder>([] {
               auto impl = std::make_shared<Impl>();
               impl->name = "main";
               impl->isMain = true;
               impl->maxConcurrent = 1;
               auto holder = std::make_shared<MainQueueHolder>();
               holder->queue = std::make_shared<OperationQueue>(impl, 0);
               return holder;
           })
        ->queue;
}

std::shared_ptr<OperationQueue> OperationQueue::globalQueue(Priority priority) {
    auto queues = Singletons::get<GlobalQueues>([] {
        // Both priorities share one pool of workers; high-priority blocks are taken first.
        auto impl = std::make_shared<Impl>();
        impl->name = "kesu.global";
        impl->maxConcurrent = globalConcurrency();
        // Since the Impl is shared, suspending, cancelling, waiting on or limiting one of these
        // handles affects both; only the priority given to added blocks differs.
        auto made = std::make_shared<GlobalQueues>();
        made->normal = std::make_shared<OperationQueue>(impl, 0);
        made->high = std::make_shared<OperationQueue>(impl, 1);
        return made;
    });
    return priority == Priority::high ? queues->high : queues->normal;
}

// Inside an operation this is the queue it was added through, if that object still exists.
// Otherwise the main thread gets the main queue and other threads get nullptr.
std::shared_ptr<OperationQueue> OperationQueue::currentQueue() {
    if (auto queue = runningQueue.lock()) return queue;
    if (RunLoop::isMainThread()) return mainQueue();
    return nullptr;
}

std::shared_ptr<Operation> OperationQueue::addOperationWithBlock(std::function<void()> block) {
    auto state = std::make_shared<Operation::State>();
    state->block = std::move(block);
    state->priority = priority_;
    // A weak reference avoids a cycle from the queue through its pending operations back to
    // itself.
    state->queue = weak_from_this();
    auto op = std::make_shared<Operation>(state);
    std::lock_guard lock(impl_->mutex);
    // Inserts before the first operation of lower priority. With priorities 1, 1, 0 queued, a new
    // 1 goes third and a new 0 goes last.
    auto at = std::find_if(impl_->queued.begin(), impl_->queued.end(),
                           [&](const auto& queued) { return queued->state().priority < priority_; });
    impl_->queued.insert(at, op);
    impl_->dispatchLocked();
    return op;
}

void OperationQueue::cancelAllOperations() {
    // Declared outside the locked block so that captures released with the dropped operations are
    // destroyed after the mutex is unlocked.
    std::deque<std::shared_ptr<Operation>> dropped;
    {
        std::lock_guard lock(impl_->mutex);
        dropped.swap(impl_->queued);
        for (auto& op : dropped) {
            op->state().cancelled = true;
            op->state().finished = true;
        }
        // Running operations keep running; they see the flag through isCancelled().
        for (auto& op : impl_->runningOps) op->state().cancelled = true;
        impl_->changed.notify_all();
    }
}

// Returns once nothing is queued or running, including operations added during the wait. Queued
// work on a suspended queue keeps the wait going until it is resumed or cancelled.
void OperationQueue::waitUntilAllOperationsAreFinished() {
    auto idle = [this] { return impl_->queued.empty() && impl_->runningOps.empty(); };
    if (RunLoop::isMainThread()) {
        // Keep the main loop turning: the main queue runs there, and workers may wait on the main thread.
        {
            std::lock_guard lock(impl_->mutex);
            ++impl_->mainWaiters;
        }
        auto done = [&] {
            std::lock_guard lock(impl_->mutex);
            return idle();
        };
        while (!done()) RunLoop::main().runUntil(done, 3600.0);
        std::lock_guard lock(impl_->mutex);
        --impl_->mainWaiters;
        return;
    }
    std::unique_lock lock(impl_->mutex);
    impl_->changed.wait(lock, idle);
}

std::size_t OperationQueue::operationCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->queued.size() + impl_->runningOps.size();
}

int OperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->maxConcurrent;
}

// Raising the limit starts workers at once; lowering it interrupts nothing and takes effect as
// workers finish their current operation.
void OperationQueue::setMaxConcurrentOperationCount(int count) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->isMain) return;  // the main queue is always serial
    impl_->maxConcurrent = count;
    impl_->dispatchLocked();
}

bool OperationQueue::isSuspended() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->suspended;
}

// Suspending stops new operations from being taken while running ones continue, and idle workers
// exit. Resuming needs the dispatch call to start workers again.
void OperationQueue::setSuspended(bool suspended) {
    std::lock_guard lock(impl_->mutex);
    impl_->suspended = suspended;
    impl_->dispatchLocked();
}

std::string OperationQueue::name() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->name;
}

void OperationQueue::setName(const std::string& name) {
    std::lock_guard lock(impl_->mutex);
    impl_->name = name;
}

// Needs no lock because the flag is set before the Impl is put in a queue object and does not
// change afterwards.
bool OperationQueue::isMainQueue() const { return impl_->isMain; }

}  // namespace platform

#pragma once
// Queues of blocks run on worker threads with a concurrency limit; the main queue runs on the main run loop.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// One queued block. A running block may check isCancelled() (or Operation::current()) to stop early.
class Operation {
public:
    bool isCancelled() const;
    bool isFinished() const;
    bool isExecuting() const;
    void cancel();  // a queued operation then never runs

    // The operation the calling thread is running inside a queue (nullptr elsewhere).
    static Operation* current();

    struct State;  // opaque: queues keep the block and the flags here
    explicit Operation(std::shared_ptr<State> state);
    State& state() const { return *state_; }

private:
    std::shared_ptr<State> state_;
};

class OperationQueue : public std::enable_shared_from_this<OperationQueue> {
public:
    static constexpr int defaultMaxConcurrentOperationCount = -1;  // as many as the system sees fit

    enum class Priority { normal = 0, high = 1 };

    static std::shared_ptr<OperationQueue> create(
        const std::string& name = "", int maxConcurrentOperationCount = defaultMaxConcurrentOperationCount);
    // The queue that runs its blocks on the main run loop (one at a time, in order).
    static std::shared_ptr<OperationQueue> mainQueue();
    // The queue running the calling block (the main queue on the main thread; nullptr elsewhere).
    static std::shared_ptr<OperationQueue> currentQueue();
    // Concurrent queues over one shared worker pool; high-priority blocks start before normal ones.
    static std::shared_ptr<OperationQueue> globalQueue(Priority priority = Priority::normal);

    std::shared_ptr<Operation> addOperationWithBlock(std::function<void()> block);
    // Queued cancelled operations never run; running ones see isCancelled().
    void cancelAllOperations();
    // Blocks until every queued and running operation has finished. On the main thread it keeps the main
    // run loop turning meanwhile, so workers that perform on the main thread and wait cannot deadlock.
    void waitUntilAllOperationsAreFinished();
    std::size_t operationCount() const;  // queued + running

    int maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(int count);
    bool isSuspended() const;
    void setSuspended(bool suspended);  // a suspended queue starts no new operations
    std::string name() const;
    void setName(const std::string& name);
    bool isMainQueue() const;

    ~OperationQueue();

    struct Impl;
    OperationQueue(std::shared_ptr<Impl> impl, int priority);

private:
    std::shared_ptr<Impl> impl_;
    int priority_ = 0;
};

}  // namespace platform

#pragma once
// Named serial work queues: each name has one queue that runs one block at a time, in the order added;
// different names run concurrently. Adding, starting and cancelling come from the main thread.
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace platform {
class Operation;
class OperationQueue;
}  // namespace platform

namespace browser {

inline constexpr const char* LMQueuePriorityNormal = "LMQueuePriorityNormal";

class LMQueueServer {
public:
    static std::shared_ptr<LMQueueServer> sharedInstance();

    // Adds the block to the queue of that name, creating the queue when there is none.
    std::shared_ptr<platform::Operation> addOperationWithBlock(std::function<void()> block);
    std::shared_ptr<platform::Operation> addOperationWithBlock(std::function<void()> block,
                                                               const std::string& priority);
    // Cancels the queue of that name, then stores a fresh one under it.
    void startOperationQueue();
    void startOperationQueueForPriority(const std::string& priority);
    // Cancels the unstarted work of the named queue and forgets the queue; running work finishes.
    void cancelOperationQueue();
    void cancelOperationQueueForPriority(const std::string& priority);
    // The queue stored under the name; nullptr when there is none.
    std::shared_ptr<platform::OperationQueue> operationQueueForPriority(const std::string& priority) const;

    LMQueueServer();
    ~LMQueueServer();

private:
    void initializeQueues();
    std::shared_ptr<platform::OperationQueue> makeQueue(const std::string& priority);

    std::map<std::string, std::shared_ptr<platform::OperationQueue>> _queues;
};

}  // namespace browser

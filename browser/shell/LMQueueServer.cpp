/*
 * Keeps a map from names to serial queues and creates a queue when work first arrives for its
 * name. Cancelling removes the entry as well, so later work under that name starts on a new queue.
 * The calls without a name use the normal priority. The map has no lock, which is why callers must
 * stay on one thread.
 */
#include "browser/shell/LMQueueServer.h"

#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Singletons.h"

namespace browser {

std::shared_ptr<LMQueueServer> LMQueueServer::sharedInstance() {
    return platform::Singletons::get<LMQueueServer>();
}

LMQueueServer::LMQueueServer() { initializeQueues(); }

LMQueueServer::~LMQueueServer() {
    for (auto& [name, queue] : _queues) queue->cancelAllOperations();
    _queues.clear();
}

void LMQueueServer::initializeQueues() { _queues.clear(); }

std::shared_ptr<platform::OperationQueue> LMQueueServer::makeQueue(const std::string& priority) {
    auto queue = platform::OperationQueue::create(priority, 1);
    // Replaces an entry already stored under the name without cancelling it, so callers first make
    // sure that none is left.
    _queues[priority] = queue;
    return queue;
}

std::shared_ptr<platform::Operation> LMQueueServer::addOperationWithBlock(std::function<void()> block) {
    return addOperationWithBlock(std::move(block), LMQueuePriorityNormal);
}

std::shared_ptr<platform::Operation> LMQueueServer::addOperationWithBlock(std::function<void()> block,
                                                                          const std::string& priority) {
    auto it = _queues.find(priority);
    auto queue = it != _queues.end() ? it->second : makeQueue(priority);
    return queue->addOperationWithBlock(std::move(block));
}

void LMQueueServer::startOperationQueue() { startOperationQueueForPriority(LMQueuePriorityNormal); }

void LMQueueServer::startOperationQueueForPriority(const std::string& priority) {
    // Runs first so that the old queue's waiting work is cancelled before its entry is replaced.
    cancelOperationQueueForPriority(priority);
    makeQueue(priority);
}

void LMQueueServer::cancelOperationQueue() { cancelOperationQueueForPriority(LMQueuePriorityNormal); }

void LMQueueServer::cancelOperationQueueForPriority(const std::string& priority) {
    auto it = _queues.find(priority);
    if (it == _queues.end()) return;
    // Comes before the erase, which invalidates the iterator and may drop the last reference to
    // the queue.
    it->second->cancelAllOperations();
    _queues.erase(it);
}

std::shared_ptr<platform::OperationQueue> LMQueueServer::operationQueueForPriority(
    const std::string& priority) const {
    // A lookup with find() adds no entry for an unknown name.
    auto it = _queues.find(priority);
    return it == _queues.end() ? nullptr : it->second;
}

}  // namespace browser

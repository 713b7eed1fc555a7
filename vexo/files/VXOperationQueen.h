#pragma once
// The process-wide queue that runs the library's video parses.
#include <memory>

namespace platform {
class OperationQueue;
}

namespace vexo {

class VXVideoParseOperation;

class VXOperationQueen {
public:
    static std::shared_ptr<VXOperationQueen> sharedVXOperationQueen();
    VXOperationQueen();
    // Runs the operation's main on a queue thread.
    void addOperation(std::shared_ptr<VXVideoParseOperation> operation);
    // Blocks until every queued parse has run.
    void waitUntilAllOperationsAreFinished();

private:
    std::shared_ptr<platform::OperationQueue> _queue;
};

}  // namespace vexo

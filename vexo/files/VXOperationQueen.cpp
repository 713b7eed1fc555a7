#include "vexo/files/VXOperationQueen.h"

#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Singletons.h"
#include "vexo/files/VXVideoParseOperation.h"

namespace vexo {

std::shared_ptr<VXOperationQueen> VXOperationQueen::sharedVXOperationQueen() {
    return platform::Singletons::get<VXOperationQueen>();
}

// One wide: parses run one after the other, and a waiting parse never holds a second thread.
VXOperationQueen::VXOperationQueen() : _queue(platform::OperationQueue::create("VXOperationQueen", 1)) {}

void VXOperationQueen::addOperation(std::shared_ptr<VXVideoParseOperation> operation) {
    _queue->addOperationWithBlock([operation] { operation->main(); });
}

void VXOperationQueen::waitUntilAllOperationsAreFinished() { _queue->waitUntilAllOperationsAreFinished(); }

}  // namespace vexo

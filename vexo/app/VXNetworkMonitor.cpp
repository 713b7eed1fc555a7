/*
 * Hands out the shared monitor from the singleton store; constructing it obtains the internet
 * reachability object and starts its notifier at once.
 */
#include "vexo/app/VXNetworkMonitor.h"

#include "platform/foundation/Reachability.h"
#include "platform/foundation/Singletons.h"

namespace vexo {

std::shared_ptr<VXNetworkMonitor> VXNetworkMonitor::sharedVXNetworkMonitor() {
    return platform::Singletons::get<VXNetworkMonitor>();
}

VXNetworkMonitor::VXNetworkMonitor() : _reachablility(platform::Reachability::reachabilityForInternetConnection()) {
    _reachablility->startNotifier();
}

}  // namespace vexo

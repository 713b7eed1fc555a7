#include "vexo/member/NetworkReachabilityMonitor.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Singletons.h"

namespace vexo {

std::shared_ptr<NetworkReachabilityMonitor> NetworkReachabilityMonitor::sharedMonitor() {
    return platform::Singletons::get<NetworkReachabilityMonitor>();
}

NetworkReachabilityMonitor::~NetworkReachabilityMonitor() {
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    if (_reachability) _reachability->stopNotifier();
}

void NetworkReachabilityMonitor::start() {
    if (_reachability) return;
    _reachability = platform::Reachability::reachabilityForInternetConnection();
    _reachable = _reachability->currentReachabilityStatus() != platform::NotReachable;
    std::weak_ptr<NetworkReachabilityMonitor> weak = weak_from_this();
    platform::NotificationCenter::defaultCenter()->addObserver(
        platform::kReachabilityChangedNotification, _reachability.get(),
        [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->changed();
        },
        this);
    _reachability->startNotifier();
}

void NetworkReachabilityMonitor::changed() {
    const bool reachable = _reachability->currentReachabilityStatus() != platform::NotReachable;
    if (reachable == _reachable) return;
    _reachable = reachable;
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        reachable ? NetworkReachabilityNetworkStatusReachableNotification
                  : NetworkReachabilityNetworkStatusNotReachableNotification);
}

}  // namespace vexo

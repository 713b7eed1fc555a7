#pragma once
// Posts NetworkReachabilityNetworkStatusReachableNotification and …NotReachableNotification on the main
// run loop when the internet connection's reachability crosses between not reachable and reachable.
#include <memory>

#include "platform/foundation/Reachability.h"

namespace vexo {

inline constexpr const char* NetworkReachabilityNetworkStatusReachableNotification =
    "NetworkReachabilityNetworkStatusReachableNotification";
inline constexpr const char* NetworkReachabilityNetworkStatusNotReachableNotification =
    "NetworkReachabilityNetworkStatusNotReachableNotification";

class NetworkReachabilityMonitor : public std::enable_shared_from_this<NetworkReachabilityMonitor> {
public:
    static std::shared_ptr<NetworkReachabilityMonitor> sharedMonitor();
    ~NetworkReachabilityMonitor();
    // Starts watching (on the main thread); later calls do nothing.
    void start();

private:
    void changed();

    std::shared_ptr<platform::Reachability> _reachability;
    bool _reachable = true;
};

}  // namespace vexo

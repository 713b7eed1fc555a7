#pragma once
// The process's one reachability monitor for the internet connection, started when it is made.
#include <memory>

#include "platform/base/Value.h"

namespace platform {
class Reachability;
}

namespace vexo {

class VXNetworkMonitor {
public:
    static std::shared_ptr<VXNetworkMonitor> sharedVXNetworkMonitor();
    VXNetworkMonitor();

    std::shared_ptr<platform::Reachability> reachablility() const { return _reachablility; }
    void setReachablility(std::shared_ptr<platform::Reachability> r) { _reachablility = std::move(r); }
    const platform::Value& currentNetwork() const { return _currentNetwork; }
    void setCurrentNetwork(platform::Value v) { _currentNetwork = std::move(v); }

private:
    std::shared_ptr<platform::Reachability> _reachablility;
    platform::Value _currentNetwork;
};

}  // namespace vexo

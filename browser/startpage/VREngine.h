#pragma once
// The process-wide video recommendation engine: one provider per data type, the data the views read, and
// requests that wait for the internet when it is not reachable.
#include <memory>
#include <string>
#include <vector>

#include "browser/startpage/VRDataProvider.h"
#include "platform/foundation/NotificationCenter.h"

namespace platform {
class Reachability;
}

namespace browser {

class VREngine {
public:
    static std::shared_ptr<VREngine> sharedInstance();
    VREngine();
    ~VREngine();

    // Asks every provider for fresh data now, or once the internet becomes reachable.
    void requestDataFromServer();
    std::vector<VRDataItemHotword> hotwords() const;
    std::vector<VRDataCollection> recommands() const;
    std::vector<VRDataItemFocus> focus() const;
    // The video search site's host: the common settings' domain, else the built-in one.
    std::string searchDomain() const;

    bool hasPendingRequest() const { return _hasPendingRequset; }
    const std::shared_ptr<VRDataProviderHotword>& hotwordProvider() const { return _hotwordProvider; }
    const std::shared_ptr<VRDataProviderRecommand>& recommandProvider() const { return _recommandProvider; }
    const std::shared_ptr<VRDataProviderCommon>& commonProvider() const { return _commonProvider; }
    const std::shared_ptr<VRDataProviderFocus>& focusProvider() const { return _focusProvider; }

private:
    void dorequestDataFromServer();
    void handleReachabilityChanged();

    std::shared_ptr<VRDataProviderHotword> _hotwordProvider;
    std::shared_ptr<VRDataProviderRecommand> _recommandProvider;
    std::shared_ptr<VRDataProviderCommon> _commonProvider;
    std::shared_ptr<VRDataProviderFocus> _focusProvider;
    std::shared_ptr<platform::Reachability> _reachability;
    platform::NotificationCenter::Token _observer = 0;
    bool _hasPendingRequset = false;
};

}  // namespace browser

/*
 * Owns one provider per data type and decides when they go to the network. A refresh asked for
 * while offline is remembered in a single flag and carried out when reachability returns. Creating
 * the providers already loads their cached files, so the getters can serve stored data before a
 * request has finished.
 */
#include "browser/startpage/VREngine.h"

#include "browser/startpage/VideoServiceSettings.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/Singletons.h"

namespace browser {

std::shared_ptr<VREngine> VREngine::sharedInstance() { return platform::Singletons::get<VREngine>(); }

VREngine::VREngine()
    : _hotwordProvider(VRDataProviderHotword::create()),
      _recommandProvider(VRDataProviderRecommand::create()),
      _commonProvider(VRDataProviderCommon::create()),
      _focusProvider(VRDataProviderFocus::create()),
      _reachability(platform::Reachability::reachabilityForInternetConnection()) {
    _reachability->startNotifier();
    // The callback captures a bare this, so the destructor has to remove the observer before the
    // members go away.
    _observer = platform::NotificationCenter::defaultCenter()->addObserver(
        platform::kReachabilityChangedNotification, _reachability.get(),
        [this](const platform::Notification&) { handleReachabilityChanged(); });
}

VREngine::~VREngine() {
    platform::NotificationCenter::defaultCenter()->removeObserver(_observer);
    _reachability->stopNotifier();
}

// However many calls are made offline, they leave one pending refresh.
void VREngine::requestDataFromServer() {
    if (_reachability->currentReachabilityStatus() != platform::NotReachable)
        dorequestDataFromServer();
    else
        _hasPendingRequset = true;
}

// A provider whose request is still in flight skips its turn, so repeated calls do not pile up.
void VREngine::dorequestDataFromServer() {
    _commonProvider->requestData();
    _hotwordProvider->requestData();
    _recommandProvider->requestData();
    _focusProvider->requestData();
    _hasPendingRequset = false;
}

void VREngine::handleReachabilityChanged() {
    // Without the pending test, each change to a reachable state would fetch everything again.
    if (_reachability->currentReachabilityStatus() != platform::NotReachable && _hasPendingRequset)
        dorequestDataFromServer();
}

// Returns a copy, so the caller's list stays intact when a later reply rebuilds the cache's items.
std::vector<VRDataItemHotword> VREngine::hotwords() const { return _hotwordProvider->cache()->videoData(); }

std::vector<VRDataCollection> VREngine::recommands() const {
    return _recommandProvider->cache()->videoData();
}

std::vector<VRDataItemFocus> VREngine::focus() const { return _focusProvider->cache()->videoData(); }

std::string VREngine::searchDomain() const {
    const auto& items = _commonProvider->cache()->videoData();
    // The list is empty until a common file or reply has been taken in; the built-in domain covers
    // that time.
    if (!items.empty() && items.front().domain) return *items.front().domain;
    return VideoServiceSettings::defaultSearchDomain();
}

}  // namespace browser

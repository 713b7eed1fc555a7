#include "browser/account/KestoServicesManager.h"

#include <algorithm>

#include "platform/foundation/Singletons.h"

namespace browser {

std::shared_ptr<KestoServicesManager> KestoServicesManager::getInstance() {
    return platform::Singletons::get<KestoServicesManager>();
}

void KestoServicesManager::subscribe(const std::shared_ptr<KestoServicesManagerDelegate>& listener) {
    if (!listener) return;
    for (const auto& s : _subscribers)
        if (s.lock() == listener) return;
    _subscribers.push_back(listener);
}

void KestoServicesManager::deSubscribe(const KestoServicesManagerDelegate* listener) {
    std::erase_if(_subscribers, [&](const auto& s) {
        auto l = s.lock();
        return !l || l.get() == listener;
    });
}

void KestoServicesManager::loginWithUserName(const std::string& userName, const std::string&,
                                             const std::string&) {
    ++_loginRequests;
    _lastLoginUserName = userName;
    _running |= kActionLogin;
}

void KestoServicesManager::finishAction(unsigned kind, const ResultData& result) {
    auto listeners = _subscribers;
    for (const auto& weak : listeners)
        if (auto l = weak.lock()) l->actionFinishedForAction(static_cast<int>(kind), result);
    _running &= ~kind;
}

std::size_t KestoServicesManager::subscriberCount() const {
    return std::count_if(_subscribers.begin(), _subscribers.end(),
                         [](const auto& s) { return !s.expired(); });
}

}  // namespace browser

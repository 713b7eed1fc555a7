#include "browser/shell/DataVersionsUpdateManager.h"

#include "browser/shell/FeatureUpdateHandler.h"
#include "platform/foundation/Singletons.h"

namespace browser {

std::shared_ptr<DataVersionsUpdateManager> DataVersionsUpdateManager::sharedInstance() {
    return platform::Singletons::get<DataVersionsUpdateManager>();
}

void DataVersionsUpdateManager::setDataUpgradeCachePath(const std::string& path) {
    sharedInstance()->_cachePath = path;
}

std::string DataVersionsUpdateManager::dataUpgradeCachePath() { return sharedInstance()->_cachePath; }

void DataVersionsUpdateManager::registerWithFeatureName(const std::string& name,
                                                        std::weak_ptr<FeatureUpdateHandler> handler) {
    sharedInstance()->_handlers[name] = std::move(handler);
}

void DataVersionsUpdateManager::unRegisterWithFeatureName(const std::string& name) {
    sharedInstance()->_handlers.erase(name);
}

std::shared_ptr<FeatureUpdateHandler> DataVersionsUpdateManager::handlerForFeatureName(
    const std::string& name) {
    auto& handlers = sharedInstance()->_handlers;
    auto it = handlers.find(name);
    return it == handlers.end() ? nullptr : it->second.lock();
}

}  // namespace browser

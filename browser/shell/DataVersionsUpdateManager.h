#pragma once
// The registry of versioned data-file update handlers and the cache folder of the update state.
// Stand-in: holds the cache folder and the handlers by feature name; the versions check against the
// update server comes with the data-file update service.
#include <map>
#include <memory>
#include <string>

namespace browser {

class FeatureUpdateHandler;

class DataVersionsUpdateManager {
public:
    static std::shared_ptr<DataVersionsUpdateManager> sharedInstance();

    // An empty path clears the cache folder.
    static void setDataUpgradeCachePath(const std::string& path);
    static std::string dataUpgradeCachePath();
    // Stores the handler under the name, replacing an earlier one (not retained).
    static void registerWithFeatureName(const std::string& name, std::weak_ptr<FeatureUpdateHandler> handler);
    static void unRegisterWithFeatureName(const std::string& name);
    static std::shared_ptr<FeatureUpdateHandler> handlerForFeatureName(const std::string& name);

private:
    std::string _cachePath;
    std::map<std::string, std::weak_ptr<FeatureUpdateHandler>> _handlers;
};

}  // namespace browser

#include "browser/webvideo/LMWebVideoConfig.h"

#include "browser/shell/DataVersionsUpdateManager.h"
#include "browser/shell/LMHelper.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Singletons.h"

namespace browser {

std::shared_ptr<LMWebVideoConfig> LMWebVideoConfig::sharedInstance() {
    return platform::Singletons::get<LMWebVideoConfig>([] {
        auto config = std::make_shared<LMWebVideoConfig>();
        DataVersionsUpdateManager::registerWithFeatureName("webvideoconfig", config);
        return config;
    });
}

LMWebVideoConfig::LMWebVideoConfig() {
    std::optional<platform::Value> stored = platform::PropertyList::readFile(configPath());
    if (stored && stored->isDictionary()) _config = *stored;
}

std::string LMWebVideoConfig::configPath() {
    std::string folder = LMHelper::sharedInstance()->hiddenCachePath() + "/WebVideoConfig";
    auto fm = platform::FileManager::defaultManager();
    if (!fm->fileExistsAtPath(folder)) fm->createDirectoryAtPath(folder, true);
    return folder + "/webVideoConfig.plist";
}

void LMWebVideoConfig::writeVideoConfig(const platform::Value& config) {
    _config = config;
    platform::PropertyList::writeFile(config, configPath());
}

void LMWebVideoConfig::updateWithFile(const std::string& path, const FinishedCallback& finished) {
    std::optional<platform::Value> config = platform::PropertyList::readFile(path);
    bool result = config && config->isDictionary() && config->size() > 0;
    if (result) writeVideoConfig(*config);
    if (finished) finished(*this, result);
}

}  // namespace browser

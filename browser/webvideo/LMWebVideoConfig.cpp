/*
 * Keeps the list of hosts whose videos may open full screen by themselves. The list is read at
 * construction from the cached file, or from the bundled one when no cached file exists, and is
 * replaced when the update service hands over a new file. Readers and writers of the list share
 * one lock.
 */
#include "browser/webvideo/LMWebVideoConfig.h"

#include "browser/shell/DataVersionsUpdateManager.h"
#include "browser/shell/LMHelper.h"
#include "platform/base/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Singletons.h"

namespace browser {

namespace {
const char* const kFeatureName = "webvideoconfig";
const char* const kListKey = "kAutoFullscreenPlay";
}  // namespace

std::shared_ptr<LMWebVideoConfig> LMWebVideoConfig::sharedInstance() {
    // Registration sits in the factory, so it happens along with the creation of the shared object
    // and not on each call.
    return platform::Singletons::get<LMWebVideoConfig>([] {
        auto config = std::make_shared<LMWebVideoConfig>();
        DataVersionsUpdateManager::registerWithFeatureName(kFeatureName, config);
        return config;
    });
}

LMWebVideoConfig::LMWebVideoConfig() { readVideoConfig(); }

// Also creates the folder when it is missing, so the path can be written to straight away.
std::string LMWebVideoConfig::cacheFilePath() {
    std::string folder = LMHelper::sharedInstance()->hiddenCachePath() + "/WebVideoConfig";
    auto fm = platform::FileManager::defaultManager();
    if (!fm->fileExistsAtPath(folder)) fm->createDirectoryAtPath(folder, true);
    return folder + "/webVideoConfig.plist";
}

std::string LMWebVideoConfig::bundleFilePath() {
    return platform::Bundle::mainBundle()->pathForResource("webVideoConfig", "plist");
}

// No array under the key gives no list, while an empty array gives an empty one; items that are
// not strings are skipped, so ["a.b", 5] becomes ["a.b"].
std::optional<std::vector<std::string>> LMWebVideoConfig::listOf(const platform::Value& config) {
    const auto* array = config[kListKey].arrayValue();
    if (!array) return std::nullopt;
    std::vector<std::string> hosts;
    for (const auto& item : *array)
        if (const std::string* host = item.string()) hosts.push_back(*host);
    return hosts;
}

void LMWebVideoConfig::readVideoConfig() {
    std::string path = cacheFilePath();
    if (!platform::FileManager::defaultManager()->fileExistsAtPath(path)) path = bundleFilePath();
    if (path.empty()) return;
    std::optional<platform::Value> config = platform::PropertyList::readDictionaryFile(path);
    // An unreadable file leaves the list as it was.
    if (!config) return;
    auto list = listOf(*config);
    std::lock_guard guard(_lock);
    _autoPlayWhiteList = std::move(list);
}

bool LMWebVideoConfig::writeVideoConfig(const platform::Value& config) {
    // The list is built before the lock is taken, which then covers just the move. The new list is
    // in force even when the write below fails; the result tells only whether it was stored.
    auto list = listOf(config);
    {
        std::lock_guard guard(_lock);
        _autoPlayWhiteList = std::move(list);
    }
    if (platform::PropertyList::writeFile(config, cacheFilePath())) return true;
    platform::log::warn("LMWebVideoConfig: cannot write {}", cacheFilePath());
    return false;
}

void LMWebVideoConfig::updateWithFile(const std::string& path, const FinishedCallback& finished) {
    // A missing or empty dictionary never reaches writeVideoConfig, so the current list and the
    // cached file stay.
    std::optional<platform::Value> config = platform::PropertyList::readDictionaryFile(path);
    // A configuration that cannot be stored is answered no, so that the update service fetches it again
    // rather than record it as installed and lose it at the next start.
    bool result = config && config->size() > 0 && writeVideoConfig(*config);
    if (finished) finished(*this, result);
}

std::optional<std::vector<std::string>> LMWebVideoConfig::autoPlayWhiteList() const {
    std::lock_guard guard(_lock);
    // Returns a copy made under the lock, so the caller can read it while an update replaces the
    // list.
    return _autoPlayWhiteList;
}

bool LMWebVideoConfig::canAutoFullscreenPlayForURL(const std::optional<platform::URL>& url) const {
    if (!url) return false;
    std::string host = url->host();
    std::lock_guard guard(_lock);
    if (!_autoPlayWhiteList) return false;
    for (const auto& entry : *_autoPlayWhiteList)
        if (entry == host) return true;
    return false;
}

}  // namespace browser

#include "browser/addressbar/LMSearchEnginesManager.h"

#include "browser/shell/DataVersionsUpdateManager.h"
#include "browser/shell/LMHelper.h"
#include "platform/base/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserDefaults.h"

namespace browser {
namespace {

constexpr const char* kFeatureName = "searchengines";

}  // namespace

std::shared_ptr<LMSearchEnginesManager> LMSearchEnginesManager::sharedInstance() {
    return platform::Singletons::get<LMSearchEnginesManager>([] {
        auto manager = std::make_shared<LMSearchEnginesManager>();
        manager->loadData();
        manager->registerForUpdates();
        return manager;
    });
}

void LMSearchEnginesManager::registerForUpdates() {
    DataVersionsUpdateManager::registerWithFeatureName(kFeatureName, weak_from_this());
}

std::string LMSearchEnginesManager::cacheFilePath() {
    std::string folder = LMHelper::sharedInstance()->hiddenCachePath() + "/search_engines";
    auto fm = platform::FileManager::defaultManager();
    if (!fm->fileExistsAtPath(folder)) fm->createDirectoryAtPath(folder, true);
    return folder + "/SearchEngines.plist";
}

void LMSearchEnginesManager::loadData() {
    _engines.clear();
    _types.clear();
    _version = 0;
    std::optional<platform::Value> list = platform::PropertyList::readDictionaryFile(cacheFilePath());
    if (!list) return;
    _version = (*list)["version"].integerValue();
    for (const auto& [type, engines] : *list->dictionaryValue()) {
        if (type == "version" || !engines.isDictionary()) continue;
        _types.push_back(type);
        for (const auto& [key, engine] : *engines.dictionaryValue()) _engines[key] = engine;
    }
}

void LMSearchEnginesManager::copyResource() {
    std::string package = platform::Bundle::mainBundle()->pathForResource("SearchEngines", "plist");
    std::optional<platform::Value> packaged = platform::PropertyList::readDictionaryFile(package);
    if (!packaged) return;
    std::string cache = cacheFilePath();
    std::optional<platform::Value> current = platform::PropertyList::readDictionaryFile(cache);
    auto fm = platform::FileManager::defaultManager();
    if (current && fm->fileExistsAtPath(cache) &&
        (*current)["version"].integerValue() >= (*packaged)["version"].integerValue())
        return;
    fm->removeItemAtPath(cache);
    platform::FileError error;
    if (!fm->copyItemAtPath(package, cache, &error))
        platform::log::warn("LMSearchEnginesManager: cannot copy the search-engine list: {}", error.message);
    sharedInstance()->loadData();
}

const std::vector<std::string>& LMSearchEnginesManager::legacyEngineKeys() {
    static const std::vector<std::string> keys = {"www.google.com", "www.bing.com", "duckduckgo.com",
                                                  "en.wiktionary.org"};
    return keys;
}

std::string LMSearchEnginesManager::defaultEngineKey() { return legacyEngineKeys()[2]; }

void LMSearchEnginesManager::upgradeFromOlderVersion() {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    platform::Value stored = defaults->objectForKey(kSearchEngineKey);
    if (stored.isString()) {
        defaults->setObject(stored, kSearchEngineKey);
    } else if (stored.isInteger() || stored.isReal()) {
        long long number = stored.integerValue();
        if (number >= 0 && number <= 3)
            defaults->setString(legacyEngineKeys()[static_cast<std::size_t>(number)], kSearchEngineKey);
        else if (number == 4)
            defaults->setString(defaultEngineKey(), kSearchEngineKey);
        else
            defaults->removeObjectForKey(kSearchEngineKey);
    } else {
        defaults->setString(defaultEngineKey(), kSearchEngineKey);
    }
}

void LMSearchEnginesManager::updateWithFile(const std::string& path, const FinishedCallback& finished) {
    std::optional<platform::Value> list = platform::PropertyList::readDictionaryFile(path);
    bool result = list && list->size() > 0;
    if (result && (*list)["version"].integerValue() > _version) {
        if (platform::PropertyList::writeFile(*list, cacheFilePath())) loadData();
    }
    if (finished) finished(*this, result);
}

std::optional<platform::Value> LMSearchEnginesManager::engineWithName(const std::string& name) const {
    for (const auto& [key, engine] : _engines)
        if (engine["name"].stringValue() == name) return engine;
    return std::nullopt;
}

}  // namespace browser

#include "browser/addressbar/LMSearchEnginesManager.h"

#include <algorithm>

#include "browser/shell/DataVersionsUpdateManager.h"
#include "browser/shell/LMHelper.h"

#include "platform/base/AsciiText.h"
#include "platform/base/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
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

std::string LMSearchEnginesManager::oldFilePath() {
    return platform::Bundle::mainBundle()->pathForResource("SearchEngines", "plist");
}

void LMSearchEnginesManager::loadData() {
    std::string path = cacheFilePath();
    auto fm = platform::FileManager::defaultManager();
    if (!fm->fileExistsAtPath(path)) path = oldFilePath();
    if (path.empty() || !fm->fileExistsAtPath(path)) return;
    std::optional<platform::Value> list = platform::PropertyList::readDictionaryFile(path);
    if (!list) return;
    std::map<std::string, std::shared_ptr<LMSearchEngine>> engines;
    std::vector<std::string> types;
    for (const auto& [type, group] : *list->dictionaryValue()) {
        if (type == "version") continue;
        types.push_back(type);
        if (!group.isDictionary()) continue;
        for (const auto& [key, engine] : *group.dictionaryValue())
            if (engine.isDictionary()) engines[key] = LMSearchEngine::searchEngineWithDictionary(engine);
    }
    _version = (*list)["version"].integerValue();
    _types = std::move(types);
    _engines = std::move(engines);
}

void LMSearchEnginesManager::copyResource() {
    std::string package = oldFilePath();
    auto fm = platform::FileManager::defaultManager();
    if (package.empty() || !fm->fileExistsAtPath(package)) return;
    std::string cache = cacheFilePath();
    auto versionOf = [](const std::string& path) -> long long {
        std::optional<platform::Value> list = platform::PropertyList::readDictionaryFile(path);
        return list ? (*list)["version"].integerValue() : 0;
    };
    if (fm->fileExistsAtPath(cache)) {
        if (versionOf(cache) >= versionOf(package)) return;
        fm->removeItemAtPath(cache);
    }
    platform::FileError error;
    if (!fm->copyItemAtPath(package, cache, &error)) {
        platform::log::warn("copy search engines config file failed:{}", error.message);
        return;
    }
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
        // A newer list that cannot be stored is answered no, so that the update service fetches it again.
        result = platform::PropertyList::writeFile(*list, cacheFilePath());
        if (result) loadData();
    }
    if (finished) finished(*this, result);
}

std::shared_ptr<LMSearchEngine> LMSearchEnginesManager::currentSearchEngine() const {
    std::optional<std::string> host = platform::UserDefaults::standardUserDefaults()->stringForKey(kSearchEngineKey);
    return host ? engineForHost(*host) : nullptr;
}

void LMSearchEnginesManager::setSearchEngine(const std::shared_ptr<LMSearchEngine>& engine) {
    if (!engine) return;
    auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setString(engine->host(), kSearchEngineKey);
    defaults->synchronize();
    platform::NotificationCenter::defaultCenter()->postNotificationName(kSearchEngineChangedNotification, engine);
}

std::optional<std::string> LMSearchEnginesManager::nameForEngine(const std::shared_ptr<LMSearchEngine>& engine) {
    if (!engine) return std::nullopt;
    return engine->name();
}

std::shared_ptr<LMSearchEngine> LMSearchEnginesManager::engineWithName(const std::string& name) const {
    for (const auto& [key, engine] : _engines)
        if (engine->name() == name) return engine;
    return nullptr;
}

std::shared_ptr<LMSearchEngine> LMSearchEnginesManager::engineForHost(const std::string& host) const {
    auto it = _engines.find(host);
    return it == _engines.end() ? nullptr : it->second;
}

std::shared_ptr<LMSearchEngine> LMSearchEnginesManager::engineForUrl(const platform::URL& url) const {
    std::string text = platform::asciiLower(url.absoluteString());
    for (const auto& [key, engine] : _engines)
        if (engine->matchesLowercasedUrl(text)) return engine;
    return nullptr;
}

namespace {

void sortByPos(LMSearchEngineList& list) {
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->compare(*b) < 0; });
}

}  // namespace

LMSearchEngineList LMSearchEnginesManager::enginesForEngine(const std::shared_ptr<LMSearchEngine>& engine) const {
    LMSearchEngineList list;
    if (!engine) return list;
    list.reserve(5);
    for (const auto& [key, other] : _engines) {
        if (other->type() != engine->type()) continue;
        other->setIsCurrentEngine(other->host() == engine->host() || other->host() == engine->offer());
        if (!other->offer().empty()) list.push_back(other);
    }
    sortByPos(list);
    return list;
}

LMSearchEngineList LMSearchEnginesManager::enginesForUrl(const platform::URL& url) const {
    return enginesForEngine(engineForUrl(url));
}

LMSearchEngineList LMSearchEnginesManager::searchEngineListForSites() const {
    LMSearchEngineList list;
    for (const auto& [key, engine] : _engines)
        if (engine->type() == "sites" && engine->offer() == engine->host()) list.push_back(engine);
    sortByPos(list);
    return list;
}

std::optional<platform::URL> LMSearchEnginesManager::searchUrlForCurrentEngine(const std::string& keyword) const {
    return searchUrlForWord(keyword, currentSearchEngine());
}

std::optional<platform::URL> LMSearchEnginesManager::searchUrlForWord(const std::string& keyword,
                                                                      const std::shared_ptr<LMSearchEngine>& engine) {
    if (!engine) return std::nullopt;
    return engine->urlForSearchKeyword(keyword);
}

std::optional<std::string> LMSearchEnginesManager::parseSearch(const platform::URL& url) const {
    std::shared_ptr<LMSearchEngine> engine = engineForUrl(url);
    if (!engine) return std::nullopt;
    return engine->keywordForUrl(url);
}

bool LMSearchEnginesManager::checkSearchListWithUrl(const platform::URL& url) const {
    std::shared_ptr<LMSearchEngine> engine = engineForUrl(url);
    return engine && engine->identify();
}

}  // namespace browser

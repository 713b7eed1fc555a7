#pragma once
// The search-engine list and the user's current engine: the working copy in the hidden cache folder,
// refreshed from the package and from data-file updates (feature "searchengines", held weakly by the
// update manager), the one-time conversion of an older engine choice, and every look-up that turns typed
// words into a search or a result page back into its keyword.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/addressbar/LMSearchEngine.h"
#include "browser/shell/FeatureUpdateHandler.h"
#include "platform/base/URL.h"

namespace browser {

inline constexpr const char* kSearchEngineKey = "iSearchEngineKey";
inline constexpr const char* kSearchEngineChangedNotification = "LMSearchEngineManagerEngineChangedNotification";

using LMSearchEngineList = std::vector<std::shared_ptr<LMSearchEngine>>;

class LMSearchEnginesManager : public FeatureUpdateHandler,
                               public std::enable_shared_from_this<LMSearchEnginesManager> {
public:
    static std::shared_ptr<LMSearchEnginesManager> sharedInstance();

    // The package's list.
    static std::string oldFilePath();
    // The working copy: <hidden cache>/search_engines/SearchEngines.plist (the folder made when missing).
    static std::string cacheFilePath();
    // Puts the package's list in place when the working copy is missing or older, then reloads.
    static void copyResource();
    // Rewrites an older numeric engine choice as the engine's key.
    static void upgradeFromOlderVersion();
    // The engine keys the older numeric choices 0 to 3 stand for, and the default engine's key.
    static const std::vector<std::string>& legacyEngineKeys();
    static std::string defaultEngineKey();

    // Reads the working copy, or the package's list when there is none; an unreadable file keeps what
    // was loaded before.
    void loadData();
    void updateWithFile(const std::string& path, const FinishedCallback& finished) override;

    std::shared_ptr<LMSearchEngine> currentSearchEngine() const;
    // Stores the engine's host as the current engine, saves the defaults and posts the change.
    void setSearchEngine(const std::shared_ptr<LMSearchEngine>& engine);
    static std::optional<std::string> nameForEngine(const std::shared_ptr<LMSearchEngine>& engine);
    std::shared_ptr<LMSearchEngine> engineWithName(const std::string& name) const;
    std::shared_ptr<LMSearchEngine> engineForHost(const std::string& host) const;
    std::shared_ptr<LMSearchEngine> engineForUrl(const platform::URL& url) const;
    // The engines of the same type offered beside it, in ascending pos, each marked whether it is the
    // engine itself or the one it offers.
    LMSearchEngineList enginesForEngine(const std::shared_ptr<LMSearchEngine>& engine) const;
    LMSearchEngineList enginesForUrl(const platform::URL& url) const;
    // The engines the user may choose as current engine.
    LMSearchEngineList searchEngineListForSites() const;
    std::optional<platform::URL> searchUrlForCurrentEngine(const std::string& keyword) const;
    static std::optional<platform::URL> searchUrlForWord(const std::string& keyword,
                                                         const std::shared_ptr<LMSearchEngine>& engine);
    // The keyword of a result page, nullopt when no engine recognises the address.
    std::optional<std::string> parseSearch(const platform::URL& url) const;
    // Whether a result page of an engine that gets the engine strip.
    bool checkSearchListWithUrl(const platform::URL& url) const;

    const std::map<std::string, std::shared_ptr<LMSearchEngine>>& engines() const { return _engines; }
    long long version() const { return _version; }
    const std::vector<std::string>& types() const { return _types; }

private:
    void registerForUpdates();

    std::map<std::string, std::shared_ptr<LMSearchEngine>> _engines;
    std::vector<std::string> _types;
    long long _version = 0;
};

}  // namespace browser

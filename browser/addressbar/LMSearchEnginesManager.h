#pragma once
// The search-engine list: its working copy in the hidden cache folder, refreshed from the package and
// from data-file updates (feature "searchengines", held weakly by the update manager), and the one-time
// conversion of an older engine choice. Stand-in until the search engines are built: it keeps the list as
// property-list dictionaries.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/shell/FeatureUpdateHandler.h"
#include "platform/base/Value.h"

namespace browser {

inline constexpr const char* kSearchEngineKey = "iSearchEngineKey";

class LMSearchEnginesManager : public FeatureUpdateHandler,
                               public std::enable_shared_from_this<LMSearchEnginesManager> {
public:
    static std::shared_ptr<LMSearchEnginesManager> sharedInstance();

    // The working copy: <hidden cache>/search_engines/SearchEngines.plist (the folder made when missing).
    static std::string cacheFilePath();
    // Puts the package's list in place when the working copy is missing or older, then reloads.
    static void copyResource();
    // Rewrites an older numeric engine choice as the engine's key.
    static void upgradeFromOlderVersion();
    // The engine keys the older numeric choices 0 to 3 stand for, and the default engine's key.
    static const std::vector<std::string>& legacyEngineKeys();
    static std::string defaultEngineKey();

    void loadData();
    void updateWithFile(const std::string& path, const FinishedCallback& finished) override;
    // The engine dictionary whose "name" equals the text.
    std::optional<platform::Value> engineWithName(const std::string& name) const;
    long long version() const { return _version; }
    const std::vector<std::string>& types() const { return _types; }

private:
    void registerForUpdates();

    platform::Value::Dictionary _engines;
    std::vector<std::string> _types;
    long long _version = 0;
};

}  // namespace browser

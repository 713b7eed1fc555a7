#pragma once
// The white list of hosts whose page videos play full screen automatically ("kAutoFullscreenPlay" of
// "webVideoConfig.plist"): the working copy in the hidden cache folder, else the package's copy; newer
// lists come from data-file updates (feature "webvideoconfig"), and any non-empty one replaces the list.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "browser/shell/FeatureUpdateHandler.h"
#include "platform/base/URL.h"
#include "platform/base/Value.h"

namespace browser {

class LMWebVideoConfig : public FeatureUpdateHandler {
public:
    static std::shared_ptr<LMWebVideoConfig> sharedInstance();
    // <hidden cache>/WebVideoConfig/webVideoConfig.plist (the folder is made when missing).
    static std::string cacheFilePath();
    static std::string configPath() { return cacheFilePath(); }
    // The package's copy ("" when it has none).
    static std::string bundleFilePath();

    // The update manager holds the instance weakly, so it drops out of it when destroyed.
    LMWebVideoConfig();

    void readVideoConfig();
    // Takes the dictionary's list and writes the whole dictionary to the working copy; false when it is not
    // stored.
    bool writeVideoConfig(const platform::Value& config);
    void updateWithFile(const std::string& path, const FinishedCallback& finished) override;

    // The hosts (nullopt when no file could be read).
    std::optional<std::vector<std::string>> autoPlayWhiteList() const;
    // Whether the address's host equals one of the list's entries exactly.
    bool canAutoFullscreenPlayForURL(const std::optional<platform::URL>& url) const;

private:
    static std::optional<std::vector<std::string>> listOf(const platform::Value& config);

    mutable std::mutex _lock;
    std::optional<std::vector<std::string>> _autoPlayWhiteList;
};

}  // namespace browser

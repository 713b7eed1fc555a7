#pragma once
// The navigation page's resource folder "update2" in the start page's cache folder: seeded from the
// package's "StartViewResources.bundle/copy" when missing or older, and replaced by a newer archive of the
// update server, checked once every time the application becomes active (one check at a time, on a
// background queue). An archive is unpacked into a fresh folder beside the old one and swapped in whole,
// so a reader sees the old folder or the new one, never a half-written one.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "browser/shell/DataDownloader.h"
#include "platform/base/Value.h"

namespace browser {

inline constexpr const char* WebsitesManagerWebsitesUpgradedNotification =
    "WebsitesManagerWebsitesUpgradedNotification";
inline constexpr const char* kNavigationVersionXType = "ios_navigation2_version_ipad_info";

class WebsitesManager : public DataDownloaderDelegate, public std::enable_shared_from_this<WebsitesManager> {
public:
    // Created on first use: seeds the folder and listens for the application becoming active.
    static std::shared_ptr<WebsitesManager> sharedInstance();

    // The folder's path; empty while the start page has no cache folder.
    std::string resourcePath() const;
    void copyResource();
    // Starts one version check on a background queue, unless one is running.
    void becomeActive();
    // The check reads the reply synchronously: the completion callback has nothing to do.
    void dataDownloaderFinishedWithData(DataDownloader&, const std::optional<platform::Data>& data) override;

    // "versionCode" of a folder's "navi_version.plist" (a number or numeric text); nullopt without one.
    static std::optional<std::int64_t> versionOfFolder(const std::string& folder);
    // The path of a file the folder's lists name; empty for a name that is absolute or climbs out with "..",
    // since the lists come from a downloaded archive.
    static std::string fileInFolder(const std::string& folder, const std::string& name);
    bool isChecking() const { return _checking; }

    WebsitesManager();
    ~WebsitesManager() override;

private:
    void start();
    void runCheck();
    bool installArchive(const std::string& zipPath);

    std::atomic<bool> _checking{false};
};

// Reads the utility-site list of the resource folder.
class UtilityWebsiteManager {
public:
    static std::shared_ptr<UtilityWebsiteManager> sharedInstance();
    std::string resourcePath() const { return WebsitesManager::sharedInstance()->resourcePath(); }
    // The entries of "utility_websites.plist"; nullopt when the file is missing or not an array.
    std::optional<platform::Value> getWebsitesDataArray() const;
};

}  // namespace browser

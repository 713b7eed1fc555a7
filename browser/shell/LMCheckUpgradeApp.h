#pragma once
// The daily upgrade check: pings the usage log, asks the update server whether a newer version exists
// and, when the interval between prompts has passed, downloads and extracts the resources of the upgrade
// prompt, which UpgradeTip shows. The check blocks its thread during the request, so it runs off the main
// thread; the archive is fetched and extracted on a global queue.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "browser/shell/DataDownloader.h"
#include "platform/ui/AlertView.h"

namespace browser {

inline constexpr const char* kUpgradeInfoXType = "ios_upgrade_ipad_info";

class LMCheckUpgradeApp : public DataDownloaderDelegate,
                          public platform::AlertViewDelegate,
                          public std::enable_shared_from_this<LMCheckUpgradeApp> {
public:
    static std::shared_ptr<LMCheckUpgradeApp> sharedInstance();
    LMCheckUpgradeApp();

    // Creates the folder when missing.
    void setDownloadPath(const std::string& path);
    const std::string& downloadPath() const { return _downloadPath; }
    // The store address of the last answer's "downloadpath".
    std::string downloadurl() const;

    // One check on the calling thread; unless forced, at most once a day.
    void startCheckUpgradeApp(bool force);
    // The usage ping to the log server; unless forced only inside the user experience plan.
    static void sendInformatonToLogServerForce(bool force);
    // Forced pings sent in this process.
    static int forcedPings();

    bool needCheckUpgreade() const;
    void finishCheckUpgrade();
    static std::string getCheckUpgradeFilePath();
    static std::string getUpgradeInfoFilePath();
    static long long getCurrentVersionCode();

    // Evaluates the server's answer; false when it is no non-empty JSON array (the day stays unchecked).
    bool loadResource(const std::optional<std::string>& answer);
    // With YES, downloads and extracts the prompt resources on a global queue.
    void checkAppUpgradeFinished(bool isToUpgrade, const std::string& resourceURL);
    // Resource downloads still running.
    int pendingResourceLoads() const { return _pendingLoads; }

    void dataDownloaderFinishedWithData(DataDownloader& downloader,
                                        const std::optional<platform::Data>& data) override;
    // As the delegate of an upgrade alert: any button but cancel opens the store address with the system
    // and empties "ver.ini".
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, long buttonIndex) override;

private:
    void loadResourceArchive(const std::string& url);

    std::string _downloadPath;
    mutable std::mutex _downloadURLMutex;  // set by the check's thread, read on the main thread
    std::string _downloadURL;
    std::atomic<bool> _forceCheck{false};
    std::atomic<int> _pendingLoads{0};
};

}  // namespace browser

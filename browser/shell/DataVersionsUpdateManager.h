#pragma once
// Versioned data files updated from the release server without a new application: at every activation
// the manager asks for the server's versions file, downloads the features that are newer and have a
// registered handler, hands each file to its handler and records what the handlers took in the local
// versions file ("upgrade_dir/versionsInfo.plist" beneath the cache folder). Runs on the main thread.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "browser/shell/DownloaderManager.h"
#include "browser/shell/VersionsInfoData.h"
#include "platform/base/Data.h"
#include "platform/foundation/URLResponse.h"

namespace browser {

class FeatureUpdateHandler;

inline constexpr const char* kVersionsInfoXType = "ios_versions_ipad_info";

class DataVersionsUpdateManager : public DownloaderManagerDelegate,
                                  public std::enable_shared_from_this<DataVersionsUpdateManager> {
public:
    static std::shared_ptr<DataVersionsUpdateManager> sharedInstance();
    DataVersionsUpdateManager();
    ~DataVersionsUpdateManager() override;

    // An empty path clears the cache folder; any other stores it and reloads the local versions file.
    static void setDataUpgradeCachePath(const std::string& path);
    static std::string dataUpgradeCachePath();
    // Stores the handler under the name, replacing an earlier one (not retained).
    static void registerWithFeatureName(const std::string& name, std::weak_ptr<FeatureUpdateHandler> handler);
    static void unRegisterWithFeatureName(const std::string& name);
    static std::shared_ptr<FeatureUpdateHandler> handlerForFeatureName(const std::string& name);

    // The packaged versions file replaces the local one when it is missing or has a lower "versionID";
    // then the local file is read.
    void reloadLocalData();
    // Starts a check unless one is running or the cache folder is unset.
    void upgradeDataVersionsInfoFile();
    bool isChecking() const { return _checking; }

    std::string urlForJS12306() const { return _local.urlFor12306js(); }
    std::string urlForTicketQuery12306() const { return _local.queryTicket12306(); }
    const VersionsInfoData& versionsInfoDataLocal() const { return _local; }
    const std::optional<VersionsInfoData>& versionsInfoNeedUpdate() const { return _needUpdate; }

    double clientTime() const { return _clientTime; }
    void setClientTime(double milliseconds) { _clientTime = milliseconds; }
    double serverTimeOffset() const { return _serverTimeOffset; }
    int retryCount() const { return _retryCount; }
    int maxRetryCount() const { return 3; }

    void downloadFinishedWithData(const std::vector<DownloadedFeatureFile>& files, bool allDone) override;
    // The local set takes the pending set's "versionID", is stamped now and saved; the server file goes.
    void updateLocalVersionsInfo();

private:
    void sendVersionsRequest();
    void parseResponse(const std::shared_ptr<const platform::URLResponse>& response,
                       const std::optional<platform::Data>& data);
    void parseVersionsInfoFile();
    void versionsInfoPlistDownloadedSucceed();
    void updateFinishedForFeature(const std::string& featureName, bool result);
    void executeCommandAfterUpdate();
    void endCheck();
    void removeServerFile();

    std::string _cachePath;
    std::map<std::string, std::weak_ptr<FeatureUpdateHandler>> _handlers;
    VersionsInfoData _local;
    std::optional<VersionsInfoData> _needUpdate;
    std::shared_ptr<DownloaderManager> _downloadManager;
    std::set<std::string> _awaitingHandlers;
    bool _checking = false;
    double _clientTime = 0;
    double _serverTimeOffset = 0;
    int _retryCount = 0;
};

}  // namespace browser

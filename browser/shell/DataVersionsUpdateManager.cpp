/*
 * Runs one update check at a time as a chain of asynchronous steps: request, reply, parsing of the
 * server file, downloads, handlers, local record. _checking is set when a check starts and cleared
 * by endCheck; a new exit path must call it too, or later activations do nothing. _needUpdate
 * holds the features still to be settled and _awaitingHandlers the names whose outcome is awaited;
 * both must be empty of features before a new versionID is recorded. The asynchronous callbacks
 * hold the manager weakly and do nothing once it has gone.
 */
#include "browser/shell/DataVersionsUpdateManager.h"

#include "browser/shell/FeatureUpdateHandler.h"
#include "browser/shell/SignedUpdateRequest.h"
#include "browser/shell/VersionsUtil.h"
#include "platform/base/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/URLConnection.h"
#include "platform/ui/Application.h"

namespace browser {

std::shared_ptr<DataVersionsUpdateManager> DataVersionsUpdateManager::sharedInstance() {
    return platform::Singletons::get<DataVersionsUpdateManager>();
}

DataVersionsUpdateManager::DataVersionsUpdateManager() {
    // The observer captures a bare this, so the destructor has to remove it before the object
    // goes.
    platform::NotificationCenter::defaultCenter()->addObserver(
        platform::ApplicationDidBecomeActiveNotification, nullptr,
        [this](const platform::Notification&) { upgradeDataVersionsInfoFile(); }, this);
}

DataVersionsUpdateManager::~DataVersionsUpdateManager() {
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

void DataVersionsUpdateManager::setDataUpgradeCachePath(const std::string& path) {
    auto manager = sharedInstance();
    // The path is stored before the reload because the local versions file lies beneath that
    // folder. An empty path leaves the loaded local set in memory.
    manager->_cachePath = path;
    if (!path.empty()) manager->reloadLocalData();
}

std::string DataVersionsUpdateManager::dataUpgradeCachePath() { return sharedInstance()->_cachePath; }

void DataVersionsUpdateManager::registerWithFeatureName(const std::string& name,
                                                        std::weak_ptr<FeatureUpdateHandler> handler) {
    sharedInstance()->_handlers[name] = std::move(handler);
}

void DataVersionsUpdateManager::unRegisterWithFeatureName(const std::string& name) {
    sharedInstance()->_handlers.erase(name);
}

// Null covers both an unknown name and a handler that has been destroyed; the entry of a destroyed
// one stays in the map until it is replaced or unregistered.
std::shared_ptr<FeatureUpdateHandler> DataVersionsUpdateManager::handlerForFeatureName(
    const std::string& name) {
    auto& handlers = sharedInstance()->_handlers;
    auto it = handlers.find(name);
    return it == handlers.end() ? nullptr : it->second.lock();
}

void DataVersionsUpdateManager::reloadLocalData() {
    std::string local = VersionsUtil::versionsInfoFilePath();
    if (local.empty()) return;
    auto fm = platform::FileManager::defaultManager();
    std::string packaged =
        platform::Bundle::mainBundle()->pathForResource("versionsInfo", "plist", "LMDataUpgrade.bundle");
    if (!packaged.empty()) {
        bool copy = !fm->fileExistsAtPath(local);
        if (!copy) {
            auto packagedSet = platform::PropertyList::readDictionaryFile(packaged);
            auto localSet = platform::PropertyList::readDictionaryFile(local);
            // An unreadable file counts as version 0. With packaged 7 and local 5 the local file
            // is replaced; with equal numbers it is kept, and with it the feature versions
            // recorded from earlier downloads.
            std::int64_t packagedID = packagedSet ? (*packagedSet)["versionID"].integerValue() : 0;
            std::int64_t localID = localSet ? (*localSet)["versionID"].integerValue() : 0;
            if (localID < packagedID) {
                fm->removeItemAtPath(local);
                copy = true;
            }
        }
        if (copy && !fm->copyItemAtPath(packaged, local))
            platform::log::error("DataVersionsUpdateManager: copying the packaged versions file failed");
    }
    auto content = platform::PropertyList::readDictionaryFile(local);
    _local = VersionsInfoData::versionInfoDataForData(content ? *content : platform::Value());
}

void DataVersionsUpdateManager::upgradeDataVersionsInfoFile() {
    // One check at a time: a second would share the pending set and the downloads of the first.
    if (_checking || VersionsUtil::upgradeDirPath().empty()) return;
    _checking = true;
    sendVersionsRequest();
}

// Retries enter here again, past the _checking test, so one check spans all its requests.
void DataVersionsUpdateManager::sendVersionsRequest() {
    platform::URLRequest request = VersionsUtil::generateRequestForXType(kVersionsInfoXType);
    std::weak_ptr<DataVersionsUpdateManager> weak = weak_from_this();
    platform::URLConnection::sendAsynchronousRequest(
        request, nullptr,
        [weak](std::shared_ptr<const platform::URLResponse> response, std::optional<platform::Data> data,
               std::optional<platform::Error>) {
            if (auto self = weak.lock()) self->parseResponse(response, data);
        });
}

// Decides whether the check goes on: a 200 whose body could be stored leads to parsing, a rejected
// time slot within the budget to another request, and the rest end the check with the local set
// unchanged.
void DataVersionsUpdateManager::parseResponse(const std::shared_ptr<const platform::URLResponse>& response,
                                              const std::optional<platform::Data>& data) {
    if (!data) {
        platform::log::error("error: 下载版本信息文件失败");
        endCheck();
        return;
    }
    // A reply without headers, with another status or past the retry budget records nothing: the next
    // activation tries again.
    if (!SignedUpdateRequest::replyHasHeaders(response)) {
        endCheck();
        return;
    }
    std::optional<int> status = SignedUpdateRequest::replyStatus(response);
    if (status == 200) {
        if (data->length() == 0) {
            endCheck();
            return;
        }
        std::string path = VersionsUtil::versionsInfoServerFilePath();
        if (path.empty() || !platform::FileManager::writeToFile(*data, path, true)) {
            platform::log::error("DataVersionsUpdateManager: could not write the server versions file");
            endCheck();
            return;
        }
        std::weak_ptr<DataVersionsUpdateManager> weak = weak_from_this();
        // Parsing reads the body back from the file just written, which is why a failed write ends
        // the check above.
        platform::RunLoop::main().post([weak] {
            if (auto self = weak.lock()) self->parseVersionsInfoFile();
        });
        return;
    }
    if (status == kRejectedTimeSlotStatus && _retryCount <= maxRetryCount()) {
        ++_retryCount;
        // The difference is right only while _clientTime is the time of the rejected request:
        // server 90000 against client 100000 gives -10000, a client clock ten seconds fast.
        _serverTimeOffset = SignedUpdateRequest::replyServerTime(response) - _clientTime;
        std::weak_ptr<DataVersionsUpdateManager> weak = weak_from_this();
        platform::RunLoop::main().post([weak] {
            if (auto self = weak.lock()) self->sendVersionsRequest();
        });
        return;
    }
    endCheck();
}

void DataVersionsUpdateManager::parseVersionsInfoFile() {
    auto server = platform::PropertyList::readDictionaryFile(VersionsUtil::versionsInfoServerFilePath());
    if (!server || server->size() == 0) {
        endCheck();
        return;
    }
    // The pruning below works on this copy, and what is left of it becomes the pending set.
    platform::Value::Dictionary features = *server->dictionaryValue();
    std::string js = features[VersionsInfoData::keyFor12306()].stringValue();
    // The two addresses go into the local set at once, whether or not a feature download follows.
    if (js != _local.urlFor12306js()) _local.updateUrlFor12306JSURL(js);
    std::string query = features[VersionsInfoData::keyForQueryTicket12306()].stringValue();
    if (query != _local.queryTicket12306()) _local.updateUrlFor12306TicketQuery(query);

    // Only feature keys without a live handler are dropped; the other keys stay, since the pending
    // set also supplies the versionID and end command.
    std::erase_if(features, [](const auto& entry) {
        return VersionsInfoData::checkIsFeatureForKey(entry.first) && !handlerForFeatureName(entry.first);
    });
    // Versions are compared as numbers and an equal one is dropped: with local 3, a server 2 or 3
    // goes and a 4 stays. A feature the local set does not list stays as well.
    for (const FeatureItemData& local : _local.arrayOfFeatureInfo()) {
        auto it = features.find(local.featureName);
        if (it != features.end() && it->second["version"].doubleValue() <= local.version.doubleValue())
            features.erase(it);
    }
    _needUpdate = VersionsInfoData::versionInfoDataForData(platform::Value(std::move(features)));
    std::weak_ptr<DataVersionsUpdateManager> weak = weak_from_this();
    platform::performOnMainThreadAfter(0.1, [weak] {
        if (auto self = weak.lock()) self->versionsInfoPlistDownloadedSucceed();
    });
}

void DataVersionsUpdateManager::versionsInfoPlistDownloadedSucceed() {
    // Having nothing to fetch still completes the check, so the versionID and the check time are
    // recorded.
    if (!_needUpdate || _needUpdate->arrayOfFeatureInfo().empty()) {
        updateLocalVersionsInfo();
        return;
    }
    std::vector<DownloaderManager::Feature> features;
    for (const FeatureItemData& item : _needUpdate->arrayOfFeatureInfo())
        features.push_back({item.featureName, item.xType});
    // The member keeps the downloader alive through its asynchronous work, as its callbacks hold
    // it only weakly. It refers back to this object weakly too, so there is no ownership cycle.
    _downloadManager = std::make_shared<DownloaderManager>(weak_from_this(), std::move(features));
    _downloadManager->start();
}

void DataVersionsUpdateManager::downloadFinishedWithData(const std::vector<DownloadedFeatureFile>& files,
                                                         bool allDone) {
    (void)allDone;
    if (files.empty()) {
        endCheck();
        return;
    }
    // All names go in before the first handler runs, because a handler may report at once. If A
    // and B were added one by one, A's report would find no one else awaited and end the check
    // with B still pending.
    for (const DownloadedFeatureFile& file : files) _awaitingHandlers.insert(file.featureName);
    for (const DownloadedFeatureFile& file : files) {
        std::shared_ptr<FeatureUpdateHandler> handler = handlerForFeatureName(file.featureName);
        if (!handler) {
            // The handler may have gone since parsing; its feature is settled as refused so that
            // the check does not wait for it.
            updateFinishedForFeature(file.featureName, false);
            continue;
        }
        std::weak_ptr<DataVersionsUpdateManager> weak = weak_from_this();
        std::string name = file.featureName;
        // The check stays open until this callback comes, so a handler must report failure as well
        // as success.
        handler->updateWithFile(file.filePath, [weak, name](FeatureUpdateHandler&, bool result) {
            if (auto self = weak.lock()) self->updateFinishedForFeature(name, result);
        });
    }
}

void DataVersionsUpdateManager::updateFinishedForFeature(const std::string& featureName, bool result) {
    // The erase lets only the first report for a name through; a repeated one changes nothing.
    if (!_awaitingHandlers.erase(featureName) || !_needUpdate) return;
    // The item points into _needUpdate, so it is used before removeFeature. A refused feature is
    // removed too but keeps its old local version, so a later check can offer it again.
    if (const FeatureItemData* item = _needUpdate->featureDataForFeatureName(featureName)) {
        if (result) _local.setFeatureData(*item);
    }
    _needUpdate->removeFeature(featureName);
    executeCommandAfterUpdate();
}

void DataVersionsUpdateManager::executeCommandAfterUpdate() {
    // This runs after each report, and only the last one gets past here.
    if (!_awaitingHandlers.empty()) return;
    if (_needUpdate && !_needUpdate->arrayOfFeatureInfo().empty()) {
        // Downloads failed: the set is not stamped, so the next activation checks again.
        _needUpdate.reset();
        removeServerFile();
        endCheck();
        return;
    }
    updateLocalVersionsInfo();
}

void DataVersionsUpdateManager::updateLocalVersionsInfo() {
    if (_needUpdate) {
        // The versionID and end command have to be read before _needUpdate is reset, and the save
        // comes after both changes to the local set.
        _local.updateVersionID(_needUpdate->versionID());
        if (_needUpdate->endCommand() == "restart")
            platform::log::info(
                "DataVersionsUpdateManager: endCommand restart, the new data applies from the next start");
    }
    _local.updateLastCheckTime();
    _local.saveVersionsFile();
    _needUpdate.reset();
    removeServerFile();
    endCheck();
}

void DataVersionsUpdateManager::removeServerFile() {
    std::string path = VersionsUtil::versionsInfoServerFilePath();
    auto fm = platform::FileManager::defaultManager();
    if (path.empty() || !fm->fileExistsAtPath(path)) return;
    if (!fm->removeItemAtPath(path)) platform::log::error("clean cashed of server file failed");
}

void DataVersionsUpdateManager::endCheck() {
    _checking = false;
    // The download manager may be the caller further up the stack; startNext holds a reference to
    // itself for that case.
    _downloadManager.reset();
}

}  // namespace browser

#include "browser/webvideo/LMVideoDownloadManager.h"

#include <algorithm>

#include "browser/shell/utilities/InternetConnection.h"
#include "browser/webvideo/StatusBarToast.h"
#include "browser/webvideo/VDData.h"
#include "platform/base/Format.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"

namespace browser {

namespace {

std::string localized(const char* key) { return platform::Bundle::mainBundle()->localizedStringForKey(key); }

template <class T>
void removeOne(std::vector<std::shared_ptr<T>>& list, const T* item) {
    auto it =
        std::find_if(list.begin(), list.end(), [item](const auto& entry) { return entry.get() == item; });
    if (it != list.end()) list.erase(it);
}

}  // namespace

std::shared_ptr<LMVideoDownloadManager> LMVideoDownloadManager::sharedInstance() {
    return platform::Singletons::get<LMVideoDownloadManager>();
}

void LMVideoDownloadManager::startDownload(const std::shared_ptr<VDData>& item) {
    if (!item) return;
    item->setDownloadStatus(VDStatusWaiting);
    if (std::find(_downloadQueue.begin(), _downloadQueue.end(), item) == _downloadQueue.end())
        _downloadQueue.push_back(item);
    downloadNext();
}

void LMVideoDownloadManager::pauseDownload(const std::shared_ptr<VDData>& item) {
    if (!item) return;
    if (auto engine = findEnginewithVDData(*item)) {
        engine->pause();
        return;
    }
    if (item->downloadStatus() != VDStatusFinished) item->setDownloadStatus(VDStatusPaused);
    removeOne(_downloadQueue, item.get());
    removeOne(_downloadings, item.get());
}

void LMVideoDownloadManager::download(const std::shared_ptr<VDData>& item) {
    auto engine = LMVideoDownloadEngine::create();
    engine->setDelegate(weak_from_this());
    _downloadInfos.push_back(engine);
    engine->start(item);
}

std::shared_ptr<LMVideoDownloadEngine> LMVideoDownloadManager::findEnginewithVDData(
    const VDData& item) const {
    for (const auto& engine : _downloadInfos)
        if (engine->vddata().get() == &item) return engine;
    return nullptr;
}

void LMVideoDownloadManager::downloadNext() {
    if (!platform::Thread::isMainThread()) {
        std::weak_ptr<LMVideoDownloadManager> weak = weak_from_this();
        platform::RunLoop::main().post([weak] {
            if (auto self = weak.lock()) self->downloadNext();
        });
        return;
    }
    int network = InternetConnection::netWorkStatus();
    bool allowed =
        !platform::UserDefaults::standardUserDefaults()->boolForKey(kDownloadOnlyByWifiKey) || network == 2;
    if (!_downloadInfos.empty() || _stopAllDownload || _downloadQueue.empty()) return;
    auto item = _downloadQueue.front();
    if (allowed) {
        _downloadQueue.erase(_downloadQueue.begin());
        bool resumed = std::find(_downloadings.begin(), _downloadings.end(), item) != _downloadings.end();
        removeOne(_downloadings, item.get());
        download(item);
        // A download resumed after the background starts quietly, as it was running before.
        if (!resumed)
            StatusBarToast::showMessage(
                item->displayName() + platform::stringWithFormat(" %@", localized("KLVideo_Download_Start")),
                3.0);
        return;
    }
    if (network == 1) {
        platform::AlertView::create(localized("Alert_Title"), localized("KLVideo_Download_Network_Tips"), {},
                                    localized("Alert_OK"))
            ->show();
        return;
    }
    bool reachable = InternetConnection::netWorkAvailable();
    item->setDownloadStatus(reachable ? VDStatusPaused : VDStatusNetworkError);
    _downloadQueue.erase(_downloadQueue.begin());
    removeOne(_downloadings, item.get());
    StatusBarToast::showMessage(
        localized(reachable ? "KLVideo_Download_Only_By_WIFI" : "KLVideo_Download_NetWorkError"), 3.0);
    std::weak_ptr<LMVideoDownloadManager> weak = weak_from_this();
    platform::RunLoop::main().post([weak] {
        if (auto self = weak.lock()) self->downloadNext();
    });
}

void LMVideoDownloadManager::pauseAllDownload() {
    _stopAllDownload = true;
    auto engines = _downloadInfos;
    for (const auto& engine : engines)
        if (engine->vddata()) _downloadings.push_back(engine->vddata());
    for (const auto& engine : engines) engine->pause();
}

void LMVideoDownloadManager::resumeAllDownload() {
    _stopAllDownload = false;
    // The paused downloads go first in the queue, waiting, and start through the Wi-Fi rule.
    for (auto it = _downloadings.rbegin(); it != _downloadings.rend(); ++it) {
        (*it)->setDownloadStatus(VDStatusWaiting);
        removeOne(_downloadQueue, it->get());
        _downloadQueue.insert(_downloadQueue.begin(), *it);
    }
    downloadNext();
}

void LMVideoDownloadManager::engineEnded(LMVideoDownloadEngine& engine) {
    auto keep = engine.shared_from_this();
    engine.setDelegate({});
    removeOne(_downloadInfos, &engine);
    downloadNext();
}

void LMVideoDownloadManager::VDDownloadEngineDownloadFinished(LMVideoDownloadEngine& engine) {
    engineEnded(engine);
}
void LMVideoDownloadManager::VDDownloadEngineDownloadFailured(LMVideoDownloadEngine& engine) {
    engineEnded(engine);
}
void LMVideoDownloadManager::VDDownloadEngineDownloadPaused(LMVideoDownloadEngine& engine) {
    engineEnded(engine);
}

}  // namespace browser

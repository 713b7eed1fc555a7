/*
 * Fetches icons for suggested sites and turns a choice in the picker into a stored link. An icon
 * request runs from thumbImage through startDownload to downloadFinished, and one set of paths
 * shared by the channels keeps two of them from fetching the same file at once. A choice goes to
 * NavDataManager first and changes the selection only if the link was accepted. Giving a site up
 * clears the selection, then deletes the link. Listeners are notified last, so they find both
 * already changed.
 */
#include "browser/startpage/QuickLinkCategoryCollection.h"

#include "browser/startpage/LMPluginStartView.h"
#include "browser/startpage/NavDataManager.h"
#include "platform/base/Format.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"

namespace browser {

// ---- QuickLinkChannelData ----

QuickLinkChannelData::~QuickLinkChannelData() { endDownload(); }

std::set<std::string>& QuickLinkChannelData::downloadsInFlight() {
    static std::set<std::string> paths;
    return paths;
}

std::string QuickLinkChannelData::filenameThumbImage() const {
    return isFileSafeKey(key) ? platform::stringWithFormat("QuickLink_%@.png", key) : std::string();
}

std::shared_ptr<platform::Image> QuickLinkChannelData::thumbImage() const {
    std::string name = filenameThumbImage();
    if (name.empty()) return nullptr;
    if (auto packaged = NavDataManager::getInstance()->getImage(name, kQuickLinkCategory)) return packaged;
    std::string folder = LMPluginStartView::updateChannelIconPath();
    if (folder.empty()) return nullptr;
    std::string path = folder + "/" + name;
    auto fm = platform::FileManager::defaultManager();
    // A file that exists but does not load as an image falls through to the download, just as a
    // missing one does.
    if (fm->fileExistsAtPath(path))
        if (auto downloaded = platform::Image::imageWithContentsOfFile(path)) return downloaded;
    startDownload(folder, name);
    return nullptr;
}

void QuickLinkChannelData::startDownload(const std::string& folder, const std::string& fileName) const {
    std::string path = folder + "/" + fileName;
    if (imageURL.empty() || downloadsInFlight().contains(path)) return;
    // The path is recorded before the download starts, because the download can end inside
    // downloadFileName and endDownload must then find a path to erase.
    downloadsInFlight().insert(path);
    _downloadingPath = path;
    auto self = std::const_pointer_cast<ChannelData>(shared_from_this());
    _downloadManager = FileDownloadManager::create();
    _downloadManager->setDownloadPath(folder);
    _downloadManager->setDelegate(std::static_pointer_cast<QuickLinkChannelData>(self));
    // May end at once (a refused name): downloadFinished then releases the manager.
    auto manager = _downloadManager;
    manager->downloadFileName(fileName, imageURL);
}

// Called when a download finishes and from the destructor. A path left in the set would block that
// icon for every channel until the process ends. A channel with no download running has an empty
// path and erases nothing.
void QuickLinkChannelData::endDownload() const {
    if (!_downloadingPath.empty()) downloadsInFlight().erase(_downloadingPath);
    _downloadingPath.clear();
}

void QuickLinkChannelData::downloadFinished(FileDownloadManager& manager) {
    // A call from a manager other than the current one must not clear the current download's path.
    if (&manager != _downloadManager.get()) return;
    manager.setDelegate({});
    endDownload();
    // The manager is still running this call: let it go once the call has returned.
    auto finished = std::move(_downloadManager);
    platform::performOnMainThread([finished] {}, false);
}

// ---- QuickLinkCategoryCollection ----

void QuickLinkCategoryCollection::postChanged(const ChannelData& channel) {
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        DataCacheChannelSelectionChangedNotification, shared_from_this(),
        platform::Value::dictionary(
            {{kDataCacheChannel, channel.key}, {kDataCategory, kQuickLinkCategoryName}}));
}

void QuickLinkCategoryCollection::channelDataOnSelected(ChannelData& channel) {
    if (channel.isSelected) return;
    int result = NavDataManager::getInstance()->addNavData(
        platform::Value::dictionary(
            {{"url", channel.url}, {"title", channel.title}, {"img", channel.filenameThumbImage()}}),
        kQuickLinkCategory);
    // On a refusal, such as kAlreadyPresent or kListFull, the channel stays unselected and the
    // notice carries the store's answer.
    if (result != NavData::kAdded) {
        platform::NotificationCenter::defaultCenter()->postNotificationName(
            DataCacheChannelSelectionCanceledNotification, shared_from_this(),
            platform::Value::dictionary({{"ResultType", result}}));
        return;
    }
    selectChannel(channel.key);
    postChanged(channel);
}

void QuickLinkCategoryCollection::channelDataOnUnselected(ChannelData& channel) {
    if (selectedCount() == 0 || !channel.isSelected) return;
    unselectChannel(channel.key);
    NavDataManager::getInstance()->deleteNavData(
        platform::Value::dictionary({{"url", channel.url}, {"title", channel.title}}), kQuickLinkCategory);
    postChanged(channel);
}

}  // namespace browser

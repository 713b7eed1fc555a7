/*
 * Keeps the list of download items in step with their database rows and folders, and passes each
 * change on to the delegates. New items get a free name and a folder in adopt and then go to the
 * store; the list itself is edited only in WVDBOpeation, when the store reports a load, insert or
 * delete. Item changes come in through VDDataChange, which stores them before telling anyone.
 * LMVideoDownLoadEntry sits on top, choosing the kind of item from the address and starting it.
 */
#include "browser/webvideo/LMVideoDownloadDataManager.h"

#include <algorithm>

#include "browser/shell/LMHelper.h"
#include "browser/shell/categories/DigestCategories.h"
#include "browser/webvideo/StatusBarToast.h"
#include "platform/base/AsciiText.h"
#include "platform/base/Format.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Singletons.h"

namespace browser {

namespace {

std::string localized(const char* key) { return platform::Bundle::mainBundle()->localizedStringForKey(key); }

// A plain file at the path counts as no folder.
bool folderExists(const std::string& path) {
    bool isDirectory = false;
    return platform::FileManager::defaultManager()->fileExistsAtPath(path, &isDirectory) && isDirectory;
}


}  // namespace

std::shared_ptr<LMVideoDownloadDataManager> LMVideoDownloadDataManager::sharedInstance() {
    return platform::Singletons::get<LMVideoDownloadDataManager>([] {
        auto manager = std::make_shared<LMVideoDownloadDataManager>();
        // Setup is a separate step because weak_from_this gives an empty pointer until make_shared
        // has returned; called in a constructor, it would leave the store without a delegate.
        manager->initialize();
        return manager;
    });
}

void LMVideoDownloadDataManager::initialize() {
    _db = LMWebVideoDownloadDataBase::initWithDBPath(videoPath());
    // The delegate is set before load, since the loaded items reach the list only through the
    // WVDBLoaded report.
    _db->setDelegate(weak_from_this());
    _db->load();
}

std::string LMVideoDownloadDataManager::videoPath() {
    std::string path = LMHelper::sharedInstance()->libraryPath() + "/VideoDownload";
    createVideoDirectory(path);
    return path;
}

void LMVideoDownloadDataManager::createVideoDirectory(const std::string& path) {
    auto files = platform::FileManager::defaultManager();
    bool isDirectory = false;
    if (files->fileExistsAtPath(path, &isDirectory)) {
        if (isDirectory) return;
        files->removeItemAtPath(path);
    }
    files->createDirectoryAtPath(path, false);
}

// Counts upward from index until no folder matches the MD5 of the candidate name. With folders for
// "clip" and "clip(1)" present, a start at 0 returns 2. Index 0 stands for the bare name without a
// number.
int LMVideoDownloadDataManager::createDisplayNameIndex(const std::string& name, int index) const {
    std::string root = videoPath() + "/";
    for (;; ++index) {
        std::string candidate = index == 0 ? name : platform::stringWithFormat("%@(%d)", name, index);
        if (!folderExists(root + StringMD5::md5String(candidate))) return index;
    }
}

std::string LMVideoDownloadDataManager::createDisplayNameWithVideoName(const std::string& name) const {
    int index = createDisplayNameIndex(name, 0);
    return index == 0 ? name : platform::stringWithFormat("%@(%d)", name, index);
}

// The display name is set before documentRoot is read and the folder made. The item is not put in
// the list here: that happens when the store reports WVDBInserted. Its delegate is attached after
// the insert call, so changes made to the item before then do not reach VDDataChange.
std::shared_ptr<VDData> LMVideoDownloadDataManager::adopt(std::shared_ptr<VDData> item,
                                                          const std::string& name) {
    item->setDisplayName(createDisplayNameWithVideoName(name));
    createVideoDirectory(item->documentRoot());
    _db->insertOneVDItem(item);
    item->setDelegate(weak_from_this());
    return item;
}

std::shared_ptr<VDData> LMVideoDownloadDataManager::createVDDataWithDownloadUrl(const std::string& url,
                                                                                const std::string& name) {
    return adopt(VDData::initWithDownloadUrl(url), name);
}

std::shared_ptr<VDData> LMVideoDownloadDataManager::createVDDataWithm3u8DownloadUrl(const std::string& url,
                                                                                    const std::string& name) {
    return adopt(VDData::initWithM3U8DownloadUrl(url), name);
}

void LMVideoDownloadDataManager::serialize() {
    for (const auto& item : _videoDatas) {
        // The play list is written before the row is updated, so the row is stored from the item's
        // state after that step.
        item->serializem3u8();
        _db->updateOneVDItem(item);
    }
}

void LMVideoDownloadDataManager::removeVDData(const std::shared_ptr<VDData>& item) {
    item->pauseDownload();
    _db->deleteOneVDItem(item);
}

void LMVideoDownloadDataManager::removeAllVDdatas() {
    // Works on a copy, because a delete report erases from _videoDatas and would invalidate the
    // iteration if it came during the loop.
    auto items = _videoDatas;
    for (const auto& item : items) removeVDData(item);
}

// Compares addresses, not contents: another object for the same download gives -1.
int LMVideoDownloadDataManager::indexOf(const VDData& item) const {
    for (std::size_t i = 0; i < _videoDatas.size(); ++i)
        if (_videoDatas[i].get() == &item) return static_cast<int>(i);
    return -1;
}

void LMVideoDownloadDataManager::tell(int changeType, const std::shared_ptr<VDData>& item, int row) {
    // The one lock keeps the delegate alive through the three calls, which always come as will
    // change, changed object, did change. The list has already been edited by then, so for a
    // delete the row is the one the item had before it was erased.
    if (auto delegate = _delegate.lock()) {
        delegate->LMVideoDownloadDataManagerWillChange(*this, changeType);
        delegate->LMVideoDownloadDataManagerDidChangeObject(*this, item, row, changeType);
        delegate->LMVideoDownloadDataManagerDidChange(*this, changeType);
    }
}

// Only a finished download or a server error shows a message; other states, such as a pause or a
// network error, leave key null and are stored and passed on silently. The row handed to the
// delegate is -1 when the item is not in the list.
void LMVideoDownloadDataManager::VDDataChange(VDData& item) {
    auto shared = item.shared_from_this();
    _db->updateOneVDItem(shared);
    const char* key = item.downloadStatus() == VDStatusFinished      ? "KLVideo_Download_Finished"
                      : item.downloadStatus() == VDStatusServerError ? "KLVideo_Download_Failure"
                                                                     : nullptr;
    if (key)
        StatusBarToast::showMessage(item.displayName() + platform::stringWithFormat(" %@", localized(key)),
                                    3.0);
    tell(LMVideoDownloadChangeUpdate, shared, indexOf(item));
    if (auto delegate = _dataStatusChangeDelegate.lock())
        delegate->LMVideoDownloadDataManagerDataStatusChange(*this);
}

void LMVideoDownloadDataManager::WVDBOpeation(int code, const std::shared_ptr<VDData>& item,
                                              const std::vector<std::shared_ptr<VDData>>& items) {
    switch (code) {
        case WVDBLoaded:
            for (const auto& loaded : items) {
                loaded->setDelegate(weak_from_this());
                // Each loaded item goes to the front, so a batch A, B, C ends up as C, B, A.
                // Telling the delegate after each single insert keeps row 0 correct for every
                // report.
                _videoDatas.insert(_videoDatas.begin(), loaded);
                tell(LMVideoDownloadChangeInsert, loaded, 0);
            }
            break;
        case WVDBInserted:
            if (!item) break;
            _videoDatas.insert(_videoDatas.begin(), item);
            tell(LMVideoDownloadChangeInsert, item, 0);
            break;
        case WVDBDeleted: {
            if (!item) break;
            // The row must be found before the erase. Cleanup and detaching run even for an item
            // that is not in the list; only the erase and the report need a row.
            int row = indexOf(*item);
            item->cleanup();
            item->setDelegate({});
            if (row < 0) break;
            _videoDatas.erase(_videoDatas.begin() + row);
            tell(LMVideoDownloadChangeDelete, item, row);
            break;
        }
        case WVDBFailed:
            // An item the store could not take: no row and no list entry know its folder, so the download
            // stops and the folder goes.
            if (item && item->primaryKey() == -1 && indexOf(*item) < 0) {
                // Detached before the pause, so a status change caused by pausing does not come
                // back to VDDataChange and try to update a row that was never stored.
                item->setDelegate({});
                item->pauseDownload();
                item->cleanup();
                StatusBarToast::showMessage(
                    item->displayName() +
                        platform::stringWithFormat(" %@", localized("KLVideo_Download_Failure")),
                    3.0);
            }
            break;
        default:
            break;
    }
}

bool LMVideoDownLoadEntry::downloadFromUrl(const std::string& url, const std::string& name) {
    // The lower-case copy serves only the suffix test, so "LIST.M3U8" matches while the item keeps
    // the address as given. An address with a query after the suffix starts as a plain item; the
    // engine can still switch its type from the reply headers.
    std::string lower = platform::asciiLower(url);
    auto manager = LMVideoDownloadDataManager::sharedInstance();
    auto item = lower.ends_with(".m3u8") || lower.ends_with(".m3u")
                    ? manager->createVDDataWithm3u8DownloadUrl(url, name)
                    : manager->createVDDataWithDownloadUrl(url, name);
    // A new item must still be in its initial state to be started; with any other status the
    // caller gets false and no download begins.
    if (item->downloadStatus() != VDStatusNew) return false;
    item->downLoad();
    return true;
}

}  // namespace browser

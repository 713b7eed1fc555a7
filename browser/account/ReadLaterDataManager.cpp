/*
 * Holds the list twice over: a vector for display order and a map keyed by URL digest, both
 * pointing at the same item objects, so a status set through the map shows in the list. Changes
 * are made under _listLock and then reach changed(), which posts the notification and starts a
 * detached writer thread. Setting a new file path loads that file through updateDataList().
 * Running writers are counted in a shared Writers block, and both reading the file and destruction
 * wait for that count to reach zero.
 */
#include "browser/account/ReadLaterDataManager.h"

#include <system_error>
#include <thread>

#include "platform/base/Digest.h"
#include "platform/base/Log.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

namespace browser {

namespace {
// Built on first use; the language guarantees a single initialisation even when a writer thread
// logs first.
const platform::log::Logger& logger() {
    static const platform::log::Logger l("readlater");
    return l;
}
}  // namespace

ReadLaterDataManager::ReadLaterDataManager() {
    auto type = platform::UserDefaults::standardUserDefaults()->objectForKey(keyReadLaterCollectionType);
    _collectionType = type.isNumber() ? type.intValue() : 0;
}

ReadLaterDataManager::~ReadLaterDataManager() { waitUntilWritten(); }

std::string ReadLaterDataManager::digestOf(const std::string& url) {
    return platform::Digest::hex(platform::DigestAlgorithm::MD5, url);
}

void ReadLaterDataManager::setFilePath(const std::string& path) {
    if (path == _filePath) return;
    _filePath = path;
    readLaterReadFromFile();
}

void ReadLaterDataManager::setCollectionType(int type) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setInteger(type, keyReadLaterCollectionType);
    defaults->synchronize();
    _collectionType = type;
}

ReadLaterDataManager::Item ReadLaterDataManager::itemWithUrl(const std::string& url) const {
    auto it = _dataMap.find(digestOf(url));
    return it == _dataMap.end() ? nullptr : it->second;
}

// The store keeps its own object, so the caller's item and the listed one stay separate. txtUrl
// takes the URL and localMark becomes 0, whatever the source held.
ReadLaterDataManager::Item ReadLaterDataManager::copyForStore(const ReadLaterItemData& source) const {
    auto item = std::make_shared<ReadLaterItemData>();
    item->title = source.title;
    item->url = source.url;
    item->type = source.type;
    item->status = source.status;
    item->addTime = source.addTime;
    item->txtUrl = source.url;
    item->localMark = 0;
    return item;
}

bool ReadLaterDataManager::addOneItem(const Item& item) {
    if (!item || _dataMap.count(digestOf(item->url))) return false;
    auto stored = copyForStore(*item);
    {
        std::lock_guard<std::mutex> lock(_listLock);
        _dataList.insert(_dataList.begin(), stored);
        _dataMap[digestOf(stored->url)] = stored;
    }
    changed();
    return true;
}

bool ReadLaterDataManager::deleteOneItemByUrl(const std::string& url) {
    if (url.empty()) return false;
    auto key = digestOf(url);
    if (auto it = _dataMap.find(key); it != _dataMap.end()) {
        std::lock_guard<std::mutex> lock(_listLock);
        // Keeps the pointer past the erase of the map entry, because the list is searched by item
        // pointer, not by URL.
        auto item = it->second;
        _dataMap.erase(it);
        std::erase(_dataList, item);
    }
    changed();
    return true;
}

bool ReadLaterDataManager::setStatusOfItemByUrl(const std::string& url, int status) {
    if (url.empty()) return false;
    if (auto item = itemWithUrl(url)) {
        std::lock_guard<std::mutex> lock(_listLock);
        item->status = status;
    }
    changed();
    return true;
}

bool ReadLaterDataManager::updateItemDataByUrl(const std::string& url, const ReadLaterItemData& data) {
    if (auto item = itemWithUrl(url)) {
        std::lock_guard<std::mutex> lock(_listLock);
        *item = data;
    }
    changed();
    return true;
}

// `list` must not be the reference from dataList(): the clear would empty it before it is copied.
// Null entries are skipped.
void ReadLaterDataManager::updateDataList(const List& list) {
    {
        std::lock_guard<std::mutex> lock(_listLock);
        _dataMap.clear();
        _dataList.clear();
        _dataList.reserve(list.size());
        for (const auto& source : list) {
            if (!source) continue;
            auto item = copyForStore(*source);
            _dataList.push_back(item);
            // A URL listed twice stays twice in the list; the map keeps the later one.
            _dataMap[digestOf(item->url)] = item;
        }
    }
    changed();
}

void ReadLaterDataManager::cleanUpDataListInMemory() {
    {
        std::lock_guard<std::mutex> lock(_listLock);
        _dataMap.clear();
        _dataList.clear();
    }
    // Posts directly instead of calling changed(), which would overwrite the saved file with an
    // empty array.
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        KSBrowserReadLaterDataChangeNotification);
}

ReadLaterDataManager::List ReadLaterDataManager::getDataListNotRead() const {
    List out;
    for (const auto& item : _dataList)
        if (item->status == 0) out.push_back(item);
    return out;
}

ReadLaterDataManager::List ReadLaterDataManager::getDataListRead() const {
    List out;
    for (const auto& item : _dataList)
        if (item->status == 1) out.push_back(item);
    return out;
}

// Statuses 1, 0, 2, 0 come back as 0, 0, 1, with the display order kept inside each group.
ReadLaterDataManager::List ReadLaterDataManager::getDataListSeparatedByStatus() const {
    List out = getDataListNotRead();
    auto read = getDataListRead();
    out.insert(out.end(), read.begin(), read.end());
    return out;
}

// False means the list in memory was left as it was: no path, no readable array, or an empty one.
// After a successful read the items are also written back, since updateDataList() ends in
// changed().
bool ReadLaterDataManager::readLaterReadFromFile() {
    if (_filePath.empty()) return false;
    // Running writers go first, or the file could be read before their writes.
    waitUntilWritten();
    auto root = platform::PropertyList::readFile(_filePath);
    if (!root || !root->isArray() || root->size() == 0) return false;
    List items;
    for (const auto& entry : *root->arrayValue())
        if (auto item = ReadLaterItemData::itemDataFromDictionay(entry)) items.push_back(item);
    updateDataList(items);
    return true;
}

bool ReadLaterDataManager::readLaterWriteToFile() {
    if (_filePath.empty()) return true;
    // A writer keeps the path from its start but reads the list when it runs. One started before a
    // path change must therefore finish before the new file's items replace the list;
    // readLaterReadFromFile() waits for that.
    std::string path = _filePath;
    auto writers = _writers;
    {
        std::lock_guard<std::mutex> lock(writers->mutex);
        // Counted before the thread exists, or a wait right after this call could see zero while a
        // write is still to come.
        ++writers->running;
    }
    // Owns a share of Writers, because the store may be destroyed once the count is zero, while
    // this thread is still unlocking the mutex.
    auto ended = [writers] {
        std::lock_guard<std::mutex> lock(writers->mutex);
        --writers->running;
        writers->ended.notify_all();
    };
    // The store outlives its writers: it waits for them before it goes.
    auto write = [this, path, ended] {
        {
            std::lock_guard<std::mutex> lock(_listLock);
            platform::Value array = platform::Value::array();
            for (const auto& item : _dataList)
                if (auto d = item->dictionaryForReadLaterItemData()) array.append(std::move(*d));
            std::string error;
            if (!platform::PropertyList::writeFile(array, path, platform::PropertyList::Format::XML, &error))
                logger().warn("read-later list not written: {}", error);
        }
        // Runs after the list lock is released: the store, and _listLock with it, may go as soon
        // as the count is zero.
        ended();
    };
    try {
        std::thread(write).detach();
    } catch (const std::system_error& e) {
        logger().warn("read-later list not written: no writer thread ({})", e.what());
        // No thread will lower the count in this case; left raised, it would block
        // waitUntilWritten() forever.
        ended();
    }
    return true;
}

// Must not be called with _listLock held: a writer needs that lock to finish, so each side would
// wait for the other.
void ReadLaterDataManager::waitUntilWritten() {
    std::unique_lock<std::mutex> lock(_writers->mutex);
    _writers->ended.wait(lock, [this] { return _writers->running == 0; });
}

void ReadLaterDataManager::changed() {
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        KSBrowserReadLaterDataChangeNotification);
    readLaterWriteToFile();
}

}  // namespace browser

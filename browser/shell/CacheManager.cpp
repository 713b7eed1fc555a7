/*
 * Keeps each named cache in a current folder under the caches directory and clears a cache by
 * switching it to a new folder, then deleting the old ones. The map from cache name to current
 * folder is held in memory and saved to cachePath.plist, so the choice outlasts a restart.
 * clearAllCache switches folders on the calling thread and leaves the slower deletion to an
 * operation queue. Code that uses a cache learns of the switch by notification and asks
 * getCurrentCachePath for the new place.
 */
#include "browser/shell/CacheManager.h"

#include <cstdlib>
#include <limits>

#include "browser/shell/utilities/CommonUtility.h"
#include "platform/base/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Singletons.h"

namespace browser {

std::shared_ptr<CacheManager> CacheManager::getInstance() { return platform::Singletons::get<CacheManager>(); }

CacheManager::CacheManager() {
    _diskCachesPath = platform::FileManager::cachesDirectory();
    _diskCachePathPlist = _diskCachesPath + "/cachePath.plist";
    auto fm = platform::FileManager::defaultManager();
    auto bundle = platform::Bundle::mainBundle();
    // The shipped map is copied only when none exists yet, so the folders chosen in earlier runs
    // are not reset.
    if (!fm->fileExistsAtPath(_diskCachePathPlist)) {
        fm->createDirectoryAtPath(_diskCachesPath, true);
        std::string shipped = bundle->pathForResource("cachePath", "plist", "utilities-ios-sdk.bundle");
        if (!shipped.empty()) fm->copyItemAtPath(shipped, _diskCachePathPlist);
    }
    if (auto dict = platform::PropertyList::readDictionaryFile(_diskCachePathPlist))
        _curCachePathDict = *dict->dictionaryValue();
    _operationQueue = platform::OperationQueue::create("CacheManager", 3);
    std::string settings = bundle->pathForResource("cacheSetting", "plist", "utilities-ios-sdk.bundle");
    _cacheSettingDict = platform::PropertyList::readDictionaryFile(settings).value_or(platform::Value());
}

// A cache missing from the map uses its own name as folder, which also covers a map that couldn't
// be read.
std::string CacheManager::getCurrentCachePath(const std::string& name) const {
    auto it = _curCachePathDict.find(name);
    std::string folder = it == _curCachePathDict.end() ? name : it->second.stringValue();
    return _diskCachesPath + "/" + folder;
}

// Counts the folder name up: "HIURLCache" gives "HIURLCache_0", and "HIURLCache_4" gives
// "HIURLCache_5". Anything after a second underscore is dropped, so "a_7_x" gives "a_8". The
// largest counter goes back to 0 instead of overflowing.
std::string CacheManager::nextFolderName(const std::string& folderName) {
    if (folderName.empty()) return {};
    std::size_t bar = folderName.find('_');
    if (bar == std::string::npos) return folderName + "_0";
    std::string base = folderName.substr(0, bar);
    std::string rest = folderName.substr(bar + 1);
    std::string counter = rest.substr(0, rest.find('_'));
    long long value = std::atoll(counter.c_str());
    long long next = value == std::numeric_limits<long long>::max() ? 0 : value + 1;
    return base + "_" + std::to_string(next);
}

// Takes the current folder's name, not a path. The map key is the part before the first
// underscore, so a cache name must not contain one. An empty name changes nothing.
void CacheManager::updateCurrentCachePath(const std::string& folderName) {
    std::string next = nextFolderName(folderName);
    if (next.empty()) return;
    std::string base = next.substr(0, next.find('_'));
    auto fm = platform::FileManager::defaultManager();
    std::string path = _diskCachesPath + "/" + next;
    if (!fm->fileExistsAtPath(path)) fm->createDirectoryAtPath(path, true);
    _curCachePathDict[base] = next;
    saveCachePath();
    // Sent last, when the folder exists and the map points to it, so an observer that asks for the
    // path gets the new one. It carries the cache name, not the folder name.
    platform::NotificationCenter::defaultCenter()->postNotificationName(kCurrentCachePathChangedNotification,
                                                                        std::make_shared<std::string>(base));
}

bool CacheManager::saveCachePath() const {
    return platform::PropertyList::writeFile(platform::Value(_curCachePathDict), _diskCachePathPlist);
}

// Matches by the start of the name: "HIURLCache" finds that folder as well as "HIURLCache_0". An
// empty prefix would match everything in the directory.
std::vector<std::string> CacheManager::cachePathList(const std::string& prefix) const {
    std::vector<std::string> names;
    for (const std::string& name : CommonUtility::getPackageListFromDirectory(_diskCachesPath))
        if (name.rfind(prefix, 0) == 0) names.push_back(name);
    return names;
}

std::size_t CacheManager::cachePathCount(const std::string& prefix) const { return cachePathList(prefix).size(); }

void CacheManager::clearAllCache() {
    ++_clearCount;
    // Deletions cancelled here aren't lost: their folders still exist, so the count below exceeds
    // 1 and they are queued again.
    _operationQueue->cancelAllOperations();
    // Without a limit in the settings it is 0, so every pass moves both caches to fresh folders.
    long long limit = _cacheSettingDict["MaxCacheItemCount"].integerValue();
    for (const char* name : {"KestoURLCache", "HIURLCache"}) {
        std::string current = getCurrentCachePath(name);
        auto index = platform::PropertyList::readDictionaryFile(current + "/cacheInfo.plist");
        // A missing index counts as 0 entries. With a limit of 100, 99 entries keep the folder and
        // 100 replace it.
        long long entries = index ? static_cast<long long>((*index)["sizes"].size()) : 0;
        bool full = entries >= limit;
        if (full) updateCurrentCachePath(current.substr(current.rfind('/') + 1));
        // Even a cache that isn't full gets a deletion when older folders are left over from
        // before.
        if (full || cachePathCount(name) > 1) {
            std::string cache = name;
            // Read after the possible switch, so it names the new folder. The block gets copies of
            // both names and doesn't touch the map from the queue.
            std::string keep = getCurrentCachePath(name);
            keep = keep.substr(keep.rfind('/') + 1);
            std::weak_ptr<CacheManager> weak = getInstance();
            _operationQueue->addOperationWithBlock([weak, cache, keep] {
                if (auto self = weak.lock()) self->deleteFoldersExcept(cache, keep);
            });
        }
    }
}

// Deletes the old folders at once on the calling thread and keeps the current one, with no switch
// to a new folder.
void CacheManager::clearCacheInternal(const std::string& name) {
    std::string current = getCurrentCachePath(name);
    deleteFoldersExcept(name, current.substr(current.rfind('/') + 1));
}

void CacheManager::deleteFoldersExcept(const std::string& name, const std::string& currentName) {
    platform::log::info("clear {} cache start", name);
    auto fm = platform::FileManager::defaultManager();
    for (const std::string& folder : cachePathList(name)) {
        // Compares bare folder names, so currentName must come without its path; a full path would
        // match nothing and the current folder would be deleted too.
        if (folder == currentName) continue;
        platform::log::info("clear {} cache start", folder);
        fm->removeItemAtPath(_diskCachesPath + "/" + folder);
        platform::log::info("clear {} cache end", folder);
    }
    platform::log::info("clear {} cache end", name);
}

}  // namespace browser

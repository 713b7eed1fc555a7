#pragma once
// The folders of the named disk caches under the caches folder: each cache's current folder is recorded in
// "cachePath.plist"; a cache whose current folder holds "MaxCacheItemCount" entries moves to a fresh folder
// ("<name>_<counter>"), and its old folders are deleted on a background queue.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Value.h"

namespace platform {
class OperationQueue;
}

namespace browser {

inline constexpr const char* kCurrentCachePathChangedNotification = "CurrentCachePathChanged";

class CacheManager {
public:
    static std::shared_ptr<CacheManager> getInstance();
    static std::shared_ptr<CacheManager> sharedInstance() { return getInstance(); }
    CacheManager();

    // The full path of the cache's current folder.
    std::string getCurrentCachePath(const std::string& name) const;
    // Moves the cache of the folder name to its next folder and posts the change.
    void updateCurrentCachePath(const std::string& folderName);
    // The rotation and clean-up pass over the two URL caches.
    void clearAllCache();
    // Deletes the cache's folders other than its current one.
    void clearCacheInternal(const std::string& name);
    std::size_t cachePathCount(const std::string& prefix) const;
    std::vector<std::string> cachePathList(const std::string& prefix) const;
    bool saveCachePath() const;
    // The next folder name of a folder name ("HIURLCache" → "HIURLCache_0", "_9" → "_10", the largest
    // counter wraps to 0); "" for an empty name.
    static std::string nextFolderName(const std::string& folderName);

    const std::string& diskCachesPath() const { return _diskCachesPath; }
    const platform::Value& cacheSettingDict() const { return _cacheSettingDict; }
    void setCacheSettingDict(platform::Value settings) { _cacheSettingDict = std::move(settings); }
    std::shared_ptr<platform::OperationQueue> operationQueue() const { return _operationQueue; }
    int clearCount() const { return _clearCount; }

private:
    void deleteFoldersExcept(const std::string& name, const std::string& currentName);

    std::string _diskCachesPath;
    std::string _diskCachePathPlist;
    platform::Value::Dictionary _curCachePathDict;
    platform::Value _cacheSettingDict;
    std::shared_ptr<platform::OperationQueue> _operationQueue;
    int _clearCount = 0;
};

}  // namespace browser

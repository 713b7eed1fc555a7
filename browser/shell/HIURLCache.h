#pragma once
// The URL data cache: the bytes of any resource stored under the MD5 of its URL in the cache's current
// folder, with an index ("cacheInfo.plist", binary) of sizes, last accesses and image scales. Writes run
// one after another on an I/O queue; reads go through the index. Above the capacity the least recently
// used entries are evicted. Follows its folder when CacheManager moves it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Data.h"
#include "platform/base/Date.h"
#include "platform/base/Value.h"

namespace platform {
class Operation;
class OperationQueue;
class Timer;
}  // namespace platform

namespace browser {

class HIURLCache : public std::enable_shared_from_this<HIURLCache> {
public:
    static constexpr std::uint64_t kSharedCapacity = 2147483648ULL;
    // The process-wide cache (2 GiB) in CacheManager's "HIURLCache" folder.
    static std::shared_ptr<HIURLCache> sharedHIURLCache();
    static std::string defaultCachePath();
    static std::string cacheKeyForURL(const std::string& url);

    // Parses the three HTTP date forms; nullopt when none matches.
    static std::optional<platform::Date> dateFromHttpDateString(const std::string& text);
    // When a response with these headers and status may be used until; nullopt when not cacheable.
    static std::optional<platform::Date> expirationDateFromHeaders(const platform::Value& headers, int statusCode);

    HIURLCache(std::uint64_t capacity, std::string diskPath);
    ~HIURLCache();

    // Queues the write; an empty URL or data at the capacity or above is ignored.
    void storeData(const platform::Data& data, const std::string& url);
    std::optional<platform::Data> cachedDataForURL(const std::string& url);
    // Whether the entry file exists (the index is not consulted).
    bool isCached(const std::string& url) const;
    std::string getCachePathWithURL(const std::string& url) const;
    std::string getCachePath() const;
    void createDiskCachePath() const;
    void saveCachedImageScale(float scale, const std::string& url);
    float getCachedImageScaleWithUrl(const std::string& url);
    void removeCachedDataForURL(const std::string& url);
    void removeCachedDataForCachedKeys(const std::vector<std::string>& keys);
    // Evicts least recently used entries until the usage is within the capacity.
    void balanceDiskUsage();
    // Deletes every entry (on the I/O queue).
    void flushCache();
    std::uint64_t currentDiskUsage();
    std::uint64_t diskCapacity() const { return _diskCapacity; }
    void setDiskCapacity(std::uint64_t capacity) { _diskCapacity = capacity; }

    // Saves the index when it changed and the usage is within the capacity (every 5 s while an index is
    // loaded); it never evicts.
    void periodicMaintenance();
    void saveCacheInfo();
    // Waits until the queued writes are done (tests and shutdown).
    void waitUntilIdle();
    // The serial queue every disk write of the cache runs on.
    std::shared_ptr<platform::OperationQueue> ioQueue() const { return _ioQueue; }

private:
    void storeToDisk(const platform::Data& data, const std::string& url);
    void cleanCache();
    void onCurrentCachePathChanged();
    // Loads the index when needed; call with _indexMutex held.
    platform::Value::Dictionary& index();
    void removeKeysLocked(const std::vector<std::string>& keys);
    void dropIndex();

    std::uint64_t _diskCapacity;
    mutable std::mutex _pathMutex;
    std::string _diskCachePath;
    std::recursive_mutex _indexMutex;
    std::optional<platform::Value::Dictionary> _diskCacheInfo;
    bool _diskCacheInfoDirty = false;
    std::uint64_t _diskCacheUsage = 0;
    std::shared_ptr<platform::OperationQueue> _ioQueue;
    std::shared_ptr<platform::Timer> _periodicMaintenanceTimer;
    // The index save the maintenance queued last (the maintenance runs on the main loop only).
    std::shared_ptr<platform::Operation> _periodicMaintenanceOperation;
};

}  // namespace browser

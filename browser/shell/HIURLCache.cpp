/*
 * Keeps resource bytes as one file per URL beside a property-list index, and works out HTTP expiry
 * dates for callers. storeData queues storeToDisk, which writes the file, then enters it in the
 * index and saves that; cachedDataForURL looks the entry up in the same index and refreshes its
 * access date, by which balanceDiskUsage later picks what to evict. The index is loaded on first
 * need and guarded by _indexMutex; _pathMutex guards just the folder path and is taken inside
 * _indexMutex, not around it. A flush or a folder change discards the loaded index, and the next
 * access reads it again.
 */
#include "browser/shell/HIURLCache.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "browser/shell/CacheManager.h"
#include "browser/shell/utilities/Tools.h"
#include "platform/base/DateFormatter.h"
#include "platform/base/Log.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/WallClock.h"

namespace browser {

namespace {

// Has no "factor" section; saveCachedImageScale adds that through sub when the first scale is
// saved.
platform::Value::Dictionary freshIndex() {
    return {{"diskUsage", platform::Value(0)},
            {"accesses", platform::Value(platform::Value::Dictionary{})},
            {"sizes", platform::Value(platform::Value::Dictionary{})}};
}

// Creates the section when the key is missing and replaces a value of another type, so an index
// file that lacks a section can still be used. The reference points into the index itself, so use
// it only while _indexMutex is held.
platform::Value::Dictionary& sub(platform::Value::Dictionary& index, const char* key) {
    platform::Value& value = index[key];
    if (!value.isDictionary()) value = platform::Value(platform::Value::Dictionary{});
    return *value.dictionaryValue();
}

}  // namespace

std::shared_ptr<HIURLCache> HIURLCache::sharedHIURLCache() {
    return platform::Singletons::get<HIURLCache>(
        [] { return std::make_shared<HIURLCache>(kSharedCapacity, defaultCachePath()); });
}

std::string HIURLCache::defaultCachePath() { return CacheManager::getInstance()->getCurrentCachePath("HIURLCache"); }

std::string HIURLCache::cacheKeyForURL(const std::string& url) { return Tools::MD5Encode(url); }

HIURLCache::HIURLCache(std::uint64_t capacity, std::string diskPath)
    : _diskCapacity(capacity), _diskCachePath(std::move(diskPath)) {
    _ioQueue = platform::OperationQueue::create("HIURLCache", 1);
    // No shared_ptr owns the object during construction, so weak_from_this would be empty here and
    // the observer captures a bare this. Registering this as the owner lets the destructor take
    // the observer off again.
    platform::NotificationCenter::defaultCenter()->addObserver(
        kCurrentCachePathChangedNotification, nullptr,
        [this](const platform::Notification& note) {
            auto name = note.objectAs<std::string>();
            if (name && *name == "HIURLCache") onCurrentCachePathChanged();
        },
        this);
}

// The observer goes first because its callback holds a bare this. Queued work is then cancelled
// and a running operation waited for before the members go away.
HIURLCache::~HIURLCache() {
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    _ioQueue->cancelAllOperations();
    _ioQueue->waitUntilAllOperationsAreFinished();
    if (_periodicMaintenanceTimer) _periodicMaintenanceTimer->invalidate();
}

std::string HIURLCache::getCachePath() const {
    std::lock_guard<std::mutex> lock(_pathMutex);
    return _diskCachePath;
}

std::string HIURLCache::getCachePathWithURL(const std::string& url) const {
    return getCachePath() + "/" + cacheKeyForURL(url);
}

bool HIURLCache::isCached(const std::string& url) const {
    return platform::FileManager::defaultManager()->fileExistsAtPath(getCachePathWithURL(url));
}

void HIURLCache::createDiskCachePath() const {
    auto fm = platform::FileManager::defaultManager();
    std::string path = getCachePath();
    if (!fm->fileExistsAtPath(path)) fm->createDirectoryAtPath(path, true);
}

// Loads the index file, or starts a fresh index when none can be read, and copies the stored total
// into _diskCacheUsage. That field means something only after this call, so callers come through
// here before they read or change it. The returned reference dies with dropIndex, hence the need
// to keep _indexMutex held while using it.
platform::Value::Dictionary& HIURLCache::index() {
    if (_diskCacheInfo) return *_diskCacheInfo;
    auto file = platform::PropertyList::readDictionaryFile(getCachePath() + "/cacheInfo.plist");
    _diskCacheInfo = file ? *file->dictionaryValue() : freshIndex();
    _diskCacheInfoDirty = false;
    _diskCacheUsage = static_cast<std::uint64_t>((*_diskCacheInfo)["diskUsage"].integerValue());
    // The maintenance timer runs on the main loop, whichever thread loaded the index.
    std::weak_ptr<HIURLCache> weak = weak_from_this();
    // If this block runs at once on the loading thread, it locks _indexMutex a second time, which
    // the recursive mutex allows.
    platform::performOnMainThread(
        [weak] {
            auto self = weak.lock();
            if (!self) return;
            std::lock_guard<std::recursive_mutex> lock(self->_indexMutex);
            // The index may have been dropped, or another load may have set up the timer, before
            // this block got its turn; either way no further timer is wanted.
            if (self->_periodicMaintenanceTimer || !self->_diskCacheInfo) return;
            self->_periodicMaintenanceTimer = platform::Timer::scheduledTimer(5, true, [weak](platform::Timer&) {
                if (auto cache = weak.lock()) cache->periodicMaintenance();
            });
        },
        false);
    return *_diskCacheInfo;
}

void HIURLCache::storeData(const platform::Data& data, const std::string& url) {
    if (url.empty() || data.length() >= _diskCapacity) return;
    // The queued write holds the cache weakly, so pending work does not keep it alive; once the
    // cache is gone the block does nothing.
    std::weak_ptr<HIURLCache> weak = weak_from_this();
    _ioQueue->addOperationWithBlock([weak, data, url] {
        if (auto self = weak.lock()) self->storeToDisk(data, url);
    });
}

// Runs on the I/O queue. The file is written before the index is touched, so a failed write leaves
// sizes and usage as they were. Nothing is evicted here, so the usage may rise above the capacity
// until balanceDiskUsage is called.
void HIURLCache::storeToDisk(const platform::Data& data, const std::string& url) {
    std::string key = cacheKeyForURL(url);
    createDiskCachePath();
    std::string path = getCachePath() + "/" + key;
    if (!platform::FileManager::writeToFile(data, path, true)) return;
    auto attributes = platform::FileManager::defaultManager()->attributesOfItemAtPath(path);
    std::uint64_t size = attributes ? attributes->size : data.length();
    {
        std::lock_guard<std::recursive_mutex> lock(_indexMutex);
        platform::Value::Dictionary& info = index();
        platform::Value::Dictionary& sizes = sub(info, "sizes");
        // Storing an address again replaces its size.
        auto old = sizes.find(key);
        // Subtracting at most the current usage keeps the unsigned total from wrapping below zero.
        // With a usage of 1000, replacing an entry of 300 bytes by one of 500 gives 700, then
        // 1200.
        if (old != sizes.end()) _diskCacheUsage -= std::min<std::uint64_t>(_diskCacheUsage, old->second.integerValue());
        _diskCacheUsage += size;
        info["diskUsage"] = platform::Value(static_cast<unsigned long long>(_diskCacheUsage));
        sub(info, "accesses")[key] = platform::Value(platform::WallClock::now());
        sizes[key] = platform::Value(static_cast<unsigned long long>(size));
        _diskCacheInfoDirty = true;
    }
    saveCacheInfo();
}

// An entry counts as cached only when the index lists it and its file can be read, so this can
// return nullopt for a URL whose file isCached finds.
std::optional<platform::Data> HIURLCache::cachedDataForURL(const std::string& url) {
    std::string key = cacheKeyForURL(url);
    std::lock_guard<std::recursive_mutex> lock(_indexMutex);
    platform::Value::Dictionary& info = index();
    platform::Value::Dictionary& accesses = sub(info, "accesses");
    if (!accesses.count(key)) return std::nullopt;
    auto data = platform::FileManager::contentsAtPath(getCachePath() + "/" + key);
    if (!data) return std::nullopt;
    // A read makes the entry recently used. The new date is only marked as unsaved; the periodic
    // maintenance writes it later, which spares a disk write per read.
    accesses[key] = platform::Value(platform::WallClock::now());
    _diskCacheInfoDirty = true;
    return data;
}

void HIURLCache::saveCachedImageScale(float scale, const std::string& url) {
    {
        std::lock_guard<std::recursive_mutex> lock(_indexMutex);
        sub(index(), "factor")[cacheKeyForURL(url)] = platform::Value(scale);
        _diskCacheInfoDirty = true;
    }
    saveCacheInfo();
}

// Returns 0 as long as the index has no "factor" section, that is, before any scale was saved in
// it.
float HIURLCache::getCachedImageScaleWithUrl(const std::string& url) {
    std::lock_guard<std::recursive_mutex> lock(_indexMutex);
    const platform::Value::Dictionary& info = index();
    auto factor = info.find("factor");
    return factor == info.end() ? 0.0f : static_cast<float>(factor->second[cacheKeyForURL(url)].doubleValue());
}

// Removes the size, access date, scale and file of each key; call with _indexMutex held. A key
// without a recorded size counts as 0 bytes but its file is still deleted, so a key listed twice
// is subtracted once. The index is only marked as changed; saving is left to the caller or the
// maintenance.
void HIURLCache::removeKeysLocked(const std::vector<std::string>& keys) {
    platform::Value::Dictionary& info = index();
    auto fm = platform::FileManager::defaultManager();
    std::string folder = getCachePath();
    for (const std::string& key : keys) {
        platform::Value::Dictionary& sizes = sub(info, "sizes");
        auto it = sizes.find(key);
        std::uint64_t size = it == sizes.end() ? 0 : static_cast<std::uint64_t>(it->second.integerValue());
        sizes.erase(key);
        sub(info, "accesses").erase(key);
        if (auto factor = info.find("factor"); factor != info.end() && factor->second.isDictionary())
            factor->second.dictionaryValue()->erase(key);
        fm->removeItemAtPath(folder + "/" + key);
        _diskCacheUsage -= std::min(size, _diskCacheUsage);
        info["diskUsage"] = platform::Value(static_cast<unsigned long long>(_diskCacheUsage));
    }
    _diskCacheInfoDirty = true;
}

void HIURLCache::removeCachedDataForCachedKeys(const std::vector<std::string>& keys) {
    std::lock_guard<std::recursive_mutex> lock(_indexMutex);
    removeKeysLocked(keys);
}

void HIURLCache::removeCachedDataForURL(const std::string& url) {
    removeCachedDataForCachedKeys({cacheKeyForURL(url)});
    saveCacheInfo();
}

// Evicts in order of last access until the excess is covered. With a capacity of 800, a usage of
// 1000 and oldest entries of 150 and 100 bytes, toFree goes from 200 to 50 to 0; both entries go
// and the usage ends at 750.
void HIURLCache::balanceDiskUsage() {
    {
        std::lock_guard<std::recursive_mutex> lock(_indexMutex);
        platform::Value::Dictionary& info = index();
        if (_diskCacheUsage <= _diskCapacity) return;
        std::uint64_t toFree = _diskCacheUsage - _diskCapacity;
        std::vector<std::pair<double, std::string>> byAccess;
        // An entry without a valid date gets 0 and so sorts among the first to be evicted. Equal
        // dates are ordered by key.
        for (const auto& [key, date] : sub(info, "accesses"))
            byAccess.emplace_back(date.date() ? date.date()->timeIntervalSince1970() : 0.0, key);
        std::sort(byAccess.begin(), byAccess.end());
        // The keys are collected first and removed afterwards, because removeKeysLocked erases
        // from the very sizes section this loop reads.
        std::vector<std::string> evicted;
        const platform::Value::Dictionary& sizes = sub(info, "sizes");
        for (const auto& [when, key] : byAccess) {
            if (toFree == 0) break;
            auto it = sizes.find(key);
            std::uint64_t size = it == sizes.end() ? 0 : static_cast<std::uint64_t>(it->second.integerValue());
            // The last evicted entry is often larger than what remains to be freed; the minimum
            // stops toFree at 0 instead of letting it wrap.
            toFree -= std::min(size, toFree);
            evicted.push_back(key);
        }
        removeKeysLocked(evicted);
    }
    saveCacheInfo();
}

void HIURLCache::saveCacheInfo() {
    createDiskCachePath();
    std::lock_guard<std::recursive_mutex> lock(_indexMutex);
    // With no index loaded there is nothing to write, so a save that runs after dropIndex leaves
    // the index file in the current folder alone.
    if (!_diskCacheInfo) return;
    std::string error;
    if (!platform::PropertyList::writeFile(platform::Value(*_diskCacheInfo), getCachePath() + "/cacheInfo.plist",
                                           platform::PropertyList::Format::Binary, &error))
        platform::log::warn("HIURLCache: the index could not be saved: {}", error);
    _diskCacheInfoDirty = false;
}

void HIURLCache::periodicMaintenance() {
    // The save still waiting from the last turn is dropped; a new one is queued only when the index changed
    // and the usage is within the capacity. The maintenance never evicts.
    if (auto pending = std::exchange(_periodicMaintenanceOperation, nullptr)) pending->cancel();
    {
        std::lock_guard<std::recursive_mutex> lock(_indexMutex);
        if (!_diskCacheInfo || _diskCacheUsage > _diskCapacity || !_diskCacheInfoDirty) return;
    }
    std::weak_ptr<HIURLCache> weak = weak_from_this();
    _periodicMaintenanceOperation = _ioQueue->addOperationWithBlock([weak] {
        if (auto self = weak.lock()) self->saveCacheInfo();
    });
}

std::uint64_t HIURLCache::currentDiskUsage() {
    std::lock_guard<std::recursive_mutex> lock(_indexMutex);
    // Called for its side effect: it fills _diskCacheUsage when the index is not loaded yet.
    index();
    return _diskCacheUsage;
}

void HIURLCache::dropIndex() {
    std::lock_guard<std::recursive_mutex> lock(_indexMutex);
    _diskCacheInfo.reset();
    _diskCacheInfoDirty = false;
    _diskCacheUsage = 0;
    // Moving the timer out leaves the member null, so the next load can schedule a new one. The
    // old timer is invalidated on the main thread, where it was scheduled.
    auto timer = std::move(_periodicMaintenanceTimer);
    if (timer) platform::performOnMainThread([timer] { timer->invalidate(); }, false);
}

// Cancels the waiting writes, then queues the deletion. On the serial queue it runs after a write
// already in progress, so that write cannot put its file back afterwards.
void HIURLCache::flushCache() {
    _ioQueue->cancelAllOperations();
    std::weak_ptr<HIURLCache> weak = weak_from_this();
    _ioQueue->addOperationWithBlock([weak] {
        if (auto self = weak.lock()) self->cleanCache();
    });
}

// The folder goes before the index is dropped: in the other order, a reader in between could load
// the old index again from the file still on disk.
void HIURLCache::cleanCache() {
    platform::FileManager::defaultManager()->removeItemAtPath(getCachePath());
    dropIndex();
    createDiskCachePath();
}

// _pathMutex is released before dropIndex takes _indexMutex. Other methods ask for the path while
// holding _indexMutex, so nesting the two the other way round here could deadlock.
void HIURLCache::onCurrentCachePathChanged() {
    {
        std::lock_guard<std::mutex> lock(_pathMutex);
        _diskCachePath = CacheManager::getInstance()->getCurrentCachePath("HIURLCache");
    }
    _ioQueue->cancelAllOperations();
    dropIndex();
}

void HIURLCache::waitUntilIdle() { _ioQueue->waitUntilAllOperationsAreFinished(); }

// ---------------------------------------------------------------- HTTP expiry

std::optional<platform::Date> HIURLCache::dateFromHttpDateString(const std::string& text) {
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    // The asctime form in the middle carries no zone, so the formatter's GMT applies to it. The
    // fixed locale makes the English day and month names parse whatever the device language is.
    for (const char* pattern : {"EEE, dd MMM yyyy HH:mm:ss z", "EEE MMM d HH:mm:ss yyyy", "EEEE, dd-MMM-yy HH:mm:ss z"}) {
        platform::DateFormatter formatter(pattern);
        formatter.setLocale("en_US");
        formatter.setTimeZone("GMT");
        if (auto date = formatter.dateFromString(text)) return date;
    }
    return std::nullopt;
}

std::optional<platform::Date> HIURLCache::expirationDateFromHeaders(const platform::Value& headers, int statusCode) {
    static const int cacheable[] = {200, 203, 300, 301, 302, 307, 410};
    if (std::find(std::begin(cacheable), std::end(cacheable), statusCode) == std::end(cacheable)) return std::nullopt;
    auto header = [&](const char* name) -> const platform::Value* {
        const platform::Value* value = headers.find(name);
        return value && value->isString() ? value : nullptr;
    };
    if (auto* pragma = header("Pragma"); pragma && pragma->stringValue() == "no-cache") return std::nullopt;
    double now = platform::WallClock::now().timeIntervalSince1970();
    // Stands in for the server's clock; without a readable Date header the local time is used.
    double responseDate = now;
    if (auto* date = header("Date")) {
        auto parsed = dateFromHttpDateString(date->stringValue());
        if (parsed) responseDate = parsed->timeIntervalSince1970();
    }
    if (auto* control = header("Cache-Control")) {
        const std::string text = control->stringValue();
        if (text.find("no-store") != std::string::npos) return std::nullopt;
        std::size_t at = text.find("max-age=");
        if (at != std::string::npos) {
            // Skips the 8 characters of "max-age=". When no number follows, end stays at start and
            // the Expires header gets its turn.
            const char* start = text.c_str() + at + 8;
            char* end = nullptr;
            long long seconds = std::strtoll(start, &end, 10);
            if (end != start) {
                if (seconds < 1) return std::nullopt;
                // Counted from the response date: max-age=600 on an answer dated 100 s ago leaves
                // 500 s.
                return platform::Date(responseDate + static_cast<double>(seconds));
            }
        }
    }
    if (auto* expires = header("Expires")) {
        auto parsed = dateFromHttpDateString(expires->stringValue());
        if (!parsed) return std::nullopt;
        // The lifetime is the difference of two server times, added to the local clock, so a wrong
        // device clock does not distort it. Date 12:00 and Expires 12:10 give 10 minutes from now.
        double interval = parsed->timeIntervalSince1970() - responseDate;
        if (interval <= 0) return std::nullopt;
        return platform::Date(now + interval);
    }
    // Temporary redirects are kept only with an explicit lifetime, so they get no estimate.
    if (statusCode == 302 || statusCode == 307) return std::nullopt;
    auto* modified = header("Last-Modified");
    // 7776000 s are 90 days.
    if (!modified) return platform::Date(responseDate + 7776000);
    auto parsed = dateFromHttpDateString(modified->stringValue());
    if (!parsed) return std::nullopt;
    double age = responseDate - parsed->timeIntervalSince1970();
    if (age <= 0) return std::nullopt;
    // A tenth of the time since the last change: a resource modified 10 days before the response
    // is good for about one day.
    return platform::Date(now + age * static_cast<double>(0.1f));
}

}  // namespace browser

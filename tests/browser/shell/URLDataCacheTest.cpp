// The URL data cache on disk: entries and their index, scales, removal, flushing, eviction on request,
// the HTTP expiry helper, and the folder rotation and clean-up of the cache manager.
#include <gtest/gtest.h>

#include "browser/shell/CacheManager.h"
#include "browser/shell/HIURLCache.h"
#include "browser/shell/utilities/Tools.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/WallClock.h"
#include "tests/support/KesuTest.h"

using browser::CacheManager;
using browser::HIURLCache;
using platform::Value;

namespace {

constexpr double kNow = 1796781600.0;

platform::Data bytes(std::size_t length, char fill = 'x') { return platform::Data::fromString(std::string(length, fill)); }

class URLDataCacheTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        platform::WallClock::setVirtualDate(platform::Date(kNow));
        folder = home() + "/cache";
        cache = std::make_shared<HIURLCache>(1000, folder);
    }
    void TearDown() override {
        cache.reset();
        KesuTest::TearDown();
    }

    void store(const std::string& url, std::size_t length) {
        cache->storeData(bytes(length), url);
        cache->waitUntilIdle();
    }

    Value savedIndex() const {
        return platform::PropertyList::readDictionaryFile(folder + "/cacheInfo.plist").value_or(Value());
    }

    static std::vector<std::string> listing(const std::string& path) {
        return platform::FileManager::defaultManager()->contentsOfDirectoryAtPath(path).value_or(std::vector<std::string>{});
    }

    std::string folder;
    std::shared_ptr<HIURLCache> cache;
};

TEST_F(URLDataCacheTest, EntriesAreStoredReadAndCounted) {
    store("http://127.0.0.1/a.png", 300);
    EXPECT_EQ(cache->getCachePathWithURL("http://127.0.0.1/a.png"),
              folder + "/" + browser::Tools::MD5Encode("http://127.0.0.1/a.png"));
    EXPECT_EQ(cache->cachedDataForURL(std::string("http://127.0.0.1/") + "a.png"), bytes(300));
    EXPECT_EQ(cache->currentDiskUsage(), 300u);
    Value index = savedIndex();
    EXPECT_EQ(index["diskUsage"].integerValue(), 300);
    EXPECT_EQ(index["sizes"].size(), 1u);

    // The same address again replaces its size; the usage is not counted twice.
    store("http://127.0.0.1/a.png", 200);
    EXPECT_EQ(cache->currentDiskUsage(), 200u);
    EXPECT_EQ(savedIndex()["diskUsage"].integerValue(), 200);

    // No address, or data at the capacity: not stored.
    store("", 10);
    store("http://127.0.0.1/big", 1000);
    EXPECT_FALSE(cache->isCached("http://127.0.0.1/big"));
    EXPECT_EQ(listing(folder).size(), 2u);  // the entry and the index

    EXPECT_EQ(cache->getCachedImageScaleWithUrl("http://127.0.0.1/a.png"), 0.0f);
    cache->saveCachedImageScale(2.0f, "http://127.0.0.1/a.png");
    EXPECT_EQ(cache->getCachedImageScaleWithUrl("http://127.0.0.1/a.png"), 2.0f);

    cache->removeCachedDataForURL("http://127.0.0.1/a.png");
    EXPECT_FALSE(cache->isCached("http://127.0.0.1/a.png"));
    EXPECT_EQ(cache->currentDiskUsage(), 0u);
    EXPECT_EQ(savedIndex()["sizes"].size(), 0u);
}

// Each store writes the index once its entry is on disk, also while more stores wait behind it: a store that
// then fails (here its entry path is taken by a folder) leaves the entries stored before it indexed on disk.
TEST_F(URLDataCacheTest, EachStoreSavesTheIndexBeforeTheNextStoreRuns) {
    cache->createDiskCachePath();
    ASSERT_TRUE(platform::FileManager::defaultManager()->createDirectoryAtPath(
        cache->getCachePathWithURL("http://127.0.0.1/blocked"), true));
    cache->ioQueue()->setSuspended(true);
    cache->storeData(bytes(30), "http://127.0.0.1/first");
    cache->storeData(bytes(40), "http://127.0.0.1/blocked");
    cache->ioQueue()->setSuspended(false);
    cache->waitUntilIdle();
    Value index = savedIndex();
    EXPECT_EQ(index["sizes"].size(), 1u);
    EXPECT_EQ(index["sizes"][HIURLCache::cacheKeyForURL("http://127.0.0.1/first")].integerValue(), 30);
    EXPECT_EQ(index["diskUsage"].integerValue(), 30);
}

TEST_F(URLDataCacheTest, OnlyIndexedFilesAreRead) {
    cache->createDiskCachePath();
    std::string stray = cache->getCachePathWithURL("http://127.0.0.1/stray");
    ASSERT_TRUE(platform::FileManager::writeToFile(bytes(5), stray, true));
    EXPECT_TRUE(cache->isCached("http://127.0.0.1/stray"));
    EXPECT_EQ(cache->cachedDataForURL("http://127.0.0.1/stray"), std::nullopt);
}

TEST_F(URLDataCacheTest, FlushLeavesAnEmptyFolder) {
    store("http://127.0.0.1/1", 100);
    store("http://127.0.0.1/2", 100);
    cache->flushCache();
    cache->waitUntilIdle();
    EXPECT_TRUE(platform::FileManager::defaultManager()->fileExistsAtPath(folder));
    EXPECT_TRUE(listing(folder).empty());
    EXPECT_EQ(cache->currentDiskUsage(), 0u);
    EXPECT_EQ(cache->cachedDataForURL("http://127.0.0.1/1"), std::nullopt);
}

TEST_F(URLDataCacheTest, MaintenanceSavesWithinTheCapacityAndBalancingEvictsTheLeastRecentlyUsed) {
    for (int i = 0; i < 2; ++i) {
        platform::WallClock::setVirtualDate(platform::Date(kNow + i));
        store("http://127.0.0.1/" + std::to_string(i), 400);
    }
    // Within the capacity a changed index is saved by the maintenance.
    platform::WallClock::setVirtualDate(platform::Date(kNow + 10));
    ASSERT_TRUE(cache->cachedDataForURL("http://127.0.0.1/0"));
    advance(5);  // the maintenance timer
    cache->waitUntilIdle();
    EXPECT_EQ(savedIndex()["accesses"][browser::Tools::MD5Encode("http://127.0.0.1/0")].date()->timeIntervalSince1970(),
              kNow + 10);

    // Above the capacity the maintenance neither evicts nor saves.
    platform::WallClock::setVirtualDate(platform::Date(kNow + 20));
    store("http://127.0.0.1/2", 400);
    EXPECT_EQ(cache->currentDiskUsage(), 1200u);
    platform::WallClock::setVirtualDate(platform::Date(kNow + 30));
    ASSERT_TRUE(cache->cachedDataForURL("http://127.0.0.1/2"));
    advance(5);
    cache->waitUntilIdle();
    EXPECT_EQ(cache->currentDiskUsage(), 1200u);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(cache->isCached("http://127.0.0.1/" + std::to_string(i))) << i;
    EXPECT_EQ(savedIndex()["accesses"][browser::Tools::MD5Encode("http://127.0.0.1/2")].date()->timeIntervalSince1970(),
              kNow + 20);

    // Balancing, asked for, evicts the least recently used down to the capacity (1 was read least lately).
    cache->balanceDiskUsage();
    EXPECT_EQ(cache->currentDiskUsage(), 800u);
    EXPECT_FALSE(cache->isCached("http://127.0.0.1/1"));
    EXPECT_TRUE(cache->isCached("http://127.0.0.1/0"));
    EXPECT_TRUE(cache->isCached("http://127.0.0.1/2"));
    EXPECT_EQ(savedIndex()["diskUsage"].integerValue(), 800);
}

// Each maintenance turn looks at the index itself and queues a save only for a changed index within the
// capacity; otherwise the I/O queue gets nothing.
TEST_F(URLDataCacheTest, TheMaintenanceQueuesASaveOnlyForAChangedIndexWithinTheCapacity) {
    store("http://127.0.0.1/a", 400);  // saved: unchanged since
    auto io = cache->ioQueue();
    io->setSuspended(true);
    cache->periodicMaintenance();
    EXPECT_EQ(io->operationCount(), 0u);
    ASSERT_TRUE(cache->cachedDataForURL("http://127.0.0.1/a"));  // a read changes the index
    cache->periodicMaintenance();
    EXPECT_EQ(io->operationCount(), 1u);
    io->setSuspended(false);
    cache->waitUntilIdle();

    cache->setDiskCapacity(100);
    ASSERT_TRUE(cache->cachedDataForURL("http://127.0.0.1/a"));
    io->setSuspended(true);
    cache->periodicMaintenance();
    EXPECT_EQ(io->operationCount(), 0u);
    io->setSuspended(false);
}

TEST_F(URLDataCacheTest, HttpExpiry) {
    const std::string date = "Wed, 09 Dec 2026 02:00:00 GMT";  // kNow
    struct Case {
        const char* name;
        int status;
        Value headers;
        std::optional<double> expires;  // seconds after kNow
    };
    const Case cases[] = {
        {"404", 404, Value::dictionary({{"Date", date}}), std::nullopt},
        {"max-age=0", 200, Value::dictionary({{"Date", date}, {"Cache-Control", "max-age=0"}}), std::nullopt},
        {"max-age=60", 200, Value::dictionary({{"Date", date}, {"Cache-Control", "public, max-age=60"}}), 60.0},
        {"no-store", 200, Value::dictionary({{"Cache-Control", "no-store"}}), std::nullopt},
        {"Pragma", 200, Value::dictionary({{"Pragma", "no-cache"}}), std::nullopt},
        {"bare 302", 302, Value::dictionary({{"Date", date}}), std::nullopt},
        {"only Date", 200, Value::dictionary({{"Date", date}}), 7776000.0},
        {"Expires ahead", 200, Value::dictionary({{"Date", date}, {"Expires", "Wed, 09 Dec 2026 03:00:00 GMT"}}), 3600.0},
        {"Expires past", 200, Value::dictionary({{"Date", date}, {"Expires", "Tue, 08 Dec 2026 02:00:00 GMT"}}), std::nullopt},
        {"Last-Modified", 200, Value::dictionary({{"Date", date}, {"Last-Modified", "Sun, 29 Nov 2026 02:00:00 GMT"}}),
         864000.0 * static_cast<double>(0.1f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = HIURLCache::expirationDateFromHeaders(c.headers, c.status);
        ASSERT_EQ(result.has_value(), c.expires.has_value());
        if (result) {
            EXPECT_NEAR(result->timeIntervalSince1970(), kNow + *c.expires, 1e-3);
        }
    }
    EXPECT_TRUE(HIURLCache::dateFromHttpDateString("Wednesday, 09-Dec-26 02:00:00 GMT"));
    EXPECT_TRUE(HIURLCache::dateFromHttpDateString("Wed Dec 9 02:00:00 2026"));
    EXPECT_FALSE(HIURLCache::dateFromHttpDateString("yesterday"));
}

TEST_F(URLDataCacheTest, FolderRotationNames) {
    struct Case {
        const char* from;
        const char* to;
    };
    for (Case c : {Case{"HIURLCache", "HIURLCache_0"}, Case{"HIURLCache_9", "HIURLCache_10"},
                   Case{"HIURLCache_9223372036854775807", "HIURLCache_0"}, Case{"", ""}}) {
        EXPECT_EQ(CacheManager::nextFolderName(c.from), c.to) << c.from;
    }
}

TEST_F(URLDataCacheTest, TheCleanUpPassRotatesFullCachesAndDeletesOldFolders) {
    auto manager = CacheManager::getInstance();
    auto shared = HIURLCache::sharedHIURLCache();
    std::string caches = manager->diskCachesPath();
    EXPECT_EQ(HIURLCache::defaultCachePath(), caches + "/HIURLCache");
    manager->setCacheSettingDict(Value::dictionary({{"MaxCacheItemCount", 2}}));
    auto pass = [&] {
        manager->clearAllCache();
        manager->operationQueue()->waitUntilAllOperationsAreFinished();
    };

    // One entry, one folder: nothing moves.
    shared->storeData(bytes(10), "http://127.0.0.1/p1");
    shared->waitUntilIdle();
    pass();
    EXPECT_EQ(manager->cachePathList("HIURLCache"), std::vector<std::string>{"HIURLCache"});

    // At the limit: a fresh folder, the cache follows it, the next pass deletes the old folder.
    shared->storeData(bytes(10), "http://127.0.0.1/p2");
    shared->waitUntilIdle();
    pass();
    EXPECT_EQ(manager->getCurrentCachePath("HIURLCache"), caches + "/HIURLCache_0");
    EXPECT_EQ(shared->getCachePath(), caches + "/HIURLCache_0");
    EXPECT_EQ(shared->cachedDataForURL("http://127.0.0.1/p1"), std::nullopt);
    EXPECT_EQ(manager->cachePathList("HIURLCache"), std::vector<std::string>{"HIURLCache_0"});
    auto saved = platform::PropertyList::readDictionaryFile(caches + "/cachePath.plist");
    EXPECT_EQ((*saved)["HIURLCache"].stringValue(), "HIURLCache_0");

    // A stray older folder is deleted by the next pass; the current one stays.
    ASSERT_TRUE(platform::FileManager::defaultManager()->createDirectoryAtPath(caches + "/HIURLCache_old", true));
    pass();
    EXPECT_EQ(manager->cachePathList("HIURLCache"), std::vector<std::string>{"HIURLCache_0"});

    // Without a limit in the settings the limit is 0: every pass moves both caches on and deletes the old
    // folders.
    manager->setCacheSettingDict(Value::dictionary());
    pass();
    EXPECT_EQ(manager->getCurrentCachePath("HIURLCache"), caches + "/HIURLCache_1");
    EXPECT_EQ(manager->cachePathList("HIURLCache"), std::vector<std::string>{"HIURLCache_1"});
    pass();
    EXPECT_EQ(manager->cachePathList("HIURLCache"), std::vector<std::string>{"HIURLCache_2"});
}

}  // namespace

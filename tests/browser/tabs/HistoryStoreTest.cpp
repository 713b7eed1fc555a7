// The history store: one row per address and day with a visit count per address, suggestions, the
// most-visited list's visit records, weights and ranking, the preset after a purge, and the import of the
// older application's store.
#include <gtest/gtest.h>

#include "browser/shell/LMHelper.h"
#include "browser/shell/categories/DateHelper.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SQLiteDatabase.h"
#include "platform/foundation/WallClock.h"
#include "tests/browser/tabs/BrowserFixture.h"
#include "tests/browser/tabs/HistoryStoreProbe.h"

using namespace browser;

namespace {

// 2026-12-09 10:00 in Shanghai (UTC+8).
constexpr double kMorning = 1796781600.0;
constexpr double kHour = 3600;

class HistoryStoreTest : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        platform::WallClock::setTimeZone("Asia/Shanghai");
        platform::WallClock::setVirtualDate(platform::Date(kMorning));
    }

    static LMHistoryItem visit(const std::string& href, double at, int source = 1,
                               const std::string& title = "T") {
        LMHistoryItem item;
        item.href = href;
        item.title = title;
        item.host = platform::URL::URLWithString(href)->host();
        item.domain = item.host;
        item.date = platform::Date(at);
        item.source = source;
        return item;
    }

    // (href, count) of every collection row.
    static std::vector<std::pair<std::string, long long>> collection() {
        waitForHistoryWork();
        std::vector<std::pair<std::string, long long>> rows;
        auto db = platform::SQLiteDatabase::open(LMWebHost::historyCollectionDatabasePath(), false);
        auto statement = db->prepare("SELECT href, count FROM history ORDER BY id");
        while (statement->step() == platform::SQLiteStatement::kRow)
            rows.emplace_back(*statement->columnText(0), statement->columnInt64(1));
        return rows;
    }

    static void writeList(const std::vector<platform::Value>& entries) {
        LMWebHost::writeMostVisitList(entries);
    }

    struct SearchProbe : LMWebHostHistoryDelegate {
        std::optional<std::vector<LMHistoryItem>> results;
        std::string key;
        void onHistorySearchResult(const std::vector<LMHistoryItem>& r, const std::string& k) override {
            results = r;
            key = k;
        }
    };
    std::vector<LMHistoryItem> search(const std::string& text) {
        auto probe = std::make_shared<SearchProbe>();
        LMWebHost::sharedInstance()->historiesContain(text, probe);
        waitForHistoryWork();
        EXPECT_TRUE(runUntil([&] { return probe->results.has_value(); }, 5));
        EXPECT_EQ(probe->key, text);
        return probe->results.value_or(std::vector<LMHistoryItem>{});
    }

    struct MostVisitProbe : LMWebHostMostVisitDelegate {
        std::optional<std::vector<LMMostVisitItem>> items;
        void onMostVisitLoaded(const std::vector<LMMostVisitItem>& i) override { items = i; }
    };
    std::vector<LMMostVisitItem> ranked() {
        auto probe = std::make_shared<MostVisitProbe>();
        LMWebHost::sharedInstance()->loadMostVisits(probe);
        waitForHistoryWork();
        EXPECT_TRUE(runUntil([&] { return probe->items.has_value(); }, 5));
        return probe->items.value_or(std::vector<LMMostVisitItem>{});
    }
};

TEST_F(HistoryStoreTest, VisitsOfOneDayMakeOneRowAndAreCounted) {
    auto host = LMWebHost::sharedInstance();
    for (int i = 0; i < 3; ++i) host->addHistory(visit("http://a.example/", kMorning - 10 + i, 0));
    host->addHistory(visit("http://b.example/", kMorning - 5, 0));
    auto records = storedHistory();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].href, "http://b.example/");  // newest first
    EXPECT_EQ(records[1].href, "http://a.example/");
    EXPECT_EQ(collection(), (std::vector<std::pair<std::string, long long>>{{"http://a.example/", 3},
                                                                            {"http://b.example/", 1}}));
    // Visits without a source leave the most-visited list alone.
    EXPECT_TRUE(storedMostVisits().empty());
}

TEST_F(HistoryStoreTest, AnUntitledVisitStillCountsAsTheDaysRow) {
    auto host = LMWebHost::sharedInstance();
    // The title of a page arrives after its visit is recorded.
    for (int i = 0; i < 3; ++i) host->addHistory(visit("http://late.example/", kMorning - 10 + i, 0, ""));
    host->updateHistoryTitleByHref(visit("http://late.example/", kMorning, 0, "Late"));
    EXPECT_EQ(storedHistory().size(), 1u);
    EXPECT_EQ(collection(), (std::vector<std::pair<std::string, long long>>{{"http://late.example/", 3}}));
}

TEST_F(HistoryStoreTest, ADayIsTheUsersLocalDay) {
    auto host = LMWebHost::sharedInstance();
    // 23:30 on the 9th and 00:30 on the 10th, Shanghai time.
    double lateEvening = kMorning + 13.5 * kHour;
    platform::WallClock::setVirtualDate(platform::Date(lateEvening));
    host->addHistory(visit("http://night.example/", lateEvening, 0));
    waitForHistoryWork();
    platform::WallClock::setVirtualDate(platform::Date(lateEvening + kHour));
    host->addHistory(visit("http://night.example/", lateEvening + kHour, 0));
    EXPECT_EQ(storedHistory().size(), 2u);
    EXPECT_EQ(collection(), (std::vector<std::pair<std::string, long long>>{{"http://night.example/", 2}}));
}

TEST_F(HistoryStoreTest, LoadsRangesSkipEmptyRecordsAndTitleUpdatesReachBothDatabases) {
    auto host = LMWebHost::sharedInstance();
    host->addHistory(visit("http://old.example/", kMorning - 40 * 24 * kHour, 0));
    host->addHistory(visit("http://untitled.example/", kMorning, 0, ""));
    host->addHistory(visit("http://future.example/", 4102444800.0 /* 2100 */, 0));
    waitForHistoryWork();
    auto all = host->loadHistoryfrom(platform::Date(kMorning - 50 * 24 * kHour), std::nullopt);
    ASSERT_EQ(all.size(), 2u);  // the untitled record is left out; no end date reaches 2100
    EXPECT_EQ(all[0].href, "http://future.example/");
    EXPECT_EQ(host->loadHistoryfrom(std::nullopt, platform::Date(kMorning - 30 * 24 * kHour)).size(), 1u);

    host->updateHistoryTitleByHref(visit("http://untitled.example/", kMorning, 0, "Now titled"));
    EXPECT_EQ(storedHistory().size(), 3u);
    EXPECT_EQ(search("Now titled").size(), 1u);

    LMHistoryItem first = all[1];
    host->removeHistory(first);
    EXPECT_EQ(storedHistory().size(), 2u);
}

TEST_F(HistoryStoreTest, SuggestionsAreTheFiveMostVisitedAndTakeTheTextAsAPattern) {
    auto host = LMWebHost::sharedInstance();
    for (int site = 0; site < 7; ++site)
        for (int i = 0; i <= site; ++i)
            host->addHistory(visit("http://s" + std::to_string(site) + ".example/", kMorning + i, 0, "Site"));
    host->addHistory(visit("http://other.test/100%25", kMorning, 0, "100% pure"));
    auto results = search("example");
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[0].href, "http://s6.example/");
    EXPECT_EQ(results[0].visits, 7);
    EXPECT_EQ(results[4].href, "http://s2.example/");
    EXPECT_FALSE(results[0].imageFilePath.empty());  // the favicon file of its host

    // "%" and "_" keep their pattern meaning: the text is passed as it is.
    EXPECT_EQ(search("1%p").size(), 2u);  // "http://s1.example/" and "100% pure"
    EXPECT_EQ(search("_").size(), 5u);
    EXPECT_TRUE(search("nothing like it").empty());
    // A quote is only text.
    EXPECT_TRUE(search("' OR 1=1 --").empty());
}

TEST_F(HistoryStoreTest, AVisitRecordCountsOncePerDayAndATrailingSlashMatches) {
    auto host = LMWebHost::sharedInstance();
    writeList({platform::Value::dictionary({{"href", "http://slash.example/"}, {"host", "slash.example"}})});
    host->addHistory(visit("http://slash.example", kMorning));
    host->addHistory(visit("http://slash.example", kMorning + 10 * kHour, 1, "Ten hours later"));
    auto entries = storedMostVisits();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].href, "http://slash.example");  // takes the visited form
    EXPECT_EQ(entries[0].visitsHis.size(), 1u);
    EXPECT_EQ(entries[0].title, "Ten hours later");
    EXPECT_EQ(entries[0].latestTime, platform::Date(kMorning + 10 * kHour));

    host->addHistory(visit("http://slash.example", kMorning + 35 * kHour, 2));
    entries = storedMostVisits();
    ASSERT_EQ(entries[0].visitsHis.size(), 2u);
    EXPECT_EQ(entries[0].visitsHis[1].style, 2);
    EXPECT_EQ(entries[0].oldestTime, platform::Date(kMorning));

    // A new address goes to the front.
    host->addHistory(visit("http://new.example/", kMorning, 4));
    entries = storedMostVisits();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].href, "http://new.example/");
    EXPECT_EQ(entries[0].visitsHis.size(), 1u);
}

TEST_F(HistoryStoreTest, WeightsFollowTheTableAtItsBorders) {
    const platform::Date end(kMorning);
    const std::pair<double, int> cases[] = {
        {-10, 100},   {86399, 100}, {86400, 50},  {259199, 50}, {259200, 20}, {604799, 20}, {604800, 10},
        {863999, 10}, {864000, 5},  {2591999, 5}, {2592000, 1}, {5183999, 1}, {5184000, 0}, {86399.9, 100},
    };
    for (auto [elapsed, weight] : cases)
        EXPECT_EQ(MVRecordItem::weightAccordingToDate(end.dateByAddingTimeInterval(-elapsed), end), weight)
            << elapsed;
}

TEST_F(HistoryStoreTest, RankingByRecordsWeightAndLatestVisitWithDuplicatesDropped) {
    auto entry = [](const std::string& href, std::vector<double> visitsAgo, double latest) {
        LMMostVisitItem item;
        item.href = href;
        item.host = "h";
        item.latestTime = platform::Date(kMorning - latest);
        for (double ago : visitsAgo) item.visitsHis.push_back({platform::Date(kMorning - ago), 1});
        return item.serialize();
    };
    writeList({
        entry("http://one-old.example/", {40 * 86400}, 0), entry("http://two.example/", {10, 20}, 50),
        entry("http://one-new.example/", {10}, 100), entry("http://one-newer.example/", {10}, 5),
        entry("http://two.example/", {10, 20}, 0),  // a duplicate ranked by its latest visit
    });
    std::vector<std::string> order;
    for (const auto& item : ranked()) order.push_back(item.href);
    EXPECT_EQ(order, (std::vector<std::string>{"http://two.example/", "http://one-newer.example/",
                                               "http://one-new.example/", "http://one-old.example/"}));
}

TEST_F(HistoryStoreTest, RankingUsesSnapshotsWithTheWwwFallbackAndDeletesStaleOnes) {
    auto fm = platform::FileManager::defaultManager();
    std::string folder = LMHelper::sharedInstance()->webSnapshotPath();
    fm->createDirectoryAtPath(folder, true);
    std::string picture = platform::Bundle::mainBundle()->pathForResource(
        "mv_duckduckgo.com", "png", "StartViewResources.bundle/Images/MostVisitIcons");
    std::string www = LMWebHost::snapshotForUrl(*platform::URL::URLWithString("http://www.plain.example/"));
    std::string stale = LMWebHost::snapshotForUrl(*platform::URL::URLWithString("http://gone.example/"));
    ASSERT_TRUE(fm->copyItemAtPath(picture, www));
    ASSERT_TRUE(fm->copyItemAtPath(picture, stale));
    writeList({platform::Value::dictionary({{"href", "http://plain.example/"}, {"host", "plain.example"}})});
    auto items = ranked();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].imageFilePath, www);
    EXPECT_TRUE(items[0].image);
    waitForHistoryWork();
    EXPECT_TRUE(fm->fileExistsAtPath(www));
    EXPECT_FALSE(fm->fileExistsAtPath(stale));
}

TEST_F(HistoryStoreTest, HidingPostsTheChangeAndThePurgeBringsBackThePresetWithIcons) {
    auto host = LMWebHost::sharedInstance();
    host->presetDefaultMostUsed();
    auto preset = storedMostVisits();
    ASSERT_EQ(preset.size(), 4u);
    for (const auto& entry : preset)
        EXPECT_TRUE(platform::FileManager::defaultManager()->fileExistsAtPath(
            LMWebHost::snapshotForUrl(*platform::URL::URLWithString(entry.href))))
            << entry.href;

    int changes = 0;
    platform::NotificationCenter::defaultCenter()->addObserver(
        LMWebHostMostVisitChangedNotification, nullptr, [&](const platform::Notification&) { ++changes; },
        this);
    host->hideMostVisitItem(*platform::URL::URLWithString(preset[1].href));
    EXPECT_TRUE(storedMostVisits()[1].hidden);
    EXPECT_TRUE(runUntil([&] { return changes == 1; }, 5));
    host->restoreMostVisitItems();
    EXPECT_FALSE(storedMostVisits()[1].hidden);
    EXPECT_TRUE(runUntil([&] { return changes == 2; }, 5));

    host->addHistory(visit("http://visited.example/", kMorning));
    host->addHistory(visit("http://visited.example/", kMorning, 0));
    EXPECT_EQ(storedMostVisits().size(), 5u);
    bool cleared = false;
    platform::NotificationCenter::defaultCenter()->addObserver(
        LMViewControllerDidClearBrowserDataNotification, nullptr,
        [&](const platform::Notification&) { cleared = true; }, this);
    host->purgeBrowserHistory();
    EXPECT_TRUE(cleared);
    EXPECT_TRUE(storedHistory().empty());
    EXPECT_TRUE(collection().empty());
    auto after = storedMostVisits();
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0].href, preset[0].href);
    advance(0);
    for (const auto& entry : after)
        EXPECT_TRUE(platform::FileManager::defaultManager()->fileExistsAtPath(
            LMWebHost::snapshotForUrl(*platform::URL::URLWithString(entry.href))))
            << entry.href;
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

TEST_F(HistoryStoreTest, TheBookingSiteHomeGetsItsTitle) {
    LMHistoryItem item = visit(LMWebHost::kTicketSiteHomeAddress, kMorning, 0, "whatever");
    LMWebHost::checkWhiteListForItem(item);
    EXPECT_EQ(item.title, "铁路客户服务中心");
    item = visit("http://www.12306.cn/other", kMorning, 0, "whatever");
    LMWebHost::checkWhiteListForItem(item);
    EXPECT_EQ(item.title, "whatever");
}

TEST_F(HistoryStoreTest, TheOlderStoreIsImported) {
    auto fm = platform::FileManager::defaultManager();
    std::string documents = LMHelper::sharedInstance()->documentPath();
    fm->createDirectoryAtPath(documents + "/snapshot", true);
    std::string picture = platform::Bundle::mainBundle()->pathForResource(
        "mv_duckduckgo.com", "png", "StartViewResources.bundle/Images/MostVisitIcons");
    ASSERT_TRUE(fm->copyItemAtPath(picture, documents + "/snapshot/old-shot"));
    {
        auto old = platform::SQLiteDatabase::open(LMWebHost::oldVersionStorePath());
        ASSERT_TRUE(old);
        ASSERT_TRUE(old->execute(
            "CREATE TABLE ZHISTORY(Z_PK INTEGER PRIMARY KEY, ZTITLE TEXT, ZURL TEXT, ZCREATEDATETIME REAL);"
            "CREATE TABLE ZMOSTUSEDWEBSITE(Z_PK INTEGER PRIMARY KEY, ZVISITSTYLE INTEGER, ZCREATEDATETIME "
            "REAL,"
            " ZSNAPSHOT TEXT, ZTITLE TEXT, ZWEBSITEURL TEXT);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 2100)"
            " INSERT INTO ZHISTORY SELECT i, 'Page ' || i, 'http://old.example/' || i, 1000.0 + i FROM n;"
            "INSERT INTO ZMOSTUSEDWEBSITE VALUES(1, 2, 5000.0, 'old-shot', 'Merged', "
            "'http://merged.example/');"
            "INSERT INTO ZMOSTUSEDWEBSITE VALUES(2, 1, 6000.0, NULL, 'Added', 'http://added.example/');"
            "INSERT INTO ZMOSTUSEDWEBSITE VALUES(3, 1, 6000.0, NULL, '', 'http://untitled.example/');"));
    }
    writeList(
        {platform::Value::dictionary({{"href", "http://merged.example/"}, {"host", "merged.example"}})});
    auto host = LMWebHost::sharedInstance();
    host->upgradeData();

    auto records = host->loadHistoryfrom(std::nullopt, std::nullopt);
    ASSERT_EQ(records.size(), 2000u);
    EXPECT_DOUBLE_EQ(records.back().date->timeIntervalSince1970(), 978307200.0 + 1001);
    EXPECT_EQ(records.back().domain, "old.example");

    auto entries = storedMostVisits();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].href, "http://merged.example");
    EXPECT_EQ(entries[0].date, platform::Date(978307200.0 + 5000));
    EXPECT_EQ(entries[0].visitsHis.size(), 1u);
    EXPECT_EQ(entries[0].visitsHis[0].style, 2);
    EXPECT_EQ(entries[1].href, "http://added.example");
    EXPECT_TRUE(fm->fileExistsAtPath(
        LMWebHost::snapshotForUrl(*platform::URL::URLWithString("http://merged.example/"))));
}

}  // namespace

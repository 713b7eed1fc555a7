/*
 * Checks the message cache against a real SQLite file in a home directory laid out for each test,
 * with a small bundle that supplies the seed database. The cache answers counts and first or last
 * posts from memory at once, while rows are written by queued jobs. Tests therefore call
 * waitUntilJobsFinished before they look into the tables, which they do from outside with the
 * sqlite3 command. Page reads answer by notification, so those tests run the event loop until it
 * arrives. The later tests put the database out of order and check what is logged, kept and
 * reported.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "browser/microblog/DataCache.h"
#include "platform/base/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "tests/support/KesuTest.h"
#include "tests/support/CommandOutput.h"

using namespace microblog;
namespace fs = std::filesystem;

namespace {

std::string shell(const std::string& command) { return kesu_test::commandOutput(command); }

// Builds a post whose fields are derived from its id, so that a row read back can be checked by
// its number. The outer link_url is not set here: the text holds a link that ends in the id, and
// the value expected later comes from there.
std::shared_ptr<WeiboMessage> post(const std::string& id, bool repost = false, bool favourite = false) {
    auto m = std::make_shared<WeiboMessage>();
    m->weibo_id = id;
    auto profile = std::make_shared<WeiboUserProfile>();
    profile->name = "author " + id;
    profile->profile_image_url = "icon" + id;
    m->profile = profile;
    m->setText("text " + id + " http://l.ink/" + id + " end");
    m->created_date = "Tue May 31 17:46:55 +0800 2011";
    m->link_title = "title";
    m->isFavorited = favourite;
    if (repost) {
        auto r = std::make_shared<WeiboMessage>();
        r->weibo_id = "r" + id;
        auto rp = std::make_shared<WeiboUserProfile>();
        rp->name = "reposted";
        r->profile = rp;
        r->setText("inner");
        r->setThumbnail_pic("t.jpg");
        r->setLarge_pic("l.jpg");
        // The inner text contains no link, so this value can only come back if it was stored with
        // the repost.
        r->link_url = "http://stored.link";
        m->setRetweet(r);
    }
    return m;
}

// Ids run from the first number upwards: page(20, 30) gives the posts "20" to "49".
WeiboMessageList page(int from, int count) {
    WeiboMessageList list;
    for (int i = from; i < from + count; ++i) list.push_back(post(std::to_string(i)));
    return list;
}

class DataCacheTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        documents = home() + "/Documents";
        fs::create_directories(documents);
        channelList = home() + "/channels.plist";
        bundle = home() + "/bundle";
        // The seed database has to lie at this path inside the bundle, as the cache copies it from
        // there.
        fs::create_directories(bundle + "/ReaderLibraryResources.bundle/database");
        fs::copy_file(std::string(KESU_SOURCE_DIR) + "/resources/ReaderLibraryResources.bundle/database/reader.sql",
                      bundle + "/ReaderLibraryResources.bundle/database/reader.sql");
        std::ofstream(bundle + "/Info.plist") << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>";
        // Must come before a cache is opened, because the seed is looked for at that moment.
        platform::Bundle::setMainBundlePath(bundle);
    }

    // The bundle and the documents side each carry a list with these two numbers; comparing them
    // decides whether the seed is copied again.
    void writeVersions(const std::string& path, int reader, int version) {
        platform::PropertyList::writeFile(
            platform::Value::dictionary({{"readerVersion", reader}, {"version", version}}), path);
    }

    // Each call makes a new cache on the same files, so opening a second one stands for a restart
    // of the program with empty memory.
    std::shared_ptr<DataCache> open() { return std::make_shared<DataCache>(documents, channelList); }

    // Asks a separate process, so the answer comes from the database file and not from the cache's
    // memory. The query stands in double quotes for the shell, so text values inside it need
    // single quotes.
    std::string sql(const std::string& query) {
        return shell("sqlite3 '" + documents + "/reader.sqlite' \"" + query + "\"");
    }

    std::string documents, channelList, bundle;
};

TEST_F(DataCacheTest, SeedIsCopiedOnlyWhenMissingOrOlder) {
    struct Case {
        const char* name;
        int bundleReader, bundleVersion, docReader, docVersion;
        bool replaced;
    };
    // One higher number in the bundle is enough for a new copy: reader version 3 against 2, or
    // version 5 against 4. Equal or older numbers leave the file alone, which protects the stored
    // posts.
    const Case cases[] = {
        {"bundle reader version higher", 3, 1, 2, 1, true},
        {"channel version lower", 1, 5, 1, 4, true},
        {"all equal", 2, 2, 2, 2, false},
        {"documents newer", 1, 1, 2, 2, false},
    };
    {
        auto cache = open();  // missing file: seeded
        ASSERT_TRUE(cache->isOpen());
        EXPECT_EQ(sql(".tables"), "columns       timeline      usertimeline\n");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The seed has no such row, so a count of 0 after opening means that the file was
        // replaced.
        sql("insert into timeline (weibo_id) values ('keep')");
        writeVersions(bundle + "/startview_reader_channels.plist", c.bundleReader, c.bundleVersion);
        writeVersions(channelList, c.docReader, c.docVersion);
        auto cache = open();
        ASSERT_TRUE(cache->isOpen());
        EXPECT_EQ(sql("select count(*) from timeline where weibo_id = 'keep'") == "0\n", c.replaced);
        // Takes the marker out again when the file was kept, so that the next case starts from an
        // empty table.
        sql("delete from timeline");
    }
}

TEST_F(DataCacheTest, AppendUpdatesMapsAtOnceAndRowsComeBack) {
    auto cache = open();
    WeiboMessageList first = page(0, 20);
    // The three special posts are a favourite with a repost, a plain repost and a favourite
    // without one, so a mix-up of the two columns would show on reading.
    first[3] = post("3", true, true);
    first[4] = post("4", true, false);
    first[5] = post("5", false, true);
    ASSERT_TRUE(cache->appendWeibo(0, first, WeiboMessage::kHomeTimeline, std::nullopt, std::nullopt));
    EXPECT_EQ(cache->lastMyWeibo(), first.back());
    EXPECT_EQ(cache->firstMyWeibo(), first.front());
    // Asked before any waiting, so the number must come from memory. The first append named no uid
    // and is found under "0"; the second names "0" and is counted when no uid is given, so both
    // mean the same timeline.
    EXPECT_EQ(cache->numberOfweiboMessages(0, "0"), 20);
    ASSERT_TRUE(cache->appendWeibo(0, page(20, 30), WeiboMessage::kHomeTimeline, "0", std::nullopt));
    EXPECT_EQ(cache->numberOfweiboMessages(0, std::nullopt), 50);
    cache->waitUntilJobsFinished();
    EXPECT_EQ(sql("select count(*), min(SinaWeiBoMessageType), max(SinaWeiBoMessageType) from timeline"), "50|100|100\n");

    // A limit of 6 brings back posts 0 to 5 in the order they were stored, which includes the
    // three special ones.
    auto rows = cache->weiboMessagesWithUid("0", 6);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0]->weibo_id, "0");
    EXPECT_EQ(rows[0]->profile->name, "author 0");
    EXPECT_EQ(rows[0]->link_url, "http://l.ink/0");
    EXPECT_TRUE(rows[0]->has_link());
    EXPECT_EQ(rows[0]->link_title, "title");
    EXPECT_EQ(rows[0]->SinaWeiBoMessageType, 100);
    EXPECT_EQ(rows[0]->retweet(), nullptr);
    EXPECT_FALSE(rows[0]->isFavorited);
    for (int i : {3, 4}) {
        const auto& r = rows[i]->retweet();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->weibo_id, "r" + std::to_string(i));
        EXPECT_EQ(r->profile->name, "reposted");
        EXPECT_EQ(r->large_pic(), "l.jpg");
        EXPECT_EQ(r->link_url, "http://stored.link");
        // Pictures were set only on the repost, so the outer post has to look there to answer yes.
        EXPECT_TRUE(rows[i]->has_snap());
        EXPECT_TRUE(rows[i]->has_link());
    }
    EXPECT_TRUE(rows[3]->isFavorited);
    EXPECT_FALSE(rows[4]->isFavorited);
    EXPECT_TRUE(rows[5]->isFavorited);
    EXPECT_EQ(cache->firstMyWeiboId(), "0");

    // The same page again is stored twice.
    cache->appendWeibo(0, page(20, 30), WeiboMessage::kHomeTimeline, "0", std::nullopt);
    cache->waitUntilJobsFinished();
    EXPECT_EQ(sql("select count(*) from timeline where weibo_id = '20'"), "2\n");

    auto reopened = open();
    // A newly opened cache fills its maps only from the rows. The 20, 30 and again 30 posts give
    // 80, and "49" is last because it ended the repeated page.
    reopened->weiboMessageCacheSetupWithUID(std::nullopt);
    EXPECT_EQ(reopened->numberOfweiboMessages(0, "0"), 80);
    EXPECT_EQ(reopened->lastMyWeibo()->weibo_id, "49");
    EXPECT_EQ(reopened->firstMyWeibo()->weibo_id, "0");
}

TEST_F(DataCacheTest, PageReadPostsOneNotificationWithItsQuery) {
    auto cache = open();
    cache->appendWeibo(0, page(0, 45), WeiboMessage::kHomeTimeline, "0", std::nullopt);
    int notifications = 0;
    platform::Notification received;
    auto center = platform::NotificationCenter::defaultCenter();
    auto token = center->addObserver(DataCacheWeiboNotification, cache.get(), [&](const platform::Notification& n) {
        ++notifications;
        received = n;
    });
    // Pages count from 1, so page 2 at 20 a page skips 20 rows and brings posts 20 to 39 of the
    // 45. Nothing waits for the append first, so the read has to run after the insert queued
    // before it.
    cache->weiboMessages(0, 2, 20, std::nullopt);
    ASSERT_TRUE(runUntil([&] { return notifications > 0; }));
    // Keeps the loop running a little longer, so that a second notification would be counted too.
    runUntil([] { return false; }, 0.05);
    center->removeObserver(token);
    EXPECT_EQ(notifications, 1);
    auto result = received.objectAs<DataCacheWeiboResult>();
    ASSERT_TRUE(result && result->messages);
    ASSERT_EQ(result->messages->size(), 20u);
    EXPECT_EQ(result->messages->front()->weibo_id, "20");
    EXPECT_EQ(result->messages->back()->weibo_id, "39");
    const platform::Value& info = received.userInfo;
    EXPECT_EQ(info[kDataCacheNotificationEventParam].stringValue(), kEventFinishLoadingWeibo);
    EXPECT_EQ(info[kDataCacheNotificationResultParam].integerValue(), 20);
    EXPECT_EQ(info[kDataCacheNotificationQueryReqParam][kJobParamMessageQueryPage].integerValue(), 2);
    EXPECT_EQ(info[kDataCacheNotificationQueryReqParam][kJobParamMessageQueryCountPerPage].integerValue(), 20);
    // The request named no uid, and the query that comes back with the result shows the "0" used
    // in its place.
    EXPECT_EQ(info[kDataCacheNotificationQueryReqParam][kJobParamMessageUID].stringValue(), "0");
}

TEST_F(DataCacheTest, UserTimelinesAreKeptApartAndIdsAreNeverSQL) {
    auto cache = open();
    // One id would change the meaning of a query glued together from text, one holds a wildcard
    // character, and "123" is the beginning of "12345". Clearing one of them must leave the rows
    // of the others in place.
    const std::string tricky[] = {"12345", "1' or '1'='1", "50%", "123"};
    for (const auto& uid : tricky) {
        cache->appendWeibo(0, page(0, 3), WeiboMessage::kUserTimeline, uid, std::nullopt);
    }
    cache->appendWeibo(0, page(0, 2), WeiboMessage::kHomeTimeline, "0", std::nullopt);
    cache->weibMessageClearCache(0, "1' or '1'='1");
    EXPECT_EQ(cache->numberOfweiboMessages(0, "1' or '1'='1"), 0);
    EXPECT_EQ(cache->lastWeiboForUID("1' or '1'='1"), nullptr);
    cache->waitUntilJobsFinished();
    EXPECT_EQ(sql("select uid, count(*) from usertimeline group by uid order by uid"), "123|3\n12345|3\n50%|3\n");

    cache->weibMessageClearCache(0, "12345");
    cache->waitUntilJobsFinished();
    EXPECT_EQ(sql("select uid, count(*) from usertimeline group by uid order by uid"), "123|3\n50%|3\n");
    // Home posts live in a table of their own, so clearing user timelines does not touch them.
    EXPECT_EQ(sql("select count(*) from timeline"), "2\n");

    // Skipping one of the three rows leaves two, so fewer come back than the five asked for.
    auto rows = cache->selectWeiBoWithUid("50%", 1, 5);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0]->weibo_id, "1");
    EXPECT_EQ((*rows)[0]->uid, "50%");
    EXPECT_EQ((*rows)[0]->screenName, std::nullopt);
    cache->weiboMessageCacheSetupWithUID("123");
    EXPECT_EQ(cache->numberOfweiboMessages(0, "123"), 3);
}

TEST_F(DataCacheTest, ReadOnlyDatabaseIsLoggedNotFatal) {
    { open(); }
    // The cache was opened once above, so the seeded file already exists when it is made
    // read-only.
    ASSERT_EQ(chmod((documents + "/reader.sqlite").c_str(), 0444), 0);
    // For a user who may write in spite of the file mode, the insert would succeed and the test
    // would show nothing.
    if (access((documents + "/reader.sqlite").c_str(), W_OK) == 0) GTEST_SKIP() << "running as a user that ignores file modes";
    platform::log::Capture logs;
    auto cache = open();
    cache->appendWeibo(0, page(0, 2), WeiboMessage::kHomeTimeline, "0", std::nullopt);
    cache->waitUntilJobsFinished();
    EXPECT_TRUE(logs.contains("failed to insert"));
    EXPECT_EQ(sql("select count(*) from timeline"), "0\n");
}

TEST_F(DataCacheTest, AnInsertTheDatabaseRollsBackLosesNoOtherPost) {
    auto cache = open();
    // The database rolls back the insert of post "1", as it does on a full disk or an I/O error.
    sql("create trigger refuse before insert on timeline when new.weibo_id = '1' "
        "begin select raise(rollback, 'refused'); end;");
    platform::log::Capture logs;
    cache->appendWeibo(0, page(0, 3), WeiboMessage::kHomeTimeline, "0", std::nullopt);
    cache->waitUntilJobsFinished();
    EXPECT_TRUE(logs.contains("failed to insert"));
    // A rollback also undoes what the same transaction has already written, so post 0 is at risk
    // as well as post 2. Both must be in the table, in their order.
    EXPECT_EQ(sql("select weibo_id from timeline order by rowid"), "0\n2\n");
}

TEST_F(DataCacheTest, UnopenableDatabaseIsLoggedAndPageReadsReportNoResult) {
    fs::create_directories(documents + "/reader.sqlite");  // in the way of the database file
    platform::log::Capture logs;
    auto cache = open();
    EXPECT_FALSE(cache->isOpen());
    EXPECT_TRUE(logs.contains("Failed to open database"));
    // True means that the page was accepted, not that its rows were stored; the database error
    // shows only in the log.
    EXPECT_TRUE(cache->appendWeibo(0, page(0, 2), WeiboMessage::kHomeTimeline, "0", std::nullopt));
    platform::Notification received;
    bool posted = false;
    auto center = platform::NotificationCenter::defaultCenter();
    auto token = center->addObserver(DataCacheWeiboNotification, cache.get(), [&](const platform::Notification& n) {
        received = n;
        posted = true;
    });
    cache->weiboMessages(0, 1, 20);
    ASSERT_TRUE(runUntil([&] { return posted; }));
    center->removeObserver(token);
    // The notification comes even without a database, so a caller waiting for the page is not left
    // hanging. The missing list marks the failure, and the user info then holds the event alone,
    // without a count or the query.
    EXPECT_FALSE(received.objectAs<DataCacheWeiboResult>()->messages);
    EXPECT_EQ(received.userInfo.size(), 1u);
    EXPECT_EQ(received.userInfo[kDataCacheNotificationEventParam].stringValue(), kEventFinishLoadingWeibo);
}

TEST_F(DataCacheTest, EmptyAppendIsRefusedAndEmptyTableHasNoFirstId) {
    auto cache = open();
    // An empty page has no first or last post to remember, so it is turned away before anything is
    // stored.
    EXPECT_FALSE(cache->appendWeibo(0, {}, WeiboMessage::kHomeTimeline, "0", std::nullopt));
    EXPECT_EQ(cache->firstMyWeiboId(), std::nullopt);
    EXPECT_EQ(cache->loadColumns(), std::nullopt);
}

}  // namespace

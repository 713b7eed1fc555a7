#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <vector>

#include "browser/reader/Article.h"
#include "browser/reader/RSSDatabase.h"
#include "platform/base/Json.h"
#include "platform/base/Log.h"
#include "platform/foundation/Singletons.h"
#include "tests/browser/reader/ReaderFixture.h"

using browser::ModelRSSArticle;
using browser::RSSDatabase;

namespace {

struct QueryRecorder : browser::RSSDatabaseDelegate {
    std::mutex mutex;
    std::optional<std::vector<std::shared_ptr<ModelRSSArticle>>> rows;
    void RSSDatabaseDidQueryData(RSSDatabase&,
                                 const std::vector<std::shared_ptr<ModelRSSArticle>>& list) override {
        std::lock_guard lock(mutex);
        rows = list;
    }
    void RSSDatabaseDidFailWithError(RSSDatabase&, const platform::Error&) override {}
};

// An answer of `count` articles with ids first, first - 1, ...
platform::Value answer(const std::string& channel, std::int64_t first, int count) {
    std::string entries;
    for (int i = 0; i < count; ++i) {
        if (i) entries += ",";
        entries += fakes::FakeReaderServer::entryJSON(channel, first - i, i);
    }
    return *platform::Json::parse("{\"response\":1,\"channel\":\"" + channel + "\",\"entry\":[" + entries +
                                  "]}");
}

std::vector<std::int64_t> ids(const std::vector<std::shared_ptr<ModelRSSArticle>>& rows) {
    std::vector<std::int64_t> out;
    for (const auto& row : rows) out.push_back(row->contentid);
    return out;
}

std::vector<std::int64_t> range(std::int64_t from, std::int64_t to) {
    std::vector<std::int64_t> out;
    for (std::int64_t id = from; id >= to; --id) out.push_back(id);
    return out;
}

std::int64_t scalar(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    std::int64_t value = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

void execute(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
}

}  // namespace

class RSSDatabaseTest : public ReaderFixture {
protected:
    std::vector<std::shared_ptr<ModelRSSArticle>> query(const std::shared_ptr<RSSDatabase>& db,
                                                        const std::string& channel, int count,
                                                        std::int64_t since, std::int64_t max) {
        auto recorder = std::make_shared<QueryRecorder>();
        db->getArticles(channel, count, since, max, recorder);
        db->waitUntilIdle();
        std::lock_guard lock(recorder->mutex);
        EXPECT_TRUE(recorder->rows.has_value());
        return recorder->rows.value_or(std::vector<std::shared_ptr<ModelRSSArticle>>{});
    }
};

TEST_F(RSSDatabaseTest, StoresAnswersOnceAndAnswersThePageQueries) {
    auto db = RSSDatabase::sharedInstance();
    EXPECT_EQ(RSSDatabase::getRssDBFile(), home() + "/rssArticle.db");
    db->serializeRssArticles(answer("c1", 1000, 45));
    db->serializeRssArticles(answer("c1", 1000, 45));
    db->serializeRssArticles(answer("c2", 1000, 5));
    db->waitUntilIdle();
    EXPECT_EQ(scalar(RSSDatabase::getRssDBFile(), "SELECT count(*) FROM tb_RssArticle WHERE channel='c1'"),
              45);
    EXPECT_EQ(scalar(RSSDatabase::getRssDBFile(),
                     "SELECT count(*) FROM tb_RssArticle WHERE title IS NULL AND channel='c1'"),
              6);

    struct Case {
        int count;
        std::int64_t since, max;
        std::vector<std::int64_t> expected;
    } cases[] = {
        {20, 0, 0, range(1000, 981)},  // newest
        {0, 0, 0, range(1000, 981)},   // a count below 1 is 20
        {-3, 0, 0, range(1000, 981)},
        {20, 0, 970, range(970, 956)},     // older page: every row up to the id, no limit
        {5, 990, 0, range(1000, 996)},     // a maximum id of 0 is the newest page, limited by the count
        {20, 990, 980, range(1000, 990)},  // from an id (the maximum at most the since id): ids from it on
        {3, 990, 980, range(1000, 998)},   // ... newest first, limited by the count
        {20, 2000, 0, range(1000, 981)},   // a maximum id of 0 asks for the newest whatever the since id
        {20, 2000, 2100, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(query(db, "c1", c.count, c.since, c.max)), c.expected)
            << c.count << " " << c.since << " " << c.max;

    const auto rows = query(db, "c1", 20, 0, 0);
    // Entry 5 has a null title: stored NULL, read back without a title.
    EXPECT_FALSE(rows[5]->title);
    EXPECT_EQ(rows[0]->title, "Article 0 of c1");
    ASSERT_TRUE(rows[0]->images);
    EXPECT_EQ(rows[0]->images->front()->size().width, 800);
    EXPECT_EQ(rows[0]->pubDate->timeIntervalSince1970(), 1700000000);
}

// A write that ends in a rollback (as a full disk or an I/O error does) costs only its own article.
TEST_F(RSSDatabaseTest, AnArticleThatCannotBeStoredLosesNoOtherArticleOfTheAnswer) {
    auto db = RSSDatabase::sharedInstance();
    execute(RSSDatabase::getRssDBFile(),
            "CREATE TRIGGER refuse BEFORE INSERT ON tb_RssArticle WHEN NEW.contentid = 98 "
            "BEGIN SELECT RAISE(ROLLBACK, 'refused'); END");
    db->serializeRssArticles(answer("c1", 100, 5));
    db->waitUntilIdle();
    EXPECT_EQ(ids(query(db, "c1", 20, 0, 0)), (std::vector<std::int64_t>{100, 99, 97, 96}));
}

TEST_F(RSSDatabaseTest, ReadFlagsSurviveReopeningAndClearing) {
    auto db = RSSDatabase::sharedInstance();
    db->serializeRssArticles(answer("c1", 100, 3));
    db->serializeRssArticles(answer("c1", 0, 1));  // a stored article whose id is 0
    auto read = std::make_shared<ModelRSSArticle>();
    read->channel = "c1";
    read->contentid = 100;
    read->read = true;
    db->saveArticleReadStatus(read);
    // Marked unread again: the row follows, the map keeps the id it had.
    auto unread = std::make_shared<ModelRSSArticle>(*read);
    unread->read = false;
    db->saveArticleReadStatus(unread);
    read->contentid = 99;
    db->saveArticleReadStatus(read);
    // An id of 0 goes into the map but never touches a row.
    auto zero = std::make_shared<ModelRSSArticle>(*read);
    zero->contentid = 0;
    db->saveArticleReadStatus(zero);
    EXPECT_EQ(db->readStatusDict().at("c1"), (std::vector<std::int64_t>{100, 99, 0}));
    // Display items store their flag through the record; microblog posts never do.
    auto item = browser::Article::initWithRSSArticle(*read);
    item->contentid = 98;
    item->serializeReadStatus();
    auto post = std::make_shared<browser::Article>(*item);
    post->articleType = 1;
    post->contentid = 97;
    post->serializeReadStatus();
    EXPECT_EQ(db->readStatusDict().at("c1"), (std::vector<std::int64_t>{100, 99, 0, 98}));
    db->waitUntilIdle();
    EXPECT_EQ(scalar(RSSDatabase::getRssDBFile(), "SELECT readStauts FROM tb_RssArticle WHERE contentid=99"),
              1);
    EXPECT_EQ(scalar(RSSDatabase::getRssDBFile(), "SELECT readStauts FROM tb_RssArticle WHERE contentid=100"),
              0);
    EXPECT_EQ(scalar(RSSDatabase::getRssDBFile(), "SELECT readStauts FROM tb_RssArticle WHERE contentid=0"),
              0);
    EXPECT_EQ(scalar(RSSDatabase::getRssDBFile(), "SELECT count(*) FROM tb_RssArticle WHERE readStauts=1"),
              2);

    db.reset();
    platform::Singletons::resetAll();
    auto reopened = RSSDatabase::sharedInstance();
    auto reloaded = reopened->readStatusDict().at("c1");
    std::sort(reloaded.begin(), reloaded.end());
    EXPECT_EQ(reloaded, (std::vector<std::int64_t>{98, 99}));
    const auto rows = query(reopened, "c1", 20, 0, 0);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_FALSE(rows[0]->read);
    EXPECT_TRUE(rows[1]->read);
    EXPECT_TRUE(rows[2]->read);
    EXPECT_FALSE(rows[3]->read);

    reopened->cleanArticles();
    EXPECT_TRUE(query(reopened, "c1", 20, 0, 0).empty());
    EXPECT_EQ(reopened->readStatusDict().at("c1").size(), 2u);
}

// Clearing drops the work queued behind a running query: a query that had not started never answers.
TEST_F(RSSDatabaseTest, ClearingDropsTheQueriesNotYetStarted) {
    struct Holding : QueryRecorder {
        std::condition_variable changed;
        bool entered = false, released = false;
        void RSSDatabaseDidQueryData(RSSDatabase& db,
                                     const std::vector<std::shared_ptr<ModelRSSArticle>>& list) override {
            QueryRecorder::RSSDatabaseDidQueryData(db, list);
            std::unique_lock lock(mutex);
            entered = true;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
        }
    };
    auto db = RSSDatabase::sharedInstance();
    db->serializeRssArticles(answer("c1", 10, 3));
    auto holding = std::make_shared<Holding>();
    auto late = std::make_shared<QueryRecorder>();
    db->getArticles("c1", 20, 0, 0, holding);
    {
        std::unique_lock lock(holding->mutex);
        holding->changed.wait(lock, [&] { return holding->entered; });
    }
    db->getArticles("c1", 20, 0, 0, late);
    db->cleanArticles();
    {
        std::lock_guard lock(holding->mutex);
        holding->released = true;
        holding->changed.notify_all();
    }
    db->waitUntilIdle();
    EXPECT_EQ(holding->rows->size(), 3u);
    std::lock_guard lock(late->mutex);
    EXPECT_FALSE(late->rows);
    EXPECT_TRUE(query(db, "c1", 20, 0, 0).empty());
}

TEST_F(RSSDatabaseTest, DamagedFileGivesEmptyAnswersAndALogLine) {
    {
        std::ofstream out(RSSDatabase::getRssDBFile(), std::ios::binary);
        out << std::string(4096, 'x');
    }
    platform::log::Capture capture;
    auto db = RSSDatabase::sharedInstance();
    db->serializeRssArticles(answer("c1", 10, 2));
    EXPECT_TRUE(query(db, "c1", 20, 0, 0).empty());
    EXPECT_TRUE(capture.contains("RSSDatabase"));
}

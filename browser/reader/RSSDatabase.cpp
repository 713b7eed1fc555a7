/*
 * Keeps articles in one SQLite table and answers page queries from it. Opening prepares the table
 * and loads the read ids into a map; after that, every public call that touches rows puts a block
 * on the queue, and the block works on the shared Store through runQuery, storeAnswer or a single
 * statement. When the database could not be opened the Store is empty: prepare then yields
 * nothing, queries answer with an empty list and writes do nothing. SQL failures are logged and
 * not reported to the delegate.
 */
#include "browser/reader/RSSDatabase.h"

#include <filesystem>
#include <set>

#include <sqlite3.h>

#include "browser/reader/LMPluginReader.h"
#include "platform/base/Log.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/SQLiteDatabase.h"
#include "platform/foundation/Singletons.h"

namespace browser {

// Shared between the database object and its queued blocks, so the connection lasts as long as any
// block that uses it. A null db means there is no usable database.
struct RSSDatabase::Store {
    std::unique_ptr<platform::SQLiteDatabase> db;
};

namespace {

// Nothing here makes channel and contentid unique, so storeAnswer checks for stored ids itself.
// The column is spelled "readStauts" in every statement, and files on disk carry that name, so it
// cannot be changed in one place alone.
constexpr const char* kCreateTable =
    "CREATE TABLE [tb_RssArticle] ([id] integer primary key autoincrement, [channel] varchar(128), "
    "[pubTime] bigint default 0, [description] Text, [images] Text, [title] varchar(256), "
    "[link] varchar(1024), [author] varchar(256), [logo] varchar(256), [readStauts] BIT default 0, "
    "[contentid] bigint default 0)";
// Page queries and storing look articles up by channel and id.
constexpr const char* kCreateIndex =
    "CREATE INDEX IF NOT EXISTS [tb_RssArticle_channel_contentid] ON tb_RssArticle (channel, contentid)";
constexpr const char* kReadFlags =
    "SELECT channel, contentid FROM tb_RssArticle where readStauts=?1 ORDER BY channel";
constexpr const char* kChannelIds = "SELECT contentid FROM tb_RssArticle where channel=?1";
constexpr const char* kInsert =
    "insert into tb_RssArticle (channel, pubTime, description, title, link, author, logo, contentid, images) "
    "values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
constexpr const char* kUpdateRead =
    "UPDATE tb_RssArticle SET readStauts=?1 WHERE channel=?2 AND contentid = ?3";
// The three page queries select the same columns in the same order, because runQuery reads them by
// position, 0 to 9. A change to one column list must be made in all three and in runQuery.
constexpr const char* kQueryRange =
    "SELECT contentid,channel,pubTime,description,title,link,author,logo,images,readStauts FROM "
    "tb_RssArticle "
    "where channel =?1 AND contentid >=?2 AND contentid <=?3 ORDER BY contentid DESC";
constexpr const char* kQueryFrom =
    "SELECT contentid,channel,pubTime,description,title,link,author,logo,images,readStauts FROM "
    "tb_RssArticle "
    "where channel =?1 AND contentid >=?2 ORDER BY contentid DESC LIMIT ?3";
constexpr const char* kQueryNewest =
    "SELECT contentid,channel,pubTime,description,title,link,author,logo,images,readStauts FROM "
    "tb_RssArticle "
    "where channel =?1 ORDER BY contentid DESC LIMIT ?2";
constexpr const char* kClear = "DELETE FROM tb_RssArticle";

std::optional<platform::SQLiteStatement> prepare(RSSDatabase::Store& store, const char* sql) {
    if (!store.db) return std::nullopt;
    auto statement = store.db->prepare(sql);
    if (!statement) platform::log::warn("RSSDatabase: cannot prepare \"{}\": {}", sql, store.db->errorMessage());
    return statement;
}

// A step that neither gave a row nor finished.
bool failed(int step) { return step != SQLITE_ROW && step != SQLITE_DONE; }

// Call it right after the failed step, since the message comes from the connection, not from the
// statement.
void logStepFailure(RSSDatabase::Store& store, const char* sql) {
    platform::log::warn("RSSDatabase: \"{}\" failed: {}", sql, store.db->errorMessage());
}

// Binds a text of the entry, leaving the parameter NULL when the key is absent or null.
void bindText(platform::SQLiteStatement& statement, int index, const platform::Value& entry,
              const char* key) {
    const platform::Value* value = entry.find(key);
    if (value && !value->isNull()) statement.bindText(index, value->stringValue());
}

// Because kInsert names the pubTime and contentid columns, their "default 0" does not apply when a
// parameter is left NULL.
void bindInteger(platform::SQLiteStatement& statement, int index, const platform::Value& entry,
                 const char* key) {
    const platform::Value* value = entry.find(key);
    if (value && !value->isNull()) statement.bindInt64(index, value->integerValue());
}

std::vector<std::shared_ptr<ModelRSSArticle>> runQuery(RSSDatabase::Store& store, const std::string& channel,
                                                       int count, std::int64_t sinceId, std::int64_t maxId) {
    std::vector<std::shared_ptr<ModelRSSArticle>> articles;
    if (count < 1) count = 20;
    // Chooses the page by comparing the two ids. sinceId 0 with maxId 500 reads the range 0 to
    // 500, both ends included and not limited by count; maxId 0 with sinceId 0 reads the newest
    // count rows; sinceId 500 with maxId 300 reads from 500 upwards, limited by count. All three
    // give the highest ids first.
    const char* sql = maxId > sinceId ? kQueryRange : maxId <= 0 ? kQueryNewest : kQueryFrom;
    auto statement = prepare(store, sql);
    if (!statement) return articles;
    statement->bind(1, channel);
    // Compares pointers, not text: sql was set from one of these constants, so the address tells
    // which parameters the statement has.
    if (sql == kQueryRange) {
        statement->bind(2, sinceId);
        statement->bind(3, maxId);
    } else if (sql == kQueryNewest) {
        statement->bind(2, static_cast<std::int64_t>(count));
    } else {
        statement->bind(2, sinceId);
        statement->bind(3, static_cast<std::int64_t>(count));
    }
    int step;
    while ((step = statement->step()) == SQLITE_ROW) {
        // A row carries the keys of a server entry; its record is filled directly from the columns.
        auto article = std::make_shared<ModelRSSArticle>();
        article->contentid = statement->columnInt64(0);
        article->channel = statement->columnText(1).value_or("");
        article->pubDate = platform::Date(static_cast<double>(statement->columnInt64(2)));
        article->body = statement->columnText(3);
        article->title = statement->columnText(4);
        article->link = statement->columnText(5);
        article->author = statement->columnText(6);
        article->logo = statement->columnText(7);
        // A NULL or empty column, or a list in which no entry parses, leaves images null, as the
        // record expects for an article without pictures.
        if (auto list = statement->columnText(8); list && !list->empty()) {
            ArticleImageList images = getRSSImage(*list);
            if (!images.empty()) article->images = std::make_shared<ArticleImageList>(std::move(images));
        }
        article->read = statement->columnInt64(9) == 1;
        articles.push_back(std::move(article));
    }
    // The loop also ends on an error; rows read before it are still returned.
    if (failed(step)) logStepFailure(store, sql);
    return articles;
}

void storeAnswer(RSSDatabase::Store& store, const platform::Value& answer) {
    const platform::Value* channelValue = answer.find("channel");
    if (!channelValue || channelValue->isNull()) return;
    const std::string channel = channelValue->stringValue();
    // Ids the channel already has. Their entries are skipped below, so a stored row keeps its text
    // and its read flag when the server sends the article again.
    std::set<std::int64_t> stored;
    if (auto ids = prepare(store, kChannelIds)) {
        ids->bind(1, channel);
        int step;
        while ((step = ids->step()) == SQLITE_ROW) stored.insert(ids->columnInt64(0));
        if (failed(step)) logStepFailure(store, kChannelIds);
    }
    const platform::Value::Array* entries = answer["entry"].arrayValue();
    if (!entries) return;
    // Each article is its own write: one that cannot be stored takes no other article of the answer with it.
    auto insert = prepare(store, kInsert);
    if (!insert) return;
    for (const platform::Value& entry : *entries) {
        if (!entry.isDictionary()) continue;
        if (stored.count(entry["contentid"].integerValue())) continue;
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so this
        // comes before the binds of each entry.
        insert->reset();
        insert->bind(1, channel);
        // Some keys differ from their columns: "pubdate" goes to pubTime and "imagesOru" to
        // images. The read flag is not inserted, so a new row starts with 0.
        bindInteger(*insert, 2, entry, "pubdate");
        bindText(*insert, 3, entry, "description");
        bindText(*insert, 4, entry, "title");
        bindText(*insert, 5, entry, "link");
        bindText(*insert, 6, entry, "author");
        bindText(*insert, 7, entry, "logo");
        bindInteger(*insert, 8, entry, "contentid");
        bindText(*insert, 9, entry, "imagesOru");
        if (failed(insert->step())) logStepFailure(store, kInsert);
    }
    insert->reset();
}

}  // namespace

std::string RSSDatabase::getRssDBFile() { return LMPluginReader::cachePath() + "/rssArticle.db"; }

std::shared_ptr<RSSDatabase> RSSDatabase::sharedInstance() {
    return platform::Singletons::get<RSSDatabase>([] { return open(getRssDBFile()); });
}

std::shared_ptr<RSSDatabase> RSSDatabase::open(const std::string& path) {
    std::error_code ignored;
    // Checked before opening, because the answer decides between reading the flags of an existing
    // table and creating a new one.
    const bool existed = std::filesystem::exists(path, ignored);
    auto store = std::make_shared<Store>();
    std::string error;
    store->db = platform::SQLiteDatabase::open(path, true, &error);
    ReadStatusMap readStatus;
    if (!store->db) {
        platform::log::warn("RSSDatabase: cannot open {}: {}", path, error);
    } else if (existed) {
        if (auto flags = prepare(*store, kReadFlags)) {
            flags->bind(1, std::int64_t{1});
            int step;
            while ((step = flags->step()) == SQLITE_ROW)
                readStatus[flags->columnText(0).value_or("")].push_back(flags->columnInt64(1));
            if (failed(step)) logStepFailure(*store, kReadFlags);
        }
        // Adds the index to a file that lacks it; for the others IF NOT EXISTS makes this do
        // nothing.
        store->db->execute(kCreateIndex);
    } else if (!store->db->execute(kCreateTable) || !store->db->execute(kCreateIndex)) {
        platform::log::warn("RSSDatabase: cannot create the article table in {}: {}", path,
                            store->db->errorMessage());
        // Without its table the connection is of no use, so it is dropped and the object behaves
        // as if opening had failed.
        store->db.reset();
    }
    auto database = std::make_shared<RSSDatabase>(store, platform::OperationQueue::create("RSSDatabase", 1));
    database->_readStatusDict = std::move(readStatus);
    return database;
}

RSSDatabase::RSSDatabase(std::shared_ptr<Store> store, std::shared_ptr<platform::OperationQueue> queue)
    : _store(std::move(store)), _queue(std::move(queue)) {}

// Lets queued writes finish before the object goes, so the caller may block here.
RSSDatabase::~RSSDatabase() { _queue->waitUntilAllOperationsAreFinished(); }

void RSSDatabase::waitUntilIdle() { _queue->waitUntilAllOperationsAreFinished(); }

void RSSDatabase::getArticles(const std::string& channel, int count, std::int64_t sinceId, std::int64_t maxId,
                              std::shared_ptr<RSSDatabaseDelegate> delegate) {
    std::weak_ptr<RSSDatabase> self = weak_from_this();
    // The block holds the delegate strongly but the database weakly. If the database is gone once
    // the query has run, no answer is sent, since the callback needs a reference to it.
    _queue->addOperationWithBlock([store = _store, self, channel, count, sinceId, maxId, delegate] {
        auto articles = runQuery(*store, channel, count, sinceId, maxId);
        auto database = self.lock();
        if (delegate && database) delegate->RSSDatabaseDidQueryData(*database, articles);
    });
}

void RSSDatabase::serializeRssArticles(const platform::Value& answer) {
    if (!answer.isDictionary()) return;
    // The answer is captured by value, so the caller's object need not outlive the call.
    _queue->addOperationWithBlock([store = _store, answer] { storeAnswer(*store, answer); });
}

void RSSDatabase::saveArticleReadStatus(const std::shared_ptr<ModelRSSArticle>& article) {
    if (!article) return;
    if (article->read) _readStatusDict[article->channel].push_back(article->contentid);
    // The map has already been updated by now; an article without a channel or a positive id just
    // gets no row update.
    if (article->channel.empty() || article->contentid <= 0) return;
    _queue->addOperationWithBlock(
        [store = _store, channel = article->channel, id = article->contentid, read = article->read] {
            auto update = prepare(*store, kUpdateRead);
            if (!update) return;
            update->bind(1, std::int64_t{read ? 1 : 0});
            update->bind(2, channel);
            update->bind(3, id);
            if (failed(update->step())) logStepFailure(*store, kUpdateRead);
        });
}

void RSSDatabase::cleanArticles() {
    // Must come before the deletion is queued, or it would cancel the deletion too. An operation
    // already running finishes first, and the rows it wrote are then deleted as well.
    _queue->cancelAllOperations();
    _queue->addOperationWithBlock([store = _store] {
        auto clear = prepare(*store, kClear);
        if (clear && failed(clear->step())) logStepFailure(*store, kClear);
    });
}

}  // namespace browser

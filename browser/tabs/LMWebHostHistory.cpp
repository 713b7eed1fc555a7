// The page registry's history store: the per-day history database, the per-address visit collection and
// the suggestions read from it. Every statement runs on the normal queue with bound parameters; answers go
// to the main thread without waiting.

#include "browser/shell/LMHelper.h"
#include "browser/shell/LMQueueServer.h"
#include "browser/shell/categories/DateHelper.h"
#include "browser/tabs/LMWebHost.h"
#include "platform/base/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SQLiteDatabase.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/Image.h"

namespace browser {

namespace {

// Returned by historyCollectionWithHref for an address without a row, and also when the collection
// cannot be opened or queried. addHistory compares against it to choose between inserting a row
// and raising a count.
constexpr int kNoRow = 0x7fffffff;
constexpr double kLargestFloat = 3.4028234663852886e38;

// Fills parameters 1 to 5 in the order title, href, host, date, domain, which the two inserts and
// the update of updateHistory share; a sixth parameter is bound by the caller. A missing date is
// stored as 0, and such a row never shows up in a load without a start, because that asks for date
// > 0.
void bindItem(platform::SQLiteStatement& statement, const LMHistoryItem& item) {
    statement.bindText(1, item.title);
    statement.bindText(2, item.href);
    statement.bindText(3, item.host);
    statement.bindDouble(4, item.date ? item.date->timeIntervalSince1970() : 0);
    statement.bindText(5, item.domain);
}

// The SELECT must list id, title, href, host, date, domain in this order, since columns are read
// by position. Columns count from 0 while bound parameters count from 1. A NULL text becomes an
// empty string.
LMHistoryItem itemFromRow(const platform::SQLiteStatement& row) {
    LMHistoryItem item;
    item.ID = static_cast<int>(row.columnInt64(0));
    item.title = row.columnText(1).value_or("");
    item.href = row.columnText(2).value_or("");
    item.host = row.columnText(3).value_or("");
    item.date = platform::Date(row.columnDouble(4));
    item.domain = row.columnText(5).value_or("");
    return item;
}

// Runs a statement without results; whether it completed.
bool run(platform::SQLiteDatabase* db, const std::string& sql,
         const std::function<void(platform::SQLiteStatement&)>& bind) {
    // A database that failed to open counts as a failed statement, so callers can pass the raw
    // pointer without testing it.
    if (!db) return false;
    auto statement = db->prepare(sql);
    if (!statement) return false;
    bind(*statement);
    // Only a finished statement counts as success; a lock that outlasts the busy timeout or a
    // violated constraint gives false.
    return statement->step() == platform::SQLiteStatement::kDone;
}

std::shared_ptr<LMQueueServer> queue() { return LMQueueServer::sharedInstance(); }

}  // namespace

std::string LMWebHost::historyDatabasePath() {
    return LMHelper::sharedInstance()->hiddenCachePath() + "/history.v1";
}

std::string LMWebHost::historyCollectionDatabasePath() {
    return LMHelper::sharedInstance()->hiddenCachePath() + "/history_collection.v1";
}

// The address must match to the last character, so the same address without its final "/" keeps
// the title it came with.
void LMWebHost::checkWhiteListForItem(LMHistoryItem& item) {
    if (item.href == kTicketSiteHomeAddress) item.title = "铁路客户服务中心";
}

// ---------------------------------------------------------------- the databases (used on the queue)

struct LMWebHost::HistoryDatabases {
    // Guards the opening of the two databases and is released before any statement runs. It is not
    // recursive, so prepareHistoryDB must not be called while holding it.
    std::mutex lock;
    std::unique_ptr<platform::SQLiteDatabase> history, collection;

    // Called at the start of each operation, because the databases are opened on first use. The
    // result is true even when an open failed, so callers test the pointers themselves or leave
    // that to run().
    bool prepareHistoryDB() {
        std::lock_guard guard(lock);
        // An open handle is kept as it is. A failed open leaves the pointer null, so the next
        // operation tries again.
        auto open = [](std::unique_ptr<platform::SQLiteDatabase>& db, const std::string& path,
                       const char* name) {
            if (db) return;
            // A database deleted while the application ran comes back empty from the package rather than
            // leaving history unrecorded until the next start.
            auto fm = platform::FileManager::defaultManager();
            if (!fm->fileExistsAtPath(path)) {
                std::string packaged = platform::Bundle::mainBundle()->pathForResource(name, "v1");
                if (!packaged.empty()) fm->copyItemAtPath(packaged, path);
            }
            db = platform::SQLiteDatabase::open(path, false);
            // Lets SQLite wait up to two seconds for a lock held by another connection before a
            // statement fails as busy.
            if (db) db->setBusyTimeout(2000);
        };
        open(history, historyDatabasePath(), "history");
        open(collection, historyCollectionDatabasePath(), "history_collection");
        return true;
    }

    // Finds the collection row by the exact address text; forms with and without a trailing "/"
    // are separate rows here.
    int historyCollectionWithHref(const std::string& href) {
        prepareHistoryDB();
        if (!collection) return kNoRow;
        auto statement = collection->prepare("SELECT id FROM history WHERE href=?1 LIMIT 1");
        if (!statement) return kNoRow;
        statement->bindText(1, href);
        if (statement->step() != platform::SQLiteStatement::kRow) return kNoRow;
        return static_cast<int>(statement->columnInt64(0));
    }

    // The addition happens inside SQL, so no count has to be read first. Title and date stay those
    // of the first visit until updateHistoryTitleByHref changes the title.
    void increaseHistoryCountInHistoryCollection(int rowId) {
        prepareHistoryDB();
        if (!run(collection.get(), "UPDATE history SET count=count+1 WHERE id=?1",
                 [&](auto& s) { s.bindInt64(1, rowId); }))
            platform::log::warn("{} failed", "increaseHistoryCountInHistoryCollection");
    }

    // On success the item takes the row id of the collection, which is unrelated to ids in the
    // per-day database. updateHistory and removeHistory need ids of the latter, so an item that
    // went through here must not be handed to them.
    void insertHistoryCollection(LMHistoryItem& item) {
        prepareHistoryDB();
        if (run(collection.get(),
                "INSERT INTO history(title, href, host, date, domain, count) VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
                [&](auto& s) {
                    bindItem(s, item);
                    // The visit that creates the row is already the first one counted; later
                    // visits go through increaseHistoryCountInHistoryCollection.
                    s.bindInt64(6, 1);
                }))
            item.ID = static_cast<int>(collection->lastInsertRowId());
    }

    // Inserts without looking for an existing row; keeping one row per address and day is up to
    // addHistory. The item's ID changes only when the insert succeeded.
    void insertHistory(LMHistoryItem& item) {
        prepareHistoryDB();
        if (run(history.get(),
                "INSERT INTO history(title, href, host, date, domain) VALUES(?1, ?2, ?3, ?4, ?5)",
                [&](auto& s) { bindItem(s, item); }))
            item.ID = static_cast<int>(history->lastInsertRowId());
    }

    // Both bounds are exclusive: with from = 100 and to = 200, rows dated 100, 150 and 200 give
    // just the one at 150.
    std::vector<LMHistoryItem> loadHistoryfrom(std::optional<platform::Date> from,
                                               std::optional<platform::Date> to) {
        std::vector<LMHistoryItem> items;
        prepareHistoryDB();
        if (!history) return items;
        auto statement = history->prepare(
            "SELECT id, title, href, host, date, domain FROM history WHERE date>?1 AND date<?2 ORDER BY date "
            "DESC");
        if (!statement) return items;
        statement->bindDouble(1, from ? from->timeIntervalSince1970() : 0);
        statement->bindDouble(2, to ? to->timeIntervalSince1970() : kLargestFloat);
        while (statement->step() == platform::SQLiteStatement::kRow) {
            LMHistoryItem item = itemFromRow(*statement);
            // The row is skipped, not deleted: hasHistoryOf still counts it, and it appears in
            // later loads once updateHistoryTitleByHref has given it a title.
            if (item.title.empty() || item.href.empty()) {
                platform::log::info("无效的历史数据，title或者href为空");
                continue;
            }
            items.push_back(std::move(item));
        }
        return items;
    }

    // Whether the address has a record in the range, untitled ones included: a page whose title comes
    // after its visit is recorded untitled, and counting only titled records would add a row per visit.
    bool hasHistoryOf(const std::string& href, platform::Date from, platform::Date to) {
        prepareHistoryDB();
        if (!history) return false;
        auto statement = history->prepare("SELECT id FROM history WHERE href=?1 AND date>?2 AND date<?3 LIMIT 1");
        if (!statement) return false;
        statement->bindText(1, href);
        statement->bindDouble(2, from.timeIntervalSince1970());
        statement->bindDouble(3, to.timeIntervalSince1970());
        return statement->step() == platform::SQLiteStatement::kRow;
    }

    // The key is placed between two "%", so "news" becomes "%news%" and matches anywhere in a
    // title or address. A "%" or "_" inside the key works as a wildcard, and an empty key matches
    // whatever has a title or address, giving the five most visited rows.
    std::vector<LMHistoryItem> historiesContain(const std::string& key) {
        std::vector<LMHistoryItem> results;
        prepareHistoryDB();
        if (!collection) return results;
        auto statement = collection->prepare(
            "SELECT id, title, href, host, date, domain, count FROM history WHERE title LIKE ?1 OR href LIKE "
            "?2 "
            "ORDER BY count DESC LIMIT 5");
        if (!statement) return results;
        std::string pattern = "%" + key + "%";
        statement->bindText(1, pattern);
        statement->bindText(2, pattern);
        while (statement->step() == platform::SQLiteStatement::kRow) {
            LMHistoryItem item = itemFromRow(*statement);
            // The count is column 6, right behind the six columns itemFromRow reads; keep it last
            // in the SELECT.
            item.visits = static_cast<int>(statement->columnInt64(6));
            // Icons are read here, on the queue, so the main thread gets finished items and does
            // no file access for them.
            if (auto url = platform::URL::URLWithString(item.href)) item.imageFilePath = faviconPath(*url);
            if (!item.imageFilePath.empty())
                item.image = platform::Image::imageWithContentsOfFile(item.imageFilePath);
            results.push_back(std::move(item));
        }
        return results;
    }
};

// Creates the holder once under the registry's lock and hands out shared ownership, so all
// operations use the same two connections and queued blocks keep them alive.
std::shared_ptr<LMWebHost::HistoryDatabases> LMWebHost::historyDatabases() {
    std::lock_guard lock(_lock);
    if (!_historyDatabases) _historyDatabases = std::make_shared<HistoryDatabases>();
    return _historyDatabases;
}

// ---------------------------------------------------------------- history operations

void LMWebHost::addHistory(const LMHistoryItem& visit) {
    LMHistoryItem item = visit;
    // Stamped at the call, so time spent waiting in the queue does not shift the visit.
    if (!item.date) item.date = platform::WallClock::now();
    // The block is mutable because it works on its own copy of the item: the title may be replaced
    // and the inserts set its ID.
    queue()->addOperationWithBlock([db = historyDatabases(), item]() mutable {
        // Must come first, so that the most-visited list and both databases receive the corrected
        // title.
        checkWhiteListForItem(item);
        if (item.source != 0) updateMostVisitedDataForHistoryItem(item);
        platform::Date now = platform::WallClock::now();
        // Looks from the start of today up to now. Visits to one address at 09:00 and 15:00 leave
        // one history row, dated 09:00, while its collection count rises by 2.
        if (!db->hasHistoryOf(item.href, DateHelper::beginningOfDay(now), now)) db->insertHistory(item);
        int row = db->historyCollectionWithHref(item.href);
        if (row == kNoRow)
            db->insertHistoryCollection(item);
        else
            db->increaseHistoryCountInHistoryCollection(row);
    });
}

// Brings a title that arrives after the visit to the places that keep one: the first matching
// entry of the most-visited list, the rows of all days in the history, and the collection row.
void LMWebHost::updateHistoryTitleByHref(const LMHistoryItem& item) {
    queue()->addOperationWithBlock([db = historyDatabases(), item] {
        if (!item.href.empty()) {
            auto entries = readMostVisitList();
            for (platform::Value& entry : entries)
                if (entry["href"].stringValue() == item.href) {
                    entry.set("title", item.title);
                    break;
                }
            writeMostVisitList(entries);
        }
        db->prepareHistoryDB();
        // One statement serves both databases because each names its table "history" and has title
        // and href columns.
        for (auto* database : {db->history.get(), db->collection.get()})
            run(database, "UPDATE history SET title=?1 WHERE href=?2", [&](auto& s) {
                s.bindText(1, item.title);
                s.bindText(2, item.href);
            });
    });
}

// Replaces all five columns of the per-day row with this ID, so the item must be complete: an
// empty field overwrites the stored one. The collection is not touched.
void LMWebHost::updateHistory(const LMHistoryItem& item) {
    queue()->addOperationWithBlock([db = historyDatabases(), item] {
        db->prepareHistoryDB();
        run(db->history.get(),
            "UPDATE history SET title=?1, href=?2, host=?3, date=?4, domain=?5 WHERE id=?6", [&](auto& s) {
                bindItem(s, item);
                s.bindInt64(6, item.ID);
            });
    });
}

// Deletes by ID and so removes one day's row. Rows of other days, the visit count and the
// suggestions drawn from the collection remain.
void LMWebHost::removeHistory(const LMHistoryItem& item) {
    queue()->addOperationWithBlock([db = historyDatabases(), id = item.ID] {
        db->prepareHistoryDB();
        run(db->history.get(), "DELETE FROM history WHERE id = ?1", [&](auto& s) { s.bindInt64(1, id); });
    });
}

std::vector<LMHistoryItem> LMWebHost::loadHistoryfrom(std::optional<platform::Date> from,
                                                      std::optional<platform::Date> to) {
    return historyDatabases()->loadHistoryfrom(from, to);
}

void LMWebHost::loadHistory(std::weak_ptr<LMWebHostHistoryDelegate> delegate,
                            std::optional<platform::Date> from, std::optional<platform::Date> to) {
    queue()->addOperationWithBlock([db = historyDatabases(), delegate = std::move(delegate), from, to] {
        auto items = db->loadHistoryfrom(from, to);
        // The weak delegate is locked only on the main thread; if it is gone by then, the answer
        // is dropped.
        platform::RunLoop::main().post([delegate, items = std::move(items)] {
            if (auto d = delegate.lock()) d->onHistoryLoaded(items);
        });
    });
}

void LMWebHost::historiesContain(const std::string& key, std::weak_ptr<LMWebHostHistoryDelegate> delegate) {
    queue()->addOperationWithBlock([db = historyDatabases(), key, delegate = std::move(delegate)] {
        auto results = db->historiesContain(key);
        // The key travels back with the results, so the receiver can tell which search text an
        // answer belongs to.
        platform::RunLoop::main().post([delegate, results = std::move(results), key] {
            if (auto d = delegate.lock()) d->onHistorySearchResult(results, key);
        });
    });
}

void LMWebHost::purgeHistory() {
    queue()->addOperationWithBlock([db = historyDatabases()] {
        db->prepareHistoryDB();
        // Empties the table but keeps the file and its open connection, so later inserts go on
        // without reopening.
        run(db->history.get(), "DELETE FROM history", [](auto&) {});
    });
}

// Also leaves historiesContain without suggestions until new visits arrive, as it reads nothing
// but this database.
void LMWebHost::purgeHistoryCollection() {
    queue()->addOperationWithBlock([db = historyDatabases()] {
        db->prepareHistoryDB();
        run(db->collection.get(), "DELETE FROM history", [](auto&) {});
    });
}

// The snapshots must be purged before the most-visited list: purgeMostVisitItems copies the preset
// icons into the snapshot folder, and the reverse order would delete them again. The deletions are
// queued while the notification is posted directly, so observers may run before the data is gone.
void LMWebHost::purgeBrowserHistory() {
    purgeHistory();
    purgeSnapshot();
    purgeMostVisitItems();
    purgeHistoryCollection();
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        LMViewControllerDidClearBrowserDataNotification);
}

// Works on the calling thread, not on the queue, and fills the per-day database alone. Records are
// inserted as they are, without the one-per-day check of addHistory.
void LMWebHost::importHistoryRecords(std::vector<LMHistoryItem> records) {
    auto db = historyDatabases();
    db->prepareHistoryDB();
    // One transaction: thousands of single commits would take seconds, and an interrupted import would leave
    // half the records.
    bool transaction = db->history && db->history->execute("BEGIN");
    for (LMHistoryItem& item : records) db->insertHistory(item);
    // Commits only what BEGIN opened; if BEGIN failed, each insert has already committed by
    // itself. A single failed insert does not stop the others.
    if (transaction) db->history->execute("COMMIT");
}

}  // namespace browser

/*
 * Stores bookmark components as rows of two SQLite tables with the same columns and builds
 * components back from those rows. On the way out, dictForBookmarkComponent makes a record whose
 * values are bound to an insert, update or delete statement. On the way back,
 * selectAllBookmarksForType reads rows as text, bookmarkForDict makes the objects and the relation
 * handler links them. Row operations take the lock, open the file, run their statement and close,
 * while createTable, createItems and deleteItemsInFolderID need a connection that is already open.
 * The lock is recursive because open() and close() take it again inside these operations.
 */
#include "browser/bookmarks/LMBookMarkDataBase.h"

#include <filesystem>

#include "browser/bookmarks/BookmarkComponent.h"
#include "platform/base/DateFormatter.h"
#include "platform/base/Log.h"
#include "platform/foundation/SQLiteDatabase.h"
#include "platform/foundation/WallClock.h"

namespace browser {

namespace {

const platform::log::Logger& logger() {
    static const platform::log::Logger log("bookmarks");
    return log;
}

// SQLite cannot bind a table name as a parameter, so the name is put into the text before the
// statement is prepared. The search resumes behind the inserted name, which fills all three marks
// of the folder delete and cannot loop on a name that itself holds the mark.
std::string withTable(const char* format, const std::string& table) {
    std::string sql = format;
    auto at = sql.find("%@");
    while (at != std::string::npos) {
        sql.replace(at, 2, table);
        at = sql.find("%@", at + table.size());
    }
    return sql;
}

// There is no IF NOT EXISTS, so this succeeds only where the table is not there yet.
constexpr const char* kCreateStatement =
    "CREATE TABLE [%@] ([id] integer primary key autoincrement,  [parent_id] int default 0,  [is_folder]\t"
    "tinyint check(is_folder in (0,1)),  [title] varchar(256),  [url] varchar(1024),  [pos] int default 0,  "
    "[create_time] bigint,  [last_modify_time] bigint default 0,  [is_best] tinyint default 0,  [reserved] "
    "int default 0)";
// The id comes from the record, not from autoincrement, so a second row with an id already in the
// table fails on the primary key.
constexpr const char* kInsertStatement =
    "INSERT INTO %@ (id,parent_id,is_folder,title,url,pos,create_time,last_modify_time,is_best,reserved) "
    "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10)";
// Leaves is_folder, create_time, is_best and reserved as they were inserted. An id without a row
// changes nothing and is not an error.
constexpr const char* kUpdateStatement =
    "UPDATE %@ SET parent_id=?1,title=?2,url=?3,pos=?4,last_modify_time=?5 WHERE id=?6";
constexpr const char* kDeleteStatement = "DELETE FROM %@ WHERE id=?1";
// Every row whose chain of parents reaches the folder; UNION stops on rows that loop back.
constexpr const char* kDeleteFolderContentStatement =
    "WITH RECURSIVE sub(id) AS (SELECT id FROM %@ WHERE parent_id=?1 AND id<>?1 UNION "
    "SELECT t.id FROM %@ t JOIN sub ON t.parent_id=sub.id) DELETE FROM %@ WHERE id IN sub";
constexpr const char* kDeleteAllStatement = "DELETE FROM %@";
constexpr const char* kSelectAllStatement = "SELECT * FROM %@";

// Milliseconds as stored: the record's number truncated to a whole millisecond (text read from a table is
// already whole).
std::int64_t millis(const platform::Value& v) {
    if (v.isString()) return v.integerValue();
    // The fraction is dropped, not rounded: 1234.9 is stored as 1234.
    return static_cast<std::int64_t>(v.doubleValue());
}

// Seconds become milliseconds with their fraction kept, so 1.2345 s gives 1234.5, which millis()
// cuts to 1234 when it is bound. A missing date gives 0.
double millisOf(const std::optional<platform::Date>& date) {
    return date ? date->timeIntervalSince1970() * 1000.0 : 0.0;
}

// Positions 1 to 10 follow the column list of kInsertStatement, so the two must change together.
// Ids and positions are narrowed to 32 bits, while the two times keep 64 because milliseconds
// since 1970 do not fit in 32.
void bindInsert(platform::SQLiteStatement& st, const BookmarkRecord& r) {
    st.bindInt64(1, static_cast<std::int32_t>(r["id"].integerValue()));
    st.bindInt64(2, static_cast<std::int32_t>(r["parent_id"].integerValue()));
    st.bindInt64(3, r["is_folder"].boolValue() ? 1 : 0);
    st.bindText(4, r["title"].stringValue());
    st.bindText(5, r["url"].stringValue());
    st.bindInt64(6, static_cast<std::int32_t>(r["pos"].integerValue()));
    st.bindInt64(7, millis(r["create_time"]));
    st.bindInt64(8, millis(r["last_modify_time"]));
    st.bindInt64(9, static_cast<std::int32_t>(r["is_best"].integerValue()));
    st.bindInt64(10, static_cast<std::int32_t>(r["reserved"].integerValue()));
}

// The date and time of the moment, for the bulk insert's start and end lines.
std::string logTime() {
    return platform::WallClock::formatter("yyyy-MM-dd HH:mm:ss Z").stringFromDate(platform::WallClock::now());
}

std::string tableOf(const BookmarkComponent& c) { return c.isCloud() ? kNetFavTable : kLocalFavTable; }

}  // namespace

// The object is returned even when the file could not be opened; each later operation tries to
// open it again.
std::shared_ptr<LMBookMarkDataBase> LMBookMarkDataBase::create(const std::string& path,
                                                               RelationHandler relation) {
    std::shared_ptr<LMBookMarkDataBase> db(new LMBookMarkDataBase(path, std::move(relation)));
    db->initializeBookmarkDB();
    return db;
}

LMBookMarkDataBase::LMBookMarkDataBase(std::string path, RelationHandler relation)
    : _dbPath(std::move(path)), _relation(std::move(relation)) {}

LMBookMarkDataBase::~LMBookMarkDataBase() = default;

bool LMBookMarkDataBase::initializeBookmarkDB() {
    std::lock_guard guard(_lock);
    std::error_code ec;
    // Checked before open(), because opening can create the file and it would then seem to have
    // existed. An error during the check counts as a missing file.
    bool existed = std::filesystem::exists(_dbPath, ec);
    if (!open()) return false;
    if (!existed) {
        createLocalFavTable();
        createNetFavTable();
    }
    close();
    return true;
}

// Works on the connection its caller has opened and returns false when there is none.
bool LMBookMarkDataBase::createTable(const std::string& table) {
    std::lock_guard guard(_lock);
    if (!_bookmarkDB) return false;
    auto st = _bookmarkDB->prepare(withTable(kCreateStatement, table));
    return st && st->step() == platform::SQLiteStatement::kDone;
}

bool LMBookMarkDataBase::open() {
    std::lock_guard guard(_lock);
    std::string error;
    // Replaces any connection still held. After a failure the pointer is null, so callers must
    // stop on false before they prepare a statement.
    _bookmarkDB = platform::SQLiteDatabase::open(_dbPath, true, &error);
    if (!_bookmarkDB) logger().error("cannot open {}: {}", _dbPath, error);
    return _bookmarkDB != nullptr;
}

void LMBookMarkDataBase::close() {
    std::lock_guard guard(_lock);
    _bookmarkDB.reset();
}

void LMBookMarkDataBase::insertBookmarkItem(const BookmarkComponent& c) {
    insertOneFavItem(dictForBookmarkComponent(c), tableOf(c));
}

void LMBookMarkDataBase::updateBookmarkItem(const BookmarkComponent& c) {
    updateOneFavItem(dictForBookmarkComponent(c), tableOf(c));
}

void LMBookMarkDataBase::deleteBookmarkItem(const BookmarkComponent& c) {
    deleteOneFavItem(dictForBookmarkComponent(c), tableOf(c));
}

void LMBookMarkDataBase::insertOneFavItem(const BookmarkRecord& record, const std::string& table) {
    std::lock_guard guard(_lock);
    if (!open()) return;
    // The statement lives only within this block, so it is gone before close() drops the
    // connection it was prepared on.
    if (auto st = _bookmarkDB->prepare(withTable(kInsertStatement, table))) {
        bindInsert(*st, record);
        if (st->step() != platform::SQLiteStatement::kDone)
            logger().error("sqlite error:{}", _bookmarkDB->errorMessage());
    }
    close();
}

void LMBookMarkDataBase::updateOneFavItem(const BookmarkRecord& r, const std::string& table) {
    std::lock_guard guard(_lock);
    if (!open()) return;
    if (auto st = _bookmarkDB->prepare(withTable(kUpdateStatement, table))) {
        st->bindInt64(1, static_cast<std::int32_t>(r["parent_id"].integerValue()));
        st->bindText(2, r["title"].stringValue());
        st->bindText(3, r["url"].stringValue());
        st->bindInt64(4, static_cast<std::int32_t>(r["pos"].integerValue()));
        st->bindInt64(5, millis(r["last_modify_time"]));
        st->bindInt64(6, static_cast<std::int32_t>(r["id"].integerValue()));
        if (st->step() != platform::SQLiteStatement::kDone)
            logger().error("sqlite error:{}", _bookmarkDB->errorMessage());
    }
    close();
}

void LMBookMarkDataBase::deleteOneFavItem(const BookmarkRecord& r, const std::string& table) {
    std::lock_guard guard(_lock);
    if (!open()) return;
    // Removes just this one row, using nothing but the record's id. The rows below a folder need
    // deleteBookmarksInFolder.
    if (auto st = _bookmarkDB->prepare(withTable(kDeleteStatement, table))) {
        st->bindInt64(1, static_cast<std::int32_t>(r["id"].integerValue()));
        st->step();
    }
    close();
}

void LMBookMarkDataBase::deleteBookmarksInFolder(const BookmarkComposite& folder) {
    deleteForFolderID(folder.bookmarkID(), tableOf(folder));
}

void LMBookMarkDataBase::deleteForFolderID(std::int64_t folderID, const std::string& table) {
    std::lock_guard guard(_lock);
    if (!open()) return;
    deleteItemsInFolderID(folderID, table);
    close();
}

// Runs inside deleteForFolderID, which holds the lock and the open connection. With row 6 under
// folder 5 and row 9 under row 6, deleting for 5 first collects 6, then 9, and removes both in one
// statement. The id<>?1 test keeps a folder that is its own parent out of the starting set.
void LMBookMarkDataBase::deleteItemsInFolderID(std::int64_t folderID, const std::string& table) {
    if (auto st = _bookmarkDB->prepare(withTable(kDeleteFolderContentStatement, table))) {
        st->bindInt64(1, folderID);
        if (st->step() != platform::SQLiteStatement::kDone)
            logger().error("sqlite error:{}", _bookmarkDB->errorMessage());
    }
}

void LMBookMarkDataBase::deleteAllBookmarkForType(int type) { deleteAllDataForTable(tableForType(type)); }

// Empties the table but keeps it, since tables are created only together with a new file.
void LMBookMarkDataBase::deleteAllDataForTable(const std::string& table) {
    std::lock_guard guard(_lock);
    if (!open()) return;
    if (auto st = _bookmarkDB->prepare(withTable(kDeleteAllStatement, table))) st->step();
    close();
}

std::vector<BookmarkRecord> LMBookMarkDataBase::selectAllBookmarksForType(int type) {
    static const char* const kColumns[] = {"id",  "parent_id", "is_folder",   "title",
                                           "url", "pos",       "create_time", "last_modify_time"};
    std::vector<BookmarkRecord> rows;
    std::lock_guard guard(_lock);
    // A file that does not open gives the same empty list as an empty table.
    if (!open()) return rows;
    if (auto st = _bookmarkDB->prepare(withTable(kSelectAllStatement, tableForType(type)))) {
        while (st->step() == platform::SQLiteStatement::kRow) {
            BookmarkRecord record = platform::Value::dictionary();
            for (int i = 0; i < st->columnCount(); ++i) {
                std::string name = st->columnName(i);
                // Columns outside the list, is_best and reserved, are left out of the record. A
                // column that yields no text leaves its key unset.
                for (const char* wanted : kColumns) {
                    if (name != wanted) continue;
                    if (auto text = st->columnText(i)) record.set(name, *text);
                }
            }
            rows.push_back(std::move(record));
        }
    }
    close();
    return rows;
}

LMBookMarkDataBase::Components LMBookMarkDataBase::bookmarkComponentsFromArray(
    const std::vector<BookmarkRecord>& records, int type) {
    Components components;
    components.reserve(records.size());
    for (const auto& r : records) components.push_back(bookmarkForDict(r, type));
    // Runs once the whole list is built, because a row can come before the folder its parent_id
    // names.
    if (_relation) _relation(components);
    return components;
}

void LMBookMarkDataBase::setBookmarks(const std::vector<BookmarkRecord>& records, const std::string& table) {
    if (records.empty()) return;
    std::lock_guard guard(_lock);
    if (!open()) return;
    createItems(records, table);
    close();
}

void LMBookMarkDataBase::createItems(const std::vector<BookmarkRecord>& records, const std::string& table) {
    // The exclusive transaction takes the database's write lock before the first row, so a failure
    // here means nothing has been inserted.
    auto begin = _bookmarkDB->prepare("BEGIN EXCLUSIVE TRANSACTION");
    if (!begin || begin->step() != platform::SQLiteStatement::kDone) {
        logger().error("sqlite error:{}", _bookmarkDB->errorMessage());
        return;
    }
    auto insert = _bookmarkDB->prepare(withTable(kInsertStatement, table));
    if (!insert) {
        logger().error("sqlite3_prepare_v2 db failed.");
        logger().error("write db failed.");
        // The transaction has already begun, so it must be ended before leaving.
        _bookmarkDB->execute("ROLLBACK TRANSACTION");
        return;
    }
    logger().debug("time start :{}", logTime());
    // SQLite's result code for a database locked by another connection; the same record is tried
    // again until the code changes.
    constexpr int kBusy = 5;
    for (const auto& record : records) {
        bindInsert(*insert, record);
        int rc = insert->step();
        while (rc == kBusy) rc = insert->step();
        // A failed insert undoes only itself and the transaction goes on: of records with ids 4, 4
        // and 5, the second is logged and rows 4 and 5 are committed.
        if (rc != platform::SQLiteStatement::kDone)
            logger().error("sqlite error:{}", _bookmarkDB->errorMessage());
        // A stepped statement must be reset before it takes new values. Nothing carries over from
        // the previous record, as bindInsert sets all ten parameters.
        insert->reset();
    }
    logger().debug("time end :{}", logTime());
    auto commit = _bookmarkDB->prepare("COMMIT TRANSACTION");
    if (!commit || commit->step() != platform::SQLiteStatement::kDone)
        logger().error("sqlite error:{}", _bookmarkDB->errorMessage());
}

BookmarkRecord LMBookMarkDataBase::dictForBookmarkComponent(const BookmarkComponent& c) {
    BookmarkRecord r = platform::Value::dictionary();
    r.set("id", static_cast<long long>(c.bookmarkID()));
    bool linked = c.parent() != nullptr || c.parentID() != 0;
    r.set("parent_id", static_cast<long long>(linked ? c.parentID() : 0));
    r.set("title", c.title());
    r.set("create_time", millisOf(c.creationDate()));
    r.set("last_modify_time", millisOf(c.modificationDate()));
    r.set("pos", static_cast<long long>(c.position()));
    r.set("is_folder", c.isFolder());
    // A component that is not an AbstractBookmark has no URL to read and is stored with an empty
    // one.
    const auto* bookmark = dynamic_cast<const AbstractBookmark*>(&c);
    r.set("url", bookmark ? bookmark->url() : std::string());
    r.set("is_best", false);
    r.set("reserved", 0);
    return r;
}

// The type picks the cloud or local class, and tableOf later finds the table from that object.
// Only the parent id is set here; linking to the parent object is left to the relation handler.
std::shared_ptr<BookmarkComponent> LMBookMarkDataBase::bookmarkForDict(const BookmarkRecord& r, int type) {
    std::shared_ptr<BookmarkComponent> c;
    bool folder = r["is_folder"].boolValue();
    if (folder) {
        c = type != 0 ? std::static_pointer_cast<BookmarkComponent>(ServerBookmarkComposite::create())
                      : std::static_pointer_cast<BookmarkComponent>(BookmarkComposite::create());
    } else {
        std::shared_ptr<AbstractBookmark> b;
        if (type != 0)
            b = ServerBookmark::create();
        else
            b = LocalBookmark::create();
        b->setUrl(r["url"].stringValue());
        c = b;
    }
    c->setBookmarkID(r["id"].integerValue());
    c->setParentID(r["parent_id"].integerValue());
    // Dividing by 1000.0 keeps the milliseconds: "1500" becomes 1.5 s.
    c->setCreationDate(platform::Date(static_cast<double>(millis(r["create_time"])) / 1000.0));
    c->setModificationDate(platform::Date(static_cast<double>(millis(r["last_modify_time"])) / 1000.0));
    c->setTitle(r["title"].stringValue());
    c->setPosition(r["pos"].integerValue());
    return c;
}

}  // namespace browser

/*
 * Keeps video download items in one SQLite table and reports results to a delegate. A public call
 * copies what it needs on the calling thread and queues a block; the block opens its own
 * connection from a copied path, runs one statement and hands a code to notifyDelegate, which
 * moves over to the main thread. Updates and deletes rely on the queue's order, because the row id
 * they need is written into the item by the insert queued before them. Blocks hold the store
 * weakly and the item strongly, so a pending statement never lacks its item.
 */
#include "browser/webvideo/LMWebVideoDownloadDataBase.h"

#include "browser/webvideo/VDData.h"
#include "platform/base/Format.h"
#include "platform/base/Log.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SQLiteDatabase.h"
#include "platform/foundation/Thread.h"

namespace browser {

namespace {

// Puts a comma and 52 spaces between the column definitions and nothing after the last: 11 columns
// give 10 separators. load() reads the columns by position, so their order here must match the
// indexes used there.
std::string makeCreateStatement() {
    const char* columns[] = {"[id] integer PRIMARY KEY autoincrement",
                             "[progress] float DEFAULT 0",
                             "[fileSize] integer DEFAULT 0",
                             "[type] integer DEFAULT 0",
                             "[downloadUrl] varchar(1024)",
                             "[downloadIndex] integer DEFAULT 0",
                             "[displayName] varchar(1024)",
                             "[totalFileSize] integer DEFAULT 0",
                             "[downloadFileSize] integer DEFAULT 0",
                             "[downloadStatus] integer DEFAULT 0",
                             "[reserved] integer DEFAULT 0"};
    std::string text = "CREATE TABLE tb_video (";
    for (std::size_t i = 0; i < std::size(columns); ++i) {
        text += columns[i];
        if (i + 1 < std::size(columns)) text += "," + std::string(52, ' ');
    }
    return text + ")";
}

// The text is built on the first call and then kept, so the returned reference stays valid for
// later callers.
const std::string& createStatement() {
    static const std::string text = makeCreateStatement();
    return text;
}

// The item's stored fields, taken on the main thread when the statement is queued.
struct Row {
    // Progress travels as text; the column's type "float" has real affinity in SQLite, which turns
    // the text into a number when it is stored.
    std::string progress;
    std::int64_t fileSize, type;
    std::string downloadUrl;
    std::int64_t downloadIndex;
    std::string displayName;
    std::int64_t totalFileSize, downloadFileSize, downloadStatus;
};

// "%f" writes six decimals, so a progress of 0.5 is bound as "0.500000".
Row rowOf(const VDData& item) {
    return Row{platform::stringWithFormat("%f", static_cast<double>(item.progress())),
               item.fileSize(),
               item.type(),
               item.downloadUrl(),
               item.downloadIndex(),
               item.displayName(),
               item.totalFileSize(),
               item.downloadFileSize(),
               item.downloadStatus()};
}

// Parameters count from 1 and follow ?1 to ?9, which stand for the same fields in the insert and
// the update text, so both share this function. The chain stops at the first bind that fails.
bool bindRow(platform::SQLiteStatement& statement, const Row& row) {
    return statement.bindText(1, row.progress) && statement.bindInt64(2, row.fileSize) &&
           statement.bindInt64(3, row.type) && statement.bindText(4, row.downloadUrl) &&
           statement.bindInt64(5, row.downloadIndex) && statement.bindText(6, row.displayName) &&
           statement.bindInt64(7, row.totalFileSize) && statement.bindInt64(8, row.downloadFileSize) &&
           statement.bindInt64(9, row.downloadStatus);
}

// Runs one prepared statement to its end; logs as the store always did.
bool run(platform::SQLiteDatabase* db, const std::string& sql, const Row* row) {
    // A null database, as after a failed open, ends in the same branch as a statement that cannot
    // be prepared, so callers may pass the result of open unchecked.
    std::optional<platform::SQLiteStatement> statement;
    if (db) statement = db->prepare(sql);
    if (!statement) {
        platform::log::error("sqlite3_prepare_v2 db failed.");
        platform::log::error("write db failed.");
        return false;
    }
    // A null row means the statement has no parameters to bind, as for the delete.
    if (row && !bindRow(*statement, *row)) {
        platform::log::error("write db failed.");
        return false;
    }
    // One step is enough: an insert, update or delete does all its work in the first step and has
    // no rows to fetch.
    int result = statement->step();
    if (result != 0 && result != platform::SQLiteStatement::kDone &&
        result != platform::SQLiteStatement::kRow) {
        platform::log::error("write db failed.");
        return false;
    }
    return true;
}

}  // namespace

const std::string& LMWebVideoDownloadDataBase::createTableStatement() { return createStatement(); }

// The table is set up on the calling thread before the store is returned, so no queued statement
// can come before it. The shared pointer made here is also what weak_from_this() in the other
// methods depends on.
std::shared_ptr<LMWebVideoDownloadDataBase> LMWebVideoDownloadDataBase::initWithDBPath(
    const std::string& folder) {
    auto db = std::make_shared<LMWebVideoDownloadDataBase>();
    db->_dbPath = folder + "/db_video.db";
    db->_dbQueue = platform::OperationQueue::create("dbQueue", 1);
    db->initializeVideoDB();
    return db;
}

// Statements already queued still run before the members go. The weak references no longer lock at
// this point, so those statements finish without a report to the delegate.
LMWebVideoDownloadDataBase::~LMWebVideoDownloadDataBase() {
    if (_dbQueue) _dbQueue->waitUntilAllOperationsAreFinished();
}

void LMWebVideoDownloadDataBase::initializeVideoDB() {
    // Existence has to be read before open(), which may create the file: asked afterwards, a new
    // database would look like an old one and get no table. The create text has no "IF NOT
    // EXISTS", so it must not run on a database that has the table.
    bool existed = platform::FileManager::defaultManager()->fileExistsAtPath(_dbPath);
    auto db = open();
    if (db && !existed && !db->execute(createStatement())) platform::log::error("write db failed.");
}

std::unique_ptr<platform::SQLiteDatabase> LMWebVideoDownloadDataBase::open() const {
    return platform::SQLiteDatabase::open(_dbPath, true);
}

// Only the statements are done when this returns. Reports they posted to the main thread may still
// wait there for the run loop.
void LMWebVideoDownloadDataBase::waitUntilAllOperationsAreFinished() {
    _dbQueue->waitUntilAllOperationsAreFinished();
}

// The fields are copied into the row now, so later changes to the item do not reach this insert
// and need an update of their own.
void LMWebVideoDownloadDataBase::insertOneVDItem(const std::shared_ptr<VDData>& item) {
    std::weak_ptr<LMWebVideoDownloadDataBase> weak = weak_from_this();
    Row row = rowOf(*item);
    std::string path = _dbPath;
    _dbQueue->addOperationWithBlock([weak, item, row, path] {
        auto db = platform::SQLiteDatabase::open(path, true);
        bool ok = run(db.get(), kInsertStatement, &row);
        // The row id belongs to the connection that ran the insert, so it is read before the
        // connection closes. A failed insert gives -1; the test on ok also keeps a null database
        // from being used.
        item->setPrimaryKey(ok ? db->lastInsertRowId() : -1);
        if (auto self = weak.lock()) self->notifyDelegate(ok ? WVDBInserted : WVDBFailed, item, {});
    });
}

void LMWebVideoDownloadDataBase::updateOneVDItem(const std::shared_ptr<VDData>& item) {
    std::weak_ptr<LMWebVideoDownloadDataBase> weak = weak_from_this();
    // Fields are taken at the time of the call, but the row id only inside the block, so an update
    // may be queued directly after the insert of the same item.
    Row row = rowOf(*item);
    std::string path = _dbPath;
    _dbQueue->addOperationWithBlock([weak, item, row, path] {
        auto db = platform::SQLiteDatabase::open(path, true);
        // The row id is read here: an insert queued earlier has set it by now.
        std::string sql = platform::stringWithFormat(kUpdateStatement, static_cast<int>(item->primaryKey()));
        bool ok = run(db.get(), sql, &row);
        if (auto self = weak.lock()) self->notifyDelegate(ok ? WVDBUpdated : WVDBFailed, item, {});
    });
}

void LMWebVideoDownloadDataBase::deleteOneVDItem(const std::shared_ptr<VDData>& item) {
    std::weak_ptr<LMWebVideoDownloadDataBase> weak = weak_from_this();
    std::string path = _dbPath;
    // The block keeps the item alive until its row is deleted, even if the caller drops it at
    // once.
    _dbQueue->addOperationWithBlock([weak, item, path] {
        auto db = platform::SQLiteDatabase::open(path, true);
        std::string sql = platform::stringWithFormat("DELETE FROM tb_video WHERE id = %d",
                                                     static_cast<int>(item->primaryKey()));
        bool ok = run(db.get(), sql, nullptr);
        if (auto self = weak.lock()) self->notifyDelegate(ok ? WVDBDeleted : WVDBFailed, item, {});
    });
}

void LMWebVideoDownloadDataBase::load() {
    std::weak_ptr<LMWebVideoDownloadDataBase> weak = weak_from_this();
    std::string path = _dbPath;
    _dbQueue->addOperationWithBlock([weak, path] {
        auto db = platform::SQLiteDatabase::open(path, true);
        // Declared after the connection, the statement is destroyed before it.
        std::optional<platform::SQLiteStatement> statement;
        if (db) statement = db->prepare("SELECT * FROM tb_video");
        if (!statement) platform::log::error("sqlite3_prepare_v2 db failed.");
        struct Loaded {
            std::shared_ptr<VDData> item;
            std::string progress, displayName;
            std::int64_t fileSize, downloadIndex, downloadFileSize, status;
        };
        std::vector<Loaded> rows;
        // Ends at the first result that is not a row, whether that is the end of the table or an
        // error; rows read until then are kept.
        while (statement && statement->step() == platform::SQLiteStatement::kRow) {
            auto type = statement->columnInt64(3);
            auto address = statement->columnText(4).value_or("");
            std::shared_ptr<VDData> item;
            if (type == VDData::kTypeM3U8)
                item = VDData::initWithM3U8DownloadUrl(address);
            else if (type == VDData::kTypePlain)
                item = VDData::initWithDownloadUrl(address);
            else
                continue;
            item->setPrimaryKey(statement->columnInt64(0));
            // Indexes follow the table's column order, with id as 0. Column 7, totalFileSize, is
            // not read, and NULL text becomes "0" for progress and "" for the name.
            rows.push_back(Loaded{item, statement->columnText(1).value_or("0"),
                                  statement->columnText(6).value_or(""), statement->columnInt64(2),
                                  statement->columnInt64(5), statement->columnInt64(8),
                                  statement->columnInt64(9)});
        }
        // The remaining fields are set on the main thread, where items live.
        platform::RunLoop::main().post([weak, rows = std::move(rows)] {
            std::vector<std::shared_ptr<VDData>> items;
            for (const auto& row : rows) {
                auto& item = row.item;
                item->setProgress(std::strtof(row.progress.c_str(), nullptr));
                item->setFileSize(row.fileSize);
                item->setDownloadIndex(static_cast<int>(row.downloadIndex));
                item->setDisplayName(row.displayName);
                item->setTotalFileSize(0);
                item->resetDownloadFileSize(row.downloadFileSize);
                int status = static_cast<int>(row.status);
                // A download cut short by the end of the last run comes back paused.
                if (status == VDStatusWaiting || status == VDStatusDownloading) status = VDStatusPaused;
                item->setDownloadStatus(status);
                items.push_back(item);
            }
            // A table without usable rows is reported as WVDBFailed, the same code as a failed
            // read, so the delegate cannot tell the two apart.
            if (auto self = weak.lock())
                self->notifyDelegate(items.empty() ? WVDBFailed : WVDBLoaded, nullptr, items);
        });
    });
}

// On the main thread the delegate is called before this returns; from the queue the call is posted
// and comes later.
void LMWebVideoDownloadDataBase::notifyDelegate(int code, std::shared_ptr<VDData> item,
                                                std::vector<std::shared_ptr<VDData>> items) {
    std::weak_ptr<LMWebVideoDownloadDataBase> weak = weak_from_this();
    auto deliver = [weak, code, item = std::move(item), items = std::move(items)] {
        // Store and delegate are looked up at delivery, not when the statement was queued: a
        // delegate set in between gets the report, and one that is gone is skipped. Both are held
        // for the length of the call.
        auto self = weak.lock();
        auto delegate = self ? self->_delegate.lock() : nullptr;
        if (delegate) delegate->WVDBOpeation(code, item, items);
    };
    if (platform::Thread::isMainThread())
        deliver();
    else
        platform::RunLoop::main().post(std::move(deliver));
}

}  // namespace browser

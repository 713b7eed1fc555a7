// The upload database: table creation, the one-transaction rewrite, reading back by column position and the
// bookmark count.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <thread>

#include "browser/account/BookmarkSyncActions.h"
#include "browser/account/SqliteAssist.h"
#include "platform/base/Log.h"
#include "tests/browser/account/AccountFixture.h"

using namespace browser;
using account_test::AccountFixture;

namespace {
platform::Value row(long long id, long long parent, bool folder, std::optional<std::string> title,
                    double created = 1000.0) {
    auto r = platform::Value::dictionary({{"id", id},
                                          {"parent_id", parent},
                                          {"is_folder", folder},
                                          {"url", folder ? "" : "http://x.example/" + std::to_string(id)},
                                          {"pos", 0},
                                          {"create_time", created},
                                          {"last_modify_time", created},
                                          {"is_best", 0},
                                          {"reserved", 0}});
    if (title) r.set("title", *title);
    return r;
}
}  // namespace

namespace {
// A VFS over the default one that sees every read and write of one database file (not its journal) and
// notes whether, at that moment, another thread could have taken the upload database's lock.
struct WatchedFile {
    sqlite3_file base;
    bool watched;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

class FileAccessWatch {
public:
    explicit FileAccessWatch(std::string path) {
        _path = std::move(path);
        reset();
        _real = sqlite3_vfs_find(nullptr);
        _vfs = *_real;
        _vfs.zName = "file-access-watch";
        _vfs.szOsFile = static_cast<int>(sizeof(WatchedFile)) + _real->szOsFile;
        _vfs.xOpen = &open;
        _vfs.pNext = nullptr;
        _methods = sqlite3_io_methods{};
        _methods.iVersion = 1;
        _methods.xClose = [](sqlite3_file* f) {
            auto* w = reinterpret_cast<WatchedFile*>(f);
            return w->real()->pMethods ? w->real()->pMethods->xClose(w->real()) : SQLITE_OK;
        };
        _methods.xRead = [](sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
            note(f);
            return real(f)->pMethods->xRead(real(f), buffer, amount, offset);
        };
        _methods.xWrite = [](sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
            note(f);
            ++_writes;
            return real(f)->pMethods->xWrite(real(f), buffer, amount, offset);
        };
        _methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
            note(f);
            return real(f)->pMethods->xTruncate(real(f), size);
        };
        _methods.xSync = [](sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); };
        _methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
            return real(f)->pMethods->xFileSize(real(f), size);
        };
        _methods.xLock = [](sqlite3_file* f, int lock) {
            const int rc = real(f)->pMethods->xLock(real(f), lock);
            if (rc == SQLITE_BUSY && reinterpret_cast<WatchedFile*>(f)->watched) ++_busy;
            return rc;
        };
        _methods.xUnlock = [](sqlite3_file* f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); };
        _methods.xCheckReservedLock = [](sqlite3_file* f, int* out) {
            return real(f)->pMethods->xCheckReservedLock(real(f), out);
        };
        _methods.xFileControl = [](sqlite3_file* f, int op, void* arg) {
            return real(f)->pMethods->xFileControl(real(f), op, arg);
        };
        _methods.xSectorSize = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
        _methods.xDeviceCharacteristics = [](sqlite3_file* f) {
            return real(f)->pMethods->xDeviceCharacteristics(real(f));
        };
        sqlite3_vfs_register(&_vfs, 1);
    }
    ~FileAccessWatch() {
        sqlite3_vfs_register(_real, 1);
        sqlite3_vfs_unregister(&_vfs);
    }
    // Accesses of the file, and those made while the lock was free for another thread.
    int accesses() const { return _accesses; }
    int unguarded() const { return _unguarded; }
    int writes() const { return _writes; }
    // Lock requests on the file that found it held by another connection.
    int busy() const { return _busy; }
    void reset() { _accesses = _unguarded = _writes = _busy = 0; }

private:
    static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<WatchedFile*>(f)->real(); }
    static int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
        auto* w = reinterpret_cast<WatchedFile*>(file);
        w->watched = name && (flags & SQLITE_OPEN_MAIN_DB) && _path == name;
        w->real()->pMethods = nullptr;
        const int rc = _real->xOpen(_real, name, w->real(), flags, outFlags);
        w->base.pMethods = w->real()->pMethods ? &_methods : nullptr;
        return rc;
    }
    static void note(sqlite3_file* f) {
        if (!reinterpret_cast<WatchedFile*>(f)->watched) return;
        ++_accesses;
        bool free = false;
        std::thread([&free] {
            if (browser::netBookmarkFileLock().try_lock()) {
                free = true;
                browser::netBookmarkFileLock().unlock();
            }
        }).join();
        if (free) ++_unguarded;
    }

    static inline std::string _path;
    static inline sqlite3_vfs* _real = nullptr;
    static inline sqlite3_vfs _vfs{};
    static inline sqlite3_io_methods _methods{};
    static inline std::atomic<int> _accesses{0}, _unguarded{0}, _writes{0}, _busy{0};
};
}  // namespace

class SqliteAssistTest : public AccountFixture {};

// The upload sends the file's raw bytes; read while SQLite rewrites the file in place it would be a torn
// database that then replaces the cloud copy. The rewrite and the upload's read share one lock, so neither
// touches the file while the other may.
TEST_F(SqliteAssistTest, TheRewriteAndTheUploadsReadTouchTheFileOnlyUnderTheLock) {
    ASSERT_TRUE(SqliteAssist().pushLocalDataToDB({row(1, 0, false, "one")}));
    FileAccessWatch watch(netDB());

    ASSERT_TRUE(SqliteAssist().pushLocalDataToDB({row(1, 0, false, "one"), row(2, 0, false, "two")}));
    EXPECT_GT(watch.writes(), 0);
    EXPECT_EQ(watch.unguarded(), 0) << "of " << watch.accesses() << " accesses by the rewrite";

    watch.reset();
    ActionUploadDB upload("t", std::nullopt, "", netDB(), {});
    upload.readFileNow();
    EXPECT_GT(watch.accesses(), 0);
    EXPECT_EQ(watch.unguarded(), 0) << "of " << watch.accesses() << " accesses by the upload's read";
}

// A reader on another connection (the merge after a download reads the file on the bookmark queue) holds
// the file while a rewrite begins: the rewrite waits for it instead of failing, so the edit reaches the file
// the next upload sends.
TEST_F(SqliteAssistTest, ARewriteWaitsForAReaderOfTheFile) {
    ASSERT_TRUE(SqliteAssist().pushLocalDataToDB({row(1, 0, false, "old")}));
    FileAccessWatch watch(netDB());
    auto reader = platform::SQLiteDatabase::open(netDB());
    ASSERT_TRUE(reader->execute("BEGIN"));
    auto reading = reader->prepare("SELECT * FROM tb_fav");
    ASSERT_EQ(reading->step(), platform::SQLiteStatement::kRow);

    std::atomic<bool> done{false};
    bool pushed = false;
    std::thread writer([&] {
        pushed = SqliteAssist().pushLocalDataToDB({row(2, 0, false, "new")});
        done = true;
    });
    while (watch.busy() == 0 && !done) std::this_thread::yield();
    reading.reset();
    reader->execute("COMMIT");
    writer.join();
    EXPECT_TRUE(pushed);
    EXPECT_EQ(account_test::titlesIn(netDB()), (std::vector<std::string>{"new"}));
}

TEST_F(SqliteAssistTest, AMissingFileIsCreatedAndAFileWithoutTheBookmarkTableGetsNothing) {
    // No file yet: both tables and the five settings rows are made.
    ASSERT_TRUE(SqliteAssist().pushLocalDataToDB({row(1, 0, false, "one")}));
    EXPECT_EQ(account_test::titlesIn(netDB()), (std::vector<std::string>{"one"}));
    auto db = platform::SQLiteDatabase::openReadOnly(netDB());
    auto st = db->prepare("SELECT key, value FROM tb_misc ORDER BY rowid");
    std::vector<std::string> keys;
    while (st->step() == platform::SQLiteStatement::kRow) keys.push_back(*st->columnText(0));
    EXPECT_EQ(keys, (std::vector<std::string>{"db_version", "db_last_sync_time", "db_auto_load",
                                              "show_folder_id", "db_last_backup_time"}));
    db.reset();

    // A file without "tb_fav" is left as it is: no table, no rows.
    std::filesystem::remove(netDB());
    platform::SQLiteDatabase::open(netDB())->execute("CREATE TABLE other (x int)");
    EXPECT_FALSE(SqliteAssist().pushLocalDataToDB({row(2, 0, false, "two")}));
    db = platform::SQLiteDatabase::openReadOnly(netDB());
    st = db->prepare("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
    std::vector<std::string> tables;
    while (st->step() == platform::SQLiteStatement::kRow) tables.push_back(*st->columnText(0));
    EXPECT_EQ(tables, (std::vector<std::string>{"other"}));
}

TEST_F(SqliteAssistTest, RowsReadBackByPosition) {
    const double big = 4102444800123.0;  // 2100-01-01 in milliseconds, far above 2^31
    ASSERT_TRUE(
        SqliteAssist().pushLocalDataToDB({row(1, 0, true, "folder", big), row(2, 1, false, std::nullopt)}));
    auto rows = SqliteAssist().getAllBookmarks();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["create_time"].doubleValue(), big);
    EXPECT_EQ(rows[0]["last_modify_time"].doubleValue(), big);
    EXPECT_TRUE(rows[0]["create_time"].isReal());
    EXPECT_EQ(rows[0]["is_folder"].integerValue(), 1);
    EXPECT_EQ(rows[1]["parent_id"].integerValue(), 1);
    EXPECT_FALSE(rows[1].contains("title"));
    EXPECT_EQ(rows[1]["url"].stringValue(), "http://x.example/2");
    // The NULL is stored as NULL, not as text.
    auto db = platform::SQLiteDatabase::openReadOnly(netDB());
    auto st = db->prepare("SELECT title IS NULL FROM tb_fav WHERE id = 2");
    ASSERT_EQ(st->step(), platform::SQLiteStatement::kRow);
    EXPECT_EQ(st->columnInt64(0), 1);
}

TEST_F(SqliteAssistTest, CountsBookmarksNotFolders) {
    std::vector<platform::Value> rows;
    for (int i = 1; i <= 3; ++i) rows.push_back(row(i, 0, true, "f" + std::to_string(i)));
    for (int i = 4; i <= 8; ++i) rows.push_back(row(i, 1, false, "b" + std::to_string(i)));
    ASSERT_TRUE(SqliteAssist().pushLocalDataToDB(rows));
    EXPECT_EQ(SqliteAssist().calculateFavCount(), 5);
    EXPECT_EQ(SqliteAssist(home() + "/none.sqlite").calculateFavCount(), 0);
}

TEST_F(SqliteAssistTest, AFailedRowIsLeftOutAndAFailedTransactionLeavesThePreviousRows) {
    platform::log::setLevel(platform::log::Level::Trace);
    platform::log::Capture capture;
    ASSERT_TRUE(SqliteAssist().pushLocalDataToDB({row(1, 0, false, "kept"), row(2, 0, false, "kept too")}));
    // The rows are written between a start and an end line.
    std::vector<std::string> marks;
    for (const auto& record : capture.records())
        if (record.message.starts_with("time start :") || record.message.starts_with("time end :"))
            marks.push_back(record.message.substr(0, record.message.find(':') + 1));
    EXPECT_EQ(marks, (std::vector<std::string>{"time start :", "time end :"}));
    // A row that repeats an id, or whose folder flag is outside the table's check, is left out alone.
    auto bad = row(6, 0, false, "bad");
    bad.set("is_folder", 2);
    EXPECT_TRUE(SqliteAssist().pushLocalDataToDB(
        {row(5, 0, false, "new"), row(5, 0, false, "same id"), bad, row(7, 0, false, "last")}));
    EXPECT_EQ(account_test::titlesIn(netDB()), (std::vector<std::string>{"new", "last"}));

    // A rewrite that cannot complete reports the failure and leaves the previous rows whole.
    ASSERT_TRUE(platform::SQLiteDatabase::open(netDB())->execute(
        "CREATE TRIGGER keep BEFORE DELETE ON tb_fav BEGIN SELECT RAISE(ABORT, 'kept'); END"));
    EXPECT_FALSE(SqliteAssist().pushLocalDataToDB({row(8, 0, false, "lost")}));
    EXPECT_EQ(account_test::titlesIn(netDB()), (std::vector<std::string>{"new", "last"}));
    platform::SQLiteDatabase::open(netDB())->execute("DROP TRIGGER keep");

    // Emptying works on the same file.
    EXPECT_TRUE(SqliteAssist().deleteFavTableContent());
    EXPECT_TRUE(SqliteAssist().getAllBookmarks().empty());
}

#include "browser/account/SqliteAssist.h"

#include <filesystem>

#include "browser/account/KestoServicesManager.h"
#include "platform/base/Date.h"
#include "platform/base/DateFormatter.h"
#include "platform/base/Format.h"
#include "platform/base/Log.h"
#include "platform/foundation/SQLiteDatabase.h"
#include "platform/foundation/WallClock.h"

namespace browser {

namespace {
const platform::log::Logger& logger() {
    static const platform::log::Logger l("account");
    return l;
}

// The present moment as the log lines show it.
std::string logTime() {
    return platform::WallClock::formatter("yyyy-MM-dd HH:mm:ss Z").stringFromDate(platform::WallClock::now());
}

constexpr const char* kInsertFav =
    "INSERT INTO tb_fav (id,parent_id,is_folder,title,url,pos,create_time,last_modify_time,is_best,reserved) "
    "VALUES(?,?,?,?,?,?,?,?,?,?)";

bool bindRow(platform::SQLiteStatement& st, const platform::Value& row) {
    auto text = [&](const char* key) -> std::optional<std::string> {
        const auto& v = row[key];
        if (v.isNull()) return std::nullopt;
        return v.stringValue();
    };
    auto int32 = [&](const char* key) { return static_cast<std::int64_t>(row[key].intValue()); };
    auto int64 = [&](const char* key) {
        const auto& v = row[key];
        return v.isReal() ? static_cast<std::int64_t>(v.doubleValue()) : v.integerValue();
    };
    return st.bindInt64(1, int32("id")) && st.bindInt64(2, int32("parent_id")) &&
           st.bindInt64(3, int32("is_folder")) && st.bindText(4, text("title")) &&
           st.bindText(5, text("url")) && st.bindInt64(6, int32("pos")) &&
           st.bindInt64(7, int64("create_time")) && st.bindInt64(8, int64("last_modify_time")) &&
           st.bindInt64(9, int32("is_best")) && st.bindInt64(10, int32("reserved"));
}
}  // namespace

std::mutex& netBookmarkFileLock() {
    static std::mutex lock;
    return lock;
}

SqliteAssist::SqliteAssist() : _path(KestoServicesManager::getInstance()->getNetDBPath()) {}
SqliteAssist::SqliteAssist(std::string path) : _path(std::move(path)) {}
SqliteAssist::~SqliteAssist() = default;

bool SqliteAssist::open() {
    if (_db) return true;
    std::string error;
    _db = platform::SQLiteDatabase::open(_path, true, &error);
    if (!_db) logger().warn("sqlite error:{}", error);
    // Another connection (the merge after a download reads the file on the bookmark queue) may hold the file
    // for a moment: statements wait for it, so a rewrite is not lost to a reader.
    if (_db) _db->setBusyTimeout(2000);
    return _db != nullptr;
}

void SqliteAssist::close() { _db.reset(); }

bool SqliteAssist::hasTable(const char* name) {
    auto st = _db->prepare("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?");
    if (!st) return false;
    st->bindText(1, std::string(name));
    return st->step() == platform::SQLiteStatement::kRow;
}

bool SqliteAssist::createFavTable() {
    return _db->execute(
        "CREATE TABLE tb_fav (id integer primary key autoincrement, parent_id int default 0, is_folder "
        "tinyint check(is_folder in (0,1)), title varchar(256), url varchar(1024), pos int default 0, "
        "create_time bigint, last_modify_time bigint default 0, is_best tinyint default 0, reserved int "
        "default 0)");
}

bool SqliteAssist::createMiscTable() {
    return _db->execute(
        "CREATE TABLE tb_misc (key varchar(64) PRIMARY KEY, value varchar(128) default 0, reserved int "
        "DEFAULT 0)");
}

bool SqliteAssist::insertOneMiscValue(const std::string& value, const std::string& key,
                                      const std::string& reserved) {
    auto st = _db->prepare("INSERT INTO tb_misc (key,value,reserved) VALUES(?,?,?)");
    if (!st) return false;
    st->bindText(1, key);
    st->bindText(2, value);
    st->bindText(3, reserved);
    return st->step() == platform::SQLiteStatement::kDone;
}

bool SqliteAssist::setMiscDefaultValue() {
    // Seconds since 1 January 2001, the reference date of the stored times.
    double since2001 = platform::WallClock::now().timeIntervalSince1970() - 978307200.0;
    return insertOneMiscValue("1", "db_version", "0") &&
           insertOneMiscValue(platform::stringWithFormat("%f", since2001), "db_last_sync_time", "0") &&
           insertOneMiscValue("1", "db_auto_load", "0") && insertOneMiscValue("1", "show_folder_id", "0") &&
           insertOneMiscValue("1", "db_last_backup_time", "0");
}

bool SqliteAssist::initializeDB() {
    std::error_code ec;
    const bool existed = std::filesystem::exists(_path, ec);
    if (!open()) {
        close();
        return false;
    }
    // An existing file is used as it is; the connection stays open.
    if (existed) return true;
    const bool fav = createFavTable();
    bool misc = createMiscTable();
    if (misc) misc = setMiscDefaultValue();
    if (!fav || !misc) logger().warn("sqlite error:{}", _db->errorMessage());
    close();
    return fav && misc;
}

int SqliteAssist::insertItems(const std::vector<platform::Value>& rows) {
    auto st = _db->prepare(kInsertFav);
    if (!st) {
        logger().warn("sqlite3_prepare_v2 db failed.");
        return -1;
    }
    logger().debug("time start :{}", logTime());
    int failed = 0;
    for (const auto& row : rows) {
        if (!bindRow(*st, row) || st->step() != platform::SQLiteStatement::kDone) {
            logger().warn("sqlite error:{}", _db->errorMessage());
            ++failed;
        }
        st->reset();
    }
    logger().debug("time end :{}", logTime());
    return failed;
}

bool SqliteAssist::pushLocalDataToDB(const std::vector<platform::Value>& records) {
    std::lock_guard guard(netBookmarkFileLock());
    if (!initializeDB() || !open()) {
        close();
        return false;
    }
    // Emptying and refilling is one transaction: when it fails the previous rows stay, never an emptied
    // table that would be uploaded as the cloud copy.
    bool ok = _db->execute("BEGIN EXCLUSIVE TRANSACTION") && _db->execute("DELETE FROM tb_fav") &&
              insertItems(records) >= 0 && _db->execute("COMMIT TRANSACTION");
    if (!ok) {
        logger().warn("write db failed. sqlite error:{}", _db->errorMessage());
        _db->execute("ROLLBACK TRANSACTION");
    }
    close();
    return ok;
}

std::vector<platform::Value> SqliteAssist::getAllBookmarks() {
    std::vector<platform::Value> rows;
    std::error_code ec;
    if (!std::filesystem::exists(_path, ec) || !open()) return rows;
    auto st = _db->prepare("SELECT * FROM tb_fav");
    if (st) {
        while (st->step() == platform::SQLiteStatement::kRow) {
            platform::Value row = platform::Value::dictionary();
            row.set("id", st->columnInt64(0));
            row.set("parent_id", st->columnInt64(1));
            row.set("is_folder", st->columnInt64(2));
            if (auto title = st->columnText(3)) row.set("title", *title);
            if (auto url = st->columnText(4)) row.set("url", *url);
            row.set("pos", st->columnInt64(5));
            row.set("create_time", static_cast<double>(st->columnInt64(6)));
            row.set("last_modify_time", static_cast<double>(st->columnInt64(7)));
            row.set("is_best", st->columnInt64(8));
            row.set("reserved", st->columnInt64(9));
            rows.push_back(std::move(row));
        }
    }
    close();
    return rows;
}

int SqliteAssist::calculateFavCount() {
    std::error_code ec;
    if (!std::filesystem::exists(_path, ec) || !open()) return 0;
    int count = 0;
    if (auto st = _db->prepare("SELECT * FROM tb_fav")) {
        while (st->step() == platform::SQLiteStatement::kRow) {
            auto folder = st->columnText(2).value_or("");
            // "is_folder" read as text: a true value starts with 1-9, "y", "Y", "t" or "T" after blanks.
            auto first = folder.find_first_not_of(" \t");
            char c = first == std::string::npos ? '\0' : folder[first];
            bool isTrue = (c >= '1' && c <= '9') || c == 'y' || c == 'Y' || c == 't' || c == 'T';
            if (!isTrue) ++count;
        }
    }
    close();
    return count;
}

bool SqliteAssist::deleteFavTableContent() {
    std::lock_guard guard(netBookmarkFileLock());
    std::error_code ec;
    if (!std::filesystem::exists(_path, ec) || !open()) return false;
    bool ok = _db->execute("DELETE FROM tb_fav");
    close();
    return ok;
}

bool SqliteAssist::insertOneFavItem(const platform::Value& row) {
    std::lock_guard guard(netBookmarkFileLock());
    if (!open()) return false;
    bool ok = insertItems({row}) == 0;
    close();
    return ok;
}

bool SqliteAssist::updateMiscItem(const std::string& key, const std::string& value) {
    std::lock_guard guard(netBookmarkFileLock());
    if (!open()) return false;
    auto st = _db->prepare("UPDATE tb_misc SET value = ? WHERE key = ?");
    bool ok = st && st->bindText(1, value) && st->bindText(2, key) &&
              st->step() == platform::SQLiteStatement::kDone;
    close();
    return ok;
}

}  // namespace browser

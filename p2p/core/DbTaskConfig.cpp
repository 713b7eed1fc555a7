/*
 * Keeps a lasting record of the tasks in one SQLite table, keyed by the task hash as hex text. A
 * single shared object owns the connection; until OpenDataBase has succeeded, the statements and
 * batch calls return SQLITE_MISUSE. The writing calls turn the hash into text and pass their SQL
 * with a binding lambda to runStatement, which covers the statement's whole life. GetAllTask steps
 * through its own select because it needs the rows, filtering bad hashes and converting old paths
 * on the way. BeginBatch and EndBatch let a caller group several calls in one transaction.
 */
#include "p2p/core/DbTaskConfig.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cctype>
#include <mutex>

#include "p2p/core/EngineLog.h"
#include "platform/base/TextEncoding.h"

namespace {

// Guards only the g_instance pointer; work on the database is serialised by the object's own
// m_lock.
std::mutex g_instanceLock;
CDbTaskConfig* g_instance = nullptr;

// The hash is the primary key, so a second insert of the same hash fails instead of replacing the
// row. SQLite does not enforce the varchar lengths, so a longer path is still stored whole.
const char kCreateTable[] =
    "create table TaskCfg(hash varchar(41) primary key,maketime int,uploadlimit int,peerslmt int,"
    "seedslmt int,status int,type int,filepath varchar(512),metafile varchar(512),bckeckkey int);";
// The ten placeholders follow the column order of kCreateTable, and AddTask binds 1 to 10 in that
// order; a changed column needs all three places edited together.
const char kInsert[] = "insert into TaskCfg values (?,?,?,?,?,?,?,?,?,?);";
const char kUpdate[] =
    "update TaskCfg set uploadlimit=?,peerslmt=?,seedslmt=?,status=?,bckeckkey=? where hash=?;";
const char kSetStatus[] = "update TaskCfg set status=? where hash = ?;";
const char kSetAllStatus[] = "update TaskCfg set status=?;";
const char kDelete[] = "delete from TaskCfg where hash = ?;";
// Columns by name, so a foreign table of another shape fails to prepare instead of being misread.
const char kSelect[] =
    "select hash,maketime,uploadlimit,peerslmt,seedslmt,status,type,filepath,metafile,bckeckkey "
    "from TaskCfg;";

// Prepares, binds through the callback, steps once and finalizes.
template <class Bind>
int runStatement(sqlite3* db, const char* sql, Bind bind) {
    // A null handle means the database is closed, so callers that come through here need no check
    // of their own.
    if (!db) return SQLITE_MISUSE;
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (rc != SQLITE_OK) {
        WriteLog(1, "TaskCfg: prepare failed: %s\n", sqlite3_errmsg(db));
        sqlite3_finalize(statement);
        return rc;
    }
    rc = bind(statement);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement);
        // A statement without a result ends with SQLITE_DONE and one that yields a row with
        // SQLITE_ROW; both become SQLITE_OK. An update or delete that matches no row also ends
        // with SQLITE_DONE and so counts as success.
        if (rc == SQLITE_DONE || rc == SQLITE_ROW) rc = SQLITE_OK;
    }
    // Logged before the finalize, because sqlite3_errmsg describes the most recent call on the
    // connection.
    if (rc != SQLITE_OK) WriteLog(1, "TaskCfg: statement failed: %s\n", sqlite3_errmsg(db));
    sqlite3_finalize(statement);
    return rc;
}

int bindText(sqlite3_stmt* statement, int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the text need not outlive
    // it.
    return sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// The lead byte of each character tells how many continuation bytes of the form 10xxxxxx must
// follow. The GBK bytes C4 E3 fail: C4 asks for one continuation byte, but E3 & C0 is C0, not 80.
// Empty and plain ASCII text pass.
bool isUtf8(const std::string& text) {
    size_t i = 0;
    size_t n = text.size();
    while (i < n) {
        auto c = static_cast<uint8_t>(text[i]);
        size_t extra;
        if (c < 0x80) {
            extra = 0;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
        } else {
            return false;
        }
        // Catches a character cut off by the end of the text before the loop below reads past it.
        // As i < n, the subtraction cannot wrap: with n = 5 and i = 4 it gives 0, so a two-byte
        // lead there is refused.
        if (extra > n - i - 1) return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += extra + 1;
    }
    return true;
}

// Paths from rows written by the earlier GBK build come back as UTF-8; anything else is kept as stored.
std::string storedPath(sqlite3_stmt* statement, int column) {
    const auto* text = sqlite3_column_text(statement, column);
    if (!text) return std::string();
    // The byte count is asked for after sqlite3_column_text, so it is the length of the text form
    // just fetched.
    std::string bytes(reinterpret_cast<const char*>(text),
                      static_cast<size_t>(sqlite3_column_bytes(statement, column)));
    // Tested before converting, since running the GBK conversion over text that is already UTF-8
    // would garble it.
    if (isUtf8(bytes)) return bytes;
    if (auto converted = platform::TextEncoding::toUTF8(bytes, "GBK")) return *converted;
    return bytes;
}

// HexToHash receives a pointer without a length, so GetAllTask uses this to make sure 40 hex
// digits are there first.
bool isHashText(const unsigned char* text, int length) {
    if (!text || length != 40) return false;
    for (int i = 0; i < 40; ++i) {
        if (!isxdigit(text[i])) return false;
    }
    return true;
}

}  // namespace

CDbTaskConfig* CDbTaskConfig::Instance() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    if (!g_instance) g_instance = new CDbTaskConfig;
    return g_instance;
}

// Pointers obtained earlier from Instance() dangle after this. A later Instance() makes a new
// object, whose database stays closed until OpenDataBase runs.
void CDbTaskConfig::FreeInstance() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    delete g_instance;
    g_instance = nullptr;
}

CDbTaskConfig::~CDbTaskConfig() {
    CEngineAutoLock guard(&m_lock);
    closeLocked();
}

// The caller must hold m_lock. Clearing the pointer makes a repeated close do nothing.
void CDbTaskConfig::closeLocked() {
    if (m_db) sqlite3_close(m_db);
    m_db = nullptr;
}

bool CDbTaskConfig::OpenDataBase(const std::string& path) {
    CEngineAutoLock guard(&m_lock);
    // Closing comes first, so a failed open leaves the object closed instead of still on the
    // previous file.
    closeLocked();
    if (path.empty()) return false;
    struct stat st {};
    // This has to be found out before the open below, which may create the file and hide that it
    // was missing.
    bool fresh = stat(path.c_str(), &st) != 0 || st.st_size < 3;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        WriteLog(1, "TaskCfg: cannot open the database: %s\n", db ? sqlite3_errmsg(db) : "out of memory");
        // SQLite usually supplies a handle even when the open fails, and it must be released;
        // closing null does nothing.
        sqlite3_close(db);
        return false;
    }
    if (fresh) {
        char* message = nullptr;
        if (sqlite3_exec(db, kCreateTable, nullptr, nullptr, &message) != SQLITE_OK) {
            WriteLog(1, "TaskCfg: cannot create the table: %s\n", message ? message : "");
            sqlite3_free(message);
            sqlite3_close(db);
            return false;
        }
    }
    // Stored only after the table exists, so a failure above leaves m_db null.
    m_db = db;
    return true;
}

void CDbTaskConfig::CloseDataBase() {
    CEngineAutoLock guard(&m_lock);
    closeLocked();
}

bool CDbTaskConfig::IsOpen() {
    CEngineAutoLock guard(&m_lock);
    return m_db != nullptr;
}

int CDbTaskConfig::AddTask(const TaskCfg& row) {
    CEngineAutoLock guard(&m_lock);
    std::string hash = HashToHex(row.hash.bytes);
    return runStatement(m_db, kInsert, [&](sqlite3_stmt* s) {
        int rc = bindText(s, 1, hash);
        // Bound as 64 bits because an unsigned 32-bit time above 2147483647 would turn negative as
        // an int.
        if (rc == SQLITE_OK) rc = sqlite3_bind_int64(s, 2, row.makeTime);
        if (rc == SQLITE_OK) rc = sqlite3_bind_int(s, 3, row.uploadLimit);
        if (rc == SQLITE_OK) rc = sqlite3_bind_int(s, 4, row.peersLimit);
        if (rc == SQLITE_OK) rc = sqlite3_bind_int(s, 5, row.seedsLimit);
        if (rc == SQLITE_OK) rc = sqlite3_bind_int(s, 6, row.status);
        if (rc == SQLITE_OK) rc = sqlite3_bind_int(s, 7, row.type);
        if (rc == SQLITE_OK) rc = bindText(s, 8, row.filePath);
        if (rc == SQLITE_OK) rc = bindText(s, 9, row.seedPath);
        if (rc == SQLITE_OK) rc = sqlite3_bind_int(s, 10, row.flags);
        return rc;
    });
}

int CDbTaskConfig::UpdateTask(const TaskCfg& row) {
    CEngineAutoLock guard(&m_lock);
    std::string hash = HashToHex(row.hash.bytes);
    return runStatement(m_db, kUpdate, [&](sqlite3_stmt* s) {
        int rc = sqlite3_bind_int(s, 1, row.uploadLimit);
        if (rc == SQLITE_OK) rc = sqlite3_bind_int(s, 2, row.peersLimit);
        if (rc == SQLITE_OK) rc = sqlite3_bind_int(s, 3, row.seedsLimit);
        if (rc == SQLITE_OK) rc = sqlite3_bind_int(s, 4, row.status);
        if (rc == SQLITE_OK) rc = sqlite3_bind_int(s, 5, row.flags);
        // The hash is parameter 6 here, not 1 as in the insert, because the where clause ends the
        // statement.
        if (rc == SQLITE_OK) rc = bindText(s, 6, hash);
        return rc;
    });
}

int CDbTaskConfig::SetStatus(const _HASH& hash, int status) {
    CEngineAutoLock guard(&m_lock);
    std::string text = HashToHex(hash.bytes);
    return runStatement(m_db, kSetStatus, [&](sqlite3_stmt* s) {
        int rc = sqlite3_bind_int(s, 1, status);
        if (rc == SQLITE_OK) rc = bindText(s, 2, text);
        return rc;
    });
}

// The lock is released on return, but the transaction belongs to the shared connection: whatever
// is written through this object before EndBatch becomes part of it. SQLite refuses a second BEGIN
// while one is open.
int CDbTaskConfig::BeginBatch() {
    CEngineAutoLock guard(&m_lock);
    if (!m_db) return SQLITE_MISUSE;
    return sqlite3_exec(m_db, "BEGIN;", nullptr, nullptr, nullptr);
}

int CDbTaskConfig::EndBatch() {
    CEngineAutoLock guard(&m_lock);
    if (!m_db) return SQLITE_MISUSE;
    return sqlite3_exec(m_db, "COMMIT;", nullptr, nullptr, nullptr);
}

int CDbTaskConfig::SetAllStatus(int status) {
    CEngineAutoLock guard(&m_lock);
    return runStatement(m_db, kSetAllStatus, [&](sqlite3_stmt* s) { return sqlite3_bind_int(s, 1, status); });
}

int CDbTaskConfig::DeleteTask(const _HASH& hash) {
    CEngineAutoLock guard(&m_lock);
    std::string text = HashToHex(hash.bytes);
    return runStatement(m_db, kDelete, [&](sqlite3_stmt* s) { return bindText(s, 1, text); });
}

int CDbTaskConfig::GetAllTask(std::vector<TaskCfg>& rows) {
    CEngineAutoLock guard(&m_lock);
    if (!m_db) return SQLITE_MISUSE;
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(m_db, kSelect, -1, &statement, nullptr);
    if (rc != SQLITE_OK) {
        WriteLog(1, "TaskCfg: cannot read the tasks: %s\n", sqlite3_errmsg(m_db));
        sqlite3_finalize(statement);
        return rc;
    }
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const unsigned char* hash = sqlite3_column_text(statement, 0);
        if (!isHashText(hash, sqlite3_column_bytes(statement, 0))) {
            WriteLog(1, "TaskCfg: a row without a valid hash is skipped\n");
            continue;
        }
        TaskCfg row;
        HexToHash(reinterpret_cast<const char*>(hash), row.hash.bytes);
        row.makeTime = static_cast<uint32_t>(sqlite3_column_int64(statement, 1));
        row.uploadLimit = static_cast<uint8_t>(sqlite3_column_int(statement, 2));
        row.peersLimit = static_cast<uint8_t>(sqlite3_column_int(statement, 3));
        row.seedsLimit = static_cast<uint8_t>(sqlite3_column_int(statement, 4));
        row.status = static_cast<uint8_t>(sqlite3_column_int(statement, 5));
        row.type = static_cast<uint8_t>(sqlite3_column_int(statement, 6));
        row.filePath = storedPath(statement, 7);
        row.seedPath = storedPath(statement, 8);
        row.flags = static_cast<uint8_t>(sqlite3_column_int(statement, 9));
        rows.push_back(std::move(row));
    }
    // A step that fails (a damaged page, say) ends the reading: the rows read before it still count.
    if (rc != SQLITE_DONE) WriteLog(1, "TaskCfg: reading the tasks stopped: %s\n", sqlite3_errmsg(m_db));
    sqlite3_finalize(statement);
    return SQLITE_OK;
}

/*
 * Wraps a SQLite connection and its prepared statements in types that own the underlying handles
 * and release them on destruction. A database opened here prepares statements; each is bound,
 * stepped while it yields rows, read column by column, and reset before it is bound again.
 * Failures come back as false, null or an empty optional, with the connection keeping the message
 * text. Parameters count from 1 and columns from 0, as in SQLite itself.
 */
#include "platform/foundation/SQLiteDatabase.h"

#include <sqlite3.h>

namespace platform {

// step() hands back SQLite's own result codes, so the build stops if the header's constants ever
// differ from them.
static_assert(SQLiteStatement::kRow == SQLITE_ROW && SQLiteStatement::kDone == SQLITE_DONE);

SQLiteStatement::SQLiteStatement(SQLiteStatement&& other) noexcept : _statement(other._statement) {
    other._statement = nullptr;
}

SQLiteStatement& SQLiteStatement::operator=(SQLiteStatement&& other) noexcept {
    // Without this check a self-move would finalize the statement and leave the object empty.
    if (this != &other) {
        if (_statement) sqlite3_finalize(_statement);
        _statement = other._statement;
        other._statement = nullptr;
    }
    return *this;
}

SQLiteStatement::~SQLiteStatement() {
    if (_statement) sqlite3_finalize(_statement);
}

bool SQLiteStatement::bindText(int index, const std::optional<std::string>& text) {
    if (!text) return bindNull(index);
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string may go away before
    // step(). An empty string binds as zero-length text, unlike an unset one.
    return sqlite3_bind_text(_statement, index, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT) ==
           SQLITE_OK;
}

bool SQLiteStatement::bindInt64(int index, std::int64_t value) {
    return sqlite3_bind_int64(_statement, index, value) == SQLITE_OK;
}

bool SQLiteStatement::bindNull(int index) { return sqlite3_bind_null(_statement, index) == SQLITE_OK; }

bool SQLiteStatement::bindDouble(int index, double value) {
    return sqlite3_bind_double(_statement, index, value) == SQLITE_OK;
}

bool SQLiteStatement::bindBlob(int index, const Data& bytes) {
    // A zero-length blob is still a blob, not NULL.
    static const char kEmpty = 0;
    const void* start = bytes.length() ? static_cast<const void*>(bytes.bytes()) : &kEmpty;
    return sqlite3_bind_blob(_statement, index, start, static_cast<int>(bytes.length()), SQLITE_TRANSIENT) ==
           SQLITE_OK;
}

int SQLiteStatement::step() { return sqlite3_step(_statement); }

bool SQLiteStatement::reset() {
    // sqlite3_reset keeps the bound values, so they are cleared separately and an unbound
    // parameter reads as NULL next time.
    sqlite3_clear_bindings(_statement);
    // False can also mean that the preceding step() failed, because sqlite3_reset repeats that
    // error.
    return sqlite3_reset(_statement) == SQLITE_OK;
}

int SQLiteStatement::columnCount() const { return sqlite3_column_count(_statement); }

std::optional<std::string> SQLiteStatement::columnText(int index) const {
    if (sqlite3_column_type(_statement, index) == SQLITE_NULL) return std::nullopt;
    // The text is fetched before its length: this call may convert the value to UTF-8, and the
    // byte count must describe the converted form.
    const unsigned char* text = sqlite3_column_text(_statement, index);
    int length = sqlite3_column_bytes(_statement, index);
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

// NULL reads as 0 here; columnIsNull tells it from a stored 0.
std::int64_t SQLiteStatement::columnInt64(int index) const { return sqlite3_column_int64(_statement, index); }

bool SQLiteStatement::columnIsNull(int index) const {
    return sqlite3_column_type(_statement, index) == SQLITE_NULL;
}

double SQLiteStatement::columnDouble(int index) const { return sqlite3_column_double(_statement, index); }

Data SQLiteStatement::columnBlob(int index) const {
    // SQLite gives a null pointer and length 0 for both NULL and an empty blob, so only
    // columnIsNull or columnType separates them.
    const void* bytes = sqlite3_column_blob(_statement, index);
    return Data(bytes, static_cast<std::size_t>(sqlite3_column_bytes(_statement, index)));
}

// Ask before reading the value in another type, since SQLite leaves the reported type undefined
// after a conversion.
SQLiteStatement::Type SQLiteStatement::columnType(int index) const {
    switch (sqlite3_column_type(_statement, index)) {
        case SQLITE_INTEGER:
            return Type::Integer;
        case SQLITE_FLOAT:
            return Type::Real;
        case SQLITE_TEXT:
            return Type::Text;
        case SQLITE_BLOB:
            return Type::Blob;
        default:
            return Type::Null;
    }
}

std::string SQLiteStatement::columnName(int index) const {
    const char* name = sqlite3_column_name(_statement, index);
    return name ? name : "";
}

std::unique_ptr<SQLiteDatabase> SQLiteDatabase::open(const std::string& path, bool create, std::string* error) {
    sqlite3* db = nullptr;
    // Without the create flag a missing file is an error instead of a new, empty database.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which carries the message and has to be
        // closed after it is read. The handle is null only when SQLite could not allocate it, and
        // closing null does nothing.
        if (error) *error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return nullptr;
    }
    return std::unique_ptr<SQLiteDatabase>(new SQLiteDatabase(db));
}

std::unique_ptr<SQLiteDatabase> SQLiteDatabase::openReadOnly(const std::string& path, std::string* error) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        if (error) *error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return nullptr;
    }
    return std::unique_ptr<SQLiteDatabase>(new SQLiteDatabase(db));
}

// The v2 close tolerates statements that outlive this object: the connection is freed once the
// last of them is finalized.
SQLiteDatabase::~SQLiteDatabase() { sqlite3_close_v2(_db); }

std::optional<SQLiteStatement> SQLiteDatabase::prepare(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    // Only the first statement in the text is compiled; the null tail argument means anything
    // after it is ignored.
    if (sqlite3_prepare_v2(_db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return std::nullopt;
    }
    return SQLiteStatement(statement);
}

bool SQLiteDatabase::execute(const std::string& sql) {
    // Runs each statement in the text in turn and discards result rows. It stops at the first
    // error, and earlier statements keep their effect unless a transaction is rolled back.
    return sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

void SQLiteDatabase::setBusyTimeout(int milliseconds) { sqlite3_busy_timeout(_db, milliseconds); }

// Describes the latest call on this connection, so read it before making another one.
std::string SQLiteDatabase::errorMessage() const { return sqlite3_errmsg(_db); }

std::int64_t SQLiteDatabase::lastInsertRowId() const { return sqlite3_last_insert_rowid(_db); }

}  // namespace platform

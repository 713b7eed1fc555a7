#include "platform/foundation/SQLiteDatabase.h"

#include <sqlite3.h>

#include <utility>

namespace platform {

SQLiteStatement::SQLiteStatement(SQLiteStatement&& other) noexcept
    : _statement(std::exchange(other._statement, nullptr)) {}

SQLiteStatement& SQLiteStatement::operator=(SQLiteStatement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(_statement);
        _statement = std::exchange(other._statement, nullptr);
    }
    return *this;
}

SQLiteStatement::~SQLiteStatement() { sqlite3_finalize(_statement); }

bool SQLiteStatement::bind(int index, std::int64_t value) {
    return sqlite3_bind_int64(_statement, index, value) == SQLITE_OK;
}

bool SQLiteStatement::bind(int index, std::string_view text) {
    return sqlite3_bind_text64(_statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) ==
           SQLITE_OK;
}

bool SQLiteStatement::bindNull(int index) { return sqlite3_bind_null(_statement, index) == SQLITE_OK; }

SQLiteStatement::Step SQLiteStatement::step() {
    switch (sqlite3_step(_statement)) {
        case SQLITE_ROW:
            return Step::Row;
        case SQLITE_DONE:
            return Step::Done;
        default:
            return Step::Error;
    }
}

void SQLiteStatement::reset() {
    sqlite3_reset(_statement);
    sqlite3_clear_bindings(_statement);
}

bool SQLiteStatement::isNull(int column) const {
    return sqlite3_column_type(_statement, column) == SQLITE_NULL;
}

std::int64_t SQLiteStatement::int64(int column) const { return sqlite3_column_int64(_statement, column); }

std::optional<std::string> SQLiteStatement::text(int column) const {
    if (isNull(column)) return std::nullopt;
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(_statement, column));
    const int size = sqlite3_column_bytes(_statement, column);
    return std::string(bytes ? bytes : "", static_cast<std::size_t>(size));
}

std::unique_ptr<SQLiteDatabase> SQLiteDatabase::open(const std::string& path, std::string* error) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        if (error) *error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 2000);
    return std::make_unique<SQLiteDatabase>(db);
}

SQLiteDatabase::~SQLiteDatabase() { sqlite3_close_v2(_db); }

std::optional<SQLiteStatement> SQLiteDatabase::prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(_db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return std::nullopt;
    }
    return SQLiteStatement(statement);
}

bool SQLiteDatabase::execute(const std::string& sql) {
    return sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string SQLiteDatabase::lastError() const { return sqlite3_errmsg(_db); }

}  // namespace platform

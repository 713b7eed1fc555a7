#pragma once
// The one SQLite facility: a connection opened serialized (usable from several threads, one statement at a
// time each) and prepared statements with bound values. Failures are returned, never thrown.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Data.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

class SQLiteStatement {
public:
    SQLiteStatement(SQLiteStatement&& other) noexcept;
    SQLiteStatement& operator=(SQLiteStatement&& other) noexcept;
    ~SQLiteStatement();

    // Parameters count from 1. A null text binds SQL NULL.
    bool bindText(int index, const std::optional<std::string>& text);
    bool bindInt64(int index, std::int64_t value);
    bool bindNull(int index);
    bool bindDouble(int index, double value);
    bool bindBlob(int index, const Data& bytes);
    bool bind(int index, std::int64_t value) { return bindInt64(index, value); }
    bool bind(int index, std::string_view text) { return bindText(index, std::string(text)); }
    // kRow, kDone (SQLite's SQLITE_ROW and SQLITE_DONE) or an error code.
    static constexpr int kRow = 100;
    static constexpr int kDone = 101;
    int step();
    bool reset();

    // Columns count from 0. A NULL column reads as nullopt.
    int columnCount() const;
    std::optional<std::string> columnText(int index) const;
    std::int64_t columnInt64(int index) const;
    bool columnIsNull(int index) const;
    double columnDouble(int index) const;
    Data columnBlob(int index) const;
    // The stored type of a column in the current row.
    enum class Type { Integer, Real, Text, Blob, Null };
    Type columnType(int index) const;
    std::string columnName(int index) const;

private:
    friend class SQLiteDatabase;
    explicit SQLiteStatement(sqlite3_stmt* statement) : _statement(statement) {}
    sqlite3_stmt* _statement = nullptr;
};

class SQLiteDatabase {
public:
    // Opens (creating when asked) the file in serialized mode; nullptr and a message on failure.
    static std::unique_ptr<SQLiteDatabase> open(const std::string& path, bool create = true,
                                                std::string* error = nullptr);
    // Opens an existing file for reading only; nothing is ever written to it.
    static std::unique_ptr<SQLiteDatabase> openReadOnly(const std::string& path, std::string* error = nullptr);
    ~SQLiteDatabase();
    SQLiteDatabase(const SQLiteDatabase&) = delete;
    SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

    std::optional<SQLiteStatement> prepare(const std::string& sql);
    // Runs one or more statements without results; false on the first failure.
    bool execute(const std::string& sql);
    // How long a statement waits for another connection's lock before it fails.
    void setBusyTimeout(int milliseconds);
    // The last error message of this connection.
    std::string errorMessage() const;
    // The row id of the last successful insert on this connection (0 before any).
    std::int64_t lastInsertRowId() const;

private:
    explicit SQLiteDatabase(sqlite3* db) : _db(db) {}
    sqlite3* _db = nullptr;
};

}  // namespace platform

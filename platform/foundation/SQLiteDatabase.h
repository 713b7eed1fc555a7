#pragma once
// A SQLite connection and its prepared statements: the one place the program opens SQLite files.
// Parameters are bound (texts as UTF-8 copies, integers as 64 bits); failures come back as false or
// nullopt with the library's message in lastError(). A connection is used by one thread at a time.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

class SQLiteStatement {
public:
    enum class Step { Row, Done, Error };

    SQLiteStatement(SQLiteStatement&& other) noexcept;
    SQLiteStatement& operator=(SQLiteStatement&& other) noexcept;
    SQLiteStatement(const SQLiteStatement&) = delete;
    SQLiteStatement& operator=(const SQLiteStatement&) = delete;
    ~SQLiteStatement();

    // Parameters are numbered from 1. Unbound parameters are NULL.
    bool bind(int index, std::int64_t value);
    bool bind(int index, std::string_view text);
    bool bindNull(int index);
    Step step();
    // Clears the bindings and rewinds the statement for another run.
    void reset();

    bool isNull(int column) const;
    std::int64_t int64(int column) const;
    // The column's text, nullopt for NULL.
    std::optional<std::string> text(int column) const;

    explicit SQLiteStatement(sqlite3_stmt* statement) : _statement(statement) {}

private:
    sqlite3_stmt* _statement = nullptr;
};

class SQLiteDatabase {
public:
    // Opens (creating when missing) the file; nullptr and the reason in *error when it cannot be opened.
    static std::unique_ptr<SQLiteDatabase> open(const std::string& path, std::string* error = nullptr);
    ~SQLiteDatabase();
    SQLiteDatabase(const SQLiteDatabase&) = delete;
    SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

    std::optional<SQLiteStatement> prepare(std::string_view sql);
    // Runs statements without results (several separated by ';').
    bool execute(const std::string& sql);
    std::string lastError() const;

    explicit SQLiteDatabase(sqlite3* db) : _db(db) {}

private:
    sqlite3* _db = nullptr;
};

}  // namespace platform

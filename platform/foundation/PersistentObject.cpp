/*
 * Maps objects to rows of SQLite tables and tries to keep one in-memory object per row. Saving,
 * deleting, loading and counting follow one path: take the store's recursive mutex, open the
 * database if needed, let ensureTable create or widen the table, then run a prepared statement.
 * The database handle, the table flags and the cache of weak pointers are shared under that mutex,
 * so the store's private helpers expect it to be held already. The default store is chosen by a
 * process-wide path that has its own mutex. Failures to open, prepare or execute are logged and
 * come back as false, zero or an empty list.
 */
#include "platform/foundation/PersistentObject.h"

#include <cstdlib>

#include <cctype>
#include <optional>
#include <set>

#include "platform/base/Date.h"
#include "platform/base/DateFormatter.h"
#include "platform/base/Log.h"
#include "platform/foundation/SQLiteDatabase.h"
#include "platform/foundation/Singletons.h"

namespace platform {

std::optional<std::string> storedText(const StoredValue& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
    // std::to_string writes six decimals, so 1.5 becomes "1.500000".
    if (const auto* d = std::get_if<double>(&value)) return std::to_string(*d);
    if (const auto* b = std::get_if<Data>(&value)) return b->toString();
    return std::nullopt;
}

// Reals lose their fraction toward zero (2.9 gives 2, -2.9 gives -2). Text is read up to its first
// non-digit, so "12abc" gives 12 and "abc" gives 0.
std::int64_t storedInteger(const StoredValue& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
    if (const auto* d = std::get_if<double>(&value)) return static_cast<std::int64_t>(*d);
    if (const auto* s = std::get_if<std::string>(&value)) return std::strtoll(s->c_str(), nullptr, 10);
    return 0;
}

double storedReal(const StoredValue& value) {
    if (const auto* d = std::get_if<double>(&value)) return *d;
    if (const auto* i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
    if (const auto* s = std::get_if<std::string>(&value)) return std::strtod(s->c_str(), nullptr);
    return 0;
}

namespace {

const log::Logger kLog("store");

// Guards g_defaultPath and also the check and swap of the held store in defaultStore, so threads
// asking at once do not each create one.
std::mutex g_defaultPathMutex;
std::string g_defaultPath;

// Held through Singletons instead of a plain static, so that the default store goes away with the
// other process-wide objects.
struct DefaultStoreHolder {
    std::shared_ptr<PersistentStore> store;
};

// Prepares `sql`, logging a failure.
std::optional<SQLiteStatement> prepared(SQLiteDatabase& db, const std::string& sql) {
    auto statement = db.prepare(sql);
    if (!statement) kLog.error("cannot prepare \"{}\": {}", sql, db.errorMessage());
    return statement;
}

// The variant's type picks the bind call, and an empty variant becomes SQL NULL. Parameter indexes
// start at 1, while the column indexes of storedColumn start at 0.
void bindStored(SQLiteStatement& statement, int index, const StoredValue& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        statement.bindInt64(index, *i);
    } else if (const auto* d = std::get_if<double>(&value)) {
        statement.bindDouble(index, *d);
    } else if (const auto* s = std::get_if<std::string>(&value)) {
        statement.bindText(index, *s);
    } else if (const auto* b = std::get_if<Data>(&value)) {
        statement.bindBlob(index, *b);
    } else {
        statement.bindNull(index);
    }
}

StoredValue storedColumn(const SQLiteStatement& statement, int index) {
    // The type is asked for each value rather than taken from the declared column, because SQLite
    // may hold text in a REAL column, as it does for dates.
    switch (statement.columnType(index)) {
        case SQLiteStatement::Type::Integer:
            return statement.columnInt64(index);
        case SQLiteStatement::Type::Real:
            return statement.columnDouble(index);
        case SQLiteStatement::Type::Text:
            return statement.columnText(index).value_or(std::string());
        case SQLiteStatement::Type::Blob:
            return statement.columnBlob(index);
        case SQLiteStatement::Type::Null:
            break;
    }
    return std::monostate{};
}

// Quoting lets a name that is also an SQL keyword, such as a property called "order", serve as a
// column.
std::string quoted(const std::string& name) { return "\"" + name + "\""; }

DateFormatter& storedDateFormatter() {
    // Built once on first use and never deleted, so it stays usable while other statics are being
    // destroyed. The fixed locale keeps the stored text independent of the user's settings.
    static DateFormatter* formatter = [] {
        auto* f = new DateFormatter("yyyy-MM-dd HH:mm:ss.SSSS");
        f->setLocale("en_US_POSIX");
        return f;
    }();
    return *formatter;
}

}  // namespace

// ---- store ----

std::shared_ptr<PersistentStore> PersistentStore::defaultStore() {
    auto holder = Singletons::get<DefaultStoreHolder>();
    std::lock_guard<std::mutex> guard(g_defaultPathMutex);
    // A changed path replaces the store on the next call. Objects that already picked up the old
    // store hold their own pointer to it and go on using the old file.
    if (!holder->store || holder->store->path() != g_defaultPath)
        holder->store = std::make_shared<PersistentStore>(g_defaultPath);
    return holder->store;
}

void PersistentStore::setDefaultPath(const std::string& path) {
    // A reset of the process-wide objects forgets the path too.
    static const bool resetHook = [] {
        // The static initializer registers this hook once, however often the path is set. The hook
        // takes the path mutex itself, which is not recursive, so registration comes before the
        // lock below.
        Singletons::addResetHook([] {
            std::lock_guard<std::mutex> guard(g_defaultPathMutex);
            g_defaultPath.clear();
        });
        return true;
    }();
    (void)resetHook;
    std::lock_guard<std::mutex> guard(g_defaultPathMutex);
    g_defaultPath = path;
}

std::string PersistentStore::defaultPath() {
    std::lock_guard<std::mutex> guard(g_defaultPathMutex);
    return g_defaultPath;
}

PersistentStore::PersistentStore(std::string path) : _path(std::move(path)) {}

PersistentStore::PersistentStore(std::string path, std::string setupSQL)
    : _path(std::move(path)), _setupSQL(std::move(setupSQL)) {}

PersistentStore::~PersistentStore() = default;

bool PersistentStore::open() {
    if (_db) return true;
    if (_path.empty()) {
        kLog.error("no database path set");
        return false;
    }
    std::string error;
    _db = SQLiteDatabase::open(_path, true, &error);
    if (!_db) {
        kLog.error("cannot open {}: {}", _path, error);
        return false;
    }
    // Set before the first statement, so that the setup SQL and the table creation below also wait
    // for another connection's lock instead of failing at once.
    _db->setBusyTimeout(2000);
    if (!_setupSQL.empty() && !exec(_setupSQL)) {
        // Dropping the handle makes the next open() start over and run the setup SQL again, since
        // a set _db counts as already open.
        _db.reset();
        return false;
    }
    // One row per table holds the last key given out, and save() draws new keys from it.
    return exec("CREATE TABLE IF NOT EXISTS SQLITESEQUENCE (name TEXT PRIMARY KEY, seq INTEGER)");
}

// Needs an open database: _db is used without a check.
bool PersistentStore::exec(const std::string& sql) {
    if (_db->execute(sql)) return true;
    kLog.error("\"{}\" failed: {}", sql, _db->errorMessage());
    return false;
}

bool PersistentStore::transaction(const std::function<void()>& work) {
    std::lock_guard<std::recursive_mutex> guard(_mutex);
    if (!open()) return false;
    // SQLite refuses a BEGIN inside a transaction, so a nested call just runs its work. Its true
    // says nothing about the commit, which belongs to the outermost call. The recursive mutex is
    // what lets the same thread get here again.
    if (_transactionDepth > 0) {
        ++_transactionDepth;
        work();
        --_transactionDepth;
        return true;
    }
    // IMMEDIATE takes the write lock up front, so no other connection can change the key sequence
    // between save() reading it and writing it back.
    if (!exec("BEGIN IMMEDIATE")) return false;
    ++_transactionDepth;
    work();
    --_transactionDepth;
    // The work returns nothing, so COMMIT follows whatever it did. A caller that needs the outcome
    // carries it out itself, as save() does with ok.
    if (exec("COMMIT")) return true;
    // A COMMIT that fails can leave the transaction open, and the next BEGIN would then be
    // refused.
    exec("ROLLBACK");
    return false;
}

bool PersistentStore::ensureTable(const PersistentObject& object) {
    const std::string table = PersistentObject::tableNameForClass(object.className());
    // Looking up a new table inserts false, so the slow path runs until one pass succeeds and is
    // then skipped for the life of this store.
    if (_tablesReady[table]) return true;
    const auto properties = object.storedProperties();
    std::string sql = "CREATE TABLE IF NOT EXISTS " + quoted(table) + " (pk INTEGER PRIMARY KEY";
    for (const auto& p : properties)
        sql += ", " + quoted(PersistentObject::columnNameForProperty(p.name)) + " " +
               PersistentObject::declaredType(p.kind);
    sql += ")";
    if (!exec(sql)) return false;
    // Columns the class gained since the table was made.
    std::set<std::string> present;
    {
        // Column 1 of table_info is the column name. The enclosing block ends the statement's life
        // before any ALTER TABLE changes the same table.
        auto info = prepared(*_db, "PRAGMA table_info(" + quoted(table) + ")");
        if (!info) return false;
        while (info->step() == SQLiteStatement::kRow) present.insert(info->columnText(1).value_or(std::string()));
    }
    // If a class gains pageCount, "page_count" is missing from the set and gets added. Older rows
    // hold NULL there, which storedInteger reads as 0. Columns the class has lost stay in the
    // table.
    for (const auto& p : properties) {
        const std::string column = PersistentObject::columnNameForProperty(p.name);
        if (present.count(column)) continue;
        if (!exec("alter table " + quoted(table) + " add column " + quoted(column) + " " +
                  PersistentObject::declaredType(p.kind)))
            return false;
    }
    _tablesReady[table] = true;
    return true;
}

// ---- objects ----

std::shared_ptr<PersistentStore> PersistentObject::store() {
    // The choice is made once and kept, so a later change of the default path does not move this
    // object to another file.
    if (!_store) _store = PersistentStore::defaultStore();
    return _store;
}

bool PersistentObject::save() {
    auto db = store();
    // Held across the whole save. transaction() locks it again on the same thread, which is why it
    // has to be recursive.
    std::lock_guard<std::recursive_mutex> guard(db->_mutex);
    if (!db->open() || !db->ensureTable(*this)) return false;
    const std::string table = tableNameForClass(className());
    const auto properties = storedProperties();
    bool ok = false;
    db->transaction([&] {
        std::int64_t key = _pk;
        // A new object takes the stored sequence plus one, or 1 when the table has no entry yet:
        // 41 gives key 42, and 42 is written back. Deleting rows does not lower the sequence, so a
        // freed key is not handed out again.
        if (key == 0) {
            auto next = prepared(*db->_db, "SELECT seq FROM SQLITESEQUENCE WHERE name = ?");
            if (!next) return;
            next->bindText(1, table);
            key = next->step() == SQLiteStatement::kRow ? next->columnInt64(0) + 1 : 1;
            auto sequence = prepared(*db->_db, "INSERT OR REPLACE INTO SQLITESEQUENCE (name, seq) VALUES (?, ?)");
            if (!sequence) return;
            sequence->bindText(1, table);
            sequence->bindInt64(2, key);
            if (sequence->step() != SQLiteStatement::kDone) return;
        }
        std::string columns = "pk";
        std::string marks = "?";
        for (const auto& p : properties) {
            columns += ", " + quoted(columnNameForProperty(p.name));
            marks += ", ?";
        }
        // One statement serves new and existing rows. With a known key REPLACE removes the old row
        // and writes a new one, so a column missing from the property list ends up NULL.
        auto insert = prepared(
            *db->_db, "INSERT OR REPLACE INTO " + quoted(table) + " (" + columns + ") VALUES (" + marks + ")");
        if (!insert) return;
        insert->bindInt64(1, key);
        // Parameter 1 is the key, so property 0 goes to parameter 2. The order must match the
        // column list built above.
        for (std::size_t i = 0; i < properties.size(); ++i)
            bindStored(*insert, static_cast<int>(i) + 2, properties[i].get(*this));
        if (insert->step() != SQLiteStatement::kDone) {
            kLog.error("cannot save into {}: {}", table, db->_db->errorMessage());
            return;
        }
        // The key is assigned after the insert has succeeded, so a failed insert leaves the object
        // new. The cache entry is weak and is empty for an object not owned by a shared_ptr.
        if (_pk == 0) {
            _pk = key;
            db->_cache[table][key] = weak_from_this();
        }
        ok = true;
    });
    return ok;
}

bool PersistentObject::deleteObject() {
    if (_pk == 0) return false;
    auto db = store();
    std::lock_guard<std::recursive_mutex> guard(db->_mutex);
    if (!db->open() || !db->ensureTable(*this)) return false;
    const std::string table = tableNameForClass(className());
    auto remove = prepared(*db->_db, "DELETE FROM " + quoted(table) + " WHERE pk = ?");
    if (!remove) return false;
    remove->bindInt64(1, _pk);
    const bool ok = remove->step() == SQLiteStatement::kDone;
    if (ok) {
        // The erase needs the old key, so it comes before the reset. With _pk back at 0, a later
        // save() inserts the object as a new row under a new key.
        db->_cache[table].erase(_pk);
        _pk = 0;
    }
    return ok;
}

// The prototype supplies only the class name and property list; no row is read into it. Rows come
// back in key order.
std::vector<std::shared_ptr<PersistentObject>> PersistentObject::loadAll(
    const std::shared_ptr<PersistentObject>& prototype,
    const std::function<std::shared_ptr<PersistentObject>()>& make, std::shared_ptr<PersistentStore> db) {
    std::vector<std::shared_ptr<PersistentObject>> result;
    if (!db) db = PersistentStore::defaultStore();
    std::lock_guard<std::recursive_mutex> guard(db->_mutex);
    if (!db->open() || !db->ensureTable(*prototype)) return result;
    const std::string table = tableNameForClass(prototype->className());
    const auto properties = prototype->storedProperties();
    std::string columns = "pk";
    for (const auto& p : properties) columns += ", " + quoted(columnNameForProperty(p.name));
    auto select = prepared(*db->_db, "SELECT " + columns + " FROM " + quoted(table) + " ORDER BY pk");
    if (!select) return result;
    auto& cache = db->_cache[table];
    while (select->step() == SQLiteStatement::kRow) {
        const std::int64_t key = select->columnInt64(0);
        auto found = cache.find(key);
        if (found != cache.end()) {
            // A living object is returned as it is, without reading the row into it, so its
            // unsaved changes survive a reload.
            if (auto alive = found->second.lock()) {
                result.push_back(std::move(alive));
                continue;
            }
        }
        auto object = make();
        object->_pk = key;
        object->_store = db;
        // Column 0 is the key, so property i is read from column i + 1.
        for (std::size_t i = 0; i < properties.size(); ++i)
            properties[i].set(*object, storedColumn(*select, static_cast<int>(i) + 1));
        // Also overwrites an entry whose object has died.
        cache[key] = object;
        result.push_back(object);
    }
    return result;
}

std::int64_t PersistentObject::countRows(const std::shared_ptr<PersistentObject>& prototype,
                                        std::shared_ptr<PersistentStore> db) {
    if (!db) db = PersistentStore::defaultStore();
    std::lock_guard<std::recursive_mutex> guard(db->_mutex);
    // Creates the table if it is not there yet, so counting a class that was never saved gives 0.
    if (!db->open() || !db->ensureTable(*prototype)) return 0;
    auto count = prepared(*db->_db, "SELECT count(*) FROM " + quoted(tableNameForClass(prototype->className())));
    if (!count || count->step() != SQLiteStatement::kRow) return 0;
    return count->columnInt64(0);
}

void PersistentObject::clearCacheForTable(const std::string& table, std::shared_ptr<PersistentStore> db) {
    if (!db) db = PersistentStore::defaultStore();
    std::lock_guard<std::recursive_mutex> guard(db->_mutex);
    // Living objects keep their key and can still be saved, but the next load builds second
    // objects for the same rows.
    db->_cache.erase(table);
}

std::string PersistentObject::tableNameForClass(const std::string& className) {
    std::string name;
    for (std::size_t i = 0; i < className.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(className[i]);
        // The test holds for capitals and digits; isalnum keeps other characters from getting an
        // underscore. "Item2" becomes "item_2", and "My_Type" becomes "my__type" because its own
        // underscore stays.
        if (i > 0 && std::toupper(c) == c && std::isalnum(c)) name += '_';
        name += static_cast<char>(std::tolower(c));
    }
    return name;
}

std::string PersistentObject::columnNameForProperty(const std::string& property) {
    for (unsigned char c : property)
        if (std::isupper(c) || std::isdigit(c)) return tableNameForClass(property);
    return property;
}

// ensureTable compares column names, not types, so a change here affects only columns created
// afterwards.
const char* PersistentObject::declaredType(Kind kind) {
    switch (kind) {
        case Kind::Integer:
            return "INTEGER";
        case Kind::Flag:
        case Kind::Text:
            return "TEXT";
        case Kind::Real:
        // Date text does not look like a number, so SQLite keeps it as text even in a REAL column.
        case Kind::Date:
        case Kind::Number:
            return "REAL";
        case Kind::Image:
        case Kind::Blob:
            return "BLOB";
    }
    return "BLOB";
}

std::string PersistentObject::dateText(double secondsSince1970) {
    return storedDateFormatter().stringFromDate(Date(secondsSince1970));
}

bool PersistentObject::dateFromText(const std::string& text, double* secondsSince1970) {
    const auto date = storedDateFormatter().dateFromString(text);
    // On failure the output is left untouched.
    if (!date) return false;
    *secondsSince1970 = date->timeIntervalSince1970();
    return true;
}

}  // namespace platform

#include "platform/foundation/PersistentObject.h"

#include <sqlite3.h>

#include <cctype>
#include <set>

#include "platform/base/Date.h"
#include "platform/base/DateFormatter.h"
#include "platform/base/Log.h"
#include "platform/foundation/Singletons.h"

namespace platform {

namespace {

const log::Logger kLog("store");

std::mutex g_defaultPathMutex;
std::string g_defaultPath;

struct DefaultStoreHolder {
    std::shared_ptr<PersistentStore> store;
};

// A prepared statement that finalizes itself.
class Statement {
public:
    Statement(sqlite3* db, const std::string& sql) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &_stmt, nullptr) != SQLITE_OK) {
            kLog.error("cannot prepare \"{}\": {}", sql, sqlite3_errmsg(db));
            _stmt = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return _stmt != nullptr; }
    sqlite3_stmt* get() const { return _stmt; }

    void bind(int index, const StoredValue& value) {
        if (const auto* i = std::get_if<std::int64_t>(&value)) {
            sqlite3_bind_int64(_stmt, index, *i);
        } else if (const auto* d = std::get_if<double>(&value)) {
            sqlite3_bind_double(_stmt, index, *d);
        } else if (const auto* s = std::get_if<std::string>(&value)) {
            sqlite3_bind_text(_stmt, index, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
        } else if (const auto* b = std::get_if<Data>(&value)) {
            sqlite3_bind_blob(_stmt, index, b->bytes(), static_cast<int>(b->length()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_null(_stmt, index);
        }
    }

    StoredValue column(int index) const {
        switch (sqlite3_column_type(_stmt, index)) {
            case SQLITE_INTEGER:
                return static_cast<std::int64_t>(sqlite3_column_int64(_stmt, index));
            case SQLITE_FLOAT:
                return sqlite3_column_double(_stmt, index);
            case SQLITE_TEXT:
                return std::string(reinterpret_cast<const char*>(sqlite3_column_text(_stmt, index)),
                                   static_cast<std::size_t>(sqlite3_column_bytes(_stmt, index)));
            case SQLITE_BLOB:
                return Data(sqlite3_column_blob(_stmt, index),
                            static_cast<std::size_t>(sqlite3_column_bytes(_stmt, index)));
            default:
                return std::monostate{};
        }
    }

private:
    sqlite3_stmt* _stmt = nullptr;
};

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

DateFormatter& storedDateFormatter() {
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
    if (!holder->store || holder->store->path() != g_defaultPath)
        holder->store = std::make_shared<PersistentStore>(g_defaultPath);
    return holder->store;
}

void PersistentStore::setDefaultPath(const std::string& path) {
    // A reset of the process-wide objects forgets the path too.
    static const bool resetHook = [] {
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

PersistentStore::~PersistentStore() {
    if (_db) sqlite3_close(_db);
}

bool PersistentStore::open() {
    if (_db) return true;
    if (_path.empty()) {
        kLog.error("no database path set");
        return false;
    }
    if (sqlite3_open_v2(_path.c_str(), &_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        kLog.error("cannot open {}: {}", _path, _db ? sqlite3_errmsg(_db) : "out of memory");
        sqlite3_close(_db);
        _db = nullptr;
        return false;
    }
    sqlite3_busy_timeout(_db, 2000);
    return exec("CREATE TABLE IF NOT EXISTS SQLITESEQUENCE (name TEXT PRIMARY KEY, seq INTEGER)");
}

bool PersistentStore::exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        kLog.error("\"{}\" failed: {}", sql, error ? error : "");
        sqlite3_free(error);
        return false;
    }
    return true;
}

bool PersistentStore::transaction(const std::function<void()>& work) {
    std::lock_guard<std::recursive_mutex> guard(_mutex);
    if (!open()) return false;
    if (_transactionDepth > 0) {
        ++_transactionDepth;
        work();
        --_transactionDepth;
        return true;
    }
    if (!exec("BEGIN IMMEDIATE")) return false;
    ++_transactionDepth;
    work();
    --_transactionDepth;
    if (exec("COMMIT")) return true;
    exec("ROLLBACK");
    return false;
}

bool PersistentStore::ensureTable(const PersistentObject& object) {
    const std::string table = PersistentObject::tableNameForClass(object.className());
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
        Statement info(_db, "PRAGMA table_info(" + quoted(table) + ")");
        if (!info) return false;
        while (sqlite3_step(info.get()) == SQLITE_ROW)
            present.insert(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1)));
    }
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
    if (!_store) _store = PersistentStore::defaultStore();
    return _store;
}

bool PersistentObject::save() {
    auto db = store();
    std::lock_guard<std::recursive_mutex> guard(db->_mutex);
    if (!db->open() || !db->ensureTable(*this)) return false;
    const std::string table = tableNameForClass(className());
    const auto properties = storedProperties();
    bool ok = false;
    db->transaction([&] {
        std::int64_t key = _pk;
        if (key == 0) {
            Statement next(db->_db, "SELECT seq FROM SQLITESEQUENCE WHERE name = ?");
            if (!next) return;
            next.bind(1, table);
            key = sqlite3_step(next.get()) == SQLITE_ROW ? sqlite3_column_int64(next.get(), 0) + 1 : 1;
            Statement store(db->_db, "INSERT OR REPLACE INTO SQLITESEQUENCE (name, seq) VALUES (?, ?)");
            if (!store) return;
            store.bind(1, table);
            store.bind(2, key);
            if (sqlite3_step(store.get()) != SQLITE_DONE) return;
        }
        std::string columns = "pk";
        std::string marks = "?";
        for (const auto& p : properties) {
            columns += ", " + quoted(columnNameForProperty(p.name));
            marks += ", ?";
        }
        Statement insert(
            db->_db, "INSERT OR REPLACE INTO " + quoted(table) + " (" + columns + ") VALUES (" + marks + ")");
        if (!insert) return;
        insert.bind(1, key);
        for (std::size_t i = 0; i < properties.size(); ++i)
            insert.bind(static_cast<int>(i) + 2, properties[i].get(*this));
        if (sqlite3_step(insert.get()) != SQLITE_DONE) {
            kLog.error("cannot save into {}: {}", table, sqlite3_errmsg(db->_db));
            return;
        }
        if (_pk == 0) {
            _pk = key;
            db->_cache[table][key] = shared_from_this();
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
    Statement remove(db->_db, "DELETE FROM " + quoted(table) + " WHERE pk = ?");
    if (!remove) return false;
    remove.bind(1, _pk);
    const bool ok = sqlite3_step(remove.get()) == SQLITE_DONE;
    if (ok) {
        db->_cache[table].erase(_pk);
        _pk = 0;
    }
    return ok;
}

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
    Statement select(db->_db, "SELECT " + columns + " FROM " + quoted(table) + " ORDER BY pk");
    if (!select) return result;
    auto& cache = db->_cache[table];
    while (sqlite3_step(select.get()) == SQLITE_ROW) {
        const std::int64_t key = sqlite3_column_int64(select.get(), 0);
        auto found = cache.find(key);
        if (found != cache.end()) {
            result.push_back(found->second);
            continue;
        }
        auto object = make();
        object->_pk = key;
        object->_store = db;
        for (std::size_t i = 0; i < properties.size(); ++i)
            properties[i].set(*object, select.column(static_cast<int>(i) + 1));
        cache[key] = object;
        result.push_back(object);
    }
    return result;
}

void PersistentObject::clearCacheForTable(const std::string& table, std::shared_ptr<PersistentStore> db) {
    if (!db) db = PersistentStore::defaultStore();
    std::lock_guard<std::recursive_mutex> guard(db->_mutex);
    db->_cache.erase(table);
}

std::string PersistentObject::tableNameForClass(const std::string& className) {
    std::string name;
    for (std::size_t i = 0; i < className.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(className[i]);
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

const char* PersistentObject::declaredType(Kind kind) {
    switch (kind) {
        case Kind::Integer:
            return "INTEGER";
        case Kind::Flag:
        case Kind::Text:
            return "TEXT";
        case Kind::Real:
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
    if (!date) return false;
    *secondsSince1970 = date->timeIntervalSince1970();
    return true;
}

}  // namespace platform

#pragma once
// Objects that store themselves in SQLite, one table per class. A class names itself and declares its
// stored properties (those of its bases first); the layer makes the table and its columns from those
// names, adds columns a class gains, gives each new row the next key of the table "SQLITESEQUENCE" and
// writes whole rows with "INSERT OR REPLACE". Every value reaches SQL as a bound parameter. Objects read
// back are remembered per table (without keeping them alive), so reading a row again gives the object
// still in memory until clearCache.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <variant>
#include <vector>

#include "platform/base/Data.h"

namespace platform {

class SQLiteDatabase;

// A stored value: SQL NULL, integer, real, text or blob.
using StoredValue = std::variant<std::monostate, std::int64_t, double, std::string, Data>;

// A stored value read as the kind a property holds, whatever kind the column gave: text (nullopt for
// NULL), integer (0 for NULL or a blob), real.
std::optional<std::string> storedText(const StoredValue& value);
std::int64_t storedInteger(const StoredValue& value);
double storedReal(const StoredValue& value);

class PersistentObject;

// One database file, shared by the classes stored in it.
class PersistentStore {
public:
    // The store every persistent class uses unless told otherwise (reset with the singletons).
    static std::shared_ptr<PersistentStore> defaultStore();
    // Where the default store's file is; opened on first use.
    static void setDefaultPath(const std::string& path);
    static std::string defaultPath();

    explicit PersistentStore(std::string path);
    // `setupSQL` runs right after the file is opened, before any table is made (encoding, auto vacuum).
    PersistentStore(std::string path, std::string setupSQL);
    ~PersistentStore();
    PersistentStore(const PersistentStore&) = delete;
    PersistentStore& operator=(const PersistentStore&) = delete;

    const std::string& path() const { return _path; }
    // Runs `work` inside one transaction (nested calls join the outer one); false when it failed.
    bool transaction(const std::function<void()>& work);

private:
    friend class PersistentObject;
    bool open();
    bool ensureTable(const PersistentObject& object);
    bool exec(const std::string& sql);

    std::string _path;
    std::string _setupSQL;
    std::unique_ptr<SQLiteDatabase> _db;
    std::recursive_mutex _mutex;
    int _transactionDepth = 0;
    std::map<std::string, bool> _tablesReady;
    // Objects refer to their store; the store only remembers them, so neither keeps the other forever.
    std::map<std::string, std::map<std::int64_t, std::weak_ptr<PersistentObject>>> _cache;
};

class PersistentObject : public std::enable_shared_from_this<PersistentObject> {
public:
    // How a property is declared in SQL and written: integers as INTEGER, one-byte flags as "0"/"1" TEXT,
    // floats and number objects as REAL, strings as TEXT, dates as REAL holding their text, images and
    // other objects as BLOB.
    enum class Kind { Integer, Flag, Real, Text, Date, Number, Image, Blob };
    struct Property {
        std::string name;
        Kind kind;
        std::function<StoredValue(const PersistentObject&)> get;
        std::function<void(PersistentObject&, const StoredValue&)> set;
    };

    virtual ~PersistentObject() = default;

    // The class name the table is named after, and the stored properties (bases first).
    virtual std::string className() const = 0;
    virtual std::vector<Property> storedProperties() const { return {}; }

    // The row key; 0 until the first save.
    std::int64_t pk() const { return _pk; }
    bool existsInDatabase() const { return _pk != 0; }

    bool save();
    bool deleteObject();

    // Every row of T's table as T objects (rows already in memory give the same objects).
    template <class T>
    static std::vector<std::shared_ptr<T>> allObjects(const std::shared_ptr<PersistentStore>& store = {}) {
        std::vector<std::shared_ptr<T>> result;
        for (auto& object : loadAll(
                 std::make_shared<T>(), [] { return std::make_shared<T>(); }, store))
            result.push_back(std::static_pointer_cast<T>(object));
        return result;
    }
    // The number of rows in T's table; 0 when the database cannot be read.
    template <class T>
    static std::int64_t countObjects(const std::shared_ptr<PersistentStore>& store = {}) {
        return countRows(std::make_shared<T>(), store);
    }
    template <class T>
    static void clearCache(const std::shared_ptr<PersistentStore>& store = {}) {
        clearCacheForTable(tableNameForClass(T().className()), store);
    }

    // "VXP2PDownloadRecord" -> "v_x_p_2_p_download_record".
    static std::string tableNameForClass(const std::string& className);
    // "vexoURL" -> "vexo_u_r_l"; a name already all lower-case stays.
    static std::string columnNameForProperty(const std::string& property);
    static const char* declaredType(Kind kind);
    // The date text stored for dates: "yyyy-MM-dd HH:mm:ss.SSSS".
    static std::string dateText(double secondsSince1970);
    static bool dateFromText(const std::string& text, double* secondsSince1970);

    // The store this object is written to (the default store unless set before the first save).
    void setStore(std::shared_ptr<PersistentStore> store) { _store = std::move(store); }

private:
    friend class PersistentStore;
    static std::vector<std::shared_ptr<PersistentObject>> loadAll(
        const std::shared_ptr<PersistentObject>& prototype,
        const std::function<std::shared_ptr<PersistentObject>()>& make,
        std::shared_ptr<PersistentStore> store);
    static std::int64_t countRows(const std::shared_ptr<PersistentObject>& prototype,
                                  std::shared_ptr<PersistentStore> store);
    static void clearCacheForTable(const std::string& table, std::shared_ptr<PersistentStore> store);
    std::shared_ptr<PersistentStore> store();

    std::int64_t _pk = 0;
    std::shared_ptr<PersistentStore> _store;
};

}  // namespace platform

#pragma once
// Keyed archives: objects write their fields by key into a property list and are rebuilt from it by
// registered class name. The file is a binary property list holding a dictionary with "$archiver",
// "$version" and the root under "$root". Plain values (a string, a number, a dictionary) can be the root too.
//
// Inside, a plain value is stored as itself, except that a dictionary is wrapped as {"$dict": {...}} and a
// null as {"$null": true}; an object is {"$class": name, "$fields": {key: item}}.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Data.h"
#include "platform/base/Value.h"

namespace platform {

class KeyedArchiver;
class KeyedUnarchiver;

// An object that can be archived.
class Coding {
public:
    virtual ~Coding() = default;
    // The name the class is registered under with KeyedUnarchiver::registerClass.
    virtual std::string archiveClassName() const = 0;
    virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
    // Reads the fields back; false when the archive lacks what the object needs (the object is then dropped).
    virtual bool initWithCoder(KeyedUnarchiver& coder) = 0;
};

class KeyedArchiver {
public:
    static constexpr const char* kArchiverName = "KeyedArchiver";
    static constexpr std::int64_t kVersion = 1;

    static std::optional<Data> archivedDataWithRootObject(const Value& root, std::string* error = nullptr);
    static std::optional<Data> archivedDataWithRootObject(const std::shared_ptr<const Coding>& root,
                                                          std::string* error = nullptr);
    static std::optional<Data> archivedDataWithRootObject(
        const std::vector<std::shared_ptr<const Coding>>& root, std::string* error = nullptr);
    // Archives into a file, written atomically.
    static bool archiveRootObject(const Value& root, const std::string& path, std::string* error = nullptr);
    static bool archiveRootObject(const std::shared_ptr<const Coding>& root, const std::string& path,
                                  std::string* error = nullptr);

    // Field writers used by encodeWithCoder. A null value or object stores nothing.
    void encodeObject(const Value& value, const std::string& key);
    void encodeObject(const std::shared_ptr<const Coding>& object, const std::string& key);
    void encodeObject(const std::vector<std::shared_ptr<const Coding>>& objects, const std::string& key);
    template <class T>
    void encodeObject(const std::vector<std::shared_ptr<T>>& objects, const std::string& key) {
        encodeObject(std::vector<std::shared_ptr<const Coding>>(objects.begin(), objects.end()), key);
    }
    void encodeInt(std::int64_t value, const std::string& key) {
        encodeObject(Value(static_cast<long long>(value)), key);
    }
    void encodeBool(bool value, const std::string& key) { encodeObject(Value(value), key); }
    void encodeDouble(double value, const std::string& key) { encodeObject(Value(value), key); }
    void encodeString(const std::string& value, const std::string& key) { encodeObject(Value(value), key); }
    void encodeData(const Data& value, const std::string& key) { encodeObject(Value(value), key); }

private:
    friend class KeyedArchiverAccess;
    struct Context;
    explicit KeyedArchiver(Context* context) : _context(context) {}
    Context* _context;
    Value::Dictionary _fields;
};

class KeyedUnarchiver {
public:
    using Factory = std::function<std::shared_ptr<Coding>()>;
    // Registers a class by its archive name (the same name twice: the later factory wins).
    static void registerClass(const std::string& name, Factory factory);
    template <class T>
    static void registerClass(const std::string& name) {
        registerClass(name, [] { return std::make_shared<T>(); });
    }

    // A plain-value root (nullopt and an error for a damaged archive or an object root).
    static std::optional<Value> unarchiveValueWithData(const Data& data, std::string* error = nullptr);
    static std::optional<Value> unarchiveValueWithFile(const std::string& path, std::string* error = nullptr);
    // An object root (nullptr and an error for a damaged archive, an unknown class or a failed init).
    static std::shared_ptr<Coding> unarchiveObjectWithData(const Data& data, std::string* error = nullptr);
    static std::shared_ptr<Coding> unarchiveObjectWithFile(const std::string& path,
                                                           std::string* error = nullptr);
    template <class T>
    static std::shared_ptr<T> unarchiveObjectOfClass(const Data& data, std::string* error = nullptr) {
        return std::dynamic_pointer_cast<T>(unarchiveObjectWithData(data, error));
    }
    // A root that is a list of objects; every element must decode.
    static std::optional<std::vector<std::shared_ptr<Coding>>> unarchiveObjectsWithData(
        const Data& data, std::string* error = nullptr);

    // Field readers used by initWithCoder.
    bool containsValueForKey(const std::string& key) const;
    // A plain value (null when absent or when the key holds an object).
    Value decodeObjectForKey(const std::string& key) const;
    std::shared_ptr<Coding> decodeCodingObjectForKey(const std::string& key) const;
    template <class T>
    std::shared_ptr<T> decodeObjectOfClass(const std::string& key) const {
        return std::dynamic_pointer_cast<T>(decodeCodingObjectForKey(key));
    }
    // The objects of a list field that have class T (objects that fail to decode are left out).
    template <class T>
    std::vector<std::shared_ptr<T>> decodeArrayOfObjectsOfClass(const std::string& key) const {
        std::vector<std::shared_ptr<T>> out;
        for (auto& object : decodeCodingObjectsForKey(key))
            if (auto typed = std::dynamic_pointer_cast<T>(object)) out.push_back(std::move(typed));
        return out;
    }
    std::vector<std::shared_ptr<Coding>> decodeCodingObjectsForKey(const std::string& key) const;
    // Loose readings: 0 / false / "" / empty data when absent or of another kind.
    int decodeIntForKey(const std::string& key) const { return static_cast<int>(decodeInt64ForKey(key)); }
    std::int64_t decodeIntegerForKey(const std::string& key) const { return decodeInt64ForKey(key); }
    std::int64_t decodeInt64ForKey(const std::string& key) const;
    bool decodeBoolForKey(const std::string& key) const;
    double decodeDoubleForKey(const std::string& key) const;
    std::string decodeStringForKey(const std::string& key) const;
    Data decodeDataForKey(const std::string& key) const;

private:
    friend class KeyedArchiverAccess;
    KeyedUnarchiver(const Value::Dictionary* fields, int depth) : _fields(fields), _depth(depth) {}
    const Value::Dictionary* _fields;
    int _depth;
};

}  // namespace platform

#pragma once
// The user's settings: values that keep their kind, read with the platform's loose readings, layered over
// registered defaults and a global domain, and saved by synchronize() as a property list at
// <home>/Library/Preferences/<bundle identifier>.plist (written atomically). Safe from any thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Data.h"
#include "platform/base/Value.h"

namespace platform {

class UserDefaults {
public:
    // The identifier used when the application package names none.
    static constexpr const char* kDefaultIdentifier = "com.kesu.browser";

    static std::shared_ptr<UserDefaults> standardUserDefaults();
    // Registers defaults for the standard object made after this call, without making it now (it takes its
    // file name from the application package, which may not be set yet). Cleared by Singletons::resetAll().
    static void registerStandardDefaults(const Value::Dictionary& defaults);
    // Defaults kept in the given file (loaded now when it exists).
    explicit UserDefaults(std::string path);

    // The value set for the key, else the registered one, else the global one; null when none.
    Value objectForKey(const std::string& key) const;
    // Setting null removes the key. A value a property list cannot hold (a null inside a list, text that is
    // not UTF-8) is refused with false, so that it cannot stop the other values from being saved.
    bool setObject(const Value& value, const std::string& key);
    void setInteger(std::int64_t value, const std::string& key);
    void setBool(bool value, const std::string& key);
    void setDouble(double value, const std::string& key);
    void setFloat(float value, const std::string& key);
    void setString(const std::string& value, const std::string& key);
    void removeObjectForKey(const std::string& key);

    // Numbers convert, numeric strings are read from their leading number, "YES"/"true" read as true;
    // anything else (and an absent key) is 0 / false.
    std::int64_t integerForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    float floatForKey(const std::string& key) const;
    // A string, or a number's text; nullopt otherwise.
    std::optional<std::string> stringForKey(const std::string& key) const;
    std::optional<Value::Array> arrayForKey(const std::string& key) const;
    std::optional<Value::Dictionary> dictionaryForKey(const std::string& key) const;
    std::optional<Data> dataForKey(const std::string& key) const;

    // Values that answer when nothing is set for their key; never saved.
    void registerDefaults(const Value::Dictionary& defaults);
    // Every key that answers, with its value.
    Value::Dictionary dictionaryRepresentation() const;
    // Saves the set values when they changed. False (with a message) when the file cannot be written.
    bool synchronize(std::string* error = nullptr);

    const std::string& path() const { return _path; }

private:
    const std::string _path;
    mutable std::mutex _mutex;
    std::mutex _saveMutex;  // one save at a time, so an older snapshot never lands after a newer one
    Value::Dictionary _values;
    Value::Dictionary _registered;
    bool _dirty = false;
};

}  // namespace platform

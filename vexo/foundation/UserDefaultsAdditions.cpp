/*
 * Reads and writes entries of the standard user defaults, either as plain values or as archives
 * wrapped in data. The archive writers build on saveObject, and the archive readers share one
 * lookup that accepts only data, so they do not see an entry saved as, say, a number. No state is
 * kept here; each call asks for the defaults anew.
 */
#include "vexo/foundation/UserDefaultsAdditions.h"

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/UserDefaults.h"
#include "vexo/foundation/VXLog.h"

namespace vexo::UserDefaultsAdditions {
namespace {

std::shared_ptr<platform::UserDefaults> defaults() { return platform::UserDefaults::standardUserDefaults(); }

std::optional<platform::Data> storedData(const std::string& key) {
    const platform::Value stored = defaults()->objectForKey(key);
    // The data is copied, since the pointer comes from a local value. An entry of another kind
    // counts as nothing stored.
    if (const platform::Data* data = stored.data()) return *data;
    return std::nullopt;
}

}  // namespace

bool saveObject(const platform::Value& object, const std::string& key) {
    // A refused object ends the call before synchronising, so false can mean that either step
    // failed.
    if (!defaults()->setObject(object, key)) return false;
    return defaults()->synchronize();
}

platform::Value objectForKey(const std::string& key) { return defaults()->objectForKey(key); }
bool boolForKey(const std::string& key) { return defaults()->boolForKey(key); }

void setBool(bool value, const std::string& key) {
    defaults()->setBool(value, key);
    // The result is dropped here; saveObject is the way to learn whether synchronising succeeded.
    defaults()->synchronize();
}

void setInteger(std::int64_t value, const std::string& key) {
    defaults()->setInteger(value, key);
    defaults()->synchronize();
}

std::int64_t integerForKey(const std::string& key) { return defaults()->integerForKey(key); }

void setFloat(float value, const std::string& key) {
    defaults()->setFloat(value, key);
    defaults()->synchronize();
}

float floatForKey(const std::string& key) { return defaults()->floatForKey(key); }

bool saveArchiverObject(const platform::Value& object, const std::string& key) {
    std::optional<platform::Data> data = platform::KeyedArchiver::archivedDataWithRootObject(object);
    // When archiving fails nothing is written, and an entry already under the key stays as it was.
    return data && saveObject(platform::Value(std::move(*data)), key);
}

bool saveArchiverObject(const std::shared_ptr<const platform::Coding>& object, const std::string& key) {
    std::optional<platform::Data> data = platform::KeyedArchiver::archivedDataWithRootObject(object);
    return data && saveObject(platform::Value(std::move(*data)), key);
}

std::shared_ptr<platform::Coding> archiverObjectForKey(const std::string& key) {
    std::optional<platform::Data> data = storedData(key);
    if (!data) return nullptr;
    return platform::KeyedUnarchiver::unarchiveObjectWithData(*data);
}

std::optional<platform::Value> archiverValueForKey(const std::string& key) {
    std::optional<platform::Data> data = storedData(key);
    if (!data) return std::nullopt;
    return platform::KeyedUnarchiver::unarchiveValueWithData(*data);
}

std::optional<platform::Value::Array> arrayForKey(const std::string& key) {
    const platform::Value stored = defaults()->objectForKey(key);
    const platform::Value::Array* array = stored.arrayValue();
    // A missing entry or one of another kind leaves before the log line, so only arrays are
    // logged.
    if (!array) return std::nullopt;
    VXLOG(0x08000000, "obj:%@\n", stored);
    return *array;
}

}  // namespace vexo::UserDefaultsAdditions

/*
 * Keeps settings in memory in three layers and writes only the set values to disk. A lookup walks
 * set values, registered defaults and the global domain, and the first layer that holds the key
 * answers. Setters change the top layer and raise a dirty flag, which synchronize() reads to
 * decide whether to write. Defaults for the standard object can be collected before it exists and
 * are copied in when it is made.
 */
#include "platform/foundation/UserDefaults.h"

#include <cstdio>
#include <filesystem>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Singletons.h"

namespace platform {

namespace {

// Answers after the set and registered values, as the system-wide settings do.
const Value::Dictionary& globalDomain() {
    static const Value::Dictionary domain{{"AppleLanguages", Value::array({"zh-Hans"})}};
    return domain;
}

}  // namespace

namespace {

// Defaults waiting for the standard object.
struct PendingStandardDefaults {
    std::mutex mutex;
    Value::Dictionary values;
};

// Creates the holder on first use and registers its reset hook in the same static initializer, so
// the hook is added once. The holder is never deleted, so the pointer captured by the hook stays
// valid until the process ends.
PendingStandardDefaults& pendingStandardDefaults() {
    static PendingStandardDefaults* pending = [] {
        auto* made = new PendingStandardDefaults;
        Singletons::addResetHook([made] {
            std::lock_guard<std::mutex> guard(made->mutex);
            made->values.clear();
        });
        return made;
    }();
    return *pending;
}

}  // namespace

// Merges into what is already pending; for a key given twice the later call wins.
void UserDefaults::registerStandardDefaults(const Value::Dictionary& defaults) {
    PendingStandardDefaults& pending = pendingStandardDefaults();
    std::lock_guard<std::mutex> guard(pending.mutex);
    for (const auto& [key, value] : defaults) pending.values[key] = value;
}

std::shared_ptr<UserDefaults> UserDefaults::standardUserDefaults() {
    return Singletons::get<UserDefaults>([] {
        std::string identifier = Bundle::mainBundle()->bundleIdentifier();
        if (identifier.empty()) identifier = kDefaultIdentifier;
        auto made = std::make_shared<UserDefaults>(FileManager::preferencesDirectory() + "/" + identifier +
                                                   ".plist");
        PendingStandardDefaults& pending = pendingStandardDefaults();
        std::lock_guard<std::mutex> guard(pending.mutex);
        // Goes into the registered layer, so these values answer lookups but are never written by
        // synchronize().
        made->registerDefaults(pending.values);
        return made;
    });
}

// A missing file leaves the object empty and not dirty, so synchronize() creates no file until
// something is set.
UserDefaults::UserDefaults(std::string path) : _path(std::move(path)) {
    std::error_code ec;
    if (!std::filesystem::exists(_path, ec)) return;
    std::optional<Value> stored = PropertyList::readFile(_path);
    // A file that parses but whose root is not a dictionary is treated like one that cannot be
    // read.
    if (stored && stored->isDictionary()) {
        _values = std::move(*stored->dictionaryValue());
        return;
    }
    // An unreadable file is kept aside rather than overwritten by the next save.
    std::filesystem::rename(_path, _path + ".unreadable", ec);
}

// Presence decides, not the value: a set false hides a registered true. The result is a copy made
// under the lock.
Value UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard lock(_mutex);
    for (const Value::Dictionary* domain : {&_values, &_registered, &globalDomain()}) {
        auto found = domain->find(key);
        if (found != domain->end()) return found->second;
    }
    return Value();
}

bool UserDefaults::setObject(const Value& value, const std::string& key) {
    // Handled before locking, because removeObjectForKey() takes the same non-recursive mutex.
    if (value.isNull()) {
        removeObjectForKey(key);
        return true;
    }
    // A trial encoding whose output is dropped; only its success matters. It runs before the lock
    // is taken, so other threads are not held up by it.
    if (!PropertyList::write(value, PropertyList::Format::Binary)) return false;
    std::lock_guard lock(_mutex);
    _values[key] = value;
    _dirty = true;
    return true;
}

void UserDefaults::setInteger(std::int64_t value, const std::string& key) {
    setObject(Value(static_cast<long long>(value)), key);
}
void UserDefaults::setBool(bool value, const std::string& key) { setObject(Value(value), key); }
void UserDefaults::setDouble(double value, const std::string& key) { setObject(Value(value), key); }
void UserDefaults::setFloat(float value, const std::string& key) { setObject(Value(value), key); }
void UserDefaults::setString(const std::string& value, const std::string& key) {
    setObject(Value(value), key);
}

void UserDefaults::removeObjectForKey(const std::string& key) {
    std::lock_guard lock(_mutex);
    // Erasing an absent key leaves nothing to save. After a removal a registered or global value
    // for the key answers again.
    if (_values.erase(key) > 0) _dirty = true;
}

std::int64_t UserDefaults::integerForKey(const std::string& key) const {
    return objectForKey(key).integerValue();
}
bool UserDefaults::boolForKey(const std::string& key) const { return objectForKey(key).boolValue(); }
double UserDefaults::doubleForKey(const std::string& key) const { return objectForKey(key).doubleValue(); }
float UserDefaults::floatForKey(const std::string& key) const {
    return static_cast<float>(objectForKey(key).doubleValue());
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    Value value = objectForKey(key);
    if (value.isString() || value.isInteger() || value.isReal()) return value.stringValue();
    return std::nullopt;
}

std::optional<Value::Array> UserDefaults::arrayForKey(const std::string& key) const {
    Value value = objectForKey(key);
    if (!value.isArray()) return std::nullopt;
    // Moves out of the local copy that objectForKey() returned; the stored value stays intact.
    return std::move(*value.arrayValue());
}

std::optional<Value::Dictionary> UserDefaults::dictionaryForKey(const std::string& key) const {
    Value value = objectForKey(key);
    if (!value.isDictionary()) return std::nullopt;
    return std::move(*value.dictionaryValue());
}

std::optional<Data> UserDefaults::dataForKey(const std::string& key) const {
    Value value = objectForKey(key);
    if (!value.isData()) return std::nullopt;
    return *value.data();
}

void UserDefaults::registerDefaults(const Value::Dictionary& defaults) {
    std::lock_guard lock(_mutex);
    for (const auto& [key, value] : defaults) _registered[key] = value;
}

Value::Dictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(_mutex);
    // Layers are applied weakest first so that stronger ones overwrite them, giving the same
    // winner as objectForKey().
    Value::Dictionary all = globalDomain();
    for (const auto& [key, value] : _registered) all[key] = value;
    for (const auto& [key, value] : _values) all[key] = value;
    return all;
}

bool UserDefaults::synchronize(std::string* error) {
    // Held for the whole save, while _mutex is held only to copy the values, so readers and
    // setters do not wait for the disk.
    std::lock_guard saving(_saveMutex);
    Value snapshot;
    {
        std::lock_guard lock(_mutex);
        if (!_dirty) return true;
        snapshot = Value(_values);
        // Cleared before writing, not after: a value set while the file is being written raises
        // the flag again and is saved by the next call.
        _dirty = false;
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(_path).parent_path(), ec);
    if (PropertyList::writeFile(snapshot, _path, PropertyList::Format::Binary, error)) return true;
    std::lock_guard lock(_mutex);
    _dirty = true;  // try again on the next call
    return false;
}

}  // namespace platform

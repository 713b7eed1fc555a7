/*
 * Holds a property-list dictionary in memory and writes the whole of it back to its file after
 * each change made through the setters, removal or merging. sharedInstance points the single
 * instance at a file and loads it. One mutex guards the entries and paths; since it is not
 * recursive, a method holding it must not call another that locks.
 */
#include "browser/shell/utilities/LMConfiguration.h"

#include "platform/base/Format.h"
#include "platform/base/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Singletons.h"

namespace browser {
namespace {

// Avoids a doubled slash: "/a" and "/a/" with "b" both give "/a/b", and an empty folder gives "b".
std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::mutex& classLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

std::shared_ptr<LMConfiguration> LMConfiguration::sharedInstance(const std::string& fileName,
                                                                 const std::string& rootPath) {
    std::lock_guard<std::mutex> lock(classLock());
    auto shared = platform::Singletons::get<LMConfiguration>();
    {
        // This scope has to end before initDict, which takes the same mutex.
        std::lock_guard<std::mutex> own(shared->_mutex);
        shared->_rootPath = rootPath;
        shared->_path = joinPath(rootPath, fileName);
    }
    shared->initDict();
    return shared;
}

void LMConfiguration::setFileName(const std::string& name) {
    std::lock_guard<std::mutex> lock(_mutex);
    _path = joinPath(_rootPath, name);
}

void LMConfiguration::initDict() {
    std::lock_guard<std::mutex> lock(_mutex);
    std::optional<platform::Value> stored = platform::PropertyList::readFile(_path);
    platform::log::info("{}", platform::stringWithFormat("Configuration path => %@", _path));
    // A missing file or one that is not a dictionary leaves no entries, yet still counts as
    // loaded.
    _dict.clear();
    if (stored && stored->isDictionary()) _dict = *stored->dictionaryValue();
    _loaded = true;
}

platform::Value LMConfiguration::objectForKey(const std::string& key) const {
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _dict.find(key);
    return it == _dict.end() ? platform::Value() : it->second;
}

long long LMConfiguration::intForKey(const std::string& key) const {
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _dict.find(key);
    // A missing key gives the largest signed 32-bit value. A stored entry may hold that same
    // number; hasKey tells the two apart.
    return it == _dict.end() ? 2147483647LL : it->second.integerValue();
}

bool LMConfiguration::hasKey(const std::string& key) const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _dict.count(key) > 0;
}

// The caller must already hold _mutex. Without a path nothing is written.
bool LMConfiguration::writeLocked() {
    if (_path.empty()) return false;
    return platform::PropertyList::writeFile(platform::Value(_dict), _path);
}

void LMConfiguration::setObject(const platform::Value& object, const std::string& key) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_loaded) return;
    // A null value removes the key instead of being stored.
    if (object.isNull())
        _dict.erase(key);
    else
        _dict[key] = object;
    writeLocked();
}

void LMConfiguration::setInt(long long value, const std::string& key) {
    setObject(platform::Value(value), key);
}

void LMConfiguration::removeObjectForKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_loaded) return;
    _dict.erase(key);
    writeLocked();
}

void LMConfiguration::addEntriesFromDictionary(const platform::Value::Dictionary& entries) {
    std::lock_guard<std::mutex> lock(_mutex);
    for (const auto& [key, value] : entries) _dict[key] = value;
    // Merging marks the configuration as loaded, so setObject and removeObjectForKey take effect
    // afterwards even without initDict.
    _loaded = true;
    writeLocked();
}

void LMConfiguration::empty() {
    std::lock_guard<std::mutex> lock(_mutex);
    // Only memory is cleared; the file keeps its entries until the next write.
    _dict.clear();
}

bool LMConfiguration::writeToFile() {
    std::lock_guard<std::mutex> lock(_mutex);
    return writeLocked();
}

void LMConfiguration::log(const std::string& text) {
    // Both calls take the lock themselves, so it must not be held here.
    std::string old = objectForKey("Log").stringValue();
    setObject(platform::Value(platform::stringWithFormat("%@\n%@", old, text)), "Log");
}

platform::Value::Dictionary LMConfiguration::dict() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _dict;
}

std::string LMConfiguration::rootPath() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _rootPath;
}

std::string LMConfiguration::path() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _path;
}

void LMConfiguration::setPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(_mutex);
    // Taken as it stands, without joining it to _rootPath.
    _path = path;
}

}  // namespace browser

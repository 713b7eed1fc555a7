/*
 * Keeps one map behind a mutex that each access takes. The mutex guards the map, not the stored
 * objects. The typed lookup matches the exact pointer type stored, so an object stored as a
 * derived type is not found as its base.
 */
#include "browser/shell/utilities/GlobalDictionary.h"

#include "platform/foundation/Singletons.h"

namespace browser {

std::shared_ptr<GlobalDictionary> GlobalDictionary::instance() {
    return platform::Singletons::get<GlobalDictionary>();
}

void GlobalDictionary::setObjectForKey(std::any object, const std::string& key) {
    std::lock_guard<std::mutex> lock(_mutex);
    _dict[key] = std::move(object);
}

std::any GlobalDictionary::anyForKey(const std::string& key) const {
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _dict.find(key);
    // Returned by value, so the caller uses it after the lock is released.
    return it == _dict.end() ? std::any() : it->second;
}

void GlobalDictionary::removeAnyForKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(_mutex);
    _dict.erase(key);
}

void GlobalDictionary::clear() {
    std::lock_guard<std::mutex> lock(_mutex);
    _dict.clear();
}

std::size_t GlobalDictionary::count() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _dict.size();
}

}  // namespace browser

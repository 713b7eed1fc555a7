#pragma once
// A process-wide store of shared objects under string keys, for views that hand objects to each other.
#include <any>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace browser {

class GlobalDictionary {
public:
    static std::shared_ptr<GlobalDictionary> instance();

    template <class T>
    static void setObject(std::shared_ptr<T> object, const std::string& key) {
        instance()->setObjectForKey(std::any(std::move(object)), key);
    }
    // The object under the key when it is a T; nullptr otherwise.
    template <class T>
    static std::shared_ptr<T> objectForKey(const std::string& key) {
        std::any object = instance()->anyForKey(key);
        if (auto* typed = std::any_cast<std::shared_ptr<T>>(&object)) return *typed;
        return nullptr;
    }
    static void removeObjectForKey(const std::string& key) { instance()->removeAnyForKey(key); }
    static void removeAllObjects() { instance()->clear(); }

    void setObjectForKey(std::any object, const std::string& key);
    std::any anyForKey(const std::string& key) const;
    void removeAnyForKey(const std::string& key);
    void clear();
    std::size_t count() const;

private:
    mutable std::mutex _mutex;
    std::map<std::string, std::any> _dict;
};

}  // namespace browser

#pragma once
// A configuration kept in a property-list file and written through, whole and atomically, on every
// change. The shared configuration follows the file named by the last sharedInstance call.
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/Value.h"

namespace browser {

class LMConfiguration {
public:
    // The one shared configuration, re-pointed at rootPath + fileName and reloaded on every call.
    static std::shared_ptr<LMConfiguration> sharedInstance(const std::string& fileName,
                                                           const std::string& rootPath);

    void setFileName(const std::string& name);
    // Loads the file at path() (a missing or unreadable file gives an empty configuration).
    void initDict();

    platform::Value objectForKey(const std::string& key) const;
    platform::Value stringForKey(const std::string& key) const { return objectForKey(key); }
    // 2147483647 when the key is absent.
    long long intForKey(const std::string& key) const;
    bool hasKey(const std::string& key) const;

    void setObject(const platform::Value& object, const std::string& key);
    void setInt(long long value, const std::string& key);
    void removeObjectForKey(const std::string& key);
    void addEntriesFromDictionary(const platform::Value::Dictionary& entries);
    // Empty the entries in memory only.
    void empty();
    void removeAllObjects() { empty(); }
    bool writeToFile();
    // Appends a line to the "Log" entry.
    void log(const std::string& text);

    platform::Value::Dictionary dict() const;
    std::string rootPath() const;
    std::string path() const;
    void setPath(const std::string& path);

private:
    bool writeLocked();

    mutable std::mutex _mutex;
    platform::Value::Dictionary _dict;
    bool _loaded = false;
    std::string _rootPath;
    std::string _path;
};

}  // namespace browser

#pragma once
// Shortcuts to the standard user defaults that write through at once (every setter synchronises), and
// keyed archives stored as data under a key.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Value.h"

namespace platform {
class Coding;
}

namespace vexo::UserDefaultsAdditions {

// Sets the object and synchronises; answers whether the synchronisation succeeded.
bool saveObject(const platform::Value& object, const std::string& key);
platform::Value objectForKey(const std::string& key);
bool boolForKey(const std::string& key);
void setBool(bool value, const std::string& key);
void setInteger(std::int64_t value, const std::string& key);
std::int64_t integerForKey(const std::string& key);
void setFloat(float value, const std::string& key);
float floatForKey(const std::string& key);
// Stores the keyed archive of the object with saveObject.
bool saveArchiverObject(const platform::Value& object, const std::string& key);
bool saveArchiverObject(const std::shared_ptr<const platform::Coding>& object, const std::string& key);
// The object unarchived from the stored data; nullptr / nullopt when nothing (or no archive) is stored.
std::shared_ptr<platform::Coding> archiverObjectForKey(const std::string& key);
std::optional<platform::Value> archiverValueForKey(const std::string& key);
// The stored object when it is an array, nullopt otherwise.
std::optional<platform::Value::Array> arrayForKey(const std::string& key);

}  // namespace vexo::UserDefaultsAdditions

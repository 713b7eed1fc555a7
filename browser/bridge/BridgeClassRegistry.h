#pragma once
// The bridge classes known by name, so a configuration file can name the class of each window object.
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace browser {

class Bridge4iOS;

namespace BridgeClassRegistry {

using Maker = std::function<std::shared_ptr<Bridge4iOS>()>;
// A new instance of the class named `className`; nullptr when no bridge class has that name.
std::shared_ptr<Bridge4iOS> make(const std::string& className);
// Adds (or replaces) a class; the browser's own classes are known from the start.
void add(const std::string& className, Maker maker);

}  // namespace BridgeClassRegistry
}  // namespace browser

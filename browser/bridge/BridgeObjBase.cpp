/*
 * Turns script access to a window object into native calls: methods go through the virtual
 * callMethodIfExist, properties stay in a dictionary.
 */
#include "browser/bridge/BridgeObjBase.h"

namespace browser {

std::optional<platform::Value> BridgeObjBase::invokeUndefinedMethodFromWebScript(
    const std::string& name, const std::vector<platform::Value>& arguments) {
    platform::Value params;
    // Without arguments params stays null, so exported methods must check its type before reading
    // it.
    if (!arguments.empty()) params = platform::Value(platform::Value::Array(arguments.begin(), arguments.end()));
    return callMethodIfExist(name, params);
}

std::optional<platform::Value> BridgeObjBase::valueForKey(const std::string& key) {
    if (key == "name") return platform::Value(_name);
    auto it = _dictKeyValues.find(key);
    if (it == _dictKeyValues.end()) return std::nullopt;
    return it->second;
}

void BridgeObjBase::setValueForKey(const std::string& key, const platform::Value& value) {
    // A null write leaves an earlier value in place.
    if (key == "name" || value.isNull()) return;
    _dictKeyValues[key] = value;
}

}  // namespace browser

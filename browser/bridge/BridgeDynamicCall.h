#pragma once
// Calls by name: an object that pages may call keeps a table, built once per class, from the
// script-visible method name to one of its member functions; every method takes the whole parameter
// value. A name that is not in the table answers nothing.
#include <map>
#include <optional>
#include <string>

#include "platform/base/Value.h"

namespace browser {

class BridgeCallable {
public:
    virtual ~BridgeCallable() = default;
    // The method exported under `name`, run with `params`; nullopt when there is none (or it answers none).
    virtual std::optional<platform::Value> callMethodIfExist(const std::string& name, const platform::Value& params) {
        (void)name;
        (void)params;
        return std::nullopt;
    }
};

template <class T>
using BridgeMethod = std::optional<platform::Value> (T::*)(const platform::Value& params);
template <class T>
using BridgeMethodTable = std::map<std::string, BridgeMethod<T>>;

// Runs the entry `name` of `table` on `self`.
template <class T>
std::optional<platform::Value> callExported(T& self, const BridgeMethodTable<T>& table, const std::string& name,
                                            const platform::Value& params) {
    auto it = table.find(name);
    if (it == table.end() || !it->second) return std::nullopt;
    return (self.*(it->second))(params);
}

// A decimal number given as a string parameter: nullopt when it is missing, not a string or not a number.
std::optional<long long> decimalParameter(const platform::Value& params, const std::string& key);

}  // namespace browser

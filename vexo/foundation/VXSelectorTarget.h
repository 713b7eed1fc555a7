#pragma once
// Calling a method by name with up to seven object arguments. An object registers the methods it answers
// (name → function over the arguments); performSelector finds the method, calls it with the objects in
// order, and answers its result (null when the method returns nothing or the object has no such method).
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/base/Value.h"

namespace vexo {

class VXSelectorTarget {
public:
    using Method = std::function<platform::Value(const std::vector<platform::Value>& arguments)>;
    virtual ~VXSelectorTarget() = default;

    void registerSelector(const std::string& selector, Method method) {
        _methods[selector] = std::move(method);
    }
    bool respondsToSelector(const std::string& selector) const { return _methods.count(selector) != 0; }

    // One to seven objects; more are refused (null).
    template <class... Objects>
    platform::Value performSelector(const std::string& selector, const Objects&... objects) {
        static_assert(sizeof...(Objects) <= 7, "at most seven objects");
        auto it = _methods.find(selector);
        if (it == _methods.end()) return platform::Value();
        return it->second(std::vector<platform::Value>{platform::Value(objects)...});
    }

private:
    std::map<std::string, Method> _methods;
};

}  // namespace vexo

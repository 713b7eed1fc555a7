#pragma once
// A native object that the web view places on a page's window, so page scripts can call it as
// `window.<name>.<method>(...)`. Every method name a script calls arrives at
// invokeUndefinedMethodFromWebScript; property reads and writes arrive at valueForKey / setValueForKey.
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Value.h"

namespace platform {

class WebScriptObject {
public:
    virtual ~WebScriptObject() = default;
    // A script called `object.<name>(arguments...)`. Arguments arrive as values (strings, numbers, bools,
    // arrays and dictionaries; undefined and null as a null value). The result goes back to the script;
    // nullopt arrives as undefined.
    virtual std::optional<Value> invokeUndefinedMethodFromWebScript(const std::string& name,
                                                                    const std::vector<Value>& arguments) = 0;
    // A script read `object.<key>` of a name that is not a method: nullopt means "no such property" and
    // the script gets a callable method instead.
    virtual std::optional<Value> valueForKey(const std::string& key) {
        (void)key;
        return std::nullopt;
    }
    // A script assigned `object.<key> = value`.
    virtual void setValueForKey(const std::string& key, const Value& value) {
        (void)key;
        (void)value;
    }
    // The page holding the object went away (a new document, the view's destruction) or the object was
    // removed from the window.
    virtual void finalizeForWebScript() {}
};

}  // namespace platform

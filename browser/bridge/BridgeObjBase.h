#pragma once
// The object a page script sees on its window. Scripts see one property, "name"; every method they call
// goes to callMethodIfExist with the argument list (a null value when it is empty); other properties
// they set or read are kept in a dictionary of their own (a null value is not stored).
#include <optional>
#include <string>
#include <vector>

#include "browser/bridge/BridgeDynamicCall.h"
#include "platform/base/Value.h"
#include "platform/web/WebScriptObject.h"

namespace browser {

class BridgeObjBase : public platform::WebScriptObject, public BridgeCallable {
public:
    explicit BridgeObjBase(std::string name) : _name(std::move(name)) {}
    const std::string& getName() const { return _name; }
    const platform::Value::Dictionary& dictKeyValues() const { return _dictKeyValues; }

    std::optional<platform::Value> invokeUndefinedMethodFromWebScript(
        const std::string& name, const std::vector<platform::Value>& arguments) override;
    std::optional<platform::Value> valueForKey(const std::string& key) override;
    void setValueForKey(const std::string& key, const platform::Value& value) override;
    void finalizeForWebScript() override {}

private:
    std::string _name;
    platform::Value::Dictionary _dictKeyValues;
};

}  // namespace browser

#pragma once
// The companion a page sees for one Bridge4iOS: its one method "exec" takes a JSON text naming an
// "action" and its parameters, and runs that action on the object it serves. Malformed calls answer
// nothing (undefined to the page) and change nothing.
#include <memory>
#include <optional>
#include <string>

#include "browser/bridge/BridgeObjBase.h"

namespace browser {

class Bridge4iOS;

class Bridge4iOSInternal : public BridgeObjBase {
public:
    Bridge4iOSInternal(std::string name, std::shared_ptr<Bridge4iOS> wrapper);
    const std::shared_ptr<Bridge4iOS>& wrapper() const { return _wrapper; }

    std::optional<platform::Value> callMethodIfExist(const std::string& name, const platform::Value& params) override;
    // Tells the object it serves that the page let it go.
    void finalizeForWebScript() override;
    // "exec": the argument list of the call.
    std::optional<platform::Value> runOnJavaScript(const platform::Value& arguments);

private:
    std::shared_ptr<Bridge4iOS> _wrapper;
};

}  // namespace browser

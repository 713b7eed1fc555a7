/*
 * Relays a page's call to the native object behind it. The first argument of "exec" is parsed as
 * JSON, its "action" string picks the method, and the answer of that method goes back to the page.
 * The companion shares ownership of its wrapper, so the wrapper lives at least as long.
 */
#include "browser/bridge/Bridge4iOSInternal.h"

#include "browser/bridge/Bridge4iOS.h"
#include "platform/base/Json.h"

namespace browser {

Bridge4iOSInternal::Bridge4iOSInternal(std::string name, std::shared_ptr<Bridge4iOS> wrapper)
    : BridgeObjBase(std::move(name)), _wrapper(std::move(wrapper)) {}

std::optional<platform::Value> Bridge4iOSInternal::callMethodIfExist(const std::string& name,
                                                                     const platform::Value& params) {
    static const BridgeMethodTable<Bridge4iOSInternal> table{{"exec", &Bridge4iOSInternal::runOnJavaScript}};
    return callExported(*this, table, name, params);
}

void Bridge4iOSInternal::finalizeForWebScript() {
    if (_wrapper) _wrapper->didFinalize();
}

std::optional<platform::Value> Bridge4iOSInternal::runOnJavaScript(const platform::Value& arguments) {
    if (!arguments.isArray() || arguments.size() == 0) return std::nullopt;
    const std::string* text = arguments.at(0).string();
    if (!text) return std::nullopt;
    std::optional<platform::Value> call = platform::Json::parse(*text);
    if (!call || !call->isDictionary()) return std::nullopt;
    const platform::Value* action = call->find("action");
    if (!action || !action->isString() || !_wrapper) return std::nullopt;
    // The whole dictionary is passed on, "action" included: {"action":"showbadge","count":"3"}
    // runs showbadge, which then looks up "count" in the same dictionary.
    return _wrapper->callMethodIfExist(action->stringValue(), *call);
}

}  // namespace browser

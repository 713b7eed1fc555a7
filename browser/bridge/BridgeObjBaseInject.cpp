/*
 * Wraps the web view's window-object calls with checks for a null view and an empty name, so
 * callers get false or nullptr instead of a call on a missing view.
 */
#include "browser/bridge/BridgeObjBaseInject.h"

#include "browser/bridge/BridgeObjBase.h"
#include "platform/web/WebView.h"

namespace browser::BridgeObjBaseInject {

bool injectTo(platform::WebView* webView, const std::shared_ptr<BridgeObjBase>& object) {
    if (!webView || !object || object->getName().empty()) return false;
    if (webView->hasWindowProperty(object->getName())) return false;
    // The name is read from the object at this moment, so it must be final before injectTo runs.
    return webView->setWindowObject(object->getName(), object);
}

std::shared_ptr<platform::WebScriptObject> getInjectedObject(const std::string& name, platform::WebView* webView) {
    if (!webView || name.empty()) return nullptr;
    return webView->windowObject(name);
}

std::shared_ptr<platform::WebScriptObject> removeJSObj(const std::string& name, platform::WebView* webView) {
    if (!webView || name.empty()) return nullptr;
    return webView->removeWindowObject(name);
}

}  // namespace browser::BridgeObjBaseInject

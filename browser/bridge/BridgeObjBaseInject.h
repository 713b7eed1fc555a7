#pragma once
// Placing, finding and removing native objects on a web view's page window by name.
#include <memory>
#include <string>

namespace platform {
class WebView;
class WebScriptObject;
}  // namespace platform

namespace browser {

class BridgeObjBase;

namespace BridgeObjBaseInject {

// Puts `object` on the window under its name: false for a missing view or object, or a name the page
// already uses (the page's own value is never replaced).
bool injectTo(platform::WebView* webView, const std::shared_ptr<BridgeObjBase>& object);
// The native object under `name`; nullptr for an empty name or none there.
std::shared_ptr<platform::WebScriptObject> getInjectedObject(const std::string& name, platform::WebView* webView);
// Takes the native object under `name` off the window and returns it; nullptr when there is none.
std::shared_ptr<platform::WebScriptObject> removeJSObj(const std::string& name, platform::WebView* webView);

}  // namespace BridgeObjBaseInject
}  // namespace browser

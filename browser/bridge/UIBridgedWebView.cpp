/*
 * Connects a page with native objects in both directions. Companions placed on the window are
 * recorded by name in _injectedObjs, which keeps them alive until they are removed, replaced or
 * reset; a reset also cuts their wrappers' link to this view. Calls into the page are built as
 * script text and run at once or from the main run loop. Platform callbacks run the base class's
 * handling first, then the bridge's own step.
 */
#include "browser/bridge/UIBridgedWebView.h"

#include <cassert>

#include "browser/bridge/Bridge4iOS.h"
#include "browser/bridge/Bridge4iOSInternal.h"
#include "browser/bridge/BridgeObjBaseInject.h"
#include "browser/bridge/ScriptArguments.h"
#include "platform/base/Format.h"
#include "platform/base/Json.h"
#include "platform/foundation/RunLoop.h"

namespace browser {

// Wrappers can outlive the view, so they are detached and finalized here.
UIBridgedWebView::~UIBridgedWebView() { resetInjectedObjs(); }

std::shared_ptr<Bridge4iOS> UIBridgedWebView::getWindowJSObj(const std::string& name) const {
    // Another kind of native object under this name counts as none.
    auto companion = std::dynamic_pointer_cast<Bridge4iOSInternal>(
        BridgeObjBaseInject::getInjectedObject(name, const_cast<UIBridgedWebView*>(this)));
    return companion ? companion->wrapper() : nullptr;
}

bool UIBridgedWebView::injectObjToWindow(const std::shared_ptr<platform::WebScriptObject>& object) {
    auto companion = std::dynamic_pointer_cast<Bridge4iOSInternal>(object);
    if (!companion) return false;
    if (!BridgeObjBaseInject::injectTo(this, companion)) return false;
    auto old = _injectedObjs.find(companion->getName());
    if (old != _injectedObjs.end()) {
        // Since injectTo refuses a name in use, this entry is for an object no longer on the
        // window. It is erased before being finalized, so a callback cannot find it here, and the
        // local pointer keeps it alive meanwhile.
        auto previous = old->second;
        _injectedObjs.erase(old);
        if (previous != companion) previous->finalizeForWebScript();
    }
    _injectedObjs[companion->getName()] = companion;
    return true;
}

std::shared_ptr<Bridge4iOS> UIBridgedWebView::removeJSObj(const std::string& name) {
    // The platform finalizes what it takes off the window.
    auto companion = std::dynamic_pointer_cast<Bridge4iOSInternal>(BridgeObjBaseInject::removeJSObj(name, this));
    if (!companion) return nullptr;
    auto it = _injectedObjs.find(name);
    // The record is dropped only if it is for the companion just removed, not for another one
    // under the same name.
    if (it != _injectedObjs.end() && it->second == companion) _injectedObjs.erase(it);
    return companion->wrapper();
}

void UIBridgedWebView::resetInjectedObjs() {
    // Moved out first, so finalizing callbacks that inject or remove objects cannot disturb the
    // loop below.
    auto companions = std::move(_injectedObjs);
    _injectedObjs.clear();
    for (auto& [name, companion] : companions) {
        if (auto wrapper = companion->wrapper()) {
            // Detached before finalizing, so the wrapper no longer counts as placed when it is
            // told.
            wrapper->_placed = false;
            wrapper->_webView.reset();
        }
        companion->finalizeForWebScript();
    }
}

std::optional<std::string> UIBridgedWebView::scriptForCall(const std::string& function,
                                                           const std::optional<platform::Value>& params, bool async) {
    if (function.empty()) return std::nullopt;
    if (params && params->isDictionary()) {
        // A dictionary reaches the page function as one string of JSON text, and an empty one as
        // '' rather than '{}'.
        std::string json = params->size() == 0 ? std::string() : platform::Json::write(*params);
        const char* format =
            async ? "setTimeout(function() { %@('%@'); }, 0);" : "(function() { return %@('%@'); })();";
        return platform::stringWithFormat(format, function, escapedForSingleQuotes(json));
    }
    // A bare string or number is refused; callers wrap it in an array. Missing or null parameters
    // make a call without arguments.
    if (params && !params->isNull() && !params->isArray()) return std::nullopt;
    std::string arguments = params ? argumentListText(*params) : std::string();
    // Function f with [1, "a"] gives (function() { return f(1, 'a'); })(); when not async.
    const char* format = async ? "setTimeout(function() { %@(%@); }, 0);" : "(function() { return %@(%@); })();";
    return platform::stringWithFormat(format, function, arguments);
}

std::optional<std::string> UIBridgedWebView::evaluateJS(const std::string& function,
                                                        const std::optional<platform::Value>& params, bool async) {
    std::optional<std::string> script = scriptForCall(function, params, async);
    if (!script) return std::nullopt;
    if (async) {
        // A queued call does not keep the view alive; if the view is gone by then, the script is
        // dropped.
        std::weak_ptr<platform::View> weak = sharedView();
        platform::RunLoop::main().post([weak, script = *script] {
            if (auto view = std::static_pointer_cast<UIBridgedWebView>(weak.lock()))
                view->stringByEvaluatingJavaScriptFromString(script);
        });
        // The script has not run yet, so nullopt here does not mean failure.
        return std::nullopt;
    }
    assert(platform::RunLoop::isMainThread());
    return stringByEvaluatingJavaScriptFromString(*script);
}

void UIBridgedWebView::webViewDidClearWindowObject() {
    platform::WebView::webViewDidClearWindowObject();
    bridgeWebViewDidClearWindowObj();
}

void UIBridgedWebView::webViewDidCommitLoad() {
    platform::WebView::webViewDidCommitLoad();
    // Releases everything recorded so far; objects for the new page must be injected after this to
    // stay recorded.
    resetInjectedObjs();
}

void UIBridgedWebView::webViewDidFinishLoadForFrame() {
    platform::WebView::webViewDidFinishLoadForFrame();
    bridgeWebViewDidFinishLoad();
}

void UIBridgedWebView::webViewDidReceiveTitle(const std::string& title) {
    platform::WebView::webViewDidReceiveTitle(title);
    bridgeWebViewDidRecvTitle(title);
}

}  // namespace browser

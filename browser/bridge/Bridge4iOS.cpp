/*
 * Ties a native object to one web view at a time through a companion placed on the page's window,
 * and passes removal and script calls on to that view.
 */
#include "browser/bridge/Bridge4iOS.h"

#include "browser/bridge/Bridge4iOSInternal.h"
#include "browser/bridge/UIBridgedWebView.h"

namespace browser {

bool Bridge4iOS::injectTo(const std::shared_ptr<UIBridgedWebView>& webView) {
    if (!webView || _placed) return false;
    auto companion = std::make_shared<Bridge4iOSInternal>(_name, shared_from_this());
    // Set before the call so that webView() already answers during it, and cleared again if the
    // placement is refused.
    _webView = webView;
    bool placed = webView->injectObjToWindow(companion);
    _placed = placed;
    if (!placed) _webView.reset();
    return placed;
}

bool Bridge4iOS::removeFromWebView() {
    auto view = _webView.lock();
    if (!_placed || !view) return false;
    auto removed = view->removeJSObj(_name);
    _webView.reset();
    _placed = false;
    // True only if the view gave back this very object.
    return removed.get() == this;
}

std::optional<std::string> Bridge4iOS::evaluateJS(const std::string& function,
                                                  const std::optional<platform::Value>& params, bool async) {
    auto view = _webView.lock();
    if (!_placed || !view) return std::nullopt;
    return view->evaluateJS(function, params, async);
}

}  // namespace browser

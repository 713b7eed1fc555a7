#pragma once
// The native side of one object that page scripts can call: it has a window name, is placed in at most
// one web view (not owned), and answers the methods its class exports. Subclasses add their exported
// table and may act when the page lets them go (didFinalize).
#include <memory>
#include <optional>
#include <string>

#include "browser/bridge/BridgeDynamicCall.h"
#include "platform/base/Value.h"

namespace browser {

class UIBridgedWebView;

class Bridge4iOS : public BridgeCallable, public std::enable_shared_from_this<Bridge4iOS> {
public:
    explicit Bridge4iOS(std::string name = {}) : _name(std::move(name)) {}
    ~Bridge4iOS() override = default;

    const std::string& name() const { return _name; }
    void setName(std::string name) { _name = std::move(name); }
    // The web view it is placed in; nullptr when not placed (or that view is gone).
    std::shared_ptr<UIBridgedWebView> webView() const { return _webView.lock(); }

    // Places the object on the web view's window under its name: false without a view, when already
    // placed, or when the page holds its own value under the name.
    bool injectTo(const std::shared_ptr<UIBridgedWebView>& webView);
    // Takes the object off its web view's window: false when it is not placed.
    bool removeFromWebView();
    // Calls a page function through its web view (see UIBridgedWebView::evaluateJS); nullopt when not placed.
    std::optional<std::string> evaluateJS(const std::string& function, const std::optional<platform::Value>& params,
                                          bool async);
    // The page let the object go (a new document, its removal, the view's end).
    virtual void didFinalize() {}

private:
    friend class UIBridgedWebView;
    std::string _name;
    std::weak_ptr<UIBridgedWebView> _webView;
    bool _placed = false;
};

}  // namespace browser

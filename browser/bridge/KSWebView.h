#pragma once
// The bridged web view configured from a property list of window name → bridge class name: every new
// window gets an instance of each configured class that is free on it, placed again after the load
// finishes when missing; the main frame's title is kept as pageTitle.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "browser/bridge/UIBridgedWebView.h"

namespace browser {

class KSWebView;

// Told by a KSWebView whose web-view delegate also adopts it.
class KSWebViewDelegate {
public:
    virtual ~KSWebViewDelegate() = default;
    virtual void ksWebViewDidChangeWebViewTitle(KSWebView& webView, const std::string& title) = 0;
    virtual void ksWebViewWillActivateJSObject(KSWebView& webView, const std::string& name,
                                               const std::shared_ptr<Bridge4iOS>& plugin) = 0;
};

class KSWebView : public UIBridgedWebView {
public:
    // Reads the configuration file at `path` (the previous one is dropped); an empty path places nothing.
    void doInitWithConfig(const std::string& path);
    const std::map<std::string, std::string>& handlerDictionary() const { return _handlerDictionary; }
    const std::string& pageTitle() const { return _pageTitle; }
    std::optional<std::string> runJSMethod(const std::string& function, const std::optional<platform::Value>& params,
                                           bool async) {
        return evaluateJS(function, params, async);
    }
    // Tells a conforming delegate the current title, then reloads.
    void reloadPage();

    // Places every configured object whose name is free on the window.
    void bridgeWebViewDidClearWindowObj() override;
    void bridgeWebViewDidFinishLoad() override;
    void bridgeWebViewDidRecvTitle(const std::string& title) override;
    // An object is about to be placed under `name`: the hook subclasses override.
    virtual void ksWebViewWillActivateJSObject(const std::string& name, const std::shared_ptr<Bridge4iOS>& plugin);

private:
    std::shared_ptr<KSWebViewDelegate> ksDelegate() const;

    std::map<std::string, std::string> _handlerDictionary;
    std::string _pageTitle;
};

}  // namespace browser

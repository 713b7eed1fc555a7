#pragma once
// A web view that carries native objects on its pages' windows. It keeps the companions it placed, by
// window name; a new document finalizes and forgets them all, and its window-ready, finished and title
// events come to the bridge callbacks below. Native code calls page functions with evaluateJS.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Value.h"
#include "platform/web/WebView.h"

namespace browser {

class Bridge4iOS;
class Bridge4iOSInternal;

class UIBridgedWebView : public platform::WebView {
public:
    ~UIBridgedWebView() override;

    // The native object placed under `name` by this bridge; nullptr when none (or the page's own value).
    std::shared_ptr<Bridge4iOS> getWindowJSObj(const std::string& name) const;
    // Places a companion on the window; on success it replaces (after finalizing) any under its name.
    bool injectObjToWindow(const std::shared_ptr<platform::WebScriptObject>& object);
    // Takes the companion under `name` off the window; its object, or nullptr when it was none of ours.
    std::shared_ptr<Bridge4iOS> removeJSObj(const std::string& name);
    // Calls the page function `function`: a dictionary argument is passed as its JSON text in one string
    // argument, an array (or none) as an argument list. Asynchronous calls go to the main run loop and
    // answer nullopt; synchronous calls (main thread) answer the function's value as text. Another kind
    // of argument or an empty name answers nullopt.
    std::optional<std::string> evaluateJS(const std::string& function, const std::optional<platform::Value>& params,
                                          bool async);
    // The script evaluateJS runs (nullopt where it would run none).
    static std::optional<std::string> scriptForCall(const std::string& function,
                                                    const std::optional<platform::Value>& params, bool async);

    const std::map<std::string, std::shared_ptr<Bridge4iOSInternal>>& injectedObjs() const { return _injectedObjs; }
    // Finalizes and forgets every companion (a new document, the view's end).
    void resetInjectedObjs();

    // ---- the bridge callbacks ----
    virtual void bridgeWebViewDidClearWindowObj() {}
    virtual void bridgeWebViewDidFinishLoad() {}
    virtual void bridgeWebViewDidRecvTitle(const std::string& title) { (void)title; }

    // ---- the platform's frame-load events ----
    void webViewDidClearWindowObject() override;
    void webViewDidCommitLoad() override;
    void webViewDidFinishLoadForFrame() override;
    void webViewDidReceiveTitle(const std::string& title) override;

private:
    std::map<std::string, std::shared_ptr<Bridge4iOSInternal>> _injectedObjs;
};

}  // namespace browser

#pragma once
// The browser object of a page ("_ksLMBr"): the page raises or sets its tab's badge, plays an alert
// sound, keeps itself alive through memory warnings and asks for the idle timer to stay off.
#include <memory>

#include "browser/bridge/Bridge4iOS.h"

namespace browser {

class KSLMBrowser;

// Adopted by the browser's web view, which passes the calls on to its page.
class KSLMBrowserDelegate {
public:
    virtual ~KSLMBrowserDelegate() = default;
    virtual void ksLMBrowserDoShowBadge(KSLMBrowser& browser, unsigned count) = 0;
    virtual void ksLMBrowserDoIncreaseBadge(KSLMBrowser& browser) = 0;
    virtual void ksLMBrowserDoKeepalive(KSLMBrowser& browser, bool keep) = 0;
};

class KSLMBrowser : public Bridge4iOS {
public:
    KSLMBrowser() : Bridge4iOS("_ksLMBr") {}
    std::shared_ptr<KSLMBrowserDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<KSLMBrowserDelegate> delegate) { _delegate = std::move(delegate); }

    std::optional<platform::Value> callMethodIfExist(const std::string& name, const platform::Value& params) override;
    // Withdraws the object's idle-timer request.
    void didFinalize() override;

    std::optional<platform::Value> showbadge(const platform::Value& params);
    std::optional<platform::Value> incrbadge(const platform::Value& params);
    std::optional<platform::Value> playalert(const platform::Value& params);
    std::optional<platform::Value> keepalive(const platform::Value& params);
    std::optional<platform::Value> disableidle(const platform::Value& params);

private:
    std::weak_ptr<KSLMBrowserDelegate> _delegate;
};

}  // namespace browser

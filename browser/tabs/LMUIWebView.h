#pragma once
// The web view of one page: the bridged web view (page objects from the package's "WebBridgePlugins"
// list) with what the browser needs beyond its public face.
// It turns the progress notifications into progress for its page, forwards close requests, in-page moves
// and finished frames, decides the shown MIME types, sets user agent, text encoding and cookies through
// the page-API table, finds the element under a point, cleans the drawing tiles of hidden and sleeping
// pages (at most once in 3 s), keeps an optional margin strip above the content and releases itself
// safely (detached, stopped, history rewound, let go 5 s later).
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "browser/bridge/KSLMBrowser.h"
#include "browser/bridge/KSWebView.h"
#include "platform/base/Value.h"
#include "platform/web/WebView.h"

namespace browser {

// Raised when a web view is made without the platform's browser view inside it.
class LMValueNotInitializedException : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class LMUIWebView;
class LMHTMLElement;

// Every method is optional: the defaults answer "does not respond".
class LMUIWebViewDelegate {
public:
    virtual ~LMUIWebViewDelegate() = default;
    // True when taken (the challenge is then the delegate's to answer).
    virtual bool webViewResourceDidReceiveAuthenticationChallenge(
        LMUIWebView&, const std::shared_ptr<platform::WebAuthenticationChallenge>&) {
        return false;
    }
    virtual void webViewshouldClose(LMUIWebView&) {}
    virtual void webViewDidLayout(LMUIWebView&) {}
    virtual void webViewDidChangeLocationWithinPage(LMUIWebView&) {}
    virtual void webViewProgressEstimateDidChange(LMUIWebView&, float) {}
    virtual void webViewDidFinishLoadForFrame(LMUIWebView&) {}
    // The page's browser object asked for a badge, a badge step or keep-alive.
    virtual void webViewDoShowBadge(LMUIWebView&, unsigned) {}
    virtual void webViewDoIncreaseBadge(LMUIWebView&) {}
    virtual void webViewDoKeepalive(LMUIWebView&, bool) {}
};

class LMUIWebView : public KSWebView, public KSLMBrowserDelegate {
public:
    static std::shared_ptr<LMUIWebView> create(const platform::Rect& frame) { return make<LMUIWebView>(frame); }
    ~LMUIWebView() override;
    void initWithFrame(const platform::Rect& frame) override;

    std::shared_ptr<LMUIWebViewDelegate> lmUIWebViewDelegate() const { return _lmDelegate.lock(); }
    void setLmUIWebViewDelegate(std::weak_ptr<LMUIWebViewDelegate> d) { _lmDelegate = std::move(d); }

    // ---- showing, hiding, sleeping ----
    void willShow();
    void onShow() { _visible = true; }
    void onHide();
    bool isVisible() const { return _visible; }
    bool sleep() const { return _sleep; }
    void setSleep(bool sleep);
    bool pendingHide() const { return _pendingHide; }
    void setPendingHide(bool pending) { _pendingHide = pending; }
    bool pendingRelease() const { return _pendingRelease; }
    void safelyRelease();
    // Whether the view shows itself as visible to its page engine (page-API place 17).
    bool shownAsVisible() const { return pageShown(); }
    // How often the drawn picture was let go for a hidden page (place 6) and for a sleeping or released
    // one (7).
    int hiddenTileCleanings() const { return _hiddenCleanings; }
    int sleepingTileCleanings() const { return _sleepingCleanings; }
    // Whether the page engine's layout reports reach the view (page-API place 0): from creation until the
    // view is joined to the main thread, after which a layout reported late does nothing.
    bool reportsPageLayouts() const { return _reportsPageLayouts; }
    void joinInToMainThread();

    // ---- settings and content ----
    void setUA(const std::string& userAgent);
    void setCharSet(const std::string& charset);
    void setCookieEnabled(bool enabled);
    void totallyBack();
    void clearPageContent();
    // Loads the package's blank local page into `webView`.
    void loadBlankPage(platform::WebView& webView);

    // ---- elements ----
    std::optional<platform::WebElementDescription> elementAt(platform::Point point);
    // "type" "A" or "IMG", "url", "img_src", "title", "label", "onclick" and "element" (the id of an
    // LMHTMLElement, kept in elementForKey); nullopt over anything that is no link and no image.
    std::optional<platform::Value::Dictionary> htmlElementAt(platform::Point point);
    std::optional<std::string> runMethod(int method, const LMHTMLElement* element);
    const std::set<std::string>& elementIds() const { return _elements; }

    // ---- margin strip ----
    std::shared_ptr<platform::View> showMarginViewWithView(std::shared_ptr<platform::View> view);
    void disappearMarginView();
    const std::shared_ptr<platform::View>& marginView() const { return _marginView; }
    std::shared_ptr<platform::ScrollView> scrollViewInLMUIWebView() const { return scrollView(); }
    double browserWebViewYOffset() const;

    const std::shared_ptr<platform::View>& touchRecognizerView() const { return browserView(); }
    const std::shared_ptr<platform::View>& webContentView() const { return browserView(); }
    const std::shared_ptr<platform::View>& uiWebBrowserView() const { return browserView(); }

    // ---- the page's browser object ----
    // The page's browser object reports to this view, which passes its calls on to the page.
    void ksWebViewWillActivateJSObject(const std::string& name, const std::shared_ptr<Bridge4iOS>& plugin) override;
    void ksLMBrowserDoShowBadge(KSLMBrowser& browser, unsigned count) override;
    void ksLMBrowserDoIncreaseBadge(KSLMBrowser& browser) override;
    void ksLMBrowserDoKeepalive(KSLMBrowser& browser, bool keepAlive) override;

    // ---- lower-level events of the platform web view ----
    bool webViewDecidePolicyForMIMEType(const std::string& MIMEType, const platform::URLRequest& request) override;
    void webViewResourceDidReceiveAuthenticationChallenge(
        const std::shared_ptr<platform::WebAuthenticationChallenge>& challenge) override;
    void webViewClose() override;
    void webViewDidChangeLocationWithinPage() override;
    void webViewDidFinishLoadForFrame() override;
    void webViewDidLayout() override;
    void layoutSubviews() override;

    // Seconds between two throttled tile cleanings.
    static constexpr long kTileCleaningInterval = 3;

private:
    void doSomeCustomization();
    void onProgressNotification(const std::string& name, const platform::Value& userInfo);
    void onHideDelayed();
    void cleanTiles(unsigned place);
    // Runs `op` when the page-API table has a name at `place`; false when it has none.
    template <class Op>
    bool perform(unsigned place, Op&& op);

    std::weak_ptr<LMUIWebViewDelegate> _lmDelegate;
    std::shared_ptr<platform::View> _marginView;
    std::set<std::string> _elements;
    bool _visible = false;
    bool _pendingRelease = false;
    bool _pendingHide = false;
    bool _sleep = false;
    bool _reportsPageLayouts = false;
    long _lastTimeOfCleanTiles = 0;
    int _hiddenCleanings = 0;
    int _sleepingCleanings = 0;
    std::uint64_t _hideTask = 0;
};

}  // namespace browser

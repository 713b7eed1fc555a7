#pragma once
// The web view: loads pages (requests, HTML strings, data), keeps a back/forward list, reports to its
// delegate in the platform's order, lets native code evaluate script in the page and place native objects
// on its window, and draws the page. A page's alerts, confirmations and prompts show as alert views, its
// option lists as action sheets and its file inputs as the image picker; an element the page asks full screen
// covers the whole screen until the page's exit, Escape or the back key; a page that stops answering
// (during a load or after it) has its process ended and its load reported as timed out. The page engine under it is WebKitGTK, in an offscreen window: a
// program that creates a web view needs an X display (Xvfb will do). Subclasses override the lower-level
// hooks (progress comes as notifications) to follow loads.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Data.h"
#include "platform/base/Value.h"
#include "platform/foundation/URLError.h"
#include "platform/foundation/URLRequest.h"
#include "platform/foundation/URLResponse.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "platform/web/DOM.h"

namespace platform {

class WebView;
class WebScriptObject;
class WebAuthenticationChallenge;
class WebKitPage;
class Image;

enum WebViewNavigationType {
    WebViewNavigationTypeLinkClicked = 0,
    WebViewNavigationTypeFormSubmitted = 1,
    WebViewNavigationTypeBackForward = 2,
    WebViewNavigationTypeReload = 3,
    WebViewNavigationTypeFormResubmitted = 4,
    WebViewNavigationTypeOther = 5,
};

// Errors of the web view itself (beside URL loading's): domain "WebKitErrorDomain".
inline constexpr const char* WebKitErrorDomain = "WebKitErrorDomain";
enum WebKitErrorCode : int {
    WebKitErrorCannotShowURL = 101,
    WebKitErrorFrameLoadInterruptedByPolicyChange = 102,
    WebKitErrorCannotUseRestrictedPort = 103,
};

// Posted by the web view (the sender) as a main-frame load goes: started, each estimate change (user info
// "WebProgressEstimatedProgressKey": the estimate 0.0–1.0) and finished.
inline constexpr const char* WebProgressStartedNotification = "WebProgressStartedNotification";
inline constexpr const char* WebProgressEstimateChangedNotification =
    "WebProgressEstimateChangedNotification";
inline constexpr const char* WebProgressFinishedNotification = "WebProgressFinishedNotification";
inline constexpr const char* WebProgressEstimatedProgressKey = "WebProgressEstimatedProgressKey";

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    // Asked before every main-frame navigation (also redirects, script navigations and in-page moves);
    // false stops it.
    virtual bool webViewShouldStartLoadWithRequest(WebView& webView, const URLRequest& request,
                                                   WebViewNavigationType navigationType) {
        (void)webView;
        (void)request;
        (void)navigationType;
        return true;
    }
    virtual void webViewDidStartLoad(WebView& webView) { (void)webView; }
    virtual void webViewDidFinishLoad(WebView& webView) { (void)webView; }
    virtual void webViewDidFailLoadWithError(WebView& webView, const Error& error) {
        (void)webView;
        (void)error;
    }
};

// One entry of the back/forward list.
struct WebHistoryItem {
    std::string URLString;
    std::string originalURLString;
    std::string title;
};

// What lies under a point of the page.
struct WebElementDescription {
    std::optional<std::string> linkURL;    // "WebElementLinkURL": the enclosing link's absolute URL
    std::optional<std::string> imageURL;   // "WebElementImageURL": the image's absolute URL
    std::optional<std::string> linkTitle;  // "WebElementLinkTitle": the link's title attribute
    std::optional<std::string> linkLabel;  // "WebElementLinkLabel": the link's text
    NodeRef node;                          // "WebElementDOMNode": the innermost node under the point
                                           // (in a parsed copy of the element's markup)
};

class WebView : public View {
public:
    static std::shared_ptr<WebView> create(const Rect& frame = {}) { return View::make<WebView>(frame); }
    WebView();
    ~WebView() override;
    void initWithFrame(const Rect& frame) override;

    // Longest wait of stringByEvaluatingJavaScriptFromString (real seconds, default 10); a page
    // that does not answer in time has its web process ended and its load reported as failed.
    static double scriptEvaluationBudget();
    static void setScriptEvaluationBudget(double seconds);
    // Whether pages are drawn anew whenever WebKit repaints them: every drawing of a shown page reaches the
    // view, at the page's own pace (a screen on a real display shows them live). Off by default, where
    // pages are drawn after loads and scrolls.
    static void setFollowsPageDrawing(bool follows);
    // The page as WebKit draws it now (nullptr when none comes in time).
    std::shared_ptr<Image> pageSnapshot();
    // Whether the page is on screen: a hidden page's repaints are not drawn into the view (no picture is
    // taken for them); showing it draws it anew. Shown at creation.
    void setPageShown(bool shown);
    bool pageShown() const { return _pageShown; }
    // A hidden page lets go of its drawn picture, freeing its memory; a shown page is drawn anew.
    void releasePageDrawing();
    // Whether the view holds a drawn picture of its page.
    bool hasPageDrawing() const;
    // The drawn picture of its page the view shows (null when it holds none). A picture someone keeps is
    // never drawn over: the page's next drawing goes into a new one.
    std::shared_ptr<Image> pageDrawing() const;

    std::shared_ptr<WebViewDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<WebViewDelegate> delegate) { _delegate = std::move(delegate); }

    // ---- loading ----
    void loadRequest(const URLRequest& request);
    // HTML text shown as if loaded from baseURL ("" for about:blank); no network load.
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    // Content of a MIME type in a text encoding ("" for the default), shown as if loaded from baseURL.
    void loadData(const Data& data, const std::string& MIMEType, const std::string& textEncodingName,
                  const std::string& baseURL);
    void stopLoading();
    void reload();
    void goBack();
    void goForward();
    bool canGoBack() const;
    bool canGoForward() const;
    // Moves `delta` entries in the back/forward list (history.go); out of range does nothing.
    void goBy(int delta);
    const std::vector<WebHistoryItem>& backForwardList() const { return _history; }
    int backForwardIndex() const { return _historyIndex; }
    // The request being loaded, else the one of the page shown.
    URLRequest request() const;
    bool isLoading() const;
    // 0.0–1.0 while loading; 1.0 when done.
    double estimatedProgress() const { return _progress; }

    // ---- settings ----
    bool scalesPageToFit() const { return _scalesPageToFit; }
    void setScalesPageToFit(bool v) { _scalesPageToFit = v; }
    bool allowsInlineMediaPlayback() const { return _inlineMedia; }
    void setAllowsInlineMediaPlayback(bool v) { _inlineMedia = v; }
    bool mediaPlaybackRequiresUserAction() const { return _mediaNeedsUserAction; }
    void setMediaPlaybackRequiresUserAction(bool v) { _mediaNeedsUserAction = v; }
    unsigned dataDetectorTypes() const { return _dataDetectorTypes; }
    void setDataDetectorTypes(unsigned v) { _dataDetectorTypes = v; }
    // The User-Agent sent and shown to scripts; "" uses the default.
    const std::string& customUserAgent() const { return _customUserAgent; }
    void setCustomUserAgent(std::string userAgent) { _customUserAgent = std::move(userAgent); }
    std::string userAgent() const;
    static std::string defaultUserAgent();
    // The encoding of pages that name none ("" : UTF-8 when the bytes are UTF-8, else ISO-8859-1).
    const std::string& defaultTextEncodingName() const { return _defaultEncoding; }
    void setDefaultTextEncodingName(std::string name) { _defaultEncoding = std::move(name); }
    // Whether loads send and store cookies and scripts see them (default true).
    bool cookiesEnabled() const { return _cookiesEnabled; }
    void setCookiesEnabled(bool enabled) { _cookiesEnabled = enabled; }
    // Whether pages keep their cache, local storage, databases and cookies in memory only, apart from the
    // other pages' (default false); like the cookie setting it holds from the next load on.
    bool privateBrowsingEnabled() const { return _privateBrowsing; }
    void setPrivateBrowsingEnabled(bool enabled) { _privateBrowsing = enabled; }
    // Private browsing ended: everything private pages kept (cache, storage, cookies) is dropped.
    static void clearPrivateBrowsingData();
    // Memory is short: the page engine empties its memory caches.
    static void releaseCaches();
    // The shared cookie store (HTTPCookieStorage) becomes the only source of the pages' cookies: what the
    // page engine keeps of its own is dropped. Called after the store's contents were replaced.
    static void cookieStorageReplaced();

    // ---- the page ----
    // Runs script in the page now and returns its value as a string ("" for none or an error).
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
    // The document shown (an empty one before any load): the page's markup read through script and
    // parsed by the HTML tree builder when asked, a copy whose edits do not reach the page.
    NodeRef document() const;
    std::string mainFrameURL() const;
    std::string mainFrameTitle() const;
    // Native objects on the page's window: place (false when the name is taken), look up, remove.
    bool setWindowObject(const std::string& name, std::shared_ptr<WebScriptObject> object);
    std::shared_ptr<WebScriptObject> windowObject(const std::string& name) const;
    bool hasWindowProperty(const std::string& name) const;
    std::shared_ptr<WebScriptObject> removeWindowObject(const std::string& name);
    // What lies under a point in this view's coordinates; nullopt off the page.
    std::optional<WebElementDescription> elementAtPoint(Point point);
    // Whether the view shows content of this MIME type (else a load of it fails with 102).
    static bool canShowMIMEType(const std::string& MIMEType);

    // The scroll view holding the page's content view; its content size follows the page's layout and
    // its offset is the page's scroll position (window.scrollX/Y).
    const std::shared_ptr<ScrollView>& scrollView() const { return _scrollView; }
    // The view that draws the page inside the scroll view.
    const std::shared_ptr<View>& browserView() const { return _browserView; }
    // How many times its natural size the page is drawn: a pinch zooms it between 1 and 4, a new document
    // starts at 1.
    double pageZoom() const;

    // ---- lower-level events for subclasses ----
    // The content type of a main-frame response: true shows it, false ends the load with 102.
    virtual bool webViewDecidePolicyForMIMEType(const std::string& MIMEType, const URLRequest& request);
    // A main-frame load got an authentication challenge (a 401 or 407 reply). Answer it with
    // useCredential or cancel; unanswered by a subclass, it is cancelled and the reply's page is shown.
    virtual void webViewResourceDidReceiveAuthenticationChallenge(
        const std::shared_ptr<WebAuthenticationChallenge>& challenge);
    // A page script called window.close().
    virtual void webViewClose() {}
    // The main frame moved within its document (a fragment change).
    virtual void webViewDidChangeLocationWithinPage() {}
    // The main frame finished loading, before the delegate's did-finish.
    virtual void webViewDidFinishLoadForFrame() {}
    // The main frame's title was received or changed.
    virtual void webViewDidReceiveTitle(const std::string& title) { (void)title; }
    // A new document replaced the old one; the old window's objects are gone.
    virtual void webViewDidCommitLoad() {}
    // The new document's window is ready, before any page script runs: the place to set window objects.
    virtual void webViewDidClearWindowObject() {}
    // The page was laid out anew.
    virtual void webViewDidLayout() {}

    void layoutSubviews() override;

private:
    friend class WebBrowserView;
    friend class WebPageZoomer;
    friend class WebKitPage;
    bool askDelegate(const URLRequest& request, WebViewNavigationType type);
    void setProgress(double progress);
    void postProgress(const char* name);

    std::weak_ptr<WebViewDelegate> _delegate;
    std::shared_ptr<ScrollView> _scrollView;
    std::shared_ptr<View> _browserView;
    std::shared_ptr<ScrollViewDelegate> _zoomer;  // turns the scroll view's pinch into page zoom
    std::vector<WebHistoryItem> _history;  // kept by the engine
    int _historyIndex = -1;
    double _progress = 1.0;
    bool _scalesPageToFit = false;
    bool _inlineMedia = false;
    bool _mediaNeedsUserAction = true;
    unsigned _dataDetectorTypes = 0;
    bool _cookiesEnabled = true;
    bool _privateBrowsing = false;
    std::string _customUserAgent;
    std::string _defaultEncoding;
    std::unique_ptr<WebKitPage> _webkit;
    bool _pageShown = true;
};

}  // namespace platform

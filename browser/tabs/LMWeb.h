#pragma once
// One page of the browser, the model behind a tab: it owns the page view and through it the web view,
// knows what the page shows (location, title, scheme, target address), turns every address into a load
// (normalised, built-in schemes routed to generated local pages, user agent applied), follows the load
// through the web view's progress and callbacks, and reports every change to its delegate, the page
// registry.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "browser/tabs/LMUIWebView.h"
#include "browser/tabs/LMWebDelegate.h"
#include "browser/tabs/LMWebLocation.h"
#include "platform/base/URL.h"
#include "platform/ui/Geometry.h"
#include "platform/web/WebView.h"

namespace browser {

class LMNSURL;
class LMWebView;

// The safe state that means "no verdict" (the smallest 32-bit integer); one above it means the check failed.
inline constexpr int kUrlSafeStateNone = static_cast<int>(0x80000000u);

struct _tagErrorPageData {
    int errorCode = 0;
    unsigned errorPageType = 0;
};

struct _tagUrlSecurityState {
    int checkingState = 0;
    int safeState = kUrlSafeStateNone;
};

struct _tagWebState {
    int trackState = 0;  // 0 not tracking, 1 tracking, 2 paused
    int referenceTime = 0;
    int lastCheckTime = 0;
    float lastProgress = 0;
    float initialProgress = 0;
    float progress = 0;
    double timeoutInterval = 0;
    int loadingState = 0;  // 0 none, 1 loading, 2 interactive, 3 complete
    bool hrefRecognized = false;
    bool titleRecognized = false;
    bool jsInjected = false;
    int trackCount = 0;
    bool showLoadingAnimation = false;
    platform::Size htmlBodySize;
    bool lowMemoryMode = false;
    bool sleepMode = false;
    bool starterPage = false;
    _tagErrorPageData errorPageData;
    _tagUrlSecurityState urlSecurityState;
    bool incognito = false;
    int lastCaptureTime = 0;
    int source = 0;
    bool vexoStayed = false;
    bool ignoreMemoryWarning = false;
    bool show12306Button = false;
    bool showDownloadButton = false;
    bool shouldAutoPlayVideo = false;
};

// Where the page is going: the clicked address, the address it loads itself, and the address the user
// is going to (the one that stands for the page in history, the address bar and error pages).
struct InterestedUrl {
    std::optional<platform::URL> clickedUrl;
    std::optional<platform::URL> manuallyLoadUrl;
    std::optional<platform::URL> targetUrl;
};

class LMWeb : public platform::WebViewDelegate,
              public LMUIWebViewDelegate,
              public std::enable_shared_from_this<LMWeb> {
public:
    static std::shared_ptr<LMWeb> create();
    LMWeb();
    ~LMWeb() override;
    LMWeb(const LMWeb&) = delete;
    LMWeb& operator=(const LMWeb&) = delete;
    std::weak_ptr<LMWeb> weakSelf() { return weak_from_this(); }

    // ---- data ----
    const std::string& ID() const { return _id; }
    std::shared_ptr<LMWebDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<LMWebDelegate> d) { _delegate = std::move(d); }
    const std::shared_ptr<LMWebView>& webView() const { return _webView; }
    void setWebView(std::shared_ptr<LMWebView> view) { _webView = std::move(view); }
    std::shared_ptr<LMUIWebView> uiWebView() const;
    const LMWebLocation& location() const { return _location; }
    const std::string& title() const { return _title; }
    void setTitle(const std::string& title);
    const std::string& scheme() const { return _scheme; }
    void setScheme(const std::string& scheme) { _scheme = scheme; }
    const _tagWebState& state() const { return _state; }
    _tagWebState& mutableState() { return _state; }
    const InterestedUrl& interestedUrl() const { return _interestedUrl; }
    const std::optional<platform::URL>& addressBarURL() const { return _addressBarURL; }
    bool isIncognito() const { return _state.incognito; }
    void setIncognito(bool incognito) { _state.incognito = incognito; }
    int getSource() const { return _state.source; }
    void setSource(int source);
    bool isVexoStayed() const { return _state.vexoStayed; }
    void setVexoStayed(bool stayed) { _state.vexoStayed = stayed; }
    bool isIgnoreMemoryWarning() const { return _state.ignoreMemoryWarning; }
    void setIgnoreMemoryWarning(bool ignore) { _state.ignoreMemoryWarning = ignore; }
    bool isKeyboardShow() const { return _isKeyboardShow; }

    // ---- derived ----
    std::string href() const;
    const std::string& host() const { return _location.host; }
    std::string meaningFulAddress() const;
    platform::Size htmlBodySize() const { return _state.htmlBodySize; }
    bool isVisible() const;
    bool isLoading() const { return _state.loadingState != 3; }
    bool isBlank() const { return _state.starterPage; }
    bool canGoBack() const;
    static bool isInternetScheme(const std::string& scheme);

    // ---- loading and navigation ----
    void loadUrl(const platform::URL& url);
    void loadUrl(const LMNSURL& url);
    void back();
    void forward();
    void reload();
    void stop();
    void stopWebViewLoading();
    // Back (-1) or forward (1): the page's state restarts as for a new load.
    void goInHistory(int step);
    void markAsStarterPage() { _state.starterPage = true; }
    void stopVideo();

    // ---- user agent and text encoding ----
    void setUAOnlineMode(unsigned mode);
    // The ticket-refresh button wanted while this page is visible; a visible page tells the address bar.
    void show12306Button(bool show);
    void update12306ButtonOnAddressBar();
    // At the end of a load: on the booking site's entry pages the button is offered while the feature is
    // off; while it is on the page gets the ticket-refresh script instead.
    void decide12306ButtonForLocation(const std::string& location);
    // The user agent of a fresh platform web view, read once per process.
    static std::string defaultUA();
    static std::string userAgentForMode(unsigned mode);
    void setLMWebUA(LMUIWebView& webView, const std::string& userAgent);
    void setLMWebCharSet(LMUIWebView& webView, const std::string& charset);

    // ---- tracking ----
    bool isTracking() const { return _state.trackState == 1 || _state.trackState == 2; }
    void startTracking();
    void pauseTracking();
    void resumeTracking();
    void endTracking();
    void initializeTrackingState();

    // ---- load events, display and memory ----
    void onLoad(LMUIWebView& webView);
    void onLoadStart();
    void onLoadEnd();
    bool fillInLocationValue(LMUIWebView& webView);
    bool fillInTitle(LMUIWebView& webView);
    void injectJS(LMUIWebView& webView);
    void updateProgress();
    void delayedRemoveProgress();
    void updateNavigationState();
    _tagLMWebPageNavigationState navigationState() const;
    void updateUrlAddress(const std::optional<platform::URL>& url);
    void updateBodySize();
    void willShow();
    void onShow();
    void onHide();
    void captureWebInViewPort();
    void captureWebInViewPortForFirstLoad();
    void onMemoryWarning();
    void restoreFromMemoryWarning();
    void onHeavyLoad() { sleep(); }
    void sleep();
    void wakeUp();
    // The page's icon after a load: found by the favicon script, read from the favicon cache (one file per
    // host) or downloaded on a thread of its own into it, then reported to the delegate.
    void getFavIcon();
    void getFavIcon(const platform::URL& url);
    void onFaviconLoaded(std::shared_ptr<platform::Image> image);
    // A local page has finished loading: it gives back the address it stands for.
    void onLocalPageFinishedLoad(LMUIWebView& webView);
    int historyWrites() const { return _historyWrites; }
    // The context menu of a long press (the menu itself comes with the page's context menu).
    void showActionSheet() { ++_contextMenuRequests; }
    int contextMenuRequests() const { return _contextMenuRequests; }
    // Whether the page's video controls take the event (none do yet).
    bool checkVideoControlAndHandleEvent(platform::Event&) { return false; }

    // ---- web view callbacks ----
    bool webViewShouldStartLoadWithRequest(platform::WebView& webView, const platform::URLRequest& request,
                                           platform::WebViewNavigationType navigationType) override;
    void webViewDidStartLoad(platform::WebView& webView) override;
    void webViewDidFinishLoad(platform::WebView& webView) override;
    void webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;
    void webViewshouldClose(LMUIWebView& webView) override;
    void webViewDidChangeLocationWithinPage(LMUIWebView& webView) override;
    void webViewProgressEstimateDidChange(LMUIWebView& webView, float progress) override;
    void webViewDoShowBadge(LMUIWebView& webView, unsigned count) override;
    void webViewDoIncreaseBadge(LMUIWebView& webView) override;
    void webViewDoKeepalive(LMUIWebView& webView, bool keepAlive) override;

    // Resets the process-wide page counter (tests).
    static void resetPageCounter();

private:
    void _loadUrl(const platform::URL& url);
    void loadWebRequest(const platform::URL& url, bool applyUserAgent);
    void loadLocalPage(const std::string& templateName, const std::string& title, const std::string& channel,
                       const std::string& fileChannel);
    void _onShow();
    // One pass of onLoad: location, title, history, icon and navigation state read from the page.
    void handleLoad(LMUIWebView& webView);
    void writeHistory(bool locationChanged, bool titleChanged);
    void cancelDelayed(std::uint64_t& task);
    template <class F>
    std::uint64_t after(double seconds, F&& f);

    std::weak_ptr<LMWebDelegate> _delegate;
    std::string _id;
    std::shared_ptr<LMWebView> _webView;
    LMWebLocation _location;
    std::string _title;
    std::string _scheme;
    _tagWebState _state;
    InterestedUrl _interestedUrl;
    std::optional<platform::URL> _addressBarURL;
    bool _isKeyboardShow = false;
    bool _inOnLoad = false;     // onLoad is reading the page
    bool _onLoadAgain = false;  // a load event came meanwhile
    bool _isPlaying = false;
    int _historyWrites = 0;
    int _contextMenuRequests = 0;
    std::uint64_t _injectTask = 0, _captureTask = 0, _firstCaptureTask = 0, _removeProgressTask = 0;
};

}  // namespace browser

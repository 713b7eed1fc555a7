#pragma once
// One page of the browser, the model behind a tab: it owns the page view and through it the web view,
// knows what the page shows (location, title, scheme, target address), turns every address into a load
// (normalised, built-in schemes routed to generated local pages, user agent applied), follows the load
// through the web view's progress and callbacks, and reports every change to its delegate, the page
// registry.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/popover/WWActionSheet.h"
#include "browser/tabs/LMUIWebView.h"
#include "browser/tabs/LMWebDelegate.h"
#include "browser/tabs/LMWebLocation.h"
#include "browser/tabs/TempVariablesPackage.h"
#include "browser/tabs/WebErrorPageView.h"
#include "platform/base/URL.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Touch.h"
#include "platform/web/WebView.h"

namespace browser {

class LMNSURL;
class LMWebView;

// The web host of the application store, whose product links open the store's product sheet.
inline constexpr const char* kStoreWebHost = "store.kesu.example";
// The web host of the messaging site whose pages are not reloaded after the consent alert.
inline constexpr const char* kMessagingWebHost = "m.talk.kesu.example";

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
              public WebErrorPageViewDelegate,
              public WWActionSheetDelegate,
              public platform::AlertViewDelegate,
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
    // The browser web view can go back, or the error page covers a page going back shows again.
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
    // The web page the error page covers: a failed load never replaces the page it was started from, so
    // the web view still stands on that page's entry (emptied). None when no error page shows, or when
    // the entry is the failed address itself or a local page.
    std::optional<platform::URL> pageUnderErrorPage() const;
    void markAsStarterPage() { _state.starterPage = true; }
    void stopVideo();

    // ---- user agent and text encoding ----
    void setUAOnlineMode(unsigned mode);
    // The ticket-refresh button wanted while this page is visible; a visible page tells the address bar.
    void show12306Button(bool show);
    void update12306ButtonOnAddressBar();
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
    // A search result page of a listed engine gets the engine strip above its content (an existing strip
    // is given the new address); any other page loses it.
    void checkSearchEnginesViewWithUrl(const std::string& text);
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
    // The icon at `href` (any thread): about: and file: icons are the package's blank picture, a body that
    // is no picture gives the generic site icon; written to `savepath` as PNG unless it is empty.
    static std::shared_ptr<platform::Image> downloadFavicon(const std::string& href, const std::string& savepath);
    // A reader page's icon: the favicon file of its address, written once from the channel's icon (given by
    // `channelIcon`) when there is none yet and `write` allows it; nullptr when neither gives a picture.
    static std::shared_ptr<platform::Image> readerFavicon(
        const platform::URL& target,
        const std::function<std::shared_ptr<platform::Image>(const platform::URL&)>& channelIcon, bool write);
    // A local page has finished loading: it gives back the address it stands for.
    void onLocalPageFinishedLoad(LMUIWebView& webView);
    // The plug-in view laid over the local page, filling it.
    void layAccessoryView(const std::shared_ptr<platform::View>& view);
    // A new document is shown: the starter and error state follow what kind of page it is, and pages that
    // are no local page lose the view laid over them.
    void webViewOnLoadUrl(const std::optional<platform::URL>& url);
    int historyWrites() const { return _historyWrites; }
    // The long-press menu for the first of `touches` that lies on the page (see LMWebContextMenu.cpp).
    void showActionSheet(const platform::TouchSet& touches);
    int contextMenuRequests() const { return _contextMenuRequests; }
    // What lies under a point of the web view ("url", "img_src"); asked 10 points lower and higher
    // when nothing is found at the point.
    platform::Value::Dictionary getTapData(platform::Point point);
    platform::Value::Dictionary _getTapData(platform::Point point);
    static bool isJavaScript(const std::string& address);
    void wwActionSheetClickedButtonAtIndex(WWActionSheet& sheet, int index) override;
    void wwActionSheetDidDismissed(WWActionSheet& sheet) override;
    const std::shared_ptr<WWActionSheet>& actionSheet() const { return _actionSheet; }
    // A long press on a native video control is never taken over.
    bool checkVideoControlAndHandleEvent(platform::Event&) { return false; }

    // ---- page video (browser/webvideo/LMWebVideo.cpp) ----
    // The address of the page's video after the last load (absolute), nullopt when none was found or
    // parsing is off.
    const std::optional<std::string>& videoUrl() const { return _videoUrl; }
    // Reads the page's HTML for its video while automatic play or the video tool bar is on, and stores it.
    std::optional<std::string> parseVideoUrl();
    static bool isValidVideoUrl(const std::optional<std::string>& url) { return url && !url->empty(); }
    void checkIfNeedShowDownloadButton();
    void showDownloadButton(bool show);
    // A visible page tells the address bar whether to show the download button.
    void updateDownloadButtonOnAddressBar();
    // The address bar's download button: the video's address and the cleaned title go to the download dialog.
    void downloadVideo();
    // After a load: looks for video-component links in the page and hands them over (overlay first).
    void vexoForDidFinishedLoad();
    void vexoJSHandleForUrls(const std::vector<std::string>& urls, int playIndex);
    // After a load: a page video of a white-listed host plays full screen once per user-started load.
    void playVideoFullscreenIfNeeded();

    // ---- request policy and load failures ----
    // A tapped link: opens in this page (true) or in a new page (false) by the link-open rule.
    bool linkOpenDecision(platform::WebView& webView, const platform::URLRequest& request);
    void handleFailer(platform::WebView& webView, const platform::Error& error);
    // The address a host that was not found is tried again at: "www." before a host of one or two parts
    // that does not begin with it; nullopt otherwise.
    static std::optional<platform::URL> wwwRetryAddress(const platform::URL& failing);
    // Covers the page with the native error page for a load error code (other codes do nothing).
    void onNativeError(int code);
    void webErrorPageRefresh(WebErrorPageView& view) override;
    void webErrorPageBackward(WebErrorPageView& view) override;
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, long buttonIndex) override;
    const TempVariablesPackage& tempVariables() const { return _tempVariables; }
    TempVariablesPackage& tempVariables() { return _tempVariables; }
    // After a frame finished: on the ticket site the refresh script runs (with the user default
    // "keyRefreshTicketsPlugin" on) or the ticket button is offered; elsewhere the button is hidden.
    void webViewDidFinishLoadForFrame(LMUIWebView& webView) override;
    enum class TicketPage { HideButton, ShowButton, RunScript };
    static TicketPage ticketPageDecision(const std::string& frameAddress, bool refreshPluginOn);
    bool show12306Button() const { return _state.show12306Button; }
    static constexpr long kConsentAlertTag = 1;

    // ---- web view callbacks ----
    bool webViewShouldStartLoadWithRequest(platform::WebView& webView, const platform::URLRequest& request,
                                           platform::WebViewNavigationType navigationType) override;
    void webViewDidStartLoad(platform::WebView& webView) override;
    void webViewDidFinishLoad(platform::WebView& webView) override;
    void webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;
    // An HTTP login challenge: the login dialog asks for the credential (false without a challenge header).
    bool webViewResourceDidReceiveAuthenticationChallenge(
        LMUIWebView& webView, const std::shared_ptr<platform::WebAuthenticationChallenge>& challenge) override;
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
    // Loads the local page that shows the address in load (a starter, reader or movie page).
    void loadLocalPageOf(const platform::URL& file);
    void loadLocalPage(const std::string& templateName, const std::string& title, const std::string& channel,
                       const std::string& fileChannel);
    void _onShow();
    void showConsentAlert(const std::string& address);
    // One pass of onLoad: location, title, history, icon and navigation state read from the page.
    void handleLoad(LMUIWebView& webView);
    // The load failed and showed its error page while onLoad read the page: what was read is of no page.
    bool loadFailedWhileReading() const;
    // The scheme of the document shown (its location's protocol): while a load is in flight the page's
    // scheme is already the requested address's, the document still the old one.
    std::string documentScheme() const;
    // The document's address as a URL (its href escaped again when it does not parse as it is).
    std::optional<platform::URL> documentUrl() const;
    // The document shown is still the one from before the load in flight: its location did not change and
    // is not the address being loaded.
    bool showsDocumentBeforeLoad(bool locationChanged) const;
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
    std::uint64_t _loadsAsked = 0;  // loads asked for so far: one asked while another runs the loop wins
    // The location the page showed when its last load began: its entries, written while the load is under
    // way, are not the address the source was given for and leave the source for the new location.
    std::string _sourceLeftHref;
    bool _isKeyboardShow = false;
    bool _inOnLoad = false;     // onLoad is reading the page
    // The web view is being asked for a load: the progress it tells meanwhile is that load's.
    bool _askingLoad = false;
    float _askedLoadProgress = 0;
    bool _onLoadAgain = false;  // a load event came meanwhile
    bool _readingWithoutErrorPage = false;  // onLoad reads a page that showed no error page
    bool _readEndedInErrorPage = false;     // the load failed with its error page during that read
    bool _isPlaying = false;
    int _historyWrites = 0;
    int _contextMenuRequests = 0;
    TempVariablesPackage _tempVariables;
    std::optional<std::string> _videoUrl;
    std::shared_ptr<WWActionSheet> _actionSheet;
    std::shared_ptr<platform::AlertView> _consentAlert;
    std::uint64_t _injectTask = 0, _captureTask = 0, _firstCaptureTask = 0, _removeProgressTask = 0;
};

}  // namespace browser

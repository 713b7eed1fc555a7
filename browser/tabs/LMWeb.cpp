#include "browser/tabs/LMWeb.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "browser/addressbar/LMSearchEngineMarginView.h"
#include "browser/addressbar/LMSearchEnginesManager.h"
#include "browser/safety/LMWebCertificateTrust.h"
#include "browser/safety/LMWebHTTPAuthentication.h"
#include "browser/safety/LMWebSafety.h"
#include "browser/shell/LMHelper.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "platform/foundation/BackgroundThreads.h"
#include "platform/foundation/WallClock.h"
#include "browser/shell/utilities/LMNSURL.h"
#include "browser/bridge/ScriptArguments.h"
#include "browser/tabs/LMPluginBridge.h"
#include "browser/tabs/LMTabHost.h"
#include "browser/tabs/LMTabItem.h"
#include "browser/tabs/LMViewHost.h"
#include "browser/tabs/LMWebHelper.h"
#include "browser/tabs/LMWebHost.h"
#include "browser/tabs/LMWebView.h"
#include "browser/settings/LMSettingManagerFullScreen.h"
#include "browser/webvideo/LMVideoSettingSection.h"
#include "platform/base/AsciiText.h"
#include "platform/base/Format.h"
#include "platform/base/Json.h"
#include "platform/base/Log.h"
#include "platform/base/MarkupEscape.h"
#include "platform/base/PercentEscape.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/URLConnection.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserDefaults.h"

namespace browser {

namespace {

long& pageCounter() {
    static long counter = 0;
    return counter;
}

int nowSeconds() { return static_cast<int>(platform::WallClock::now().timeIntervalSince1970()); }

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

std::string localized(const std::string& key) { return platform::Bundle::mainBundle()->localizedStringForKey(key); }

std::string lowerScheme(const std::optional<platform::URL>& url) {
    return url ? platform::asciiLower(url->scheme()) : std::string();
}

bool isRiskState(int safeState) { return safeState == 50 || safeState == 60 || safeState == 70; }

// A view over the page that hides a bar or the quick menu, or turns off the full-screen switch, which a
// plain page shows: when it goes, the tab's layout is laid again.
bool decidesTabLayout(const std::shared_ptr<platform::View>& view) {
    auto* plugin = dynamic_cast<LMViewPluginProtocol*>(view.get());
    return plugin && !(plugin->shouldShowTabbar() && plugin->shouldShowToolbar() && plugin->shouldEnablePathShow() &&
                       plugin->shouldShowPathMenu());
}

// A query parameter of a reader or movie address, unescaped.
std::string queryParameter(const platform::URL& url, const std::string& name) {
    for (const auto& item : url.queryItems())
        if (item.name == name) return item.value.value_or("");
    return {};
}

// A channel in a file name keeps only letters, digits, "_" and "-".
std::string fileSafeChannel(const std::string& channel) {
    std::string out;
    for (char c : channel)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')
            out += c;
    return out;
}

}  // namespace

void LMWeb::resetPageCounter() { pageCounter() = 0; }

std::shared_ptr<LMWeb> LMWeb::create() {
    auto web = std::make_shared<LMWeb>();
    // The on-screen keyboard keeps snapshots from being taken while it is up.
    std::weak_ptr<LMWeb> weak = web;
    auto center = platform::NotificationCenter::defaultCenter();
    center->addObserver(
        platform::KeyboardWillShowNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->_isKeyboardShow = true;
        },
        web.get());
    center->addObserver(
        platform::KeyboardDidHideNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->_isKeyboardShow = false;
        },
        web.get());
    // The video tool-bar setting changed: the visible page shows or hides its download button at once.
    center->addObserver(
        ShowOruVideoToolBarChangedNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->updateDownloadButtonOnAddressBar();
        },
        web.get());
    return web;
}

LMWeb::LMWeb() {
    static const bool registered = [] {
        platform::Singletons::addResetHook([] { resetPageCounter(); });
        return true;
    }();
    (void)registered;
    _id = std::to_string(pageCounter()++);
}

LMWeb::~LMWeb() {
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    for (std::uint64_t* t : {&_injectTask, &_captureTask, &_firstCaptureTask, &_removeProgressTask}) cancelDelayed(*t);
    LMWebSafety::pageDestroyed(this);
    LMWebCertificateTrust::pageDestroyed(this);
    LMWebHTTPAuthentication::pageDestroyed(this);
    // A plug-in's view over the page goes with it: the plug-in lets go of what it keeps for that view.
    if (_webView)
        if (auto view = _webView->accessoryView(); std::dynamic_pointer_cast<LMViewPluginProtocol>(view))
            LMPluginBridge::sharedInstance()->onDetatchPluginView(view);
}

template <class F>
std::uint64_t LMWeb::after(double seconds, F&& f) {
    std::weak_ptr<LMWeb> weak = weak_from_this();
    return platform::RunLoop::main().postAfter(seconds, [weak, f = std::forward<F>(f)]() mutable {
        if (auto self = weak.lock()) f(*self);
    });
}

void LMWeb::cancelDelayed(std::uint64_t& task) {
    if (task) platform::RunLoop::main().cancel(task);
    task = 0;
}

std::shared_ptr<LMUIWebView> LMWeb::uiWebView() const { return _webView ? _webView->uiWebView() : nullptr; }

void LMWeb::setTitle(const std::string& title) {
    _title = title;
    if (auto d = delegate()) d->lmWebTitleChanged(*this, title);
}

void LMWeb::setSource(int source) {
    _state.source = source;
    if (source == 5) _state.vexoStayed = true;
}

std::string LMWeb::href() const {
    for (unsigned char c : _location.href)
        if (c >= 0x80) return platform::addPercentEscapes(_location.href);
    return _location.href;
}

std::string LMWeb::meaningFulAddress() const {
    return _interestedUrl.targetUrl ? _interestedUrl.targetUrl->absoluteString() : std::string();
}

bool LMWeb::isVisible() const { return LMWebHost::sharedInstance()->isWebVisible(this); }

bool LMWeb::canGoBack() const {
    auto web = uiWebView();
    return web && (web->canGoBack() || pageUnderErrorPage());
}

bool LMWeb::isInternetScheme(const std::string& scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ftp";
}

// ---------------------------------------------------------------- loading

void LMWeb::loadUrl(const LMNSURL& url) {
    setSource(static_cast<int>(url.source()));
    loadUrl(static_cast<const platform::URL&>(url));
}

void LMWeb::loadUrl(const platform::URL& url) {
    const std::uint64_t asked = ++_loadsAsked;
    auto tabs = LMTabHost::sharedInstance();
    if (auto item = tabs->itemWithID(_id); item && item->url() && !endsWith(url.absoluteString(), "newtab"))
        item->setCanBeClosed(true);
    tabs->onWebLoadUrl();
    stopWebViewLoading();
    _state.lastCaptureTime = 0;
    _state.jsInjected = false;
    _state.starterPage = false;
    _state.shouldAutoPlayVideo = _state.source != 5;
    _state.errorPageData.errorPageType = 0;
    if (LMWebHelper::isUrlSameAsUrl(url.absoluteString(), _location.href) && !_location.href.empty()) {
        // The same document again: its location and title are read and reported anew after the load.
        _interestedUrl = InterestedUrl();
        _location.cleanAllProperties();
    }
    _sourceLeftHref = _location.href;
    const bool layoutLeft = _webView && decidesTabLayout(_webView->accessoryView());
    if (_webView) _webView->setAccessoryView(nullptr);
    captureWebInViewPort();
    _loadUrl(url);
    // The certificate and authentication alerts pending for what the page showed go once the new address
    // is on its way; the new load raises its own from the web view's callbacks, which come later.
    _tempVariables.dismissAlerts();
    // Reading the page runs the loop: a load asked for meanwhile (an address typed, say) came later and is
    // the page's now.
    if (asked != _loadsAsked) return;
    // The view that hid bars or the quick menu has gone: the tab is laid out for what the page shows now (a
    // reader page lays its own view, and the layout with it, once it has loaded).
    if (layoutLeft && isVisible() && lowerScheme(url) != "reader")
        LMTabHost::sharedInstance()->updateTabLayout(shared_from_this());
    updateProgress();
    _addressBarURL = url;
}

void LMWeb::loadWebRequest(const platform::URL& url, bool applyUserAgent) {
    bool made = !uiWebView();
    _webView->usedForWebpage(*this);
    auto web = uiWebView();
    if (made) fillInLocationValue(*web);
    if (applyUserAgent) {
        auto defaults = platform::UserDefaults::standardUserDefaults();
        long long mode = defaults->objectForKey("keyUAOnlineMode").isNull() ? 0 : defaults->integerForKey("keyUAOnlineMode");
        setUAOnlineMode(static_cast<unsigned>(mode));
    }
    web->setLmUIWebViewDelegate(weak_from_this());
    web->setDelegate(weak_from_this());
    platform::URLRequest request(url.absoluteString());
    request.setTimeoutInterval(30);
    _askingLoad = true;
    _askedLoadProgress = 0;
    web->loadRequest(request);
    _askingLoad = false;
    bool fresh = !isTracking();
    startTracking();
    pauseTracking();
    // Tracking begun afresh (a failed load ended it) keeps the progress the load told while it was asked,
    // so the load shows it is under way from the start.
    if (fresh && _askedLoadProgress > 0) {
        _state.progress = _askedLoadProgress;
        updateProgress();
    }
    if (auto d = delegate()) d->lmWebUrlChanged(*this, _interestedUrl.targetUrl);
}

void LMWeb::_loadUrl(const platform::URL& given) {
    platform::URL url = given;
    _scheme = platform::asciiLower(url.scheme());
    if (!url.hasScheme()) {
        _interestedUrl.targetUrl = url;
        auto withScheme = platform::URL::URLWithString(platform::stringWithFormat("http://%@", url.absoluteString()));
        if (!withScheme) return;
        url = *withScheme;
        _interestedUrl.manuallyLoadUrl = url;
        _scheme = "http";
    } else if (_scheme == "file") {
        // The loaded address is the file's path; our web view loads it as the file URL it names.
        _interestedUrl.manuallyLoadUrl = platform::URL::URLWithString(url.absoluteString().substr(5));
    } else {
        _interestedUrl.manuallyLoadUrl = url;
        _interestedUrl.targetUrl = url;
    }

    if (isInternetScheme(_scheme)) {
        if (!_webView) return;
        const std::optional<platform::URL> target = _interestedUrl.targetUrl;
        const std::uint64_t asked = _loadsAsked;
        loadWebRequest(url, true);
        // The address the user is going to is checked, as typed or clicked, unless a later load took over.
        if (target && asked == _loadsAsked) LMWebSafety::forPage(*this)->checkUrlSecurity(*target);
    } else if (_scheme == "file") {
        if (!_webView) return;
        _webView->usedForWebpage(*this);
        auto web = uiWebView();
        web->setDelegate(weak_from_this());
        web->setLmUIWebViewDelegate(weak_from_this());
        web->loadRequest(platform::URLRequest(url.absoluteString()));
    } else if (_scheme == "reader") {
        if (!_webView) return;
        const platform::URL& target = _interestedUrl.targetUrl ? *_interestedUrl.targetUrl : url;
        bool home = target.absoluteString().find("home") != std::string::npos;
        if (home)
            loadLocalPage("localpage_reader_home", localized("KLReader_TitleLabel"), "OruReaderChannel",
                          "OruReaderChannel");
        else
            loadLocalPage("localpage_reader", queryParameter(target, "title"), queryParameter(target, "channel"),
                          fileSafeChannel(queryParameter(target, "channel")));
    } else if (_scheme == "movie") {
        if (!_webView) return;
        loadLocalPage("localpage_movie", localized("KLReader_MovieTitle"), "OruMovieChannel", "OruMovieChannel");
    } else if (_scheme == "about") {
        // Nothing is loaded; the page keeps what it showed.
    } else if (_scheme == "oru") {
        if (!_webView || !_interestedUrl.targetUrl) return;
        _webView->usedForWebpage(*this, _state.incognito);
        platform::URL target = *_interestedUrl.targetUrl;
        const std::uint64_t asked = _loadsAsked;
        if (auto local = LMWebHost::sharedInstance()->localUrlOfOru(target)) loadLocalPageOf(*local);
        // A later load began while the local page loaded: the starter view does not cover it.
        if (_loadsAsked != asked) return;
        if (platform::asciiLower(target.host()) == "newtab") {
            auto starter = LMViewHost::sharedInstance()->starterPage();
            _webView->setAccessoryView(starter);
            if (auto plugin = std::dynamic_pointer_cast<LMViewPluginProtocol>(starter)) plugin->onShow();
        }
    } else {
        if (_webView && _interestedUrl.targetUrl) loadWebRequest(*_interestedUrl.targetUrl, false);
    }
}

void LMWeb::loadLocalPage(const std::string& templateName, const std::string& title, const std::string& channel,
                          const std::string& fileChannel) {
    const platform::URL& target = *_interestedUrl.targetUrl;
    auto host = LMWebHost::sharedInstance();
    std::string cache = LMHelper::sharedInstance()->cachePath();
    std::string path;
    if (auto known = host->localPageFilePathForUrl(target.absoluteString())) {
        path = cache + "/" + *known;
    } else {
        std::string templatePath = platform::Bundle::mainBundle()->pathForResource(templateName, "html");
        auto text = templatePath.empty() ? std::nullopt : platform::FileManager::contentsAtPath(templatePath);
        if (!text) {
            platform::log::warn("LMWeb: the local page template {} is missing", templateName);
            return;
        }
        std::string page = platform::stringWithFormat(text->toString(), platform::escapeMarkup(title),
                                                      escapedForInlineScript(target.absoluteString()),
                                                      escapedForInlineScript(channel));
        std::string prefix = templateName == "localpage_movie" ? "localpage_movie" : "localpage_reader";
        std::string name = platform::stringWithFormat("%@_%@.html", prefix, fileChannel);
        path = cache + "/" + name;
        if (!platform::FileManager::writeToFile(platform::Data::fromString(page), path, true)) {
            platform::log::warn("LMWeb: cannot write the local page {}", path);
            return;
        }
        host->setLocalPageFilePath(name, target.absoluteString());
    }
    loadLocalPageOf(platform::URL::fileURLWithPath(path));
}

void LMWeb::loadLocalPageOf(const platform::URL& file) {
    // The local page shows the address being loaded: it is part of that load, not a later one.
    loadUrl(file);
    --_loadsAsked;
}

void LMWeb::stopWebViewLoading() {
    if (auto web = uiWebView(); web && web->isLoading()) web->stopLoading();
    cancelDelayed(_injectTask);
    cancelDelayed(_captureTask);
    cancelDelayed(_firstCaptureTask);
}

void LMWeb::back() {
    if (auto page = pageUnderErrorPage()) {
        // Back from the error page is the page the user was on: it is uncovered and loaded again (the
        // error page emptied it), standing for its own address from now on.
        _state.errorPageData = {};
        if (_webView) _webView->setAccessoryView(nullptr);
        _interestedUrl = InterestedUrl();
        _interestedUrl.targetUrl = page;
        // A local page (the start page) is read again from its file, which then lays its view and gives
        // the address bar what it shows for that page.
        if (isInternetScheme(lowerScheme(page))) {
            _interestedUrl.manuallyLoadUrl = page;
            updateUrlAddress(page);
        }
        reload();
        return;
    }
    goInHistory(-1);
}

std::optional<platform::URL> LMWeb::pageUnderErrorPage() const {
    auto web = uiWebView();
    if (!web || _state.errorPageData.errorPageType == 0) return std::nullopt;
    const auto& list = web->backForwardList();
    int index = web->backForwardIndex();
    if (index < 0 || index >= static_cast<int>(list.size())) return std::nullopt;
    std::optional<platform::URL> shown = platform::URL::URLWithString(list[static_cast<std::size_t>(index)].URLString);
    // The start page and the private blank page stand for their own addresses, not their files'.
    if (LMWebHost::isStarterLocalPage(shown))
        shown = LMWebHost::starterPageUrl();
    else if (LMWebHost::isIncognitoBlankLocalPage(shown))
        shown = LMWebHost::incognitoBlankPageUrl();
    else if (!shown || !isInternetScheme(lowerScheme(shown)))
        return std::nullopt;
    if (LMWebHelper::isUrlSameAsUrl(shown, _interestedUrl.targetUrl)) return std::nullopt;
    return shown;
}

void LMWeb::forward() { goInHistory(1); }

void LMWeb::goInHistory(int step) {
    auto web = uiWebView();
    if (!web || !(step < 0 ? web->canGoBack() : web->canGoForward())) {
        updateNavigationState();
        return;
    }
    stopWebViewLoading();
    _state.lastCaptureTime = 0;
    _state.jsInjected = false;
    _state.shouldAutoPlayVideo = false;
    _interestedUrl = InterestedUrl();
    startTracking();
    pauseTracking();
    captureWebInViewPort();
    if (step < 0)
        web->goBack();
    else
        web->goForward();
}

void LMWeb::reload() {
    stopWebViewLoading();
    auto web = uiWebView();
    bool errorPage = _webView && LMViewHost::sharedInstance()->isErrorPageView(_webView->accessoryView());
    if (!errorPage && web && !web->request().URL().empty()) {
        startTracking();
        pauseTracking();
        _location.cleanAllProperties();
        _scheme.clear();
        _state.lastCaptureTime = 0;
        _state.jsInjected = false;
        web->reload();
    } else if (_interestedUrl.targetUrl) {
        platform::URL target = *_interestedUrl.targetUrl;
        loadUrl(target);
    }
    _state.shouldAutoPlayVideo = false;
}

void LMWeb::stop() {
    endTracking();
    if (auto web = uiWebView(); web && web->isLoading()) web->stopLoading();
    _state.progress = 0;
    updateProgress();
    _state.jsInjected = false;
    updateNavigationState();
}

void LMWeb::stopVideo() {
    if (auto web = uiWebView()) web->stringByEvaluatingJavaScriptFromString("PBStopVideo();");
}

// ---------------------------------------------------------------- user agent

std::string LMWeb::defaultUA() {
    // Asked once per run; a probe that got no answer is asked again next time rather than kept empty.
    static std::string ua;
    if (ua.empty()) {
        auto probe = platform::WebView::create();
        ua = probe->stringByEvaluatingJavaScriptFromString("navigator.userAgent");
    }
    return ua;
}

std::string LMWeb::userAgentForMode(unsigned mode) {
    switch (mode) {
        case 0:
            return defaultUA();
        case 1:
            return "Mozilla/5.0 (iPhone; CPU iPhone OS 5_0 like Mac OS X) AppleWebKit/534.46 (KHTML, like Gecko) "
                   "Version/5.1 Mobile/9A334 Safari/7534.48.3";
        case 2:
            return "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_7_4) AppleWebKit/536.25 (KHTML, like Gecko) "
                   "Version/6.0 Safari/536.25";
        default:
            return {};
    }
}

void LMWeb::setUAOnlineMode(unsigned mode) {
    if (auto web = uiWebView()) web->setUA(userAgentForMode(mode));
}

void LMWeb::setLMWebUA(LMUIWebView& webView, const std::string& userAgent) {
    if (uiWebView().get() == &webView) webView.setUA(userAgent);
}

void LMWeb::setLMWebCharSet(LMUIWebView& webView, const std::string& charset) {
    if (uiWebView().get() == &webView) webView.setCharSet(charset);
}

// ---------------------------------------------------------------- tracking

void LMWeb::initializeTrackingState() {
    _state.trackState = 1;
    _state.timeoutInterval = 60.0;
    _state.initialProgress = 0;
    _state.referenceTime = nowSeconds();
    _state.loadingState = 0;
    _state.trackCount = 0;
    _state.progress = 0;
    _state.hrefRecognized = false;
    _state.titleRecognized = false;
}

void LMWeb::startTracking() {
    if (!isTracking()) initializeTrackingState();
}

void LMWeb::pauseTracking() { _state.trackState = 2; }

void LMWeb::resumeTracking() {
    if (_state.trackState == 2) _state.trackState = 1;
}

void LMWeb::endTracking() {
    _state.trackState = 0;
    _state.loadingState = 3;
}

// ---------------------------------------------------------------- load events

void LMWeb::webViewProgressEstimateDidChange(LMUIWebView&, float x) {
    _state.progress = x;
    if (_askingLoad) _askedLoadProgress = x;
    updateProgress();
    if (x > 0 && x < 1 && _state.loadingState != 1) {
        _state.loadingState = 1;
        onLoadStart();
    }
    if ((x == 0 || x == 1) && _state.loadingState != 3) {
        _state.loadingState = 3;
        onLoadEnd();
    }
}

void LMWeb::onLoadStart() {
    _state.ignoreMemoryWarning = false;
    if (auto web = uiWebView()) onLoad(*web);
    _state.jsInjected = false;
    ModuleOperationStatistics::getInstance()->operationStatisticsWithUrl(10000, host());
}

void LMWeb::onLoadEnd() {
    // The order matters: automatic play reads the address the parse has just stored.
    vexoForDidFinishedLoad();
    parseVideoUrl();
    checkIfNeedShowDownloadButton();
    playVideoFullscreenIfNeeded();
    updateNavigationState();
}

void LMWeb::onLoad(LMUIWebView& webView) {
    // Reading the page runs the main loop on WebKit, so a load event may arrive inside a read: it is not
    // handled inside the one in progress (which would report the same change twice) but once after it.
    if (_inOnLoad) {
        _onLoadAgain = true;
        return;
    }
    auto self = shared_from_this();
    auto view = std::static_pointer_cast<LMUIWebView>(webView.sharedView());
    _inOnLoad = true;
    do {
        _onLoadAgain = false;
        handleLoad(*view);
    } while (_onLoadAgain && uiWebView() == view && !_readEndedInErrorPage);
    _readEndedInErrorPage = false;
    _inOnLoad = false;
}

void LMWeb::handleLoad(LMUIWebView& webView) {
    if (isTracking()) resumeTracking();
    // The load may fail while the page is read (its process stopped answering and was ended): the error
    // page it then shows stays, and the empty answers read from the ended page change nothing.
    _readingWithoutErrorPage = _state.errorPageData.errorPageType == 0;
    auto failedMeanwhile = [&] {
        if (!loadFailedWhileReading()) return false;
        _readingWithoutErrorPage = false;
        _readEndedInErrorPage = true;
        updateNavigationState();
        return true;
    };
    bool locationChanged = fillInLocationValue(webView);
    if (failedMeanwhile()) return;
    if (locationChanged) webViewOnLoadUrl(platform::URL::URLWithString(_location.href));
    if (locationChanged) {
        checkSearchEnginesViewWithUrl(_location.href);
        cancelDelayed(_injectTask);
        _injectTask = after(1.0, [](LMWeb& self) {
            self._injectTask = 0;
            if (auto web = self.uiWebView()) self.injectJS(*web);
        });
    }
    // The document from before the load in flight (the page going to another address) is not read for a
    // title: under an error page the page's title is the error page's, and the old document does not take
    // the place of the address being loaded.
    bool titleChanged = !showsDocumentBeforeLoad(locationChanged) && fillInTitle(webView);
    if (failedMeanwhile()) return;
    _readingWithoutErrorPage = false;
    updateBodySize();
    if (locationChanged || titleChanged) {
        std::optional<platform::URL> url;
        // The address is read as what the document shown is: a local page left from before the load in
        // flight gives no file address, a blank document no address at all.
        std::string scheme = documentScheme();
        if (isInternetScheme(scheme)) {
            url = documentUrl();
            _interestedUrl.targetUrl = url;
            if (locationChanged && url) LMWebSafety::forPage(*this)->checkUrlSecurity(*url);
            updateUrlAddress(url);
        } else if (scheme == "file") {
            onLocalPageFinishedLoad(webView);
            updateUrlAddress(_interestedUrl.targetUrl);
            if (locationChanged) {
                _state.urlSecurityState = {2, kUrlSafeStateNone};
                if (auto d = delegate()) d->lmWebUrlSecurityCheckingStateChanged(*this, 2, kUrlSafeStateNone);
            }
        } else if (locationChanged) {
            _state.urlSecurityState = {2, kUrlSafeStateNone};
            if (auto d = delegate()) d->lmWebUrlSecurityCheckingStateChanged(*this, 2, kUrlSafeStateNone);
        }
        if (!_state.incognito) writeHistory(locationChanged, titleChanged);
        getFavIcon();
        cancelDelayed(_firstCaptureTask);
        _firstCaptureTask = after(5.0, [](LMWeb& self) {
            self._firstCaptureTask = 0;
            self.captureWebInViewPortForFirstLoad();
        });
    }
    updateNavigationState();
}

void LMWeb::checkSearchEnginesViewWithUrl(const std::string& text) {
    auto webView = uiWebView();
    if (!webView) return;
    std::optional<platform::URL> url = platform::URL::URLWithString(text);
    if (!url) url = platform::URL::URLWithString(platform::addPercentEscapes(_location.href));
    if (!url) return;
    if (!LMSearchEnginesManager::sharedInstance()->checkSearchListWithUrl(*url)) {
        webView->disappearMarginView();
        return;
    }
    if (auto strip = std::dynamic_pointer_cast<LMSearchEngineMarginView>(webView->marginView())) {
        strip->setUrl(*url);
        return;
    }
    webView->showMarginViewWithView(LMSearchEngineMarginView::create(
        platform::Rect(0, 0, webView->bounds().width(), LMSearchEngineMarginView::kButtonHeight), *url));
}

void LMWeb::onLocalPageFinishedLoad(LMUIWebView& webView) {
    // The built-in local pages name the address they stand for in their "referer" value, which becomes the
    // page's target again (also after going back to one); a local error page also names its error, which
    // the native error page then shows. Other local pages keep the target they have.
    std::optional<platform::URL> local = platform::URL::URLWithString(_location.href);
    if (!LMWebHost::isLocalPage(local)) return;
    bool errorPage = LMWebHost::isLocalErrorPage(local);
    if (!errorPage && !LMWebHost::isStarterLocalPage(local) && !LMWebHost::isIncognitoBlankLocalPage(local) &&
        !LMWebHost::isReaderLocalPage(local) && !LMWebHost::isMovieLocalPage(local))
        return;
    // A document of another kind than the one being loaded is left from before that load: it lays no view,
    // and the address it stands for does not replace the one being loaded. (A local page being loaded is
    // recorded by its path alone.)
    std::optional<platform::URL> asked = _interestedUrl.manuallyLoadUrl;
    if (asked && !asked->hasScheme()) asked = platform::URL::URLWithString("file:" + asked->absoluteString());
    auto current = [&](bool (*kind)(const std::optional<platform::URL>&)) { return !asked || kind(asked); };
    std::string referer = webView.stringByEvaluatingJavaScriptFromString("referer");
    if (!referer.empty() && current(LMWebHost::isLocalPage))
        if (auto url = platform::URL::URLWithString(referer)) _interestedUrl.targetUrl = url;
    auto bridge = LMPluginBridge::sharedInstance();
    auto tabs = LMTabHost::sharedInstance();
    const platform::URL target = _interestedUrl.targetUrl.value_or(platform::URL());
    if (LMWebHost::isStarterLocalPage(local) && _webView) {
        // Back on the start page (through history, or a reader page leaving): the visible page shows the
        // start view again in place of none or of another page's plug-in view; any other view stays.
        auto starter = LMViewHost::sharedInstance()->starterPage();
        auto shown = _webView->accessoryView();
        bool replaceable = !shown || (shown != starter && dynamic_cast<LMViewPluginProtocol*>(shown.get()));
        if (starter && replaceable && current(LMWebHost::isStarterLocalPage) && isVisible()) {
            _webView->setAccessoryView(starter);
            if (auto plugin = std::dynamic_pointer_cast<LMViewPluginProtocol>(starter)) plugin->onShow();
            tabs->updateTabLayout(shared_from_this());
        }
    } else if (LMWebHost::isReaderLocalPage(local) && _webView && current(LMWebHost::isReaderLocalPage)) {
        // A reader page is the reader plug-in's view laid over the local page; the plug-in's view decides
        // which bars show (only a visible page changes them), and a full screen in force is applied again.
        bool home = referer.find("home") != std::string::npos;
        if (auto reader = home ? bridge->readerStartView() : bridge->readerView(target, _id))
            layAccessoryView(reader);
        auto fullScreen = LMSettingManagerFullScreen::sharedInstance();
        bool wasFullScreen = !home && fullScreen->fullScreen();
        if (isVisible()) {
            tabs->updateTabLayout(shared_from_this());
            if (wasFullScreen) fullScreen->setFullScreen(true);
        }
    } else if (LMWebHost::isMovieLocalPage(local) && _webView && current(LMWebHost::isMovieLocalPage)) {
        // The built-in movie page gets a fresh channel page from the plug-in each time it has loaded.
        if (auto movie = bridge->movieView(target, _id)) layAccessoryView(movie);
    }
    if (errorPage) {
        std::string code = webView.stringByEvaluatingJavaScriptFromString("errorCode");
        char* end = nullptr;
        long value = std::strtol(code.c_str(), &end, 10);
        if (!code.empty() && end && *end == '\0') onNativeError(static_cast<int>(value));
    }
}

void LMWeb::layAccessoryView(const std::shared_ptr<platform::View>& view) {
    view->setFrame(_webView->bounds());
    view->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    _webView->setAccessoryView(view);
}

void LMWeb::webViewOnLoadUrl(const std::optional<platform::URL>& url) {
    if (LMWebHost::isStarterLocalPage(url)) {
        _state.starterPage = true;
        _state.errorPageData.errorPageType = 0;
    } else if (LMWebHost::isIncognitoBlankLocalPage(url) || LMWebHost::isReaderLocalPage(url) ||
               LMWebHost::isMovieLocalPage(url)) {
        _state.starterPage = false;
        _state.errorPageData.errorPageType = 0;
    } else if (LMWebHost::isLocalErrorPage(url)) {
        _state.starterPage = false;
    } else {
        _state.starterPage = false;
        _state.errorPageData.errorPageType = 0;
        const bool layoutLeft = _webView && decidesTabLayout(_webView->accessoryView());
        if (_webView) _webView->setAccessoryView(nullptr);
        if (layoutLeft && isVisible()) LMTabHost::sharedInstance()->updateTabLayout(shared_from_this());
    }
}

void LMWeb::getFavIcon() {
    auto url = platform::URL::URLWithString(_location.href);
    std::string scheme = url ? platform::asciiLower(url->scheme()) : std::string();
    if (url && (isInternetScheme(scheme))) {
        getFavIcon(*url);
        return;
    }
    if (url && scheme == "file" && LMWebHost::isStarterLocalPage(url)) {
        getFavIcon(*url);
        return;
    }
    if (!_interestedUrl.targetUrl) return;
    std::weak_ptr<LMWeb> weak = weak_from_this();
    auto report = [weak](std::shared_ptr<platform::Image> image) {
        platform::RunLoop::main().post([weak, image] {
            if (auto self = weak.lock()) self->onFaviconLoaded(image);
        });
    };
    // Pages of schemes other than "reader" have no icon.
    if (platform::asciiLower(_interestedUrl.targetUrl->scheme()) != "reader") {
        report(nullptr);
        return;
    }
    std::shared_ptr<platform::Image> icon = readerFavicon(
        *_interestedUrl.targetUrl, [](const platform::URL& target) { return LMPluginBridge::sharedInstance()->readerFavIcon(target); },
        !_state.incognito);
    if (icon) {
        report(icon);
        return;
    }
    if (url && scheme == "file") getFavIcon(*url);
}

std::shared_ptr<platform::Image> LMWeb::readerFavicon(
    const platform::URL& target, const std::function<std::shared_ptr<platform::Image>(const platform::URL&)>& channelIcon,
    bool write) {
    std::string path = LMWebHost::faviconPath(target);
    if (path.empty()) return nullptr;
    auto files = platform::FileManager::defaultManager();
    if (!files->fileExistsAtPath(path)) {
        std::shared_ptr<platform::Image> icon = channelIcon(target);
        if (!icon) return nullptr;
        // Private pages show the channel's icon but leave no file behind.
        if (!write) return icon;
        platform::FileManager::writeToFile(icon->pngData(), path, true);
    }
    return platform::Image::imageWithContentsOfFile(path);
}

void LMWeb::getFavIcon(const platform::URL& url) {
    auto web = uiWebView();
    if (!web) return;
    std::string found = web->stringByEvaluatingJavaScriptFromString(LMWebHost::sharedInstance()->favIconJSForWeb());
    auto json = found.empty() ? std::nullopt : platform::Json::parse(found);
    if (!json || !json->isDictionary() || !(*json)["href"].isString()) return;
    std::string icon = (*json)["href"].stringValue();
    std::string savepath = LMWebHost::faviconPath(url);
    std::weak_ptr<LMWeb> weak = weak_from_this();
    auto report = [weak](std::shared_ptr<platform::Image> image) {
        platform::RunLoop::main().post([weak, image] {
            if (auto self = weak.lock()) self->onFaviconLoaded(image);
        });
    };
    if (platform::FileManager::defaultManager()->fileExistsAtPath(savepath)) {
        report(platform::Image::imageWithContentsOfFile(savepath));
        return;
    }
    // Private pages read the icons already cached but leave no file of their own behind.
    bool keep = !_state.incognito;
    platform::BackgroundThreads::start("favicon", [icon, savepath, keep, report] {
        report(downloadFavicon(icon, keep ? savepath : std::string()));
    });
}

std::shared_ptr<platform::Image> LMWeb::downloadFavicon(const std::string& href, const std::string& savepath) {
    if (href.empty()) return nullptr;
    std::optional<platform::Data> data;
    std::string lower = platform::asciiLower(href);
    if (startsWith(lower, "about://") || startsWith(lower, "file://")) {
        std::string blank = platform::Bundle::mainBundle()->pathForResource("blank", "png");
        if (!blank.empty()) data = platform::FileManager::contentsAtPath(blank);
    } else {
        platform::URLRequest request(href);
        request.setTimeoutInterval(30);
        std::shared_ptr<const platform::URLResponse> response;
        data = platform::URLConnection::sendSynchronousRequest(request, &response);
    }
    if (!data) return nullptr;
    std::shared_ptr<platform::Image> image = platform::Image::imageWithData(*data);
    // A body that is no picture (an error page, say) gives the generic site icon.
    if (!image) image = platform::Image::imageNamed("url_icon.png");
    if (!image) return nullptr;
    if (savepath.empty()) return image;
    platform::FileManager::writeToFile(image->pngData(), savepath, true);
    return platform::Image::imageWithContentsOfFile(savepath);
}

void LMWeb::onFaviconLoaded(std::shared_ptr<platform::Image> image) {
    if (auto d = delegate()) d->lmWebFaviconChanged(*this, image);
}

std::string LMWeb::documentScheme() const {
    std::string protocol = platform::asciiLower(_location.protocol);
    if (!protocol.empty() && protocol.back() == ':') protocol.pop_back();
    return protocol.empty() ? _scheme : protocol;
}

void LMWeb::writeHistory(bool locationChanged, bool titleChanged) {
    std::optional<LMHistoryItem> item;
    const auto& target = _interestedUrl.targetUrl;
    std::string scheme = documentScheme();
    if (scheme == "file") {
        if (target) {
            std::string scheme = platform::asciiLower(target->scheme());
            if (scheme != "file" && !endsWith(platform::asciiLower(target->host()), "newtab") &&
                !endsWith(target->absoluteString(), "newincognitotab") && !startsWith(scheme, "reader") &&
                !endsWith(scheme, "movie"))
                item = LMHistoryItem{target->absoluteString(), target->host(), _title, {}, {}, 0, 0, 0, {}, {}};
        }
    } else if (scheme == "about") {
        if (!endsWith(_location.href, "blank") && target)
            item = LMHistoryItem{target->absoluteString(), target->host(), _title, {}, {}, 0, 0, 0, {}, {}};
    } else {
        item = LMHistoryItem{_location.href, _location.host, _title, _location.domain, {}, 0, 0, 0, {}, {}};
    }
    if (!item || item->href.empty()) return;
    if (std::any_of(item->href.begin(), item->href.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        item->href = platform::addPercentEscapes(item->href);
    item->date = platform::WallClock::now();
    if (_sourceLeftHref.empty() || !platform::equalsIgnoringAsciiCase(_location.href, _sourceLeftHref)) {
        item->source = _state.source;
        _state.source = 0;
        _sourceLeftHref.clear();
    }
    auto host = LMWebHost::sharedInstance();
    if (locationChanged)
        host->addHistory(*item);
    else if (titleChanged)
        host->updateHistoryTitleByHref(*item);
    ++_historyWrites;
}

std::optional<platform::URL> LMWeb::documentUrl() const {
    std::optional<platform::URL> url = platform::URL::URLWithString(_location.href);
    if (url) return url;
    std::string raw = platform::replacePercentEscapes(_location.href).value_or(_location.href);
    return platform::URL::URLWithString(platform::addPercentEscapes(raw));
}

bool LMWeb::showsDocumentBeforeLoad(bool locationChanged) const {
    if (locationChanged || !_interestedUrl.targetUrl || !isInternetScheme(documentScheme())) return false;
    return !LMWebHelper::isUrlSameAsUrl(documentUrl(), _interestedUrl.targetUrl);
}

bool LMWeb::loadFailedWhileReading() const {
    return _readingWithoutErrorPage && _state.errorPageData.errorPageType != 0;
}

bool LMWeb::fillInLocationValue(LMUIWebView& webView) {
    std::string old = _location.href;
    std::string now = webView.stringByEvaluatingJavaScriptFromString("document.location.href");
    if (loadFailedWhileReading()) return false;
    _location.href = now;
    if (!old.empty() && platform::equalsIgnoringAsciiCase(old, now)) return false;
    _location.domain = webView.stringByEvaluatingJavaScriptFromString("document.domain");
    _location.origin = webView.stringByEvaluatingJavaScriptFromString("document.location.origin");
    _location.host = webView.stringByEvaluatingJavaScriptFromString("document.location.host");
    _location.hostname = webView.stringByEvaluatingJavaScriptFromString("document.location.hostname");
    _location.pathname = webView.stringByEvaluatingJavaScriptFromString("document.location.pathname");
    _location.port = webView.stringByEvaluatingJavaScriptFromString("document.location.port");
    _location.protocol = webView.stringByEvaluatingJavaScriptFromString("document.location.protocol");
    _location.search = webView.stringByEvaluatingJavaScriptFromString("document.location.search");
    std::string protocol = _location.protocol;
    if (!protocol.empty() && protocol.back() == ':') protocol.pop_back();
    _scheme = protocol;
    _state.hrefRecognized = true;
    return true;
}

bool LMWeb::fillInTitle(LMUIWebView& webView) {
    std::string title = webView.stringByEvaluatingJavaScriptFromString("document.title");
    if (loadFailedWhileReading()) return false;
    if (!_title.empty() && platform::equalsIgnoringAsciiCase(_title, title) &&
        _title != localized("KLConfigMsg_WebPager_Name"))
        return false;
    setTitle(title);
    if (title.empty()) {
        std::string shown;
        if (_interestedUrl.targetUrl) {
            if (!startsWith(platform::asciiLower(_interestedUrl.targetUrl->scheme()), "oru"))
                shown = _interestedUrl.targetUrl->absoluteString();
        } else if (_interestedUrl.manuallyLoadUrl) {
            shown = _interestedUrl.manuallyLoadUrl->absoluteString();
        } else {
            shown = _location.href;
        }
        // Our own local pages (the start page, the private blank page) are titled as a new tab is: their
        // file address is never shown.
        if (LMWebHost::isLocalPage(platform::URL::URLWithString(shown))) shown.clear();
        if (auto d = delegate()) d->lmWebTitleChanged(*this, shown);
    }
    _state.titleRecognized = true;
    return true;
}

void LMWeb::injectJS(LMUIWebView& webView) {
    if (_state.jsInjected || !isVisible()) return;
    webView.stringByEvaluatingJavaScriptFromString(LMWebHost::sharedInstance()->JSForWeb());
    _state.jsInjected = true;
}

void LMWeb::updateBodySize() {
    auto web = uiWebView();
    _state.htmlBodySize = web && web->webContentView() ? web->webContentView()->bounds().size : platform::Size{};
}

void LMWeb::updateProgress() {
    if (isVisible()) {
        std::string scheme = _interestedUrl.targetUrl         ? lowerScheme(_interestedUrl.targetUrl)
                             : _interestedUrl.manuallyLoadUrl ? lowerScheme(_interestedUrl.manuallyLoadUrl)
                                                              : _scheme;
        auto host = LMWebHost::sharedInstance();
        if (!isInternetScheme(scheme)) {
            host->update(*this, 0);
        } else if (_state.progress < 1) {
            host->update(*this, _state.progress);
        } else if (_state.lastProgress < 1) {
            host->update(*this, _state.progress);
            cancelDelayed(_removeProgressTask);
            _removeProgressTask = after(0.5, [](LMWeb& self) {
                self._removeProgressTask = 0;
                self.delayedRemoveProgress();
            });
            _state.lastProgress = 1;
        } else {
            host->update(*this, 0);
        }
    }
    bool inside = _state.progress > 0 && _state.progress < 1;
    if (inside && !_state.showLoadingAnimation) {
        _state.showLoadingAnimation = true;
        if (auto d = delegate()) d->lmWebLoadingStateChanged(*this, true);
    } else if (!inside && _state.showLoadingAnimation) {
        _state.showLoadingAnimation = false;
        if (auto d = delegate()) d->lmWebLoadingStateChanged(*this, false);
    }
}

void LMWeb::delayedRemoveProgress() {
    if (isVisible()) LMWebHost::sharedInstance()->update(*this, 0);
}

_tagLMWebPageNavigationState LMWeb::navigationState() const {
    _tagLMWebPageNavigationState s{};
    auto web = uiWebView();
    s.canBackward = canGoBack();
    s.canForward = web && web->canGoForward();
    const auto& target = _interestedUrl.targetUrl;
    bool hasAddress = target || _interestedUrl.manuallyLoadUrl || !_location.href.empty();
    std::string targetHost = target ? platform::asciiLower(target->host()) : std::string();
    if (hasAddress && !endsWith(targetHost, "newtab") && !endsWith(targetHost, "newincognitotab") &&
        lowerScheme(target) != "movie") {
        if (isLoading())
            s.canStop = 1;
        else
            s.canRefresh = 1;
    }
    return s;
}

void LMWeb::updateNavigationState() {
    if (auto d = delegate()) d->lmWebNavigationStateChanged(*this, navigationState());
}

void LMWeb::updateUrlAddress(const std::optional<platform::URL>& url) {
    std::string scheme = lowerScheme(url);
    bool passed = url && (isInternetScheme(scheme) || isInternetScheme(_scheme) || !url->hasScheme() ||
                          scheme == "itmss" || scheme == "itms" || scheme == "itms-apps");
    if (auto d = delegate()) d->lmWebUrlChanged(*this, passed ? url : std::nullopt);
    auto tabs = LMTabHost::sharedInstance();
    if (auto item = tabs->itemWithID(_id)) item->setUrl(url);
    tabs->serializeAllTabs();
    _addressBarURL = url;
}

// ---------------------------------------------------------------- showing and hiding

void LMWeb::willShow() {
    if (_webView) _webView->willShow();
    update12306ButtonOnAddressBar();
    updateDownloadButtonOnAddressBar();
}

void LMWeb::onShow() {
    if (isRiskState(_state.urlSecurityState.safeState))
        _onShow();
    else if (_state.lowMemoryMode)
        restoreFromMemoryWarning();
    else if (_state.sleepMode)
        wakeUp();
    else
        _onShow();
}

void LMWeb::_onShow() {
    auto viewHost = LMViewHost::sharedInstance();
    if (_webView) {
        if (_state.starterPage)
            _webView->setAccessoryView(viewHost->starterPage());
        else if (_webView->accessoryView() && _webView->accessoryView() == viewHost->starterPage())
            _webView->setAccessoryView(nullptr);
    }
    // The risk page, else the error page, comes back; the one error page view is shared by all pages, so
    // it is laid again through onNativeError, which also makes this page its delegate.
    if (!LMWebSafety::forPage(*this)->onShow() && _state.errorPageData.errorPageType != 0)
        onNativeError(_state.errorPageData.errorCode);
    if (_webView) _webView->onShow();
    updateProgress();
    updateNavigationState();
    std::optional<platform::URL> shown = _interestedUrl.targetUrl;
    if (!shown && !_location.href.empty()) shown = platform::URL::URLWithString(_location.href);
    updateUrlAddress(shown);
    if (auto d = delegate())
        d->lmWebUrlSecurityCheckingStateChanged(*this, _state.urlSecurityState.checkingState,
                                                _state.urlSecurityState.safeState);
    cancelDelayed(_injectTask);
    _injectTask = after(1.0, [](LMWeb& self) {
        self._injectTask = 0;
        if (auto web = self.uiWebView()) self.injectJS(*web);
    });
    cancelDelayed(_captureTask);
    _captureTask = after(5.0, [](LMWeb& self) {
        self._captureTask = 0;
        self.captureWebInViewPort();
    });
}

void LMWeb::onHide() {
    if (_webView && _state.starterPage && _webView->accessoryView() &&
        _webView->accessoryView() == LMViewHost::sharedInstance()->starterPage())
        _webView->setAccessoryView(nullptr);
    if (_webView) _webView->onHide();
}

void LMWeb::captureWebInViewPort() {
    std::string scheme = lowerScheme(_interestedUrl.targetUrl);
    if (scheme == "oru" || scheme == "reader" || scheme == "movie" || _state.incognito || !isVisible()) return;
    int now = nowSeconds();
    if (now - _state.lastCaptureTime > 60 && !_isKeyboardShow) {
        LMWebHost::sharedInstance()->capturePage(*this, _interestedUrl.targetUrl,
                                                 platform::URL::URLWithString(_location.href));
        _state.lastCaptureTime = now;
    }
}

void LMWeb::captureWebInViewPortForFirstLoad() {
    _state.lastCaptureTime = 0;
    captureWebInViewPort();
}

// ---------------------------------------------------------------- memory and sleep

void LMWeb::onMemoryWarning() {
    if (_state.ignoreMemoryWarning || _state.lowMemoryMode) return;
    _state.lowMemoryMode = true;
    if (_webView) _webView->onMemoryWarning();
    _state.htmlBodySize = {};
    endTracking();
    platform::log::info("LMWeb switch to lowmemory mode, {}", _title);
}

void LMWeb::restoreFromMemoryWarning() {
    if (!_state.lowMemoryMode) return;
    std::optional<platform::URL> address = platform::URL::URLWithString(_location.href);
    if (!address || platform::asciiLower(address->scheme()) == "about") address = _interestedUrl.targetUrl;
    if (!address) address = _interestedUrl.manuallyLoadUrl;
    _state.lowMemoryMode = false;
    if (address) loadUrl(*address);
    _state.shouldAutoPlayVideo = false;
}

void LMWeb::sleep() {
    if (_state.sleepMode || !_state.hrefRecognized || !_state.titleRecognized || !isLoading()) return;
    platform::log::info("{} sleep ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ ~", _title);
    if (auto web = uiWebView()) web->setSleep(true);
    stop();
    endTracking();
    _state.sleepMode = true;
}

void LMWeb::wakeUp() {
    if (!_state.sleepMode) return;
    if (auto web = uiWebView()) web->setSleep(false);
    _state.sleepMode = false;
    reload();
}

// ---------------------------------------------------------------- web view callbacks

void LMWeb::webViewDidStartLoad(platform::WebView& webView) {
    if (!isVisible()) return;
    std::string charset = webView.stringByEvaluatingJavaScriptFromString("document.charset");
    if (!charset.empty())
        if (auto web = uiWebView(); web.get() == &webView) setLMWebCharSet(*web, charset);
}

void LMWeb::webViewDidFinishLoad(platform::WebView& webView) {
    auto web = uiWebView();
    if (web.get() != &webView) return;
    onLoad(*web);
}

void LMWeb::show12306Button(bool show) {
    _state.show12306Button = show;
    update12306ButtonOnAddressBar();
}

void LMWeb::update12306ButtonOnAddressBar() {
    if (isVisible()) LMWebHost::sharedInstance()->show12306Button(_state.show12306Button);
}

bool LMWeb::webViewResourceDidReceiveAuthenticationChallenge(
    LMUIWebView&, const std::shared_ptr<platform::WebAuthenticationChallenge>& challenge) {
    return LMWebHTTPAuthentication::forPage(*this)->receiveChallenge(challenge);
}

void LMWeb::webViewshouldClose(LMUIWebView&) {
    auto tabs = LMTabHost::sharedInstance();
    if (auto item = tabs->itemWithID(_id)) tabs->closeTab(item, false);
}

void LMWeb::webViewDidChangeLocationWithinPage(LMUIWebView& webView) { onLoad(webView); }

void LMWeb::webViewDoShowBadge(LMUIWebView&, unsigned count) {
    if (auto d = delegate()) d->lmWebDoShowBadge(*this, count);
}

void LMWeb::webViewDoIncreaseBadge(LMUIWebView&) {
    if (auto d = delegate()) d->lmWebDoIncreaseBadge(*this);
}

void LMWeb::webViewDoKeepalive(LMUIWebView&, bool keepAlive) { _state.ignoreMemoryWarning = keepAlive; }

}  // namespace browser

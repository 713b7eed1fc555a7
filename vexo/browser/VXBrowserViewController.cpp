/*
 * Runs a web screen: it takes addresses from the address bar, search, history and notifications,
 * loads them in a web view and hands links it recognises to a player screen. A status field and a
 * set of load counters, which processUserClickStatus resets, tell the web view callbacks how to
 * read an event. Many loads pass through the address field, which loadAddressFieldText reads back,
 * so its text is set first. Values shared by the browsers of the process sit behind one lock, and
 * results from background work are posted to the main loop before they touch the screen.
 */
#include "vexo/browser/VXBrowserViewController.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "kit/ProgressOverlay.h"
#include "platform/base/Format.h"
#include "platform/base/PercentEscape.h"
#include "platform/base/URL.h"
#include "platform/foundation/BackgroundThreads.h"
#include "platform/foundation/HTTPCookieStorage.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TextField.h"
#include "vexo/browser/VXBroserDownloadViewController.h"
#include "vexo/foundation/StringExtensions.h"
#include "vexo/foundation/StringFile.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/foundation/VXPreferencesSetup.h"
#include "vexo/foundation/VXText.h"
#include "vexo/member/CloudStorageSession.h"
#include "vexo/member/VXIPLoginViewController.h"
#include "vexo/member/VXIPUser.h"
#include "vexo/member/VXIPViewController.h"
#include "vexo/member/VXToastCenter.h"
#include "vexo/multiscreen/NScreenCtrlViewController.h"
#include "vexo/netmodule/VXDownloadModel.h"
#include "vexo/netmodule/VXLinkDetector.h"
#include "vexo/netmodule/VXLinkFormat.h"
#include "vexo/netmodule/VexoNet.h"
#include "vexo/player/VXFFmpegPlayerViewController.h"
#include "vexo/player/VXPlayerViewController.h"
#include "vexo/settings/VXSetupViewController.h"
#include "vexo/uikit/UIWebViewAdditions.h"
#include "vexo/uikit/VXImage.h"
#include "vexo/uikit/VXLayout.h"
#include "vexo/uikit/VXShowAlert.h"
#include "vexo/versioninfo/VXInnerVersionInfoViewController.h"

// Fixes the log level at 8, the level the direct VXLOG calls in this code use as well.
#define CONSOLE(...) VXLOG(8, __VA_ARGS__)

namespace vexo {

namespace {

// Marks the download question, so that alertViewClickedButtonAtIndex can ignore an alert with
// another tag.
constexpr long kDownloadAlertTag = 101;

// State shared by every browser of the process.
struct ClassState {
    // Guards the fields below. A std::mutex is not recursive, so a factory is copied out under the
    // lock and run after its release; a factory that called one of the setters would otherwise
    // hang.
    std::mutex lock;
    // Empty while the browser is covered: viewWillDisappear clears it and viewWillAppear restores
    // it from lastRequestUrl.
    std::optional<std::string> currentUrl;
    std::optional<std::string> lastRequestUrl;
    // Waits for the first appearance, which takes it once and clears it.
    std::optional<std::string> outOpenUrl;
    // Counts for the whole process and not per screen, so a second browser does not load a start
    // page by itself.
    bool firstAppearance = true;
    // An empty factory, here and in the two fields below, means that the built-in screen is used.
    VXBrowserViewController::PlayerFactory playerFactory;
    VXBrowserViewController::ScreenFactory downloadFactory;
    VXBrowserViewController::ScreenFactory setupFactory;
};
// The function-local static is initialised once even when threads race for it. The object is never
// deleted, so the reset hook and late callers find it valid until the process ends.
ClassState& state() {
    static ClassState* s = [] {
        auto* made = new ClassState;
        // A reset of the process-wide objects starts the class state afresh too.
        platform::Singletons::addResetHook([made] {
            std::lock_guard<std::mutex> guard(made->lock);
            made->currentUrl.reset();
            made->lastRequestUrl.reset();
            made->outOpenUrl.reset();
            made->firstAppearance = true;
            made->playerFactory = nullptr;
            made->downloadFactory = nullptr;
            made->setupFactory = nullptr;
        });
        return made;
    }();
    return *s;
}

// Stands in when no player factory is set, and narrows the index to the signed type that the
// player takes.
std::shared_ptr<platform::ViewController> defaultPlayer(const std::vector<VXPlayEntry>& entries,
                                                        std::uint32_t index) {
    return VXPlayerViewController::createPlayerViewControllerWithRecords(entries,
                                                                         static_cast<std::int32_t>(index));
}

// The unsigned char parameter matters: std::tolower is undefined for negative values, which the
// bytes of non-ASCII text would give where char is signed.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The search goes on behind the inserted text, so a replacement that contains the pattern ends:
// "a" to "aa" in "ba" gives "baa". The pattern must not be empty, because an empty one is found at
// every position and the loop would not stop.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Asks only whether the text parses as a URL. It says nothing about the scheme or whether the host
// can be reached.
bool validURL(const std::string& text) {
    if (text.empty()) return false;
    auto url = platform::URL::URLWithString(text);
    return url.has_value();
}

// A stored empty text counts as not set, so emptying a setting brings the fallback back.
std::string settingText(const char* key, const char* fallback) {
    auto value = platform::UserDefaults::standardUserDefaults()->stringForKey(key);
    return value && !value->empty() ? *value : std::string(fallback);
}

}  // namespace

// ---- settings ----

std::string VXBrowserSettings::searchSiteUrl() { return settingText(kSearchSiteKey, kDefaultSearchSite); }
std::string VXBrowserSettings::searchTemplate() {
    return settingText(kSearchTemplateKey, kDefaultSearchTemplate);
}
// A missing list gives the two default keys, but a stored list is taken as it stands. An empty
// one, or one without any text in it, gives no keys, and searchURL4Keyword then encodes the
// keyword plainly for every engine named by the cookies.
std::vector<std::string> VXBrowserSettings::gb2312EngineKeys() {
    auto keys = platform::UserDefaults::standardUserDefaults()->arrayForKey(kGBEngineKeysKey);
    if (!keys) return {kDefaultGBEngineKey1, kDefaultGBEngineKey2};
    std::vector<std::string> out;
    for (const auto& key : *keys)
        if (key.isString()) out.push_back(key.stringValue());
    return out;
}
std::string VXBrowserSettings::defaultHomeUrl() { return VXPreferencesSetup::defaultWebHomeUrl(); }

// ---- class-wide ----

void VXBrowserViewController::setPlayerFactory(PlayerFactory factory) {
    std::lock_guard<std::mutex> guard(state().lock);
    state().playerFactory = std::move(factory);
}
void VXBrowserViewController::setDownloadScreenFactory(ScreenFactory factory) {
    std::lock_guard<std::mutex> guard(state().lock);
    state().downloadFactory = std::move(factory);
}
void VXBrowserViewController::setSetupScreenFactory(ScreenFactory factory) {
    std::lock_guard<std::mutex> guard(state().lock);
    state().setupFactory = std::move(factory);
}
// A missing or empty address leaves an earlier one waiting, and a later address replaces it. The
// call has to come before the first appearance, since viewDidAppear reads the value only then.
void VXBrowserViewController::setOutOpenURL(const std::optional<std::string>& url) {
    if (!url || url->empty()) return;
    std::lock_guard<std::mutex> guard(state().lock);
    state().outOpenUrl = url;
}
// Returned by value, so the caller's copy stays valid once the lock is released.
std::optional<std::string> VXBrowserViewController::currentUrl() {
    std::lock_guard<std::mutex> guard(state().lock);
    return state().currentUrl;
}
std::optional<std::string> VXBrowserViewController::lastRequestUrl() {
    std::lock_guard<std::mutex> guard(state().lock);
    return state().lastRequestUrl;
}

// Room is set aside up front for 1024 addresses; the list still grows past that number.
VXBrowserViewController::VXBrowserViewController() { _historyRequestUrlAddress.reserve(1024); }

// The observer callbacks hold weak pointers and would find no object, but their entries would stay
// in the notification centre, so they are taken out here.
VXBrowserViewController::~VXBrowserViewController() {
    removeObservations();
    if (_loadUrlTimeoutTimer) _loadUrlTimeoutTimer->invalidate();
}

// ---- life ----

void VXBrowserViewController::loadView() {
    VXViewController::loadView();
    auto screen = platform::Screen::mainScreen();
    // Without a main screen the frame is all zero, and the web view starts with no size.
    const platform::Rect app = screen ? screen->applicationFrame() : platform::Rect{};
    _webView = platform::WebView::create({0, 0, app.size.width, app.size.height});
    _webView->setScalesPageToFit(true);
    _webView->setAutoresizesSubviews(true);
    _webView->setClipsToBounds(true);
    _webView->setAutoresizingMask(18);
    _webView->setBackgroundColor(platform::Color::clearColor());
    // The controller owns the web view, so the way back is a weak pointer; a strong one would keep
    // both alive for good.
    _webView->setDelegate(weakAs<platform::WebViewDelegate>());
    _webView->setAllowsInlineMediaPlayback(false);
    _webView->setMediaPlaybackRequiresUserAction(true);
    view()->addSubview(_webView);

    // The picture and its background are only prepared here. showNetUnvailableMessage puts them on
    // the web view when the network is missing.
    netUnavailableImageView = platform::ImageView::create();
    netUnavailableImageView->setImage(VXImage::internetUnAvailableImage());
    netUnavailableImageView->sizeToFit();
    netUnavailableViewBgView = platform::View::create(_webView->bounds());

    _progressHUD = kit::ProgressOverlay::overlayForView(view());
    // With interaction off, touches pass to the page below. waitForEngineThenLoad turns it on
    // while it waits.
    _progressHUD->setUserInteractionEnabled(false);
    view()->addSubview(_progressHUD);

    _browseHistoryViewController = VXBrowseHistoryViewController::sharedVXBrowseHistoryViewController();
    // The history list is shared by the process, so its taps go to the browser whose view was
    // loaded last.
    _browseHistoryViewController->setDelegate(weakAs<VXBrowseHistoryViewControllerDelegate>());
}

void VXBrowserViewController::viewDidLoad() {
    VXViewController::viewDidLoad();
    _historyRequestUrlAddress.clear();
    m_nBrowserStatus = WEB_BROWSER_STATUS_IDLE;
    m_nDidStartLoadCount = m_nDidFinishLoadCount = m_nDidFailLoadCount = 0;
    observeNotifications(false);
}

// A token of 0 stands for no observation. Setting the tokens back to 0 and emptying the list lets
// a second call find nothing to remove.
void VXBrowserViewController::removeObservations() {
    auto center = platform::NotificationCenter::defaultCenter();
    for (auto token : _tokens) center->removeObserver(token);
    _tokens.clear();
    if (_p2pToken) center->removeObserver(_p2pToken);
    _p2pToken = 0;
    if (_closeToken) center->removeObserver(_closeToken);
    _closeToken = 0;
}

// Registers the observations, each once: the engine notification only until it arrived, the television
// notification once the screen first appeared.
void VXBrowserViewController::observeNotifications(bool withScreenStatus) {
    auto center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<VXBrowserViewController> weak = self();
    // The choice sticks: after one call with true, a later call with false still registers the
    // screen-status observer.
    if (withScreenStatus) _observesScreenStatus = true;
    // The old registrations go first, so the method can be called again without one notification
    // running a handler twice.
    for (auto token : _tokens) center->removeObserver(token);
    _tokens.clear();
    _tokens.push_back(
        center->addObserver(NotificationName_LoginState, nullptr, [weak](const platform::Notification& n) {
            auto s = weak.lock();
            if (!s) return;
            // A notification without a value is passed on as an empty one, which
            // notifyLoginStatusChanged drops because it is no dictionary.
            auto value = n.objectAs<platform::Value>();
            s->notifyLoginStatusChanged(value ? *value : platform::Value());
        }));
    _tokens.push_back(center->addObserver(VXNoti_OpenUrl, nullptr, [weak](const platform::Notification& n) {
        auto s = weak.lock();
        if (!s) return;
        auto text = n.objectAs<std::string>();
        s->openURL(text ? std::optional<std::string>(*text) : std::nullopt);
    }));
    if (_observesScreenStatus)
        _tokens.push_back(
            center->addObserver(VXNoti_playnscreenstatus, nullptr, [weak](const platform::Notification&) {
                if (auto s = weak.lock()) s->playNScreenStatus();
            }));
    // The engine's token is kept apart from _tokens, so registering the others again does not
    // touch it and p2pInitFished can remove it alone.
    if (!*_bP2PInitFinished && !_p2pToken)
        _p2pToken =
            center->addObserver(NotificationP2PInitComplete, nullptr, [weak](const platform::Notification&) {
                // Posted on the engine's thread: the flag is the main thread's.
                platform::RunLoop::main().post([weak] {
                    if (auto s = weak.lock()) s->p2pInitFished();
                });
            });
}

void VXBrowserViewController::viewWillAppear(bool animated) {
    // Leaves the PLAYING status that viewWillDisappear set. Otherwise playVexoUrls would go on
    // refusing links after the player is closed.
    m_nBrowserStatus = WEB_BROWSER_STATUS_IDLE;
    VXViewController::viewWillAppear(animated);
    {
        std::lock_guard<std::mutex> guard(state().lock);
        state().currentUrl = state().lastRequestUrl;
    }
    if (!_observesScreenStatus) observeNotifications(true);
    synButtonsStatus(7);
    setupNaviBarAndStatusBar();
}

void VXBrowserViewController::viewDidAppear(bool animated) {
    VXViewController::viewDidAppear(animated);
    if (auto items = barItems()) {
        items->setupNavibarItemsWithType(_naviBarType, static_cast<int>(interfaceOrientation()),
                                         weakAs<VXIEToolBarItemDelegate>());
    }
    synButtonsStatus(7);
    m_nBrowserStatus = WEB_BROWSER_STATUS_IDLE;
    setupNaviBarAndStatusBar();
    auto app = platform::Application::sharedApplication();
    if (app->statusBarOrientation() != interfaceOrientation())
        app->setStatusBarOrientation(interfaceOrientation());

    std::optional<std::string> outOpen;
    {
        // The test and the clearing of the flag happen under one lock, so one appearance in the
        // process does the start load and the waiting address is used at most once.
        std::lock_guard<std::mutex> guard(state().lock);
        if (!state().firstAppearance) return;
        state().firstAppearance = false;
        outOpen = state().outOpenUrl;
        state().outOpenUrl.reset();
    }
    if (outOpen) {
        // The host's address loads even without network.
        _webView->stopLoading();
        setTextFieldURL(outOpen);
        processUserClickStatus();
        loadAddressFieldText();
        return;
    }
    const platform::Value home = VXPreferencesSetup().webHomeUrl();
    // A home setting that is missing, not a text or empty falls back to the default address.
    const std::string homeText = home.isString() ? home.stringValue() : std::string();
    setTextFieldURL(homeText.empty() ? VXBrowserSettings::defaultHomeUrl() : homeText);
    // The address is already in the field, so without network the user still sees it and can ask
    // for it again with reload.
    if (!checkReachability()) return;
    processUserClickStatus();
    loadAddressFieldText();
}

void VXBrowserViewController::viewWillDisappear(bool animated) {
    VXViewController::viewWillDisappear(animated);
    {
        std::lock_guard<std::mutex> guard(state().lock);
        state().currentUrl.reset();
    }
    // While the browser is covered this status makes playVexoUrls refuse, so a link search that
    // ends late does not push a player over the other screen.
    m_nBrowserStatus = WEB_BROWSER_STATUS_PLAYING;
    if (_loadUrlTimeoutTimer) _loadUrlTimeoutTimer->invalidate();
    _loadUrlTimeoutTimer.reset();
    // Keeps hearing the notifications while another screen covers the browser, each once.
    observeNotifications(true);
}

void VXBrowserViewController::willAnimateRotationToInterfaceOrientation(platform::InterfaceOrientation to,
                                                                        double duration) {
    VXViewController::willAnimateRotationToInterfaceOrientation(to, duration);
    // Takes the orientation being turned to, so the bar items are built for the coming layout
    // during the animation.
    if (auto items = barItems())
        items->setupNavibarItemsWithType(_naviBarType, static_cast<int>(to),
                                         weakAs<VXIEToolBarItemDelegate>());
}

void VXBrowserViewController::didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) {
    VXViewController::didRotateFromInterfaceOrientation(from);
    CONSOLE("[didRotateFromInterfaceOrientation] o:%d\n", static_cast<int>(from));
}

// ---- bars ----

void VXBrowserViewController::setupNaviBarWithType(VXNaviBarType type) {
    // An unchanged type returns at once. Both begin-editing callbacks ask for the address mode,
    // and the second request then costs nothing.
    if (type == _naviBarType) return;
    _naviBarType = type;
    if (auto items = barItems())
        items->setupNavibarItemsWithType(type, static_cast<int>(interfaceOrientation()),
                                         weakAs<VXIEToolBarItemDelegate>());
    synButtonsStatus(7);
}

void VXBrowserViewController::setupNaviBarAndStatusBar() {
    // Repeated at every appearance, because a screen that covered the browser may have hidden or
    // restyled the shared bars.
    auto app = platform::Application::sharedApplication();
    app->setStatusBarHidden(false);
    app->setStatusBarStyle(platform::StatusBarStyle::Default);
    if (auto navigation = navigationController()) {
        auto bar = navigation->navigationBar();
        bar->setBarStyle(VXIsPad() ? platform::BarStyle::Default : platform::BarStyle::Black);
        bar->setTranslucent(false);
        navigation->setNavigationBarHidden(false, false);
    }
}

void VXBrowserViewController::hidePopview() {
    if (auto more = moreButtonsView()) more->removeFromSuperview();
}

void VXBrowserViewController::setTextFieldURL(const std::optional<std::string>& url) {
    // A missing address is only logged. The field is still set, to an empty text.
    if (!url || url->empty()) CONSOLE("setTextFieldURL, WHY IS NULL??? \n");
    if (auto items = barItems()) items->setUrl(url.value_or(""));
}

std::optional<std::string> VXBrowserViewController::addressText() const {
    // barItems() cannot be called on a const object, hence the cast; only the address is read
    // through it.
    auto self = const_cast<VXBrowserViewController*>(this);
    auto items = self->barItems();
    return items ? items->url() : std::nullopt;
}

bool VXBrowserViewController::topIsPlayer() const {
    auto navigation = navigationController();
    if (!navigation) return false;
    auto top = navigation->topViewController();
    if (!top) return false;
    // Two tests are needed: the type finds the built-in player, and the weak pointer finds a
    // screen made by a player factory. Once that screen is gone the pointer gives null, which
    // cannot equal the non-null top.
    if (std::dynamic_pointer_cast<VXPlayerViewController>(top)) return true;
    return top == _pushedPlayer.lock();
}

// ---- loading ----

unsigned VXBrowserViewController::networkReachableStatus() const {
    const auto status =
        platform::Reachability::reachabilityForInternetConnection()->currentReachabilityStatus();
    // Mobile data counts as a connection only if the preference is a number and true; otherwise
    // the result is 0, which checkReachability takes as no network. Other states are passed on
    // unchanged.
    if (status == platform::ReachableViaWWAN) {
        const platform::Value allowed = VXPreferencesSetup().allow3GNetwork();
        return allowed.isNumber() && allowed.boolValue() ? 1u : 0u;
    }
    return static_cast<unsigned>(status);
}

void VXBrowserViewController::showNetUnvailableMessage() {
    // The background view exists only after loadView, so an earlier call has nothing to show.
    if (!netUnavailableViewBgView) return;
    // Placing and attaching happen only when the message is not up yet. A repeated failure just
    // brings it to the front again.
    if (!netUnavailableViewBgView->superview()) {
        // This status also keeps playVexoUrls from opening a player until a new request or
        // appearance changes it.
        m_nBrowserStatus = WEB_BROWSER_STATUS_ERROR;
        netUnavailableViewBgView->setBackgroundColor(platform::Color::whiteColor());
        netUnavailableViewBgView->setAutoresizingMask(18);
        const platform::Rect frame = _webView->frame();
        const platform::Size picture = netUnavailableImageView->frame().size;
        // Centres the picture in the web view: a picture 100 wide in a view 320 wide gets x = (320
        // - 100) / 2 = 110.
        netUnavailableImageView->setFrame({(frame.size.width - picture.width) / 2,
                                           (frame.size.height - picture.height) / 2, picture.width,
                                           picture.height});
        netUnavailableImageView->setAutoresizingMask(45);
        netUnavailableViewBgView->setFrame(_webView->bounds());
        if (!netUnavailableImageView->superview())
            netUnavailableViewBgView->addSubview(netUnavailableImageView);
        _webView->addSubview(netUnavailableViewBgView);
    }
    _webView->bringSubviewToFront(netUnavailableViewBgView.get());
}

void VXBrowserViewController::removeNetUnvailableMessage() {
    if (netUnavailableViewBgView && netUnavailableViewBgView->superview())
        netUnavailableViewBgView->removeFromSuperview();
}

// More than a test: it also puts the no-network message up or takes it down. The load methods call
// it first and give up on false, and a failed load calls it just to bring the message up to date.
bool VXBrowserViewController::checkReachability() {
    if (networkReachableStatus() == 0) {
        showNetUnvailableMessage();
        return false;
    }
    removeNetUnvailableMessage();
    return true;
}

// Marks the start of a request by the user, so that the counters cover this page alone. Call it
// before the web view is asked to load, or it wipes counts that the callbacks have already made.
void VXBrowserViewController::processUserClickStatus() {
    m_nShouldStartLoadCount = m_nDidStartLoadCount = m_nDidFinishLoadCount = m_nDidFailLoadCount = 0;
    m_nBrowserStatus = WEB_BROWSER_STATUS_USER_REQUEST;
}

// The address comes from the bar and not from an argument, so setTextFieldURL has to be called
// first. A text that does not parse is dropped without a message.
void VXBrowserViewController::loadAddressFieldText() {
    const std::string text = addressText().value_or("");
    if (!validURL(text)) return;
    _webView->loadRequest(platform::URLRequest::requestWithURL(text));
}

void VXBrowserViewController::loadUrl(const std::string& url) {
    // The browser has to be in view before the load: with tabs its own tab is selected, and
    // without them a screen presented over it is dismissed.
    if (auto tabs = tabBarController()) {
        tabs->setSelectedIndex(0);
        if (auto navigation = navigationController()) tabs->setSelectedViewController(navigation);
        std::weak_ptr<platform::TabBarController> weakTabs = tabs;
        // The redraw runs in a later turn of the main loop, after the tab change above, and is
        // skipped if the tab controller is gone by then.
        platform::RunLoop::main().post([weakTabs] {
            if (auto t = weakTabs.lock()) {
                t->tabBar()->setNeedsLayout();
                t->tabBar()->setNeedsDisplay();
            }
        });
    } else if (presentedViewController()) {
        dismissViewControllerAnimated(true);
    }
    if (!checkReachability()) return;
    // The web view is asked on the main queue, in order: it stops, then it loads.
    std::weak_ptr<VXBrowserViewController> weak = self();
    platform::performOnMainThread(
        [weak] {
            if (auto s = weak.lock()) s->_webView->stopLoading();
        },
        false);
    processUserClickStatus();
    auto net = VexoNet::sharedVexoNet();
    // Either sign is enough: the flag set by the notification, or the engine's own answer. The
    // answer is stored in the flag, so later loads need not ask the engine.
    if (*_bP2PInitFinished || net->isEngineUp()) {
        *_bP2PInitFinished = true;
        (void)url;
        platform::performOnMainThread(
            [weak] {
                if (auto s = weak.lock()) s->loadAddressFieldText();
            },
            false);
        return;
    }
    waitForEngineThenLoad(std::move(net));
}

// The engine wait: the overlay goes up on the main queue, a default-priority background queue looks once a
// second whether the engine has started, and the load follows on the main queue. Each look is a job of its
// own, posted again a second later, so a wait holds no worker of the shared queue between looks. The start
// flag is also learnt from the engine itself, which sets its own before it posts the notification, and the
// wait ends without a load once the screen is gone or the program ends.
void VXBrowserViewController::waitForEngineThenLoad(std::shared_ptr<VexoNet> net) {
    std::weak_ptr<VXBrowserViewController> weak = self();
    platform::RunLoop::main().post([weak] {
        auto s = weak.lock();
        if (!s) return;
        // The overlay takes the touches during the wait, so the page below cannot be used until
        // the load is asked for.
        s->_progressHUD->setUserInteractionEnabled(true);
        s->_progressHUD->setLabelText("网络模块初始化...");
        s->_progressHUD->show(true);
    });
    lookForEngine(weak, std::move(net), _bP2PInitFinished);
}

// Everything it needs comes in as arguments, with no strong hold on the controller. The flag is a
// shared atomic, so a background job can read it even after the controller is gone.
void VXBrowserViewController::lookForEngine(std::weak_ptr<VXBrowserViewController> weak,
                                            std::shared_ptr<VexoNet> net,
                                            std::shared_ptr<std::atomic<bool>> started) {
    platform::OperationQueue::globalQueue(platform::OperationQueue::Priority::normal)
        ->addOperationWithBlock([weak, net = std::move(net), started = std::move(started)] {
            // Ends the chain of looks: nothing is posted after this return.
            if (weak.expired() || platform::BackgroundThreads::stopRequested()) return;
            if (!*started && !net->isEngineUp()) {
                platform::RunLoop::main().postAfter(
                    1.0, [weak, net, started] { lookForEngine(weak, net, started); });
                return;
            }
            platform::RunLoop::main().post([weak] {
                auto s = weak.lock();
                if (!s) return;
                // The field is read at this moment, so if its text changed during the wait, the
                // newer address is loaded.
                s->loadAddressFieldText();
                s->_progressHUD->hide(false);
                s->_progressHUD->setUserInteractionEnabled(false);
            });
        });
}

// Runs on the main loop, where the observer posts it. The notification is needed once, so its
// observer is removed here, and the 0 token records that.
void VXBrowserViewController::p2pInitFished() {
    *_bP2PInitFinished = true;
    if (_p2pToken) platform::NotificationCenter::defaultCenter()->removeObserver(_p2pToken);
    _p2pToken = 0;
}

void VXBrowserViewController::openURL(const std::optional<std::string>& url) {
    // The address is parked in the field first, because closing a player ends later and
    // closeVideoFinished reads it back from there.
    setTextFieldURL(url);
    auto player = std::dynamic_pointer_cast<VXFFmpegPlayerViewController>(_pushedPlayer.lock());
    // Only an FFmpeg player that was pushed from here and is not yet closed takes the slow path.
    // In other cases the address is loaded at once.
    if (player && !player->bClose()) {
        player->closeVideo();
        auto tabs = tabBarController();
        CONSOLE("Controllers:%@, index:%d\n", std::string(tabs ? "tabs" : "none"),
                tabs ? static_cast<int>(tabs->selectedIndex()) : -1);
        // With a navigation controller in the selected tab the whole stack goes back to its root;
        // without one only the player is popped from its own stack.
        auto selected =
            tabs ? std::dynamic_pointer_cast<platform::NavigationController>(tabs->selectedViewController())
                 : nullptr;
        if (selected)
            selected->popToRootViewControllerAnimated(false);
        else if (auto navigation = player->navigationController())
            navigation->popViewControllerAnimated(false);
        auto center = platform::NotificationCenter::defaultCenter();
        // A token left from an earlier close is dropped first, so at most one close observer
        // exists.
        if (_closeToken) center->removeObserver(_closeToken);
        std::weak_ptr<VXBrowserViewController> weak = self();
        // Bound to this player as the sender, so the closing of another player does not start the
        // load.
        _closeToken = center->addObserver(VXNoti_VideoCloseDidFinished, player.get(),
                                          [weak](const platform::Notification&) {
                                              platform::RunLoop::main().post([weak] {
                                                  if (auto s = weak.lock()) s->closeVideoFinished();
                                              });
                                          });
        return;
    }
    loadUrl(url.value_or(""));
}

// Works once per close: the observer is removed before the address that openURL left in the field
// is loaded.
void VXBrowserViewController::closeVideoFinished() {
    if (_closeToken) platform::NotificationCenter::defaultCenter()->removeObserver(_closeToken);
    _closeToken = 0;
    loadUrl(addressText().value_or(""));
}

// The link is the address itself, unchanged. The optional lets callers test for a link and take it
// in one condition.
std::optional<std::string> VXBrowserViewController::vexoLinkForURL(const std::string& url) {
    if (url.empty() || !StringNet::isVexoLink(url)) return std::nullopt;
    return url;
}

void VXBrowserViewController::playOne(const std::string& link) { playVexoUrls({VXPlayEntry(link)}, 0); }

void VXBrowserViewController::playVexoUrls(const std::vector<VXPlayEntry>& urls, std::uint32_t index) {
    auto navigation = navigationController();
    // A link is played only while a browser is the top screen. One that arrives while something
    // else is on top is dropped, which also prevents two players on the stack.
    if (!navigation || !std::dynamic_pointer_cast<VXBrowserViewController>(navigation->topViewController()))
        return;
    // PLAYING means a player is open or the browser is covered, ERROR that the network or the last
    // player failed. Callers acting for the user set USER_REQUEST first to get past this test.
    if (m_nBrowserStatus == WEB_BROWSER_STATUS_PLAYING || m_nBrowserStatus == WEB_BROWSER_STATUS_ERROR)
        return;
    PlayerFactory factory;
    {
        std::lock_guard<std::mutex> guard(state().lock);
        factory = state().playerFactory;
    }
    auto screen = factory ? factory(urls, index) : defaultPlayer(urls, index);
    if (screen) {
        // Set before the loading stops and the player is pushed, so that web view callbacks that
        // follow see PLAYING and do no more than update the bar, the counters and the log.
        m_nBrowserStatus = WEB_BROWSER_STATUS_PLAYING;
        _webView->stopLoading();
        // Held weakly: the navigation stack owns the screen, and the pointer empties once that
        // screen is released.
        _pushedPlayer = screen;
        navigation->pushViewController(screen, false);
    } else {
        m_nBrowserStatus = WEB_BROWSER_STATUS_ERROR;
        CONSOLE(
            "=======WHY createPlayerViewControllerWithRecord 2 FALSE???"
            "======\n");
    }
}

void VXBrowserViewController::playNScreenStatus() {
    auto remote = NScreenCtrlViewController::sharedNScreenCtrlViewController();
    auto record = VXDownloadModel::sharedVXDownloadModel()->getRecordByURL(remote->currentUrl());
    // An address without a download record is ignored, since there is no record to carry the
    // position.
    if (!record) return;
    // The position is cut to a whole number, 12.9 to 12, and stored before the record goes to the
    // player.
    record->setPlaybackProgress(static_cast<int>(remote->currentPlaybackTime()));
    playVexoUrls({VXPlayEntry(std::static_pointer_cast<VXMediaRecord>(record))}, 0);
}

void VXBrowserViewController::notifyLoginStatusChanged(const platform::Value& object) {
    if (!object.isDictionary()) return;
    const platform::Value value = object[LoginState];
    if (!value.isString()) return;
    const std::string text = value.stringValue();
    auto items = barItems();
    // Both button states get the same image, so a press does not show the picture of the other
    // login state. Without bar items or a button nothing happens.
    auto setImage = [&](bool signedIn) {
        auto button = items ? items->vipButton() : nullptr;
        if (!button) return;
        auto image = VXImage::webButtonLogin(signedIn, false);
        button->setImage(image, platform::ControlStateNormal);
        button->setImage(image, platform::ControlStateHighlighted);
    };
    // rfind with position 0 is a prefix test: it matches only at the start, so a text that goes on
    // after the word still counts.
    if (text.rfind(LoginSucceed, 0) == 0) {
        auto user = VXIPUser::sharedVXIPUser();
        auto session = CloudStorageSession::shareInstance();
        // The account's session id and key are stored before the refresh, with an empty id if the
        // user has none.
        session->updateSession(user->szCloudSessionID.value_or(""), static_cast<std::int32_t>(user->iKey));
        session->refresh();
        setImage(true);
    } else if (text.rfind("Logout", 0) == 0) {
        // A menu opened for the signed-in account no longer fits, so it is taken away with the
        // image change.
        hidePopview();
        setImage(false);
    } else if (text.rfind("LoginFailed", 0) == 0) {
        hidePopview();
        setImage(false);
        CONSOLE("login failed??? %@\n", text);
    } else {
        CONSOLE("WHAT is it 3??? %@\n", text);
    }
}

// ---- download confirmation ----

bool VXBrowserViewController::alterUserDownloadFile(const std::optional<std::string>& url) {
    if (!url || url->empty()) return false;
    // The alert answers later through alertViewClickedButtonAtIndex, which is given only the
    // button, so the address is kept in a field until then.
    strUserInputUseAsDelayAlter = url;
    auto alert = platform::AlertView::create(VXText::localString("DownloadConfirm"), *url,
                                             weakAs<platform::AlertViewDelegate>(),
                                             VXText::localString("Cancel"), {VXText::localString("OK")});
    alert->setTag(kDownloadAlertTag);
    _downloadAlert = alert;
    alert->show();
    return true;
}

void VXBrowserViewController::alertViewClickedButtonAtIndex(platform::AlertView& alert, long buttonIndex) {
    if (alert.tag() != kDownloadAlertTag) return;
    if (buttonIndex == alert.cancelButtonIndex()) {
        CONSOLE("user cancel download file. %s", strUserInputUseAsDelayAlter.value_or(""));
        return;
    }
    if (!strUserInputUseAsDelayAlter) {
        CONSOLE(
            "=======WHY strUserInputUseAsDelayAlter 3 is NULL???"
            "======\n");
        return;
    }
    // A copy, so that a new question put meanwhile cannot change the address in use.
    const std::string address = *strUserInputUseAsDelayAlter;
    // An address that names a video file is played instead of downloaded, unless a player is
    // already on top.
    if (StringMovie::isVideoFile(address)) {
        if (!topIsPlayer()) playOne(address);
        return;
    }
    // The toast tells what happened to the task: success only when it was made.
    int error = 0;
    // On failure the task is null and error tells which text to show: -13 picks the disk-full
    // message, any other value the general one.
    auto task = VXDownloadModel::sharedVXDownloadModel()->createTaskWithURL(address, false, &error);
    if (task)
        VXToastCenter::shared()->showToast(VXText::localString("DownloadSuccess"), 1.5,
                                           VXToastCenter::Look::Success);
    else
        VXToastCenter::shared()->showToast(
            VXText::localString(error == -13 ? "DownloadFailedDiskFull" : "DownloadFailed"), 1.5,
            VXToastCenter::Look::Failure);
}

// Sorts a load error for the log and returns false for every code. The one lasting effect is in
// the -999 case, which can clear the failure counter, so the caller must count the failure before
// calling.
bool VXBrowserViewController::IsNeedAlterUser(int errorCode, const std::string& url) {
    switch (errorCode) {
        case 101:
            CONSOLE("[101|kCFSOCKSErrorUnsupportedServerVersion] url:%s\n", url);
            break;
        case 102:
            CONSOLE("==[102]== Frame load interrupted, url:%s\n", url);
            break;
        case -1000:
            CONSOLE("[-1000|kCFURLErrorBadURL] url:%s\n", url);
            break;
        case -1001:
            CONSOLE("[-1001|kCFURLErrorTimedOut] url:%s\n", url);
            break;
        case -1003:
            // One start, no finish and one failure means that the page itself failed. The second
            // test covers a page in parts, such as 3 starts = 2 finishes + 1 failure, where
            // everything has ended.
            if (m_nDidStartLoadCount <= 1 && m_nDidFinishLoadCount == 0 && m_nDidFailLoadCount == 1)
                CONSOLE("=== -1003 kCFURLErrorCannotFindHost, MAYBE HOST NOT FOUND!!! === \n");
            else if (m_nDidStartLoadCount >= 1 &&
                     m_nDidStartLoadCount == m_nDidFinishLoadCount + m_nDidFailLoadCount)
                CONSOLE("=== -1003 kCFURLErrorCannotFindHost ex, MAYBE HOST NOT FOUND!!! === \n");
            break;
        case -1004:
            CONSOLE("[-1004|kCFURLErrorCannotConnectToHost] url:%s\n", url);
            break;
        case -1005:
            CONSOLE("[-1005|kCFURLErrorNetworkConnectionLost] url:%s\n", url);
            break;
        case -1009:
            CONSOLE("[-1009|kCFURLErrorNotConnectedToInternet] url:%s\n", url);
            break;
        case -999:
            // A cancel that arrives with no start counted belongs to the load before the last
            // reset. Its failure is taken back to 0, so the sum for the new page is not off by
            // one.
            if (m_nDidStartLoadCount == 0 && m_nDidFailLoadCount >= 1) {
                CONSOLE("Maybe cancel by user. set error to ZERO. [%d=%d+%d]\n", m_nDidStartLoadCount,
                        m_nDidFinishLoadCount, m_nDidFailLoadCount);
                m_nDidFailLoadCount = 0;
            }
            break;
        default:
            CONSOLE("==[%d]== else url:%s\n", errorCode, url);
            break;
    }
    return false;
}

// ---- web view ----

bool VXBrowserViewController::webViewShouldStartLoadWithRequest(
    platform::WebView& webView, const platform::URLRequest& request,
    platform::WebViewNavigationType navigationType) {
    const std::string absolute = request.URL();
    {
        std::lock_guard<std::mutex> guard(state().lock);
        state().lastRequestUrl = absolute;
        state().currentUrl = absolute;
    }
    CONSOLE("shouldStartLoadWithRequest url:%s\n", absolute);
    const int type = static_cast<int>(navigationType);
    // A navigation of any other type ends the go-back state, so links are looked for again when
    // the page finishes.
    if (type != platform::WebViewNavigationTypeBackForward) _bWebviewGoBack = false;
    // Without network the web view may still try, and its failure comes back through the error
    // callback. Only the bookkeeping below is skipped.
    if (!checkReachability()) return true;
    ++m_nShouldStartLoadCount;

    std::string address = absolute;
    if (address.empty()) {
        // Without an address in the request, the text in the bar stands in for it.
        address = addressText().value_or("");
        CONSOLE("WHY request is NUL??\n");
    } else if (address == "about:blank" || address == "vexo://") {
        CONSOLE("WHY request is about:blank??\n");
    } else {
        // The last entry is what webViewDidFailLoadWithError takes as the failed address. Blank
        // pages are kept out, so they cannot hide the real one.
        _historyRequestUrlAddress.push_back(address);
    }

    if (auto link = vexoLinkForURL(absolute)) {
        // Replaces a PLAYING or ERROR status, with which playVexoUrls would refuse the link.
        m_nBrowserStatus = WEB_BROWSER_STATUS_USER_REQUEST;
        if (!topIsPlayer()) playOne(*link);
    } else {
        if (m_nBrowserStatus == WEB_BROWSER_STATUS_USER_REQUEST || type == 0 || type == 1 || type == 4) {
            CONSOLE("CLEAR status in shouldStartLoadWithRequest. navigationType:%d\n", type);
            processUserClickStatus();
            // Counts this request again: the reset just above has wiped the increment made
            // earlier, so the counter stands at 1.
            ++m_nShouldStartLoadCount;
        }
        // The finish and failure handlers look at a page only in this state. It has to follow the
        // reset, which sets USER_REQUEST.
        m_nBrowserStatus = WEB_BROWSER_STATUS_REQUESTING;
        CONSOLE("shouldStartLoadWithRequest - navigationType:%d\n", type);
    }
    // Only followed links enter the history here; typed addresses and moves back or forward come
    // with other navigation types.
    if (type == platform::WebViewNavigationTypeLinkClicked) {
        const std::string title = webView.stringByEvaluatingJavaScriptFromString("document.title");
        _browseHistoryViewController->addItemWithName(title, address);
    }
    return true;
}

void VXBrowserViewController::webViewDidStartLoad(platform::WebView& webView) {
    // The old timer is stopped first, so no more than one runs however many parts of a page start
    // loading.
    if (_loadUrlTimeoutTimer) _loadUrlTimeoutTimer->invalidate();
    // The time-out has no action: slow pages keep loading.
    _loadUrlTimeoutTimer = platform::Timer::scheduledTimer(60, false, [](platform::Timer&) {});
    const std::string url = webView.request().URL();
    VXLOG(8, "webView url:%@", url);
    // One page can start several loads, for instance for its frames, so starts are counted rather
    // than noted with a flag.
    ++m_nDidStartLoadCount;
    if (auto items = barItems()) items->setLoading(true);
    if (url.empty()) CONSOLE("WHY webViewDidStartLoad is NULL??\n");
    synButtonsStatus(7);
    if (m_nBrowserStatus == WEB_BROWSER_STATUS_REQUESTING)
        CONSOLE("webViewDidStartLoad:[%d=%d+%d]\n", m_nDidStartLoadCount, m_nDidFinishLoadCount,
                m_nDidFailLoadCount);
    else
        CONSOLE("webViewDidStartLoad:[%d=%d+%d], but m_nBrowserStatus=%d\n", m_nDidStartLoadCount,
                m_nDidFinishLoadCount, m_nDidFailLoadCount, m_nBrowserStatus);
}

void VXBrowserViewController::webViewDidFinishLoad(platform::WebView& webView) {
    if (_loadUrlTimeoutTimer) _loadUrlTimeoutTimer->invalidate();
    _loadUrlTimeoutTimer.reset();
    platform::Application::sharedApplication()->setNetworkActivityIndicatorVisible(false);
    ++m_nDidFinishLoadCount;
    // Loading goes on while starts exceed ends: with 3 starts, 2 finishes and no failure 3 > 2
    // holds, and the third finish makes it 3 > 3 and ends it.
    if (auto items = barItems())
        items->setLoading(m_nDidStartLoadCount > m_nDidFinishLoadCount + m_nDidFailLoadCount);
    synButtonsStatus(7);
    // The page is read only when it was asked for as a page. In the PLAYING state a player has
    // taken over, and looking for links again could only disturb it.
    if (m_nBrowserStatus == WEB_BROWSER_STATUS_REQUESTING) {
        const std::string charset = webView.stringByEvaluatingJavaScriptFromString("document.characterSet");
        const std::string encodingName = StringURL::htmlContentStringEncoding(charset);
        const std::string html =
            webView.stringByEvaluatingJavaScriptFromString("document.documentElement.innerHTML");
        CONSOLE("webViewDidFinishLoad:[%d=%d+%d]\n", m_nDidStartLoadCount, m_nDidFinishLoadCount,
                m_nDidFailLoadCount);
        const std::string loaded = webView.request().URL();
        if (loaded.size() > 7 && loaded != "about:blank") {
            const std::string field = addressText().value_or("");
            // The comparison ignores case, so a text that differs only in capitals stays as the
            // user typed it. After a redirect the field takes the final address.
            if (field.empty() || lower(field) != lower(loaded)) setTextFieldURL(loaded);
        }
        // After going back the page is not searched. Otherwise a page whose links had opened the
        // player would open it again on every return.
        if (!_bWebviewGoBack) {
            // The encoding number the detector takes: 4 for UTF-8, else the GB family's.
            const unsigned encoding = encodingName == "UTF-8" ? 4u : 0x80000632u;
            detectLinksInPage(html, loaded, encoding);
        }
    } else if (m_nBrowserStatus == WEB_BROWSER_STATUS_PLAYING) {
        CONSOLE("webViewDidFinishLoad[%d=%d+%d], but WEB_BROWSER_STATUS_PLAYING, maybe turn to play.\n",
                m_nDidStartLoadCount, m_nDidFinishLoadCount, m_nDidFailLoadCount);
    } else {
        CONSOLE("webViewDidFinishLoad, but m_nBrowserStatus=%d\n", m_nBrowserStatus);
    }
}

// The answer may come late, so it is posted to the main loop and finds the screen through a weak
// pointer. By then the user may have moved on, and playVexoUrls checks the top screen and the
// status again. An empty result posts nothing.
void VXBrowserViewController::detectLinksInPage(const std::string& html, const std::string& url,
                                                unsigned encoding) {
    std::weak_ptr<VXBrowserViewController> weak = self();
    VXLinkDetector::detectWithHTML(html, url, encoding,
                                   [weak](const std::vector<std::string>& links, std::uint32_t index) {
                                       if (links.empty()) return;
                                       platform::RunLoop::main().post([weak, links, index] {
                                           auto s = weak.lock();
                                           if (!s) return;
                                           s->playVexoUrls({links.begin(), links.end()}, index);
                                       });
                                   });
}

void VXBrowserViewController::webViewDidFailLoadWithError(platform::WebView&, const platform::Error& error) {
    if (_loadUrlTimeoutTimer) _loadUrlTimeoutTimer->invalidate();
    _loadUrlTimeoutTimer.reset();
    // Counted before the loading mark is worked out and before IsNeedAlterUser, which reads this
    // counter and may set it back to 0.
    ++m_nDidFailLoadCount;
    if (auto items = barItems())
        items->setLoading(m_nDidStartLoadCount > m_nDidFinishLoadCount + m_nDidFailLoadCount);
    synButtonsStatus(7);
    // The latest address noted by webViewShouldStartLoadWithRequest stands for the failed one, and
    // it is empty if none was noted yet.
    const std::string address =
        _historyRequestUrlAddress.empty() ? std::string() : _historyRequestUrlAddress.back();
    IsNeedAlterUser(error.code, address);
    if (m_nBrowserStatus == WEB_BROWSER_STATUS_REQUESTING) {
        // The web view breaks off with this code when it will not show the content as a page. The
        // address is then taken as a file: one with a download record is played, another is
        // offered for download.
        if (error.code == platform::WebKitErrorFrameLoadInterruptedByPolicyChange) {
            if (VXDownloadModel::sharedVXDownloadModel()->getRecordByURL(address)) {
                if (!topIsPlayer()) playOne(address);
            } else {
                alterUserDownloadFile(address);
            }
        }
        CONSOLE(error.code == 101 ? "didFailLoadWithError t 101:[%d=%d+%d] error:%d, %s\n"
                                  : "didFailLoadWithError z:[%d=%d+%d] error:%d, %s\n",
                m_nDidStartLoadCount, m_nDidFinishLoadCount, m_nDidFailLoadCount, error.code,
                error.description);
    } else if (m_nBrowserStatus == WEB_BROWSER_STATUS_PLAYING) {
        CONSOLE(
            "didFailLoadWithError y [%d=%d+%d], but WEB_BROWSER_STATUS_PLAYING, maybe turn to play. "
            "error:%d, %s\n",
            m_nDidStartLoadCount, m_nDidFinishLoadCount, m_nDidFailLoadCount, error.code, error.description);
    } else {
        CONSOLE("didFailLoadWithError x, but m_nBrowserStatus=%d. error:%d, %s\n", m_nBrowserStatus,
                error.code, error.description);
    }
    platform::Application::sharedApplication()->setNetworkActivityIndicatorVisible(false);
    synButtonsStatus(7);
    // Run for its effect on the message: a failure caused by a lost connection puts the no-network
    // picture up.
    checkReachability();
}

// ---- text input ----

bool VXBrowserViewController::textFieldShouldBeginEditing(platform::TextField&) {
    setupNaviBarWithType(kNaviBarEnterURL);
    return true;
}

void VXBrowserViewController::textFieldDidBeginEditing(platform::TextField&) {
    // Normally the mode is already set by textFieldShouldBeginEditing, and the call then returns
    // at once.
    setupNaviBarWithType(kNaviBarEnterURL);
    showBrowseHistory();
}

void VXBrowserViewController::textFieldDidEndEditing(platform::TextField&) {
    setupNaviBarWithType(kNaviBarNormal);
}

bool VXBrowserViewController::textFieldShouldChangeCharactersInRange(platform::TextField& field,
                                                                     platform::Utf16Range,
                                                                     const std::string&) {
    _browseHistoryViewController->filterWithString(field.text());
    return true;
}

void VXBrowserViewController::searchBarTextDidBeginEditing(platform::SearchBar&) {
    setupNaviBarWithType(kNaviBarSearch);
}

void VXBrowserViewController::searchBarTextDidEndEditing(platform::SearchBar&) {
    setupNaviBarWithType(kNaviBarNormal);
}

void VXBrowserViewController::searchBarCancelButtonClicked(platform::SearchBar&) { dismissViewController(); }

bool VXBrowserViewController::textFieldShouldReturn(platform::TextField& field) {
    dismissViewController();
    // Ending the edit leads to textFieldDidEndEditing, which brings the normal bar back.
    field.resignFirstResponder();
    std::string input = field.text();
    if (input == "#*tarn#")
        platform::NotificationCenter::defaultCenter()->postNotificationName(VXNoti_ShowVersionInfo);
    // The tests run from special to general: a link for the player, an address with a download
    // record, then a web address. The first match ends the method.
    if (auto link = vexoLinkForURL(addressText().value_or(input))) {
        {
            std::lock_guard<std::mutex> guard(state().lock);
            state().lastRequestUrl = input;
            state().currentUrl = input;
        }
        // Clears a PLAYING or ERROR status, or playVexoUrls would drop the link.
        m_nBrowserStatus = WEB_BROWSER_STATUS_USER_REQUEST;
        playOne(*link);
        return true;
    }
    if (VXDownloadModel::sharedVXDownloadModel()->getRecordByURL(input)) {
        if (!topIsPlayer()) playOne(input);
        return true;
    }
    if (input.find("//") == std::string::npos && input.find('\\') == std::string::npos) {
        input = platform::stringWithFormat("http://%@", input);
        setTextFieldURL(input);
    }
    if (!checkReachability()) return true;
    if (validURL(input)) {
        processUserClickStatus();
        _webView->loadRequest(platform::URLRequest::requestWithURL(input));
    } else {
        // What does not parse as a URL is offered as a download. No page load starts, so the
        // loading mark is taken off by hand.
        alterUserDownloadFile(input);
        if (auto items = barItems()) items->setLoading(false);
    }
    return true;
}

bool VXBrowserViewController::canBeHomeUrl(const std::string& url) {
    return url.size() > 7 && url != "about:blank";
}

// The three bytes are the UTF-8 form of U+3000, the wide space of Chinese and Japanese input. As a
// plain space it separates keywords like any other.
std::string VXBrowserViewController::keywordForSearchText(const std::string& text) {
    return replaceAll(text, "\xE3\x80\x80", " ");
}

void VXBrowserViewController::searchBarSearchButtonClicked(platform::SearchBar& bar) {
    const std::string text = bar.text();
    const std::string address = searchURL4Keyword(keywordForSearchText(text));
    setTextFieldURL(address);
    if (!checkReachability()) return;
    processUserClickStatus();
    UIWebViewAdditions::loadWithUrlString(*_webView, address);
    // The words as typed are stored, not the address, so picking them later builds an address from
    // the settings of that time.
    if (_recentSearchController) _recentSearchController->addToRecentSearches(text);
    bar.resignFirstResponder();
    setupNaviBarWithType(kNaviBarNormal);
}

void VXBrowserViewController::searchBarTextDidChange(platform::SearchBar&, const std::string& text) {
    if (!_recentSearchController) return;
    _recentSearchController->filterResultsUsingString(text);
    // The list is opened only if some earlier search still matches, so no empty list covers the
    // page.
    if (!_recentSearchController->displayedRecentSearches().empty()) showSearchHistory();
}

void VXBrowserViewController::recentSearchesControllerDidSelectString(RecentSearchesController&,
                                                                      const std::string& text) {
    if (!checkReachability()) return;
    if (text.empty()) return;
    setTextFieldURL(text);
    dismissViewController();
    // The address is built anew from the stored words, so it follows the present cookies and
    // search template.
    const std::string address = searchURL4Keyword(keywordForSearchText(text));
    setTextFieldURL(address);
    processUserClickStatus();
    UIWebViewAdditions::loadWithUrlString(*_webView, address);
    hidePopview();
    setupNaviBarWithType(kNaviBarNormal);
}

// Builds the search address in one of two ways. If both cookies of the search site are set and the
// first unescapes to a web address, that address is the prefix and the encoded keyword is put
// behind it. In every other case the keyword goes into the template from the settings.
std::string VXBrowserViewController::searchURL4Keyword(const std::string& keyword) {
    std::string slink, engine;
    for (const auto& cookie : platform::HTTPCookieStorage::sharedHTTPCookieStorage()->cookiesForURL(
             VXBrowserSettings::searchSiteUrl())) {
        if (cookie.name() == "slink") slink = cookie.value();
        if (cookie.name() == "s_engine") engine = cookie.value();
        // Both values are needed, so the loop can stop as soon as it has them.
        if (!slink.empty() && !engine.empty()) break;
    }
    std::string result;
    std::optional<std::string> prefix;
    if (!slink.empty() && !engine.empty()) {
        // Only a web address serves as the prefix: a cookie value is outside input.
        prefix = platform::replacePercentEscapes(slink);
        // Text that cannot be unescaped leaves no prefix, and the template is used.
        if (prefix) {
            auto url = platform::URL::URLWithString(*prefix);
            // The scheme is compared in lower case, so "HTTP" passes, while a text that is no URL
            // gives an empty scheme and is refused.
            const std::string scheme = url ? lower(url->scheme()) : std::string();
            if (scheme != "http" && scheme != "https") prefix.reset();
        }
    }
    if (prefix) {
        const auto keys = VXBrowserSettings::gb2312EngineKeys();
        std::optional<std::string> encoded;
        // Engines on this list get the keyword through the Chinese-word conversion. If it gives no
        // result, or the engine is not listed, the plain URL encoding below is used.
        if (std::find(keys.begin(), keys.end(), engine) != keys.end())
            encoded = StringCodeConvert::urlContainChineseWord(keyword);
        result = *prefix + encoded.value_or(StringURL::urlencode(keyword));
    } else {
        auto encoded = StringCodeConvert::urlContainChineseWord(keyword);
        // Plain replacement instead of a format call leaves other percent signs in the template
        // alone: "%20" stays "%20". A template without the marker gives the same address for any
        // keyword.
        result = replaceAll(VXBrowserSettings::searchTemplate(), "%@",
                            encoded.value_or(StringURL::urlencode(keyword)));
    }
    VXLOG(8, "retVal:%@\n", result);
    return result;
}

// ---- tags and navigation ----

void VXBrowserViewController::toolbarItemButtonAction(VXIEToolBarItem&, long tag) { buttonAction(tag); }

// The tag is compared as a whole and not bit by bit, so 3 does nothing rather than going back and
// forward. Unknown tags are ignored.
void VXBrowserViewController::buttonAction(long tag) {
    switch (tag) {
        case 1:
            webViewGoBack();
            break;
        case 2:
            webViewGoForward();
            break;
        case 4:
            showBookmarks();
            break;
        case 8:
            webViewReload();
            break;
        case 16:
            webViewStop();
            break;
        case 32:
            showActionSheet();
            break;
        case 64:
            showAddBookmark();
            break;
        case 100:
            dissMoreButton();
            break;
        case 128:
            goHome();
            break;
        case 1024:
            showMoreButtons();
            break;
        case 2048:
            browserDownload();
            break;
        case 4096:
            browserSetup();
            break;
        case 8192:
            setupNaviBarWithType(kNaviBarNormal);
            break;
        case 16384:
            // The program ends with status 0 the orderly way, as when its window closes: the main loop
            // stops and what the program holds is saved on the way out.
            platform::RunLoop::main().stop();
            break;
        case 32768:
            lockPortrait();
            break;
        case 65536:
            vipLogin();
            break;
        default:
            break;
    }
}

void VXBrowserViewController::webViewGoBack() {
    if (!checkReachability()) return;
    processUserClickStatus();
    // Has to follow the reset, which leaves USER_REQUEST behind; the finish handler reads a page
    // only in the REQUESTING state.
    m_nBrowserStatus = WEB_BROWSER_STATUS_REQUESTING;
    // Set before the web view moves, as its callbacks can follow at once. webViewDidFinishLoad
    // then leaves the page unsearched.
    _bWebviewGoBack = true;
    _webView->goBack();
    synButtonsStatus(7);
}

void VXBrowserViewController::webViewGoForward() {
    if (!checkReachability()) return;
    processUserClickStatus();
    m_nBrowserStatus = WEB_BROWSER_STATUS_REQUESTING;
    _webView->goForward();
    // Moving forward has the same navigation type as moving back, so
    // webViewShouldStartLoadWithRequest does not clear the flag and it is done here.
    _bWebviewGoBack = false;
    synButtonsStatus(7);
}

void VXBrowserViewController::webViewReload() {
    _bWebviewGoBack = false;
    if (!checkReachability()) return;
    // Reload goes by the text in the bar and not by the page on show, so an address that was
    // edited or failed before is tried. An empty bar only refreshes the buttons.
    const std::string text = addressText().value_or("");
    if (!text.empty()) {
        // The same order as in textFieldShouldReturn: link, download record, web address, and a
        // download offer for what is left.
        if (auto link = vexoLinkForURL(text)) {
            {
                std::lock_guard<std::mutex> guard(state().lock);
                state().lastRequestUrl = text;
                state().currentUrl = text;
            }
            // A repeated request by the user has to get past the PLAYING and ERROR check in
            // playVexoUrls.
            m_nBrowserStatus = WEB_BROWSER_STATUS_USER_REQUEST;
            playOne(*link);
        } else if (VXDownloadModel::sharedVXDownloadModel()->getRecordByURL(text)) {
            if (!topIsPlayer()) playOne(text);
        } else if (validURL(UIWebViewAdditions::urlStringForLoading(text))) {
            if (auto items = barItems()) items->setLoading(true);
            processUserClickStatus();
            UIWebViewAdditions::loadWithUrlString(*_webView, text);
        } else {
            alterUserDownloadFile(text);
            if (auto items = barItems()) items->setLoading(false);
        }
    }
    synButtonsStatus(7);
}

void VXBrowserViewController::webViewStop() {
    if (auto items = barItems()) items->setLoading(false);
    processUserClickStatus();
    // Overrides the USER_REQUEST from the line above and comes before stopLoading. The failure
    // that a cancel reports then falls into the branch that only logs, and with no start counted
    // IsNeedAlterUser sets its count back to 0.
    m_nBrowserStatus = WEB_BROWSER_STATUS_IDLE;
    _webView->stopLoading();
    _bWebviewGoBack = false;
}

void VXBrowserViewController::goHome() {
    if (!checkReachability()) return;
    const platform::Value home = VXPreferencesSetup().webHomeUrl();
    const std::string homeText = home.isString() ? home.stringValue() : std::string();
    // An empty or unusable setting gives the default page, as at the first appearance.
    const std::string address = homeText.empty() ? VXBrowserSettings::defaultHomeUrl() : homeText;
    setTextFieldURL(address);
    processUserClickStatus();
    // The address stays in the bar even if it does not parse and nothing is loaded.
    if (validURL(address)) _webView->loadRequest(platform::URLRequest::requestWithURL(address));
    synButtonsStatus(7);
}

void VXBrowserViewController::browserDownload() {
    ScreenFactory factory;
    {
        std::lock_guard<std::mutex> guard(state().lock);
        // Copied under the lock and called after it, so the factory may itself use the class-wide
        // setters.
        factory = state().downloadFactory;
    }
    if (!factory)
        factory = [] {
            return std::static_pointer_cast<platform::ViewController>(
                VXBroserDownloadViewController::sharedVXBroserDownloadViewController());
        };
    auto screen = factory();
    // A factory may decline by giving no screen, and then nothing is presented.
    if (!screen) return;
    screen->setTitle(VXText::localString("DownloadManager"));
    // Wrapped in a navigation controller of its own, whose bar shows the title set above.
    presentViewController(platform::NavigationController::create(screen), true);
}

void VXBrowserViewController::browserSetup() {
    ScreenFactory factory;
    {
        std::lock_guard<std::mutex> guard(state().lock);
        factory = state().setupFactory;
    }
    if (!factory)
        factory = [] {
            return std::static_pointer_cast<platform::ViewController>(VXSetupViewController::create());
        };
    // The factory is handed over and not a finished screen, so creating the screen is left to the
    // presenting call.
    VXIPViewController::presentModalViewControllerWithClass(factory, *this);
}

void VXBrowserViewController::didSelectUrl(const std::string& url) {
    if (!checkReachability()) return;
    // The covering screen goes before the load. Without network the method has already returned,
    // and that screen stays open.
    dismissViewController();
    setTextFieldURL(url);
    processUserClickStatus();
    loadAddressFieldText();
}

void VXBrowserViewController::browseHistoryViewControllerDidSelectedURL(VXBrowseHistoryViewController&,
                                                                        const std::string& url) {
    hidePopview();
    // Loaded straight from the entry, past the address field; webViewDidFinishLoad puts the final
    // address there.
    if (validURL(url)) _webView->loadRequest(platform::URLRequest::requestWithURL(url));
}

// ---- page menu, account sheet, bookmark form ----

void VXBrowserViewController::actionSheetDidDismissWithButtonIndex(platform::ActionSheet& sheet,
                                                                   long buttonIndex) {
    // Two sheets report here: tag 1 is the account sheet, and any other is handled as the page
    // menu. The return keeps an account choice from being read as a page choice.
    if (sheet.tag() == 1) {
        switch (buttonIndex) {
            case 0:
                VXIPViewController::presentCloundStorage(*this);
                break;
            case 1:
                VXIPViewController::presentUserInforamtion(*this);
                break;
            case 2:
                VXIPViewController::logoutVIP();
                break;
            default:
                break;
        }
        return;
    }
    // Taken from the web view, since the text in the bar may have been edited and no longer name
    // the page on show.
    const std::string current = _webView->request().URL();
    switch (buttonIndex) {
        case 0:
            if (current == "about:blank")
                VXShowAlert(VXText::localString("AddFailed"));
            else
                showAddBookmark();
            break;
        case 1:
            // A blank page or a bare scheme is refused with a toast, and the stored home page
            // stays as it was.
            if (canBeHomeUrl(current)) {
                VXPreferencesSetup setup;
                setup.setWebHomeUrl(platform::Value(current));
                setup.save();
                VXToastCenter::shared()->showToast(VXText::localString("SetHomeUrlSuccess"), true);
            } else {
                VXToastCenter::shared()->showToast(VXText::localString("SetHomeUrlFail"), false);
            }
            break;
        case 2: {
            VXPreferencesSetup setup;
            // The default address is written out as the setting, so goHome then finds it as a
            // stored text.
            setup.setWebHomeUrl(platform::Value(VXBrowserSettings::defaultHomeUrl()));
            setup.save();
            VXToastCenter::shared()->showToast(VXText::localString("SetDefaultHomeUrl"), true);
            break;
        }
        default:
            break;
    }
}

std::shared_ptr<platform::NavigationController> VXBrowserViewController::addBookmarkNaviContoller() {
    // The form is made once and used again, so its delegate and mode are set only here.
    if (!_addBookmarkViewContoller) {
        _addBookmarkViewContoller = VXAddBookmarkViewController::create();
        if (VXIsPad()) _addBookmarkViewContoller->setIsMark(true);
        _addBookmarkViewContoller->setAddDelegate(weakAs<VXAddBookmarkViewControllerDelegate>());
    }
    // Refreshed at every call, or the reused form would show the title and address of the page it
    // was opened for before.
    _addBookmarkViewContoller->setName(_webView->stringByEvaluatingJavaScriptFromString("document.title"),
                                       _webView->request().URL());
    // The form gets a new navigation controller each time, so the tint has to be set again.
    auto navigation = platform::NavigationController::create(_addBookmarkViewContoller);
    navigation->navigationBar()->setTintColor(platform::Color::blackColor());
    return navigation;
}

// A failure is reported with the text for an existing bookmark. The form is closed in both cases,
// so after a failure the user has to open it again.
void VXBrowserViewController::addBookmarkViewControllerSaveSuccess(bool success) {
    if (success)
        VXToastCenter::shared()->showToast(VXText::addSuccess(), 2.0, VXToastCenter::Look::Success);
    else
        VXToastCenter::shared()->showToast(VXText::localString("AddFailedDueToExist"), 2.0,
                                           VXToastCenter::Look::Failure);
    synButtonsStatus(4);
    dismissViewController();
}

void VXBrowserViewController::addBookmarkViewControllerDidCancel() { dismissViewController(); }

}  // namespace vexo

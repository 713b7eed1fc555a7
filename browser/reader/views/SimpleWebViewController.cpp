/*
 * Runs a modal web page from opening to closing. The address has to be set before viewDidLoad,
 * which sizes the web view, raises the overlay and starts the load. The load callbacks take the
 * overlay down, refresh the history buttons and either show the document's title or raise an alert
 * whose button closes the page. Rotation is governed by orientationLock, shared by all instances,
 * together with the fixed orientation held by LMPluginBridge.
 */
#include "browser/reader/views/SimpleWebViewController.h"

#include "browser/reader/views/SimpleWebViewButtonView.h"
#include "browser/shell/utilities/BusyViewController.h"
#include "browser/tabs/LMPluginBridge.h"
#include "platform/base/AsciiText.h"
#include "platform/base/PercentEscape.h"
#include "platform/base/URL.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/URLError.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"

namespace browser {
namespace {

std::string localized(const std::string& key) { return platform::Bundle::mainBundle()->localizedStringForKey(key); }

constexpr int kCancelled = -999;

// Shared by every in-reader web page; main thread only.
bool orientationLock = false;

}  // namespace

bool SimpleWebViewController::orientationLocked() { return orientationLock; }

std::shared_ptr<SimpleWebViewController> SimpleWebViewController::create() {
    auto controller = make<SimpleWebViewController>();
    controller->init();
    return controller;
}

SimpleWebViewController::SimpleWebViewController() = default;

// The web view is handed out by vWeb() and may outlive the controller, so its load is stopped and
// its delegate cleared here.
SimpleWebViewController::~SimpleWebViewController() {
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    if (_vWeb) {
        _vWeb->stopLoading();
        _vWeb->setDelegate({});
    }
}

void SimpleWebViewController::init() {
    // The handlers below are stored in objects this controller owns; capturing it weakly avoids a
    // cycle that would keep it alive for good.
    std::weak_ptr<SimpleWebViewController> weak =
        std::static_pointer_cast<SimpleWebViewController>(shared_from_this());
    navigationItem()->setRightBarButtonItem(platform::BarButtonItem::create(
        localized("KLRSSDetail_Close"), platform::BarButtonItemStyle::Plain, [weak](platform::BarButtonItem&) {
            if (auto self = weak.lock()) self->OnCloseButtonClicked();
        }));
    _busyViewController = BusyViewController::create();
    // Wide enough for both history buttons, which take up 106 of the 110 points.
    _buttonView = SimpleWebViewButtonView::create({0, 0, 110, 44});
    _buttonView->backwordButton()->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto self = weak.lock()) self->OnBackwordButtonClicked();
        },
        platform::ControlEventTouchUpInside);
    _buttonView->forwordButton()->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto self = weak.lock()) self->OnForwordButtonClicked();
        },
        platform::ControlEventTouchUpInside);
    // There is no history yet; updateHistoryButtons sets the real state once a load has finished
    // or failed.
    _buttonView->backwordButton()->setEnabled(false);
    _buttonView->forwordButton()->setEnabled(false);
    navigationItem()->setLeftBarButtonItem(platform::BarButtonItem::create(_buttonView));
    auto center = platform::NotificationCenter::defaultCenter();
    // Passing this as the owner is what lets the destructor remove both observers in one call.
    center->addObserver(
        platform::ApplicationWillEnterForegroundNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->willEnterForgound();
        },
        this);
    center->addObserver(
        platform::ApplicationDidBecomeActiveNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->didBecameActive();
        },
        this);
}

// An address that has a scheme is returned untouched, without escaping. One that does not parse or
// has no scheme gets the prefix first, and the joined string is then escaped as a whole.
std::string SimpleWebViewController::addressToLoad(const std::string& url) {
    auto parsed = platform::URL::URLWithString(url);
    if (parsed && !parsed->scheme().empty()) return url;
    return platform::addPercentEscapes("http://" + url);
}

void SimpleWebViewController::viewDidLoad() {
    _vWeb = platform::WebView::create();
    _vWeb->setScalesPageToFit(true);
    _vWeb->setDelegate(std::dynamic_pointer_cast<platform::WebViewDelegate>(shared_from_this()));
    view()->addSubview(_vWeb);
    const platform::Size size = view()->bounds().size;
    const bool landscape = platform::isLandscape(interfaceOrientation());
    // The frame follows the interface orientation and not the shape of the bounds, which may still
    // be upright at this point: bounds of 320 by 480 in landscape give a web view of 480 by 320.
    const double shorter = std::min(size.width, size.height);
    const double longer = std::max(size.width, size.height);
    _vWeb->setFrame(landscape ? platform::Rect(0, 0, longer, shorter) : platform::Rect(0, 0, shorter, longer));
    // The raw address serves as the title until a page has loaded and supplies its own.
    navigationItem()->setTitle(_url);
    // Needs the web view created and its frame set, since the overlay is measured from that frame.
    showBusyView();
    // Reset because the view can be loaded again after viewDidUnload, and the new web view starts
    // without a page.
    _loadComplete = false;
    orientationLock = true;
    // Last: a load the web view refuses or fails at once reports before this returns, and its report must
    // find the overlay up to take it down.
    _vWeb->loadRequest(platform::URLRequest(addressToLoad(_url)));
}

// The pointer is reset last, so a callback raised by stopLoading still finds the web view.
// Afterwards the history button handlers see null and just disable their button, and a later
// viewDidLoad builds a new web view.
void SimpleWebViewController::viewDidUnload() {
    if (!_vWeb) return;
    _vWeb->stopLoading();
    _vWeb->setDelegate({});
    _vWeb->removeFromSuperview();
    _vWeb.reset();
}

void SimpleWebViewController::showBusyView() {
    const platform::Rect web = _vWeb->frame();
    // A web view wider than high gets a shifted overlay: 480 by 320 gives origin (-20, -30) and
    // size 480 by 315. An upright or square one is covered exactly.
    const platform::Rect over = web.size.width > web.size.height
                                    ? platform::Rect(-20, -30, web.size.width, web.size.height - 5)
                                    : platform::Rect(0, 0, web.size.width, web.size.height);
    _busyViewController->showOnView(_vWeb, over, localized("loading..."));
}

void SimpleWebViewController::hideBusyView() { _busyViewController->hide(); }

void SimpleWebViewController::OnCloseButtonClicked() {
    hideBusyView();
    dismissModalViewControllerAnimated(true);
}

// Uses _vWeb unchecked, so call it just while the web view exists, as the load callbacks do.
void SimpleWebViewController::updateHistoryButtons() {
    _buttonView->backwordButton()->setEnabled(_vWeb->canGoBack());
    _buttonView->forwordButton()->setEnabled(_vWeb->canGoForward());
}

// Enabled state is refreshed by load callbacks and may be out of date when tapped, so the history
// is asked again; with nothing to go back to, the button turns itself off.
void SimpleWebViewController::OnBackwordButtonClicked() {
    if (_vWeb && _vWeb->canGoBack())
        _vWeb->goBack();
    else
        _buttonView->backwordButton()->setEnabled(false);
}

void SimpleWebViewController::OnForwordButtonClicked() {
    if (_vWeb && _vWeb->canGoForward())
        _vWeb->goForward();
    else
        _buttonView->forwordButton()->setEnabled(false);
}

bool SimpleWebViewController::webViewShouldStartLoadWithRequest(platform::WebView&,
                                                                const platform::URLRequest& request,
                                                                platform::WebViewNavigationType) {
    auto url = platform::URL::URLWithString(request.URL());
    // An address that does not parse counts as having no scheme and so goes on to load.
    const std::string scheme = url ? url->scheme() : std::string();
    // A prefix test on the lowercased scheme, so "itms-apps" and "ITMS" match as well as "itms".
    if (platform::asciiLower(scheme).rfind("itms", 0) == 0) {
        platform::Application::sharedApplication()->openURL(request.URL());
        // A store address as the page's own first address: nothing will load, so "loading..." goes.
        if (!_loadComplete && _vWeb && !_vWeb->isLoading()) hideBusyView();
        return false;
    }
    // Everything else loads; an address the page engine cannot show fails its load and is reported.
    return true;
}

// The first finished load sets _loadComplete for the life of this web view; from then on
// webViewDidFailLoadWithError drops the overlay and reports nothing more.
void SimpleWebViewController::webViewDidFinishLoad(platform::WebView& webView) {
    updateHistoryButtons();
    hideBusyView();
    setTitle(webView.stringByEvaluatingJavaScriptFromString("document.title"));
    _loadComplete = true;
}

void SimpleWebViewController::webViewDidFailLoadWithError(platform::WebView&, const platform::Error& error) {
    // Comes before every early return, so that no kind of failure leaves the overlay up.
    hideBusyView();
    // Once a page has been shown, a failed later load leaves it in place without an alert.
    if (_loadComplete) return;
    // A cancelled load and one a refused link interrupted are no failures. A secure connection that failed
    // (-1200) before anything loaded is reported: the page would otherwise stay blank.
    if (error.code == kCancelled) return;
    if (error.domain == platform::WebKitErrorDomain &&
        error.code == platform::WebKitErrorFrameLoadInterruptedByPolicyChange)
        return;
    updateHistoryButtons();
    if (_isShowAlertError) return;
    // Set before the alert is shown and not cleared here, so further failures stay silent. An
    // owner can set it beforehand to suppress the alert altogether.
    _isShowAlertError = true;
    auto alert = platform::AlertView::create(localized("Oru All AlertTitle"), localized("request error"),
                                             std::dynamic_pointer_cast<platform::AlertViewDelegate>(shared_from_this()),
                                             localized("OK"));
    alert->show();
}

// The button index is ignored: whichever button is pressed, the page closes.
void SimpleWebViewController::alertViewClickedButtonAtIndex(platform::AlertView&, long) { OnCloseButtonClicked(); }

// ---------------------------------------------------------------- orientation

void SimpleWebViewController::didBecameActive() {
    auto bridge = LMPluginBridge::sharedInstance();
    const int device = static_cast<int>(platform::Device::currentDevice()->orientation());
    // With no known device orientation, the status bar's orientation becomes the fixed one.
    if (device == 0) {
        bridge->setFixedOrientation(
            static_cast<int>(platform::Application::sharedApplication()->statusBarOrientation()));
        orientationLock = true;
    } else if (bridge->fixedOrientation() == 0) {
        bridge->setFixedOrientation(device);
        orientationLock = true;
    } else if (device == bridge->fixedOrientation()) {
        orientationLock = true;
    } else {
        // One turn to the device is allowed; the rotation then locks to it. A device lying flat, or a page
        // not on screen, cannot turn, so the lock stays as it is.
        orientationLock = false;
        auto window = isViewLoaded() ? view()->window() : nullptr;
        // The device's portrait and landscape values name the interface orientation of the same number.
        const bool turnable = device >= 1 && device <= 4;
        // The lock has to be open before this call, because both orientation queries consult it
        // and would refuse the turn. With 1 fixed and the device at 3, a true result leaves
        // closing the lock to didRotateFromInterfaceOrientation; otherwise it is closed again just
        // below.
        if (turnable && window &&
            platform::ViewController::rotateWindow(*window,
                                                   static_cast<platform::InterfaceOrientation>(device)))
            return;
        orientationLock = true;
    }
}

// Besides answering, it refits the web view each time it is asked. Under the lock just the fixed
// orientation is accepted, unless the bridge allows rotating.
bool SimpleWebViewController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) {
    layoutWebView();
    auto bridge = LMPluginBridge::sharedInstance();
    if (!orientationLock || bridge->allowsRotating()) return true;
    return static_cast<int>(o) == bridge->fixedOrientation();
}

unsigned SimpleWebViewController::supportedInterfaceOrientations() {
    auto bridge = LMPluginBridge::sharedInstance();
    // The mask has one bit per orientation number: 30 is bits 1 to 4, so all four are allowed. A
    // lock on 3 gives 1 << 3 = 8, and a fixed value outside 1 to 4 falls back to 30.
    if (!orientationLock || bridge->allowsRotating()) return 30;
    const int locked = bridge->fixedOrientation();
    return locked >= 1 && locked <= 4 ? 1u << locked : 30u;
}

void SimpleWebViewController::willAnimateRotationToInterfaceOrientation(platform::InterfaceOrientation,
                                                                        double) {
    layoutWebView();
}

void SimpleWebViewController::layoutWebView() {
    // Rotation callbacks can arrive before the view is loaded or after the web view was dropped.
    if (!_vWeb || !isViewLoaded()) return;
    const platform::Size size = view()->bounds().size;
    _vWeb->setFrame(platform::Rect(0, 0, size.width, size.height));
    _busyViewController->changeFrame(_vWeb->frame());
}

void SimpleWebViewController::didRotateFromInterfaceOrientation(platform::InterfaceOrientation) {
    // Under the lock the fixed orientation must not change. Getting past this line means the lock
    // was open, as didBecameActive leaves it for its one turn, which is now closed and recorded.
    if (orientationLock) return;
    orientationLock = true;
    LMPluginBridge::sharedInstance()->setFixedOrientation(
        static_cast<int>(platform::Device::currentDevice()->orientation()));
}

}  // namespace browser

/*
 * Adds tab behaviour to KSWebView: it passes progress, layout, location, load, close and badge
 * events to a delegate, drops the page's drawing while the view is hidden or asleep, and describes
 * the element under a point. Many engine calls go through perform, which asks LMPAPIHelper about a
 * numbered place and skips the call when that place is unavailable. willShow and onHide share a
 * delayed clean-up tracked by _hideTask and _pendingHide. Deferred callbacks hold the view weakly,
 * except those of safelyRelease, which keep it alive.
 */
#include "browser/tabs/LMUIWebView.h"

#include <cmath>
#include <ctime>

#include "browser/tabs/LMHTMLElement.h"
#include "browser/tabs/LMPAPIHelper.h"
#include "platform/base/Format.h"
#include "platform/base/Json.h"
#include "platform/base/Log.h"
#include "platform/base/URL.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/web/WebAuthenticationChallenge.h"

namespace browser {

namespace {

// Whole seconds on the platform clock (the virtual clock in tests).
long clockSeconds() { return static_cast<long>(std::floor(platform::Clock::now())); }

}  // namespace

// Runs op only if the place is available and returns whether it ran. Results come back through
// captured variables, so a caller has to give them a sensible default first.
template <class Op>
bool LMUIWebView::perform(unsigned place, Op&& op) {
    if (!LMPAPIHelper::sharedInstance()->selector(place)) return false;
    op();
    return true;
}

void LMUIWebView::joinInToMainThread() {
    // Uses the same place 0 that switches the reports on in doSomeCustomization, so both take
    // effect or neither does.
    perform(0, [this] { _reportsPageLayouts = false; });
}

LMUIWebView::~LMUIWebView() {
    // The observers capture a plain this and must be gone before the object is.
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    joinInToMainThread();
    if (_hideTask) platform::RunLoop::main().cancel(_hideTask);
}

void LMUIWebView::initWithFrame(const platform::Rect& frame) {
    KSWebView::initWithFrame(frame);
    doInitWithConfig(platform::Bundle::mainBundle()->pathForResource("WebBridgePlugins", "plist"));
    doSomeCustomization();
    _pendingRelease = false;
    _pendingHide = false;
    _lastTimeOfCleanTiles = 0;
}

void LMUIWebView::doSomeCustomization() {
    setBackgroundColor(std::nullopt);
    setScalesPageToFit(true);
    perform(0, [this] { _reportsPageLayouts = true; });
    // The margin methods use browserView() and scrollView() without a null check, so a view
    // lacking either is refused here, before any observer is registered.
    if (!browserView() || !scrollView())
        throw LMValueNotInitializedException(platform::stringWithFormat(
            "%@->%@, _uiWebBrowserView must be initialized!", "LMUIWebView", "doSomeCustomization"));
    perform(2, [this] { setDataDetectorTypes(0); });
    perform(3, [this] { setAllowsInlineMediaPlayback(false); });
    perform(4, [this] { setMediaPlaybackRequiresUserAction(true); });
    auto center = platform::NotificationCenter::defaultCenter();
    for (const char* name : {platform::WebProgressStartedNotification, platform::WebProgressEstimateChangedNotification,
                             platform::WebProgressFinishedNotification}) {
        // The handler runs long after this loop, so it keeps its own string by value to know which
        // notification it serves.
        std::string copy = name;
        center->addObserver(
            name, this, [this, copy](const platform::Notification& n) { onProgressNotification(copy, n.userInfo); },
            this);
    }
}

void LMUIWebView::onProgressNotification(const std::string& name, const platform::Value& userInfo) {
    double progress = 0;
    if (name == platform::WebProgressStartedNotification) {
        progress = 0;
    } else if (name == platform::WebProgressEstimateChangedNotification) {
        const platform::Value& given = userInfo[platform::WebProgressEstimatedProgressKey];
        // A value sent with the notification wins. Otherwise the view is asked through place 16,
        // and if that is unavailable the progress reported is 0.
        if (!given.isNull())
            progress = given.doubleValue();
        else
            perform(16, [&] { progress = estimatedProgress(); });
    } else if (name == platform::WebProgressFinishedNotification) {
        progress = 1;
    }
    if (auto d = lmUIWebViewDelegate()) d->webViewProgressEstimateDidChange(*this, static_cast<float>(progress));
}

void LMUIWebView::willShow() {
    // Showing the view within the two seconds after onHide cancels the delayed clean-up. Both
    // fields are reset together, or the next onHide would take the clean-up as still pending and
    // schedule none.
    if (_hideTask) {
        platform::RunLoop::main().cancel(_hideTask);
        _hideTask = 0;
        _pendingHide = false;
    }
    setHidden(false);
    perform(17, [this] { setPageShown(true); });
    cleanTiles(6);
}

void LMUIWebView::onHide() {
    setHidden(true);
    perform(17, [this] { setPageShown(false); });
    // Repeated calls while a clean-up is pending do not schedule another, so the delay counts from
    // the first one.
    if (!_pendingHide) {
        _pendingHide = true;
        // The weak pointer lets the view be destroyed during the wait instead of being held by its
        // own timer.
        std::weak_ptr<platform::View> weak = sharedView();
        _hideTask = platform::RunLoop::main().postAfter(2.0, [weak] {
            if (auto self = std::static_pointer_cast<LMUIWebView>(weak.lock())) self->onHideDelayed();
        });
    }
    _visible = false;
}

void LMUIWebView::onHideDelayed() {
    // The task has already fired, so its id is cleared to keep willShow and the destructor from
    // cancelling a finished task.
    _hideTask = 0;
    if (!_visible) cleanTiles(6);
    _pendingHide = false;
}

void LMUIWebView::setSleep(bool sleep) {
    _sleep = sleep;
    // Waking only clears the flag; nothing is redrawn from here.
    if (sleep) cleanTiles(7);
}

void LMUIWebView::cleanTiles(unsigned place) {
    // The page's drawn picture is let go (a shown page is drawn anew); counted per kind.
    perform(place, [&] {
        releasePageDrawing();
        // Place 7 counts as a sleeping clean-up and the others as hidden ones, and only when the
        // place is available, since the count is inside perform.
        ++(place == 7 ? _sleepingCleanings : _hiddenCleanings);
    });
}

void LMUIWebView::webViewDidLayout() {
    if (!_reportsPageLayouts) return;
    if (_pendingRelease) {
        // A view being released is cleaned on each reported layout, without the interval check
        // used below.
        cleanTiles(7);
    } else {
        // Sleep is tested before visibility, so a view both asleep and hidden uses place 7. A
        // place of 0 means no cleaning is due.
        unsigned place = _sleep ? 7 : !_visible ? 6 : 0;
        long now = clockSeconds();
        // Limits cleaning to once per interval, however often a hidden page lays itself out.
        if (place != 0 && now - _lastTimeOfCleanTiles >= kTileCleaningInterval) {
            cleanTiles(place);
            _lastTimeOfCleanTiles = now;
        }
    }
    // The delegate is told in a later run-loop turn and looked up only then, so a view released or
    // stripped of its delegate in between reports nothing.
    std::weak_ptr<platform::View> weak = sharedView();
    platform::RunLoop::main().post([weak] {
        auto self = std::static_pointer_cast<LMUIWebView>(weak.lock());
        if (!self) return;
        if (auto d = self->lmUIWebViewDelegate()) d->webViewDidLayout(*self);
    });
}

void LMUIWebView::safelyRelease() {
    auto self = std::static_pointer_cast<LMUIWebView>(sharedView());
    if (!platform::RunLoop::isMainThread()) {
        // Off the main thread the whole call is repeated there. The strong self keeps the view
        // alive until it runs, even if the caller drops its last pointer.
        platform::RunLoop::main().post([self] { self->safelyRelease(); });
        return;
    }
    // Set first, so a layout set off by the steps below already takes the release branch of
    // webViewDidLayout. Both delegates are cleared before loading stops, so they hear nothing of
    // the teardown.
    _pendingRelease = true;
    setDelegate({});
    _lmDelegate.reset();
    removeFromSuperview();
    stopLoading();
    totallyBack();
    // The view lives on until then, so late callbacks of its page still find it.
    platform::RunLoop::main().postAfter(5.0, [self] { (void)self; });
}

void LMUIWebView::setUA(const std::string& userAgent) {
    perform(11, [&] { setCustomUserAgent(userAgent); });
}

void LMUIWebView::setCharSet(const std::string& charset) {
    // Both places are needed: 12 is only tested, while 13 guards the actual call.
    if (!LMPAPIHelper::sharedInstance()->selector(12)) return;
    perform(13, [&] { setDefaultTextEncodingName(charset); });
}

void LMUIWebView::setCookieEnabled(bool enabled) {
    perform(14, [&] { setCookiesEnabled(enabled); });
}

void LMUIWebView::totallyBack() {
    // Goes back by the history length less one: with 4 entries it calls go(-3), which leads from
    // the newest entry to the first.
    stringByEvaluatingJavaScriptFromString("var length=window.history.length; length=length-1; window.history.go(-length);");
}

void LMUIWebView::clearPageContent() { stringByEvaluatingJavaScriptFromString("document.body.innerHTML=\"\";"); }

void LMUIWebView::loadBlankPage(platform::WebView& webView) {
    std::string path = platform::Bundle::mainBundle()->pathForResource("localpage_blank", "html");
    // An empty path means the page is not in the bundle; the web view then keeps what it shows.
    if (path.empty()) return;
    webView.loadRequest(platform::URLRequest(platform::URL::fileURLWithPath(path).absoluteString()));
}

bool LMUIWebView::webViewDecidePolicyForMIMEType(const std::string& MIMEType, const platform::URLRequest& request) {
    bool show = true;
    // The base class decides only when place 25 is unavailable; otherwise the answer of
    // canShowMIMEType is final, including a refusal.
    if (!perform(25, [&] { show = canShowMIMEType(MIMEType); }))
        return platform::WebView::webViewDecidePolicyForMIMEType(MIMEType, request);
    return show;
}

void LMUIWebView::webViewResourceDidReceiveAuthenticationChallenge(
    const std::shared_ptr<platform::WebAuthenticationChallenge>& challenge) {
    // A delegate that returns true has taken over the challenge. With no delegate, or on false,
    // the base class handles it.
    if (auto d = lmUIWebViewDelegate())
        if (d->webViewResourceDidReceiveAuthenticationChallenge(*this, challenge)) return;
    platform::WebView::webViewResourceDidReceiveAuthenticationChallenge(challenge);
}

void LMUIWebView::webViewClose() {
    platform::log::info("webViewClose:");
    std::weak_ptr<platform::View> weak = sharedView();
    // Posted rather than called directly, so the delegate may drop the view without destroying it
    // in the middle of the engine's callback.
    platform::RunLoop::main().post([weak] {
        auto self = std::static_pointer_cast<LMUIWebView>(weak.lock());
        if (!self) return;
        if (auto d = self->lmUIWebViewDelegate()) d->webViewshouldClose(*self);
    });
}

void LMUIWebView::webViewDidChangeLocationWithinPage() {
    if (!LMPAPIHelper::sharedInstance()->selector(15)) return;
    platform::log::info("webView:didChangeLocationWithinPageForFrame:, {}", mainFrameURL());
    if (auto d = lmUIWebViewDelegate()) d->webViewDidChangeLocationWithinPage(*this);
}

void LMUIWebView::webViewDidFinishLoadForFrame() {
    KSWebView::webViewDidFinishLoadForFrame();
    if (auto d = lmUIWebViewDelegate()) d->webViewDidFinishLoadForFrame(*this);
}

std::shared_ptr<platform::View> LMUIWebView::showMarginViewWithView(std::shared_ptr<platform::View> view) {
    // The first margin view stays until disappearMarginView: a second one is ignored and the
    // caller gets the present one back, or null if there is none.
    if (_marginView || !view) return _marginView;
    _marginView = std::move(view);
    platform::Rect f = browserView()->frame();
    // Moves the page down by the margin's height with its size unchanged: a margin 60 high puts
    // the page at y = 60 and itself fills the space above.
    browserView()->setFrame(platform::Rect(f.origin.x, _marginView->frame().height(), f.width(), f.height()));
    scrollView()->addSubview(_marginView);
    return _marginView;
}

void LMUIWebView::disappearMarginView() {
    if (!_marginView) return;
    platform::Rect f = browserView()->frame();
    // Undoes the shift made by showMarginViewWithView, which touched only y.
    browserView()->setFrame(platform::Rect(f.origin.x, 0, f.width(), f.height()));
    _marginView->removeFromSuperview();
    _marginView.reset();
}

void LMUIWebView::layoutSubviews() {
    platform::WebView::layoutSubviews();
    if (!_marginView) return;
    platform::Rect f = _marginView->frame();
    // Acts only on a changed width, so ordinary layout passes do not ask the margin view for
    // another layout.
    if (f.width() != bounds().width()) {
        _marginView->setFrame(platform::Rect(f.origin.x, f.origin.y, bounds().width(), f.height()));
        _marginView->setNeedsLayout();
    }
}

double LMUIWebView::browserWebViewYOffset() const {
    if (!_marginView) return 0;
    double height = _marginView->frame().height();
    double offset = scrollView()->contentOffset().y;
    // Gives the part of the margin still in sight: with height 60, a scroll offset of 20 gives 40,
    // and 60 or more gives 0. Pulling down to -10 gives 70.
    return offset >= height ? 0 : height - offset;
}

std::optional<platform::WebElementDescription> LMUIWebView::elementAt(platform::Point point) {
    std::optional<platform::WebElementDescription> found;
    perform(18, [&] { found = elementAtPoint(point); });
    return found;
}

std::optional<platform::Value::Dictionary> LMUIWebView::htmlElementAt(platform::Point point) {
    // Must stay in scope to the end, as node below is a raw pointer taken from it.
    std::optional<platform::WebElementDescription> d = elementAt(point);
    if (!d) return std::nullopt;
    platform::Value::Dictionary out;
    std::string tag;
    if (d->linkURL) {
        out["url"] = *d->linkURL;
        tag = "A";
    }
    if (d->imageURL) {
        out["img_src"] = *d->imageURL;
        // For an image inside a link the type stays "A", while url and img_src are both filled in.
        if (tag != "A") tag = "IMG";
    }
    if (d->linkTitle) out["title"] = *d->linkTitle;
    if (d->linkLabel) out["label"] = *d->linkLabel;
    platform::Node* node = d->node.get();
    if (node && LMPAPIHelper::sharedInstance()->selector(19))
        if (const std::string* onclick = node->attribute("onclick")) out["onclick"] = *onclick;
    // A node that is no element stands for the nearest enclosing link.
    bool up = false;
    if (node && !node->isElement()) {
        // Tells the script below to climb to the link as well. The pointer of the same name on the
        // next line hides this flag only inside the block.
        up = true;
        // For text in a bold part of a link the walk goes from text to bold to link. Without place
        // 24, or with no link above, node becomes null and no "element" is given.
        platform::Node* up = LMPAPIHelper::sharedInstance()->selector(24) ? node->parentNode() : nullptr;
        while (up && !up->hasTag("a")) up = up->parentNode();
        node = up;
    }
    if (node && LMPAPIHelper::sharedInstance()->selector(21)) {
        std::string id = node->id();
        // An id the page already gave is used as it is; only an element without one is named,
        // which needs place 22 too.
        if (id.empty() && LMPAPIHelper::sharedInstance()->selector(22)) {
            // A name of the processor clock, formed again until this view has not given it yet.
            std::string name;
            unsigned long bump = 0;
            do {
                // The growing bump makes each try differ even if the clock has not moved: after
                // "__ks5000" comes "__ks5001".
                name = platform::stringWithFormat("__ks%lu", static_cast<unsigned long>(std::clock()) + bump++);
            } while (_elements.count(name));
            _elements.insert(name);
            node->setAttribute("id", name);
            // The node may be a copy of the page's element (WebKit): the element in the page gets the id
            // too, so scripts find it by its id and a later look-up reuses it.
            std::string given = stringByEvaluatingJavaScriptFromString(platform::stringWithFormat(
                "(function(x,y,up,id){if(document.getElementById(id))return id;"
                "var e=document.elementFromPoint(x,y);if(e&&up)e=e.closest?e.closest('a'):null;"
                "if(!e)return '';if(!e.id)e.id=id;return e.id;})(%@,%@,%@,'%@')",
                platform::Json::write(platform::Value(point.x)), platform::Json::write(platform::Value(point.y)),
                up ? "true" : "false", name));
            // The script answers with the id the page's element really bears, which may be its own
            // older one. An empty answer means it found no element, and the new name is kept.
            id = given.empty() ? name : given;
        }
        if (!id.empty()) out["element"] = id;
    }
    // A point on neither a link nor an image gives no result, even if a title, label or id was
    // collected.
    if (tag.empty()) return std::nullopt;
    out["type"] = tag;
    return out;
}

std::optional<std::string> LMUIWebView::runMethod(int method, const LMHTMLElement* element) {
    if (!element) return std::nullopt;
    std::optional<std::string> script = element->scriptOfMethod(method);
    // nullopt tells the caller that no script ran, as opposed to a script that returned an empty
    // string.
    if (!script || script->empty()) return std::nullopt;
    return stringByEvaluatingJavaScriptFromString(*script);
}

void LMUIWebView::ksWebViewWillActivateJSObject(const std::string& name, const std::shared_ptr<Bridge4iOS>& plugin) {
    // Only a KSLMBrowser plugin gets this view as its delegate, and before the base class goes on,
    // so its badge and keepalive calls below have a receiver from the start.
    if (auto browser = std::dynamic_pointer_cast<KSLMBrowser>(plugin))
        browser->setDelegate(std::static_pointer_cast<LMUIWebView>(sharedView()));
    KSWebView::ksWebViewWillActivateJSObject(name, plugin);
}

void LMUIWebView::ksLMBrowserDoShowBadge(KSLMBrowser&, unsigned count) {
    // The badge and keepalive calls from the page's script object are passed on with this view as
    // sender; without a delegate they are dropped.
    if (auto d = lmUIWebViewDelegate()) d->webViewDoShowBadge(*this, count);
}

void LMUIWebView::ksLMBrowserDoIncreaseBadge(KSLMBrowser&) {
    if (auto d = lmUIWebViewDelegate()) d->webViewDoIncreaseBadge(*this);
}

void LMUIWebView::ksLMBrowserDoKeepalive(KSLMBrowser&, bool keepAlive) {
    if (auto d = lmUIWebViewDelegate()) d->webViewDoKeepalive(*this, keepAlive);
}

}  // namespace browser

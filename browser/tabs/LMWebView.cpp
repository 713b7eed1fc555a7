/*
 * Hosts one page's web view and, over it, an optional accessory view, and passes showing, hiding
 * and scrolling calls to whichever of the two exist. usedForWebpage gets the web view, fresh or
 * pooled, and adoptWebView wires it to the LMWeb that will drive it. Either view can be missing at
 * any time: before the first load and after onMemoryWarning there is no web view, so the methods
 * test for it before use. Layout gives both views the full bounds.
 */
#include "browser/tabs/LMWebView.h"

#include "browser/tabs/LMPluginBridge.h"
#include "browser/tabs/LMUIWebView.h"
#include "browser/tabs/LMViewHost.h"
#include "browser/tabs/LMWeb.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/ScrollView.h"

namespace browser {

void LMWebView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    setBackgroundColor(platform::Color::whiteColor());
}

// `webView` must not be null, as it is used at once. Both callers come here only while _uiWebView
// is empty, so no earlier web view is left behind in the subviews.
void LMWebView::adoptWebView(std::shared_ptr<LMUIWebView> webView, LMWeb& web) {
    _uiWebView = std::move(webView);
    _uiWebView->setDelegate(web.weakSelf());
    _uiWebView->setLmUIWebViewDelegate(web.weakSelf());
    addSubview(_uiWebView);
    _touchRecognizerView = _uiWebView->touchRecognizerView();
    // addSubview puts the web view on top, so an accessory view set before the first load would be
    // covered without this.
    if (_accessoryView) bringSubviewToFront(_accessoryView.get());
}

namespace {
// A web view made for a page: a private page's keeps its data in memory only.
std::shared_ptr<LMUIWebView> webViewForPage(const platform::Rect& frame, const LMWeb& web) {
    auto view = LMUIWebView::create(frame);
    view->setPrivateBrowsingEnabled(web.isIncognito());
    return view;
}
}  // namespace

void LMWebView::usedForWebpage(LMWeb& web) {
    if (_uiWebView) return;
    adoptWebView(webViewForPage(bounds(), web), web);
}

void LMWebView::usedForWebpage(LMWeb& web, bool incognito) {
    // A web view already in place is kept whatever `incognito` says; the argument matters only
    // when one has to be found.
    if (_uiWebView) return;
    auto host = LMViewHost::sharedInstance();
    std::shared_ptr<LMUIWebView> pooled = host->pullAWebview(incognito);
    if (!pooled) {
        // With nothing in the pool, the new view takes its kind from web.isIncognito(), not from
        // the argument.
        adoptWebView(webViewForPage(bounds(), web), web);
        return;
    }
    // Taken out of the pool before use, so that it is not handed to a second page.
    host->removeWebviewFromPool(pooled);
    // The page waited hidden; its tab's view is shown as a new one is.
    pooled->setPageShown(true);
    // Private pages keep white behind them; normal ones show light grey while the page draws.
    if (!incognito) setBackgroundColor(platform::Color{243 / 255.0, 243 / 255.0, 243 / 255.0, 1});
    // The pooled view was sized elsewhere; a fresh one is created with these bounds.
    pooled->setFrame(bounds());
    adoptWebView(std::move(pooled), web);
}

// Setting the same view again only re-attaches it if it has lost this parent. A different one
// replaces the old, which is detached first and, if it is a plug-in view, reported to
// LMPluginBridge. Null just removes the current view.
void LMWebView::setAccessoryView(std::shared_ptr<platform::View> view) {
    if (view == _accessoryView) {
        if (view && view->superview().get() != this) addSubview(view);
    } else {
        // Moving leaves _accessoryView null, so code called during the removal no longer finds the
        // old view here.
        if (auto old = std::move(_accessoryView)) {
            old->removeFromSuperview();
            if (std::dynamic_pointer_cast<LMViewPluginProtocol>(old))
                LMPluginBridge::sharedInstance()->onDetatchPluginView(old);
        }
        _accessoryView = std::move(view);
        if (_accessoryView) {
            // The web view can serve as the reference for the insertion only while it is a child
            // of this view.
            if (_uiWebView && _uiWebView->superview().get() == this)
                insertSubviewAbove(_accessoryView, _uiWebView.get());
            else
                addSubview(_accessoryView);
        }
    }
    setNeedsLayout();
}

void LMWebView::willShow() {
    if (_uiWebView) _uiWebView->willShow();
}

void LMWebView::onShow() {
    if (_uiWebView) _uiWebView->onShow();
    // The cast gives null both for no accessory view and for one that is not a plug-in, so one
    // test covers both.
    if (auto plugin = std::dynamic_pointer_cast<LMViewPluginProtocol>(_accessoryView)) plugin->onShow();
}

void LMWebView::onHide() {
    if (_uiWebView) _uiWebView->onHide();
    if (auto plugin = std::dynamic_pointer_cast<LMViewPluginProtocol>(_accessoryView)) plugin->onHide();
}

// Both pointers are dropped, since the touch view came from the web view. With _uiWebView empty,
// the next usedForWebpage gets past its early return; the accessory view stays.
void LMWebView::onMemoryWarning() {
    if (!_uiWebView) return;
    _uiWebView->safelyRelease();
    _uiWebView.reset();
    _touchRecognizerView.reset();
}

// Loads nothing when the resource is not found.
void LMWebView::loadBlankPage(platform::WebView& webView) {
    std::string path = platform::Bundle::mainBundle()->pathForResource("localpage_index", "html");
    if (!path.empty()) webView.loadRequest(platform::URLRequest(platform::URL::fileURLWithPath(path).absoluteString()));
}

bool LMWebView::isVisible() const { return LMViewHost::sharedInstance()->visibleView().get() == this; }

void LMWebView::layoutSubviews() {
    if (_uiWebView && _uiWebView->frame() != bounds()) _uiWebView->setFrame(bounds());
    if (_accessoryView) {
        if (_accessoryView->frame() != bounds()) _accessoryView->setFrame(bounds());
        // Asked for even when the frame is unchanged, so the accessory view can redo its own
        // contents.
        _accessoryView->setNeedsLayout();
    }
}

void LMWebView::scrollToTop() {
    if (_uiWebView) _uiWebView->scrollView()->setContentOffset({0, 0}, true);
    if (auto s = std::dynamic_pointer_cast<LMScrollableViewProtocol>(_accessoryView)) s->scrollToTop();
}

void LMWebView::scrollToBottom() {
    if (_uiWebView) {
        auto& sv = _uiWebView->scrollView();
        // The last screenful: content 3000 high in a frame of 800 scrolls to 2200.
        sv->setContentOffset({0, sv->contentSize().height - sv->frame().height()}, true);
    }
    if (auto s = std::dynamic_pointer_cast<LMScrollableViewProtocol>(_accessoryView)) s->scrollToBottom();
}

void LMWebView::scrollTo(double offset) {
    if (_uiWebView) {
        auto& sv = _uiWebView->scrollView();
        // Keeps the horizontal position and jumps without animation, unlike the two methods above.
        sv->setContentOffset({sv->contentOffset().x, offset}, false);
    }
    if (auto s = std::dynamic_pointer_cast<LMScrollableViewProtocol>(_accessoryView)) s->scrollTo(offset);
}

// The accessory view hides the web view, so it alone answers. If it cannot scroll, the result is
// zero rather than the size of the page beneath; the next two getters choose in the same way.
platform::Size LMWebView::scrollViewContentSize() const {
    if (_accessoryView) {
        auto s = std::dynamic_pointer_cast<LMScrollableViewProtocol>(_accessoryView);
        return s ? s->scrollViewContentSize() : platform::Size{};
    }
    return _uiWebView ? _uiWebView->scrollView()->contentSize() : platform::Size{};
}

platform::Point LMWebView::scrollViewContentOffset() const {
    if (_accessoryView) {
        auto s = std::dynamic_pointer_cast<LMScrollableViewProtocol>(_accessoryView);
        return s ? s->scrollViewContentOffset() : platform::Point{};
    }
    return _uiWebView ? _uiWebView->scrollView()->contentOffset() : platform::Point{};
}

platform::Rect LMWebView::scrollViewFrame() const {
    if (_accessoryView) {
        auto s = std::dynamic_pointer_cast<LMScrollableViewProtocol>(_accessoryView);
        return s ? s->scrollViewFrame() : platform::Rect{};
    }
    return _uiWebView ? _uiWebView->scrollView()->frame() : platform::Rect{};
}

}  // namespace browser

/*
 * Shows an engine page inside a scroll view. WebView passes loading, history, scripts and window
 * objects on to its WebKitPage, which draws offscreen, and a browser view inside the scroll view
 * paints the last snapshot. Input goes the other way: a tap becomes a script click or a pointer
 * press, and a finished pinch becomes a new page zoom. initWithFrame creates the WebKitPage, and
 * the forwarding calls that do not test for it must come after that.
 */
#include "platform/web/WebView.h"

#include <algorithm>
#include <cstdlib>

#include "platform/base/AsciiText.h"
#include "platform/base/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Touch.h"
#include "platform/web/WebAuthenticationChallenge.h"
#include "platform/web/WebKitPage.h"
#include "platform/web/WebScriptObject.h"

namespace platform {

namespace {

// Built on first use, so it does not depend on the order in which static objects of different
// files are set up.
const log::Logger& logger() {
    static const log::Logger l("web");
    return l;
}

}  // namespace

// ---- the view that draws the page ----

class WebBrowserView : public View {
public:
    // Not owned, and null until initWithFrame sets it, so the handlers test it before use.
    WebView* webView = nullptr;
    // A tap clicks the element under the finger: its handlers run, then a link is followed (link
    // clicked) or a form submitted. A list and a media element's own controls take a press of the
    // pointer instead: a script's click reaches neither WebKit's option menu nor the controls inside the
    // element.
    void touchesEnded(const TouchSet& touches, Event* event) override {
        // Only a single finger counts as a tap; the end of a touch with several fingers goes to
        // the base view and clicks nothing.
        if (touches.size() != 1 || !webView) {
            View::touchesEnded(touches, event);
            return;
        }
        Point p = touches.front()->locationInView(webView);
        // elementFromPoint takes CSS pixels of the visible page, while the touch is in the web
        // view's points, so the point is divided by the zoom: at zoom 2 a touch at (300, 100) asks
        // for the element at (150, 50). Where there is no element, the script's tests all fail and
        // it returns an empty string.
        double zoom = webView->pageZoom();
        std::string tapped = webView->stringByEvaluatingJavaScriptFromString(
            "(function(e){if(e&&e.focus)e.focus();if(e&&e.tagName==='SELECT'&&!e.disabled)return 'press';"
            "if(e&&(e.tagName==='VIDEO'||e.tagName==='AUDIO')&&e.controls)return 'press';"
            "if(e&&e.click)e.click();return '';})(document.elementFromPoint(" +
            std::to_string(p.x / zoom) + "," + std::to_string(p.y / zoom) + "))");
        // The pointer press takes the point undivided, since it lands on the engine view and not
        // in the page's own coordinates.
        if (tapped == "press") webView->_webkit->clickAt(p);
    }
    // WebKit draws offscreen; the view shows its last snapshot where the page is.
    void drawRect(const Rect& rect) override {
        GraphicsContext* ctx = GraphicsContext::current();
        if (!ctx || !webView) return;
        // White stands in wherever the snapshot does not reach, and for the whole area while there
        // is none yet.
        ctx->setFillColor(Color::whiteColor());
        ctx->fillRect(rect);
        webView->_webkit->followScrollView();
        if (const auto& image = webView->_webkit->lastSnapshot()) {
            // While a pinch scales this view, the snapshot stays where it was taken and scales with it.
            Point origin = webView->_scrollView->zoomScale() != 1.0 ? webView->_webkit->pageOffset()
                                                                    : webView->_scrollView->contentOffset();
            // This view is the scroll view's content, so the snapshot is drawn at the scrolled
            // position to land in the visible part: with a content offset of (0, 500) its top edge
            // goes to y 500.
            ctx->drawImage(*image, Rect(origin.x, origin.y, image->size().width, image->size().height));
        }
    }
};

// A pinch scales the page's picture while the fingers move; when they lift, the page is laid out at the
// new zoom and drawn anew at natural scale.
class WebPageZoomer : public ScrollViewDelegate {
public:
    WebView* webView = nullptr;

    std::shared_ptr<View> viewForZoomingInScrollView(ScrollView&) override {
        return webView ? webView->_browserView : nullptr;
    }
    void scrollViewDidEndZooming(ScrollView& scrollView, View*, double scale) override {
        if (!webView) return;
        WebKitPage& page = *webView->_webkit;
        // The scroll view's scale is relative to the zoom the page is already laid out at, so the
        // two multiply: a page at 1.5 pinched to 2 asks for 3, which is then held within the
        // page's limits.
        double zoom = std::clamp(page.zoom() * scale, WebKitPage::kMinimumZoom, WebKitPage::kMaximumZoom);
        // Read before the scale is reset below, because the reset may move the offset and setZoom
        // needs the place where the pinch ended.
        Point offset = scrollView.contentOffset();
        // Back to natural scale: the page itself now draws at the new zoom, at the same place.
        scrollView.setMinimumZoomScale(std::min(1.0, scrollView.minimumZoomScale()));
        // Both limits are widened just enough to include 1.0, so that the reset lies within them:
        // a range of 0.5 to 0.8 becomes 0.5 to 1.0.
        scrollView.setMaximumZoomScale(std::max(1.0, scrollView.maximumZoomScale()));
        scrollView.setZoomScale(1.0);
        page.setZoom(zoom, offset);
        // Comes after setZoom, so that it runs with the new zoom in place.
        page.limitPinch();
    }
};

// ---- WebView ----

WebView::WebView() = default;

// The page holds a reference to this web view, so it is destroyed first, while the scroll view and
// the other members still exist.
WebView::~WebView() { _webkit.reset(); }

// Builds the view tree first (browser view in scroll view, scroll view in this view) and creates
// the page last, because the page is handed this web view and should find its parts in place.
void WebView::initWithFrame(const Rect& frame) {
    View::initWithFrame(frame);
    _scrollView = ScrollView::create(Rect(0, 0, frame.width(), frame.height()));
    _scrollView->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    auto browser = View::make<WebBrowserView>(Rect(0, 0, frame.width(), frame.height()));
    browser->webView = this;
    _browserView = browser;
    _scrollView->addSubview(_browserView);
    addSubview(_scrollView);
    auto zoomer = std::make_shared<WebPageZoomer>();
    zoomer->webView = this;
    _scrollView->setBouncesZoom(false);
    _scrollView->setDelegate(zoomer);
    // Keeps the zoomer alive as long as the web view, whether or not the scroll view owns its
    // delegate.
    _zoomer = zoomer;
    if (!WebKitPage::isAvailable()) {
        // No page can be shown without the engine, and no caller could make sense of a web view that
        // silently shows nothing: say what is missing and stop.
        logger().error("the web view needs an X display: {} (run the program under xvfb-run)",
                       WebKitPage::displayProblem());
        // The log writes on a thread of its own: without the flush the reason would die with the process.
        log::flush();
        std::abort();
    }
    _webkit = std::make_unique<WebKitPage>(*this);
    _webkit->limitPinch();
}

// Natural zoom is reported until the page exists, which also keeps the value usable as a divisor.
double WebView::pageZoom() const { return _webkit ? _webkit->zoom() : 1.0; }

double WebView::scriptEvaluationBudget() { return WebKitPage::evaluationBudget(); }

void WebView::setScriptEvaluationBudget(double seconds) { WebKitPage::setEvaluationBudget(seconds); }

void WebView::setFollowsPageDrawing(bool follows) { WebKitPage::setFollowsDrawing(follows); }

// Has the page supply a snapshot, where pageDrawing only returns the last one, and then marks the
// browser view for redrawing so that the screen catches up with it.
std::shared_ptr<Image> WebView::pageSnapshot() {
    auto image = _webkit->snapshot();
    if (_browserView) _browserView->setNeedsDisplay();
    return image;
}

void WebView::layoutSubviews() {
    View::layoutSubviews();
    Size size = bounds().size;
    _webkit->resize(size);
    Rect frame = _browserView->frame();
    // The browser view only grows here, each side on its own, so a long page keeps its scrollable
    // length: a 320 by 2000 frame in a 480 by 300 view becomes 480 by 2000.
    _browserView->setFrame(Rect(frame.x(), frame.y(), std::max(frame.width(), size.width),
                                std::max(frame.height(), size.height)));
}

std::string WebView::defaultUserAgent() {
    return "Mozilla/5.0 (Linux; Tablet) AppleWebKit/534.46 (KHTML, like Gecko) Mobile/9A334 Safari/7534.48.3";
}

std::string WebView::userAgent() const {
    return _customUserAgent.empty() ? defaultUserAgent() : _customUserAgent;
}

// An unnamed type counts as showable. Otherwise the whole string must match a listed type,
// ignoring ASCII case: "TEXT/HTML" passes, but "text/html; charset=utf-8" does not, so callers
// pass the type without parameters.
bool WebView::canShowMIMEType(const std::string& MIMEType) {
    std::string m = asciiLower(MIMEType);
    if (m.empty()) return true;
    static const char* const shown[] = {"text/html",
                                        "text/plain",
                                        "application/xhtml+xml",
                                        "text/xml",
                                        "application/xml",
                                        "text/css",
                                        "text/javascript",
                                        "application/javascript",
                                        "application/x-javascript",
                                        "application/json",
                                        "image/png",
                                        "image/jpeg",
                                        "image/jpg",
                                        "image/gif",
                                        "image/bmp",
                                        "image/x-icon",
                                        "image/vnd.microsoft.icon",
                                        "image/svg+xml",
                                        "text/vnd.wap.wml"};
    for (const char* s : shown)
        if (m == s) return true;
    return false;
}

bool WebView::webViewDecidePolicyForMIMEType(const std::string& MIMEType, const URLRequest& request) {
    (void)request;
    return canShowMIMEType(MIMEType);
}

void WebView::webViewResourceDidReceiveAuthenticationChallenge(
    const std::shared_ptr<WebAuthenticationChallenge>& challenge) {
    // Nobody to ask for a credential: the reply's own page is shown.
    challenge->cancel();
}

// The delegate is held weakly; when none is set or it has gone away, the load is allowed.
bool WebView::askDelegate(const URLRequest& request, WebViewNavigationType type) {
    auto d = _delegate.lock();
    return !d || d->webViewShouldStartLoadWithRequest(*this, request, type);
}

void WebView::loadRequest(const URLRequest& request) { _webkit->loadRequest(request); }

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    std::string url = baseURL.empty() ? "about:blank" : baseURL;
    // The string's bytes are handed over labelled as UTF-8, so the caller's text must be in that
    // encoding.
    _webkit->loadContent(url, Data::fromString(html), "text/html", "UTF-8");
}

void WebView::loadData(const Data& data, const std::string& MIMEType, const std::string& textEncodingName,
                       const std::string& baseURL) {
    std::string url = baseURL.empty() ? "about:blank" : baseURL;
    // An empty type is taken as HTML, while the encoding name is passed on as it is, even when
    // empty.
    _webkit->loadContent(url, data, MIMEType.empty() ? "text/html" : asciiLower(MIMEType), textEncodingName);
}

void WebView::stopLoading() { _webkit->stopLoading(); }

bool WebView::isLoading() const { return _webkit->isLoading(); }

URLRequest WebView::request() const { return _webkit->request(); }

void WebView::reload() { _webkit->reload(); }

bool WebView::canGoBack() const { return _historyIndex > 0; }

bool WebView::canGoForward() const {
    // A negative index means there is no current entry. With three entries, index 1 can go both
    // ways and index 2 only back. The cast keeps the comparison between signed numbers.
    return _historyIndex >= 0 && _historyIndex + 1 < static_cast<int>(_history.size());
}

void WebView::goBack() { goBy(-1); }

void WebView::goForward() { goBy(1); }

void WebView::goBy(int delta) { _webkit->goBy(delta); }

void WebView::setProgress(double progress) {
    // Within one load the estimate only rises: after 0.5, a report of 0.3 or a second 0.5 is
    // dropped. Once it has reached 1.0 any value is accepted, so the next load can start again
    // from a low one.
    if (progress <= _progress && _progress < 1.0) return;
    // Stored before posting, so an observer that causes another report is measured against the new
    // value.
    _progress = progress;
    NotificationCenter::defaultCenter()->postNotificationName(
        WebProgressEstimateChangedNotification, this,
        Value::dictionary({{WebProgressEstimatedProgressKey, Value(progress)}}));
}

void WebView::postProgress(const char* name) {
    NotificationCenter::defaultCenter()->postNotificationName(name, this);
}

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    return _webkit->evaluate(script);
}

NodeRef WebView::document() const { return _webkit->document(); }

std::string WebView::mainFrameURL() const { return _webkit->mainFrameURL(); }

std::string WebView::mainFrameTitle() const { return _webkit->mainFrameTitle(); }

void WebView::cookieStorageReplaced() {
    if (WebKitPage::isAvailable()) WebKitPage::clearEngineCookies();
}

void WebView::clearPrivateBrowsingData() {
    if (WebKitPage::isAvailable()) WebKitPage::clearPrivateData();
}

void WebView::setPageShown(bool shown) {
    // The page is told of changes only; repeating the current state stops here.
    if (shown == _pageShown) return;
    _pageShown = shown;
    if (_webkit) _webkit->setShown(shown);
}

void WebView::releasePageDrawing() {
    if (_webkit) _webkit->releaseDrawing();
}

// Looks at the last snapshot without asking for a new one; a web view whose page does not exist
// yet counts as having no drawing.
bool WebView::hasPageDrawing() const { return _webkit && _webkit->lastSnapshot() != nullptr; }

std::shared_ptr<Image> WebView::pageDrawing() const { return _webkit ? _webkit->lastSnapshot() : nullptr; }

void WebView::releaseCaches() {
    if (WebKitPage::isAvailable()) WebKitPage::releaseCaches();
}

bool WebView::setWindowObject(const std::string& name, std::shared_ptr<WebScriptObject> object) {
    // The caller's share of the object moves on to the page, so this view keeps none of its own.
    return _webkit->setWindowObject(name, std::move(object));
}

std::shared_ptr<WebScriptObject> WebView::windowObject(const std::string& name) const {
    return _webkit->windowObject(name);
}

bool WebView::hasWindowProperty(const std::string& name) const { return _webkit->hasWindowProperty(name); }

std::shared_ptr<WebScriptObject> WebView::removeWindowObject(const std::string& name) {
    return _webkit->removeWindowObject(name);
}

std::optional<WebElementDescription> WebView::elementAtPoint(Point point) {
    // The point goes on as given, without the division by the zoom that the tap script needs.
    return _webkit->elementAtPoint(point);
}

}  // namespace platform

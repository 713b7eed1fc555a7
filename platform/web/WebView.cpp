#include "platform/web/WebView.h"

#include <algorithm>
#include <cctype>

#include "platform/base/AsciiText.h"
#include "platform/base/Log.h"
#include "platform/base/MarkupEscape.h"
#include "platform/base/TextEncoding.h"
#include "platform/base/URL.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URLConnection.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Touch.h"
#include "platform/web/PageLayout.h"
#include "platform/web/ScriptContext.h"
#include "platform/web/WebAddressing.h"
#include "platform/web/WebAuthenticationChallenge.h"
#include "platform/web/WebKitPage.h"
#include "platform/web/WebScriptObject.h"

namespace platform {

namespace {

const log::Logger& logger() {
    static const log::Logger l("web");
    return l;
}

using web_addressing::schemeOf;
using web_addressing::webKitError;
using web_addressing::withoutFragment;

// The charset a page declares in its first bytes (<meta charset> or the http-equiv content type).
std::string metaCharset(const std::string& bytes) {
    std::string head = asciiLower(bytes.substr(0, 4096));
    std::size_t pos = 0;
    while ((pos = head.find("<meta", pos)) != std::string::npos) {
        std::size_t end = head.find('>', pos);
        std::string tag = head.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        std::size_t at = tag.find("charset");
        if (at != std::string::npos) {
            std::size_t i = at + 7;
            while (i < tag.size() && (tag[i] == ' ' || tag[i] == '=')) ++i;
            while (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) ++i;
            std::size_t j = i;
            while (j < tag.size() && (std::isalnum(static_cast<unsigned char>(tag[j])) || tag[j] == '-' ||
                                      tag[j] == '_' || tag[j] == ':' || tag[j] == '.'))
                ++j;
            if (j > i) return tag.substr(i, j - i);
        }
        pos += 5;
    }
    return "";
}

bool isUTF8(const std::string& s) { return TextEncoding::toUTF8(s, "UTF-8").has_value(); }

}  // namespace

// ---- the page shown: document, scripts and layout ----

class WebPage : public PageHost {
public:
    WebPage(WebView& view, std::shared_ptr<Document> document)
        : _view(view), _document(std::move(document)), _alive(std::make_shared<bool>(true)) {
        _script = std::make_unique<ScriptContext>(_document, *this);
    }
    ~WebPage() override {
        *_alive = false;
        for (const auto& c : _scriptLoads) c->cancel();
    }
    // Ends the page's life without freeing the script engine, which may still be running the script that
    // caused this (a native call from the page that loads a string, say).
    void retire() {
        *_alive = false;
        stopScripts();
        _script->shutdown();
    }
    bool isRunningScript() const { return _script->isRunning(); }

    Document& document() { return *_document; }
    const std::shared_ptr<Document>& documentPointer() const { return _document; }
    ScriptContext& script() { return *_script; }
    PageLayout& layout() {
        ensureLayout();
        return _layout;
    }
    void invalidate() { _layoutDirty = true; }

    // Runs the page's script elements in document order (fetching external ones one at a time), then
    // calls `done`.
    void runScripts(std::function<void()> done) {
        _scripts = _document->elementsByTagName("script");
        _next = 0;
        _done = std::move(done);
        runNext();
    }
    void stopScripts() {
        for (const auto& c : _scriptLoads) c->cancel();
        _scriptLoads.clear();
        _scripts.clear();
        _done = nullptr;
    }

    // PageHost
    void pageNavigate(const std::string& url, int type, const std::string& method,
                      const Data& body) override {
        URLRequest request(url);
        request.setHTTPMethod(method);
        if (!body.empty()) {
            request.setHTTPBody(body);
            request.setValue("application/x-www-form-urlencoded", "Content-Type");
        }
        if (_document->URL().rfind("http", 0) == 0)
            request.setValue(withoutFragment(_document->URL()), "Referer");
        auto alive = _alive;
        WebView* view = &_view;
        auto viewAlive = std::weak_ptr<bool>(_view._alive);
        // Navigation leaves the running script first, as in a browser.
        RunLoop::main().post([alive, viewAlive, view, request, type] {
            auto v = viewAlive.lock();
            if (!*alive || !v || !*v) return;
            WebView::Navigation nav;
            nav.request = request;
            nav.type = static_cast<WebViewNavigationType>(type);
            view->navigate(nav);
        });
    }
    void pageReload() override {
        postToView([](WebView& v) { v.reload(); });
    }
    void pageHistoryGo(int delta) override {
        postToView([delta](WebView& v) { v.goBy(delta); });
    }
    int pageHistoryLength() override {
        return static_cast<int>(std::max<std::size_t>(1, _view._history.size()));
    }
    void pageClose() override {
        postToView([](WebView& v) { v.webViewClose(); });
    }
    void pageAlert(const std::string& message) override { _view.webViewRunJavaScriptAlert(message); }
    bool pageConfirm(const std::string& message) override {
        return _view.webViewRunJavaScriptConfirm(message);
    }
    std::string pageUserAgent() override { return _view.userAgent(); }
    bool pageCookiesEnabled() override { return _view._cookiesEnabled; }
    void pageTitleChanged(const std::string& title) override {
        if (!*_alive) return;
        if (_view._historyIndex >= 0 && _view._historyIndex < static_cast<int>(_view._history.size()))
            _view._history[_view._historyIndex].title = title;
        _view.webViewDidReceiveTitle(title);
    }
    void pageContentChanged() override {
        _layoutDirty = true;
        if (!*_alive) return;
        if (_view._browserView) _view._browserView->setNeedsDisplay();
        // The scroll view's content size follows the page: lay out again once the scripts are done.
        if (_layoutPosted) return;
        _layoutPosted = true;
        auto alive = _alive;
        RunLoop::main().post([this, alive] {
            if (!*alive) return;
            _layoutPosted = false;
            ensureLayout();
        });
    }
    void pageEnsureLayout() override { ensureLayout(); }
    Size pageViewportSize() override { return _view.bounds().size; }
    Point pageScrollOffset() override { return _view._scrollView->contentOffset(); }
    void pageScrollTo(Point offset) override {
        if (!*_alive) return;
        ensureLayout();
        Size content = _view._scrollView->contentSize();
        Size viewport = _view.bounds().size;
        offset.x = std::clamp(offset.x, 0.0, std::max(0.0, content.width - viewport.width));
        offset.y = std::clamp(offset.y, 0.0, std::max(0.0, content.height - viewport.height));
        _view._scrollView->setContentOffset(offset);
    }
    Node* pageElementFromPoint(Point point) override {
        ensureLayout();
        return _layout.elementAtPoint(point);
    }

private:
    void postToView(std::function<void(WebView&)> task) {
        auto alive = _alive;
        WebView* view = &_view;
        auto viewAlive = std::weak_ptr<bool>(_view._alive);
        RunLoop::main().post([alive, viewAlive, view, task = std::move(task)] {
            auto v = viewAlive.lock();
            if (*alive && v && *v) task(*view);
        });
    }

    void ensureLayout() {
        if (!_layoutDirty || !*_alive) return;
        _layoutDirty = false;
        double width = _view.bounds().size.width;
        if (width <= 0) width = 320;
        _layout.layout(*_document, width);
        Size content = _layout.contentSize();
        Rect frame = _view._browserView->frame();
        _view._browserView->setFrame(Rect(frame.x(), frame.y(), content.width, content.height));
        _view._scrollView->setContentSize(Size{content.width, content.height + frame.y()});
        _view._browserView->setNeedsDisplay();
        _view.webViewDidLayout();
    }

    static bool isJavaScript(const Node* script) {
        std::string type = asciiLower(collapseWhitespace(script->attributeOr("type")));
        std::string language = asciiLower(script->attributeOr("language"));
        if (!type.empty())
            return type == "text/javascript" || type == "application/javascript" ||
                   type == "application/x-javascript" || type == "text/ecmascript" || type == "text/jscript";
        return language.empty() || language.rfind("javascript", 0) == 0;
    }

    void runNext() {
        auto alive = _alive;
        while (_next < _scripts.size()) {
            Node* script = _scripts[_next++];
            if (!isJavaScript(script) || !script->parentNode()) continue;
            const std::string* src = script->attribute("src");
            if (src) {
                std::string url = _document->resolveURL(*src);
                if (url.empty()) continue;
                URLRequest request(url, URLRequest::UseProtocolCachePolicy, 30);
                request.setValue(_view.userAgent(), "User-Agent");
                request.setHTTPShouldHandleCookies(_view._cookiesEnabled);
                std::string charset = script->attributeOr("charset");
                auto fetcher = std::make_shared<ScriptFetch>();
                fetcher->onDone = [this, alive, url, charset](std::shared_ptr<const URLResponse> response,
                                                              std::optional<Data> data) {
                    if (!*alive) return;
                    if (data && !(response && dynamic_cast<const HTTPURLResponse*>(response.get()) &&
                                  static_cast<const HTTPURLResponse*>(response.get())->statusCode() >= 400)) {
                        std::string bytes = data->toString();
                        std::string cs = !charset.empty() ? charset
                                         : response && !response->textEncodingName().empty()
                                             ? response->textEncodingName()
                                             : _document->characterSet();
                        std::string text = bytes;
                        if (!isUTF8(bytes))
                            if (auto converted = TextEncoding::toUTF8(bytes, cs, TextEncoding::Mode::Lossy))
                                text = *converted;
                        _script->evaluate(text, url);
                        pageContentChanged();
                    } else {
                        logger().warn("script {} could not be loaded", url);
                    }
                    runNext();
                };
                auto connection = URLConnection::create(request, fetcher, false);
                fetcher->connection = connection;
                _scriptLoads.push_back(connection);
                _fetchers.push_back(fetcher);
                connection->start();
                return;
            }
            _script->evaluate(script->textContent(), _document->URL());
            pageContentChanged();
            if (!*alive) return;
        }
        if (_done) {
            auto done = std::move(_done);
            _done = nullptr;
            done();
        }
    }

    struct ScriptFetch : URLConnectionDelegate {
        std::function<void(std::shared_ptr<const URLResponse>, std::optional<Data>)> onDone;
        std::shared_ptr<const URLResponse> response;
        Data body;
        std::weak_ptr<URLConnection> connection;
        void connectionDidReceiveResponse(URLConnection&,
                                          const std::shared_ptr<const URLResponse>& r) override {
            response = r;
        }
        void connectionDidReceiveData(URLConnection&, const Data& d) override { body.append(d); }
        void connectionDidFinishLoading(URLConnection&) override {
            if (onDone) onDone(response, body);
        }
        void connectionDidFailWithError(URLConnection&, const Error&) override {
            if (onDone) onDone(response, std::nullopt);
        }
    };

    WebView& _view;
    std::shared_ptr<Document> _document;
    std::unique_ptr<ScriptContext> _script;
    PageLayout _layout;
    bool _layoutDirty = true;
    bool _layoutPosted = false;
    std::shared_ptr<bool> _alive;
    std::vector<Node*> _scripts;
    std::size_t _next = 0;
    std::function<void()> _done;
    std::vector<std::shared_ptr<URLConnection>> _scriptLoads;
    std::vector<std::shared_ptr<ScriptFetch>> _fetchers;
};

// ---- one main-frame load over URL loading ----

class WebFrameLoad : public URLConnectionDelegate, public std::enable_shared_from_this<WebFrameLoad> {
public:
    WebFrameLoad(WebView& view, WebView::Navigation navigation) : _view(&view), _nav(std::move(navigation)) {}

    void start() {
        URLRequest request = _nav.request;
        request.setValue(_view->userAgent(), "User-Agent");
        request.setHTTPShouldHandleCookies(_view->_cookiesEnabled);
        if (_credential) {
            Data pair = Data::fromString(_credential->first + ":" + _credential->second);
            request.setValue("Basic " + pair.base64(), "Authorization");
        }
        _response.reset();
        _body = Data();
        _connection = URLConnection::create(request, weak_from_this(), false);
        _connection->start();
    }
    void cancel() {
        _view = nullptr;
        if (_connection) _connection->cancel();
        if (_challenge) _challenge->cancel();
    }
    const WebView::Navigation& navigation() const { return _nav; }

    std::optional<URLRequest> connectionWillSendRequest(
        URLConnection& connection, const URLRequest& request,
        const std::shared_ptr<const URLResponse>& redirect) override {
        if (!_view || !redirect) return request;
        // A server redirect is a new navigation the delegate may refuse.
        if (!_view->askDelegate(request, WebViewNavigationTypeOther)) {
            connection.cancel();
            fail(webKitError(WebKitErrorFrameLoadInterruptedByPolicyChange, request.URL()));
            return std::nullopt;
        }
        _nav.request.setURL(request.URL());
        return request;
    }
    void connectionDidReceiveResponse(URLConnection& connection,
                                      const std::shared_ptr<const URLResponse>& response) override {
        if (!_view) return;
        _response = response;
        std::string mime = response->MIMEType().empty() ? "text/html" : response->MIMEType();
        auto http = std::dynamic_pointer_cast<const HTTPURLResponse>(response);
        bool challenge = http && (http->statusCode() == 401 || http->statusCode() == 407) &&
                         (http->allHeaderFields().contains("WWW-Authenticate") ||
                          http->allHeaderFields().contains("Proxy-Authenticate"));
        if (!challenge && !_view->webViewDecidePolicyForMIMEType(mime, _nav.request)) {
            connection.cancel();
            fail(webKitError(WebKitErrorFrameLoadInterruptedByPolicyChange, response->URL()));
            return;
        }
        _view->setProgress(0.3);
    }
    void connectionDidReceiveData(URLConnection&, const Data& data) override {
        if (!_view) return;
        _body.append(data);
        std::int64_t expected = _response ? _response->expectedContentLength() : -1;
        if (expected > 0)
            _view->setProgress(0.3 + 0.5 * std::min(1.0, static_cast<double>(_body.length()) / expected));
    }
    void connectionDidFinishLoading(URLConnection&) override {
        if (!_view) return;
        auto http = std::dynamic_pointer_cast<const HTTPURLResponse>(_response);
        if (http && (http->statusCode() == 401 || http->statusCode() == 407) &&
            (http->allHeaderFields().contains("WWW-Authenticate") ||
             http->allHeaderFields().contains("Proxy-Authenticate"))) {
            std::weak_ptr<WebFrameLoad> weak = weak_from_this();
            _challenge = std::make_shared<WebAuthenticationChallenge>(
                http, _failures, [weak](std::optional<std::pair<std::string, std::string>> credential) {
                    auto self = weak.lock();
                    if (!self || !self->_view) return;
                    self->_challenge.reset();
                    if (credential) {
                        ++self->_failures;
                        self->_credential = credential;
                        self->start();
                    } else {
                        self->commit();
                    }
                });
            auto challenge = _challenge;
            _view->webViewResourceDidReceiveAuthenticationChallenge(challenge);
            return;
        }
        commit();
    }
    void connectionDidFailWithError(URLConnection&, const Error& error) override {
        if (!_view) return;
        fail(error);
    }

private:
    void commit() {
        WebView* view = _view;
        _view = nullptr;
        auto keep = shared_from_this();
        std::string mime = _response && !_response->MIMEType().empty() ? _response->MIMEType() : "text/html";
        std::string url = _response && !_response->URL().empty() ? _response->URL() : _nav.request.URL();
        std::string charset = _response ? _response->textEncodingName() : "";
        view->_provisional.reset();
        view->commit(url, _body, mime, charset, _nav);
    }
    void fail(const Error& error) {
        WebView* view = _view;
        _view = nullptr;
        auto keep = shared_from_this();
        view->_provisional.reset();
        view->loadFailed(error);
    }

    WebView* _view;
    WebView::Navigation _nav;
    std::shared_ptr<URLConnection> _connection;
    std::shared_ptr<const URLResponse> _response;
    Data _body;
    std::shared_ptr<WebAuthenticationChallenge> _challenge;
    std::optional<std::pair<std::string, std::string>> _credential;
    int _failures = 0;
};

// ---- the view that draws the page ----

class WebBrowserView : public View {
public:
    WebView* webView = nullptr;
    // A tap clicks the element under the finger: its handlers run, then a link is followed (link
    // clicked) or a form submitted.
    void touchesEnded(const TouchSet& touches, Event* event) override {
        if (touches.size() == 1 && webView && webView->_webkit) {
            Point p = touches.front()->locationInView(webView);
            webView->stringByEvaluatingJavaScriptFromString(
                "(function(e){if(e&&e.click)e.click();})(document.elementFromPoint(" + std::to_string(p.x) +
                "," + std::to_string(p.y) + "))");
            return;
        }
        if (touches.size() != 1 || !webView || !webView->_page) {
            View::touchesEnded(touches, event);
            return;
        }
        Point p = touches.front()->locationInView(this);
        Node* node = webView->_page->layout().nodeAtPoint(p);
        while (node && !node->isElement()) node = node->parentNode();
        if (node) webView->_page->script().click(node);
    }
    void drawRect(const Rect& rect) override {
        GraphicsContext* ctx = GraphicsContext::current();
        if (ctx && webView && webView->_webkit) {
            // WebKit draws offscreen; the view shows its last snapshot where the page is.
            ctx->setFillColor(Color::whiteColor());
            ctx->fillRect(rect);
            webView->_webkit->followScrollView();
            if (const auto& image = webView->_webkit->lastSnapshot()) {
                Point origin = webView->_scrollView->contentOffset();
                ctx->drawImage(*image, Rect(origin.x, origin.y, image->size().width, image->size().height));
            }
            return;
        }
        if (!ctx || !webView || !webView->_page) return;
        ctx->setFillColor(Color::whiteColor());
        ctx->fillRect(rect);
        webView->_page->layout().draw(*ctx, rect);
    }
};

// ---- WebView ----

WebView::WebView() : _alive(std::make_shared<bool>(true)) {}

WebView::~WebView() {
    *_alive = false;
    _webkit.reset();
    if (_provisional) _provisional->cancel();
    _provisional.reset();
    _page.reset();
}

void WebView::initWithFrame(const Rect& frame) {
    View::initWithFrame(frame);
    _scrollView = ScrollView::create(Rect(0, 0, frame.width(), frame.height()));
    _scrollView->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    auto browser = View::make<WebBrowserView>(Rect(0, 0, frame.width(), frame.height()));
    browser->webView = this;
    _browserView = browser;
    _scrollView->addSubview(_browserView);
    addSubview(_scrollView);
    if (defaultPageEngine() == WebPageEngine::WebKit && isWebKitAvailable()) {
        _webkit = std::make_unique<WebKitPage>(*this);
        return;
    }
    _page = std::make_unique<WebPage>(*this, Document::create("about:blank"));
}

namespace {
std::optional<WebPageEngine> chosenEngine;
}

WebPageEngine WebView::defaultPageEngine() {
    if (chosenEngine) return *chosenEngine;
    const char* name = std::getenv("KESU_WEB_ENGINE");
    if (name && asciiLower(name) == "builtin") return WebPageEngine::BuiltIn;
    return WebPageEngine::WebKit;
}

void WebView::setDefaultPageEngine(WebPageEngine engine) { chosenEngine = engine; }

bool WebView::isWebKitAvailable() { return WebKitPage::isAvailable(); }

WebPageEngine WebView::pageEngine() const { return _webkit ? WebPageEngine::WebKit : WebPageEngine::BuiltIn; }

double WebView::scriptEvaluationBudget() { return WebKitPage::evaluationBudget(); }

void WebView::setScriptEvaluationBudget(double seconds) { WebKitPage::setEvaluationBudget(seconds); }

std::shared_ptr<Image> WebView::pageSnapshot() {
    if (!_webkit) return nullptr;
    auto image = _webkit->snapshot();
    if (_browserView) _browserView->setNeedsDisplay();
    return image;
}

void WebView::layoutSubviews() {
    View::layoutSubviews();
    if (_webkit) {
        Size size = bounds().size;
        _webkit->resize(size);
        Rect frame = _browserView->frame();
        _browserView->setFrame(Rect(frame.x(), frame.y(), std::max(frame.width(), size.width),
                                    std::max(frame.height(), size.height)));
    }
    if (_page) _page->invalidate();
}

std::string WebView::defaultUserAgent() {
    return "Mozilla/5.0 (Linux; Tablet) AppleWebKit/534.46 (KHTML, like Gecko) Mobile/9A334 Safari/7534.48.3";
}

std::string WebView::userAgent() const {
    return _customUserAgent.empty() ? defaultUserAgent() : _customUserAgent;
}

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

void WebView::webViewRunJavaScriptAlert(const std::string& message) {
    logger().info("page alert: {}", message);
}

bool WebView::webViewRunJavaScriptConfirm(const std::string& message) {
    logger().info("page confirm: {}", message);
    return false;
}

bool WebView::askDelegate(const URLRequest& request, WebViewNavigationType type) {
    auto d = _delegate.lock();
    return !d || d->webViewShouldStartLoadWithRequest(*this, request, type);
}

void WebView::loadRequest(const URLRequest& request) {
    if (_webkit) return _webkit->loadRequest(request);
    Navigation nav;
    nav.request = request;
    nav.type = WebViewNavigationTypeOther;
    navigate(std::move(nav));
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    std::string url = baseURL.empty() ? "about:blank" : baseURL;
    if (_webkit) return _webkit->loadContent(url, Data::fromString(html), "text/html", "UTF-8");
    startSyntheticLoad(url, html, "UTF-8", "text/html", Data());
}

void WebView::loadData(const Data& data, const std::string& MIMEType, const std::string& textEncodingName,
                       const std::string& baseURL) {
    std::string url = baseURL.empty() ? "about:blank" : baseURL;
    if (_webkit)
        return _webkit->loadContent(url, data, MIMEType.empty() ? "text/html" : asciiLower(MIMEType),
                                    textEncodingName);
    startSyntheticLoad(url, "", textEncodingName, MIMEType, data);
}

void WebView::startSyntheticLoad(const std::string& url, const std::string& html,
                                 const std::string& textEncoding, const std::string& MIMEType,
                                 const Data& data) {
    auto content = std::make_shared<SyntheticContent>();
    content->body = html.empty() ? data : Data::fromString(html);
    content->MIMEType = MIMEType.empty() ? "text/html" : asciiLower(MIMEType);
    content->textEncoding = textEncoding;
    Navigation nav;
    nav.request = URLRequest(url);
    nav.type = WebViewNavigationTypeOther;
    nav.content = std::move(content);
    navigate(std::move(nav));
}

void WebView::navigate(Navigation nav) {
    // A reference with no scheme that starts with "/" names a local file (what is left of a file URL
    // whose "file:" was cut off): it is resolved against the file root.
    if (!nav.content && schemeOf(nav.request.URL()).empty() && nav.request.URL().rfind('/', 0) == 0) {
        static const std::optional<URL> fileRoot = URL::URLWithString("file:///");
        if (auto resolved = URL::URLWithString(nav.request.URL(), *fileRoot))
            nav.request.setURL(resolved->absoluteString());
    }
    const std::string& url = nav.request.URL();
    if (isSameDocumentMove(nav)) {
        if (!askDelegate(nav.request, nav.type)) return;
        moveWithinPage(nav);
        return;
    }
    if (!askDelegate(nav.request, nav.type)) return;
    _lastAttempt = nav;
    std::string scheme = schemeOf(url);
    cancelProvisional(true);
    if (_page) _page->stopScripts();
    _loadingPage = false;
    if (auto d = _delegate.lock()) d->webViewDidStartLoad(*this);
    _progress = 0;
    postProgress(WebProgressStartedNotification);
    if (nav.content) {
        // Content given to the view (an HTML string, data) is shown without a network load.
        if (!webViewDecidePolicyForMIMEType(nav.content->MIMEType, nav.request)) {
            loadFailed(webKitError(WebKitErrorFrameLoadInterruptedByPolicyChange, url));
            return;
        }
        auto content = nav.content;
        commit(url, content->body, content->MIMEType, content->textEncoding, nav);
        return;
    }
    if (scheme == "about") {
        commit(url, Data(), "text/html", "UTF-8", nav);
        return;
    }
    if (scheme.empty() && !URL::URLWithString(url)) {
        loadFailed(makeURLError(URLErrorBadURL, url));
        return;
    }
    if (scheme != "http" && scheme != "https" && scheme != "file") {
        loadFailed(webKitError(WebKitErrorCannotShowURL, url));
        return;
    }
    startLoad(std::move(nav));
}

void WebView::startLoad(Navigation nav) {
    _provisional = std::make_shared<WebFrameLoad>(*this, std::move(nav));
    setProgress(0.1);
    auto load = _provisional;
    load->start();
}

void WebView::cancelProvisional(bool report) {
    if (!_provisional) return;
    auto load = std::move(_provisional);
    _provisional.reset();
    std::string url = load->navigation().request.URL();
    load->cancel();
    if (report)
        if (auto d = _delegate.lock())
            d->webViewDidFailLoadWithError(*this, makeURLError(URLErrorCancelled, url));
}

void WebView::stopLoading() {
    if (_webkit) return _webkit->stopLoading();
    bool wasLoading = isLoading();
    cancelProvisional(true);
    if (_loadingPage && _page) {
        _page->stopScripts();
        finishLoad();
        return;
    }
    if (wasLoading) {
        _progress = 1.0;
        postProgress(WebProgressFinishedNotification);
    }
}

bool WebView::isLoading() const {
    return _webkit ? _webkit->isLoading() : _provisional != nullptr || _loadingPage;
}

URLRequest WebView::request() const {
    if (_webkit) return _webkit->request();
    if (_provisional) return _provisional->navigation().request;
    return _committedRequest;
}

void WebView::reload() {
    if (_webkit) return _webkit->reload();
    if (_historyIndex < 0 && _lastAttempt) {
        // Nothing shown yet (the first load failed or was stopped): the reload tries that load again.
        Navigation nav = *_lastAttempt;
        nav.request.setCachePolicy(URLRequest::ReloadIgnoringLocalCacheData);
        nav.type = nav.request.HTTPMethod() == "POST" ? WebViewNavigationTypeFormResubmitted
                                                      : WebViewNavigationTypeReload;
        nav.history = HistoryMode::Push;
        navigate(std::move(nav));
        return;
    }
    if (_historyIndex < 0 || _historyIndex >= static_cast<int>(_historyStates.size())) return;
    const HistoryState& state = _historyStates[_historyIndex];
    Navigation nav;
    nav.request = state.request;
    nav.request.setURL(_history[_historyIndex].URLString);
    nav.request.setCachePolicy(URLRequest::ReloadIgnoringLocalCacheData);
    nav.type = nav.request.HTTPMethod() == "POST" ? WebViewNavigationTypeFormResubmitted
                                                  : WebViewNavigationTypeReload;
    nav.history = HistoryMode::Replace;
    nav.content = state.content;
    navigate(std::move(nav));
}

bool WebView::canGoBack() const { return _historyIndex > 0; }

bool WebView::canGoForward() const {
    return _historyIndex >= 0 && _historyIndex + 1 < static_cast<int>(_history.size());
}

void WebView::goBack() { goBy(-1); }

void WebView::goForward() { goBy(1); }

void WebView::goBy(int delta) {
    if (_webkit) return _webkit->goBy(delta);
    int target = _historyIndex + delta;
    if (delta == 0 || target < 0 || target >= static_cast<int>(_history.size())) return;
    Navigation nav;
    nav.request = _historyStates[target].request;
    nav.request.setURL(_history[target].URLString);
    nav.content = _historyStates[target].content;
    nav.type = WebViewNavigationTypeBackForward;
    nav.history = HistoryMode::GoTo;
    nav.historyTarget = target;
    navigate(std::move(nav));
}

bool WebView::isSameDocumentMove(const Navigation& nav) const {
    if (!_page || _historyIndex < 0 || nav.request.HTTPMethod() != "GET") return false;
    if (nav.type == WebViewNavigationTypeReload) return false;
    const std::string& target = nav.request.URL();
    const std::string& current = _page->document().URL();
    if (nav.history == HistoryMode::GoTo)
        return _historyStates[nav.historyTarget].document == _historyStates[_historyIndex].document;
    if (nav.content || withoutFragment(target) != withoutFragment(current)) return false;
    return target.find('#') != std::string::npos;
}

void WebView::moveWithinPage(const Navigation& nav) {
    const std::string& url = nav.request.URL();
    _page->document().setURL(url);
    _committedRequest.setURL(url);
    std::string title = _page->document().title();
    if (nav.history == HistoryMode::GoTo) {
        _historyIndex = nav.historyTarget;
    } else {
        HistoryState state = _historyStates[_historyIndex];
        state.request = nav.request;
        _history.resize(_historyIndex + 1);
        _historyStates.resize(_historyIndex + 1);
        _history.push_back(WebHistoryItem{url, url, title});
        _historyStates.push_back(std::move(state));
        _historyIndex = static_cast<int>(_history.size()) - 1;
    }
    scrollToFragment();
    webViewDidChangeLocationWithinPage();
    _page->script().dispatchWindowEvent("hashchange");
}

void WebView::scrollToFragment() {
    if (!_page) return;
    std::string url = _page->document().URL();
    std::size_t hash = url.find('#');
    if (hash == std::string::npos) return;
    std::string name = url.substr(hash + 1);
    if (name.empty()) return;
    Node* target = _page->document().getElementById(name);
    if (!target) {
        auto named = _page->document().getElementsByName(name);
        for (Node* n : named)
            if (n->hasTag("a")) target = n;
    }
    if (!target) return;
    _page->layout();
    _page->pageScrollTo(Point{0, target->layoutBox.y()});
}

std::string WebView::decode(const Data& body, const std::string& httpCharset) const {
    std::string bytes = body.toString();
    std::vector<std::string> candidates;
    if (!httpCharset.empty()) candidates.push_back(httpCharset);
    std::string declared = metaCharset(bytes);
    if (!declared.empty()) candidates.push_back(declared);
    if (!_defaultEncoding.empty()) candidates.push_back(_defaultEncoding);
    for (const std::string& cs : candidates) {
        if (!TextEncoding::isSupported(cs)) continue;
        if (auto text = TextEncoding::toUTF8(bytes, cs, TextEncoding::Mode::Lossy)) return *text;
    }
    if (isUTF8(bytes)) return bytes;
    auto latin = TextEncoding::toUTF8(bytes, "windows-1252", TextEncoding::Mode::Lossy);
    return latin ? *latin : bytes;
}

void WebView::commit(const std::string& url, const Data& body, const std::string& MIMEType,
                     const std::string& charset, const Navigation& nav) {
    auto alive = _alive;
    std::string mime = asciiLower(MIMEType);
    std::string html;
    std::string usedCharset = "UTF-8";
    if (mime == "text/html" || mime == "application/xhtml+xml" || mime.empty()) {
        std::string bytes = body.toString();
        html = decode(body, charset);
        std::string declared = metaCharset(bytes);
        usedCharset = !charset.empty()            ? charset
                      : !declared.empty()         ? declared
                      : !_defaultEncoding.empty() ? _defaultEncoding
                      : isUTF8(bytes)             ? "UTF-8"
                                                  : "ISO-8859-1";
    } else if (mime.rfind("image/", 0) == 0) {
        html = "<html><body><img src=\"" + escapeMarkup(url) + "\"></body></html>";
    } else {
        html = "<html><body><pre>" + escapeMarkup(decode(body, charset)) + "</pre></body></html>";
    }
    std::string upper = usedCharset;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    std::shared_ptr<Document> document = Document::parseHTML(html, url);
    document->setCharacterSet(upper == "UTF8" ? "UTF-8" : upper);
    if (_page && nav.type != WebViewNavigationTypeOther)
        document->setReferrer(withoutFragment(_page->document().URL()));
    else if (!nav.request.valueForHTTPHeaderField("Referer").empty())
        document->setReferrer(nav.request.valueForHTTPHeaderField("Referer"));

    // The old document and its window objects go first.
    retirePage();
    _scrollView->setContentOffset(Point{0, 0});
    _page = std::make_unique<WebPage>(*this, document);
    _committedRequest = nav.request;
    _committedRequest.setURL(url);
    std::uint64_t serial = ++_documentSerial;
    switch (nav.history) {
        case HistoryMode::Push:
            _history.resize(_historyIndex + 1);
            _historyStates.resize(_historyIndex + 1);
            _history.push_back(WebHistoryItem{url, nav.request.URL(), document->title()});
            _historyStates.push_back(HistoryState{nav.request, nav.content, serial});
            _historyIndex = static_cast<int>(_history.size()) - 1;
            break;
        case HistoryMode::Replace:
        case HistoryMode::GoTo: {
            if (nav.history == HistoryMode::GoTo) _historyIndex = nav.historyTarget;
            if (_historyIndex < 0) break;
            _history[_historyIndex].URLString = url;
            // Other entries of the old document (moves within it) keep its number and so load anew.
            _historyStates[_historyIndex].document = serial;
            break;
        }
    }
    _loadingPage = true;
    setProgress(0.8);
    webViewDidCommitLoad();
    if (!*alive) return;
    webViewDidClearWindowObject();
    if (!*alive || !_page || _page->documentPointer() != document) return;
    _page->script().setReadyState("loading");
    _page->runScripts([this, alive, document] {
        if (!*alive || !_page || _page->documentPointer() != document) return;
        finishLoad();
    });
}

void WebView::retirePage() {
    if (!_page) return;
    _page->retire();
    if (_page->isRunningScript()) {
        // Freed once the script that is still on the stack has returned.
        std::shared_ptr<WebPage> old(std::move(_page));
        RunLoop::main().post([old] {});
    }
    _page.reset();
}

void WebView::finishLoad() {
    auto alive = _alive;
    std::shared_ptr<Document> document = _page->documentPointer();
    auto stillCurrent = [&] { return *alive && _page && _page->documentPointer() == document; };
    _page->script().setReadyState("interactive");
    _page->script().dispatchDocumentEvent("DOMContentLoaded");
    if (!stillCurrent()) return;
    std::string title = document->title();
    if (_historyIndex >= 0) _history[_historyIndex].title = title;
    if (!title.empty()) webViewDidReceiveTitle(title);
    if (!stillCurrent()) return;
    _page->layout();
    scrollToFragment();
    _page->script().setReadyState("complete");
    _page->script().dispatchWindowEvent("load");
    if (!stillCurrent()) return;
    _loadingPage = false;
    webViewDidFinishLoadForFrame();
    if (!stillCurrent()) return;
    _progress = 1.0;
    postProgress(WebProgressFinishedNotification);
    if (auto d = _delegate.lock()) d->webViewDidFinishLoad(*this);
}

void WebView::loadFailed(const Error& error) {
    _loadingPage = false;
    _progress = 1.0;
    postProgress(WebProgressFinishedNotification);
    if (auto d = _delegate.lock()) d->webViewDidFailLoadWithError(*this, error);
}

void WebView::setProgress(double progress) {
    if (progress <= _progress && _progress < 1.0) return;
    _progress = progress;
    NotificationCenter::defaultCenter()->postNotificationName(
        WebProgressEstimateChangedNotification, this,
        Value::dictionary({{WebProgressEstimatedProgressKey, Value(progress)}}));
}

void WebView::postProgress(const char* name) {
    NotificationCenter::defaultCenter()->postNotificationName(name, this);
}

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    if (_webkit) return _webkit->evaluate(script);
    if (!_page) return "";
    return _page->script().evaluate(script);
}

NodeRef WebView::document() const {
    if (_webkit) return _webkit->document();
    return _page ? _page->document().handle(&_page->document()) : nullptr;
}

std::string WebView::mainFrameURL() const {
    if (_webkit) return _webkit->mainFrameURL();
    return _page ? _page->document().URL() : "";
}

std::string WebView::mainFrameTitle() const {
    if (_webkit) return _webkit->mainFrameTitle();
    return _page ? _page->document().title() : "";
}

void WebView::cookieStorageReplaced() {
    if (WebKitPage::isAvailable()) WebKitPage::clearEngineCookies();
}

bool WebView::setWindowObject(const std::string& name, std::shared_ptr<WebScriptObject> object) {
    if (_webkit) return _webkit->setWindowObject(name, std::move(object));
    return _page && _page->script().setWindowObject(name, std::move(object));
}

std::shared_ptr<WebScriptObject> WebView::windowObject(const std::string& name) const {
    if (_webkit) return _webkit->windowObject(name);
    return _page ? _page->script().windowObject(name) : nullptr;
}

bool WebView::hasWindowProperty(const std::string& name) const {
    if (_webkit) return _webkit->hasWindowProperty(name);
    return _page && _page->script().hasWindowProperty(name);
}

std::shared_ptr<WebScriptObject> WebView::removeWindowObject(const std::string& name) {
    if (_webkit) return _webkit->removeWindowObject(name);
    return _page ? _page->script().removeWindowObject(name) : nullptr;
}

std::optional<WebElementDescription> WebView::elementAtPoint(Point point) {
    if (_webkit) return _webkit->elementAtPoint(point);
    if (!_page) return std::nullopt;
    PageLayout& layout = _page->layout();
    Point p = convertPointToView(point, _browserView.get());
    if (p.x < 0 || p.y < 0) return std::nullopt;
    Node* node = layout.nodeAtPoint(p);
    if (!node) return std::nullopt;
    Document& doc = _page->document();
    WebElementDescription d;
    d.node = doc.handle(node);
    Node* element = node->isElement() ? node : node->parentElement();
    if (element) {
        Node* link = element->closest("a");
        if (link && link->hasAttribute("href")) {
            std::string href = doc.resolveURL(link->attributeOr("href"));
            if (!href.empty()) d.linkURL = href;
            if (link->hasAttribute("title")) d.linkTitle = link->attributeOr("title");
            d.linkLabel = collapseWhitespace(link->textContent());
        }
        if (element->hasTag("img") && element->hasAttribute("src")) {
            std::string src = doc.resolveURL(element->attributeOr("src"));
            if (!src.empty()) d.imageURL = src;
        }
    }
    return d;
}

}  // namespace platform

// The page through the web view: HTML strings in, DOM and script answers out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"
#include "platform/web/DOM.h"
#include "platform/web/WebScriptObject.h"
#include "platform/web/WebView.h"
#include "tests/support/KesuTest.h"

using namespace platform;

namespace {

// Tests read these counters to learn when an asynchronous load has ended: they either compare
// `finished` with a value taken before the load or wait for an exact total.
struct RecordingDelegate : WebViewDelegate {
    int finished = 0;
    int failed = 0;
    void webViewDidFinishLoad(WebView&) override { ++finished; }
    void webViewDidFailLoadWithError(WebView&, const Error&) override { ++failed; }
};

class PageEngineTest : public KesuTest {
protected:
    // The base fixture is set up first, then the view. The fixture keeps its own reference to the
    // delegate so that tests can read its counts. The view's height of 1004 is the number the
    // scrolling test later compares and subtracts.
    void SetUp() override {
        KesuTest::SetUp();
        web = WebView::create(Rect(0, 0, 768, 1004));
        delegate = std::make_shared<RecordingDelegate>();
        web->setDelegate(delegate);
    }
    // The view goes before the base fixture is torn down, so it is never left alive without the
    // surroundings it was created in.
    void TearDown() override {
        web.reset();
        KesuTest::TearDown();
    }
    void show(const std::string& html, const std::string& base = "http://example.com/dir/page.html?q=1#top") {
        // The count is taken before the load starts. Waiting for it to rise, rather than for a
        // fixed number, lets one test call this several times, and a finish that comes at once is
        // still noticed.
        int before = delegate->finished;
        web->loadHTMLString(html, base);
        ASSERT_TRUE(runUntil([&] { return delegate->finished > before; }));
    }
    // Answers arrive as text: a number as its digits, a boolean as "true" or "false". Undefined,
    // null, a thrown error and a syntax error all give an empty string, so an empty answer alone
    // does not tell which of them happened.
    std::string js(const std::string& script) { return web->stringByEvaluatingJavaScriptFromString(script); }

    std::shared_ptr<WebView> web;
    std::shared_ptr<RecordingDelegate> delegate;
};

// The box of the element with the id, in page coordinates, as the page lays it out.
Rect boxOf(WebView& web, const std::string& id) {
    // getBoundingClientRect answers relative to the viewport, so the scroll position is added: a
    // box 40 below the viewport's top in a page scrolled by 500 has y 540. The function wrapper
    // keeps `b` out of the page's globals. The id is pasted into a quoted script string, so it
    // must hold no quote or backslash.
    std::string r =
        web.stringByEvaluatingJavaScriptFromString("(function () { var b = document.getElementById('" + id +
                                                   "').getBoundingClientRect(); return [b.left + scrollX, "
                                                   "b.top + scrollY, b.width, b.height].join(' '); "
                                                   "})()");
    // The zeros matter when the id is not found: the script throws, the answer is empty, sscanf
    // stores nothing and the caller gets an empty box at the origin.
    double x = 0, y = 0, w = 0, h = 0;
    std::sscanf(r.c_str(), "%lf %lf %lf %lf", &x, &y, &w, &h);
    return Rect(x, y, w, h);
}

TEST_F(PageEngineTest, DocumentAnswersTitleAndLocationParts) {
    // The title's outer spaces are dropped and the run of space, newline and space inside it
    // becomes one space, which gives "My Page".
    show("<html><head><title> My \n Page </title></head><body><p>hi</p></body></html>",
         "http://user@example.com:8080/dir/page.html?q=1#top");
    struct Case {
        const char* script;
        const char* expected;
    } cases[] = {
        {"document.title", "My Page"},
        // The user name of the base address is not shown to the page.
        {"location.href", "http://example.com:8080/dir/page.html?q=1#top"},
        {"location.protocol", "http:"},
        {"location.host", "example.com:8080"},
        {"location.hostname", "example.com"},
        {"location.port", "8080"},
        {"location.pathname", "/dir/page.html"},
        {"location.search", "?q=1"},
        {"location.hash", "#top"},
        {"document.domain", "example.com"},
        {"document.characterSet", "UTF-8"},
        {"document.charset", "UTF-8"},
        {"document.body.tagName", "BODY"},
        {"document.documentElement.tagName", "HTML"},
        {"typeof document.head", "object"},
        {"navigator.userAgent == '"
         "'",
         "false"},
        {"1 + 2", "3"},
        {"undefined", ""},
        {"null", ""},
        {"throw new Error('x')", ""},
        {"syntax error here", ""},
    };
    // The rows run in order against the one loaded page. Printing the script names the row that
    // failed.
    for (const auto& c : cases) EXPECT_EQ(js(c.script), c.expected) << c.script;
}

TEST_F(PageEngineTest, InnerHTMLRoundTripsAndEditsTheTree) {
    // The markup is deliberately unlike its serialised form: the unquoted id and single-quoted
    // class come back in double quotes, while `&amp;` stays escaped and `br` and `img` get no end
    // tag.
    show("<body><div id=box><p class='a b'>one &amp; two</p><br><img src='x.png'></div></body>");
    EXPECT_EQ(js("document.getElementById('box').innerHTML"),
              "<p class=\"a b\">one &amp; two</p><br><img src=\"x.png\">");
    // Assigning innerHTML replaces all the old children, so the paragraph, break and image are
    // gone from the next answers.
    js("document.getElementById('box').innerHTML = '<span id=s>new <b>bold</b></span>'");
    EXPECT_EQ(js("document.getElementById('s').textContent"), "new bold");
    EXPECT_EQ(js("document.getElementById('box').innerHTML"), "<span id=\"s\">new <b>bold</b></span>");
    EXPECT_EQ(js("document.getElementById('s').parentNode.id"), "box");
    // A script's answer is the value of its last expression, here outerHTML. The tag name given in
    // capitals comes back in lower case, as HTML documents store it.
    EXPECT_EQ(js("var d = document.createElement('DIV'); d.id = 'made'; document.body.appendChild(d);"
                 "document.getElementById('made').outerHTML"),
              "<div id=\"made\"></div>");
    // Once the element is removed, the lookup gives null, which reads as an empty string.
    EXPECT_EQ(
        js("document.body.removeChild(document.getElementById('made')); document.getElementById('made')"),
        "");
    js("document.body.innerHTML = ''");
    EXPECT_EQ(js("document.body.childNodes.length"), "0");
}

TEST_F(PageEngineTest, QueriesFindElements) {
    // The three addresses cover three ways of resolving against the base: `/x` keeps the host,
    // `movie.mp4` keeps the host and the folder `/dir/`, and `//cdn.example.com/f.swf` keeps only
    // the scheme.
    show(
        "<body><ul id=list><li class=item>a</li><li class='item sel'>b</li></ul>"
        "<form name=f><input name=q value=v></form><a href='/x' id=l>x</a>"
        "<video src='movie.mp4'></video><embed src='//cdn.example.com/f.swf'></body>");
    struct Case {
        const char* script;
        const char* expected;
    } cases[] = {
        {"document.getElementsByTagName('li').length", "2"},
        {"document.querySelectorAll('li.item').length", "2"},
        {"document.querySelector('#list > li.sel').textContent", "b"},
        {"document.querySelector('ul li:first-child').textContent", "a"},
        {"document.querySelectorAll('[name=q]')[0].value", "v"},
        {"document.getElementsByName('q')[0].tagName", "INPUT"},
        {"document.getElementsByClassName('sel').length", "1"},
        {"document.all['l'].tagName", "A"},
        {"document.getElementById('l').href", "http://example.com/x"},
        {"document.getElementsByTagName('video')[0].src", "http://example.com/dir/movie.mp4"},
        {"document.getElementsByTagName('embed')[0].src", "http://cdn.example.com/f.swf"},
        // A selector that does not parse is an error the page can catch.
        {"try { document.querySelector('li >'); 'no error' } catch (e) { e.name }", "SyntaxError"},
        {"document.getElementById('list').children.length", "2"},
        {"document.getElementById('list').getAttribute('missing')", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(js(c.script), c.expected) << c.script;
}

TEST_F(PageEngineTest, ElementsAnswerAsPageScriptsExpect) {
    // The second option has no value attribute, so its text "two" serves as its value. The link's
    // `../other/p.html` climbs out of `/dir/` and becomes `/other/p.html`. The two spaces in the
    // class attribute are there for the classList row.
    show(
        "<body><form name=f id=form><textarea name=t>typed text</textarea>"
        "<select name=s><option value=1>one</option><option selected>two</option></select></form>"
        "<a id=a href='../other/p.html?k=v#frag' class='big  red' data-video-id=42>link</a>"
        "<video id=v poster=p.jpg><source src='clip.mp4'></video><object id=o data='m.swf'></object>"
        "<div id=deep><p><b>x</b></p></div></body>");
    // These rows share one page and some change it, so their order counts. The select row leaves
    // the first option chosen. The classList row turns "big  red" into "big new", after which
    // `a.big` must still match. The clone gets the id `copy` before it is appended, so `#copy p b`
    // counts just the copy's one `b`.
    struct Case {
        const char* script;
        const char* expected;
    } cases[] = {
        {"document.forms.f.elements.t.value", "typed text"},
        {"document.forms[0].elements.s.value", "two"},
        {"var s = document.forms.f.elements.s; s.value = '1'; s.value + ':' + s.selectedIndex", "1:0"},
        {"var a = document.getElementById('a'); [a.protocol, a.host, a.pathname, a.search, a.hash].join(' ')",
         "http: example.com /other/p.html ?k=v #frag"},
        {"document.getElementsByTagName('a').item(0).id", "a"},
        {"document.getElementsByTagName('a').item(5)", ""},
        {"document.getElementsByTagName('a').namedItem('a').tagName", "A"},
        {"var c = document.getElementById('a').classList; c.add('new'); c.remove('red');"
         "c.contains('big') + ' ' + document.getElementById('a').className",
         "true big new"},
        {"document.getElementById('a').dataset.videoId", "42"},
        {"document.querySelector('b').closest('div').id", "deep"},
        {"document.getElementById('a').matches('a.big')", "true"},
        {"var c = document.getElementById('deep').cloneNode(true); c.id = 'copy'; "
         "document.body.appendChild(c);"
         "document.querySelectorAll('#copy p b').length + ' ' + document.getElementById('deep').innerHTML",
         "1 <p><b>x</b></p>"},
        {"document.getElementById('deep').cloneNode(false).childNodes.length", "0"},
        {"document.querySelector('#v source').src", "http://example.com/dir/clip.mp4"},
        {"document.getElementById('v').poster", "http://example.com/dir/p.jpg"},
        {"document.getElementById('o').data", "http://example.com/dir/m.swf"},
        {"document.body.scrollHeight >= window.innerHeight", "true"},
        {"document.body.scrollTop", "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(js(c.script), c.expected) << c.script;
}

TEST_F(PageEngineTest, ScriptErrorsAreLoggedNotFatal) {
    // The failing call and the assignment stand in separate script elements because an error ends
    // only the script it is thrown in; in a single element `ok` would never be set.
    show("<body><script>undefinedFunction();</script><script>var ok = 'yes';</script></body>");
    EXPECT_EQ(js("ok"), "yes");
}

TEST_F(PageEngineTest, EventsAndDocumentLoadOrder) {
    show(
        "<body><script>var order = [];"
        "document.addEventListener('DOMContentLoaded', function () { order.push('dom:' + "
        "document.readyState); });"
        "window.onload = function () { order.push('load:' + document.readyState); };"
        "order.push('script:' + document.readyState);"
        "</script><div id=d onclick=\"order.push('attr'); return false\"></div></body>");
    // The inline script runs while the parser is still at work, DOMContentLoaded comes when the
    // tree is complete, and load comes last. All three entries must be there by the time the view
    // reports its finish.
    EXPECT_EQ(js("order.join(',')"), "script:loading,dom:interactive,load:complete");
    // The attribute's `return false` cancels the click's default action but does not stop the
    // event, so the listener on the element and the one on the body still run. The body's listener
    // sees `d` as the target, not the body.
    js("order = []; document.getElementById('d').addEventListener('click', function (e) { "
       "order.push(e.type); });"
       "document.body.addEventListener('click', function (e) { order.push('bubbled:' + e.target.id); });"
       "document.getElementById('d').click()");
    // The attribute's handler was registered first (by the parser), so it runs first.
    EXPECT_EQ(js("order.join(',')"), "attr,click,bubbled:d");
}

// The native end of a script bridge. It notes the calls it receives and answers a chosen few;
// std::nullopt means it has no answer, which the page sees as undefined.
class RecordingObject : public WebScriptObject {
public:
    std::vector<std::string> calls;
    std::optional<Value> invokeUndefinedMethodFromWebScript(const std::string& name,
                                                            const std::vector<Value>& arguments) override {
        // The call is noted before it is decided whether to answer, so unanswered calls are
        // counted too. Just the first argument is kept: `exec('a', 'b')` is noted as "exec(a)" and
        // answered with "got a".
        calls.push_back(name + "(" + (arguments.empty() ? "" : arguments[0].stringValue()) + ")");
        if (name == "exec" && !arguments.empty() && arguments[0].isString())
            return Value("got " + *arguments[0].string());
        return std::nullopt;
    }
    std::optional<Value> valueForKey(const std::string& key) override {
        if (key == "name") return Value("_bridge");
        return std::nullopt;
    }
    bool finalized = false;
    void finalizeForWebScript() override { finalized = true; }
};

// Puts the same object into every new window from the clearing hook. Inline scripts already use
// `_bridge` while the page is being parsed, so installing it after the load had finished would be
// too late for them.
class InjectingWebView : public WebView {
public:
    std::shared_ptr<RecordingObject> object = std::make_shared<RecordingObject>();
    int cleared = 0;
    void webViewDidClearWindowObject() override {
        ++cleared;
        setWindowObject("_bridge", object);
    }
};

TEST_F(PageEngineTest, PageCallsInjectedObjectAndNativeCallsBack) {
    auto view = View::make<InjectingWebView>(Rect(0, 0, 320, 480));
    auto d = std::make_shared<RecordingDelegate>();
    view->setDelegate(d);
    view->loadHTMLString(
        "<body><script>"
        "var answer = window._bridge.exec('{\"action\":\"output\",\"msg\":\"hi\"}');"
        "var seen = window._bridge.name; var none = typeof window._bridge.other(1);"
        "function fromNative(a, b) { return a + '|' + b; }"
        "</script></body>",
        "http://example.com/");
    // The delegate is new and belongs to this view alone, so exact totals can be awaited: 1 for
    // this page and 2 for the next.
    ASSERT_TRUE(runUntil([&] { return d->finished == 1; }));
    // The two calls are `exec` and `other`. Reading `name` goes through valueForKey and is not
    // noted as a call.
    ASSERT_EQ(view->object->calls.size(), 2u);
    EXPECT_EQ(view->object->calls[0], "exec({\"action\":\"output\",\"msg\":\"hi\"})");
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("answer"),
              "got {\"action\":\"output\",\"msg\":\"hi\"}");
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("seen"), "_bridge");
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("none"), "undefined");
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("(function() { return fromNative(1, 'a'); })();"),
              "1|a");
    EXPECT_EQ(view->windowObject("_bridge"), view->object);
    // A name the page already uses is not taken over.
    EXPECT_FALSE(view->setWindowObject("fromNative", std::make_shared<RecordingObject>()));
    // A name held by an injected object counts as taken as well, so the second object is refused
    // and `_bridge` stays as it was.
    EXPECT_FALSE(view->setWindowObject("_bridge", std::make_shared<RecordingObject>()));
    // A new document drops the old window's objects.
    view->loadHTMLString("<body></body>", "http://example.com/2");
    ASSERT_TRUE(runUntil([&] { return d->finished == 2; }));
    // The hook installs the same object again in the new window, but the flag is never set back,
    // so it still shows that the first window let go of it.
    EXPECT_TRUE(view->object->finalized);
    EXPECT_EQ(view->cleared, 2);
}

TEST_F(PageEngineTest, HostilePageCannotBreakNativeCalls) {
    // The page plants getters that throw on names native code may look up, and tries to blank
    // fields of `__kesu`. The try block lets the script carry on to its timer if that attempt
    // throws.
    show(
        "<body><a id=a href='#x'>a</a><script>"
        "Object.defineProperty(window, 'taken', {get: function () { throw new Error('no'); }});"
        "var a = document.getElementById('a');"
        "Object.defineProperty(a, 'click', {get: function () { throw 1; }});"
        "Object.defineProperty(a, 'onclick', {get: function () { throw 2; }});"
        "try { __kesu.fire = null; __kesu.place = null; } catch (e) {}"
        "setTimeout(function () { window.fired = 'yes'; }, 10);"
        "</script></body>");
    auto object = std::make_shared<RecordingObject>();
    // Setting, finding and removing each run into the throwing getter and must report failure by
    // their return value. The name `fresh` then shows that the trouble stays with the one name.
    EXPECT_FALSE(web->setWindowObject("taken", object));
    EXPECT_EQ(web->windowObject("taken"), nullptr);
    EXPECT_EQ(web->removeWindowObject("taken"), nullptr);
    EXPECT_TRUE(web->setWindowObject("fresh", object));
    // Page timers run in real time.
    EXPECT_TRUE(runUntil([&] { return js("window.fired") == "yes"; }, 5));
    // The box is measured before the window's prototype is attacked below, while page scripts
    // still run normally.
    Rect box = boxOf(*web, "a");
    auto touch = std::make_shared<Touch>();
    touch->resetLocation(Point{box.x() + 1, box.y() + 1});
    // The touch lies one point inside the link's corner and is handed straight to the browser
    // view, so the tap is handled while the link's `click` and `onclick` getters throw.
    web->browserView()->touchesEnded(TouchSet{touch}, nullptr);
    // If the engine refuses the new prototype, the error merely gives an empty answer. The test
    // holds either way: what counts is that the view still evaluates `1 + 1` at the end.
    js("Object.setPrototypeOf(window, new Proxy({}, {has: function () { throw 3; }, get: function () { throw "
       "4; }}))");
    web->setWindowObject("other", object);
    EXPECT_EQ(js("1 + 1"), "2");
}

// A native object that replaces the page while the page's script is calling it.
class ReloadingObject : public WebScriptObject {
public:
    // A borrowed pointer: the test sets it before the page can call the object, and the view must
    // outlive those calls.
    WebView* view = nullptr;
    std::optional<Value> invokeUndefinedMethodFromWebScript(const std::string&,
                                                            const std::vector<Value>&) override {
        view->loadHTMLString("<title>Replaced</title>", "http://example.com/new");
        return Value("done");
    }
};

TEST_F(PageEngineTest, NativeCallThatReplacesThePageIsSafe) {
    show("<body></body>");
    auto object = std::make_shared<ReloadingObject>();
    object->view = web.get();
    ASSERT_TRUE(web->setWindowObject("_native", object));
    // The script keeps running after the native call has asked for another page. Its title change
    // and timer must not reach the replacement, and `r` must still hold the answer given across
    // the reload.
    EXPECT_EQ(
        js("var r = window._native.exec('x'); document.title = 'old'; setTimeout(function () {}, 10); r"),
        "done");
    // One finish came from show and the second comes from the load started inside the call.
    ASSERT_TRUE(runUntil([&] { return delegate->finished == 2; }));
    EXPECT_EQ(js("document.title"), "Replaced");
    EXPECT_EQ(web->mainFrameURL(), "http://example.com/new");
}

TEST_F(PageEngineTest, StringLoadsComeBackWithTheirOwnContent) {
    show("<title>One</title><p id=p>original</p>", "http://same.test/");
    // This alters the live document, not the string it was loaded from, so a reload has to bring
    // "original" back.
    js("document.getElementById('p').textContent = 'changed'");
    // Does for any navigation what show does for a load: it takes the count first, acts, then
    // waits for a further finish.
    auto await = [&](const std::function<void()>& action) {
        int before = delegate->finished;
        action();
        ASSERT_TRUE(runUntil([&] { return delegate->finished > before; }));
    };
    await([&] { web->reload(); });
    EXPECT_EQ(js("document.getElementById('p').textContent"), "original");
    // The address is the same as the first page's, so the two history entries can be told apart by
    // their content alone.
    show("<title>Two</title>", "http://same.test/");
    await([&] { web->goBack(); });
    EXPECT_EQ(js("document.title"), "One");
    await([&] { web->goForward(); });
    EXPECT_EQ(js("document.title"), "Two");
    // Two string loads make two entries; the reload and the moves back and forward add none.
    EXPECT_EQ(web->backForwardList().size(), 2u);
}

TEST_F(PageEngineTest, ElementAtPointFindsLinkAndImage) {
    show(
        "<body><p>plain text here</p><p><a href='/go' title='T' id=lnk>the link</a></p>"
        "<a href='/pic'><img id=im src='i.png' width=100 height=50></a></body>");
    // Two pixels in from the element's corner is a point surely on it. The page is not scrolled,
    // so page and viewport coordinates agree and the same point serves elementFromPoint below.
    double x = std::stod(js("document.getElementById('lnk').offsetLeft")) + 2;
    double y = std::stod(js("document.getElementById('lnk').offsetTop")) + 2;
    auto link = web->elementAtPoint(Point{x, y});
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->linkURL.value_or(""), "http://example.com/go");
    EXPECT_EQ(link->linkTitle.value_or(""), "T");
    EXPECT_EQ(link->linkLabel.value_or(""), "the link");
    EXPECT_FALSE(link->imageURL.has_value());
    ASSERT_TRUE(link->node);
    // The native answer goes down to the text node under the point, whereas the page's
    // elementFromPoint stops at the link element.
    EXPECT_TRUE(link->node->isText());
    EXPECT_EQ(js("document.elementFromPoint(" + std::to_string(x) + "," + std::to_string(y) + ").id"), "lnk");

    double ix = std::stod(js("document.getElementById('im').offsetLeft")) + 10;
    double iy = std::stod(js("document.getElementById('im').offsetTop")) + 10;
    // The width attribute fixes the image's box, so a point 10 pixels inside it hits the image
    // whether or not the picture itself loads.
    EXPECT_EQ(js("document.getElementById('im').offsetWidth"), "100");
    auto image = web->elementAtPoint(Point{ix, iy});
    ASSERT_TRUE(image.has_value());
    // An image inside a link reports both addresses: its own, resolved in `/dir/`, and the link's.
    EXPECT_EQ(image->imageURL.value_or(""), "http://example.com/dir/i.png");
    EXPECT_EQ(image->linkURL.value_or(""), "http://example.com/pic");

    double tx = std::stod(js("document.querySelector('p').offsetLeft")) + 2;
    double ty = std::stod(js("document.querySelector('p').offsetTop")) + 2;
    auto plain = web->elementAtPoint(Point{tx, ty});
    // Plain text still gives an answer; it just carries no link and no image.
    ASSERT_TRUE(plain.has_value());
    EXPECT_FALSE(plain->linkURL.has_value());
    EXPECT_FALSE(plain->imageURL.has_value());
}

TEST_F(PageEngineTest, ScrollViewFollowsThePageAndTheViewDrawsIt) {
    std::string many;
    // Two hundred paragraphs make the document taller than the view's 1004 points, which gives the
    // later checks room to scroll.
    for (int i = 0; i < 200; ++i) many += "<p>line " + std::to_string(i) + "</p>";
    show("<body><p id=t>Plain words</p><p><a id=l href='/x'>Linked words</a></p>" + many + "</body>");
    EXPECT_EQ(js("document.body.offsetHeight > 1004"), "true");
    // The scroll view's content size is the document's.
    EXPECT_TRUE(runUntil([&] { return web->scrollView()->contentSize().height > 1004; }, 5));
    EXPECT_EQ(web->scrollView()->contentSize().height,
              std::stod(js("document.documentElement.scrollHeight")));

    // The view draws the page where it is: text in black, links in blue, white between them.
    ASSERT_TRUE(web->pageSnapshot());
    auto image = web->snapshotImage();
    ASSERT_TRUE(image);
    // Looks through the element's box pixel by pixel and stops at the first match. Page
    // coordinates serve as image coordinates because the page has not scrolled yet. An empty box
    // gives false.
    auto inkIn = [&](const char* id, auto test) {
        Rect box = boxOf(*web, id);
        for (int y = static_cast<int>(box.y()); y < static_cast<int>(box.maxY()); ++y)
            for (int x = static_cast<int>(box.x()); x < static_cast<int>(box.maxX()); ++x)
                if (test(image->pixelAt(x, y))) return true;
        return false;
    };
    // The limits are loose because the edges of smoothed letters blend with the white around them;
    // one pixel near the full colour is enough.
    EXPECT_TRUE(inkIn("t", [](Color c) { return c.red() < 0.3 && c.green() < 0.3 && c.blue() < 0.3; }));
    EXPECT_TRUE(inkIn("l", [](Color c) { return c.blue() > 0.6 && c.red() < 0.4 && c.green() < 0.4; }));
    EXPECT_FALSE(inkIn("t", [](Color c) { return c.blue() > 0.6 && c.red() < 0.4; }));
    EXPECT_EQ(image->pixelAt(760, 2).red(), 1.0);

    // A page's scroll moves the scroll view.
    js("window.scrollTo(0, 500)");
    // The page knows its new position at once, while the scroll view may hear of it later, so the
    // next check waits.
    EXPECT_EQ(js("window.pageYOffset"), "500");
    EXPECT_TRUE(runUntil([&] { return web->scrollView()->contentOffset().y == 500; }, 5));
    // Past the end, the page scrolls only to its last screen.
    js("window.scrollTo(0, 1e6)");
    EXPECT_TRUE(runUntil(
        [&] {
            // The furthest offset is the content height less one view height: a document 9000 high
            // would stop at 7996.
            return web->scrollView()->contentOffset().y == web->scrollView()->contentSize().height - 1004;
        },
        5));
}

// A flick goes on while scripts run in the page: the page's answers, in whole pixels and a moment old,
// follow the gliding view rather than stop it.
TEST_F(PageEngineTest, AFlickGlidesOnWhileScriptsRunInThePage) {
    std::string many;
    for (int i = 0; i < 400; ++i) many += "<p>line " + std::to_string(i) + "</p>";
    show("<body>" + many + "</body>");
    // The glide needs a long way to go, so the drag waits until the scroll view has learnt the
    // page's height.
    ASSERT_TRUE(runUntil([&] { return web->scrollView()->contentSize().height > 5000; }, 5));
    auto window = Window::create(Rect(0, 0, 768, 1024));
    window->addSubview(web);
    window->makeKeyAndVisible();
    auto scroll = web->scrollView();
    double t = Clock::now();
    window->injectTouch(0, TouchPhase::Began, {300, 800}, t);
    // The finger climbs 30 points every 0.02 s, from 800 to 650. That is 150 points in 0.1 s, or
    // 1500 points a second. The times are passed in with each touch, so this speed does not depend
    // on how fast the test runs.
    for (int i = 1; i <= 5; ++i) window->injectTouch(0, TouchPhase::Moved, {300, 800.0 - 30 * i}, t + 0.02 * i);
    window->injectTouch(0, TouchPhase::Ended, {300, 650}, t + 0.1);
    ASSERT_TRUE(scroll->isDecelerating());
    double released = scroll->contentOffset().y;
    int asked = 0;
    EXPECT_TRUE(advanceUntil(
        [&] {
            // Asking the page something at every step gives its older, rounded scroll position the
            // chance to disturb the glide.
            js("1");
            ++asked;
            return !scroll->isDecelerating();
        },
        20, 0.016));
    // Guards the test itself: if the glide ended within the first few steps, scripts would hardly
    // have run during it.
    EXPECT_GT(asked, 3);
    // Had a page answer pulled the view back or stopped it, it would have come to rest near the
    // point of release.
    EXPECT_GT(scroll->contentOffset().y, released + 400);
    // At rest the page stands where the view does.
    EXPECT_TRUE(runUntil([&] { return std::abs(std::stod(js("window.scrollY")) - scroll->contentOffset().y) < 1; }, 5));
    // Takes the web view out of the local window before that window goes; the fixture still owns
    // the view and releases it in TearDown.
    web->removeFromSuperview();
}

}  // namespace

// What the web view does beyond the loading contract: native objects called by pages while
// native code talks to the page, pages that never stop running, one cookie store with URL loading,
// private pages that leave nothing on disk, and snapshots of the laid-out page.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "platform/foundation/HTTPCookie.h"
#include "platform/foundation/HTTPCookieStorage.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URLConnection.h"
#include "platform/ui/Image.h"
#include "platform/web/WebScriptObject.h"
#include "platform/web/WebView.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/support/KesuTest.h"
#include "tests/support/TimeScale.h"

using namespace platform;
using fakes::FakeHTTPServer;
using fakes::HTTPRequest;
using fakes::HTTPResponse;

namespace {

struct Ends : WebViewDelegate {
    int finished = 0;
    std::vector<Error> errors;
    void webViewDidFinishLoad(WebView&) override { ++finished; }
    void webViewDidFailLoadWithError(WebView&, const Error& error) override { errors.push_back(error); }
};

// A native object whose exec reads the page's title while the page waits on the call.
class TitleReadingObject : public WebScriptObject {
public:
    WebView* view = nullptr;
    std::vector<std::string> calls;
    std::optional<Value> invokeUndefinedMethodFromWebScript(const std::string& name,
                                                            const std::vector<Value>& arguments) override {
        std::string argument = arguments.empty() ? "" : arguments[0].stringValue();
        calls.push_back(name + "(" + argument + ")");
        if (name != "exec") return std::nullopt;
        std::string title = view->stringByEvaluatingJavaScriptFromString("document.title");
        view->stringByEvaluatingJavaScriptFromString("window.seenByNative = 'yes'");
        return Value(Value::dictionary({{"title", Value(title)}, {"got", Value(argument)}}));
    }
    std::optional<Value> valueForKey(const std::string& key) override {
        if (key == "version") return Value(3);
        return std::nullopt;
    }
};

class BridgedWebView : public WebView {
public:
    std::shared_ptr<TitleReadingObject> object = std::make_shared<TitleReadingObject>();
    std::vector<std::string> hooks;
    void webViewDidCommitLoad() override { hooks.push_back("commit"); }
    void webViewDidClearWindowObject() override {
        hooks.push_back("clear");
        object->view = this;
        hooks.push_back(setWindowObject("bridge", object) ? "placed" : "refused");
        hooks.push_back(setWindowObject("pageOwned", std::make_shared<TitleReadingObject>()) ? "placed"
                                                                                             : "refused");
    }
};

class WebKitWebViewTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        ends = std::make_shared<Ends>();
        savedScriptBudget = WebView::scriptEvaluationBudget();
    }
    void TearDown() override {
        web.reset();
        WebView::setScriptEvaluationBudget(savedScriptBudget);
        KesuTest::TearDown();
    }
    double savedScriptBudget = 0;
    template <class View = WebView>
    std::shared_ptr<View> make(Rect frame = Rect(0, 0, 800, 600)) {
        auto view = View::template make<View>(frame);
        view->setDelegate(ends);
        web = view;
        return view;
    }
    bool showHTML(const std::string& html, const std::string& base = "http://page.test/") {
        int before = ends->finished;
        web->loadHTMLString(html, base);
        return runUntil([&] { return ends->finished > before; }, 10);
    }
    std::string js(const std::string& script) { return web->stringByEvaluatingJavaScriptFromString(script); }

    std::shared_ptr<WebView> web;
    std::shared_ptr<Ends> ends;
};

// Without a display the view stops the program, and says why before it does.
TEST(WebViewWithoutDisplayDeathTest, SaysWhatIsMissingBeforeItStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            unsetenv("DISPLAY");
            WebView::create(Rect(0, 0, 100, 100));
        },
        "the web view needs an X display: DISPLAY is unset");
    EXPECT_DEATH(
        {
            setenv("DISPLAY", "no display", 1);
            WebView::create(Rect(0, 0, 100, 100));
        },
        "the web view needs an X display: DISPLAY no display could not be opened: its name is not valid");
}

TEST_F(WebKitWebViewTest, PageCallsNativeObjectWhileNativeTalksToThePage) {
    auto view = make<BridgedWebView>();
    ASSERT_TRUE(showHTML(
        "<title>Bridge page</title><script>var pageOwned = 'mine'; var early = typeof window.bridge;</script>"
        "<button id=b onclick=\"var r = window.bridge.exec('{&quot;action&quot;:&quot;x&quot;}');"
        "document.getElementById('out').textContent = r.title + '|' + r.got\">go</button><p id=out></p>"));
    // The hook ran once the window existed, after the commit and before the page's own script.
    EXPECT_EQ(view->hooks, (std::vector<std::string>{"commit", "clear", "placed", "placed"}));
    EXPECT_EQ(js("early"), "object");
    // The page's own property under a taken name stays the page's.
    EXPECT_EQ(js("pageOwned"), "mine");
    EXPECT_EQ(js("window.bridge.version"), "3");

    js("document.getElementById('b').click()");
    EXPECT_EQ(js("document.getElementById('out').textContent"), "Bridge page|{\"action\":\"x\"}");
    EXPECT_EQ(js("window.seenByNative"), "yes");
    EXPECT_EQ(view->object->calls, (std::vector<std::string>{"exec({\"action\":\"x\"})"}));

    // A native name the page did not take is refused once placed, and removed on request.
    EXPECT_FALSE(view->setWindowObject("bridge", std::make_shared<TitleReadingObject>()));
    EXPECT_EQ(view->removeWindowObject("bridge"), view->object);
    EXPECT_EQ(js("typeof window.bridge"), "undefined");
}

// A hook that places the objects named in `names`, each a TitleReadingObject.
class NamedObjectsWebView : public WebView {
public:
    std::vector<std::string> names;
    std::vector<std::string> hooks;
    void webViewDidCommitLoad() override { hooks.push_back("commit"); }
    void webViewDidClearWindowObject() override {
        hooks.push_back("clear");
        for (const auto& name : names) {
            auto object = std::make_shared<TitleReadingObject>();
            object->view = this;
            hooks.push_back(name + (setWindowObject(name, object) ? " placed" : " refused"));
        }
    }
};

// Every page the view shows has the hook's objects before its own script runs, the pages after the first
// too (they start with the objects of the page before, which the hook takes over at the commit). A name
// the hook places anew or no longer places is there, or gone, once the page has loaded.
TEST_F(WebKitWebViewTest, EveryPageGetsTheHooksObjectsBeforeItsOwnScript) {
    auto view = make<NamedObjectsWebView>();
    const std::string page =
        "<title>Page</title><script>var early = typeof window.bridge + ',' + typeof window.other;"
        "var other = 'mine';</script>";
    struct Case {
        std::vector<std::string> names;
        const char* early;  // what the page's own script saw; empty when the names changed
        const char* bridge;  // typeof window.bridge once loaded
    } cases[] = {
        {{"bridge", "other"}, "object,object", "object"},
        {{"bridge", "other"}, "object,object", "object"},
        {{"bridge", "other"}, "object,object", "object"},
        {{"other"}, "", "undefined"},
        {{"bridge"}, "", "object"},
        {{"bridge"}, "object,undefined", "object"},
    };
    int shown = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("page " + std::to_string(++shown));
        view->names = c.names;
        view->hooks.clear();
        ASSERT_TRUE(showHTML(page));
        std::vector<std::string> hooks{"commit", "clear"};
        for (const auto& name : c.names) hooks.push_back(name + " placed");
        EXPECT_EQ(view->hooks, hooks);
        if (*c.early) {
            EXPECT_EQ(js("early"), c.early);
        }
        EXPECT_EQ(js("typeof window.bridge"), c.bridge);
        // The page's own variable under a placed name stays the page's.
        EXPECT_EQ(js("other"), "mine");
        if (std::string(c.bridge) == "object") {
            EXPECT_EQ(js("String(window.bridge.version)"), "3");
            EXPECT_EQ(js("window.bridge.exec('x').title"), "Page");
        }
    }
}

// Pages served with a content security policy that allows their inline script but not eval, as many sites
// do, and a page without one.
class StrictPagesTest : public WebKitWebViewTest {
protected:
    void SetUp() override {
        WebKitWebViewTest::SetUp();
        auto page = [](const std::string& title, bool strict) {
            HTTPResponse response = HTTPResponse::text(
                200,
                "<title>" + title +
                    "</title><script>var early = typeof window.bridge;"
                    "var evalRefused = (function () { try { eval('1'); return 'no'; } catch (e) { return 'yes'; } })();"
                    "</script><button id=b onclick=\"this.textContent = 'pressed'\">press</button>",
                "text/html");
            if (strict) response.headers.push_back({"Content-Security-Policy", "script-src 'self' 'unsafe-inline'"});
            return response;
        };
        server.route("/strict", page("Strict", true));
        server.route("/plain", page("Plain", false));
        server.route("/again", page("Again", true));
    }
    bool open(const std::string& path) {
        int before = ends->finished;
        web->loadRequest(URLRequest(server.url(path)));
        return runUntil([&] { return ends->finished > before; }, 10);
    }
    FakeHTTPServer server;
};

// The program's scripts run on a page that refuses eval, and every page of a view that starts on one has
// the hook's objects before its own script: the first, the next plain one and the next strict one.
TEST_F(StrictPagesTest, EveryPageHasTheHooksObjectsAndAnswersScripts) {
    auto view = make<NamedObjectsWebView>();
    view->names = {"bridge"};
    struct Case {
        const char* path;
        const char* title;
        const char* evalRefused;
    } cases[] = {{"/strict", "Strict", "yes"}, {"/plain", "Plain", "no"}, {"/again", "Again", "yes"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        view->hooks.clear();
        ASSERT_TRUE(open(c.path));
        EXPECT_EQ(js("document.title"), c.title);
        EXPECT_EQ(js("evalRefused"), c.evalRefused);
        EXPECT_EQ(view->hooks, (std::vector<std::string>{"commit", "clear", "bridge placed"}));
        EXPECT_EQ(js("early"), "object");
        EXPECT_EQ(js("String(window.bridge.version)"), "3");
        js("document.getElementById('b').click()");
        EXPECT_EQ(js("document.getElementById('b').textContent"), "pressed");
    }
}

// A script answers the text of its last statement's value, on a page that refuses eval as on any other.
TEST_F(StrictPagesTest, AScriptAnswersItsLastValueAsText) {
    make();
    ASSERT_TRUE(open("/strict"));
    struct Case {
        const char* script;
        const char* answer;
    } cases[] = {
        {"1 + 1", "2"},
        {"var a = 'x'; if (a) { a + 'y' } else { 'no' }", "xy"},
        // Its own let and const stay its own: the same script runs again.
        {"let once = 'first'; const twice = once; twice", "first"},
        {"let once = 'second'; const twice = once; twice", "second"},
        {"function declared() { return 'kept' } 'declared'", "declared"},
        {"declared()", "kept"},
        {"[1, 'b']", "1,b"},
        {"document.body", "[object HTMLBodyElement]"},
        {"'before a comment' // the comment", "before a comment"},
        {"null", ""},
        {"undefined", ""},
        {"throw new Error('x')", ""},
        {"1 +", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(js(c.script), c.answer);
    }
}

// A hook that notes when the run loop turned while it placed its objects.
class LoopWatchingWebView : public NamedObjectsWebView {
public:
    void webViewDidClearWindowObject() override {
        auto turned = std::make_shared<bool>(false);
        RunLoop::main().post([turned] { *turned = true; });
        NamedObjectsWebView::webViewDidClearWindowObject();
        if (*turned) hooks.push_back("the loop turned");
    }
};

// A page that calls an object of the view while the hook takes the names over at a commit, where the hook
// also places a name the window did not start with, gets the object's answer; the hook reads nothing from
// the page meanwhile (the run loop does not turn). The new name is on the window once the page loaded, and
// the next page starts with it.
TEST_F(WebKitWebViewTest, APageCallingAnObjectWhileTheHookAddsANameGetsItsAnswer) {
    auto view = make<LoopWatchingWebView>();
    const std::string page =
        "<title>Page</title><script>var early;"
        "try { early = String(window.bridge.version); } catch (e) { early = e.name; }"
        "var addedEarly = typeof window.added;</script>";
    view->names = {"bridge"};
    ASSERT_TRUE(showHTML(page));
    EXPECT_EQ(js("early"), "3");
    view->names = {"added", "bridge"};
    for (const char* addedEarly : {"", "object"}) {
        SCOPED_TRACE(*addedEarly ? "the page after" : "the page that adds the name");
        view->hooks.clear();
        ASSERT_TRUE(showHTML(page));
        EXPECT_EQ(view->hooks, (std::vector<std::string>{"commit", "clear", "added placed", "bridge placed"}));
        EXPECT_EQ(js("early"), "3");
        if (*addedEarly) {
            EXPECT_EQ(js("addedEarly"), addedEarly);
        }
        EXPECT_EQ(js("String(window.added.version)"), "3");
    }
    // A name the window has as its own stays the window's: its object leaves the view once the page says so.
    view->names = {"bridge", "name"};
    ASSERT_TRUE(showHTML("<title>Own</title><script>window.name = 'the window';</script>"));
    EXPECT_EQ(js("window.name"), "the window");
    EXPECT_EQ(view->windowObject("name"), nullptr);
    EXPECT_NE(view->windowObject("bridge"), nullptr);
}

// A page's call whose argument holds a lone surrogate arrives, the unpaired unit replaced by U+FFFD; a
// pair stays a pair.
TEST_F(WebKitWebViewTest, ACallWithALoneSurrogateArrivesWithTheUnitReplaced) {
    auto view = make<BridgedWebView>();
    ASSERT_TRUE(showHTML("<title>Units</title>"));
    EXPECT_EQ(js("window.bridge.exec('a\\ud800b\\udc00c\\ud83d\\ude00\\\\ud800').title"), "Units");
    EXPECT_EQ(view->object->calls,
              (std::vector<std::string>{"exec(a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xF0\x9F\x98\x80\\ud800)"}));
}

// A native object whose exec asks other views for script answers while its own page waits on the call.
class OtherViewsAskingObject : public WebScriptObject {
public:
    std::shared_ptr<WebView> blank, shown;
    std::string blankAgent, shownTitle;
    std::optional<Value> invokeUndefinedMethodFromWebScript(const std::string& name,
                                                            const std::vector<Value>&) override {
        if (name != "exec") return std::nullopt;
        blank = WebView::create(Rect(0, 0, 100, 100));
        blankAgent = blank->stringByEvaluatingJavaScriptFromString("navigator.userAgent");
        shownTitle = shown->stringByEvaluatingJavaScriptFromString("document.title");
        return Value("done");
    }
};

class OtherViewsAskingWebView : public WebView {
public:
    std::shared_ptr<OtherViewsAskingObject> object = std::make_shared<OtherViewsAskingObject>();
    void webViewDidClearWindowObject() override { setWindowObject("bridge", object); }
};

// Pages share a web process, which waits while native code answers one page's call. Asking another page
// of that process for script then cannot be answered: the view with no page yet moves to a process of its
// own and answers; the view with a page answers empty at once, and no page's process is ended.
TEST_F(WebKitWebViewTest, NativeCallOfOnePageAsksOtherViewsWithoutStoppingTheSharedProcess) {
    auto asking = make<OtherViewsAskingWebView>();
    auto shownEnds = std::make_shared<Ends>();
    auto shown = WebView::create(Rect(0, 0, 400, 300));
    shown->setDelegate(shownEnds);
    shown->loadHTMLString("<title>Shown</title>", "http://shown.test/");
    ASSERT_TRUE(runUntil([&] { return shownEnds->finished > 0; }, 10));
    asking->object->shown = shown;
    ASSERT_TRUE(showHTML("<title>Asking</title>"));

    EXPECT_EQ(js("window.bridge.exec()"), "done");
    EXPECT_NE(asking->object->blankAgent.find("Mozilla/5.0"), std::string::npos)
        << asking->object->blankAgent;
    EXPECT_EQ(asking->object->shownTitle, "");
    // Both pages live on, in their process.
    EXPECT_EQ(js("document.title"), "Asking");
    EXPECT_EQ(shown->stringByEvaluatingJavaScriptFromString("document.title"), "Shown");
    EXPECT_TRUE(ends->errors.empty());
    EXPECT_TRUE(shownEnds->errors.empty());
}

// A delegate that asks the page for its title whenever it is asked about a navigation.
struct TitleAskingEnds : Ends {
    std::vector<std::string> answers;
    bool webViewShouldStartLoadWithRequest(WebView& view, const URLRequest&, WebViewNavigationType) override {
        answers.push_back(view.stringByEvaluatingJavaScriptFromString("document.title"));
        return true;
    }
};

// The page's process waits on the answer about a navigation within the page: script asked of the page
// meanwhile answers empty at once, rather than stall until the process is ended. A navigation to another
// page does not hold the process, and the delegate gets its answer.
TEST_F(WebKitWebViewTest, DelegateAskingThePageAboutANavigationWithinItGetsNoAnswerAndThePageLives) {
    auto asking = std::make_shared<TitleAskingEnds>();
    auto view = make();
    view->setDelegate(asking);
    int loaded = asking->finished;
    view->loadHTMLString("<title>Start</title><a id=a href='other.html'>x</a>", "http://page.test/");
    ASSERT_TRUE(runUntil([&] { return asking->finished > loaded; }, 10));
    asking->answers.clear();

    js("location.hash = 'one'");
    ASSERT_EQ(asking->answers, std::vector<std::string>{""});
    EXPECT_EQ(js("location.hash"), "#one");
    EXPECT_TRUE(asking->errors.empty());

    asking->answers.clear();
    loaded = asking->finished;
    js("setTimeout(function() { document.getElementById('a').click(); }, 0)");
    ASSERT_TRUE(runUntil([&] { return !asking->answers.empty(); }, 10));
    EXPECT_EQ(asking->answers[0], "Start");
}

// Counts the windows made ready: a page's scripts run right after.
class WindowCountingWebView : public WebView {
public:
    int windows = 0;
    void webViewDidClearWindowObject() override { ++windows; }
};

TEST_F(WebKitWebViewTest, PageThatNeverStopsDoesNotHangTheView) {
    auto view = make<WindowCountingWebView>();
    // Short, so the case is quick, yet long enough that a healthy page on a loaded machine answers in time.
    const double budget = 3;
    WebView::setScriptEvaluationBudget(budget * kesu_test::timeScale());
    struct Case {
        const char* name;
        const char* html;
        bool finishes;
        const char* script;
    } cases[] = {
        {"page script loops while loading", "<script>while (true) {}</script>", false, "1 + 1"},
        {"native script loops in a loaded page", "<p>x</p>", true, "for (;;) {}"},
        // Nothing native asks these pages: the watchdog finds them stuck.
        {"page script loops while loading, unasked", "<script>while (true) {}</script>", false, nullptr},
        // The page has a title, so telling the finish asks the page nothing; its loop starts after the load
        // event, which the page engine reports before the timer can fire.
        {"page timer loops after the load, unasked",
         "<title>Loop</title><script>onload = function() { setTimeout(function() { for (;;) {} }, 200) }</script>",
         true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ends->errors.clear();
        int loaded = ends->finished, windows = view->windows;
        web->loadHTMLString(c.html, "http://loop.test/");
        ASSERT_TRUE(runUntil([&] { return view->windows > windows; }, 10));
        if (c.finishes) {
            ASSERT_TRUE(runUntil([&] { return ends->finished > loaded; }, 10));
        }
        if (c.script) {
            EXPECT_EQ(js(c.script), "");
        }
        // The page's process was ended and that is reported as a failed load.
        // The watchdog asks within half a budget and gives the page the budget to answer.
        ASSERT_TRUE(runUntil([&] { return !ends->errors.empty(); }, 2 * budget + 5));
        EXPECT_FALSE(web->isLoading());
        // Nothing drawn before (by this page or the one before it) stays on screen under its address.
        EXPECT_FALSE(web->hasPageDrawing());
        int before = ends->finished;
        web->loadHTMLString("<title>Usable</title>", "http://after.test/");
        ASSERT_TRUE(runUntil([&] { return ends->finished > before; }, 10));
        EXPECT_EQ(js("document.title"), "Usable");
    }
}

TEST_F(WebKitWebViewTest, AStopWhileAPageIsAskedForScriptLeavesThePageAlone) {
    make();
    ASSERT_TRUE(showHTML("<title>Busy</title><p>x</p>"));
    // The program is told to stop (its window closed) while it waits on a page busy for a while.
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        RunLoop::main().stop();
    });
    EXPECT_EQ(js("for (var t = Date.now(); Date.now() - t < 2000;) {} 'late'"), "");
    stopper.join();
    // The page was not taken for stuck: its process lives on and answers.
    EXPECT_EQ(js("document.title"), "Busy");
    EXPECT_TRUE(ends->errors.empty());
}

TEST_F(WebKitWebViewTest, AViewMovedToANewEngineViewWhilePageScriptRunsLoadsItsNextPageUnharmed) {
    FakeHTTPServer server;
    server.route("/next", HTTPResponse::text(200, "<title>Next</title><p>y</p>", "text/html"));
    // While the page is busy, native code run by the wait loads a web site, which gets a process of its
    // own, and waits on. The busy page is gone from the view then: its answer, late or never, is not the
    // view's.
    struct Case {
        const char* name;
        int busyMilliseconds;
        double budget;
    };
    const Case cases[] = {{"the old page answers within the budget", 1000, 5},
                          {"the old page is busy past the budget", 4000, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ends = std::make_shared<Ends>();
        make();
        WebView::setScriptEvaluationBudget(savedScriptBudget);
        ASSERT_TRUE(showHTML("<title>Busy</title><p>x</p>"));  // shown in the shared process
        WebView::setScriptEvaluationBudget(c.budget);
        RunLoop::main().post([&] {
            web->loadRequest(URLRequest(server.url("/next")));
            runUntil([] { return false; }, 2);  // the native code goes on waiting on something else
        });
        EXPECT_EQ(js("for (var t = Date.now(); Date.now() - t < " + std::to_string(c.busyMilliseconds) +
                     ";) {} 'late'"),
                  "");
        ASSERT_TRUE(runUntil([&] { return ends->finished == 2 || !ends->errors.empty(); }, 30));
        EXPECT_TRUE(ends->errors.empty()) << ends->errors.front().localizedDescription();
        EXPECT_EQ(js("document.title"), "Next");
    }
}

// A delegate that reads the page's title once it is told the load finished.
struct TitleOnFinishEnds : Ends {
    std::vector<std::string> titles;
    void webViewDidFinishLoad(WebView& view) override {
        Ends::webViewDidFinishLoad(view);
        titles.push_back(view.stringByEvaluatingJavaScriptFromString("document.title"));
    }
};

// The page engine hands the program its pages' news in batches. A page that calls native code right after
// its load, while the program is busy, has the finish and the call in one batch: the finish is told while
// the page already waits on its call. A delegate that reads the page then gets its answer once the call is
// answered, rather than the program waiting on the page while the page waits on the program until the
// page's process is ended.
TEST_F(WebKitWebViewTest, APageThatCallsNativeCodeRightAfterItsLoadStillAnswersTheFinishsReader) {
    auto reader = std::make_shared<TitleOnFinishEnds>();
    auto view = make<BridgedWebView>();
    view->setDelegate(reader);
    WebView::setScriptEvaluationBudget(5 * kesu_test::timeScale());
    int windows = static_cast<int>(view->hooks.size());
    view->loadHTMLString(
        "<title>Caller</title><script>onload = function() { setTimeout(function() {"
        " document.title = 'Called ' + window.bridge.exec('x').got; }, 100); };</script>",
        "http://caller.test/");
    ASSERT_TRUE(runUntil([&] { return static_cast<int>(view->hooks.size()) > windows; }, 10));
    // The program is busy for a while (a slow machine): the finish and the call wait for it together.
    RunLoop::main().post([] { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); });
    ASSERT_TRUE(runUntil([&] { return reader->finished > 0 || !reader->errors.empty(); }, 30));
    ASSERT_TRUE(reader->errors.empty()) << reader->errors.front().localizedDescription();
    // Read before the call ("Caller", a machine too slow for the batch) or once it was answered.
    ASSERT_EQ(reader->titles.size(), 1u);
    EXPECT_TRUE(reader->titles[0] == "Called x" || reader->titles[0] == "Caller") << reader->titles[0];
    ASSERT_TRUE(runUntil([&] { return !view->object->calls.empty(); }, 10));
    EXPECT_EQ(view->object->calls, std::vector<std::string>{"exec(x)"});
    EXPECT_EQ(js("document.title"), "Called x");
}

// A view that reads the page's path once it is told the page moved within itself.
struct PathOnMoveView : BridgedWebView {
    std::vector<std::string> paths;
    void webViewDidChangeLocationWithinPage() override {
        paths.push_back(stringByEvaluatingJavaScriptFromString("location.pathname"));
    }
};

// The same batch as above, with the page's news that it moved within itself (history.pushState).
TEST_F(WebKitWebViewTest, APageThatCallsNativeCodeRightAfterMovingWithinItselfStillAnswersTheMovesReader) {
    auto view = make<PathOnMoveView>();
    WebView::setScriptEvaluationBudget(5 * kesu_test::timeScale());
    view->loadHTMLString(
        "<title>Mover</title><script>onload = function() { setTimeout(function() {"
        " history.pushState(null, '', '/pushed'); document.body.id = 'Called ' + window.bridge.exec('x').got;"
        " }, 500); };</script>",
        "http://mover.test/");
    ASSERT_TRUE(runUntil([&] { return ends->finished > 0 || !ends->errors.empty(); }, 30));
    RunLoop::main().post([] { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); });
    ASSERT_TRUE(runUntil([&] { return !view->object->calls.empty() || !ends->errors.empty(); }, 30));
    ASSERT_TRUE(ends->errors.empty()) << ends->errors.front().localizedDescription();
    EXPECT_EQ(view->object->calls, std::vector<std::string>{"exec(x)"});
    ASSERT_TRUE(runUntil([&] { return !view->paths.empty(); }, 10));
    EXPECT_EQ(view->paths, std::vector<std::string>{"/pushed"});
    EXPECT_EQ(js("document.body.id"), "Called x");
}

TEST_F(WebKitWebViewTest, CookiesAreOneStoreWithURLLoading) {
    FakeHTTPServer server;
    server.route("/page", HTTPResponse::text(200, "<script>document.cookie = 'fromPage=1; path=/';</script>",
                                             "text/html"));
    server.route("/echo", [](const HTTPRequest& r) {
        return HTTPResponse::text(200, r.header("Cookie"), "text/plain");
    });
    make();
    auto store = HTTPCookieStorage::sharedHTTPCookieStorage();
    // Set by URL loading's store: sent by the page's load and seen by its scripts.
    auto fromStore =
        HTTPCookie::cookieWithProperties(Value::dictionary({{HTTPCookie::NameKey, Value("fromStore")},
                                                            {HTTPCookie::ValueKey, Value("2")},
                                                            {HTTPCookie::DomainKey, Value("127.0.0.1")},
                                                            {HTTPCookie::PathKey, Value("/")}}));
    ASSERT_TRUE(fromStore);
    store->setCookie(*fromStore);

    web->loadRequest(URLRequest(server.url("/page")));
    ASSERT_TRUE(runUntil([&] { return ends->finished == 1; }, 10));
    EXPECT_NE(server.lastRequest()->header("Cookie").find("fromStore=2"), std::string::npos);
    EXPECT_NE(js("document.cookie").find("fromStore=2"), std::string::npos);

    // Set by the page: URL loading sends it to the same host.
    ASSERT_TRUE(runUntil(
        [&] {
            for (const auto& c : store->cookiesForURL(server.url("/echo")))
                if (c.name() == "fromPage") return true;
            return false;
        },
        5));
    auto echoed = URLConnection::sendSynchronousRequest(URLRequest(server.url("/echo")));
    ASSERT_TRUE(echoed);
    EXPECT_NE(echoed->toString().find("fromPage=1"), std::string::npos);

    // With cookies off (as in private browsing) the page's load carries none and its scripts see none.
    web->setCookiesEnabled(false);
    web->loadRequest(URLRequest(server.url("/page")));
    ASSERT_TRUE(runUntil([&] { return ends->finished == 2; }, 10));
    EXPECT_EQ(server.lastRequest()->header("Cookie"), "");
    EXPECT_EQ(js("document.cookie"), "");
}

namespace {
// Every file under a folder with its size and time of last change.
std::map<std::string, std::string> fileTree(const std::string& folder) {
    std::map<std::string, std::string> tree;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code statError;
        if (!it->is_regular_file(statError)) {
            tree[it->path().string()] = "folder";
            continue;
        }
        auto size = it->file_size(statError);
        auto changed = it->last_write_time(statError).time_since_epoch().count();
        tree[it->path().string()] = std::to_string(size) + " " + std::to_string(changed);
    }
    return tree;
}
}  // namespace

TEST_F(WebKitWebViewTest, PrivatePagesKeepTheirDataInMemoryOnly) {
    FakeHTTPServer server;
    // A page that stores everything a site can: cookies from its reply and its script, a cached style
    // sheet, local storage and an IndexedDB record.
    server.route("/site", [](const HTTPRequest&) {
        HTTPResponse r = HTTPResponse::text(
            200,
            "<html><head><link rel=stylesheet href='/style.css'></head><body><script>"
            "document.cookie = 'script=1; max-age=3600; path=/';"
            "localStorage.setItem('k', 'kept');"
            "var open = indexedDB.open('db', 1);"
            "open.onupgradeneeded = function() { open.result.createObjectStore('s'); };"
            "open.onsuccess = function() {"
            "  var t = open.result.transaction('s', 'readwrite'); t.objectStore('s').put('v', 'key');"
            "  t.oncomplete = function() { window.stored = 'yes'; }; };"
            "</script></body></html>",
            "text/html");
        r.headers.push_back({"Set-Cookie", "server=1; Max-Age=3600; Path=/"});
        return r;
    });
    server.route("/style.css", [](const HTTPRequest&) {
        HTTPResponse r = HTTPResponse::text(200, "body { color: #123456 }", "text/css");
        r.headers.push_back({"Cache-Control", "max-age=3600"});
        return r;
    });
    server.route("/check", HTTPResponse::text(200, "<p>check</p>", "text/html"));
    auto loadIn = [&](const std::shared_ptr<WebView>& view, const std::string& path) {
        web = view;
        int before = ends->finished;
        view->loadRequest(URLRequest(server.url(path)));
        return runUntil([&] { return ends->finished > before; }, 10);
    };
    auto normal = make();
    // The normal session is up and has written what it writes at its start.
    ASSERT_TRUE(loadIn(normal, "/check"));
    auto privateView = WebView::create(Rect(0, 0, 800, 600));
    privateView->setDelegate(ends);
    privateView->setPrivateBrowsingEnabled(true);
    runUntil([] { return false; }, 1.0);
    auto before = fileTree(home());

    ASSERT_TRUE(loadIn(privateView, "/site"));
    ASSERT_TRUE(runUntil([&] { return js("window.stored") == "yes"; }, 10));
    EXPECT_NE(js("document.cookie").find("server=1"), std::string::npos);
    // What WebKit writes of a normal page comes within a second or two; nothing of the private one does.
    runUntil([] { return false; }, 2.0);
    EXPECT_EQ(fileTree(home()), before);

    // Normal pages of the same site see nothing of it.
    ASSERT_TRUE(loadIn(normal, "/check"));
    EXPECT_EQ(js("localStorage.getItem('k')"), "");
    EXPECT_EQ(js("document.cookie"), "");

    // Private browsing ends (the registry empties the cookie store it had filled): the private
    // session's storage and cookies are gone.
    HTTPCookieStorage::sharedHTTPCookieStorage()->deleteAllCookies();
    WebView::cookieStorageReplaced();
    WebView::clearPrivateBrowsingData();
    ASSERT_TRUE(loadIn(privateView, "/check"));
    EXPECT_EQ(js("localStorage.getItem('k')"), "");
    EXPECT_EQ(js("document.cookie"), "");

    // The same page in a normal view does reach the home: the comparison above can see writes.
    auto after = fileTree(home());
    ASSERT_TRUE(loadIn(normal, "/site"));
    EXPECT_TRUE(runUntil([&] { return fileTree(home()) != after; }, 10));
}

TEST_F(WebKitWebViewTest, SnapshotShowsTheLaidOutPage) {
    make(Rect(0, 0, 400, 300));
    ASSERT_TRUE(showHTML(
        "<body style='margin:0'><div style='display:flex;height:100px'>"
        "<div style='flex:1;background:#f00'></div><div style='flex:1;background:#00f'></div></div>"
        "<p id=t>before</p><script>document.getElementById('t').textContent = 'after';</script></body>"));
    EXPECT_EQ(js("document.getElementById('t').textContent"), "after");
    auto image = web->pageSnapshot();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 400);
    // Flexbox splits the row in two halves: red on the left, blue on the right, white below.
    Color left = image->pixelAt(100, 50), right = image->pixelAt(300, 50), below = image->pixelAt(390, 290);
    EXPECT_GT(left.red(), 0.9);
    EXPECT_LT(left.blue(), 0.1);
    EXPECT_GT(right.blue(), 0.9);
    EXPECT_LT(right.red(), 0.1);
    EXPECT_GT(below.red() + below.green() + below.blue(), 2.9);
}

}  // namespace

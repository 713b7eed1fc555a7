// The web view's contract against a loopback server: delegate calls and navigation types, the
// back/forward list, the error codes, charsets, challenges and the lower-level events.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/base/TextEncoding.h"
#include "platform/base/URL.h"
#include "platform/foundation/HTTPCookie.h"
#include "platform/foundation/HTTPCookieStorage.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"
#include "platform/web/WebAuthenticationChallenge.h"
#include "platform/web/WebView.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/support/KesuTest.h"
#include "tests/support/TimeScale.h"

using namespace platform;
using fakes::FakeHTTPServer;
using fakes::HTTPRequest;
using fakes::HTTPResponse;

namespace {

// Drives a web view against a fake HTTP server and compares what the delegate was told, in order,
// with lists of short strings. The fixture builds server, view and recorder anew per test. A test
// starts a navigation, then waitLoad() runs the event loop until the recorder has counted one more
// ended load and hands back the strings gathered since they were last taken. The recorder's count
// of ends and the fixture's consumed must move in step, so tests where a load ends unwaited have
// to allow for it. Hooks of a view subclass show the events below the delegate's.
struct Recorder : WebViewDelegate {
    std::vector<std::string> events;
    std::vector<Error> errors;
    int ends = 0;
    bool refuse = false;
    // Matched anywhere in the address, not just at its start, because the addresses asked about
    // begin with the server's scheme, host and port. With "/b" set, a request for /b on the server
    // is refused while /r passes.
    std::string refusePrefix;
    bool webViewShouldStartLoadWithRequest(WebView&, const URLRequest& request,
                                           WebViewNavigationType type) override {
        // The trailing digit is the navigation type. In the tests below 0 goes with a followed
        // link, 1 with a form sent, 2 with moves through the history, 3 with a reload, 4 with the
        // reload of a posted form and 5 with loadRequest, string loads, redirects and scripts that
        // set the location.
        events.push_back("should " + request.URL() + " " + std::to_string(type));
        return refusePrefix.empty() || request.URL().find(refusePrefix) == std::string::npos;
    }
    void webViewDidStartLoad(WebView&) override { events.push_back("start"); }
    void webViewDidFinishLoad(WebView&) override {
        events.push_back("finish");
        // Finish and failure count alike, so a wait for the end of a load returns at once on an
        // unexpected failure, and the event list then shows which of the two it was.
        ++ends;
    }
    void webViewDidFailLoadWithError(WebView&, const Error& error) override {
        events.push_back("fail " + std::to_string(error.code));
        // The whole error is kept beside the short event, since the event holds just the code and
        // ErrorCodes also checks domain and failing address.
        errors.push_back(error);
        ++ends;
    }
};

// A web view that records the lower-level events a subclass sees.
class HookedWebView : public WebView {
public:
    std::vector<std::string> hooks;
    // Held after the callback returns, so a test can answer the challenge later from its own body;
    // until then the load stays pending.
    std::shared_ptr<WebAuthenticationChallenge> challenge;
    bool answerLater = false;
    void webViewClose() override { hooks.push_back("close"); }
    void webViewDidChangeLocationWithinPage() override { hooks.push_back("within " + mainFrameURL()); }
    void webViewDidFinishLoadForFrame() override { hooks.push_back("frame"); }
    void webViewDidReceiveTitle(const std::string& title) override { hooks.push_back("title " + title); }
    void webViewDidCommitLoad() override { hooks.push_back("commit"); }
    bool webViewDecidePolicyForMIMEType(const std::string& mime, const URLRequest& request) override {
        hooks.push_back("mime " + mime);
        // The decision is left to the base class: the hook must not alter which types are shown,
        // as ErrorCodes relies on the zip file being turned down.
        return WebView::webViewDecidePolicyForMIMEType(mime, request);
    }
    void webViewResourceDidReceiveAuthenticationChallenge(
        const std::shared_ptr<WebAuthenticationChallenge>& c) override {
        // Records the realm as parsed and the raw header of the 401 reply side by side, so one
        // comparison covers both the parsing and the access to the failed response.
        hooks.push_back("challenge " + c->realm() + " " +
                        c->failureResponse()->valueForHTTPHeaderField("WWW-Authenticate"));
        challenge = c;
    }
};

// The body comes first in the arguments though the head comes first in the page, so that a page
// without a head needs one argument.
std::string html(const std::string& body, const std::string& head = "") {
    return "<html><head>" + head + "</head><body>" + body + "</body></html>";
}

HTTPResponse page(const std::string& body, const std::string& head = "") {
    return HTTPResponse::text(200, html(body, head), "text/html; charset=utf-8");
}

class WebViewLoadingTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        server = std::make_unique<FakeHTTPServer>();
        // The page most tests start from. Its link, its GET form and its POST form have ids so
        // that scripts can click or submit them, and each leads to another route set here.
        server->route(
            "/a",
            page("<a id=l href='/b'>to b</a>"
                 "<form id=f action='/search'><input name=q value='x y'><input type=submit id=go></form>"
                 "<form id=p method=post action='/post'><input name=v value=1></form>",
                 "<title>A</title>"));
        server->route("/b", page("<p>b</p>", "<title>B</title>"));
        server->route("/c", page("<p>c</p>", "<title>C</title>"));
        server->route("/search", page("<p>results</p>"));
        server->route("/post", page("<p>posted</p>"));
        server->route("/r", HTTPResponse::redirect(302, "/b"));
        web = View::make<HookedWebView>(Rect(0, 0, 768, 1004));
        recorder = std::make_shared<Recorder>();
        web->setDelegate(recorder);
    }
    void TearDown() override {
        // The view goes before the server, so no load is left running against a server that has
        // been destroyed.
        web.reset();
        server.reset();
        KesuTest::TearDown();
    }
    // Runs until one more load ended (finish or fail) than before and returns the events since the last call.
    std::vector<std::string> waitLoad(double timeout = 10) {
        // Counts ends over the whole test, not from the moment of the call. An end that came
        // before the call therefore satisfies it at once: with consumed 0 and one load already
        // failed, the target is 1 and nothing is waited for. Two ends need two calls, even if both
        // have already happened.
        int target = ++consumed;
        EXPECT_TRUE(runUntil([&] { return recorder->ends >= target; }, timeout));
        auto events = std::move(recorder->events);
        // A moved-from vector has no specified content, so it is cleared explicitly before new
        // events are added.
        recorder->events.clear();
        return events;
    }
    // For navigations that end no load, such as refused ones and moves within the page. It leaves
    // consumed alone, so if a load did end among the events taken, the next waitLoad() returns
    // without waiting.
    std::vector<std::string> takeEvents() {
        auto events = std::move(recorder->events);
        recorder->events.clear();
        return events;
    }
    void load(const std::string& path) {
        web->loadRequest(URLRequest(server->url(path)));
        // Drops the events of this load along with those left over from before, so the next list
        // starts clean. Whether the load finished or failed is not checked here.
        waitLoad();
    }
    std::string js(const std::string& s) { return web->stringByEvaluatingJavaScriptFromString(s); }
    std::string u(const std::string& path) { return server->url(path); }

    std::unique_ptr<FakeHTTPServer> server;
    std::shared_ptr<HookedWebView> web;
    std::shared_ptr<Recorder> recorder;
    // How many ended loads the test has waited for. It is compared with the recorder's ends, so
    // loads reported to another delegate do not count towards it.
    int consumed = 0;
};

using Events = std::vector<std::string>;

TEST_F(WebViewLoadingTest, LinkClickBackForwardAndReload) {
    web->loadRequest(URLRequest(u("/a")));
    EXPECT_EQ(waitLoad(), (Events{"should " + u("/a") + " 5", "start", "finish"}));
    EXPECT_EQ(js("document.title"), "A");
    EXPECT_FALSE(web->canGoBack());

    // A click made by script still counts as a followed link, type 0, unlike setting
    // location.href, which is reported as type 5.
    js("document.getElementById('l').click()");
    EXPECT_EQ(waitLoad(), (Events{"should " + u("/b") + " 0", "start", "finish"}));
    EXPECT_EQ(web->mainFrameURL(), u("/b"));
    EXPECT_EQ(js("document.referrer"), u("/a"));
    EXPECT_TRUE(web->canGoBack());
    EXPECT_FALSE(web->canGoForward());

    web->goBack();
    EXPECT_EQ(waitLoad(), (Events{"should " + u("/a") + " 2", "start", "finish"}));
    EXPECT_TRUE(web->canGoForward());
    // Going back moves the position in the list without cutting it: both entries remain, which is
    // what makes going forward possible.
    EXPECT_EQ(js("history.length"), "2");

    web->goForward();
    EXPECT_EQ(waitLoad(), (Events{"should " + u("/b") + " 2", "start", "finish"}));

    // A reload asks the server again (going forward may show the page kept in memory).
    std::size_t before = server->requestCount("/b");
    web->reload();
    EXPECT_EQ(waitLoad(), (Events{"should " + u("/b") + " 3", "start", "finish"}));
    // The reload reuses the current entry; a third entry here would mean that it had been added as
    // a new visit.
    EXPECT_EQ(web->backForwardList().size(), 2u);
    EXPECT_EQ(web->backForwardList()[1].title, "B");
    EXPECT_EQ(server->requestCount("/b"), before + 1);

    // history.go from a script walks the list too.
    js("history.go(-1)");
    EXPECT_EQ(waitLoad(), (Events{"should " + u("/a") + " 2", "start", "finish"}));
}

TEST_F(WebViewLoadingTest, TouchesScrollThePageAndTapsFollowLinks) {
    std::string lines;
    for (int i = 0; i < 150; ++i) lines += "<p>line " + std::to_string(i) + "</p>";
    server->route("/long", page(lines + "<a id=far href='/b'>far link</a>", "<title>Long</title>"));
    auto window = Window::create(Rect(0, 0, 768, 1024));
    window->makeKeyAndVisible();
    // The view has to be in the window before touches are injected, as they are given to the
    // window in its coordinates and must find their way down to the page.
    window->addSubview(web);
    load("/long");
    // 1004 is the height of the view itself, so the content must be taller than that for the drag
    // to have somewhere to go.
    EXPECT_GT(web->scrollView()->contentSize().height, 1004);

    // A drag upwards scrolls the page, and scripts see where it stands.
    window->injectTouch(0, TouchPhase::Began, Point{300, 700});
    for (int i = 1; i <= 5; ++i) {
        advance(0.05);
        // Five steps of 80 take the finger from 700 to 700 - 400 = 300. The check below asks for
        // an offset of at least 300, which leaves up to 100 of that travel for a drag that is
        // recognised a little late.
        window->injectTouch(0, TouchPhase::Moved, Point{300, 700 - 80.0 * i});
    }
    advance(0.2);
    window->injectTouch(0, TouchPhase::Ended, Point{300, 300});
    // Lets the scrolling come to rest, so that the offset read from the scroll view and the one
    // read from the page a moment later are the same.
    advance(3);
    double offset = web->scrollView()->contentOffset().y;
    EXPECT_GE(offset, 300);
    EXPECT_DOUBLE_EQ(std::stod(js("window.pageYOffset")), offset);

    // A tap on a link below the first screen, scrolled into view, follows it.
    js("document.getElementById('far').scrollIntoView()");
    // Where the link lies in the document: its box in the viewport plus the scroll position.
    double x =
        std::stod(js("document.getElementById('far').getBoundingClientRect().left + window.pageXOffset"));
    double y =
        std::stod(js("document.getElementById('far').getBoundingClientRect().top + window.pageYOffset"));
    // Two units in from the corner of the link's box, to land inside the link and not on its edge.
    // The result is in window coordinates, which tap() takes.
    Point inWindow = web->browserView()->convertPointToView(Point{x + 2, y + 2}, nullptr);
    // If the link were still off screen the tap would miss it and the wait below would run out;
    // stopping here names the real cause.
    ASSERT_GT(inWindow.y, 0);
    ASSERT_LT(inWindow.y, 1004);
    window->tap(inWindow);
    EXPECT_EQ(waitLoad(), (Events{"should " + u("/b") + " 0", "start", "finish"}));
    window->setHidden(true);
}

TEST_F(WebViewLoadingTest, APinchZoomsThePageAboutTheFingersAndTapsStillHitWhatIsUnderThem) {
    server->route("/wide", page("<div style='width:1500px;height:3000px;position:relative'>"
                                "<a id=l href='/b' style='position:absolute;left:400px;top:300px'>link</a></div>",
                                "<title>Wide</title><style>body{margin:0}</style>"));
    auto window = Window::create(Rect(0, 0, 768, 1024));
    window->makeKeyAndVisible();
    window->addSubview(web);
    load("/wide");
    EXPECT_DOUBLE_EQ(web->pageZoom(), 1.0);

    // Fingers 100 apart about (350, 300) spread to 200 apart: twice the size, that point staying put.
    window->injectTouch(1, TouchPhase::Began, {300, 300});
    window->injectTouch(2, TouchPhase::Began, {400, 300});
    window->injectTouch(1, TouchPhase::Moved, {250, 300});
    window->injectTouch(2, TouchPhase::Moved, {450, 300});
    window->injectTouch(1, TouchPhase::Ended, {250, 300});
    window->injectTouch(2, TouchPhase::Ended, {450, 300});
    // The distance between the fingers goes from 400 - 300 = 100 to 450 - 250 = 200, hence a
    // factor of 2. The zoom belongs to the page: the scroll view's own scale must stay at 1, or
    // the two would multiply.
    EXPECT_DOUBLE_EQ(web->pageZoom(), 2.0);
    EXPECT_DOUBLE_EQ(web->scrollView()->zoomScale(), 1.0);
    // The page is laid out against the same 768 wide view at twice the size, so scripts see 768 /
    // 2 = 384 units of width.
    EXPECT_NEAR(std::stod(js("window.innerWidth")), 384, 1);
    Point offset = web->scrollView()->contentOffset();
    // The page point under the fingers, (350, 300), lies at (700, 600) once doubled. To keep it
    // under them the offset must be 700 - 350 = 350 across and 600 - 300 = 300 down.
    EXPECT_NEAR(offset.x, 350, 2);
    EXPECT_NEAR(offset.y, 300, 2);
    // Scripts count in unzoomed page units and the scroll view in zoomed ones: an offset of 350
    // reads as 175 in the page, so it is doubled before comparing.
    EXPECT_NEAR(std::stod(js("window.scrollX")) * 2, offset.x, 2);
    // The 1500 wide block at twice its size.
    EXPECT_NEAR(web->scrollView()->contentSize().width, 3000, 2);

    // Zooming stops at four times.
    window->injectTouch(1, TouchPhase::Began, {300, 500});
    window->injectTouch(2, TouchPhase::Began, {320, 500});
    // The fingers go from 20 apart to 420 apart, a factor of 21. On top of the present zoom of 2
    // that would be 42, far past the limit.
    window->injectTouch(2, TouchPhase::Moved, {720, 500});
    window->injectTouch(1, TouchPhase::Ended, {300, 500});
    window->injectTouch(2, TouchPhase::Ended, {720, 500});
    EXPECT_DOUBLE_EQ(web->pageZoom(), 4.0);

    // The link's place at four times, seen through the scroll position, is where a tap finds it.
    web->scrollView()->setContentOffset(Point{402 * 4 - 300, 302 * 4 - 300});
    Point link = web->browserView()->convertPointToView(Point{402 * 4, 302 * 4}, nullptr);
    ASSERT_GT(link.y, 0);
    ASSERT_LT(link.y, 1004);
    window->tap(link);
    EXPECT_EQ(waitLoad(), (Events{"should " + u("/b") + " 0", "start", "finish"}));
    // A new document starts at its natural size.
    EXPECT_DOUBLE_EQ(web->pageZoom(), 1.0);
    EXPECT_NEAR(std::stod(js("window.innerWidth")), 768, 1);
    window->setHidden(true);
}

TEST_F(WebViewLoadingTest, FormsSubmitAndResubmit) {
    load("/a");
    js("document.getElementById('go').click()");
    // The space in the field's value is sent as a plus sign. The submit button has no name, so it
    // adds nothing to the query.
    EXPECT_EQ(waitLoad(), (Events{"should " + u("/search?q=x+y") + " 1", "start", "finish"}));
    EXPECT_EQ(server->lastRequest()->query, "q=x+y");

    // The POST form is on /a, so the test has to return there from the results page first.
    web->goBack();
    waitLoad();
    js("document.getElementById('p').submit()");
    EXPECT_EQ(waitLoad(), (Events{"should " + u("/post") + " 1", "start", "finish"}));
    EXPECT_EQ(server->lastRequest()->method, "POST");
    EXPECT_EQ(server->lastRequest()->body, "v=1");

    // Reloading a page that came from a POST sends the form again. It has its own type, 4 in place
    // of 3, so a delegate can tell it apart and refuse it; the method and the count of two
    // requests show that the form really went out twice.
    web->reload();
    EXPECT_EQ(waitLoad(), (Events{"should " + u("/post") + " 4", "start", "finish"}));
    EXPECT_EQ(server->lastRequest()->method, "POST");
    EXPECT_EQ(server->requestCount("/post"), 2u);
}

TEST_F(WebViewLoadingTest, ScriptNavigationRedirectAndRefusal) {
    load("/a");
    js("location.href = '/c'");
    EXPECT_EQ(waitLoad(), (Events{"should " + u("/c") + " 5", "start", "finish"}));

    // The delegate is asked twice, for the first address and for the redirect's target, but told
    // of one start. The second question comes after the start because the target is not known
    // until the server replies.
    web->loadRequest(URLRequest(u("/r")));
    EXPECT_EQ(waitLoad(),
              (Events{"should " + u("/r") + " 5", "start", "should " + u("/b") + " 5", "finish"}));
    EXPECT_EQ(web->mainFrameURL(), u("/b"));
    // The list holds the address the redirect led to, not /r, so going back to this entry later
    // does not pass through the redirect.
    EXPECT_EQ(web->backForwardList().back().URLString, u("/b"));

    // A refused navigation leaves the page as it was; a refused redirect ends the load with 102.
    recorder->refusePrefix = "/c";
    web->loadRequest(URLRequest(u("/c")));
    // A refused request brings neither start nor end, so waitLoad() would sit out its time here.
    // The question is already in the list when loadRequest returns, so nothing needs waiting for.
    EXPECT_EQ(takeEvents(), (Events{"should " + u("/c") + " 5"}));
    EXPECT_EQ(web->mainFrameURL(), u("/b"));
    // Replaces the earlier refusal. /r itself does not contain "/b", so the load starts and is
    // turned down at the redirect.
    recorder->refusePrefix = "/b";
    web->loadRequest(URLRequest(u("/r")));
    EXPECT_EQ(waitLoad(),
              (Events{"should " + u("/r") + " 5", "start", "should " + u("/b") + " 5", "fail 102"}));
}

// A new fragment and history.pushState move within the page: going back and forward stays in it too.
TEST_F(WebViewLoadingTest, MovesWithinThePageStayInItBackAndForward) {
    struct Case {
        const char* move;
        const char* path;
        Events asked;  // the delegate's questions about the move
    };
    // A new fragment is a navigation the delegate is asked about; pushState just changes the
    // address and is not asked about, hence the empty list.
    const Case cases[] = {{"location.hash = 'part'", "/a#part", {"should " + u("/a#part") + " 5"}},
                          {"history.pushState(null, '', '/a/moved')", "/a/moved", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move);
        load("/a");
        // Total over all paths, compared at the end of the round: none of the moves may reach the
        // server.
        std::size_t requests = server->requestCount();
        web->hooks.clear();
        js(c.move);
        // Moves within the page end no load, so the hook is the sign to wait for; waitLoad() would
        // time out here.
        ASSERT_TRUE(runUntil([&] { return !web->hooks.empty(); }));
        EXPECT_EQ(takeEvents(), c.asked);
        EXPECT_EQ(web->hooks, (Events{"within " + u(c.path)}));
        EXPECT_TRUE(web->canGoBack());

        web->hooks.clear();
        web->goBack();
        ASSERT_TRUE(runUntil([&] { return !web->hooks.empty(); }));
        EXPECT_EQ(web->hooks, (Events{"within " + u("/a")}));
        EXPECT_EQ(js("location.pathname + location.hash"), "/a");
        // Even without a load the delegate is asked about going back. Start and finish must be
        // absent from the list, as nothing is fetched.
        EXPECT_EQ(takeEvents(), (Events{"should " + u("/a") + " 2"}));
        EXPECT_FALSE(web->isLoading());
        EXPECT_TRUE(web->canGoForward());

        web->hooks.clear();
        web->goForward();
        ASSERT_TRUE(runUntil([&] { return !web->hooks.empty(); }));
        // The question about going forward is not taken here; in the next round load() discards it
        // together with its own events.
        EXPECT_EQ(web->hooks, (Events{"within " + u(c.path)}));
        EXPECT_EQ(js("location.pathname + location.hash"), c.path);
        EXPECT_FALSE(web->isLoading());
        EXPECT_FALSE(web->canGoForward());
        EXPECT_EQ(server->requestCount(), requests);
    }
}

// After a move within the page and a reload, the entry before the move belongs to another document: going
// back loads it from the server and lands there, and going forward again loads the reloaded entry. A second
// round on the same address (loaded again in place of its entry) does the same.
TEST_F(WebViewLoadingTest, BackAfterAMoveWithinThePageAndAReloadLoadsTheEarlierEntry) {
  // The indices end on the same entry in both rounds, so the second one starts by loading /a while
  // /a is showing.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    load("/a");
    // No route is set for /a/moved. The reload below must still finish, and the checks look at
    // addresses and events, not at what the reply contains.
    js("history.pushState(null, '', '/a/moved')");
    ASSERT_TRUE(runUntil([&] { return web->mainFrameURL() == u("/a/moved"); }));
    takeEvents();
    web->reload();
    EXPECT_EQ(waitLoad(), (Events{"should " + u("/a/moved") + " 3", "start", "finish"}));
    // A mark on the reloaded document. If going back merely moved within that document, the mark
    // would still be there and the check below would read "/ayes" in place of "/a".
    js("window.reloaded = 'yes'");

    std::size_t before = server->requestCount("/a");
    web->goBack();
    EXPECT_EQ(waitLoad(), (Events{"should " + u("/a") + " 2", "start", "finish"}));
    EXPECT_EQ(server->requestCount("/a"), before + 1);
    EXPECT_EQ(web->mainFrameURL(), u("/a"));
    EXPECT_EQ(js("location.pathname + (window.reloaded || '')"), "/a");
    EXPECT_FALSE(web->isLoading());
    // Holds in the second round too: loading the address already shown replaces its entry and puts
    // none before it.
    EXPECT_FALSE(web->canGoBack());
    ASSERT_TRUE(web->canGoForward());

    web->goForward();
    EXPECT_EQ(waitLoad(), (Events{"should " + u("/a/moved") + " 2", "start", "finish"}));
    EXPECT_EQ(js("location.pathname"), "/a/moved");
    EXPECT_FALSE(web->canGoForward());
    EXPECT_TRUE(web->canGoBack());
    // Leaves the view on /a, where the next round begins.
    web->goBack();
    EXPECT_EQ(waitLoad(), (Events{"should " + u("/a") + " 2", "start", "finish"}));
  }
}

// A page being left may keep its web process busy for longer than one script is given (letting go of its
// playing media; here its pagehide handler runs on): script asked of it meanwhile gets no answer, the process
// is not ended for it, and the next page shows.
TEST_F(WebViewLoadingTest, ScriptAskedWhileAPageIsLeftLeavesItsProcessToIt) {
    // The budget is one static setting for the whole class, not for this view, so the old value is
    // kept to be put back at the end.
    const double saved = WebView::scriptEvaluationBudget();
    const double budget = kesu_test::timeScale();
    WebView::setScriptEvaluationBudget(budget);
    // Three times the budget, in milliseconds: with a budget of 1 second the handler spins for
    // 3000. Two scripts can thus use up their whole budget while the page is still busy.
    const std::string busy = std::to_string(static_cast<int>(budget * 3000));
    server->route("/leaving", page(""));
    server->route("/busy", page("<p>busy</p>", "<title>Busy</title><script>addEventListener('pagehide', function() {"
                                               " navigator.sendBeacon('/leaving'); var end = Date.now() + " +
                                                   busy + "; while (Date.now() < end) {} });</script>"));
    load("/busy");
    web->loadRequest(URLRequest(u("/b")));
    // The beacon is sent just before the handler starts to spin, so its arrival at the server
    // shows that the old page is now being left and is busy.
    ASSERT_TRUE(runUntil([&] { return server->requestCount("/leaving") > 0; }, 10));
    // No answer reads as an empty string. Asking a second time checks that the first unanswered
    // script did not bring the process down.
    EXPECT_EQ(js("1"), "");
    EXPECT_EQ(js("2"), "");
    Events events = waitLoad(30);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "finish");
    // Had the process been ended, the navigation it was part of would have been at risk of
    // failing; no failure may have been reported.
    EXPECT_TRUE(recorder->errors.empty());
    EXPECT_EQ(js("document.title"), "B");
    WebView::setScriptEvaluationBudget(saved);
}

TEST_F(WebViewLoadingTest, LowerLevelEventsInOrder) {
    int started = 0, finished = 0;
    std::vector<double> estimates;
    auto center = NotificationCenter::defaultCenter();
    // The view is passed as the sender to listen to, so progress of another view would not be
    // counted.
    center->addObserver(WebProgressStartedNotification, web.get(), [&](const Notification&) { ++started; });
    center->addObserver(WebProgressFinishedNotification, web.get(), [&](const Notification&) { ++finished; });
    center->addObserver(WebProgressEstimateChangedNotification, web.get(), [&](const Notification& n) {
        estimates.push_back(n.userInfo[WebProgressEstimatedProgressKey].doubleValue());
    });
    load("/a");
    // The type is decided before the page commits, and the title comes after the commit because it
    // is read from the new document. The frame's finish is last.
    EXPECT_EQ(web->hooks, (Events{"mime text/html", "commit", "title A", "frame"}));
    EXPECT_EQ(started, 1);
    EXPECT_EQ(finished, 1);
    ASSERT_FALSE(estimates.empty());
    // Progress may stand still but must not fall back, as a progress bar drawn from it would jump.
    EXPECT_TRUE(std::is_sorted(estimates.begin(), estimates.end()));
    EXPECT_DOUBLE_EQ(web->estimatedProgress(), 1.0);

    web->hooks.clear();
    js("window.close()");
    // The close is reported through the event loop, not necessarily within the script call, so the
    // loop is run until a hook arrives.
    runUntil([&] { return !web->hooks.empty(); });
    EXPECT_EQ(web->hooks, (Events{"close"}));
}

TEST_F(WebViewLoadingTest, BasicChallengeIsHandedOverAndAnswered) {
    // Answers by the request's credentials: the one accepted header is what the user name and
    // password given below must produce; with other or no credentials the reply is a 401 with its
    // own page and a Basic challenge.
    server->route("/secret", [](const HTTPRequest& r) {
        if (r.header("Authorization") == "Basic dTpw") return page("<p>inside</p>", "<title>In</title>");
        HTTPResponse reply =
            HTTPResponse::text(401, html("<p>denied</p>", "<title>Denied</title>"), "text/html");
        reply.headers.push_back({"WWW-Authenticate", "Basic realm=\"Zone\""});
        return reply;
    });
    web->loadRequest(URLRequest(u("/secret")));
    ASSERT_TRUE(runUntil([&] { return web->challenge != nullptr; }));
    EXPECT_EQ(web->hooks.back(), "challenge Zone Basic realm=\"Zone\"");
    EXPECT_EQ(web->challenge->authenticationMethod(), "NSURLAuthenticationMethodHTTPBasic");
    // The load is held open while the challenge is unanswered; the 401 page has not been shown and
    // no end reported.
    EXPECT_TRUE(web->isLoading());
    web->challenge->useCredential("u", "p");
    EXPECT_EQ(waitLoad().back(), "finish");
    EXPECT_EQ(js("document.title"), "In");

    // Cancelled, the reply's own page is shown. (Another host name: a credential accepted for one
    // protection space may be sent again to it for the rest of the session.)
    web->challenge.reset();
    std::string other = u("/secret?again");
    // Swaps the nine characters of the address for the host name; port, path and query stay, so
    // the same server answers.
    other.replace(other.find("127.0.0.1"), 9, "localhost");
    web->loadRequest(URLRequest(other));
    ASSERT_TRUE(runUntil([&] { return web->challenge != nullptr; }));
    web->challenge->cancel();
    EXPECT_EQ(waitLoad().back(), "finish");
    EXPECT_EQ(js("document.title"), "Denied");
}

// Finds a port on which nothing listens. Binding to port 0 makes the system pick a free one,
// getsockname reads which, and the socket is closed without having listened, so a connection to it
// is refused. This holds as long as no other program takes the port in between.
int closedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

TEST_F(WebViewLoadingTest, ErrorCodes) {
    HTTPResponse slow = page("<p>late</p>");
    // Longer than the 1 second limit the time-out case sets below, so the limit is what ends the
    // load.
    slow.delay = 5;
    server->route("/slow", slow);
    HTTPResponse dropped = HTTPResponse::text(200, std::string(5000, 'x'), "text/html");
    // The connection closes after 100 of the 5000 bytes: the reply has begun but its body stays
    // short, which is reported differently from a connection that was refused.
    dropped.closeAfterBodyBytes = 100;
    server->route("/dropped", dropped);
    // A type the view does not show ends the load with 102, the same code a refused redirect gets.
    server->route("/file.zip", HTTPResponse::text(200, "PK...", "application/zip"));
    struct Case {
        std::string name;
        std::string url;
        int code;
        std::string domain;
        // Prepares the one case that needs it; it runs after the network status has been reset,
        // which would otherwise undo it.
        std::function<void()> before;
    } cases[] = {
        {"time-out", u("/slow"), -1001, URLErrorDomain, nullptr},
        {"dropped mid-body", u("/dropped"), -1005, URLErrorDomain, nullptr},
        {"closed port", "http://127.0.0.1:" + std::to_string(closedPort()) + "/", -1004, URLErrorDomain,
         nullptr},
        {"unknown host", "http://no-such-host.invalid/", -1003, URLErrorDomain, nullptr},
        {"offline", u("/a"), -1009, URLErrorDomain, [] { Reachability::setNetworkStatus(NotReachable); }},
        {"unknown scheme", "kesu-unknown://thing", 101, WebKitErrorDomain, nullptr},
        {"bad URL", "http://bad host/", -1000, URLErrorDomain, nullptr},
        {"download type", u("/file.zip"), 102, WebKitErrorDomain, nullptr},
        {"port the engine refuses", "http://127.0.0.1:9/", 103, WebKitErrorDomain, nullptr},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The status is shared by the whole process. Resetting it per case keeps the offline case
        // from spilling into those after it.
        Reachability::setNetworkStatus(ReachableViaWiFi);
        if (c.before) c.before();
        URLRequest request(c.url);
        // Only the time-out case may run into the limit; the others get room for a loaded machine.
        request.setTimeoutInterval(c.code == -1001 ? 1 : 30);
        web->loadRequest(request);
        // A first load also waits for the view's web process to start, many seconds on a loaded machine.
        Events events = waitLoad(40);
        // The question, the start and the failure: even an address that cannot be parsed is asked
        // about and started before it fails. The indexing below needs all three to be there.
        ASSERT_EQ(events.size(), 3u);
        EXPECT_EQ(events[1], "start");
        EXPECT_EQ(events[2], "fail " + std::to_string(c.code));
        ASSERT_FALSE(recorder->errors.empty());
        EXPECT_EQ(recorder->errors.back().domain, c.domain);
        // The address comes back exactly as it was given, including the space in the malformed
        // one.
        EXPECT_EQ(recorder->errors.back().failingURL, c.url);
        EXPECT_FALSE(web->isLoading());
    }
    Reachability::setNetworkStatus(ReachableViaWiFi);
}

TEST_F(WebViewLoadingTest, LinkFollowedWhileOfflineFails) {
    load("/a");
    // The loopback server could still be reached; it is the reported status that makes the load
    // fail.
    Reachability::setNetworkStatus(NotReachable);
    js("document.getElementById('l').click()");
    EXPECT_EQ(waitLoad(), (Events{"should " + u("/b") + " 0", "start", "fail -1009"}));
    // The failed navigation does not replace the page: its address stays the current one, although
    // the delegate was told of a start.
    EXPECT_EQ(web->mainFrameURL(), u("/a"));
    Reachability::setNetworkStatus(ReachableViaWiFi);
}

TEST_F(WebViewLoadingTest, NewLoadInterruptsTheOneInFlight) {
    HTTPResponse slow = page("<p>late</p>");
    slow.delay = 5;
    server->route("/slow", slow);
    web->loadRequest(URLRequest(u("/slow")));
    // Makes sure the first load is really in flight; replaced any earlier, it might not have
    // reached the server.
    ASSERT_TRUE(runUntil([&] { return server->requestCount() >= 1; }));
    web->loadRequest(URLRequest(u("/b")));
    // Read without running the loop: the new load is asked about first, and once it is allowed the
    // old one is cancelled with -999 before the new start is told. Asking first means a refusal
    // could leave the old load running.
    EXPECT_EQ(recorder->events, (Events{"should " + u("/slow") + " 5", "start", "should " + u("/b") + " 5",
                                        "fail -999", "start"}));
    // Two ends need two waits. The first is met at once by the -999 already counted, the second
    // waits for /b to finish.
    waitLoad();
    waitLoad();
    EXPECT_EQ(web->mainFrameURL(), u("/b"));
}

TEST_F(WebViewLoadingTest, CharsetsFromHeaderMetaAndDefault) {
    // The literals here are UTF-8 and are converted so that the server sends real GBK or Latin-1
    // bytes; a page decoded with the wrong charset would then show a garbled title.
    auto gbk = [](const std::string& s) { return *TextEncoding::fromUTF8(s, "GBK"); };
    auto latin = [](const std::string& s) { return *TextEncoding::fromUTF8(s, "ISO-8859-1"); };
    server->route("/gbk-header", HTTPResponse::text(200, gbk(html("", "<title>中文标题</title>")),
                                                    "text/html; charset=GBK"));
    // The header and the meta tag disagree. The bytes are GBK as the header says, so the title
    // comes out right if the header wins.
    server->route("/gbk-header-utf8-meta",
                  HTTPResponse::text(200, gbk(html("", "<meta charset=utf-8><title>标题</title>")),
                                     "text/html; charset=gbk"));
    server->route(
        "/gbk-meta",
        HTTPResponse::text(200, gbk(html("", "<meta charset=\"gb2312\"><title>网页</title>")), "text/html"));
    // Asks for iso-8859-1 but is reported as windows-1252, since the standard treats the first
    // label as a name for the second.
    server->route("/latin-meta",
                  HTTPResponse::text(200,
                                     latin(html("",
                                                "<meta http-equiv=\"Content-Type\" content=\"text/html; "
                                                "charset=iso-8859-1\"><title>Café déjà</title>")),
                                     "text/html"));
    server->route("/latin-none",
                  HTTPResponse::text(200, latin(html("", "<title>Garçon</title>")), "text/html"));
    // The encoding is named as the Encoding Standard does (a label's canonical name).
    struct Case {
        const char* path;
        const char* title;
        const char* charset;
    } cases[] = {
        {"/gbk-header", "中文标题", "GBK"},
        {"/gbk-header-utf8-meta", "标题", "GBK"},
        {"/gbk-meta", "网页", "GBK"},
        {"/latin-meta", "Café déjà", "windows-1252"},
        {"/latin-none", "Garçon", "windows-1252"},
    };
    for (const auto& c : cases) {
        load(c.path);
        EXPECT_EQ(js("document.title"), c.title) << c.path;
        EXPECT_EQ(js("document.characterSet"), c.charset) << c.path;
    }
    // The default encoding applies to pages that name none.
    web->setDefaultTextEncodingName("GBK");
    server->route("/gbk-none", HTTPResponse::text(200, gbk(html("", "<title>默认</title>")), "text/html"));
    load("/gbk-none");
    EXPECT_EQ(js("document.title"), "默认");
}

TEST_F(WebViewLoadingTest, ExternalScriptsRunInOrderAndCookiesAreShared) {
    server->route("/s1.js", HTTPResponse::text(200, "var order = ['s1'];", "application/javascript"));
    server->route("/s2.js", HTTPResponse::text(200, "order.push('s2');", "application/javascript"));
    // The second script's relative address resolves against /page to /s2.js. The inline script and
    // s2.js both use the array that s1.js creates, so running either before it would raise an
    // error and leave its name out of the result.
    server->route("/page", [](const HTTPRequest&) {
        HTTPResponse r = page(
            "<script src='/s1.js'></script><script>order.push('inline');</script>"
            "<script src='s2.js'></script>");
        r.headers.push_back({"Set-Cookie", "sid=abc; Path=/"});
        return r;
    });
    load("/page");
    EXPECT_EQ(js("order.join(',')"), "s1,inline,s2");
    EXPECT_EQ(js("document.cookie"), "sid=abc");
    // The path is given so that the cookie also goes with the request for /b below.
    js("document.cookie = 'k=v; path=/'");
    load("/b");
    std::string sent = server->lastRequest()->header("Cookie");
    // Searched for one by one, since the order of the cookies within the header is not fixed here.
    EXPECT_NE(sent.find("sid=abc"), std::string::npos);
    EXPECT_NE(sent.find("k=v"), std::string::npos);
    EXPECT_EQ(server->lastRequest()->header("User-Agent"), WebView::defaultUserAgent());
    // With cookies off, loads neither send nor store them and scripts see none.
    web->setCookiesEnabled(false);
    load("/page");
    // Both cookies are still held from before, so an empty header shows that they are withheld,
    // not that there are none.
    EXPECT_EQ(server->lastRequest()->header("Cookie"), "");
    EXPECT_EQ(js("document.cookie"), "");
    web->setCookiesEnabled(true);
    web->setCustomUserAgent("Custom/1.0");
    load("/c");
    EXPECT_EQ(server->lastRequest()->header("User-Agent"), "Custom/1.0");
    EXPECT_EQ(js("navigator.userAgent"), "Custom/1.0");
}

// A delegate that empties URL loading's cookie store as a load finishes, as a switch to private browsing does.
struct StoreEmptier : Recorder {
    void webViewDidFinishLoad(WebView& view) override {
        // The store is emptied and the web views are told of it before the base class counts the
        // end, so a test that sees the count go up knows the replacement is complete.
        HTTPCookieStorage::sharedHTTPCookieStorage()->deleteAllCookies();
        WebView::cookieStorageReplaced();
        Recorder::webViewDidFinishLoad(view);
    }
};

TEST_F(WebViewLoadingTest, CookiesOfALoadThatFinishedBeforeTheStoreWasReplacedStayOut) {
    server->route("/page", [](const HTTPRequest&) {
        HTTPResponse r = page("<p>set</p>");
        // The lifetime makes this a cookie that would be worth keeping beyond the session, not one
        // that vanishes by itself.
        r.headers.push_back({"Set-Cookie", "sid=abc; Path=/; Max-Age=3600"});
        return r;
    });
    auto emptier = std::make_shared<StoreEmptier>();
    web->setDelegate(emptier);
    web->loadRequest(URLRequest(server->url("/page")));
    // The ends are counted on the emptier, so waitLoad(), which watches the fixture's recorder,
    // cannot be used; consumed rightly stays as it was.
    ASSERT_TRUE(runUntil([&] { return emptier->ends == 1; }, 10));
    // The engine's answer about the page's cookies was asked for before the store was replaced.
    runUntil([] { return false; }, 0.5);
    EXPECT_TRUE(HTTPCookieStorage::sharedHTTPCookieStorage()->cookies().empty());
    // The recorder must be the delegate again before load(), which waits for its count.
    web->setDelegate(recorder);
    load("/b");
    EXPECT_EQ(server->lastRequest()->header("Cookie"), "");
}

// Holds the page engine's network processes (children of this process) stopped while it lives.
class NetworkProcessesPaused {
public:
    NetworkProcessesPaused() {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            // Directories named by digits alone are processes; the other entries of /proc are
            // skipped.
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            std::getline(stat, line);
            // The process name stands in parentheses and may itself hold spaces or parentheses, so
            // the last closing one marks its end. From "42 (a (b) c) S 7" the name is "a (b) c",
            // and what follows gives the state S and the parent 7.
            const auto open = line.find('('), close = line.rfind(')');
            // A process that ended since the directory was listed leaves the line empty and is
            // passed over.
            if (open == std::string::npos || close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 1));
            std::string state;
            pid_t parent = 0;
            rest >> state >> parent;
            // Only own children are touched, so another test run on the machine is left alone. The
            // kernel shortens process names to 15 characters, hence the search for a part of the
            // name.
            if (parent == getpid() &&
                line.substr(open + 1, close - open - 1).find("Network") != std::string::npos)
                _pids.push_back(std::stoi(name));
        }
        for (pid_t pid : _pids) kill(pid, SIGSTOP);
    }
    // Must run on every way out of the scope, failed assertions included: processes left stopped
    // would hang the loads that come after.
    ~NetworkProcessesPaused() {
        for (pid_t pid : _pids) kill(pid, SIGCONT);
    }
    // Lets a test make sure that something was really stopped; with no process found it would pass
    // without having tested the wait.
    bool any() const { return !_pids.empty(); }

private:
    std::vector<pid_t> _pids;
};

TEST_F(WebViewLoadingTest, ALoadWaitingForItsCookiesIsNotEndedByTheLoadItReplaced) {
    // The replaced page finishes late: its script holds the page's process after the commit.
    server->route("/busy", page("<script>for (var t = Date.now(); Date.now() - t < 500;) {}</script>",
                                "<title>Busy</title>"));
    auto cookie =
        HTTPCookie::cookieWithProperties(Value::dictionary({{HTTPCookie::NameKey, Value("sid")},
                                                            {HTTPCookie::ValueKey, Value("1")},
                                                            {HTTPCookie::DomainKey, Value("127.0.0.1")},
                                                            {HTTPCookie::PathKey, Value("/")}}));
    ASSERT_TRUE(cookie);
    // With a cookie in the store, the next load has something to hand to the page engine before it
    // can begin, and that is the wait being tested.
    HTTPCookieStorage::sharedHTTPCookieStorage()->setCookie(*cookie);
    web->loadRequest(URLRequest(u("/busy")));
    // At the commit the page is in place but its script is still spinning for 500 milliseconds, so
    // its finish is yet to come.
    ASSERT_TRUE(runUntil([&] { return !web->hooks.empty() && web->hooks.back() == "commit"; }, 10));
    takeEvents();
    {
        // The next load's cookies cannot reach the page engine until its network process runs again; the
        // replaced page finishes meanwhile.
        NetworkProcessesPaused paused;
        ASSERT_TRUE(paused.any());
        web->loadRequest(URLRequest(u("/b")));
        EXPECT_TRUE(runUntil([&] { return js("document.readyState") == "complete"; }, 5));
        EXPECT_EQ(js("document.title"), "Busy");
        // The old page has now completed, and that must not be taken for the end of the new load,
        // which is still waiting.
        EXPECT_TRUE(web->isLoading());
    }
    // The old load ends with -999, not with a finish, though its page completed during the pause.
    // That is the first end, and the finish of /b in the next wait is the second.
    EXPECT_EQ(waitLoad(), (Events{"should " + u("/b") + " 5", "fail -999", "start"}));
    EXPECT_EQ(waitLoad(), (Events{"finish"}));
    EXPECT_EQ(server->requestCount("/b"), 1u);
    EXPECT_NE(server->lastRequest()->header("Cookie").find("sid=1"), std::string::npos);
    EXPECT_EQ(web->mainFrameURL(), u("/b"));
}

TEST_F(WebViewLoadingTest, LocalFilesLoadWithAndWithoutTheirScheme) {
    std::string path = home() + "/local page.html";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("<title>Local file</title><p>blank</p>", f);
    std::fclose(f);
    std::string fileURL = URL::fileURLWithPath(path).absoluteString();
    // A file URL with "file:" cut off, as callers that strip the scheme load it.
    for (const std::string& url : {fileURL, fileURL.substr(5)}) {
        SCOPED_TRACE(url);
        web->loadRequest(URLRequest(url));
        EXPECT_EQ(waitLoad(), (Events{"should " + fileURL + " 5", "start", "finish"}));
        EXPECT_EQ(js("document.title"), "Local file");
        EXPECT_EQ(web->mainFrameURL(), fileURL);
    }
}

TEST_F(WebViewLoadingTest, AFirstLoadStoppedAtOnceNeverReplacesThePageAskedForNext) {
    // The view's first load is stopped before the engine (its web process still starting) has begun it:
    // the page asked for next is the one shown, then and later, and the stopped address loads when asked.
    web->loadRequest(URLRequest(u("/a")));
    web->stopLoading();
    web->loadRequest(URLRequest(u("/b")));
    // Watches the state of the view and not the recorder, so the test does not depend on how many
    // ends the stopped load reports.
    ASSERT_TRUE(runUntil([&] { return !web->isLoading() && web->mainFrameURL() == u("/b"); }, 30));
    // Two more seconds, in which a late start of the stopped load would replace the page.
    runUntil([] { return false; }, 2);
    EXPECT_EQ(web->mainFrameURL(), u("/b"));
    EXPECT_EQ(js("document.title"), "B");
    web->loadRequest(URLRequest(u("/a")));
    EXPECT_TRUE(runUntil([&] { return !web->isLoading() && js("document.title") == "A"; }, 30));
}

TEST_F(WebViewLoadingTest, ALoadReplacedBeforeItsStartWasToldDoesNotEndTheNextOne) {
    // Gets the web process running first, so that the next load starts without that delay.
    load("/a");
    HTTPResponse slow = page("<p>late</p>");
    slow.delay = 5;
    server->route("/slow", slow);
    web->loadRequest(URLRequest(u("/slow")));
    // The next load is asked for while the engine's news of this one's start still waits to be handled:
    // after each turn of the loop the main thread is held until the request reached the server.
    bool replaced = runUntil(
        [&] {
            // Sleeping here blocks the main thread on purpose: the server gets on with the request
            // while the engine's messages pile up unread. If the request has not come within 300
            // milliseconds, the loop gets another turn and the hold is repeated.
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
            while (server->requestCount("/slow") == 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (server->requestCount("/slow") == 0) return false;
            // Asked for inside the condition, so the loop does not turn between the request's
            // arrival and this call; a turn there would deliver the news of the start.
            web->loadRequest(URLRequest(u("/b")));
            return true;
        },
        30);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(takeEvents(), (Events{"should " + u("/slow") + " 5", "start", "should " + u("/b") + " 5",
                                    "fail -999", "start"}));
    // The cancelled load's end was taken by takeEvents(), so consumed is still 1 while ends is 2.
    // Without this line the next wait would aim for 2, return at once and give an empty list.
    consumed = recorder->ends;
    EXPECT_EQ(waitLoad(30), (Events{"finish"}));
    EXPECT_EQ(web->mainFrameURL(), u("/b"));
    EXPECT_EQ(js("document.title"), "B");
}

// A delegate whose native code begins another load while it is told of one, as code that waits on a page
// lets the user's next load in.
struct LoadsWhileTold : Recorder {
    std::function<void()> onStart, onFail;
    void webViewDidStartLoad(WebView& view) override {
        Recorder::webViewDidStartLoad(view);
        // The callback is emptied before it is called, because the load it begins reports its own
        // start through this same method; otherwise it would start loads without end. The event is
        // recorded first, so the list keeps the order in which things were told.
        if (auto next = std::exchange(onStart, nullptr)) next();
    }
    void webViewDidFailLoadWithError(WebView& view, const Error& error) override {
        Recorder::webViewDidFailLoadWithError(view, error);
        if (auto next = std::exchange(onFail, nullptr)) next();
    }
};

TEST_F(WebViewLoadingTest, ALoadBegunWhileTheDelegateIsToldOfAnotherIsTheOneThatHappens) {
    HTTPResponse slow = page("<p>late</p>");
    slow.delay = 5;
    server->route("/slow", slow);
    struct Case {
        const char* name;
        bool whileToldOfTheReplacedLoad;  // else while told of the start
        // In the first case /a has already started, so it gets its own -999. In the second /b
        // comes in while /a is still cancelling the slow load, so /a is asked about but gets
        // neither a start nor an end.
        Events told;
    };
    const Case cases[] = {
        {"begun while told of the start",
         false,
         {"should " + u("/a") + " 5", "start", "should " + u("/b") + " 5", "fail -999", "start", "finish"}},
        {"begun while told that the load in flight was cancelled",
         true,
         {"should " + u("/slow") + " 5", "start", "should " + u("/a") + " 5", "fail -999",
          "should " + u("/b") + " 5", "start", "finish"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        web = View::make<HookedWebView>(Rect(0, 0, 768, 1004));
        auto delegate = std::make_shared<LoadsWhileTold>();
        web->setDelegate(delegate);
        // The server lives through both cases, so requests are compared with the count at the
        // start of the case.
        const std::size_t askedForA = server->requestCount("/a");
        const std::size_t askedForSlow = server->requestCount("/slow");
        auto next = [this] { web->loadRequest(URLRequest(u("/b"))); };
        if (c.whileToldOfTheReplacedLoad) {
            web->loadRequest(URLRequest(u("/slow")));
            ASSERT_TRUE(runUntil([&] { return server->requestCount("/slow") > askedForSlow; }, 30));
            delegate->onFail = next;
        } else {
            delegate->onStart = next;
        }
        web->loadRequest(URLRequest(u("/a")));
        // Both cases have two ends, one cancelled load and the finish of /b. They are counted on
        // this delegate, not on the fixture's recorder.
        ASSERT_TRUE(runUntil([&] { return delegate->ends >= 2; }, 30));
        // Keeps the loop going so that a late event or request of the dropped load would show up
        // in the checks below.
        runUntil([] { return false; }, 2);
        EXPECT_EQ(delegate->events, c.told);
        // The load that was replaced must not have reached the server at all.
        EXPECT_EQ(server->requestCount("/a"), askedForA);
        EXPECT_FALSE(web->isLoading());
        EXPECT_EQ(web->mainFrameURL(), u("/b"));
        EXPECT_EQ(js("document.title"), "B");
    }
}

TEST_F(WebViewLoadingTest, StopAndStringLoads) {
    // For a string load the delegate is asked about the base address, though nothing is fetched
    // from it.
    web->loadHTMLString("<title>Local</title><p>x</p>", "http://local.test/base/");
    EXPECT_EQ(waitLoad(), (Events{"should http://local.test/base/ 5", "start", "finish"}));
    EXPECT_EQ(js("document.title"), "Local");
    web->loadData(Data::fromString("plain <text>"), "text/plain", "UTF-8", "");
    waitLoad();
    // As plain text the angle brackets are shown as written; parsed as HTML, "<text>" would be a
    // tag and be missing from the content.
    EXPECT_EQ(js("document.body.textContent"), "plain <text>");
    HTTPResponse slow = page("<p>late</p>");
    slow.delay = 5;
    server->route("/slow", slow);
    web->loadRequest(URLRequest(u("/slow")));
    // The string loads above sent nothing to the server, so the first request it counts is the
    // slow one.
    ASSERT_TRUE(runUntil([&] { return server->requestCount() >= 1; }));
    web->stopLoading();
    EXPECT_EQ(waitLoad(), (Events{"should " + u("/slow") + " 5", "start", "fail -999"}));
    EXPECT_FALSE(web->isLoading());
    // The plain text page, which has no title, is still showing: a load stopped before its reply
    // leaves the page in place.
    EXPECT_EQ(js("document.title"), "");
}

}  // namespace

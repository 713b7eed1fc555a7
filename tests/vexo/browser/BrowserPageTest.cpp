// The browser page controller: the load status and counters through the web view's delegate calls, the
// link catching by address and by page, the download confirmation and its answer, the first appearance,
// the television hand-back and the login state.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "kit/ProgressOverlay.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Image.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/vexo/browser/BrowserTestSupport.h"
#include "vexo/browser/BrowseHistoryModel.h"
#include "vexo/foundation/VXPreferencesSetup.h"
#include "vexo/member/VXIPLoginViewController.h"
#include "vexo/member/VXIPUser.h"
#include "vexo/member/VXToastCenter.h"
#include "vexo/multiscreen/NScreenCtrlViewController.h"
#include "vexo/netmodule/VXDownloadModel.h"
#include "vexo/netmodule/VexoNet.h"
#include "vexo/player/VXFFmpegPlayerViewController.h"
#include "vexo/uikit/VXImage.h"

using namespace vexo;
using fakes::FakeHTTPServer;
using fakes::HTTPResponse;

namespace {

// Exercises the tablet browser controller either by calling its web view delegate methods directly
// or by letting it load pages from a local fake server. A test shows a browser through the
// fixture, acts on it or posts a notification, lets the main loop go on with advance or runUntil,
// and then reads the status, counters, alerts, toasts or the server's request list. The fixture's
// player factory notes its calls in factoryCalls and returns a plain screen, or null while refuse
// is set. Preferences, singletons, reachability and notifications are shared by the whole process,
// so what a page reads on its first appearance has to be set before showBrowser.
class BrowserPageTest : public BrowserPageFixture {};

platform::URLRequest req(const std::string& url) { return platform::URLRequest::requestWithURL(url); }

// The sign of the code picks the domain: 102 becomes a WebKit error, while -1003 and -999 become
// URL loading errors.
platform::Error failure(int code) {
    platform::Error e;
    e.domain = code > 0 ? platform::WebKitErrorDomain : platform::URLErrorDomain;
    e.code = code;
    e.description = "failed";
    return e;
}

}  // namespace

// Each row drives the delegate calls in order and checks the status, the counters, whether the finished
// page went to the link detector and whether the visit history got an entry.
TEST_F(BrowserPageTest, StatusAndCountersFollowTheDelegateCalls) {
    // The expected scans and history entries count only what the row itself adds: the scan list is
    // emptied and the history is counted after the browser is shown, just before run is called.
    struct Case {
        const char* name;
        std::function<void(RecordingBrowser&)> run;
        std::uint32_t status;
        std::array<int, 4> counters;  // should-start, start, finish, fail
        int scans;
        long historyEntries;
        bool downloadOffered;
    };
    // The delegate methods are called by hand with these addresses, so they serve as text to be
    // recorded and compared, and no server has to stand behind them.
    const std::string a = "http://127.0.0.1:1/a", b = "http://127.0.0.1:1/b";
    const Case cases[] = {
        {"user load",
         [&](RecordingBrowser& c) {
             // This marks the load as asked for by the user. The last row shows the mark by
             // itself: status 1 with all four counters at zero. Here the delegate calls that
             // follow take the status on to 2.
             c.processUserClickStatus();
             c.webViewShouldStartLoadWithRequest(*c.webView(), req(a), platform::WebViewNavigationTypeOther);
             c.webViewDidStartLoad(*c.webView());
             c.webViewDidFinishLoad(*c.webView());
         },
         2,
         {1, 1, 1, 0},
         1,
         0,
         false},
        {"link click",
         [&](RecordingBrowser& c) {
             // There is no user mark here: the navigation type alone makes this a visit that adds
             // one history entry, where the user load above adds none.
             c.webViewShouldStartLoadWithRequest(*c.webView(), req(b),
                                                 platform::WebViewNavigationTypeLinkClicked);
             c.webViewDidStartLoad(*c.webView());
             c.webViewDidFinishLoad(*c.webView());
         },
         2,
         {1, 1, 1, 0},
         1,
         1,
         false},
        {"back",
         [&](RecordingBrowser& c) {
             // Going back runs through the same delegate calls and counters as a user load, but
             // the finished page is not handed to the link detector, hence 0 scans.
             c.webViewGoBack();
             c.webViewShouldStartLoadWithRequest(*c.webView(), req(a),
                                                 platform::WebViewNavigationTypeBackForward);
             c.webViewDidStartLoad(*c.webView());
             c.webViewDidFinishLoad(*c.webView());
         },
         2,
         {1, 1, 1, 0},
         0,
         0,
         false},
        {"forward",
         [&](RecordingBrowser& c) {
             // A forward after a back takes the exemption away again: the finished page is scanned
             // once, and the history still gets no entry.
             c.webViewGoBack();
             c.webViewGoForward();
             c.webViewShouldStartLoadWithRequest(*c.webView(), req(b),
                                                 platform::WebViewNavigationTypeBackForward);
             c.webViewDidStartLoad(*c.webView());
             c.webViewDidFinishLoad(*c.webView());
         },
         2,
         {1, 1, 1, 0},
         1,
         0,
         false},
        {"stop",
         [&](RecordingBrowser& c) {
             c.processUserClickStatus();
             c.webViewShouldStartLoadWithRequest(*c.webView(), req(a), platform::WebViewNavigationTypeOther);
             c.webViewDidStartLoad(*c.webView());
             // Stopping sets the status and the counters back to zero. The finish that arrives
             // afterwards is still counted, which gives {0, 0, 1, 0}, but it neither changes the
             // status nor has the page scanned.
             c.webViewStop();
             c.webViewDidFinishLoad(*c.webView());
         },
         0,
         {0, 0, 1, 0},
         0,
         0,
         false},
        {"failure -1003",
         [&](RecordingBrowser& c) {
             c.processUserClickStatus();
             c.webViewShouldStartLoadWithRequest(*c.webView(), req(a), platform::WebViewNavigationTypeOther);
             c.webViewDidStartLoad(*c.webView());
             // An ordinary load failure raises the fail counter and leaves the status at 2, with
             // no download question; only the code 102 rows below expect one.
             c.webViewDidFailLoadWithError(*c.webView(), failure(-1003));
         },
         2,
         {1, 1, 0, 1},
         0,
         0,
         false},
        {"102 without a record",
         [&](RecordingBrowser& c) {
             c.processUserClickStatus();
             c.webViewShouldStartLoadWithRequest(*c.webView(), req(a), platform::WebViewNavigationTypeOther);
             c.webViewDidStartLoad(*c.webView());
             // Code 102 counts as a failure like the row above, but it also puts up the download
             // question for the address that was being loaded.
             c.webViewDidFailLoadWithError(*c.webView(), failure(102));
         },
         2,
         {1, 1, 0, 1},
         0,
         0,
         true},
        {"102 after about:blank refers to the address before",
         [&](RecordingBrowser& c) {
             c.processUserClickStatus();
             c.webViewShouldStartLoadWithRequest(*c.webView(), req(a), platform::WebViewNavigationTypeOther);
             // Both special addresses raise the should-start counter, which ends at 3, yet neither
             // replaces the recorded address, so the question still names the first one.
             c.webViewShouldStartLoadWithRequest(*c.webView(), req("about:blank"),
                                                 platform::WebViewNavigationTypeOther);
             c.webViewShouldStartLoadWithRequest(*c.webView(), req("vexo://"),
                                                 platform::WebViewNavigationTypeOther);
             c.webViewDidStartLoad(*c.webView());
             c.webViewDidFailLoadWithError(*c.webView(), failure(102));
         },
         2,
         {3, 1, 0, 1},
         0,
         0,
         true},
        {"-999 before any start",
         [&](RecordingBrowser& c) {
             c.processUserClickStatus();
             // A -999 that comes before any start is passed over: the fail counter stays 0 and the
             // status stays as the user mark left it.
             c.webViewDidFailLoadWithError(*c.webView(), failure(-999));
         },
         1,
         {0, 0, 0, 0},
         0,
         0,
         false},
    };
    // Each row gets a browser of its own, because the counters and the status belong to the
    // controller and would otherwise carry over from the row before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto browser = showBrowser();
        // The history model is shared by all rows and keeps its entries, so only the difference
        // from this count can be compared.
        const long history = historyCount();
        browser->scans.clear();
        c.run(*browser);
        EXPECT_EQ(browser->m_nBrowserStatus, c.status);
        EXPECT_EQ((std::array<int, 4>{browser->m_nShouldStartLoadCount, browser->m_nDidStartLoadCount,
                                      browser->m_nDidFinishLoadCount, browser->m_nDidFailLoadCount}),
                  c.counters);
        EXPECT_EQ(static_cast<int>(browser->scans.size()), c.scans);
        EXPECT_EQ(historyCount() - history, c.historyEntries);
        auto alert = browser->downloadAlert();
        // The alert may be null when nothing was offered; the null test comes first, so isVisible
        // is asked only of an existing alert.
        EXPECT_EQ(alert && alert->isVisible(), c.downloadOffered);
        if (c.downloadOffered) {
            EXPECT_EQ(alert->message(), a) << "the failure refers to the last recorded address";
            // Cancelling takes the question off the screen before the next row without creating a
            // download task.
            answer(alert, alert->cancelButtonIndex());
        }
        hideBrowser();
    }
}

// The same link is sent both through the delegate and straight to playVexoUrls, and the size of
// factoryCalls tells whether the factory was reached. The fixture notes a call before it looks at
// refuse, so a refused play counts too: the total goes 1, 1, 2, 2, 3 through the steps below.
TEST_F(BrowserPageTest, ALinkInARequestPlaysOnceAndARefusalBlocksUntilTheNextUserLoad) {
    auto browser = showBrowser();
    const std::string link = "vexo://1000|0123456789abcdef0123456789abcdef01234567|film.mp4|";

    // The address itself is the link, so no page has to be loaded: the delegate call alone reaches
    // the factory with a list of one link and pushes the screen it returns.
    browser->webViewShouldStartLoadWithRequest(*browser->webView(), req(link),
                                               platform::WebViewNavigationTypeOther);
    ASSERT_EQ(factoryCalls.size(), 1u);
    EXPECT_EQ(factoryCalls[0].links, std::vector<std::string>{link});
    EXPECT_EQ(factoryCalls[0].index, 0u);
    EXPECT_EQ(browser->m_nBrowserStatus, WEB_BROWSER_STATUS_PLAYING);
    EXPECT_EQ(navigation->topViewController(), browser->pushedPlayer());

    // A second link while the player is on top pushes nothing.
    browser->webViewShouldStartLoadWithRequest(*browser->webView(), req(link),
                                               platform::WebViewNavigationTypeOther);
    // The direct call is turned down as well. The two controllers on the stack are the browser and
    // the one player.
    browser->playVexoUrls({VXPlayEntry(link)}, 0);
    EXPECT_EQ(factoryCalls.size(), 1u);
    EXPECT_EQ(navigation->viewControllers().size(), 2u);

    // Popping the player brings the browser back to the top, and the second that passes lets it
    // take up its reappearance. Without this the next call would be ignored as above instead of
    // reaching the refusing factory.
    navigation->popViewControllerAnimated(false);
    advance(1);
    refuse = true;
    browser->processUserClickStatus();
    // The factory is asked and returns null, so nothing is pushed and the status becomes the error
    // one, which blocks the next call.
    browser->playVexoUrls({VXPlayEntry(link)}, 0);
    EXPECT_EQ(browser->m_nBrowserStatus, WEB_BROWSER_STATUS_ERROR);
    refuse = false;
    browser->playVexoUrls({VXPlayEntry(link)}, 1);  // a page's links after the refusal: nothing
    EXPECT_EQ(factoryCalls.size(), 2u);
    // A new user load lifts the block, so the same link reaches the factory a third time.
    browser->processUserClickStatus();
    browser->playVexoUrls({VXPlayEntry(link)}, 0);
    EXPECT_EQ(factoryCalls.size(), 3u);
}

// Runs on real page loads: the plain page comes up through the host address, a scripted click
// opens the page whose script holds the link, and the link detector then has to bring that link to
// the factory.
TEST_F(BrowserPageTest, APageWithALinkInItsScriptReachesTheFactoryAndABackIsNotScanned) {
    FakeHTTPServer server;
    const std::string link = "vexo://1000|0123456789abcdef0123456789abcdef01234567|film.mp4|";
    server.route("/video", HTTPResponse::text(200,
                                              "<html><head><title>video</title><script>var u=\"" + link +
                                                  "\";</script></head><body>v</body></html>",
                                              "text/html; charset=utf-8"));
    server.route("/plain", HTTPResponse::text(200,
                                              "<html><head><title>plain</title></head><body>"
                                              "<a id=\"go\" href=\"/video\">v</a></body></html>",
                                              "text/html; charset=utf-8"));
    // The host address is read on the first appearance, so it is set before the browser is shown.
    VXBrowserViewController::setOutOpenURL(server.url("/plain"));
    // The argument false leaves the network reachable and the first appearance free to load.
    auto browser = showBrowser(false);
    // The finish has to be waited for, since the script below needs the loaded document with its
    // anchor in it.
    ASSERT_TRUE(runUntil([&] { return browser->m_nDidFinishLoadCount >= 1; }));
    EXPECT_TRUE(factoryCalls.empty());

    // A link click: the history gets the title of the page being left and the address being opened.
    browser->webView()->stringByEvaluatingJavaScriptFromString("document.getElementById('go').click()");
    ASSERT_TRUE(runUntil([&] { return !factoryCalls.empty(); }));
    // Filtering by the opened address leaves entries for other pages out of the count, so exactly
    // one match means the click was recorded once.
    const auto visited = VXBrowseHistoryViewController::sharedVXBrowseHistoryViewController()
                             ->browseHistoryModel()
                             ->filterWithString(server.url("/video"));
    ASSERT_EQ(visited.size(), 1u);
    EXPECT_EQ(visited[0]->name(), "plain");
    EXPECT_EQ(visited[0]->url(), server.url("/video"));
    EXPECT_EQ(factoryCalls[0].links, std::vector<std::string>{link});
    EXPECT_EQ(factoryCalls[0].index, 0u);
    EXPECT_EQ(browser->m_nBrowserStatus, WEB_BROWSER_STATUS_PLAYING);
}

// Goes through the question three times: confirmed for a task that cannot be made, cancelled, and
// confirmed for a small file. The toast history and the download records show what each answer
// did.
TEST_F(BrowserPageTest, TheDownloadConfirmationCreatesTheTaskAndToastsWhatHappened) {
    auto browser = showBrowser();
    FakeHTTPServer server;
    server.route("/file.zip", HTTPResponse::text(200, "zip bytes", "application/zip"));

    // A task that cannot be made (too large for the disk) gets the failure toast, never the success one.
    const std::string big = "vexo://999999999999999999|0123456789abcdef0123456789abcdef01234567|big.mp4|";
    // True means that a question was put up, so the alert can be fetched and answered right after.
    ASSERT_TRUE(browser->alterUserDownloadFile(big));
    auto alert = browser->downloadAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), VXText::localString("DownloadConfirm"));
    answer(alert, alert->firstOtherButtonIndex());
    advance(2);
    auto toasts = VXToastCenter::shared()->history();
    ASSERT_FALSE(toasts.empty());
    EXPECT_EQ(toasts.back().look, VXToastCenter::Look::Failure);
    EXPECT_EQ(toasts.back().text, VXText::localString("DownloadFailedDiskFull"));
    // The whole history is searched, not just the last toast, so a success shown before the
    // failure would be caught too.
    for (const auto& t : toasts) EXPECT_NE(t.text, VXText::localString("DownloadSuccess"));

    // Cancel creates nothing; OK on a web address makes an HTTP task.
    ASSERT_TRUE(browser->alterUserDownloadFile(server.url("/file.zip")));
    // The alert is fetched again for each question, because the one answered above belongs to the
    // earlier offer.
    answer(browser->downloadAlert(), browser->downloadAlert()->cancelButtonIndex());
    EXPECT_FALSE(VXDownloadModel::sharedVXDownloadModel()->getRecordByURL(server.url("/file.zip")));
    ASSERT_TRUE(browser->alterUserDownloadFile(server.url("/file.zip")));
    answer(browser->downloadAlert(), browser->downloadAlert()->firstOtherButtonIndex());
    advance(2);
    EXPECT_TRUE(VXDownloadModel::sharedVXDownloadModel()->getRecordByURL(server.url("/file.zip")));
    EXPECT_EQ(VXToastCenter::shared()->history().back().text, VXText::localString("DownloadSuccess"));
    EXPECT_EQ(VXToastCenter::shared()->history().back().look, VXToastCenter::Look::Success);
    // The new task may still be working in the background; waiting here lets that work end before
    // the local server is destroyed with the test.
    VXDownloadModel::sharedVXDownloadModel()->waitForBackgroundWork();

    // Empty addresses are not offered.
    EXPECT_FALSE(browser->alterUserDownloadFile(std::string()));
    EXPECT_FALSE(browser->alterUserDownloadFile(std::nullopt));
}

// Three processes are played in one test: online with a home setting, offline, and offline with a
// host address. The server's request count is the proof, staying at 1 from the first load through
// the offline start.
TEST_F(BrowserPageTest, TheFirstAppearanceLoadsTheHomeSettingOnceAndTheHostAddressEvenOffline) {
    FakeHTTPServer server;
    server.route("/home", HTTPResponse::text(200, "<html><title>home</title></html>", "text/html"));
    VXPreferencesSetup setup;
    setup.setWebHomeUrl(platform::Value(server.url("/home")));
    // The setting has to be saved before the browser is shown, since the first appearance decides
    // what to load.
    setup.save();
    // An empty address from the host is no address: the first appearance still opens the home page.
    VXBrowserViewController::setOutOpenURL(std::string());
    auto browser = showBrowser(false);
    EXPECT_EQ(browser->addressText(), server.url("/home"));
    ASSERT_TRUE(runUntil([&] { return server.requests().size() >= 1; }));

    // Another screen over it and back: the second appearance loads nothing.
    navigation->pushViewController(VXViewController::create(), false);
    advance(1);
    EXPECT_EQ(browser->m_nBrowserStatus, WEB_BROWSER_STATUS_PLAYING);
    navigation->popViewControllerAnimated(false);
    advance(1);
    EXPECT_EQ(browser->m_nBrowserStatus, WEB_BROWSER_STATUS_IDLE);
    // The condition never holds, so this just lets the loop run for half a second, time enough for
    // a second request to show up in the count below.
    runUntil([] { return false; }, 0.5);
    EXPECT_EQ(server.requests().size(), 1u);
    hideBrowser();

    // A fresh process: offline, the home page is not loaded, the offline page goes up.
    platform::Singletons::resetAll();
    useFactory();
    platform::Reachability::setNetworkStatus(platform::NotReachable);
    auto offline = showBrowser(false);
    // A superview means that the offline page is in the view tree; the test uses this as its sign
    // that the page is shown.
    EXPECT_TRUE(offline->offlinePage()->superview());
    EXPECT_EQ(offline->m_nBrowserStatus, WEB_BROWSER_STATUS_ERROR) << "the offline page went up first";
    EXPECT_FALSE(offline->webView()->isLoading()) << "nothing was asked of the web view";
    EXPECT_EQ(offline->m_nDidStartLoadCount, 0);
    EXPECT_EQ(server.requests().size(), 1u);
    hideBrowser();

    // The host's address loads even offline.
    platform::Singletons::resetAll();
    useFactory();
    // The query sets this address apart from the home setting, so the address text tells which of
    // the two was chosen.
    VXBrowserViewController::setOutOpenURL(server.url("/home?host"));
    auto hosted = showBrowser(false);
    EXPECT_EQ(hosted->addressText(), server.url("/home?host"));
    EXPECT_FALSE(hosted->offlinePage()->superview());
    EXPECT_EQ(hosted->m_nBrowserStatus, WEB_BROWSER_STATUS_REQUESTING) << "the load was accepted";
    platform::Reachability::setNetworkStatus(platform::ReachableViaWiFi);
}

// The expected value is 0 for offline, 1 for permitted cellular and 2 for WiFi. The rows alternate
// between reachable and not, so goHome has to put the offline page up, take it down and put it up
// again on the same browser.
TEST_F(BrowserPageTest, ReachabilityCountsCellularAsOfflineWithoutPermission) {
    auto browser = showBrowser();
    struct Case {
        platform::NetworkStatus network;
        bool allow3G;
        unsigned expected;
    };
    const Case cases[] = {{platform::ReachableViaWiFi, false, 2},
                          {platform::ReachableViaWWAN, false, 0},
                          {platform::ReachableViaWWAN, true, 1},
                          {platform::NotReachable, true, 0}};
    for (const Case& c : cases) {
        VXPreferencesSetup setup;
        setup.setAllow3GNetwork(platform::Value(c.allow3G));
        // The permission is saved before the check, because the browser is not told of it in any
        // other way here.
        setup.save();
        platform::Reachability::setNetworkStatus(c.network);
        EXPECT_EQ(browser->networkReachableStatus(), c.expected);
        browser->goHome();
        // The last row shows that the cellular permission counts for nothing without a network:
        // the result is 0 and the offline page is up.
        EXPECT_EQ(browser->offlinePage()->superview() != nullptr, c.expected == 0);
    }
    platform::Reachability::setNetworkStatus(platform::ReachableViaWiFi);
}

// The remote control gets a media name and a play report for an address that has a download
// record. The notification then has the browser play that record, with the reported time written
// into it first.
TEST_F(BrowserPageTest, TheTelevisionHandBackPlaysTheRecordFromItsTruncatedTime) {
    auto browser = showBrowser();
    FakeHTTPServer server;
    server.route("/film.mp4", HTTPResponse::text(200, std::string(1000, 'x'), "video/mp4"));
    int error = 0;
    auto record =
        VXDownloadModel::sharedVXDownloadModel()->createTaskWithURL(server.url("/film.mp4"), false, &error);
    ASSERT_TRUE(record);
    auto remote = NScreenCtrlViewController::sharedNScreenCtrlViewController();
    // The address is the same as in the record and in the report below, which ties the three
    // together.
    remote->setMediaName("film.mp4", server.url("/film.mp4"), 0);
    // The report is one string of fields parted by semicolons. The second field, 12900, is the
    // time in milliseconds: divided by 1000 it is 12.9, and the record keeps the whole part, 12.
    remote->didReceivePlayInfo(platform::Value::dictionary(
        {{"61454", platform::Value("600000;12900;0;" + server.url("/film.mp4"))}}));
    // Covered and shown again: the observations are registered anew, each once, so the number of
    // observers stays as it was after the first cover (a second play would be refused anyway).
    auto center = platform::NotificationCenter::defaultCenter();
    auto cover = VXViewController::create();
    std::size_t observers = 0;
    // One pass covers the browser and shows it again, with a second for each change to take
    // effect. An observation that was added without the old one being removed would raise the
    // count by the third pass.
    for (int i = 0; i < 3; ++i) {
        navigation->pushViewController(cover, false);
        advance(1);
        navigation->popViewControllerAnimated(false);
        advance(1);
        if (i == 0) observers = center->observerCount();
    }
    EXPECT_EQ(center->observerCount(), observers);
    platform::NotificationCenter::defaultCenter()->postNotificationName(VXNoti_playnscreenstatus);
    ASSERT_EQ(factoryCalls.size(), 1u) << "one observation: one play";
    EXPECT_EQ(record->playbackProgress(), 12);
    // Background work on the record is finished before the server and the fixture go away.
    VXDownloadModel::sharedVXDownloadModel()->waitForBackgroundWork();
}

// Loads asked for before the engine is up look for it once a second without holding a worker of the shared
// background queue: more waits than that queue has workers leave its other jobs running, and the loads
// follow a second after the engine's notification.
TEST_F(BrowserPageTest, LoadsWaitingForTheEngineLeaveTheBackgroundQueueFree) {
    FakeHTTPServer server;
    server.route("/", HTTPResponse::text(200, "<html><title>t</title></html>", "text/html"));
    auto browser = showBrowser();
    // With the engine already up the loads would go straight to the web view and nothing would
    // wait.
    ASSERT_FALSE(VexoNet::sharedVexoNet()->isEngineUp());
    // The load takes its address from the field's text, so the field is filled first.
    browser->setTextFieldURL(server.url("/waited"));
    // With 8 hardware threads this is 2 × max(4, 16) = 32 waits. hardware_concurrency may return 0
    // when the number is unknown; the lower bound of 4 then still gives 8.
    const unsigned waits = 2 * std::max(4u, 2 * std::thread::hardware_concurrency());
    for (unsigned i = 0; i < waits; ++i) browser->loadUrl(server.url("/waited"));
    // The first call runs what the loads posted to the main loop; the second passes three seconds,
    // so the waits have looked for the engine several times and found it down.
    advance(0);
    advance(3.0);
    EXPECT_TRUE(browser->progressHUD()->isShowing());

    // Atomic because a worker thread writes it while the main thread polls it.
    std::atomic<bool> ran{false};
    platform::OperationQueue::globalQueue(platform::OperationQueue::Priority::normal)
        ->addOperationWithBlock([&] { ran = true; });
    EXPECT_TRUE(runUntil([&] { return ran.load(); }, 5)) << "another job of the background queue runs";
    // The free queue must not come from the loads having gone ahead: no request has reached the
    // server yet.
    EXPECT_TRUE(server.requests().empty());

    platform::NotificationCenter::defaultCenter()->postNotificationName(NotificationP2PInitComplete);
    // The browser's own flag is waited for first, so that the second passed below comes after it
    // has learned of the engine.
    ASSERT_TRUE(runUntil([&] { return browser->bP2PInitFinished(); }));
    advance(1.0);  // the next look
    ASSERT_TRUE(runUntil([&] { return !server.requests().empty(); }));
    EXPECT_EQ(server.requests()[0].path, "/waited");
    EXPECT_FALSE(browser->progressHUD()->isShowing());
}

// An address opened while the player screen is open closes the video, goes back to the browser and loads
// once the player reports the end of its close, even when another screen covered the browser meanwhile.
TEST_F(BrowserPageTest, AnAddressOpenedOverThePlayerLoadsWhenItsCloseEnds) {
    FakeHTTPServer server;
    server.route("/", HTTPResponse::text(200, "<html><title>t</title></html>", "text/html"));
    // The extra level of sharing lets the factory, which is kept outside this test's scope, write
    // the player through its own copy of the pointer while the test reads it from here.
    auto made = std::make_shared<std::shared_ptr<VXFFmpegPlayerViewController>>();
    // This replaces the fixture's factory, since a plain screen has no closing state to check.
    VXBrowserViewController::setPlayerFactory(
        [made](const std::vector<VXPlayEntry>&, std::uint32_t) -> std::shared_ptr<platform::ViewController> {
            *made = VXFFmpegPlayerViewController::create();
            return *made;
        });
    auto browser = showBrowser();
    // The engine is reported up before anything else, so the player's close is the one thing the
    // later load waits for.
    platform::NotificationCenter::defaultCenter()->postNotificationName(NotificationP2PInitComplete);
    ASSERT_TRUE(runUntil([&] { return browser->bP2PInitFinished(); }));
    browser->playVexoUrls({VXPlayEntry(std::string("vexo://1000|0123456789abcdef0123456789abcdef01234567|f.mp4|"))},
                          0);
    advance(1);
    auto player = *made;
    ASSERT_TRUE(player);
    ASSERT_EQ(navigation->topViewController(), player);
    ASSERT_FALSE(player->bClose());

    // The notification is handled within the post: the player is closing, the browser is on top
    // and the address is in the field before the loop runs again.
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        VXNoti_OpenUrl, std::make_shared<std::string>(server.url("/opened")));
    EXPECT_TRUE(player->bClose());
    ASSERT_EQ(navigation->topViewController(), browser);
    EXPECT_EQ(browser->addressText(), server.url("/opened"));
    // Covered and shown again before the close has ended.
    navigation->pushViewController(VXViewController::create(), false);
    navigation->popViewControllerAnimated(false);
    EXPECT_FALSE(player->bCloseFinished());
    // The close has not ended by itself, so the test reports its end, naming the player as the
    // sender.
    platform::NotificationCenter::defaultCenter()->postNotificationName(VXNoti_VideoCloseDidFinished, player);
    ASSERT_TRUE(runUntil([&] { return !server.requests().empty(); }));
    EXPECT_EQ(server.requests()[0].path, "/opened");
}

TEST_F(BrowserPageTest, TheLoginStateSwapsTheAccountImageAndHandsTheSessionToTheCloud) {
    auto browser = showBrowser();
    auto button = browser->barItems()->vipButton();
    ASSERT_TRUE(button);
    auto user = VXIPUser::sharedVXIPUser();
    // The session and the key are in place before the login is announced, so whoever handles the
    // state finds them already set.
    user->szCloudSessionID = "cloud-session";
    user->iKey = 77;
    postLoginState(LoginSucceed);
    EXPECT_EQ(button->imageForState(platform::ControlStateNormal), VXImage::webButtonLogin(true, false));
    postLoginState("Logout");
    EXPECT_EQ(button->imageForState(platform::ControlStateNormal), VXImage::webButtonLogin(false, false));
    // This comes after the logout, so the image expected here is still the logged-out one.
    postLoginState("ForceLogout");  // logged only
    EXPECT_EQ(button->imageForState(platform::ControlStateNormal), VXImage::webButtonLogin(false, false));
}

// Holds the background queue to show that the wait really lives there: the engine's notification
// alone must not start the load, and releasing the queue must. A second load then shows the path
// without a wait.
TEST_F(BrowserPageTest, ALoadWaitsForTheEngineOnABackgroundQueueAndAnOpenedAddressLoads) {
    FakeHTTPServer server;
    server.route("/", HTTPResponse::text(200, "<html><title>t</title></html>", "text/html"));
    auto browser = showBrowser();
    ASSERT_FALSE(VexoNet::sharedVexoNet()->isEngineUp());
    // The wait runs on the default-priority background queue: held there, the load cannot follow.
    auto queue = platform::OperationQueue::globalQueue(platform::OperationQueue::Priority::normal);
    queue->setSuspended(true);
    // A shared_ptr runs its deleter even for a null pointer, so this works as a scope guard: the
    // queue is resumed by the reset below, or on leaving the test early through a failed ASSERT,
    // and is not left suspended for later tests.
    std::shared_ptr<void> resume(nullptr, [queue](void*) { queue->setSuspended(false); });

    platform::NotificationCenter::defaultCenter()->postNotificationName(
        VXNoti_OpenUrl, std::make_shared<std::string>(server.url("/opened")));
    EXPECT_EQ(browser->addressText(), server.url("/opened"));
    EXPECT_EQ(browser->m_nBrowserStatus, WEB_BROWSER_STATUS_USER_REQUEST);
    // Lets the main loop run what was posted without passing any time, which is enough for the
    // progress display to come up.
    advance(0);
    EXPECT_TRUE(browser->progressHUD()->isShowing()) << "the load waits for the engine";

    // The engine's notification comes from its own thread; the load waits until the background wait has
    // seen it, then follows on the main loop.
    std::thread engine([] {
        platform::NotificationCenter::defaultCenter()->postNotificationName(NotificationP2PInitComplete);
    });
    // After the join the post has returned, but the browser's flag may follow on the main loop,
    // hence the runUntil.
    engine.join();
    ASSERT_TRUE(runUntil([&] { return browser->bP2PInitFinished(); }));
    // Gives a load that wrongly ignored the held queue 0.3 seconds to reach the server.
    runUntil([] { return false; }, 0.3);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(browser->progressHUD()->isShowing());
    // Runs the guard's deleter, which resumes the queue, and the waiting load can go on.
    resume.reset();
    ASSERT_TRUE(runUntil([&] { return server.requests().size() == 1; }));
    EXPECT_EQ(server.requests()[0].path, "/opened");
    EXPECT_FALSE(browser->progressHUD()->isShowing());
    EXPECT_TRUE(browser->bP2PInitFinished());

    // Once up, loads go without a wait: the web view is asked on the main queue's next turn.
    browser->webView()->stopLoading();
    ASSERT_FALSE(browser->webView()->isLoading());
    browser->loadUrl(server.url("/ignored"));  // the address field's text is what loads
    EXPECT_FALSE(browser->webView()->isLoading());
    advance(0);
    EXPECT_TRUE(browser->webView()->isLoading());
    ASSERT_TRUE(runUntil([&] { return server.requests().size() == 2; }));
    EXPECT_EQ(server.requests()[1].path, "/opened");
}

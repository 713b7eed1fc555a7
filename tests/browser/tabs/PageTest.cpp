// The page: routing of addresses, user agents, reading the document, progress into loading states,
// history entries, navigation bits, sleep and low memory.
#include <gtest/gtest.h>

#include "browser/addressbar/LMAddressBar.h"
#include "browser/shell/LMHelper.h"
#include "browser/shell/utilities/LMNSURL.h"
#include "browser/tabs/LMAddressBarProtocol.h"
#include "browser/tabs/LMTabItem.h"
#include "browser/tabs/LMViewHost.h"
#include "browser/tabs/LMWebView.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "tests/browser/tabs/BrowserFixture.h"
#include "tests/browser/tabs/HistoryStoreProbe.h"
#include "tests/fakes/FakeHTTPServer.h"

using namespace browser;

namespace {

platform::URL url(const std::string& text) { return *platform::URL::URLWithString(text); }

class PageTest : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        server.route("/titled", page("Titled page"));
        server.route("/untitled", page(""));
        server.route("/second", page("Second page"));
        openWindow();
    }

    static fakes::HTTPResponse page(const std::string& title) {
        return fakes::HTTPResponse::text(200, "<html><head><title>" + title + "</title></head><body><p>text</p></body></html>",
                                         "text/html; charset=utf-8");
    }

    // A page in a new shown tab, loaded from the address.
    std::shared_ptr<LMWeb> open(const std::string& address) {
        return LMWebHost::sharedInstance()->openNewWeb(url(address), true);
    }

    // The address the page's web view loads.
    static std::optional<platform::URL> loaded(const std::shared_ptr<LMWeb>& web) {
        return web->uiWebView() ? platform::URL::URLWithString(web->uiWebView()->request().URL()) : std::nullopt;
    }

    fakes::FakeHTTPServer server;
};

TEST_F(PageTest, AddressesAreRoutedByScheme) {
    // A bare host is loaded over http and shown as typed.
    std::string bare = "127.0.0.1:" + std::to_string(server.port()) + "/titled";
    auto web = open(bare);
    EXPECT_EQ(web->interestedUrl().targetUrl->absoluteString(), bare);
    EXPECT_EQ(web->interestedUrl().manuallyLoadUrl->absoluteString(), "http://" + bare);
    ASSERT_TRUE(waitForLoad(web));
    EXPECT_EQ(web->scheme(), "http");
    EXPECT_EQ(server.requestCount("/titled"), 1u);
    EXPECT_EQ(web->title(), "Titled page");

    // "about:blank" gets a page view and loads nothing; other "about" addresses get no page view.
    auto blank = open("about:blank");
    EXPECT_TRUE(blank->webView());
    EXPECT_FALSE(blank->uiWebView());
    auto other = open("about:x");
    EXPECT_FALSE(other->webView());

    // The built-in starter page shows the starter view over its local page; the private blank page does not.
    auto starter = open("Oru://newtab");
    EXPECT_EQ(starter->webView()->accessoryView(), LMViewHost::sharedInstance()->starterPage());
    EXPECT_TRUE(LMWebHost::isStarterLocalPage(loaded(starter)));
    auto privateBlank = open("Oru://newincognitotab");
    EXPECT_FALSE(privateBlank->webView()->accessoryView());
    EXPECT_TRUE(LMWebHost::isIncognitoBlankLocalPage(loaded(privateBlank)));

    // Another scheme is loaded as it is.
    auto custom = open("custom-scheme://thing");
    EXPECT_EQ(custom->interestedUrl().targetUrl->absoluteString(), "custom-scheme://thing");
    EXPECT_TRUE(custom->uiWebView());
}

TEST_F(PageTest, AnAddressTypedWhileTheStarterPageLoadsIsTheOneShown) {
    // The starter page's local page is being loaded when the user's address comes and loads (the page
    // engine runs the loop while the page is read, and the typed address is handled in it).
    auto web = open("about:blank");
    const std::string typed = server.url("/titled");
    bool typedIn = false;
    auto center = platform::NotificationCenter::defaultCenter();
    auto token = center->addObserver(platform::WebProgressStartedNotification, nullptr, [&](const auto&) {
        if (typedIn || !LMWebHost::isStarterLocalPage(loaded(web))) return;
        typedIn = true;
        web->loadUrl(url(typed));
        runUntil([&] { return web->title() == "Titled page" && !web->uiWebView()->isLoading(); },
                 kPageLoadSeconds);
    });
    web->loadUrl(url("Oru://newtab"));
    center->removeObserver(token);
    ASSERT_TRUE(typedIn);
    ASSERT_TRUE(waitForLoad(web));
    ASSERT_TRUE(runUntil([&] { return web->title() == "Titled page"; }, kPageLoadSeconds));
    EXPECT_FALSE(web->webView()->accessoryView());
    EXPECT_EQ(loaded(web)->absoluteString(), typed);
    EXPECT_EQ(web->location().href, typed);
    ASSERT_TRUE(web->addressBarURL());
    EXPECT_EQ(web->addressBarURL()->absoluteString(), typed);
}

TEST_F(PageTest, ReaderAndMoviePagesAreWrittenOnceAndTheirTextIsEscaped) {
    std::string cache = LMHelper::sharedInstance()->cachePath();
    auto reader = open("reader://home");
    std::string file = cache + "/localpage_reader_OruReaderChannel.html";
    ASSERT_TRUE(platform::FileManager::defaultManager()->fileExistsAtPath(file));
    EXPECT_TRUE(LMWebHost::isReaderLocalPage(loaded(reader)));
    // A second load of the address reads the file it wrote.
    ASSERT_TRUE(platform::FileManager::writeToFile(platform::Data::fromString("kept"), file, true));
    reader->loadUrl(url("reader://home"));
    EXPECT_EQ(platform::FileManager::contentsAtPath(file)->toString(), "kept");

    auto movie = open("movie://list");
    EXPECT_TRUE(platform::FileManager::defaultManager()->fileExistsAtPath(cache + "/localpage_movie_OruMovieChannel.html"));

    // A channel becomes a file name of letters, digits, "_" and "-" only; the title cannot leave its string.
    open("reader://x?channel=../../evil%2Fname&title=%27%3C/script%3E");
    auto written = platform::FileManager::contentsAtPath(cache + "/localpage_reader_evilname.html");
    ASSERT_TRUE(written);
    EXPECT_EQ(written->toString().find("</script>'"), std::string::npos);
    EXPECT_FALSE(platform::FileManager::defaultManager()->fileExistsAtPath(cache + "/../evil"));
}

// The address's source: a tab restored from the saved list (5) keeps its page for the video component and
// plays no video by itself; an address typed in the bar (1) may.
TEST_F(PageTest, ARestoredTabsAddressPlaysNoVideoByItself) {
    for (long source : {5L, 1L}) {
        SCOPED_TRACE(source);
        auto web = open("about:blank");
        auto address = LMNSURL::URLWithString(server.url("/titled"));
        ASSERT_TRUE(address);
        address->setSource(source);
        web->loadUrl(*address);
        EXPECT_EQ(web->getSource(), source);
        EXPECT_EQ(web->isVexoStayed(), source == 5);
        EXPECT_EQ(web->state().shouldAutoPlayVideo, source != 5);
    }
}

TEST_F(PageTest, UserAgentModes) {
    auto web = open("127.0.0.1:" + std::to_string(server.port()) + "/titled");
    ASSERT_TRUE(web->uiWebView());
    struct Case {
        unsigned mode;
        std::string expected;
    };
    const std::string phone =
        "Mozilla/5.0 (iPhone; CPU iPhone OS 5_0 like Mac OS X) AppleWebKit/534.46 (KHTML, like Gecko) Version/5.1 "
        "Mobile/9A334 Safari/7534.48.3";
    const std::string desktop =
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_7_4) AppleWebKit/536.25 (KHTML, like Gecko) Version/6.0 "
        "Safari/536.25";
    for (const Case& c : {Case{0, LMWeb::defaultUA()}, Case{1, phone}, Case{2, desktop}, Case{3, ""}}) {
        web->setUAOnlineMode(c.mode);
        EXPECT_EQ(web->uiWebView()->customUserAgent(), c.expected) << c.mode;
    }
    EXPECT_FALSE(LMWeb::defaultUA().empty());
}

TEST_F(PageTest, TitlesAndLocationFollowTheDocumentAndAreReadAgainForTheSameAddress) {
    auto web = open(server.url("/untitled"));
    ASSERT_TRUE(waitForLoad(web));
    auto item = LMTabHost::sharedInstance()->itemWithID(web->ID());
    // An empty title shows the target address on the tab.
    EXPECT_EQ(item->title(), server.url("/untitled"));
    EXPECT_EQ(item->url()->absoluteString(), server.url("/untitled"));

    // The same address again: the location is read and reported to the address bar anew.
    auto bar = LMViewHost::sharedInstance()->addressBar();
    bar->setUrl(url("http://elsewhere/"));
    std::size_t requests = server.requestCount("/untitled");
    web->loadUrl(url(server.url("/untitled")));
    ASSERT_TRUE(runUntil([&] { return server.requestCount("/untitled") > requests; }, 10));
    ASSERT_TRUE(runUntil([&] { return bar->url() && bar->url()->absoluteString() == server.url("/untitled"); }, 10));
    EXPECT_EQ(web->location().href, server.url("/untitled"));
    // The document loaded again is read as a new one: it gets the page tool script (the long-press menu
    // and stopping videos use it), as the first document did.
    ASSERT_TRUE(waitForLoad(web));
    advance(1.0);
    EXPECT_EQ(web->uiWebView()->stringByEvaluatingJavaScriptFromString("typeof PBStopVideo"), "function");

    // The built-in scheme shows an empty title.
    auto starter = open("Oru://newtab");
    ASSERT_TRUE(waitForLoad(starter));
    EXPECT_EQ(LMTabHost::sharedInstance()->itemWithID(starter->ID())->title(), "");
}

TEST_F(PageTest, HistoryEntriesFollowTheirRules) {
    auto host = LMWebHost::sharedInstance();
    auto web = open(server.url("/titled"));
    ASSERT_TRUE(waitForLoad(web));
    ASSERT_EQ(storedHistory().size(), 1u);
    EXPECT_EQ(storedHistory()[0].href, server.url("/titled"));
    EXPECT_EQ(storedHistory()[0].title, "Titled page");

    // Local starter pages and private pages write none.
    auto starter = open("Oru://newtab");
    ASSERT_TRUE(waitForLoad(starter));
    platform::UserDefaults::standardUserDefaults();
    auto privateWeb = host->newWebForUrl(url(server.url("/second")));
    privateWeb->setIncognito(true);
    privateWeb->loadUrl(url(server.url("/second")));
    ASSERT_TRUE(waitForLoad(privateWeb));
    EXPECT_EQ(storedHistory().size(), 1u);

    // A changed title alone updates the entry.
    web->uiWebView()->stringByEvaluatingJavaScriptFromString("document.title = 'Renamed';");
    web->onLoad(*web->uiWebView());
    ASSERT_EQ(storedHistory().size(), 1u);
    EXPECT_EQ(storedHistory()[0].title, "Renamed");
}

TEST_F(PageTest, ABuiltInAddressWithAPageOfItsOwnIsRecordedUnderThatAddress) {
    // A built-in address other than the new-tab pages, whose page the registry already wrote.
    const std::string name = "notes.html";
    ASSERT_TRUE(platform::FileManager::writeToFile(
        platform::Data::fromString("<html><head><title>Notes</title></head><body>n</body></html>"),
        LMHelper::sharedInstance()->cachePath() + "/" + name, true));
    LMWebHost::sharedInstance()->setLocalPageFilePath(name, "oru://notes");
    auto web = open("oru://notes");
    ASSERT_TRUE(waitForLoad(web));
    auto history = storedHistory();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].href, "oru://notes");
    EXPECT_EQ(history[0].host, "notes");
    EXPECT_EQ(history[0].title, "Notes");
}

TEST_F(PageTest, ProgressDrivesLoadingStatesAndTheTabAnimation) {
    auto web = open(server.url("/titled"));
    ASSERT_TRUE(waitForLoad(web));
    auto item = LMTabHost::sharedInstance()->itemWithID(web->ID());
    struct Step {
        float progress;
        int loadingState;
        bool animating;
    };
    for (Step s : {Step{0.3f, 1, true}, Step{0.7f, 1, true}, Step{1.0f, 3, false}, Step{0.5f, 1, true}, Step{0.0f, 3, false}}) {
        web->webViewProgressEstimateDidChange(*web->uiWebView(), s.progress);
        EXPECT_EQ(web->state().loadingState, s.loadingState) << s.progress;
        EXPECT_EQ(item->tab()->isLoadingAnimating(), s.animating) << s.progress;
    }
}

TEST_F(PageTest, NavigationBitsFollowTheHistoryAndTheLoad) {
    auto web = open(server.url("/titled"));
    ASSERT_TRUE(waitForLoad(web));
    EXPECT_EQ(web->navigationState().bits(), 0b0100u);  // refresh only
    web->loadUrl(url(server.url("/second")));
    EXPECT_EQ(web->navigationState().bits() & 0b1000u, 0b1000u);  // stop while loading
    ASSERT_TRUE(runUntil([&] { return web->title() == "Second page"; }, kPageLoadSeconds));
    EXPECT_EQ(web->navigationState().bits(), 0b0101u);
    EXPECT_EQ(controller->toolbarState(), 0b0101u);
    web->back();
    ASSERT_TRUE(runUntil([&] { return web->title() == "Titled page"; }, kPageLoadSeconds));
    EXPECT_EQ(web->navigationState().bits(), 0b0110u);
}

TEST_F(PageTest, SleepOnlyWhileLoadingAndLowMemoryReloadsWhenShown) {
    auto web = open(server.url("/titled"));
    ASSERT_TRUE(waitForLoad(web));
    web->sleep();
    EXPECT_FALSE(web->state().sleepMode);  // finished loading: nothing to stop

    web->mutableState().loadingState = 1;
    web->sleep();
    EXPECT_TRUE(web->state().sleepMode);
    EXPECT_TRUE(web->uiWebView()->sleep());
    std::size_t before = server.requestCount("/titled");
    web->onShow();
    EXPECT_FALSE(web->state().sleepMode);
    ASSERT_TRUE(runUntil([&] { return server.requestCount("/titled") > before; }, 10));

    auto other = open(server.url("/second"));
    ASSERT_TRUE(waitForLoad(other));
    web->onMemoryWarning();
    EXPECT_TRUE(web->state().lowMemoryMode);
    EXPECT_FALSE(web->uiWebView());
    LMTabHost::sharedInstance()->showTab(LMTabHost::sharedInstance()->itemWithID(web->ID()));
    EXPECT_FALSE(web->state().lowMemoryMode);
    ASSERT_TRUE(waitForLoad(web));
    EXPECT_EQ(web->location().href, server.url("/titled"));
}

TEST_F(PageTest, ThePageToolScriptIsInjectedOnceADocumentASecondAfterItChanged) {
    auto web = open(server.url("/titled"));
    ASSERT_TRUE(waitForLoad(web));
    EXPECT_FALSE(web->state().jsInjected);
    advance(1.0);
    ASSERT_TRUE(web->state().jsInjected);
    EXPECT_EQ(web->uiWebView()->stringByEvaluatingJavaScriptFromString("typeof PBStopVideo"), "function");
    EXPECT_EQ(web->uiWebView()->stringByEvaluatingJavaScriptFromString("typeof PBGetLinkInfoAtPoint"), "function");
    EXPECT_EQ(web->uiWebView()->stringByEvaluatingJavaScriptFromString("typeof PBGetHTMLElementsAtPoint_IOS4"),
              "function");
    web->stopVideo();  // runs in the page without a video
}

TEST_F(PageTest, AFullProgressBarShowsHalfASecondOnlyTheFirstTime) {
    auto web = open(server.url("/titled"));
    ASSERT_TRUE(waitForLoad(web));
    advance(1);
    auto bar = std::dynamic_pointer_cast<LMAddressBar>(LMViewHost::sharedInstance()->addressBar());
    ASSERT_TRUE(bar);
    web->mutableState().lastProgress = 0;
    web->webViewProgressEstimateDidChange(*web->uiWebView(), 0.5f);
    EXPECT_FLOAT_EQ(bar->progress(), 0.5f);
    web->webViewProgressEstimateDidChange(*web->uiWebView(), 1.0f);
    EXPECT_FLOAT_EQ(bar->progress(), 1.0f);
    advance(0.5);
    EXPECT_FLOAT_EQ(bar->progress(), 0.0f);
    web->webViewProgressEstimateDidChange(*web->uiWebView(), 0.5f);
    web->webViewProgressEstimateDidChange(*web->uiWebView(), 1.0f);
    EXPECT_FLOAT_EQ(bar->progress(), 0.0f);  // cleared at once
}

TEST_F(PageTest, TheSiteIconIsDownloadedOnceIntoTheCacheAndShownOnTheTab) {
    auto png = platform::Image::blank(16, 16, 1, platform::Color::rgb255(200, 30, 30))->pngData();
    server.route("/favicon.ico", fakes::HTTPResponse::text(200, png.toString(), "image/png"));
    auto web = open(server.url("/titled"));
    auto item = LMTabHost::sharedInstance()->itemWithID(web->ID());
    ASSERT_TRUE(runUntil([&] { return item->logo() != nullptr; }, 10));
    EXPECT_EQ(item->logo()->pixelWidth(), 16);
    EXPECT_TRUE(platform::FileManager::defaultManager()->fileExistsAtPath(LMWebHost::faviconPath(url(server.url("/")))));
    EXPECT_EQ(server.requestCount("/favicon.ico"), 1u);
    // Another page of the site takes the cached icon.
    auto second = open(server.url("/second"));
    auto secondItem = LMTabHost::sharedInstance()->itemWithID(second->ID());
    ASSERT_TRUE(runUntil([&] { return secondItem->logo() != nullptr; }, 10));
    EXPECT_EQ(server.requestCount("/favicon.ico"), 1u);
}

TEST_F(PageTest, SnapshotsAtMostOnceAMinuteNeverWithTheKeyboardUpAndAlwaysAfterALoad) {
    auto host = LMWebHost::sharedInstance();
    auto web = open(server.url("/titled"));
    ASSERT_TRUE(waitForLoad(web));
    advance(10);  // the snapshots of the show and of the load
    int before = host->captureCount();
    EXPECT_GT(before, 0);
    web->captureWebInViewPortForFirstLoad();
    EXPECT_EQ(host->captureCount(), before + 1);  // after a load, whatever the minute
    ++before;
    web->captureWebInViewPort();
    EXPECT_EQ(host->captureCount(), before);  // within the minute
    web->captureWebInViewPortForFirstLoad();
    EXPECT_EQ(host->captureCount(), before + 1);  // after a load, whatever the minute
    advance(61);
    int later = host->captureCount();
    platform::NotificationCenter::defaultCenter()->postNotificationName(platform::KeyboardWillShowNotification);
    ASSERT_TRUE(web->isKeyboardShow());
    web->captureWebInViewPort();
    EXPECT_EQ(host->captureCount(), later);
    platform::NotificationCenter::defaultCenter()->postNotificationName(platform::KeyboardDidHideNotification);
    web->captureWebInViewPort();
    EXPECT_EQ(host->captureCount(), later + 1);
}

}  // namespace

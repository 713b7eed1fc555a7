// The page's web view and the content-view manager: progress, showing and hiding, tile cleaning, the
// margin strip, elements under a point, the pools and the page view.
#include <gtest/gtest.h>

#include "browser/tabs/LMHTMLElement.h"
#include "browser/tabs/LMPAPIHelper.h"
#include "browser/startpage/LMPluginStartView.h"
#include "browser/tabs/LMPluginBridge.h"
#include "browser/tabs/LMUIWebView.h"
#include "browser/tabs/LMViewHost.h"
#include "browser/tabs/LMWebView.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/browser/tabs/BrowserFixture.h"

using namespace browser;

namespace {

// Exercises the page's web view on its own, then the manager that keeps loaded views waiting in
// two pools, one for normal and one for private pages. The web view tests share a 400 by 300 view
// outside any window and call its show, hide and layout methods in the order a tab would, reading
// its counters between steps of time. The pool tests open the window and wait until both pools
// hold four loaded views before they take any. The recorder keeps the progress values in the order
// they arrive, so a missing or repeated report shows in the list.
class Recorder : public LMUIWebViewDelegate {
public:
    std::vector<float> progress;
    void webViewProgressEstimateDidChange(LMUIWebView&, float p) override { progress.push_back(p); }
};

class WebViewTest : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        view = LMUIWebView::create(platform::Rect(0, 0, 400, 300));
    }
    void TearDown() override {
        // The view is let go while the fixture is still up, before the base class takes down what
        // the view may be using.
        view.reset();
        BrowserFixture::TearDown();
    }
    std::shared_ptr<LMUIWebView> view;
};

TEST_F(WebViewTest, ProgressComesFromTheThreeNotifications) {
    auto recorder = std::make_shared<Recorder>();
    view->setLmUIWebViewDelegate(recorder);
    auto center = platform::NotificationCenter::defaultCenter();
    center->postNotificationName(platform::WebProgressStartedNotification, view.get());
    // The start reports 0 and the finish 1 by themselves; only this notification carries a value.
    // 0.25 has an exact float form, so the list can be compared for equality.
    center->postNotificationName(platform::WebProgressEstimateChangedNotification, view.get(),
                                 platform::Value(platform::Value::Dictionary{
                                     {platform::WebProgressEstimatedProgressKey, platform::Value(0.25)}}));
    center->postNotificationName(platform::WebProgressFinishedNotification, view.get());
    center->postNotificationName(platform::WebProgressFinishedNotification, nullptr);  // another view's
    EXPECT_EQ(recorder->progress, (std::vector<float>{0.0f, 0.25f, 1.0f}));
}

TEST_F(WebViewTest, HidingSchedulesOneDelayedCleaningAndShowingCancelsIt) {
    view->onShow();
    view->onHide();
    // The second call finds a cleaning already waiting and adds none, so the count two seconds
    // later is 1 and not 2.
    view->onHide();
    EXPECT_TRUE(view->pendingHide());
    advance(2.0);
    EXPECT_EQ(view->hiddenTileCleanings(), 1);
    EXPECT_FALSE(view->pendingHide());

    view->onHide();
    advance(1.0);
    // Coming back halfway through the wait cleans once at once, which makes 2. The wait would have
    // ended a second later, and the two seconds that follow show that it adds nothing.
    view->willShow();
    view->onShow();
    advance(2.0);
    EXPECT_EQ(view->hiddenTileCleanings(), 2);  // only the one of willShow
    EXPECT_TRUE(view->shownAsVisible());
    // The cancelled wait is over: hidden again, the page is cleaned two seconds later as before.
    EXPECT_FALSE(view->pendingHide());
    view->onHide();
    advance(2.0);
    EXPECT_EQ(view->hiddenTileCleanings(), 3);
}

TEST_F(WebViewTest, AHiddenPageLetsGoOfItsPictureAndIsDrawnAgainWhenShown) {
    view->loadHTMLString("<html><body style='background:#c00'><p>page</p></body></html>", "http://127.0.0.1/");
    ASSERT_TRUE(runUntil([&] { return !view->isLoading() && view->hasPageDrawing(); }, kPageLoadSeconds));
    view->onShow();
    view->onHide();
    // The view counts as hidden at once, but its picture goes only with the cleaning two seconds
    // later.
    EXPECT_FALSE(view->shownAsVisible());
    advance(2.0);
    EXPECT_FALSE(view->hasPageDrawing());
    view->willShow();
    view->onShow();
    EXPECT_TRUE(view->shownAsVisible());
    // Showing does not bring the picture back within the call; the page is drawn again while the
    // main loop turns.
    EXPECT_TRUE(runUntil([&] { return view->hasPageDrawing(); }, kPageLoadSeconds));
}

TEST_F(WebViewTest, LayoutsCleanTilesAtMostOnceInThreeSecondsUnlessAReleaseIsPending) {
    advance(10);
    view->onHide();
    advance(2);  // the hide's own delayed cleaning
    int before = view->hiddenTileCleanings();
    // The hide's cleaning does not count towards the three seconds, so this layout cleans at once.
    // The next, two seconds later, does not, and the one after that, five seconds after this,
    // does.
    view->webViewDidLayout();
    advance(2);  // two seconds are not yet three
    view->webViewDidLayout();
    EXPECT_EQ(view->hiddenTileCleanings(), before + 1);
    advance(3);
    view->webViewDidLayout();
    EXPECT_EQ(view->hiddenTileCleanings(), before + 2);

    view->safelyRelease();
    // Rewinding the history may lay the page out already (WebKit); every layout from now on cleans.
    int released = view->sleepingTileCleanings();
    // The three layouts come with no time between them, so the three-second limit would let at
    // most one through; a pending release lifts it.
    for (int i = 0; i < 3; ++i) view->webViewDidLayout();
    EXPECT_EQ(view->sleepingTileCleanings(), released + 3);
}

// Once joined to the main thread (as the view ends), a layout the page engine still reports changes
// nothing and reaches no delegate.
TEST_F(WebViewTest, LayoutsReportedAfterTheJoinDoNothing) {
    struct Layouts : LMUIWebViewDelegate {
        int count = 0;
        void webViewDidLayout(LMUIWebView&) override { ++count; }
    };
    auto delegate = std::make_shared<Layouts>();
    view->setLmUIWebViewDelegate(delegate);
    advance(10);
    view->onHide();
    advance(2);
    ASSERT_TRUE(view->reportsPageLayouts());
    int before = view->hiddenTileCleanings();
    view->webViewDidLayout();
    // A turn of the main loop lets a delegate call that was put off be made before the count is
    // read. The same is done after the join, so a late call would be noticed there too.
    advance(0);
    EXPECT_EQ(view->hiddenTileCleanings(), before + 1);
    EXPECT_EQ(delegate->count, 1);

    view->joinInToMainThread();
    EXPECT_FALSE(view->reportsPageLayouts());
    // Five seconds are more than the limit between two cleanings, so it is the join and not the
    // limit that keeps the count unchanged.
    advance(5);
    view->webViewDidLayout();
    advance(0);
    EXPECT_EQ(view->hiddenTileCleanings(), before + 1);
    EXPECT_EQ(delegate->count, 1);
}

TEST_F(WebViewTest, MarginStripOffsetsTheContentUntilScrolledPast) {
    EXPECT_EQ(view->browserWebViewYOffset(), 0);
    auto strip = platform::View::create(platform::Rect(0, 0, 400, 35));
    EXPECT_EQ(view->showMarginViewWithView(strip), strip);
    // A strip already in place stays: the second view is not used and the first is returned.
    EXPECT_EQ(view->showMarginViewWithView(platform::View::create()), strip);
    EXPECT_EQ(view->browserView()->frame().origin.y, 35);
    EXPECT_EQ(view->browserWebViewYOffset(), 35);
    view->scrollView()->setContentSize({400, 2000});
    view->scrollView()->setContentOffset({0, 20});
    // The offset is the part of the strip still in view, 35 - 20 = 15. Scrolled by 50 it stops at
    // 0 and does not become -15.
    EXPECT_EQ(view->browserWebViewYOffset(), 15);
    view->scrollView()->setContentOffset({0, 50});
    EXPECT_EQ(view->browserWebViewYOffset(), 0);
    view->disappearMarginView();
    EXPECT_EQ(view->browserView()->frame().origin.y, 0);
    EXPECT_FALSE(view->marginView());
}

TEST_F(WebViewTest, ElementsUnderAPointAndTheirGeneratedIds) {
    view->loadHTMLString(
        "<html><body style='margin:0'><a href='http://127.0.0.1/link' title='t'>"
        "<img src='http://127.0.0.1/i.png' width='100' height='100'></a><p>plain text here</p></body></html>",
        "http://127.0.0.1/");
    ASSERT_TRUE(runUntil([&] { return !view->isLoading(); }, kPageLoadSeconds));
    view->layoutIfNeeded();
    // With no body margin the picture fills the page's top left 100 by 100 points, so the point
    // lies on both the picture and its link. The link gives the type and address, and the
    // picture's address comes along with it.
    auto element = view->htmlElementAt({50, 50});
    ASSERT_TRUE(element);
    EXPECT_EQ((*element)["type"].stringValue(), "A");
    EXPECT_EQ((*element)["url"].stringValue(), "http://127.0.0.1/link");
    EXPECT_EQ((*element)["img_src"].stringValue(), "http://127.0.0.1/i.png");
    std::string id = (*element)["element"].stringValue();
    EXPECT_EQ(id.rfind("__ks", 0), 0u);
    auto again = view->htmlElementAt({50, 50});
    ASSERT_TRUE(again);
    // Asking again returns the id given the first time, so repeated touches on one element do not
    // make the id list grow.
    EXPECT_EQ((*again)["element"].stringValue(), id);
    EXPECT_EQ(view->elementIds().size(), 1u);
    EXPECT_FALSE(view->htmlElementAt({50, 110}));  // plain text: no link, no image
    LMHTMLElement element2(id);
    EXPECT_EQ(element2.scriptOfMethod(1).value_or(""), "document.all['" + id + "'].click();");
    EXPECT_FALSE(element2.scriptOfMethod(2));
}

TEST_F(WebViewTest, AnElementIdFromThePageStaysInsideItsScriptString) {
    EXPECT_EQ(LMHTMLElement("x');alert(1);//").scriptOfMethod(1).value_or(""),
              "document.all['x\\');alert(1);//'].click();");
    // The backslash has to be escaped as well as the quote. With the quote alone escaped, the id's
    // own backslash would pair with the added one and the quote would end the string.
    EXPECT_EQ(LMHTMLElement("a\\').b").scriptOfMethod(1).value_or(""), "document.all['a\\\\\\').b'].click();");
    EXPECT_FALSE(LMHTMLElement("").scriptOfMethod(1));
}

TEST_F(WebViewTest, ThePageApiTableHasNoNameAtItsUnusedPlaces) {
    auto table = LMPAPIHelper::sharedInstance();
    for (unsigned i : {1u, 5u, 8u, 9u, 26u, 100u}) EXPECT_FALSE(table->selector(i)) << i;
    // Place 25 has a selector and 26 has none; an index as large as 100 also simply gives none.
    for (unsigned i : {0u, 6u, 7u, 11u, 16u, 25u}) EXPECT_TRUE(table->selector(i)) << i;
}

class ViewHostTest : public BrowserFixture {
protected:
    // The window open and both pools filled with four loaded views.
    std::shared_ptr<LMViewHost> hostWithFullPools() {
        openWindow();
        auto host = LMViewHost::sharedInstance();
        // An ASSERT cannot be used in a function that returns a value, so a timeout is only
        // recorded here and each test asks HasFailure() before it goes on.
        EXPECT_TRUE(runUntil([&] { return host->poolCount(false) == 4 && host->poolCount(true) == 4; },
                             kPageLoadSeconds));
        return host;
    }
};

TEST_F(ViewHostTest, PoolsStayAtFourAndPagesShowWithEmptyPools) {
    auto host = hostWithFullPools();
    ASSERT_FALSE(HasFailure());
    platform::UserDefaults::standardUserDefaults()->setInteger(5, kTabNewtabRule);
    for (int i = 0; i < 10; ++i) {
        LMTabHost::sharedInstance()->addStarterTab();
        // Tabs are added faster than new views can load. Views still loading count towards the
        // four, so the hurry does not make the pool grow.
        EXPECT_LE(host->poolCount(false) + host->loadingPoolCount(false), 4u);
    }
    EXPECT_EQ(LMTabHost::sharedInstance()->getTabItems(false).size(), 11u);
    ASSERT_TRUE(runUntil([&] { return host->poolCount(false) == 4; }, kPageLoadSeconds));

    // Two views taken, each replaced at once by a view that starts loading; then two recharges before the
    // replacements have loaded: no more are made.
    for (int i = 0; i < 2; ++i) {
        // Pulling only names a waiting view; removing it is what takes it out and starts a
        // replacement. After the first round three are loaded and one is loading, after the second
        // two and two.
        ASSERT_TRUE(host->removeWebviewFromPool(host->pullAWebview(false)));
        EXPECT_EQ(host->poolCount(false), 3u - i);
        EXPECT_EQ(host->loadingPoolCount(false), 1u + i);
    }
    host->recharge();
    host->recharge();
    EXPECT_EQ(host->poolCount(false) + host->loadingPoolCount(false), 4u);
    ASSERT_TRUE(runUntil([&] { return host->loadingPoolCount(false) == 0; }, kPageLoadSeconds));
    EXPECT_EQ(host->poolCount(false), 4u);
}

TEST_F(ViewHostTest, PooledViewsBringGreyBehindNormalPagesAndWhiteBehindPrivateOnes) {
    hostWithFullPools();
    ASSERT_FALSE(HasFailure());
    auto webs = LMWebHost::sharedInstance();
    auto normal = webs->newWebForUrl(LMWebHost::starterPageUrl());
    normal->loadUrl(LMWebHost::starterPageUrl());
    EXPECT_EQ(normal->webView()->backgroundColor()->red(), 243 / 255.0);
    auto privatePage = webs->newWebForUrl(LMWebHost::incognitoBlankPageUrl());
    // The mode is set before the address is loaded, because loading is when the page takes its
    // view and the two pools differ.
    privatePage->setIncognito(true);
    privatePage->loadUrl(LMWebHost::incognitoBlankPageUrl());
    EXPECT_EQ(*privatePage->webView()->backgroundColor(), platform::Color::whiteColor());
    EXPECT_EQ(privatePage->uiWebView()->frame(), privatePage->webView()->bounds());
}

TEST_F(ViewHostTest, PooledViewsWaitHiddenAndShowWithTheTabThatTakesThem) {
    auto host = hostWithFullPools();
    ASSERT_FALSE(HasFailure());
    auto webs = LMWebHost::sharedInstance();
    for (bool incognito : {false, true}) {
        SCOPED_TRACE(incognito ? "private" : "normal");
        // Nobody sees a waiting view: the page engine runs its page as a hidden one.
        auto waiting = host->pullAWebview(incognito);
        ASSERT_TRUE(waiting);
        EXPECT_FALSE(waiting->pageShown());
        auto url = incognito ? LMWebHost::incognitoBlankPageUrl() : LMWebHost::starterPageUrl();
        auto page = webs->newWebForUrl(url);
        page->setIncognito(incognito);
        page->loadUrl(url);
        ASSERT_EQ(page->uiWebView(), waiting);
        EXPECT_TRUE(page->uiWebView()->pageShown());
    }
}

TEST_F(ViewHostTest, AMemoryWarningLeavesThePoolsFullForTheNextTab) {
    auto host = hostWithFullPools();
    ASSERT_FALSE(HasFailure());
    LMWebHost::sharedInstance()->onMemoryWarning();
    // The counts are read straight after the warning, with no time for new views to load, so these
    // are the views that were waiting before it.
    EXPECT_EQ(host->poolCount(false), 4u);
    EXPECT_EQ(host->poolCount(true), 4u);
    auto waiting = host->pullAWebview(false);
    auto page = LMWebHost::sharedInstance()->newWebForUrl(LMWebHost::starterPageUrl());
    page->loadUrl(LMWebHost::starterPageUrl());
    EXPECT_TRUE(waiting);
    EXPECT_EQ(page->uiWebView(), waiting);
}

TEST_F(ViewHostTest, AReplacedPluginViewIsReportedAndTheSameViewIsPutBack) {
    openWindow();
    auto page = LMViewHost::sharedInstance()->newWebViewForUrl(platform::URL::URLWithString("about:blank"));
    auto plugin = LMPluginBridge::sharedInstance()->starterPageView();
    page->setAccessoryView(plugin);
    plugin->removeFromSuperview();
    // The same view is given again after it was taken out of the page. It has to be put back in,
    // so comparing it with the accessory view already set is not enough.
    page->setAccessoryView(plugin);
    EXPECT_EQ(plugin->superview(), page);
    // The start page plug-in holds the view until the page drops it.
    EXPECT_EQ(LMPluginStartView::sharedInstance()->currentStartView(), plugin);
    page->setAccessoryView(platform::View::create());
    // The test still holds the view through its own pointer, so the plug-in must have been told of
    // the change and did not merely see the view end.
    EXPECT_FALSE(LMPluginStartView::sharedInstance()->currentStartView());
    EXPECT_EQ(page->scrollViewContentSize(), platform::Size{});  // the accessory view does not scroll
}

}  // namespace

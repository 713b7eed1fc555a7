// Pages and the URL safety service together: a dangerous site gets the risk page when its tab is in
// front, continuing lets the address through on every tab, stale results are dropped and a closed page
// hears nothing more.
#include <gtest/gtest.h>

#include <filesystem>

#include "browser/addressbar/LMAddressBar.h"
#include "browser/safety/LMURLSafeCheckSettings.h"
#include "browser/safety/LMWebSafety.h"
#include "browser/safety/WarningView.h"
#include "browser/tabs/LMViewHost.h"
#include "browser/tabs/LMWebView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "tests/browser/tabs/BrowserFixture.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/fakes/FakeURLCheckServer.h"

using browser::LMWeb;
using browser::LMWebHost;
using browser::LMWebSafety;

namespace {

class PageSafetyTest : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->setString("127.0.0.1", browser::kURLCheckServerHostKey);
        defaults->setObject(platform::Value(static_cast<long long>(check.httpPort())), browser::kURLCheckHTTPPortKey);
        defaults->setObject(platform::Value(static_cast<long long>(check.udpPort())), browser::kURLCheckUDPPortKey);
        pages.route("/", fakes::HTTPResponse::text(200, "<html><body><p>page</p></body></html>", "text/html"));
        openWindow();
    }

    std::shared_ptr<LMWeb> open(const std::string& path, bool show = true) {
        return LMWebHost::sharedInstance()->openNewWeb(*platform::URL::URLWithString(pages.url(path)), show);
    }
    // Opens the page and lets its load end before any verdict can come: the verdict then meets the page
    // as shown, however long the first load of a new web view takes on this machine.
    std::shared_ptr<LMWeb> openLoaded(const std::string& path, bool show = true) {
        auto web = open(path, show);
        EXPECT_TRUE(waitForLoad(web, 60));
        return web;
    }
    // Moves the clock on in tenths until the page has no check left and its state is settled (the
    // finished load starts a check of its own).
    bool settle(const std::shared_ptr<LMWeb>& web) {
        auto safety = LMWebSafety::forPage(*web);
        for (int step = 0; step < 200; ++step) {
            advance(0.1);
            if (runUntil([&] { return safety->urlCheckRequests().empty(); }, 0.05) &&
                web->state().urlSecurityState.checkingState == 2)
                return true;
        }
        return false;
    }
    static bool showsRiskPage(const std::shared_ptr<LMWeb>& web) {
        return web->webView() && std::dynamic_pointer_cast<browser::WarningView>(web->webView()->accessoryView());
    }

    fakes::FakeURLCheckServer check;
    fakes::FakeHTTPServer pages;
};

TEST_F(PageSafetyTest, RiskPageCoversTheVisiblePageAndContinueLetsTheAddressThroughEverywhere) {
    check.setReply(200, "x\t60");
    auto web = openLoaded("/risky");
    ASSERT_TRUE(settle(web));
    EXPECT_EQ(web->state().urlSecurityState.safeState, 60);
    ASSERT_TRUE(showsRiskPage(web));
    EXPECT_EQ(browser::LMViewHost::sharedInstance()->addressBar()->addressBarSafeState(), 60);
    auto warning = std::dynamic_pointer_cast<browser::WarningView>(web->webView()->accessoryView());
    EXPECT_EQ(warning->labellink()->text(), pages.url("/risky"));
    EXPECT_EQ(warning->warningContentView()->frame().origin.y, browser::WarningView::kBoxTop);
    std::filesystem::create_directories(KESU_SAFETY_SNAPSHOT_DIR);
    window->layoutIfNeeded();
    EXPECT_TRUE(window->writeSnapshotPNG(std::string(KESU_SAFETY_SNAPSHOT_DIR) + "/risk-page.png"));

    // Continue: the risk page goes, the page loads again and the same verdict (from the cache) passes.
    const std::size_t asked = check.checks().size();
    warning->continueButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_FALSE(showsRiskPage(web));
    ASSERT_TRUE(settle(web));
    EXPECT_EQ(web->state().urlSecurityState.safeState, 60);
    EXPECT_FALSE(showsRiskPage(web));
    EXPECT_EQ(check.checks().size(), asked);

    auto other = openLoaded("/risky");
    ASSERT_TRUE(settle(other));
    EXPECT_FALSE(showsRiskPage(other));
}

TEST_F(PageSafetyTest, TheRiskPageStaysWhenOnlyThePagesTitleChanges) {
    check.setReply(200, "x\t60");
    auto web = openLoaded("/risky");
    ASSERT_TRUE(settle(web));
    ASSERT_TRUE(showsRiskPage(web));
    // The page renames itself and tells of it within the same address.
    web->uiWebView()->stringByEvaluatingJavaScriptFromString("document.title = 'Renamed';");
    web->webViewDidChangeLocationWithinPage(*web->uiWebView());
    EXPECT_EQ(web->title(), "Renamed");
    EXPECT_TRUE(showsRiskPage(web));
}

TEST_F(PageSafetyTest, BackgroundTabGetsTheRiskPageWhenBroughtToFront) {
    check.setReply(200, "x\t70");
    auto front = openLoaded("/front");
    check.setReply(200, "x\t0");
    ASSERT_TRUE(settle(front));
    check.setReply(200, "x\t70");
    auto back = openLoaded("/back", false);
    ASSERT_TRUE(settle(back));
    EXPECT_EQ(back->state().urlSecurityState.safeState, 70);
    EXPECT_FALSE(showsRiskPage(back));
    LMWebHost::sharedInstance()->showWeb(back);
    EXPECT_TRUE(showsRiskPage(back));
}

TEST_F(PageSafetyTest, ARiskyPageReachedThroughHistoryGetsTheRiskPageWhenBroughtToFront) {
    check.setReply(200, "x\t0");
    auto front = openLoaded("/front");
    ASSERT_TRUE(settle(front));
    auto back = openLoaded("/one", false);
    ASSERT_TRUE(settle(back));
    check.setReply(200, "x\t60");
    back->loadUrl(*platform::URL::URLWithString(pages.url("/risky")));
    ASSERT_TRUE(runUntil([&] { return back->location().href == pages.url("/risky"); }, 30));
    ASSERT_TRUE(settle(back));
    // Back and forward again: the page stands for the address it shows, with no address typed for it.
    check.setReply(200, "x\t0");
    back->back();
    ASSERT_TRUE(runUntil([&] { return back->location().href == pages.url("/one"); }, 30));
    ASSERT_TRUE(settle(back));
    check.setReply(200, "x\t60");
    back->forward();
    ASSERT_TRUE(runUntil([&] { return back->location().href == pages.url("/risky"); }, 30));
    ASSERT_TRUE(settle(back));
    ASSERT_EQ(back->state().urlSecurityState.safeState, 60);
    ASSERT_FALSE(back->interestedUrl().manuallyLoadUrl);
    EXPECT_FALSE(showsRiskPage(back));
    LMWebHost::sharedInstance()->showWeb(back);
    EXPECT_TRUE(showsRiskPage(back));
}

TEST_F(PageSafetyTest, ResultsForAnAddressThePageLeftAreDropped) {
    check.setReply(200, "x\t0");
    auto web = open("/current");
    ASSERT_TRUE(settle(web));
    auto safety = LMWebSafety::forPage(*web);
    auto old = browser::LMCheckURLSafeState::create({}, "http://127.0.0.1:1/old");
    safety->checkURLSafeStateSucceed(*old, 60);
    safety->checkURLSafeStateFailed(*old, 1);
    EXPECT_EQ(web->state().urlSecurityState.safeState, 0);
    EXPECT_FALSE(showsRiskPage(web));

    // The page's own address, in other letter case, is no stale result.
    auto same = browser::LMCheckURLSafeState::create({}, pages.url("/CURRENT"));
    safety->checkURLSafeStateFailed(*same, 1);
    EXPECT_EQ(web->state().urlSecurityState.safeState, browser::kUrlSafeStateFailed);
}

TEST_F(PageSafetyTest, ClosedPageCancelsItsRunningCheck) {
    check.setReply(200, "x\t60", 0.3);
    auto web = open("/closing");
    EXPECT_EQ(LMWebSafety::forPage(*web)->urlCheckRequests().size(), 1u);
    advance(0.1);
    advance(0.2);
    ASSERT_TRUE(check.http().waitForRequestCount(1, 5));
    ASSERT_EQ(LMWebSafety::forPage(*web)->urlCheckRequests().size(), 1u);
    std::shared_ptr<browser::LMCheckURLSafeState> running = LMWebSafety::forPage(*web)->urlCheckRequests().front();
    std::weak_ptr<LMWeb> weak = web;
    auto tabs = browser::LMTabHost::sharedInstance();
    tabs->closeTab(tabs->itemWithID(web->ID()), false);
    web.reset();
    // The check ends with the page, before the service answers, and reports to nobody.
    EXPECT_TRUE(running->isCheckCancel());
    EXPECT_FALSE(running->delegate());
    runUntil([] { return false; }, 0.6);
    advance(31);
    EXPECT_TRUE(weak.expired());
}

TEST_F(PageSafetyTest, TheAddressCheckedIsTheOneTypedOnceItsLoadIsAsked) {
    check.setReply(200, "x\t0", 0.3);
    // A bare host is loaded over http but stands for the address as typed.
    const std::string typed = "127.0.0.1:" + std::to_string(pages.port()) + "/Typed";
    auto web = LMWebHost::sharedInstance()->openNewWeb(*platform::URL::URLWithString(typed), true);
    auto checks = LMWebSafety::forPage(*web)->urlCheckRequests();
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks.front()->originUrlStr(), "127.0.0.1:" + std::to_string(pages.port()) + "/typed");
    EXPECT_TRUE(web->uiWebView());
}

}  // namespace

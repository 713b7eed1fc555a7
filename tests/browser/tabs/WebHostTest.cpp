// The page registry: addresses from other applications, the life-cycle fan-out, memory warnings, which
// page events reach the bars, and the address comparison.
#include <gtest/gtest.h>

#include "browser/addressbar/LMAddressBar.h"
#include "browser/tabs/LMTabItem.h"
#include "browser/tabs/LMViewHost.h"
#include "browser/tabs/LMWebHelper.h"
#include "browser/tabs/LMWebView.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/browser/tabs/BrowserFixture.h"

using namespace browser;

namespace {

// Drives the page registry directly and watches what reaches the tabs, the address bar and the
// toolbar. Most tests open the window first, which brings one visible page, then add hidden ones
// and either set their state by hand or call the host's page events as a page would. The last
// three tests call pure text functions and need no window. This helper dereferences the parsed
// address at once, so it must be given text that parses.
platform::URL url(const std::string& text) { return *platform::URL::URLWithString(text); }

class WebHostTest : public BrowserFixture {};

TEST_F(WebHostTest, OutsideAddressesAreTakenOnlyBehindTheSchemeAndOnlyForTheWeb) {
    struct Case {
        const char* given;
        bool taken;
        const char* opened;
    };
    for (Case c : {Case{"kesu://http://127.0.0.1:9/a", true, "http://127.0.0.1:9/a"},
                   Case{"kesu://127.0.0.1:9/b", true, "127.0.0.1:9/b"},
                   Case{"kesu://https://127.0.0.1:9/x?next=kesu://y", true, "https://127.0.0.1:9/x?next=kesu://y"},
                   Case{"KESU://http://127.0.0.1:9/", false, ""}, Case{"http://127.0.0.1:9/", false, ""},
                   Case{"kesu://file:///x.html", false, ""}, Case{"kesu://reader://home", false, ""},
                   Case{"kesu://Oru://newtab", false, ""}, Case{"kesu://javascript:alert(1)", false, ""}}) {
        SCOPED_TRACE(c.given);
        // A kept address would still be there in the next case, so each one starts with a new
        // fixture. Tearing down first leaves the last one standing for the test's own TearDown.
        TearDown();
        SetUp();
        auto host = LMWebHost::sharedInstance();
        EXPECT_EQ(host->handleOutterUrl(c.given), c.taken);
        if (!c.taken) {
            EXPECT_FALSE(host->outterUrl());
            continue;
        }
        // Before the window opens there is no place to show a page, so the host only keeps the
        // address.
        ASSERT_TRUE(host->outterUrl());
        EXPECT_EQ(host->outterUrl()->absoluteString(), c.opened);
        // After start-up an address opens at once in a new shown tab.
        openWindow();
        EXPECT_TRUE(host->handleOutterUrl(c.given));
        EXPECT_FALSE(host->outterUrl());
        EXPECT_EQ(host->visibleWeb()->interestedUrl().targetUrl->absoluteString(), c.opened);
    }
}

TEST_F(WebHostTest, MemoryWarningsSleepHiddenPagesAndDropTheTwoTallest) {
    openWindow();
    auto host = LMWebHost::sharedInstance();
    host->onMemoryWarning();
    EXPECT_FALSE(host->visibleWeb()->state().lowMemoryMode);  // one page: the visible one is left alone

    std::vector<std::shared_ptr<LMWeb>> hidden;
    for (int i = 0; i < 5; ++i) {
        auto web = host->newWebForUrl(url("about:blank"));
        // The heights are set by hand to 100, 200, 300, 400 and 500, so the two tallest are the
        // pages at 3 and 4.
        web->mutableState().htmlBodySize = {100, 100.0 * (i + 1)};
        hidden.push_back(web);
    }
    host->onMemoryWarning();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(hidden[i]->state().lowMemoryMode, i >= 3) << i;
    EXPECT_FALSE(host->visibleWeb()->state().lowMemoryMode);
}

TEST_F(WebHostTest, ResigningActiveSleepsEveryLoadingPageAndBecomingActiveWakesTheVisibleOne) {
    openWindow();
    auto host = LMWebHost::sharedInstance();
    auto visible = host->visibleWeb();
    auto hidden = host->newWebForUrl(url("about:blank"));
    // Both pages are made to look like pages still loading whose address and title are already
    // known; no request is needed for that.
    for (auto& web : {visible, hidden}) {
        auto& s = web->mutableState();
        s.hrefRecognized = s.titleRecognized = true;
        s.loadingState = 1;
    }
    auto center = platform::NotificationCenter::defaultCenter();
    center->postNotificationName(platform::ApplicationWillResignActiveNotification);
    EXPECT_TRUE(visible->state().sleepMode);
    EXPECT_TRUE(hidden->state().sleepMode);
    center->postNotificationName(platform::ApplicationDidBecomeActiveNotification);
    EXPECT_FALSE(visible->state().sleepMode);
    // The hidden page sleeps on after the application is active again; only the visible one is
    // woken.
    EXPECT_TRUE(hidden->state().sleepMode);
}

TEST_F(WebHostTest, HiddenPagesReachTheirTabsButNeverTheBars) {
    openWindow();
    auto host = LMWebHost::sharedInstance();
    auto bar = std::dynamic_pointer_cast<LMAddressBar>(LMViewHost::sharedInstance()->addressBar());
    ASSERT_TRUE(bar);
    auto hidden = host->openNewWeb(url("about:x"), false);
    auto item = LMTabHost::sharedInstance()->itemWithID(hidden->ID());
    // Known values go in first, different from those the hidden page sends (0b11 and 60), so an
    // event that leaked through to the bars would change them.
    controller->setToolbarState(0);
    bar->setSafeState(7);
    host->lmWebTitleChanged(*hidden, "hidden title");
    host->lmWebLoadingStateChanged(*hidden, true);
    host->lmWebUrlChanged(*hidden, url("http://hidden/"));
    host->lmWebNavigationStateChanged(*hidden, _tagLMWebPageNavigationState::fromBits(0b11));
    host->lmWebUrlSecurityCheckingStateChanged(*hidden, 2, 60);
    EXPECT_EQ(item->title(), "hidden title");
    EXPECT_TRUE(item->tab()->isLoadingAnimating());
    // The bar may have no address yet; the x: put in its place then differs from the hidden page's
    // too.
    EXPECT_NE(bar->url().value_or(url("x:")).absoluteString(), "http://hidden/");
    EXPECT_EQ(controller->toolbarState(), 0u);
    EXPECT_EQ(bar->addressBarSafeState(), 7);

    auto visible = host->visibleWeb();
    int posted = 0;
    std::string bytes;
    // The observer is added after the hidden page's events, so the count covers the visible page
    // alone. It writes to local variables by reference and is therefore removed before they are
    // read.
    auto token = platform::NotificationCenter::defaultCenter()->addObserver(
        LMPluginBridgeLMWebPageNavigationStateChangedNotification, nullptr, [&](const platform::Notification& n) {
            ++posted;
            if (const platform::Data* d = n.userInfo[LMPluginBridgeLMWebPageNavigationStateKey].data()) bytes = d->toString();
        });
    host->lmWebNavigationStateChanged(*visible, _tagLMWebPageNavigationState::fromBits(0b1001));
    host->lmWebUrlSecurityCheckingStateChanged(*visible, 2, 60);
    platform::NotificationCenter::defaultCenter()->removeObserver(token);
    EXPECT_EQ(controller->toolbarState(), 0b1001u);
    EXPECT_EQ(posted, 1);
    // The state travels as a four-byte integer, lowest byte first: 0b1001 is 9. The length is
    // given because a plain string would end at the first zero byte.
    EXPECT_EQ(bytes, std::string("\x09\0\0\0", 4));
    EXPECT_EQ(bar->addressBarSafeState(), 60);
}

TEST_F(WebHostTest, AWindowCloseFromThePageClosesItsTab) {
    openWindow();
    auto host = LMWebHost::sharedInstance();
    platform::UserDefaults::standardUserDefaults()->setInteger(5, kTabNewtabRule);
    auto web = host->openNewWeb(url("about:blank"), true);
    // The id is copied while the tab exists, since it is used afterwards to show that the tab and
    // the page are both gone.
    auto id = web->ID();
    auto item = LMTabHost::sharedInstance()->itemWithID(id);
    ASSERT_TRUE(item);
    web->webView()->usedForWebpage(*web);
    web->uiWebView()->loadHTMLString("<html><body><script>window.close();</script></body></html>", "http://127.0.0.1/");
    // The script runs while the main loop turns, so the tab disappears some time after the load
    // call has returned.
    ASSERT_TRUE(runUntil([&] { return !LMTabHost::sharedInstance()->itemWithID(id); }, 10));
    EXPECT_EQ(LMTabHost::sharedInstance()->tabRecoverStackCount(false), 0u);  // not recoverable
    EXPECT_FALSE(host->webWithID(id));
}

TEST_F(WebHostTest, AddressComparisonIgnoresSchemeCaseAndOneTrailingSlash) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // One slash is taken off the end and no more: "x//" becomes "x/", which still differs from
    // "x". http and https count as the same, and so do a.com and A.com. Two empty addresses are
    // equal, but an empty one matches no real one.
    for (Case c : {Case{"http://a.com/x", "https://A.com/x", true}, Case{"http://a.com/x/", "http://a.com/x", true},
                   Case{"http://a.com/x//", "http://a.com/x", false}, Case{"http://a.com/x", "http://a.com/y", false},
                   Case{"", "", true}, Case{"http://a.com", "", false}})
        EXPECT_EQ(LMWebHelper::isUrlSameAsUrl(std::string(c.a), std::string(c.b)), c.same) << c.a << " / " << c.b;
}

TEST_F(WebHostTest, TrimmedAddressReplacesTheFragment) {
    LMWebLocation location;
    // Everything from the # on is cut and the suffix put in its place, with the query kept. The
    // suffix brings its own #, so an empty one simply drops the fragment, and an address without a
    // fragment gets the suffix added at its end.
    location.href = "http://a.com/p?q=1#old";
    EXPECT_EQ(location.trimmedURLWithSuffix("#new"), "http://a.com/p?q=1#new");
    EXPECT_EQ(location.trimmedURLWithSuffix(""), "http://a.com/p?q=1");
    location.href = "http://a.com/p";
    EXPECT_EQ(location.trimmedURLWithSuffix("#s"), "http://a.com/p#s");
}

TEST_F(WebHostTest, TicketScriptTakesOnlyWebAddressesAsAnEscapedString) {
    EXPECT_EQ(LMWebHost::JS12306("file:///etc/passwd"), "");
    EXPECT_EQ(LMWebHost::JS12306("javascript:alert(1)"), "");
    std::string script = LMWebHost::JS12306("http://127.0.0.1/t.js?a='+alert(1)+'");
    // Each quote in the address gets a backslash, so the src string ends where the script ends it
    // and the alert stays part of the address.
    EXPECT_NE(script.find("scriptNode.src='http://127.0.0.1/t.js?a=\\'+alert(1)+\\'';"), std::string::npos);
    EXPECT_NE(script.find("scriptNode.charset='utf-8';"), std::string::npos);
    EXPECT_NE(script.find("js12306();"), std::string::npos);
}

}  // namespace

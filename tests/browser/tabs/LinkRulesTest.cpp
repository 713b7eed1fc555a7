// Where a tapped link opens: the link-open rule against the link's target, the tap point and jumps within
// the document; navigation types other than a tap; and a real script click on a target="_blank" link.
#include <gtest/gtest.h>

#include "browser/safety/LMWebSafety.h"
#include "browser/settings/LMLinkOpenStyleSettingsSection.h"
#include "browser/tabs/LMTabItem.h"
#include "browser/tabs/LMWebHost.h"
#include "platform/web/WebView.h"
#include "tests/browser/tabs/BrowserFixture.h"
#include "tests/fakes/FakeHTTPServer.h"

using namespace browser;

namespace {

// A page whose one link covers the top left of the page (so the point (0, 0) lies on it).
std::string linkPage(const std::string& target) {
    std::string attribute = target.empty() ? std::string() : " target=\"" + target + "\"";
    return "<html><head><title>links</title><style>body{margin:0}a{position:absolute;left:0;top:0;width:600px;"
           "height:400px;display:block}</style></head><body><a id=\"l\" href=\"/next\"" +
           attribute + ">next</a></body></html>";
}

class LinkRulesTest : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        server.route("/next", [](const fakes::HTTPRequest&) {
            return fakes::HTTPResponse::text(200, "<html><head><title>next</title></head><body>n</body></html>",
                                             "text/html; charset=utf-8");
        });
        server.route("/links", [](const fakes::HTTPRequest& request) {
            return fakes::HTTPResponse::text(200, linkPage(request.queryValue("target").value_or("")),
                                             "text/html; charset=utf-8");
        });
        openWindow();
    }
    std::shared_ptr<LMWeb> open(const std::string& target) {
        std::string address = server.url("/links") + (target.empty() ? "" : "?target=" + target);
        auto web = LMWebHost::sharedInstance()->openNewWeb(*platform::URL::URLWithString(address), true);
        EXPECT_TRUE(waitForLoad(web));
        // The page tool script is placed a second after a load.
        advance(1.1);
        EXPECT_TRUE(runUntil([&] {
            return web->uiWebView()->stringByEvaluatingJavaScriptFromString("typeof PBGetLinkInfoAtPoint") == "function";
        }));
        return web;
    }
    // A finger put down on the page at `point` (web view coordinates), as the window records it; it is
    // lifted by cancelling, so the page itself sees no click.
    void touchAt(const std::shared_ptr<LMWeb>& web, platform::Point point) {
        platform::Point inWindow = web->uiWebView()->convertPointToView(point, nullptr);
        window->injectTouch(1, platform::TouchPhase::Began, inWindow);
    }
    static void setBehaviour(int behaviour) {
        platform::UserDefaults::standardUserDefaults()->setInteger(behaviour, kLinkOpenBehaviourKey);
    }
    fakes::FakeHTTPServer server;
};

TEST_F(LinkRulesTest, TheRuleTheTargetAndTheTapPointDecide) {
    struct Case {
        int behaviour;
        const char* target;
        bool tapped;    // a finger on the link, else a script's click (point 0, 0)
        bool anchor;    // a jump within the document
        bool samePage;  // the link loads in this page
        bool shown;     // a new page is shown at once (when not the same page)
    };
    const Case cases[] = {
        {0, "", true, false, true, false},           {0, "_self", true, false, true, false},
        {0, "main", true, false, true, false},       {0, "_blank", true, false, false, true},
        {0, "frameName", true, false, false, true},  {0, "_blank", false, false, false, true},
        {1, "_blank", true, false, true, false},     {1, "", true, false, true, false},
        {2, "", true, false, false, true},           {2, "", false, false, true, false},
        {2, "", true, true, true, false},            {2, "_blank", true, true, false, true},
        {3, "", true, false, false, false},          {3, "", false, false, true, false},
        {3, "", true, true, false, false},
    };
    auto host = LMWebHost::sharedInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "behaviour " << c.behaviour << " target '" << c.target << "' tapped "
                                        << c.tapped << " anchor " << c.anchor);
        setBehaviour(c.behaviour);
        auto web = open(c.target);
        std::size_t pages = host->webs().size();
        window->currentTapLocationInView(nullptr);  // no touch left from an earlier case
        if (c.tapped) touchAt(web, platform::Point{50, 50});
        std::string link = c.anchor ? web->location().href + "#part" : server.url("/next");
        bool allowed = web->webViewShouldStartLoadWithRequest(*web->uiWebView(), platform::URLRequest(link),
                                                              platform::WebViewNavigationTypeLinkClicked);
        window->cancelAllTouches();
        EXPECT_EQ(allowed, c.samePage);
        if (c.samePage) {
            EXPECT_EQ(host->webs().size(), pages);
            EXPECT_EQ(web->interestedUrl().targetUrl->absoluteString(), link);
        } else {
            ASSERT_EQ(host->webs().size(), pages + 1);
            EXPECT_EQ(host->visibleWeb() != web, c.shown);
        }
    }
}

TEST_F(LinkRulesTest, NavigationTypesOtherThanATap) {
    setBehaviour(0);
    auto web = open("");
    auto view = web->uiWebView();
    platform::URLRequest blank("about:blank");
    EXPECT_FALSE(web->webViewShouldStartLoadWithRequest(*view, blank, platform::WebViewNavigationTypeOther));
    EXPECT_TRUE(web->webViewShouldStartLoadWithRequest(*view, platform::URLRequest("ABOUT:BLANK"),
                                                       platform::WebViewNavigationTypeBackForward));
    EXPECT_TRUE(web->webViewShouldStartLoadWithRequest(*view, blank, platform::WebViewNavigationTypeLinkClicked));
    EXPECT_TRUE(web->webViewShouldStartLoadWithRequest(*view, platform::URLRequest(server.url("/next")),
                                                       platform::WebViewNavigationTypeReload));
    EXPECT_FALSE(web->state().shouldAutoPlayVideo);
    EXPECT_TRUE(web->webViewShouldStartLoadWithRequest(*view, platform::URLRequest(server.url("/next")),
                                                       platform::WebViewNavigationTypeFormSubmitted));
}

TEST_F(LinkRulesTest, ATappedLinkInThePageIsCheckedForSafetyOnlyWhenItIsAWebAddress) {
    setBehaviour(1);
    auto web = open("");
    auto view = web->uiWebView();
    auto safety = LMWebSafety::forPage(*web);
    // The checks asked so far wait for the service (its port is closed and the clock stands still).
    const std::size_t asked = safety->urlCheckRequests().size();
    // A local file's path never goes to the outside service.
    EXPECT_TRUE(web->webViewShouldStartLoadWithRequest(*view, platform::URLRequest("file:///home/someone/notes.html"),
                                                       platform::WebViewNavigationTypeLinkClicked));
    EXPECT_EQ(safety->urlCheckRequests().size(), asked);
    EXPECT_TRUE(web->webViewShouldStartLoadWithRequest(*view, platform::URLRequest(server.url("/next")),
                                                       platform::WebViewNavigationTypeLinkClicked));
    EXPECT_EQ(safety->urlCheckRequests().size(), asked + 1);
}

TEST_F(LinkRulesTest, AScriptClickOnABlankTargetOpensANewTabUnderRuleZeroAndStaysUnderRuleOne) {
    auto host = LMWebHost::sharedInstance();
    setBehaviour(0);
    auto web = open("_blank");
    std::size_t pages = host->webs().size();
    web->uiWebView()->stringByEvaluatingJavaScriptFromString("document.getElementById('l').click()");
    ASSERT_TRUE(runUntil([&] { return host->webs().size() == pages + 1; }, 10));
    auto opened = host->visibleWeb();
    ASSERT_NE(opened, web);
    EXPECT_TRUE(waitForLoad(opened));
    EXPECT_EQ(opened->location().href, server.url("/next"));

    setBehaviour(1);
    auto stays = open("_blank");
    pages = host->webs().size();
    stays->uiWebView()->stringByEvaluatingJavaScriptFromString("document.getElementById('l').click()");
    EXPECT_TRUE(runUntil([&] { return stays->location().href == server.url("/next"); }, kPageLoadSeconds));
    EXPECT_EQ(host->webs().size(), pages);
}

}  // namespace

namespace {

TEST(TicketPageTest, TheTicketSiteGetsItsScriptOrButtonAndOtherPagesNone) {
    struct Case {
        std::string address;
        bool pluginOn;
        LMWeb::TicketPage expected;
    };
    const std::vector<std::string> entries = LMWebHost::ticketSiteEntryPrefixes();
    ASSERT_EQ(entries.size(), 2u);
    const Case cases[] = {
        {entries[1] + "otn/leftTicket", true, LMWeb::TicketPage::RunScript},
        {entries[0] + "otn/", false, LMWeb::TicketPage::ShowButton},
        {"http://other.example/", true, LMWeb::TicketPage::HideButton},
        {"", false, LMWeb::TicketPage::HideButton},
    };
    for (const Case& c : cases) EXPECT_EQ(LMWeb::ticketPageDecision(c.address, c.pluginOn), c.expected) << c.address;
}

}  // namespace

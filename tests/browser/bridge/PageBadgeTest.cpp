// A page's browser object reaching its tab: badges set and raised from background tabs, ignored from the
// current tab, and keep-alive reaching the page. Pages come from a loopback server.
#include <gtest/gtest.h>

#include "browser/tabs/LMTabItem.h"
#include "tests/browser/tabs/BrowserFixture.h"
#include "tests/fakes/FakeHTTPServer.h"

using namespace browser;

namespace {

// Runs script in loopback pages that calls the page's _ksLMBr object, then reads the outcome from
// the tab item that shares the web's ID, or from the web itself. The route and the window are set
// up before a test opens a tab, and open() hands a web back after waiting for its load and for the
// object, so exec() can call it at once.
class PageBadgeTest : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        server.route("/page", [](const fakes::HTTPRequest&) {
            return fakes::HTTPResponse::text(200, "<html><head><title>p</title></head><body>x</body></html>",
                                             "text/html; charset=utf-8");
        });
        openWindow();
    }
    std::shared_ptr<LMWeb> open(bool shown) {
        auto web = LMWebHost::sharedInstance()->openNewWeb(*platform::URL::URLWithString(server.url("/page")), shown);
        EXPECT_TRUE(waitForLoad(web));
        // The end of the load is not taken as proof that the object is there, so it gets up to 5
        // seconds more.
        EXPECT_TRUE(runUntil([&] { return web->uiWebView()->getWindowJSObj("_ksLMBr") != nullptr; }, 5));
        return web;
    }
    // The JSON is pasted between single quotes in the script, so it must not hold a single quote
    // itself.
    static void exec(const std::shared_ptr<LMWeb>& web, const std::string& json) {
        web->uiWebView()->stringByEvaluatingJavaScriptFromString("window._ksLMBr.exec('" + json + "')");
    }
    static unsigned badge(const std::shared_ptr<LMWeb>& web) {
        return LMTabHost::sharedInstance()->itemWithID(web->ID())->badge();
    }
    fakes::FakeHTTPServer server;
};

TEST_F(PageBadgeTest, BackgroundTabsTakeBadgesAndTheCurrentTabDoesNot) {
    auto current = open(true);
    auto background = open(false);
    ASSERT_EQ(LMTabHost::sharedInstance()->currentTabItem(), LMTabHost::sharedInstance()->itemWithID(current->ID()));

    exec(background, R"({"action":"incrbadge"})");
    exec(background, R"({"action":"incrbadge"})");
    EXPECT_EQ(badge(background), 2u);
    exec(background, R"({"action":"incrbadge"})");
    exec(background, R"({"action":"incrbadge"})");
    EXPECT_EQ(badge(background), 4u);
    // The count replaces the badge: 4 becomes 5, not 9.
    exec(background, R"({"action":"showbadge","count":"5"})");
    EXPECT_EQ(badge(background), 5u);
    // Neither a count that is no number nor text that is not JSON may change the 5 already shown.
    exec(background, R"({"action":"showbadge","count":"x"})");
    exec(background, "not json");
    EXPECT_EQ(badge(background), 5u);

    exec(current, R"({"action":"showbadge","count":"5"})");
    exec(current, R"({"action":"incrbadge"})");
    EXPECT_EQ(badge(current), 0u);

    // Unlike the badge actions, keep-alive does work from the current tab.
    exec(current, R"({"action":"keepalive","keep":"1"})");
    EXPECT_TRUE(current->isIgnoreMemoryWarning());
    exec(current, R"({"action":"keepalive","keep":"0"})");
    EXPECT_FALSE(current->isIgnoreMemoryWarning());
}

}  // namespace

// Typed words searched on the current engine, with engines whose hosts are loopback fakes: the result page
// gets the engine strip above its content, a strip tap runs the same words on the other engine in the
// same page (the current engine stays), and a page that is no result page loses the strip.
#include <gtest/gtest.h>

#include <filesystem>

#include "browser/addressbar/LMSearchEngineMarginView.h"
#include "browser/addressbar/LMSearchEnginesManager.h"
#include "browser/tabs/LMUIWebView.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Button.h"
#include "tests/browser/tabs/BrowserFixture.h"
#include "tests/fakes/FakeHTTPServer.h"

using browser::LMSearchEngineMarginView;
using browser::LMSearchEnginesManager;
using platform::Value;

namespace {

// Builds its own window rather than calling openWindow(), because the engine list and the screen
// size have to be in place first.
class SearchResultStripTest : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        // Both servers answer alike. They differ only in their port, which is enough to make them
        // two engines.
        for (auto* site : {&first, &second}) {
            site->route("/s", [](const fakes::HTTPRequest& request) {
                return fakes::HTTPResponse::text(
                    200, "<html><head><title>results</title></head><body><h1>" + request.query + "</h1></body></html>",
                    "text/html");
            });
            site->route("/plain", fakes::HTTPResponse::text(200, "<html><body>plain</body></html>", "text/html"));
        }
        // The list has to be on disk before the manager is first asked for below, since this file
        // is where it gets the two engines from. The sites are keyed by host, port included.
        ASSERT_TRUE(platform::PropertyList::writeFile(
            Value::dictionary({{"version", 1},
                               {"sites", Value::dictionary({{host(first), engine(first, "First", 0)},
                                                            {host(second), engine(second, "Second", 1)}})}}),
            LMSearchEnginesManager::cacheFilePath()));
        auto manager = LMSearchEnginesManager::sharedInstance();
        // The first engine becomes the current one, so a search starts there and the second is
        // left for the strip tap.
        manager->setSearchEngine(manager->engineForHost(host(first)));
        // A landscape tablet window.
        platform::HeadlessOptions landscape;
        // The screen has the same size as the window created below and is configured before it.
        landscape.screenSize = {1024, 768};
        platform::HeadlessRunner::configure(landscape);
        // Set before the controller exists, so that start-up already finds the flag.
        platform::UserDefaults::standardUserDefaults()->setBool(true, browser::kAgreementAlertShown);
        window = browser::LMWindow::create(platform::Rect(0, 0, 1024, 768));
        controller = browser::LMViewController::sharedInstance();
        window->setRootViewController(controller);
        window->makeKeyAndVisible();
        advance(0);
        // Lays the views out at once, so that the tests measure real frames.
        window->layoutIfNeeded();
    }
    static std::string host(const fakes::FakeHTTPServer& site) { return "127.0.0.1:" + std::to_string(site.port()); }
    // The words replace %@ in the entry address, and the regex gets them back out of a result
    // address. Its group ends at the next '&': from "/s?q=kesu%20strip&x=1" it takes
    // "kesu%20strip". An address with the path "/plain" does not match, so that page is no result
    // page.
    static Value engine(const fakes::FakeHTTPServer& site, const std::string& name, long long pos) {
        return Value::dictionary({{"name", name}, {"entry", site.url("/s?q=%@")}, {"host", host(site)},
                                  {"type", "sites"}, {"pos", pos}, {"identify", true}, {"statistics", 7},
                                  {"offer", host(site)}, {"regex", "^" + site.url("/s\\?q=([^&]*)")}});
    }
    // Null when the page has no margin view, and also when it has one of another type.
    static std::shared_ptr<LMSearchEngineMarginView> strip(const std::shared_ptr<browser::LMWeb>& web) {
        return std::dynamic_pointer_cast<LMSearchEngineMarginView>(web->uiWebView()->marginView());
    }
    bool waitForHref(const std::shared_ptr<browser::LMWeb>& web, const std::string& prefix) {
        // Both conditions are needed: just after a tap the old page may still be idle, and the new
        // address can be there before its page has loaded. The address is compared by its start,
        // so a query may follow.
        return runUntil([&] { return web->location().href.rfind(prefix, 0) == 0 && !web->uiWebView()->isLoading(); },
                        kPageLoadSeconds);
    }

    fakes::FakeHTTPServer first, second;
};

TEST_F(SearchResultStripTest, ResultPageGetsTheStripAndATapSearchesTheOtherEngineInTheSamePage) {
    auto manager = LMSearchEnginesManager::sharedInstance();
    std::optional<platform::URL> search = manager->searchUrlForCurrentEngine("kesu strip");
    ASSERT_TRUE(search);
    // The space between the words is encoded as %20 when they are put into the entry address.
    EXPECT_EQ(search->absoluteString(), first.url("/s?q=kesu%20strip"));
    auto web = browser::LMWebHost::sharedInstance()->openNewWeb(*search, true);
    ASSERT_TRUE(waitForHref(web, first.url("/s")));
    auto shown = strip(web);
    ASSERT_TRUE(shown);
    // The strip takes the top 35 points over the full width, and the content view moves down by
    // the same amount, so neither covers the other.
    EXPECT_EQ(shown->frame(), platform::Rect(0, 0, web->uiWebView()->bounds().width(), 35));
    EXPECT_EQ(web->uiWebView()->browserView()->frame().y(), 35);
    ASSERT_EQ(shown->buttons().size(), 2u);
    EXPECT_EQ(shown->currentEngine()->host(), host(first));
    std::filesystem::create_directories(KESU_TABS_SNAPSHOT_DIR);
    window->layoutIfNeeded();
    EXPECT_TRUE(window->writeSnapshotPNG(std::string(KESU_TABS_SNAPSHOT_DIR) + "/search-result-strip.png"));

    // Counted before the tap; an equal count afterwards shows that the search opened no further
    // tab.
    const std::size_t tabs = browser::LMWebHost::sharedInstance()->webs().size();
    shown->buttons().at("Second")->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    // Waits on the same page object, so this passes only if the tap navigates that page.
    ASSERT_TRUE(waitForHref(web, second.url("/s")));
    // The server got the words exactly as in the first search, encoded once and not twice.
    EXPECT_EQ(second.lastRequest()->query, "q=kesu%20strip");
    EXPECT_EQ(browser::LMWebHost::sharedInstance()->webs().size(), tabs);
    EXPECT_EQ(strip(web), shown) << "the page keeps its strip and moves the selection";
    EXPECT_EQ(shown->currentEngine()->host(), host(second));
    // The strip's engine belongs to the page, the manager's is the one for new searches; a tap
    // moves only the former.
    EXPECT_EQ(manager->currentSearchEngine()->host(), host(first));

    // Same host as the result page and only another path, so the host alone must not be enough to
    // keep the strip.
    web->loadUrl(*platform::URL::URLWithString(second.url("/plain")));
    ASSERT_TRUE(waitForHref(web, second.url("/plain")));
    EXPECT_FALSE(web->uiWebView()->marginView());
    // With the strip gone the content gets its 35 points back.
    EXPECT_EQ(web->uiWebView()->browserView()->frame().y(), 0);
}

}  // namespace

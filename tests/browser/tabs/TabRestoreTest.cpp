// Restoring the saved tabs at start by the restore rule, a page handed over before start-up, and restored
// pages that leave their videos to the person.
#include <gtest/gtest.h>

#include "browser/shell/LMHelper.h"
#include "browser/tabs/LMTabContainer.h"
#include "browser/tabs/LMUIWebView.h"
#include "browser/webvideo/LMVEXOHelper.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "tests/browser/tabs/BrowserFixture.h"
#include "tests/fakes/FakeHTTPServer.h"

using namespace browser;

namespace {

class TabRestoreTest : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        server.route("/", fakes::HTTPResponse::text(200, "<html><head><title>page</title></head><body>x</body></html>",
                                                    "text/html; charset=utf-8"));
    }

    void saveTabs(int selected, const std::string& path = "/tab") {
        platform::Value::Array entries;
        for (int i = 0; i < 3; ++i)
            entries.emplace_back(
                platform::Value::Dictionary{{"url", platform::Value(server.url(path + std::to_string(i)))},
                                            {"title", platform::Value("saved " + std::to_string(i))},
                                            {"selected", platform::Value(i == selected)},
                                            {"incognito", platform::Value(false)}});
        ASSERT_TRUE(platform::PropertyList::writeFile(platform::Value(entries), LMTabHost::tabItemsPath()));
    }

    fakes::FakeHTTPServer server;
};

TEST_F(TabRestoreTest, RestoringThreeSavedTabsLoadsOnlyTheSelectedOneUntilAnotherIsShown) {
    saveTabs(1);
    openWindow();
    auto tabs = LMTabHost::sharedInstance();
    auto items = tabs->getTabItems(false);
    ASSERT_EQ(items.size(), 3u);
    // The tabs without a page keep their saved titles; the selected one is soon named by its page.
    EXPECT_EQ(items[0]->title(), "saved 0");
    EXPECT_EQ(items[2]->title(), "saved 2");
    EXPECT_EQ(tabs->currentTabItem(), items[1]);
    EXPECT_FALSE(items[0]->webID());
    EXPECT_FALSE(items[2]->webID());
    // The page loads while the main loop turns (WebKit answers its requests there).
    ASSERT_TRUE(runUntil([&] { return server.requestCount() >= 1; }, 10));
    ASSERT_TRUE(runUntil([&] { return items[1]->title() == "page"; }, kPageLoadSeconds));
    EXPECT_EQ(server.requestCount("/tab1"), 1u);
    EXPECT_EQ(server.requestCount("/tab0") + server.requestCount("/tab2"), 0u);
    EXPECT_EQ(LMWebHost::sharedInstance()->visibleWeb()->getSource(), 0);  // handed to the history entry

    tabs->showTab(items[2]);
    ASSERT_TRUE(runUntil([&] { return server.requestCount("/tab2") == 1; }, 10));
    EXPECT_EQ(server.requestCount("/tab0"), 0u);
}

TEST_F(TabRestoreTest, TheRestoreRuleDecidesWhatComesBack) {
    struct Case {
        int rule;
        bool saved;
        std::size_t tabs;
        bool tipBar;
    };
    for (Case c : {Case{7, true, 3, false}, Case{8, true, 1, false}, Case{6, true, 1, true}, Case{6, false, 1, false},
                   Case{7, false, 1, false}}) {
        SCOPED_TRACE(testing::Message() << "rule " << c.rule << (c.saved ? " with" : " without") << " saved tabs");
        TearDown();
        SetUp();
        if (c.saved) saveTabs(0);
        platform::UserDefaults::standardUserDefaults()->setInteger(c.rule, kTabRestoreRule);
        openWindow();
        auto tabs = LMTabHost::sharedInstance();
        EXPECT_EQ(tabs->getTabItems(false).size(), c.tabs);
        EXPECT_EQ(tabs->isTipBarShown(), c.tipBar);
        if (c.tipBar) {
            tabs->tipBarOnRestore(true);
            EXPECT_EQ(tabs->getTabItems(false).size(), 3u);
            EXPECT_EQ(platform::UserDefaults::standardUserDefaults()->integerForKey(kTabRestoreRule), 7);
        }
    }
}

TEST_F(TabRestoreTest, AnAddressHandedOverBeforeStartUpOpensAheadOfTheRestoredTabsAndStaysShown) {
    saveTabs(1);
    auto webs = LMWebHost::sharedInstance();
    ASSERT_TRUE(webs->handleOutterUrl("kesu://" + server.url("/outside")));
    openWindow();
    auto tabs = LMTabHost::sharedInstance();
    auto items = tabs->getTabItems(false);
    ASSERT_EQ(items.size(), 4u);
    auto current = tabs->currentTabItem();
    ASSERT_TRUE(current);
    auto page = webs->webWithID(current->ID());
    ASSERT_TRUE(page->interestedUrl().targetUrl);
    EXPECT_EQ(page->interestedUrl().targetUrl->absoluteString(), server.url("/outside"));
    EXPECT_EQ(items[0], current);
    EXPECT_FALSE(webs->outterUrl());
}

// A restored page whose player element names a clip offers it in the page's overlay but does not open the
// player over itself: neither the tab shown at start nor one shown later. The overlay is the same bar at the
// page's top as on the page opened by its address, which opens the player at once: the page's own content
// stays in view.
TEST_F(TabRestoreTest, ARestoredPageOffersItsVideoWithoutOpeningThePlayer) {
    for (int i = 0; i < 3; ++i)
        server.route(
            "/video" + std::to_string(i),
            fakes::HTTPResponse::text(200,
                                      "<html><head><title>video</title></head><body><div id=\"VexoPlayer2\" "
                                      "url=\"" +
                                          server.url("/clip.mp4") + "\"></div></body></html>",
                                      "text/html; charset=utf-8"));
    auto helper = LMVEXOHelper::sharedInstance();
    helper->setEnabled(true);
    std::vector<std::string> asked;
    LMVEXOHelper::DismissBlock dismiss;
    helper->setPlayerFactory([&](const std::vector<std::string>& links, int, int, platform::Error*,
                                 LMVEXOHelper::DismissBlock didDismiss) {
        asked.insert(asked.end(), links.begin(), links.end());
        dismiss = std::move(didDismiss);
        return platform::ViewController::create();
    });
    auto overlay = [](const std::shared_ptr<LMWeb>& web) {
        auto view = web->uiWebView();
        return view ? view->stringByEvaluatingJavaScriptFromString(
                          "document.getElementById('vexoOverlay') ? "
                          "document.getElementById('vexoOverlay').getAttribute('data-full') : ''")
                    : std::string();
    };
    // The overlay's place in the page, and whether the page's middle is the page's own.
    auto overlayBox = [](const std::shared_ptr<LMWeb>& web) {
        return web->uiWebView()->stringByEvaluatingJavaScriptFromString(
            "(function(){var r=document.getElementById('vexoOverlay').getBoundingClientRect();"
            "var m=document.elementFromPoint(innerWidth/2,innerHeight/2);"
            "return [r.left,r.top,r.width,r.height].join(',')+(m&&m.closest('#vexoOverlay')?' covered':'');})()");
    };
    std::vector<std::string> restoredBoxes;
    saveTabs(1, "/video");
    openWindow();
    auto webs = LMWebHost::sharedInstance();
    auto tabs = LMTabHost::sharedInstance();
    auto items = tabs->getTabItems(false);
    ASSERT_EQ(items.size(), 3u);
    for (const auto& item : {items[1], items[2]}) {
        SCOPED_TRACE(item->title());
        tabs->showTab(item);
        auto web = webs->visibleWeb();
        ASSERT_TRUE(web && web->ID() == item->ID());
        // The overlay shows full over the page: the person plays it when they want.
        ASSERT_TRUE(runUntil([&] { return overlay(web) == "yes"; }, kPageLoadSeconds));
        restoredBoxes.push_back(overlayBox(web));
        advance(1);
        EXPECT_TRUE(asked.empty());
        EXPECT_FALSE(helper->playing());
        EXPECT_FALSE(controller->presentedViewController());
    }

    auto opened = webs->openNewWeb(*platform::URL::URLWithString(server.url("/video0")), true);
    ASSERT_TRUE(runUntil([&] { return !asked.empty(); }, kPageLoadSeconds));
    EXPECT_EQ(asked, std::vector<std::string>{server.url("/clip.mp4")});
    EXPECT_TRUE(helper->playing());
    dismiss();
    advance(1);
    EXPECT_TRUE(runUntil([&] { return helper->resetsFinished() == 1; }, 10));
    const std::string openedBox = overlayBox(opened);
    EXPECT_EQ(openedBox.find("covered"), std::string::npos) << openedBox;
    for (const auto& box : restoredBoxes) EXPECT_EQ(box, openedBox);
}

}  // namespace

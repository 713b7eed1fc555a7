// Restoring the saved tabs at start by the restore rule, and a page handed over before start-up.
#include <gtest/gtest.h>

#include "browser/shell/LMHelper.h"
#include "browser/tabs/LMTabContainer.h"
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

    void saveTabs(int selected) {
        platform::Value::Array entries;
        for (int i = 0; i < 3; ++i)
            entries.emplace_back(platform::Value::Dictionary{
                {"url", platform::Value(server.url("/tab" + std::to_string(i)))},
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

}  // namespace

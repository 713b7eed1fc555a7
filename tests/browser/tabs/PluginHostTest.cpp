// The plug-in host: folders and load order, most-visited and history answers as notifications with plug-in
// items, the cover button, opening pages and tabs by id, the path-menu states, unknown page ids, and the
// video search engine template.
#include <gtest/gtest.h>

#include "browser/addressbar/LMSearchEnginesManager.h"
#include "browser/leftpanel/LMPluginLeftPanel.h"
#include "browser/reader/LMPluginReader.h"
#include "browser/shell/LMCoverButton.h"
#include "browser/shell/LMHelper.h"
#include "browser/startpage/LMPluginStartView.h"
#include "browser/startpage/LMPluginVideo.h"
#include "browser/tabs/LMIncognitoManager.h"
#include "browser/tabs/LMPluginBridge.h"
#include "browser/tabs/LMViewHost.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/WallClock.h"
#include "tests/browser/tabs/BrowserFixture.h"
#include "tests/browser/tabs/HistoryStoreProbe.h"

using namespace browser;

namespace {

platform::URL url(const std::string& text) { return *platform::URL::URLWithString(text); }

class PluginHostTest : public BrowserFixture {
protected:
    static platform::Value entry(const std::string& href, int records, bool hidden = false) {
        LMMostVisitItem item;
        item.href = href;
        item.host = url(href).host();
        item.title = "Title of " + item.host;
        item.hidden = hidden;
        for (int i = 0; i < records; ++i) item.visitsHis.push_back({platform::WallClock::now(), 1});
        return item.serialize();
    }
};

TEST_F(PluginHostTest, PluginsGetTheirFoldersAtOnceAndLoadLaterInOrder) {
    auto bridge = LMPluginBridge::sharedInstance();
    std::string plugins = LMHelper::sharedInstance()->pluginPath();
    auto fm = platform::FileManager::defaultManager();
    for (const char* name : {"LMPluginStartView", "LMPluginReader", "LMPluginLeftPanel", "LMPluginVideo"})
        EXPECT_TRUE(fm->fileExistsAtPath(plugins + "/" + name)) << name;
    EXPECT_FALSE(fm->fileExistsAtPath(plugins + "/LMPluginPath"));
    EXPECT_EQ(LMPluginStartView::sharedInstance()->cachePath(), plugins + "/LMPluginStartView");
    EXPECT_EQ(LMPluginReader::cachePath(), plugins + "/LMPluginReader");
    EXPECT_EQ(LMPluginVideo::sharedInstance()->cachePath(), plugins + "/LMPluginVideo");
    EXPECT_EQ(LMPluginBridge::downloadPath(), plugins + "/download");
    EXPECT_TRUE(fm->fileExistsAtPath(plugins + "/download"));

    advance(0.05);
    EXPECT_TRUE(bridge->loadedPlugins().empty());
    advance(0.06);
    EXPECT_EQ(bridge->loadedPlugins(),
              (std::vector<std::string>{"LMPluginStartView", "LMPluginReader", "LMPluginLeftPanel",
                                        "LMPluginPath", "LMPluginVideo"}));
    EXPECT_EQ(bridge->maxRetryCount(), 3);
    // The package's reader server settings.
    EXPECT_FALSE(bridge->readerServerInfo().serverAddress.empty());
    EXPECT_EQ(bridge->readerServerInfo().version, "3.1");
}

TEST_F(PluginHostTest, TheStartPageReceivesRankedVisibleItemsAndHidingRefreshesThem) {
    LMWebHost::writeMostVisitList({entry("http://one.example/", 1), entry("http://hidden.example/", 3, true),
                                   entry("http://three.example/", 3), entry("http://two.example/", 2)});
    auto bridge = LMPluginBridge::sharedInstance();
    advance(0.2);  // the plug-ins load
    std::vector<LMPluginMostVisitItem> posted;
    platform::Value plain;
    const void* sender = nullptr;
    int answers = 0;
    platform::NotificationCenter::defaultCenter()->addObserver(
        LMPluginBridgeMostVisitItemsNotification, nullptr,
        [&](const platform::Notification& n) {
            ++answers;
            posted = *n.objectAs<std::vector<LMPluginMostVisitItem>>();
            plain = n.userInfo["items"];
            sender = n.sender;
        },
        this);
    auto view = bridge->starterPageView();
    waitForHistoryWork();
    ASSERT_TRUE(runUntil([&] { return answers == 1; }, 5));
    std::vector<std::string> order;
    for (const auto& item : posted) order.push_back(item.href);
    EXPECT_EQ(order, (std::vector<std::string>{"http://three.example/", "http://two.example/",
                                               "http://one.example/"}));
    EXPECT_EQ(posted[0].imageFilePath,
              LMWebHost::snapshotForUrl(url("http://three.example/")));
    EXPECT_EQ(posted[0].title, "Title of three.example");
    EXPECT_EQ(posted.size(), 3u);
    EXPECT_EQ(plain.size(), 3u);
    EXPECT_EQ(plain.at(1)["href"].stringValue(), "http://two.example/");
    EXPECT_EQ(sender, bridge.get());

    // Hiding one posts the change; the shown start view asks again and no longer gets it.
    bridge->hideMostVisitItem(url("http://two.example/"));
    waitForHistoryWork();
    ASSERT_TRUE(runUntil([&] { return answers == 2; }, 5));
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].href, "http://one.example/");
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

TEST_F(PluginHostTest, HistoryItemsReachTheLeftPanel) {
    auto bridge = LMPluginBridge::sharedInstance();
    advance(0.2);  // the plug-ins load
    // The left panel's history list takes the records from the notification, as here.
    std::vector<LMPluginLefPanelHistory> records;
    platform::NotificationCenter::defaultCenter()->addObserver(
        LMPluginBridgeHistoryItemsNotification, nullptr,
        [&](const platform::Notification& n) {
            if (auto items = n.objectAs<std::vector<LMPluginLefPanelHistory>>()) records = *items;
        },
        this);
    auto host = LMWebHost::sharedInstance();
    LMHistoryItem visit;
    visit.href = "http://panel.example/page";
    visit.title = "Panel page";
    visit.host = "panel.example";
    host->addHistory(visit);
    bridge->getHistoryItemsFrom(std::nullopt, std::nullopt);
    waitForHistoryWork();
    ASSERT_TRUE(runUntil([&] { return !records.empty(); }, 5));
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    const auto& item = records[0];
    EXPECT_EQ(item.URL, "http://panel.example/page");
    EXPECT_EQ(item.Title, "Panel page");
    EXPECT_GT(item.ID, 0);
    EXPECT_EQ(item.Logo, LMWebHost::faviconPath(url(item.URL)));
    EXPECT_TRUE(item.CreateDatetime);
}

TEST_F(PluginHostTest, CoverButtonPagesAndTabs) {
    openWindow();
    auto bridge = LMPluginBridge::sharedInstance();
    auto cover = bridge->mainCoverView();
    ASSERT_TRUE(cover);
    EXPECT_FALSE(bridge->mainCoverView());
    bridge->setCoverViewExceptionalRects({"{{0, 0}, {10, 10}}"});
    EXPECT_EQ(cover->holeRects().size(), 1u);
    bridge->removeMainCoverView();
    EXPECT_FALSE(bridge->currentCoverView());

    auto tabs = LMTabHost::sharedInstance();
    std::size_t before = tabs->getTabItems(false).size();
    auto visible = LMWebHost::sharedInstance()->visibleWeb();
    ASSERT_TRUE(visible);
    EXPECT_EQ(bridge->openUrlInCurrentTab(url("about:blank"), true), visible->ID());
    EXPECT_EQ(tabs->getTabItems(false).size(), before);
    std::string opened = bridge->openUrlInCurrentTab(url("about:blank"), false);
    EXPECT_NE(opened, visible->ID());
    EXPECT_EQ(tabs->getTabItems(false).size(), before + 1);
    bridge->setTabTitle(opened, "Named by a plug-in");
    EXPECT_EQ(tabs->itemWithID(opened)->title(), "Named by a plug-in");
    EXPECT_FALSE(bridge->isReaderTag());
    bridge->setTabTitle(opened, "精彩内容");
    EXPECT_TRUE(bridge->isReaderTag());

    // An item by id carries no target address, so it is never a private blank page.
    LMIncognitoManager::sharedInstance()->setIncognito(true);
    auto item = bridge->webItemWithID(opened);
    EXPECT_EQ(item.ID, opened);
    EXPECT_FALSE(item.isIncognitoBlank());
    LMIncognitoManager::sharedInstance()->setIncognito(false);

    // Unknown ids do nothing and answer no.
    const std::string unknown = "no-such-page";
    EXPECT_FALSE(bridge->canGoBack(unknown));
    EXPECT_FALSE(bridge->isBlank(unknown));
    bridge->back(unknown);
    bridge->refresh(unknown);
    bridge->closeTab(unknown);
    bridge->setTabTitle(unknown, "x");
    EXPECT_TRUE(bridge->webItemWithID(unknown).ID.empty());
    EXPECT_TRUE(bridge->webItemWithID(unknown).href.empty());
    EXPECT_EQ(tabs->getTabItems(false).size(), before + 1);
}

TEST_F(PluginHostTest, ABlankTabFollowsTheShownPagesMode) {
    openWindow();
    auto bridge = LMPluginBridge::sharedInstance();
    auto tabs = LMTabHost::sharedInstance();
    std::string normal = bridge->addBlankTab();
    EXPECT_FALSE(LMWebHost::sharedInstance()->webWithID(normal)->isIncognito());
    LMIncognitoManager::sharedInstance()->setIncognito(true);
    tabs->addIncognitoBlankTab();
    ASSERT_TRUE(LMWebHost::sharedInstance()->visibleWeb()->isIncognito());
    std::size_t privateTabs = tabs->getTabItems(true).size();
    std::string added = bridge->addBlankTab();
    EXPECT_TRUE(LMWebHost::sharedInstance()->webWithID(added)->isIncognito());
    EXPECT_EQ(tabs->getTabItems(true).size(), privateTabs + 1);
}

TEST_F(PluginHostTest, PathMenuStatesOnABlankStarterPage) {
    openWindow();
    auto bridge = LMPluginBridge::sharedInstance();
    auto tabs = LMTabHost::sharedInstance();
    while (tabs->getTabItems(false).size() > 1) tabs->closeTab(tabs->getTabItems(false).back(), false, false);
    ASSERT_EQ(tabs->getTabItems(false).size(), 1u);
    ASSERT_TRUE(LMWebHost::sharedInstance()->visibleWeb()->isBlank());
    struct Case {
        int tabs;
        bool closeTag, eachTag;
    };
    for (Case c : {Case{1, false, false}, Case{2, true, false}, Case{3, true, true}}) {
        while (static_cast<int>(tabs->getTabItems(false).size()) < c.tabs) bridge->addBlankTab();
        platform::Value states = bridge->updatePathItemsStatus();
        EXPECT_FALSE(states["pathBookmark"].boolValue()) << c.tabs;
        EXPECT_FALSE(states["pathHome"].boolValue()) << c.tabs;
        EXPECT_EQ(states["pathCloseTag"].boolValue(), c.closeTag) << c.tabs;
        EXPECT_EQ(states["pathEachTag"].boolValue(), c.eachTag) << c.tabs;
        EXPECT_EQ(states.size(), 7u);
    }
}

// On a page that is not blank the states follow the tool bar's navigation bits and the address bar's safe
// state: home is offered unless the page can go both back and forward, bookmarking unless the page is risky.
TEST_F(PluginHostTest, PathMenuStatesOnAPageFollowTheNavigationAndTheSafeState) {
    openWindow();
    auto bridge = LMPluginBridge::sharedInstance();
    auto web = LMWebHost::sharedInstance()->visibleWeb();
    ASSERT_TRUE(web);
    web->mutableState().starterPage = false;
    struct Case {
        std::uint32_t bits;  // bit 0 back, bit 1 forward, bit 2 reload
        int safeState;
        bool back, forward, refresh, home, bookmark;
    };
    for (Case c : {Case{0b000, 0, false, false, false, true, true}, Case{0b001, 0, true, false, false, true, true},
                   Case{0b010, 50, false, true, false, true, true}, Case{0b111, 0, true, true, true, false, true},
                   Case{0b100, 60, false, false, true, true, false}}) {
        controller->setToolbarState(c.bits);
        LMViewHost::sharedInstance()->setAddressBarSafeState(c.safeState);
        platform::Value states = bridge->updatePathItemsStatus();
        SCOPED_TRACE(c.bits);
        EXPECT_EQ(states["pathBack"].boolValue(), c.back);
        EXPECT_EQ(states["pathForward"].boolValue(), c.forward);
        EXPECT_EQ(states["pathRefresh"].boolValue(), c.refresh);
        EXPECT_EQ(states["pathHome"].boolValue(), c.home);
        EXPECT_EQ(states["pathBookmark"].boolValue(), c.bookmark);
        EXPECT_TRUE(states["pathCloseTag"].boolValue());  // a page that is not blank can be closed
    }
}

TEST_F(PluginHostTest, VideoSearchTemplateDropsEveryPlaceholder) {
    auto bridge = LMPluginBridge::sharedInstance();
    EXPECT_EQ(bridge->vexoSearchUrlTemplate(), "");  // no such engine in the package
    EXPECT_EQ(bridge->urlForKeyword("cats"), "");
    platform::Value engine = platform::Value::dictionary({{"name", "维索搜索"},
                                                          {"entry", "http://127.0.0.1/s?q=%@&again=%@"},
                                                          {"host", "127.0.0.1"},
                                                          {"key", "video.search"},
                                                          {"query", "q"}});
    platform::Value list = platform::Value::dictionary(
        {{"version", 1}, {"video", platform::Value::dictionary({{"video.search", engine}})}});
    ASSERT_TRUE(platform::PropertyList::writeFile(list, LMSearchEnginesManager::cacheFilePath()));
    LMSearchEnginesManager::sharedInstance()->loadData();
    EXPECT_EQ(bridge->vexoSearchUrlTemplate(), "http://127.0.0.1/s?q=&again=");
    engine.set("entry", "http://127.0.0.1/s?q=%@");
    list.set("video", platform::Value::dictionary({{"video.search", engine}}));
    list.set("version", 2);
    ASSERT_TRUE(platform::PropertyList::writeFile(list, LMSearchEnginesManager::cacheFilePath()));
    LMSearchEnginesManager::sharedInstance()->loadData();
    EXPECT_EQ(bridge->urlForKeyword("cats"), "http://127.0.0.1/s?q=cats");
}

}  // namespace

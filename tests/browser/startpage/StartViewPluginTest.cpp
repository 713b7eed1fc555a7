// The start page plug-in: the home button and the way home, the start views it makes and forgets, the
// icon folder, and the most-visited requests a start view makes.
#include <gtest/gtest.h>

#include "browser/addressbar/LMToolBar.h"
#include "browser/startpage/LMPluginStartView.h"
#include "browser/startpage/LMStartView.h"
#include "browser/startpage/NewWebStartView.h"
#include "browser/tabs/LMIncognitoManager.h"
#include "platform/foundation/FileManager.h"
#include "tests/browser/startpage/StartPageFixture.h"
#include "tests/browser/tabs/HistoryStoreProbe.h"

using namespace browser;

namespace {

class StartViewPluginTest : public StartPageFixture {
protected:
    // Counts the most-visited answers the host posts.
    void countAnswers() {
        platform::NotificationCenter::defaultCenter()->addObserver(
            LMPluginBridgeMostVisitItemsNotification, nullptr,
            [this](const platform::Notification&) { ++answers; }, this);
    }
    void TearDown() override {
        platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
        StartPageFixture::TearDown();
    }
    // Waits for the host's work queue and the answers it posts back.
    bool answersReach(int n) {
        waitForHistoryWork();
        return runUntil([&] { return answers >= n; }, 5) && answers == n;
    }
    int answers = 0;
};

TEST_F(StartViewPluginTest, TheHomeButtonBringsTheCurrentTabBackUnlessAStarterPageIsShown) {
    openWindow();
    advance(0.2);  // the plug-ins load
    auto items = controller->toolbarItems();
    auto home = std::find_if(items.begin(), items.end(),
                             [](const auto& i) { return i->tag() == kHomeToolbarItemTag; });
    ASSERT_NE(home, items.end());

    auto webs = LMWebHost::sharedInstance();
    auto tabs = LMTabHost::sharedInstance();
    struct Case {
        bool incognito;
        const char* expected;
    } cases[] = {{false, "newtab"}, {true, "newincognitotab"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        LMIncognitoManager::sharedInstance()->setIncognito(c.incognito);
        auto web = webs->visibleWeb();
        ASSERT_TRUE(web);
        web->loadUrl(*platform::URL::URLWithString("about:blank"));
        ASSERT_FALSE(web->isBlank());
        std::size_t count = tabs->getTabItems(c.incognito).size();
        LMPluginStartView::sharedInstance()->goHome();
        EXPECT_EQ(webs->visibleWeb(), web);  // the current tab, never a new one
        EXPECT_EQ(tabs->getTabItems(c.incognito).size(), count);
        ASSERT_TRUE(web->addressBarURL());
        std::string address = web->addressBarURL()->absoluteString();
        EXPECT_EQ(address.substr(address.find("://") + 3), c.expected);
        EXPECT_EQ(platform::URL::URLWithString(address)->scheme().size(), 3u);
    }

    // On a starter page nothing loads.
    LMIncognitoManager::sharedInstance()->setIncognito(false);
    auto starter = webs->openNewStarterWeb();
    ASSERT_TRUE(starter->isBlank());
    ASSERT_TRUE(runUntil([&] { return !starter->isLoading(); }, 5));
    auto before = starter->addressBarURL();
    LMPluginStartView::sharedInstance()->goHome();
    // Loading the starter page again would leave the same address: no load may start at all.
    EXPECT_FALSE(starter->isLoading());
    EXPECT_EQ(starter->addressBarURL(), before);
    EXPECT_TRUE(starter->isBlank());
}

TEST_F(StartViewPluginTest, TheIconFolderIsMadeOnDemandAndAPlainFileInTheWayGivesNone) {
    auto fm = platform::FileManager::defaultManager();
    std::string cache = home() + "/plugin-cache";
    LMPluginStartView::setCachePath(cache);
    std::string folder = LMPluginStartView::updateChannelIconPath();
    EXPECT_EQ(folder, cache + "/channel icon");
    bool isDirectory = false;
    EXPECT_TRUE(fm->fileExistsAtPath(folder, &isDirectory) && isDirectory);
    EXPECT_EQ(LMPluginStartView::updateChannelIconPath(), folder);  // an existing folder is kept

    fm->removeItemAtPath(folder);
    ASSERT_TRUE(fm->createFileAtPath(folder, platform::Data::fromString("not a folder")));
    EXPECT_EQ(LMPluginStartView::updateChannelIconPath(), "");
    EXPECT_TRUE(fm->fileExistsAtPath(folder, &isDirectory) && !isDirectory);

    LMPluginStartView::setCachePath("");
    EXPECT_EQ(LMPluginStartView::updateChannelIconPath(), "");
}

TEST_F(StartViewPluginTest, AStartViewAsksForTheListOncePerEventAndADetachedOneMissesPurges) {
    LMPluginBridge::sharedInstance();
    advance(0.2);  // the plug-ins load; no window, so this test's start view is the only one
    countAnswers();
    auto plugin = LMPluginStartView::sharedInstance();
    auto view =
        std::static_pointer_cast<LMStartView>(LMPluginStartView::view(LMWebHost::starterPageUrl(), ""));
    EXPECT_EQ(plugin->startView(), view);
    ASSERT_TRUE(answersReach(1));  // made

    auto center = platform::NotificationCenter::defaultCenter();
    struct Step {
        const char* what;
        std::function<void()> act;
    } steps[] = {
        {"shown", [&] { view->onShow(); }},
        {"browsing data cleared",
         [&] { center->postNotificationName(LMViewControllerDidClearBrowserDataNotification); }},
        {"list changed", [&] { center->postNotificationName(LMWebHostMostVisitChangedNotification); }},
        {"snapshots purged", [&] { center->postNotificationName(LMWebHostSnapshotPurgedNotification); }},
    };
    int expected = 1;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        advance(0);
        EXPECT_TRUE(answersReach(++expected));
    }

    // Detached (whatever view is passed): a purge reaches no view, the view's own events still count.
    plugin->onDetachView(platform::View::create());
    EXPECT_FALSE(plugin->startView());
    center->postNotificationName(LMWebHostSnapshotPurgedNotification);
    advance(0);
    EXPECT_TRUE(answersReach(expected));
    center->postNotificationName(LMWebHostMostVisitChangedNotification);
    EXPECT_TRUE(answersReach(++expected));

    // A start view that went away hears nothing more.
    std::weak_ptr<LMStartView> gone = view;
    view.reset();
    EXPECT_TRUE(gone.expired());
    center->postNotificationName(LMWebHostMostVisitChangedNotification);
    EXPECT_TRUE(answersReach(expected));
}

TEST_F(StartViewPluginTest, ThePagerAlwaysFillsTheStartView) {
    auto view = LMStartView::create();
    view->setFrame(platform::Rect(0, 0, 1024, 700));
    view->layoutIfNeeded();
    EXPECT_EQ(view->pager()->frame(), platform::Rect(0, 0, 1024, 700));
    EXPECT_EQ(*view->backgroundColor(), platform::Color::whiteColor());
    view->setFrame(platform::Rect(0, 0, 768, 950));
    view->layoutIfNeeded();
    EXPECT_EQ(view->pager()->frame(), platform::Rect(0, 0, 768, 950));
}

}  // namespace

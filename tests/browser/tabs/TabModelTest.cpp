// The tab model: ids, the three tab rules, closing and reopening, the saved tab list and its restore.
#include <gtest/gtest.h>

#include "browser/shell/LMQueueServer.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/tabs/LMIncognitoManager.h"
#include "browser/tabs/LMTabBadge.h"
#include "browser/tabs/LMTabContainer.h"
#include "browser/tabs/LMTabItem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/WallClock.h"
#include "tests/browser/tabs/BrowserFixture.h"

using namespace browser;

namespace {

// Has no SetUp of its own: each test opens the window itself, as some set preferences first, need
// no window, or start over several times.
class TabModelTest : public BrowserFixture {
protected:
    // Asked for anew at each use and not kept in a member, because some tests run TearDown and
    // SetUp in a loop and a kept host would belong to the previous round.
    std::shared_ptr<LMTabHost> tabs() { return LMTabHost::sharedInstance(); }
    std::shared_ptr<LMWebHost> webs() { return LMWebHost::sharedInstance(); }
    void setRule(const char* key, int value) { platform::UserDefaults::standardUserDefaults()->setInteger(value, key); }

    // A new shown tab of an "about" address (it loads nothing); a web address is then given to the tab.
    std::shared_ptr<LMTabItem> openTab(const std::string& address) {
        bool about = address.rfind("about:", 0) == 0;
        // The page itself gets "about:x" for a web address, so nothing is requested from a host
        // such as "one" or "kept".
        auto web = webs()->openNewWeb(*platform::URL::URLWithString(about ? address : "about:x"), true);
        // Works because a tab takes over the id of its page, so the page's id finds the tab.
        auto item = tabs()->itemWithID(web->ID());
        // The address doubles as the title, which is how order() and the tests tell tabs apart.
        item->setTitle(address);
        if (!about) item->setUrl(platform::URL::URLWithString(address));
        return item;
    }

    std::vector<std::string> order() {
        std::vector<std::string> out;
        for (const auto& item : tabs()->getTabItems(false)) out.push_back(item->title());
        return out;
    }

    void drainQueue() {
        // Tab lists are written on this queue. Without a queue there is nothing to wait for.
        if (auto queue = LMQueueServer::sharedInstance()->operationQueueForPriority(LMQueuePriorityNormal))
            queue->waitUntilAllOperationsAreFinished();
    }

    platform::Value::Array savedFile() {
        drainQueue();
        auto value = platform::PropertyList::readFile(LMTabHost::tabItemsPath());
        // A missing file or one that holds no array reads as an empty list, so a caller's size
        // check fails cleanly.
        return value && value->isArray() ? *value->arrayValue() : platform::Value::Array{};
    }

    // Five tabs a..e after the starter tab is closed, the third shown.
    void fiveTabs() {
        // Rule 5 appends new tabs at the end, which gives the order a to e. A test of another rule
        // must set it after this call.
        setRule(kTabNewtabRule, 5);
        auto starter = tabs()->currentTabItem();
        for (const char* address : {"about:a", "about:b", "about:c", "about:d", "about:e"}) openTab(address);
        // The starter goes only after the others are open: closing the last tab would bring a new
        // starter.
        tabs()->closeTab(starter, false);
        tabs()->showTab(tabs()->getTabItems(false)[2]);
        // A failure here leaves only this helper; the calling test goes on.
        ASSERT_EQ(order(), (std::vector<std::string>{"about:a", "about:b", "about:c", "about:d", "about:e"}));
    }
};

TEST_F(TabModelTest, TabIdsCountFromTheFirstAndBecomeThePageIdOnceThereIsAPage) {
    auto first = LMTabItem::initWithWebID(std::nullopt);
    auto second = LMTabItem::initWithWebID(std::nullopt);
    // The exact numbers hold only if no tab without a page was created earlier from the same
    // counter.
    EXPECT_EQ(first->ID(), "1000000");
    EXPECT_EQ(second->ID(), "1000001");
    second->setWebID("17");
    // The id changes once the page is known, so an id kept from before no longer matches this tab.
    EXPECT_EQ(second->ID(), "17");
    EXPECT_EQ(LMTabItem::initWithWebID(std::string("5"))->ID(), "5");
}

TEST_F(TabModelTest, StartUpWithoutSavedTabsEndsWithOneStarterTabThatCannotBeClosed) {
    openWindow();
    auto items = tabs()->getTabItems(false);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(webs()->visibleWeb()->isBlank());
    // The tab can't be closed because it is a blank starter and the only one.
    EXPECT_FALSE(items[0]->canBeClosed());
    EXPECT_EQ(tabs()->currentTabItem(), items[0]);
}

TEST_F(TabModelTest, NewTabsArePlacedByTheNewTabRule) {
    struct Case {
        int rule;
        std::size_t index;
    };
    // The tab "about:c" at index 2 is shown. Rule 3 puts the new tab before it (index 2), rule 4
    // right after it (index 3) and rule 5 at the end (index 5).
    for (Case c : {Case{3, 2}, Case{4, 3}, Case{5, 5}}) {
        SCOPED_TRACE(c.rule);
        // Starts each round from a fresh browser, so no tabs or rules carry over. The last round
        // is taken down by the test framework.
        TearDown();
        SetUp();
        openWindow();
        fiveTabs();
        setRule(kTabNewtabRule, c.rule);
        auto item = openTab("about:new");
        auto items = tabs()->getTabItems(false);
        ASSERT_EQ(items.size(), 6u);
        EXPECT_EQ(items[c.index], item);
    }
}

TEST_F(TabModelTest, ClosingTheSelectedTabShowsTheTabTheBecomeActiveRuleNames) {
    struct Case {
        int rule;
        const char* shown;
    };
    // With "about:c" closed, rule 0 shows its left neighbour b, rule 1 its right neighbour d, and
    // rule 2 the tab seen last before it, e.
    for (Case c : {Case{0, "about:b"}, Case{1, "about:d"}, Case{2, "about:e"}}) {
        SCOPED_TRACE(c.rule);
        TearDown();
        SetUp();
        openWindow();
        fiveTabs();
        setRule(kTabBecomeActiveRule, c.rule);
        // Seen before the third: the fifth.
        tabs()->showTab(tabs()->getTabItems(false)[4]);
        // The fifth tab was visited in between because it is no neighbour of the third; otherwise
        // rule 2 could not be told from rules 0 and 1.
        tabs()->showTab(tabs()->getTabItems(false)[2]);
        tabs()->closeTab(tabs()->currentTabItem());
        ASSERT_TRUE(tabs()->currentTabItem());
        EXPECT_EQ(tabs()->currentTabItem()->title(), c.shown);
    }
}

TEST_F(TabModelTest, ClosingTheOnlyTabOfAModeAddsAStarterTabOrLeavesPrivateMode) {
    openWindow();
    setRule(kTabNewtabRule, 5);
    auto starter = tabs()->currentTabItem();
    auto only = openTab("http://only/");
    // Closed first, so that the next close hits the only tab left.
    tabs()->closeTab(starter, false);
    tabs()->closeTab(only);
    auto items = tabs()->getTabItems(false);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_NE(items[0], only);
    EXPECT_TRUE(webs()->visibleWeb()->isBlank());
    EXPECT_FALSE(items[0]->canBeClosed());
    // Just the web tab can be reopened; the closed starter is not counted.
    EXPECT_EQ(tabs()->tabRecoverStackCount(false), 1u);

    LMIncognitoManager::sharedInstance()->setIncognito(true);
    auto privateTab = openTab("http://secret/");
    ASSERT_TRUE(privateTab->incognito());
    tabs()->closeTab(privateTab);
    // Private mode gets no starter of its own: closing its last tab ends the mode, leaves nothing
    // to reopen and shows the normal tab again.
    EXPECT_FALSE(LMIncognitoManager::sharedInstance()->incognito());
    EXPECT_EQ(tabs()->tabRecoverStackCount(true), 0u);
    EXPECT_FALSE(tabs()->haveIncognitoTabs());
    EXPECT_EQ(tabs()->currentTabItem(), items[0]);
}

TEST_F(TabModelTest, ClosedTabsStacksKeepOnlyReopenableAddresses) {
    openWindow();
    setRule(kTabNewtabRule, 5);
    for (const char* address : {"Oru://newtab", "Oru://newincognitotab", "reader://channel?x=1", "movie://list", "http://kept/"})
        tabs()->closeTab(openTab(address));
    ASSERT_EQ(tabs()->tabRecoverStackCount(false), 1u);
    EXPECT_EQ(tabs()->closedTabItemByIndex(0)->url()->absoluteString(), "http://kept/");
    tabs()->revertLastClosedTab();
    // Reopening takes the entry off the stack, so the same tab can't be brought back twice.
    EXPECT_EQ(tabs()->tabRecoverStackCount(false), 0u);
    ASSERT_TRUE(webs()->visibleWeb()->interestedUrl().targetUrl);
    EXPECT_EQ(webs()->visibleWeb()->interestedUrl().targetUrl->absoluteString(), "http://kept/");
}

TEST_F(TabModelTest, CloseAllTabsLeavesOneStarterTabAndEveryNormalTabReopenable) {
    openWindow();
    setRule(kTabNewtabRule, 5);
    openTab("http://one/");
    openTab("http://two/");
    LMIncognitoManager::sharedInstance()->setIncognito(true);
    openTab("http://private/");
    // Called in private mode, it still has to close the normal tabs and end in normal mode.
    tabs()->closeAllTabs();
    EXPECT_FALSE(LMIncognitoManager::sharedInstance()->incognito());
    auto items = tabs()->getTabItems(false);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(webs()->visibleWeb()->isBlank());
    // The tabs "one" and "two" count, the starter does not, and the private tab is not kept on
    // either stack.
    EXPECT_EQ(tabs()->tabRecoverStackCount(false), 2u);
    EXPECT_EQ(tabs()->tabRecoverStackCount(true), 0u);
    // The pages go with their tabs: only the new starter's page remains.
    EXPECT_EQ(webs()->webs().size(), 1u);

    // From normal mode too, private mode is switched off: whoever observes the mode hears it once.
    std::vector<bool> told;
    platform::NotificationCenter::defaultCenter()->addObserver(
        LMPrivacyModeChangedNotification, nullptr,
        [&](const platform::Notification& n) { told.push_back(n.userInfo[LMPrivacyModeLastIncognitoModeKey].boolValue()); },
        this);
    openTab("http://three/");
    tabs()->closeAllTabs();
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    // One entry of false: the mode was normal before, and it was announced once and not once per
    // closed tab.
    EXPECT_EQ(told, std::vector<bool>{false});
    ASSERT_EQ(tabs()->getTabItems(false).size(), 1u);
    EXPECT_TRUE(webs()->visibleWeb()->isBlank());
    // The two tabs from before plus "three": closing all tabs adds to the stack and does not
    // replace it.
    EXPECT_EQ(tabs()->tabRecoverStackCount(false), 3u);
}

TEST_F(TabModelTest, SavesAreDebouncedAndWriteTheLatestChangeWithoutStarterOrEmptyTabs) {
    openWindow();
    setRule(kTabNewtabRule, 5);
    // Lets saves still pending from start-up finish, so that the count taken next stays put.
    advance(2);
    int writes = tabs()->writeCount();
    auto one = openTab("http://one/");
    auto none = openTab("http://placeholder/");
    // A tab that has lost its address, to show that it is left out of the file.
    none->setUrl(std::nullopt);
    one->setTitle("first title");
    tabs()->serializeAllTabs();
    one->setTitle("later title");
    tabs()->serializeAllTabs();
    advance(1.0);
    // Two save requests within the delay end in one write, and since it holds the later title, the
    // tabs are read when the write happens and not at the first request.
    EXPECT_EQ(tabs()->writeCount(), writes + 1);
    auto saved = savedFile();
    ASSERT_EQ(saved.size(), 1u);  // neither the starter tab nor the tab without an address
    EXPECT_EQ(saved[0]["url"].stringValue(), "http://one/");
    EXPECT_EQ(saved[0]["title"].stringValue(), "later title");
    EXPECT_FALSE(saved[0]["incognito"].boolValue());
}

TEST_F(TabModelTest, AWallClockSetBackDoesNotHoldBackTheSave) {
    openWindow();
    setRule(kTabNewtabRule, 5);
    advance(2);
    auto one = openTab("http://one/");
    tabs()->serializeAllTabs();
    advance(1.0);
    int writes = tabs()->writeCount();
    // One hour back. A delay measured against the wall clock would see the last save lying in the
    // future and wait about an hour, while advance(1.0) moves on just one second.
    platform::WallClock::setVirtualDate(platform::Date(platform::WallClock::now().timeIntervalSince1970() - 3600));
    one->setTitle("after the clock change");
    tabs()->serializeAllTabs();
    advance(1.0);
    EXPECT_EQ(tabs()->writeCount(), writes + 1);
    auto saved = savedFile();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["title"].stringValue(), "after the clock change");
}

TEST_F(TabModelTest, BadgesSkipTheCurrentTabAndAddUpOnBackgroundTabs) {
    openWindow();
    setRule(kTabNewtabRule, 5);
    auto background = openTab("http://background/");
    auto current = openTab("http://current/");
    auto backgroundWeb = webs()->webWithID(background->ID());
    // The page host is told about the page, and the badge appears on the tab with the same id. Two
    // increases add up to 2.
    webs()->lmWebDoIncreaseBadge(*backgroundWeb);
    webs()->lmWebDoIncreaseBadge(*backgroundWeb);
    EXPECT_EQ(background->badge(), 2u);
    EXPECT_FALSE(background->tab()->badge()->isHidden());
    webs()->lmWebDoShowBadge(*webs()->webWithID(current->ID()), 5);
    // The tab being shown drops even an explicit value of 5.
    EXPECT_EQ(current->badge(), 0u);
    tabs()->showTab(background);
    // Showing a tab counts as having seen it: its badge goes back to zero and is hidden.
    EXPECT_EQ(background->badge(), 0u);
    EXPECT_TRUE(background->tab()->badge()->isHidden());
}

}  // namespace

namespace {

TEST_F(TabModelTest, TabCountsAreRecordedEveryThirtySeconds) {
    // Set before the window opens, so the setting is in place when the browser starts.
    platform::UserDefaults::standardUserDefaults()->setBool(true, "userAgreeUserExperienceProgram");
    openWindow();
    setRule(kTabNewtabRule, 5);
    openTab("about:two");
    LMIncognitoManager::sharedInstance()->setIncognito(true);
    openTab("about:private");
    // Reads the statistics and today's key at each call, so every check sees the present state. An
    // entry not yet written reads as 0.
    auto counts = [] {
        auto statistics = ModuleOperationStatistics::getInstance();
        return statistics->rootStatisticsDict()[ModuleOperationStatistics::todayKey()]["103"];
    };
    advance(29);
    // One second short of the first record, so nothing is counted yet; the next second completes
    // the thirty.
    EXPECT_EQ(counts()["90"]["10"].integerValue(), 0);
    advance(1);
    EXPECT_EQ(counts()["90"]["10"].integerValue(), 1);
    // The starter and "about:two" make the 2, and "about:private" makes the 1 below. Tabs of both
    // modes are counted although private mode is on.
    EXPECT_EQ(counts()["90"]["11"].integerValue(), 2);
    EXPECT_EQ(counts()["91"]["11"].integerValue(), 1);
    advance(30);
    // A second period adds a second record, so the timer repeats.
    EXPECT_EQ(counts()["90"]["10"].integerValue(), 2);
}

}  // namespace

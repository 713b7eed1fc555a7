// The tab strip: its geometry, the badge, the bar's buttons, dragging a tab, the two modes' scroll
// positions and the privacy tip.
#include <gtest/gtest.h>

#include "browser/shell/LMMainView.h"
#include "browser/tabs/LMIncognitoManager.h"
#include "browser/tabs/LMTabBadge.h"
#include "browser/tabs/LMTabBar.h"
#include "browser/tabs/LMTabContainer.h"
#include "browser/tabs/LMTabItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "tests/browser/tabs/BrowserFixture.h"

using namespace browser;

namespace {

// Checks the tab strip and the bar beside it by building real views, changing tabs, width, offset
// or mode, and comparing exact frames and states. The geometry tests make a strip of their own
// through strip() and fill it with addTabs(), so they need no window; the badge test needs only a
// badge and a tab item. The later tests open the window and work through the shared hosts, because
// the reopen stack, the dragging, the saving and the two modes join several objects there. Private
// mode and the animation time scale are shared state, so a test that changes them has to mind what
// the next one finds.
class TabStripTest : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        // Animated changes take no time here, so frames can be compared without waiting for them.
        platform::ViewAnimation::setTimeScale(0);
    }
    void TearDown() override {
        // The time scale is a static setting that outlives the fixture; left at 0 it would carry
        // over into whatever test runs next in the process.
        platform::ViewAnimation::setTimeScale(1);
        BrowserFixture::TearDown();
    }
    std::shared_ptr<LMTabContainer> strip(double width) {
        auto s = LMTabContainer::create(platform::Rect(0, 0, width, 36));
        return s;
    }
    // The tabs have no page behind them, only a place in the strip. The layout is forced at the
    // end because the callers read frames directly afterwards. The incognito argument should agree
    // with the mode the manager is in, since the strip is laid out for that mode.
    void addTabs(LMTabContainer& s, int n, bool incognito = false) {
        for (int i = 0; i < n; ++i) {
            auto item = LMTabItem::initWithWebID(std::nullopt);
            item->setIncognito(incognito);
            s.addItem(item, false);
        }
        s.setNeedsLayout();
        s.layoutIfNeeded();
    }
};

TEST_F(TabStripTest, AddButtonFollowsTheTabsAndTheStripScrollsOnlyWhenFull) {
    struct Case {
        int tabs;
        bool incognito;
        double addX;
        bool scrolls;
    };
    // Tabs start 195 apart but are 220 wide, so n tabs need n * 195 + 25 points. Four tabs need
    // 805 and the button stands 10 before that end, at 795. Six need 1195, more than the strip
    // has, so the button stops at 1000 - 64 = 936 and the tabs scroll. With no tabs the button is
    // at 0, or at 25 in private mode.
    for (Case c : {Case{0, false, 0, false}, Case{0, true, 25, false}, Case{4, false, 795, false},
                   Case{6, false, 936, true}, Case{6, true, 936, true}}) {
        SCOPED_TRACE(testing::Message() << c.tabs << " tabs" << (c.incognito ? " in private mode" : ""));
        // The mode is set before the strip is laid out: with no tabs there is no item to carry it,
        // so the 25 points of the empty private strip can come only from the manager. It is set
        // back at the end of the round.
        LMIncognitoManager::sharedInstance()->setIncognito(c.incognito);
        auto s = strip(1000);
        addTabs(*s, c.tabs, c.incognito);
        EXPECT_EQ(s->addNewTabButton()->frame(), platform::Rect(c.addX, 0, 64, 36));
        EXPECT_EQ(s->scrollView()->isScrollEnabled(), c.scrolls);
        EXPECT_EQ(s->scrollView()->contentSize().width, c.tabs * 195.0 + 25);
        auto items = s->getTabItems(c.incognito);
        for (int i = 0; i < c.tabs; ++i) EXPECT_EQ(items[i]->tab()->frame(), platform::Rect(i * 195.0, 2, 220, 34));
        // A strip that scrolls shades its right end (and its left end in private mode), not its first tab.
        const platform::Rect scroll = s->scrollView()->frame();
        // With no tabs the case says nothing about whether the shadows show; their frames are
        // still checked below.
        if (c.tabs > 0) {
            EXPECT_EQ(s->rightShadow()->isHidden(), !c.scrolls);
            EXPECT_EQ(s->leftShadow()->isHidden(), !(c.scrolls && c.incognito));
        }
        EXPECT_EQ(s->rightShadow()->frame(), platform::Rect(scroll.maxX() - 34, 0, 39, 35));
        EXPECT_EQ(s->leftShadow()->frame(), platform::Rect(scroll.origin.x, 0, 20, 35));
        LMIncognitoManager::sharedInstance()->setIncognito(false);
    }
}

TEST_F(TabStripTest, AStripScrolledToItsEndStaysAtItsEndWhenWiderOrShorter) {
    // Twelve tabs in a 700-point strip scrolled to the last one: the scroll view is 646 wide, the content
    // 2365, so the offset is 1719.
    struct Case {
        const char* change;
        double width;
        int closed;
        double offset;
    };
    // Each offset is the new content width less the new scroll view width, which is the strip's
    // width less 54. At 1000 wide: 2365 - 946 = 1419. With eleven tabs left: 2170 - 646 = 1524.
    // With nine left: 1780 - 646 = 1134. An offset left at 1719 would show empty space after the
    // last tab.
    for (Case c : {Case{"turned to landscape", 1000, 0, 2365 - 946.0}, Case{"last tab closed", 700, 1, 2170 - 646.0},
                   Case{"three tabs closed", 700, 3, 1780 - 646.0}}) {
        SCOPED_TRACE(c.change);
        auto s = strip(700);
        addTabs(*s, 12);
        s->setScrollViewOffset({1719, 0}, false);
        s->setFrame(platform::Rect(0, 0, c.width, 36));
        // The list is asked for again in each round, so back() is the last tab still there and not
        // one already removed.
        for (int i = 0; i < c.closed; ++i) s->removeItem(s->getTabItems(false).back());
        advance(1.0);
        s->layoutIfNeeded();
        EXPECT_EQ(s->scrollView()->contentOffset().x, c.offset);
        // Even nine tabs overfill the strip, so in each case the button stays at the right edge.
        EXPECT_EQ(s->addNewTabButton()->frame().x(), c.width - 64);
    }
}

TEST_F(TabStripTest, ATabWhoseStartIsScrolledOutShowsNoCloseButton) {
    // Twelve tabs in a 700-point strip: scrolled to the end (offset 1719) tab 8 (at 1560) shows only its
    // right end, tab 9 (at 1755) starts inside the strip. Scrolled a little back, tab 8's title shows again;
    // turned wider, the strip ends at offset 1419 and tab 7 (at 1365) is the one cut.
    auto s = strip(700);
    addTabs(*s, 12);
    auto closeShown = [&] {
        std::vector<int> shown;
        const auto items = s->getTabItems(false);
        for (std::size_t i = 0; i < items.size(); ++i)
            if (!items[i]->tab()->closeButton()->isHidden()) shown.push_back(static_cast<int>(i));
        return shown;
    };
    struct Case {
        const char* where;
        double offset, width;
        std::vector<int> shown;
    };
    // Being cut is not enough to lose the button: at offset 1585 tab 8 has lost its first 25
    // points and keeps it, while at 1719 it has lost 159 of its 220 and does not. The last case
    // asks for 1719 in a strip that ends at 1419, so it also needs the offset to be brought back;
    // at 1719 tab 8 would be missing from the list.
    for (const Case& c : {Case{"at the start", 0, 700, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
                          Case{"at the end", 1719, 700, {9, 10, 11}},
                          Case{"tab 8's title in view", 1560 + 25, 700, {8, 9, 10, 11}},
                          Case{"turned wider", 1719, 1000, {8, 9, 10, 11}}}) {
        SCOPED_TRACE(c.where);
        s->setFrame(platform::Rect(0, 0, c.width, 36));
        s->setScrollViewOffset({c.offset, 0}, false);
        s->setNeedsLayout();
        s->layoutIfNeeded();
        EXPECT_EQ(closeShown(), c.shown);
    }
    // Scrolled by a drag's steps (the scroll view's own offset), the buttons follow at once.
    s->setFrame(platform::Rect(0, 0, 700, 36));
    s->layoutIfNeeded();
    // This goes past setScrollViewOffset() and asks for no layout of the strip, so the buttons
    // have to follow the scroll view's own movement.
    s->scrollView()->setContentOffset({1719, 0}, true);
    advance(1.0);
    EXPECT_EQ(closeShown(), (std::vector<int>{9, 10, 11}));
}

TEST_F(TabStripTest, TabsAddedBetweenLayoutsTakeTheRightShadowToTheStripsEnd) {
    auto s = strip(700);
    s->layoutIfNeeded();
    // addItem() is called directly because addTabs() would end with a layout, and the point is
    // that the shadow is right without one. The scroll view is 646 wide, so the shadow starts at
    // 612.
    for (int i = 0; i < 12; ++i) s->addItem(LMTabItem::initWithWebID(std::nullopt), false);
    EXPECT_FALSE(s->rightShadow()->isHidden());
    EXPECT_EQ(s->rightShadow()->frame(), platform::Rect(646 - 34, 0, 39, 35));
}

TEST_F(TabStripTest, BadgeShowsTheCountUpTo99) {
    auto badge = LMTabBadge::create();
    struct Case {
        unsigned count;
        const char* text;
    };
    // 99 is the last count written out and 100 the first that is shortened. The badge itself can
    // show "0"; it is the tab that hides its badge at zero, as checked below.
    for (Case c : {Case{0, "0"}, Case{99, "99"}, Case{100, "99+"}, Case{12345, "99+"}}) {
        badge->display(c.count);
        EXPECT_EQ(badge->label()->text(), c.text);
    }
    auto item = LMTabItem::initWithWebID(std::nullopt);
    item->setBadge(3);
    EXPECT_FALSE(item->tab()->badge()->isHidden());
    item->setBadge(0);
    EXPECT_TRUE(item->tab()->badge()->isHidden());
}

TEST_F(TabStripTest, TheSwitchIsZeroWideWithoutPrivateTabsAndTheReopenButtonFollowsTheStack) {
    openWindow();
    auto bar = controller->mainView()->topContainer()->tabbar();
    bar->layoutIfNeeded();
    EXPECT_EQ(bar->incognitoSwitchButton()->frame().width(), 0);
    EXPECT_TRUE(bar->incognitoSwitchButtonVerticalLine()->isHidden());
    // While the switch has no width, the reopen button takes the right end of the 768-point bar,
    // the place the switch gets once a private tab exists.
    EXPECT_EQ(bar->recoverButton()->frame(), platform::Rect(768 - 44, 2, 44, 36));
    EXPECT_FALSE(bar->recoverButton()->isEnabled());

    platform::UserDefaults::standardUserDefaults()->setInteger(5, kTabNewtabRule);
    auto web = LMWebHost::sharedInstance()->openNewWeb(*platform::URL::URLWithString("about:x"), true);
    auto item = LMTabHost::sharedInstance()->itemWithID(web->ID());
    // The address is set on the item itself, so the closed tab has a web address although its page
    // was opened at about:x.
    item->setUrl(platform::URL::URLWithString("http://closed/"));
    LMTabHost::sharedInstance()->closeTab(item);
    EXPECT_TRUE(bar->recoverButton()->isEnabled());
    // The only entry goes back into the strip and leaves the stack empty, so the button is
    // disabled again.
    LMTabHost::sharedInstance()->revertLastClosedTab();
    EXPECT_FALSE(bar->recoverButton()->isEnabled());

    LMIncognitoManager::sharedInstance()->setIncognito(true);
    bar->setNeedsLayout();
    bar->layoutIfNeeded();
    EXPECT_EQ(bar->incognitoSwitchButton()->frame().width(), 0);  // still no private tab
    LMTabHost::sharedInstance()->addIncognitoBlankTab();
    bar->setNeedsLayout();
    bar->layoutIfNeeded();
    EXPECT_EQ(bar->incognitoSwitchButton()->frame(), platform::Rect(768 - 44, 0, 44, 36));
    EXPECT_FALSE(bar->incognitoSwitchButtonVerticalLine()->isHidden());
}

TEST_F(TabStripTest, DraggingATabPastHalfItsNeighbourSwapsThemAndSaves) {
    openWindow();
    platform::UserDefaults::standardUserDefaults()->setInteger(5, kTabNewtabRule);
    auto tabs = LMTabHost::sharedInstance();
    auto webs = LMWebHost::sharedInstance();
    for (const char* address : {"http://first/", "http://second/"}) {
        auto web = webs->openNewWeb(*platform::URL::URLWithString("about:x"), true);
        tabs->itemWithID(web->ID())->setUrl(platform::URL::URLWithString(address));
    }
    auto before = tabs->getTabItems(false);
    ASSERT_EQ(before.size(), 3u);
    window->layoutIfNeeded();
    // Saves set off by opening the tabs get time to finish before the count is read; one arriving
    // later would pass for the drag's own.
    advance(2);
    int writes = tabs->writeCount();
    // The second tab (x 195 in the strip, y 2) is held, then moved right by more than half a tab.
    platform::Point start{195 + 110, 20 + 20};
    window->injectTouch(1, platform::TouchPhase::Began, start);
    advance(0.6);
    // Six steps of 25 make 150 points: more than half of a tab's 220, less than the 195 between
    // two tabs, so the held tab passes one neighbour.
    for (int step = 1; step <= 6; ++step)
        window->injectTouch(1, platform::TouchPhase::Moved, {start.x + step * 25.0, start.y});
    window->injectTouch(1, platform::TouchPhase::Ended, {start.x + 150, start.y});
    advance(1.0);
    auto after = tabs->getTabItems(false);
    // The items themselves are compared, so the two have changed places and were not replaced by
    // new ones.
    EXPECT_EQ(after[1], before[2]);
    EXPECT_EQ(after[2], before[1]);
    EXPECT_GT(tabs->writeCount(), writes);
    EXPECT_FALSE(tabs->tabContainer()->draggedItem());
}

TEST_F(TabStripTest, EachModeKeepsItsScrollPositionAndThePrivacyTipShowsOnce) {
    openWindow();
    platform::UserDefaults::standardUserDefaults()->setInteger(5, kTabNewtabRule);
    for (int i = 0; i < 6; ++i) LMWebHost::sharedInstance()->openNewWeb(*platform::URL::URLWithString("about:x"), true);
    auto strip = LMTabHost::sharedInstance()->tabContainer();
    strip->layoutIfNeeded();
    // Seven tabs need 1390 points, so 300 lies between the strip's start and its end and cannot be
    // reached by merely keeping to either.
    strip->setScrollViewOffset({300, 0}, false);
    // Private mode is switched on before its first tab is added: the tip's balloon ends up under the switch
    // the new tab makes show, not at the bar's edge where the switch was before it had a width.
    LMIncognitoManager::sharedInstance()->setIncognito(true);
    ASSERT_TRUE(LMTabBar::incognitoTip());
    LMTabHost::sharedInstance()->addIncognitoBlankTab();
    auto bar = controller->mainView()->topContainer()->tabbar();
    bar->layoutIfNeeded();
    platform::Rect switchFrame = bar->incognitoSwitchButton()->frame();
    ASSERT_GT(switchFrame.width(), 0);
    // The balloon is the tip's last subview. Its top right corner has to meet the middle of the
    // switch.
    platform::Rect balloon = LMTabBar::incognitoTip()->subviews().back()->frame();
    EXPECT_EQ(balloon.maxX(), switchFrame.midX());
    EXPECT_EQ(balloon.y(), switchFrame.midY());
    LMTabBar::dismissIncognitoSwitchButtonTip();
    LMIncognitoManager::sharedInstance()->setIncognito(false);
    // One private tab is only 220 wide and could not hold an offset of 300, so the normal mode's
    // position must have been kept apart while private mode was on.
    EXPECT_EQ(strip->scrollView()->contentOffset().x, 300);
    LMIncognitoManager::sharedInstance()->setIncognito(true);
    EXPECT_FALSE(LMTabBar::incognitoTip());
}

}  // namespace

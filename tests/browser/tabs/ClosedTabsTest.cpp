// Closed tabs come back from the reopen button's long press, newest first; the list's cuts of titles and
// addresses; the restore tip bar's answers; the tab rules section.
#include <gtest/gtest.h>

#include "browser/tabs/LMRevertTabsListTableViewCell.h"
#include "browser/tabs/LMRevertTabsPopover.h"
#include "browser/tabs/LMRevertTabsViewController.h"
#include "browser/tabs/LMTabBar.h"
#include "browser/tabs/LMTabBecomeActiveRuleSettingSection.h"
#include "browser/tabs/LMTabItem.h"
#include "browser/tabs/LMTabRestoreTipBar.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/NavigationController.h"
#include "tests/browser/tabs/BrowserFixture.h"
#include "tests/fakes/FakeHTTPServer.h"

using namespace browser;

namespace {

// The search goes depth first: the view itself is tried, then each subview's whole subtree in
// order, and the first LMTabBar found wins. It returns null when the tree holds none. The root
// must not be null, because its subviews are read as soon as the cast fails.
std::shared_ptr<LMTabBar> findTabBar(const std::shared_ptr<platform::View>& root) {
    if (auto bar = std::dynamic_pointer_cast<LMTabBar>(root)) return bar;
    for (const auto& sub : root->subviews())
        if (auto bar = findTabBar(sub)) return bar;
    return nullptr;
}

// Tests put entries into the closed list with openAndClose, bring the list up with
// longPressReopenButton, then read it through list() and rows(). The window, tab host and page
// host are the program's own; only the web server is a fake.
class ClosedTabsTest : public BrowserFixture {
protected:
    // The one route answers each page these tests ask for and makes its title from the path, so
    // "/B" comes back titled "B" and a tab can be recognised by its title alone.
    void SetUp() override {
        BrowserFixture::SetUp();
        server.route("/", [](const fakes::HTTPRequest& request) {
            std::string title = request.path.substr(1);
            return fakes::HTTPResponse::text(200, "<html><head><title>" + title + "</title></head><body>x</body></html>",
                                             "text/html; charset=utf-8");
        });
        openWindow();
    }
    // The assertion ends only this helper, not the test that called it, so a page that never loads
    // shows up again later as a missing row.
    void openAndClose(const std::string& title) {
        auto web = LMWebHost::sharedInstance()->openNewWeb(*platform::URL::URLWithString(server.url("/" + title)), true);
        // The tab is closed only after its title has arrived, because rows() later tells the
        // closed tabs apart by title.
        ASSERT_TRUE(runUntil([&] { return web->title() == title; }, kPageLoadSeconds));
        auto tabs = LMTabHost::sharedInstance();
        tabs->closeTab(tabs->itemWithID(web->ID()));
    }
    // Holds a finger on the reopen button until the long press is recognised.
    void longPressReopenButton() {
        // The bar is looked up on each press, and the button's centre is converted from its own
        // coordinates to the window's, since touches are injected into the window.
        auto bar = findTabBar(window);
        ASSERT_TRUE(bar);
        const auto& button = bar->recoverButton();
        platform::Point centre = button->convertPointToView(
            platform::Point{button->bounds().width() / 2, button->bounds().height() / 2}, nullptr);
        window->injectTouch(7, platform::TouchPhase::Began, centre);
        // The finger stays down for a second of advanced time between Began and Ended; without
        // that gap the touch would be a plain tap.
        advance(1.0);
        window->injectTouch(7, platform::TouchPhase::Ended, centre);
    }
    // Gives null when no popover is up, when its content is not a navigation controller, or when
    // another screen is on top.
    std::shared_ptr<LMRevertTabsViewController> list() {
        auto popover = LMRevertTabsPopover::sharedInstance()->popover();
        if (!popover) return nullptr;
        auto navigation = std::dynamic_pointer_cast<platform::NavigationController>(popover->contentViewController());
        return navigation ? std::dynamic_pointer_cast<LMRevertTabsViewController>(navigation->topViewController()) : nullptr;
    }
    // The rows are built by asking the list's data source directly, so rows outside the visible
    // part of the table count too. With no list on screen the result is empty, the same as for a
    // list without rows.
    std::vector<std::string> rows() {
        std::vector<std::string> titles;
        auto screen = list();
        if (!screen) return titles;
        auto table = screen->tableView();
        for (long r = 0; r < screen->tableViewNumberOfRowsInSection(*table, 0); ++r) {
            auto cell = std::dynamic_pointer_cast<LMRevertTabsListTableViewCell>(
                screen->tableViewCellForRowAtIndexPath(*table, platform::IndexPath{0, r}));
            // A cell of another type or without a tab item becomes "?", so a broken row makes the
            // comparison fail instead of vanishing from it.
            titles.push_back(cell && cell->tabItem() ? cell->tabItem()->title() : "?");
        }
        return titles;
    }
    // As a fixture member it is destroyed only after TearDown has hidden and released the window.
    fakes::FakeHTTPServer server;
};

TEST_F(ClosedTabsTest, ALongPressListsClosedTabsNewestFirstAndPickingOneReopensIt) {
    for (const char* title : {"A", "B", "C"}) openAndClose(title);
    longPressReopenButton();
    auto popover = LMRevertTabsPopover::sharedInstance()->popover();
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->popoverContentSize().height, 300);
    // The tabs were closed in the order A, B, C, so newest first puts C in row 0, B in row 1 and A
    // in row 2.
    EXPECT_EQ(rows(), (std::vector<std::string>{"C", "B", "A"}));

    // A second long press while it is up opens no other.
    longPressReopenButton();
    EXPECT_EQ(LMRevertTabsPopover::sharedInstance()->popover(), popover);

    auto screen = list();
    std::size_t pages = LMWebHost::sharedInstance()->webs().size();
    // Row 1 is B. Picking it must add one page, take B out of the list and leave the popover up
    // with C and A.
    screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), platform::IndexPath{0, 1});
    ASSERT_EQ(LMWebHost::sharedInstance()->webs().size(), pages + 1);
    // The address is compared through the page's target, so the check needs no wait for the
    // reopened page to load.
    EXPECT_EQ(LMWebHost::sharedInstance()->visibleWeb()->interestedUrl().targetUrl->absoluteString(), server.url("/B"));
    EXPECT_EQ(rows(), (std::vector<std::string>{"C", "A"}));
    EXPECT_TRUE(popover->isPopoverVisible());

    popover->dismissPopoverWithCallbackAnimated(false);
    // Dismissal is given a second to complete before the shared popover is expected to be gone.
    advance(1.0);
    EXPECT_FALSE(LMRevertTabsPopover::sharedInstance()->popover());
}

TEST_F(ClosedTabsTest, FiveClosedTabsMakeATallerList) {
    for (const char* title : {"1", "2", "3", "4", "5"}) openAndClose(title);
    longPressReopenButton();
    ASSERT_TRUE(LMRevertTabsPopover::sharedInstance()->popover());
    // Three closed tabs gave a height of 300, five give 550.
    EXPECT_EQ(LMRevertTabsPopover::sharedInstance()->popover()->popoverContentSize().height, 550);
}

TEST(RevertTabsCellTest, TitlesAndAddressesAreCutAtTheirLimits) {
    struct Case {
        std::size_t length, limit, shown;
        bool cut;
    };
    // A text is cut once its length reaches the limit, not only when it passes it. With limit 19,
    // 18 characters stay whole, while 19 become the first 17 plus three dots, 20 in all. Limit 31
    // works alike: 31 characters become 29 plus the dots, 32 in all.
    const Case cases[] = {{18, 19, 18, false}, {19, 19, 20, true}, {30, 31, 30, false}, {31, 31, 32, true}};
    for (const Case& c : cases) {
        std::string text(c.length, 'x');
        std::string shown = LMRevertTabsListTableViewCell::shortened(text, c.limit);
        EXPECT_EQ(shown.size(), c.shown) << c.length;
        // The size test comes first because subtracting 3 from a shorter unsigned size would wrap
        // round and make substr throw.
        EXPECT_EQ(shown.size() >= 3 && shown.substr(shown.size() - 3) == "...", c.cut) << c.length;
    }
    // Length is counted in characters, not in UTF-8 bytes: this text has 20 characters of three
    // bytes each, and 17 whole ones remain before the dots.
    EXPECT_EQ(LMRevertTabsListTableViewCell::shortened("标签页标签页标签页标签页标签页标签页标签", 19),
              "标签页标签页标签页标签页标签页标签...");
}

// Each answer is stored as one text holding both the button and the never flag, so a single
// comparison checks kind, flag and order.
class TipBarRecorder : public LMTabRestoreTipBarDelegate {
public:
    std::vector<std::string> answers;
    void tipBarOnRestore(LMTabRestoreTipBar&, bool never) override { answers.push_back(never ? "restore never" : "restore"); }
    void tipBarOnClose(LMTabRestoreTipBar&, bool never) override { answers.push_back(never ? "close never" : "close"); }
};

// The never-remind button is its picture alone, so the picture carries the words beside its check box in
// both states: a box with nothing after it tells a person nothing.
TEST_F(ClosedTabsTest, TheNeverRemindButtonShowsItsWordsBesideTheCheckBox) {
    auto bar = LMTabRestoreTipBar::create(platform::Rect(0, 0, 768, 40));
    bar->layoutIfNeeded();
    const auto& button = bar->neverRemindButton();
    EXPECT_EQ(button->frame().size, platform::Size(105, 32));
    for (bool selected : {false, true}) {
        // A click toggles the choice, so it is sent only when the bar is not yet in the wanted
        // state; the loop works whichever state the bar starts in.
        if (bar->neverRemind() != selected) bar->onNeverRemindButtonClicked();
        auto image = button->imageForState(platform::ControlStateNormal);
        ASSERT_TRUE(image) << selected;
        EXPECT_EQ(image->size(), platform::Size(105, 32)) << selected;
        // Dark ink right of the check box: the words.
        int ink = 0;
        // The first column scales with the picture: 30 of 105 points is pixel 30 at a width of 105
        // and pixel 60 at a width of 210, so the check holds at any screen scale.
        for (int y = 0; y < image->pixelHeight(); ++y)
            for (int x = image->pixelWidth() * 30 / 105; x < image->pixelWidth(); ++x) {
                const platform::Color c = image->pixelAt(x, y);
                if (c.alpha() > 0.5 && c.red() < 0.5) ++ink;
            }
        EXPECT_GT(ink, 50) << selected;
    }
}

TEST_F(ClosedTabsTest, TheTipBarSendsItsNeverRemindChoiceWithEitherAnswer) {
    auto bar = LMTabRestoreTipBar::create(platform::Rect(0, 0, 768, 40));
    auto recorder = std::make_shared<TipBarRecorder>();
    bar->setDelegate(recorder);
    bar->layoutIfNeeded();
    // A group 272 wide is centred in 768, which puts its left edge at 248. The button starts 202
    // further on, at 450, and its width of 70 ends exactly at the group's right edge.
    EXPECT_EQ(bar->restoreButton()->frame(), platform::Rect((768 - 272) / 2 + 202, 4, 70, 32));
    // Two clicks cancel each other, so the restore goes out without the flag; the third click
    // turns it on for the close.
    bar->onNeverRemindButtonClicked();
    bar->onNeverRemindButtonClicked();
    bar->restoreButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    bar->onNeverRemindButtonClicked();
    bar->closeButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_EQ(recorder->answers, (std::vector<std::string>{"restore", "close never"}));

    // The tab host makes a never-remind restore the rule from the next start on, and the starter tab
    // gives way to the restored tabs.
    auto tabs = LMTabHost::sharedInstance();
    auto starter = tabs->currentTabItem();
    ASSERT_TRUE(starter);
    // The identifier is taken before the restore, since the starter's item is expected to leave
    // the host during it.
    std::string starterID = starter->ID();
    tabs->tipBarOnRestore(*bar, true);
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults()->integerForKey(kTabRestoreRule), 7);
    EXPECT_FALSE(tabs->itemWithID(starterID));
}

}  // namespace

namespace {

TEST_F(ClosedTabsTest, TheTabRulesSectionStoresTheValueOfTheChosenText) {
    auto section = std::make_shared<LMTabBecomeActiveRuleSettingSection>();
    EXPECT_EQ(section->priority(), 600);
    auto defaults = platform::UserDefaults::standardUserDefaults();
    auto chooser = LMMultiValueSelectionViewController::create();
    struct Case {
        const char* text;
        const char* key;
        int value;
    };
    // The chosen text alone decides both the key and the value, as no row is passed along. Each
    // case therefore belongs to a different key.
    const Case cases[] = {{"前次浏览标签页", kTabBecomeActiveRule, 2}, {"每次询问", kTabRestoreRule, 6},
                          {"所有标签页右侧", kTabNewtabRule, 5}};
    for (const Case& c : cases) {
        section->LMSelectValueControllerDidSelectString(*chooser, c.text);
        EXPECT_EQ(defaults->integerForKey(c.key), c.value) << c.text;
    }
    // An unknown text must change nothing: the restore rule still holds the 6 from the second case
    // above.
    section->LMSelectValueControllerDidSelectString(*chooser, "no such choice");
    EXPECT_EQ(defaults->integerForKey(kTabRestoreRule), 6);

    auto cell = section->createCellForRow(2);
    section->didShowCell(*cell, 2);
    EXPECT_EQ(cell->textLabel()->text(), "关闭标签页时激活");
    // The detail text reads back the stored rule, here the 2 written by the first case, so this
    // check depends on the loop having run.
    EXPECT_EQ(cell->detailTextLabel()->text(), "前次浏览标签页");
    EXPECT_EQ(LMTabBecomeActiveRuleSettingSection::choiceTexts(0),
              (std::vector<std::string>{"每次询问", "默认恢复", "默认不恢复"}));
}

}  // namespace

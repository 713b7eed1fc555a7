// The settings screen, its sections and the "more" grid with its cells, on the browser's window.
#include <gtest/gtest.h>

#include <functional>

#include "browser/addressbar/LMSearchEnginesManager.h"
#include "browser/addressbar/LMToolBar.h"
#include "browser/settings/LMLinkOpenStyleSettingsSection.h"
#include "browser/settings/LMSettingGridCells.h"
#include "browser/settings/LMSettingGridViewManager.h"
#include "browser/settings/LMSettingManagerLockScreen.h"
#include "browser/settings/LMSettingsSections.h"
#include "browser/settings/LMSettingsViewController.h"
#include "browser/settings/UserPlanTableViewController.h"
#include "browser/shell/LMContainerView.h"
#include "browser/shell/LMMainView.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/tabs/LMIncognitoManager.h"
#include "browser/tabs/LMTabBecomeActiveRuleSettingSection.h"
#include "browser/tabs/LMTabItem.h"
#include "browser/tabs/LMTabHost.h"
#include "browser/tabs/LMUIWebView.h"
#include "browser/tabs/LMWebHelper.h"
#include "browser/tabs/LMWebHost.h"
#include "browser/tabs/LMWebView.h"
#include "browser/tabs/LMViewPluginProtocol.h"
#include "browser/uikit/LMPopupableNavigationController.h"
#include "kit/ImageCache.h"
#include "platform/base/Format.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/HTTPCookieStorage.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TextView.h"
#include "tests/browser/tabs/BrowserFixture.h"
#include "tests/browser/tabs/HistoryStoreProbe.h"

using namespace browser;

namespace {

// Helpers shared by the tests of the settings screen and the grid. Most tests here open the window
// first, because that start-up is what registers the real sections and cells; a few clear the
// section list or leave the window closed to work with their own.
class SettingsTest : public BrowserFixture {
protected:
    static std::shared_ptr<platform::UserDefaults> defaults() {
        return platform::UserDefaults::standardUserDefaults();
    }
    // A screen as the grid makes it, with its view loaded.
    static std::shared_ptr<LMSettingsViewController> screen() {
        auto controller = LMSettingsViewController::create();
        controller->view();
        return controller;
    }
    // Asks the screen directly, as its table would, so no layout is needed. The position of a
    // title in the result is its section number, which later tests use to build the index path of
    // a row.
    static std::vector<std::string> headings(LMSettingsViewController& screen) {
        std::vector<std::string> titles;
        auto& table = *screen.tableView();
        for (long s = 0; s < screen.numberOfSectionsInTableView(table); ++s)
            titles.push_back(screen.tableViewTitleForHeaderInSection(table, s));
        return titles;
    }
    // Today's usage count of a module's control (its first item).
    static std::int64_t countedToday(const char* module, int control) {
        // The counts are nested by day, module, control and item. The control is looked up as two
        // digits, so 5 becomes "05" and 14 stays "14". Tests compare the value before and after an
        // action, because earlier actions of the same day may already have been counted.
        auto statistics = browser::ModuleOperationStatistics::getInstance();
        return statistics->rootStatisticsDict()[browser::ModuleOperationStatistics::todayKey()][module]
                                               [platform::stringWithFormat("%02d", control)]["00"]
            .integerValue();
    }
    template <class Section>
    static std::shared_ptr<Section> registered() {
        // Returns the first registered section of the wanted class, or null when there is none, so
        // callers assert the result before using it.
        for (const auto& s : LMSettingsViewController::sections())
            if (auto found = std::dynamic_pointer_cast<Section>(s)) return found;
        return nullptr;
    }
    // The detail text a section shows in its row.
    static std::string detailOf(LMSettingsSectionProtocol& section, long row = 0) {
        // Follows the two steps of a row coming on screen: the cell is created, then the section
        // is told that it is shown, and the text is read after both. A cell without a detail label
        // gives an empty string.
        auto cell = section.createCellForRow(row);
        section.didShowCell(*cell, row);
        return cell->detailTextLabel() ? cell->detailTextLabel()->text() : std::string();
    }
};

// A section reduced to what the ordering needs: a priority to sort by and a title by which the
// result can be read.
class PrioritySection : public LMSettingsSection {
public:
    PrioritySection(long priority, std::string title) : _priority(priority), _title(std::move(title)) {}
    long priority() const override { return _priority; }
    std::string title() override { return _title; }

private:
    long _priority;
    std::string _title;
};

TEST_F(SettingsTest, SectionsAppearByPriorityAndALateOneOnTheNextScreen) {
    LMSettingsViewController::sections().clear();
    // Added as 500, 100, 300, the sections must come back as 100, 300, 500, which reads a, b, c.
    for (auto [p, t] : {std::pair{500L, "c"}, {100L, "a"}, {300L, "b"}})
        LMSettingsViewController::addSection(std::make_shared<PrioritySection>(p, t));
    auto first = screen();
    EXPECT_EQ(headings(*first), (std::vector<std::string>{"a", "b", "c"}));
    LMSettingsViewController::addSection(std::make_shared<PrioritySection>(200, "late"));
    // The first screen keeps the sections it had when its view was loaded, so it still has three
    // headings. A screen made afterwards puts the late one, with priority 200, between 100 and
    // 300.
    EXPECT_EQ(headings(*first).size(), 3u);
    EXPECT_EQ(headings(*screen()), (std::vector<std::string>{"a", "late", "b", "c"}));
}

// Notes the row it was told about and whether its table still showed a row selected at that moment.
class RowSection : public LMSettingsSection {
public:
    long countOfRows() override { return 2; }
    std::shared_ptr<platform::TableViewCell> createCellForRow(long row) override {
        return platform::TableViewCell::create(platform::TableViewCellStyle::Default, reusableCellIDForRow(row));
    }
    void didSelectRow(long row, const std::shared_ptr<platform::NavigationController>&) override {
        selected = row;
        auto table = tableView();
        selectedWhenActing = table && table->indexPathForSelectedRow().has_value();
    }
    // Both start values are ones the test must see changed: -1 is no valid row, and true would
    // fail the check for deselection if didSelectRow were not called at all.
    long selected = -1;
    bool selectedWhenActing = true;
};

TEST_F(SettingsTest, ARowTapIsDeselectedBeforeItsSectionActs) {
    LMSettingsViewController::sections().clear();
    auto section = std::make_shared<RowSection>();
    LMSettingsViewController::addSection(section);
    auto shown = screen();
    shown->view()->setFrame(platform::Rect(0, 0, 540, 620));
    auto table = shown->tableView();
    table->reloadData();
    table->layoutIfNeeded();
    platform::IndexPath row = platform::IndexPath::indexPathForRow(1, 0);
    // Selects the row in code, which leaves the table as a tap does. The delegate method is then
    // called by hand, and the assertion in between makes sure there is a selection to take away.
    table->selectRowAtIndexPath(row, false, platform::TableViewScrollPosition::None);
    ASSERT_TRUE(table->indexPathForSelectedRow());
    shown->tableViewDidSelectRowAtIndexPath(*table, row);
    EXPECT_EQ(section->selected, 1);
    EXPECT_FALSE(section->selectedWhenActing);
    EXPECT_FALSE(table->indexPathForSelectedRow());
}

TEST_F(SettingsTest, StartUpRegistersTheSectionsAndTheGridCellsInOrder) {
    openWindow();
    ASSERT_TRUE(controller->demoRan());
    std::vector<long> priorities;
    auto shown = screen();
    for (const auto& s : LMSettingsViewController::sections()) priorities.push_back(s->priority());
    // Two sections share priority 200 and both stay in the list, so an equal priority does not
    // replace an earlier section. Counting from 0, index 6 is the one with priority 600, whose
    // heading is checked next.
    EXPECT_EQ(priorities, (std::vector<long>{100, 200, 200, 300, 400, 500, 600, 699, 700}));
    EXPECT_EQ(headings(*shown)[6], "标签页规则");
    EXPECT_TRUE(registered<LMTabBecomeActiveRuleSettingSection>());

    auto cells = LMSettingGridViewManager::sharedInstance()->getAllGridViewCell();
    ASSERT_EQ(cells.size(), 6u);
    EXPECT_TRUE(std::dynamic_pointer_cast<LMSettingViewLockScreen>(cells[0]));
    EXPECT_TRUE(std::dynamic_pointer_cast<LMSettingViewFullScreen>(cells[1]));
    EXPECT_TRUE(std::dynamic_pointer_cast<LMSettingViewBrightness>(cells[5]));
    EXPECT_EQ(cells[5]->tag(), 3);
    // Only two cells before the plug-in's: the full-screen cell is not the third, nothing changes.
    controller->setFullScreenEnable(false);
    EXPECT_TRUE(cells[1]->isUserInteractionEnabled());
    // Inserting a view at position 0 moves the full-screen cell from index 1 to index 2, the place
    // the controller looks at, and now the same call disables it. The vector was taken before the
    // insertion, so cells[1] still means the full-screen cell.
    LMSettingGridViewManager::sharedInstance()->addGridViewCell(platform::View::create(), 0, 1);
    controller->setFullScreenEnable(false);
    EXPECT_FALSE(cells[1]->isUserInteractionEnabled());
}

// Every row of the screen writes its title in one font: the clearing rows and the ticket switch too.
TEST_F(SettingsTest, EveryRowWritesItsTitleAlike) {
    openWindow();
    auto shown = screen();
    auto& table = *shown->tableView();
    // The first row sets the font that the others are compared with, by name and by size.
    const platform::Font first = shown->tableViewCellForRowAtIndexPath(table, {0, 0})->textLabel()->font();
    int rows = 0;
    for (long s = 0; s < shown->numberOfSectionsInTableView(table); ++s) {
        for (long r = 0; r < shown->tableViewNumberOfRowsInSection(table, s); ++r, ++rows) {
            auto label = shown->tableViewCellForRowAtIndexPath(table, {s, r})->textLabel();
            EXPECT_EQ(label->font().fontName(), first.fontName()) << label->text();
            EXPECT_EQ(label->font().pointSize(), first.pointSize()) << label->text();
        }
    }
    // A screen with no sections would pass the loops without comparing anything; the lower bound
    // rules that out.
    EXPECT_GE(rows, 12);
}

// A plug-in view over the page decides the bars and whether full screen can be switched.
class BarelessPluginView : public platform::View, public LMViewPluginProtocol {
public:
    // Answers no for the tab bar and for the path, and leaves the question about the toolbar to
    // the protocol's default, which is why the toolbar is expected to stay.
    bool shouldShowTabbar() override { return false; }
    bool shouldEnablePathShow() override { return false; }
};

// Takes away both bars, so a layout with this view over the page puts the browser in full screen.
class FullScreenPluginView : public platform::View, public LMViewPluginProtocol {
public:
    bool shouldShowTabbar() override { return false; }
    bool shouldShowToolbar() override { return false; }
};

TEST_F(SettingsTest, ThePagesPluginViewDecidesTheBarsAndTheFullScreenCell) {
    openWindow();
    // Puts a cell in front, as a plug-in would, so that the full-screen cell becomes the third one
    // and can be read as cells[2] below.
    LMSettingGridViewManager::sharedInstance()->addGridViewCell(platform::View::create(), 0, 1);
    auto cells = LMSettingGridViewManager::sharedInstance()->getAllGridViewCell();
    ASSERT_GE(cells.size(), 3u);
    auto web = LMWebHost::sharedInstance()->visibleWeb();
    ASSERT_TRUE(web && web->webView());
    // The page's own view is kept and put back at the end, since the test replaces it twice and
    // clears it once.
    auto previous = web->webView()->accessoryView();
    web->webView()->setAccessoryView(platform::View::make<BarelessPluginView>());
    // Layout is asked for explicitly after each change of the view; the bars and the cell are
    // checked only after it has run.
    LMTabHost::sharedInstance()->updateTabLayout(web);
    EXPECT_TRUE(controller->isTabbarHidden());
    EXPECT_FALSE(controller->isToolbarHidden());
    EXPECT_FALSE(cells[2]->isUserInteractionEnabled());
    web->webView()->setAccessoryView(nullptr);
    LMTabHost::sharedInstance()->updateTabLayout(web);
    EXPECT_FALSE(controller->isTabbarHidden());
    EXPECT_TRUE(cells[2]->isUserInteractionEnabled());

    // A layout that changes no bar still posts the full-screen state once for each bar it sets: the path
    // menu hears full screen on every layout before it is told whether to show.
    controller->setTopbarHidden(true);
    int entered = 0;
    auto center = platform::NotificationCenter::defaultCenter();
    // The observer is added before the view is replaced, so a notification posted by the
    // replacement itself would be counted too and break the total.
    auto observer = center->addObserver(LMViewControllerDiDEnterFullScreenNotification, nullptr,
                                        [&](const platform::Notification&) { ++entered; });
    web->webView()->setAccessoryView(platform::View::make<FullScreenPluginView>());
    LMTabHost::sharedInstance()->updateTabLayout(web);
    LMTabHost::sharedInstance()->updateTabLayout(web);
    // The observer writes to a local counter, and showing the top bar again is not part of the
    // count, so it is removed before that.
    center->removeObserver(observer);
    // Two layouts, each setting the tab bar and the toolbar, give 2 x 2 = 4 notifications,
    // although the second layout changes nothing.
    EXPECT_EQ(entered, 4);
    controller->setTopbarHidden(false);
    web->webView()->setAccessoryView(previous);
}

TEST_F(SettingsTest, GridInsertionAndTheLoginCell) {
    auto grid = LMSettingGridViewManager::sharedInstance();
    auto a = platform::View::create(), b = platform::View::create(), first = platform::View::create(),
         last = platform::View::create();
    grid->addGridViewCell(a, 1);
    // No window is opened here, so the grid starts empty. The calls build it up as a; a, b; first,
    // a, b; and then position 100, far beyond the three cells present, puts last at the end. The
    // third argument becomes the tag of the view.
    grid->addGridViewCell(b, 2);
    grid->addGridViewCell(first, 0, 1);
    grid->addGridViewCell(last, 100, 3);
    EXPECT_EQ(grid->getAllGridViewCell(), (std::vector<std::shared_ptr<platform::View>>{first, a, b, last}));
    EXPECT_EQ(last->tag(), 3);

    // The fixed cells are a list apart from the four just added. It starts with two, and the login
    // cell becomes the third.
    ASSERT_EQ(grid->manager()->cellFixedArray().size(), 2u);
    auto login =
        grid->updatedFixedGridCell(LMSettingGridViewManager::kLoginTag, "in.png", "in_p.png", "Sign in");
    ASSERT_EQ(grid->manager()->cellFixedArray().size(), 3u);
    EXPECT_EQ(grid->manager()->cellFixedArray()[2], login);
    EXPECT_EQ(login->frame().size, (platform::Size{94, 75}));
    auto again =
        grid->updatedFixedGridCell(LMSettingGridViewManager::kLoginTag, "out.png", "out_p.png", "Signed in");
    // The tag decides between adding and updating: a second call with the login tag changes the
    // texts and images of the existing cell and returns that same cell, so the list stays at
    // three.
    EXPECT_EQ(again, login);
    EXPECT_EQ(grid->manager()->cellFixedArray().size(), 3u);
    // The label is found by its place among the subviews, second after the first one added.
    // Another order of subviews would make the cast null and stop the test here.
    auto label = std::dynamic_pointer_cast<platform::Label>(login->subviews()[1]);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "Signed in");
}

TEST_F(SettingsTest, BrightnessDimsFromStartAndIsStoredWhenTheFingerLifts) {
    // Stored before the window opens, because the dimming is applied during start-up from the
    // value found then.
    defaults()->setDouble(0.8, LMSettingViewBrightness::kBrightnessKey);
    openWindow();
    auto cells = LMSettingGridViewManager::sharedInstance()->getAllGridViewCell();
    auto brightness = std::dynamic_pointer_cast<LMSettingViewBrightness>(cells.back());
    ASSERT_TRUE(brightness);
    // The overlay's alpha is one minus the brightness: 0.8 gives 0.2, and 0.5 later gives 0.5. The
    // tolerance covers the rounding of that subtraction.
    EXPECT_NEAR(brightness->alphaView()->alpha(), 0.2, 1e-6);
    // The overlay sits directly on the window and not inside the cell, so it dims the whole
    // browser.
    EXPECT_EQ(brightness->alphaView()->superview().get(), static_cast<platform::View*>(window.get()));
    EXPECT_NEAR(brightness->brightness()->value(), 0.8, 1e-6);

    brightness->brightness()->setValue(0.5);
    brightness->brightness()->sendActionsForControlEvents(platform::ControlEventValueChanged);
    EXPECT_NEAR(brightness->alphaView()->alpha(), 0.5, 1e-6);
    // Moving the slider changes the overlay at once but leaves the stored value at 0.8. Just the
    // end of the touch writes it, and a finger lifted outside the slider counts as an end too.
    EXPECT_NEAR(defaults()->doubleForKey(LMSettingViewBrightness::kBrightnessKey), 0.8, 1e-6);
    brightness->brightness()->sendActionsForControlEvents(platform::ControlEventTouchUpOutside);
    EXPECT_NEAR(defaults()->doubleForKey(LMSettingViewBrightness::kBrightnessKey), 0.5, 1e-6);
}

TEST_F(SettingsTest, AMissingBrightnessIsWrittenAsFull) {
    openWindow();
    // With nothing stored, start-up writes 1.0 itself, which by the rule above means an overlay of
    // alpha 0.
    EXPECT_DOUBLE_EQ(defaults()->doubleForKey(LMSettingViewBrightness::kBrightnessKey), 1.0);
}

TEST_F(SettingsTest, OneTapOnASwitchCellTogglesOnce) {
    openWindow();
    auto lock = LMSettingViewLockScreen::create(platform::Rect(100, 300, 94, 102));
    window->addSubview(lock);
    // The taps below are aimed at the middle of the button and of the label, so both need their
    // final frames first.
    lock->layoutIfNeeded();
    bool before = LMSettingManagerLockScreen::sharedInstance()->isLockScreen();
    platform::Rect button = lock->button()->convertRectToView(lock->button()->bounds(), window.get());
    window->tap(platform::Point{button.midX(), button.midY()});
    // A tap handled by both the button and the cell around it would toggle twice and end where it
    // began, so a changed state proves one toggle.
    EXPECT_NE(LMSettingManagerLockScreen::sharedInstance()->isLockScreen(), before);
    EXPECT_EQ(defaults()->boolForKey("lockscreen"), !before);
    // A tap on the label, outside the button, also toggles once.
    platform::Rect label = lock->label()->convertRectToView(lock->label()->bounds(), window.get());
    window->tap(platform::Point{label.midX(), label.midY()});
    // The second toggle leads back to the state before the test, in which the shared manager is
    // left.
    EXPECT_EQ(LMSettingManagerLockScreen::sharedInstance()->isLockScreen(), before);
    lock->removeFromSuperview();
}

TEST_F(SettingsTest, ThePrivacyCellSwitchesPrivateModeAndIsRegisteredNowhere) {
    openWindow();
    auto incognito = LMIncognitoManager::sharedInstance();
    auto privacy = incognito->privacySettingView();
    ASSERT_TRUE(privacy);
    for (const auto& cell : LMSettingGridViewManager::sharedInstance()->getAllGridViewCell())
        EXPECT_FALSE(std::dynamic_pointer_cast<LMSettingViewPrivacy>(cell));
    EXPECT_EQ(privacy->label()->text(), "无痕模式");
    // Both images must exist, otherwise the comparisons below could match one null with another.
    ASSERT_TRUE(privacy->offImage() && privacy->highlightedImage());
    EXPECT_EQ(privacy->button()->imageForState(platform::ControlStateNormal), privacy->offImage());
    // Laid out like the action cells: the button across the cell, the label in the bottom 40 points.
    privacy->setFrame(platform::Rect(100, 300, 94, 102));
    window->addSubview(privacy);
    privacy->layoutIfNeeded();
    // In a cell 102 high the label starts at 102 - 40 = 62. The button runs from 5 to 67 and so
    // reaches 5 points into the label's area.
    EXPECT_EQ(privacy->button()->frame(), platform::Rect(0, 5, 94, 62));
    EXPECT_EQ(privacy->label()->frame(), platform::Rect(0, 62, 94, 40));

    // The test needs private mode to be off: the first tap is expected to turn it on and the
    // second to turn it off again, with the button's normal image following both times.
    ASSERT_FALSE(incognito->incognito());
    platform::Rect button = privacy->button()->convertRectToView(privacy->button()->bounds(), window.get());
    window->tap(platform::Point{button.midX(), button.midY()});
    EXPECT_TRUE(incognito->incognito());
    EXPECT_EQ(privacy->button()->imageForState(platform::ControlStateNormal), privacy->highlightedImage());
    window->tap(platform::Point{button.midX(), button.midY()});
    EXPECT_FALSE(incognito->incognito());
    EXPECT_EQ(privacy->button()->imageForState(platform::ControlStateNormal), privacy->offImage());
    privacy->removeFromSuperview();
}

TEST_F(SettingsTest, UnlockingTheOrientationTurnsTheInterfaceToTheDevice) {
    openWindow();
    auto app = platform::Application::sharedApplication();
    auto device = platform::Device::currentDevice();
    auto manager = LMSettingManagerLockScreen::sharedInstance();
    // Makes sure the lock is on, whatever state the shared manager was in before.
    if (!manager->isLockScreen()) manager->setLockScreen(true);
    controller->didBecameActive();  // the lock holds from the application's activation on
    ASSERT_TRUE(controller->orientationLocked());
    ASSERT_EQ(app->statusBarOrientation(), platform::InterfaceOrientation::Portrait);
    // The device turns while the lock holds, so device and interface now disagree. That difference
    // is what unlocking has to make up for.
    device->setOrientation(platform::DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(app->statusBarOrientation(), platform::InterfaceOrientation::Portrait);  // locked
    auto lock = LMSettingViewLockScreen::create(platform::Rect(100, 300, 94, 102));
    lock->onClick();
    EXPECT_FALSE(manager->isLockScreen());
    // The interface turns as a result of the unlocking alone; the device does not move again
    // between the click and this check.
    EXPECT_NE(app->statusBarOrientation(), platform::InterfaceOrientation::Portrait);
    // The device is shared by the whole process, so it is turned back, and the clock moves on to
    // let the interface follow.
    device->setOrientation(platform::DeviceOrientation::Portrait);
    advance(1);
}

TEST_F(SettingsTest, AStoredLockStartsLockedToTheDevicesOrientation) {
    defaults()->setBool(true, "lockscreen");
    auto device = platform::Device::currentDevice();
    for (auto orientation : {platform::DeviceOrientation::Portrait, platform::DeviceOrientation::LandscapeLeft,
                             platform::DeviceOrientation::LandscapeRight}) {
        SCOPED_TRACE(static_cast<int>(orientation));
        device->setOrientation(orientation);
        // A manager of its own is built in each round instead of using the shared one, because the
        // stored flag and the device's orientation are read during construction. The orientation
        // therefore has to be set before this line.
        LMSettingManagerLockScreen lock;
        EXPECT_TRUE(lock.isLockScreen());
        EXPECT_EQ(lock.fixedOrientation(), static_cast<int>(orientation));
    }
}

TEST_F(SettingsTest, ClearingAlertsActOnlyWhenConfirmed) {
    openWindow();
    auto host = LMWebHost::sharedInstance();
    LMHistoryItem visit;
    visit.href = "http://kept.example/";
    visit.title = "Kept";
    host->addHistory(visit);
    auto history = LMSettingViewHistory::create();
    history->onClick();
    ASSERT_TRUE(history->alert());
    // The button press is passed straight to the alert's delegate method. Cancel comes first, so
    // the visit still present afterwards shows that asking alone deletes nothing.
    history->alertViewClickedButtonAtIndex(*history->alert(), history->alert()->cancelButtonIndex());
    EXPECT_EQ(storedHistory().size(), 1u);
    history->alertViewClickedButtonAtIndex(*history->alert(), history->alert()->firstOtherButtonIndex());
    EXPECT_TRUE(storedHistory().empty());

    auto closeAll = LMSettingViewCloseAllTabs::create();
    closeAll->onClick();
    // A copy of the text is kept, because the next click puts up an alert again and its message is
    // to be compared with this one.
    std::string normal = closeAll->alert()->message();
    // The new incognito tab cell switches to incognito tabs and adds one.
    LMSettingViewNewIncognitoTab::create()->onClick();
    // The message for closing all tabs depends on which kind of tabs is in front, so the test
    // first makes sure that an incognito tab was really added.
    ASSERT_TRUE(LMTabHost::sharedInstance()->haveIncognitoTabs());
    closeAll->onClick();
    EXPECT_NE(closeAll->alert()->message(), normal);
}

TEST_F(SettingsTest, LinkOpenChoicesAndTheOlderSetting) {
    LMLinkOpenStyleSettingsSection section;
    // The four values 0 to 3 are turned into their texts and back, since a choice comes back from
    // the list as text and must lead to the same number.
    for (int value = 0; value <= 3; ++value)
        EXPECT_EQ(LMLinkOpenStyleSettingsSection::valueForText(
                      *LMLinkOpenStyleSettingsSection::textForValue(value)),
                  value);
    // The two directions treat the unknown differently: a text that is not in the list becomes
    // value 0, while a value without a text, such as 9, gives an empty optional.
    EXPECT_EQ(LMLinkOpenStyleSettingsSection::valueForText("unknown"), 0);
    EXPECT_FALSE(LMLinkOpenStyleSettingsSection::textForValue(9));

    // An empty optional means that the key is absent, which is different from a stored NO.
    struct Old {
        std::optional<bool> current, background;
        std::optional<long long> stored;
    };
    // One flag alone decides: current tab gives 1, background gives 3. Both or neither give 0. If
    // the flag for the current tab is missing, nothing is written, even though the background flag
    // is set.
    const Old cases[] = {
        {true, false, 1},
        {false, true, 3},
        {true, true, 0},
        {false, false, 0},
        {std::nullopt, true, std::nullopt},
    };
    for (const auto& c : cases) {
        auto d = defaults();
        // The new key is removed together with the two old ones, so that a value written by one
        // case cannot be taken for the result of the next.
        for (const char* key : {"KeyOpenUrlInCurTab", "KeyOpenUrlInBackground", kLinkOpenBehaviourKey})
            d->removeObjectForKey(key);
        if (c.current) d->setBool(*c.current, "KeyOpenUrlInCurTab");
        if (c.background) d->setBool(*c.background, "KeyOpenUrlInBackground");
        LMLinkOpenStyleSettingsSection::upgradeOpenStyleFromOldeVersionApp();
        platform::Value stored = d->objectForKey(kLinkOpenBehaviourKey);
        // A null value is turned into an empty optional first, because reading it as an integer
        // would hide the difference between nothing stored and a stored 0.
        EXPECT_EQ(stored.isNull() ? std::nullopt : std::optional<long long>(stored.integerValue()), c.stored);
    }
}

// A choice made in a value list shows in its row on the open screen, and Done writes the settings out at once.
TEST_F(SettingsTest, AChoiceShowsInItsRowAndDoneWritesTheSettingsOut) {
    openWindow();
    // Stored before the screen is made, so the row starts with the text of value 1 and a change to
    // 3 can be seen.
    defaults()->setInteger(1, kLinkOpenBehaviourKey);
    auto shown = screen();
    shown->view()->setFrame(platform::Rect(0, 0, 540, 620));
    auto navigation = platform::NavigationController::create(shown);
    auto table = shown->tableView();
    table->reloadData();
    table->layoutIfNeeded();
    auto titles = headings(*shown);
    auto group = std::find(titles.begin(), titles.end(),
                           platform::Bundle::mainBundle()->localizedStringForKey("KLSettingMsg_MultiTab_Settings"));
    ASSERT_NE(group, titles.end());
    // The position of the heading is the section number. Finding it by its text keeps the test
    // independent of how many groups come before it.
    const platform::IndexPath row{static_cast<long>(group - titles.begin()), 0};
    // Reads the cell the table is showing and not a newly created one, since the point is that the
    // open screen is updated. It gives an empty string when the row has no cell or no detail
    // label.
    auto shownDetail = [&] {
        auto cell = table->cellForRowAtIndexPath(row);
        return cell && cell->detailTextLabel() ? cell->detailTextLabel()->text() : std::string();
    };
    ASSERT_EQ(shownDetail(), *LMLinkOpenStyleSettingsSection::textForValue(1));

    shown->tableViewDidSelectRowAtIndexPath(*table, row);
    auto chooser = std::dynamic_pointer_cast<LMMultiValueSelectionViewController>(navigation->topViewController());
    ASSERT_TRUE(chooser);
    // The third entry of the list, index 2, is the text of value 3: the order of the list is not
    // the order of the stored numbers.
    ASSERT_EQ(chooser->valueList()[2], *LMLinkOpenStyleSettingsSection::textForValue(3));
    chooser->tableViewDidSelectRowAtIndexPath(*chooser->tableView(), {0, 2});
    // Time for the chooser to close and the settings screen to return before the row is read
    // again.
    advance(0.5);
    table->layoutIfNeeded();
    EXPECT_EQ(shownDetail(), *LMLinkOpenStyleSettingsSection::textForValue(3));

    // Looks into the file on disk; -1 means that there is no file yet.
    auto written = [] {
        auto file = platform::PropertyList::readFile(platform::UserDefaults::standardUserDefaults()->path());
        return file ? (*file)[kLinkOpenBehaviourKey].integerValue() : -1;
    };
    defaults()->setInteger(2, kLinkOpenBehaviourKey);
    // The new value is so far in memory alone. If it were already in the file, the check after
    // Done would prove nothing.
    ASSERT_NE(written(), 2);
    shown->navigationItem()->rightBarButtonItem()->sendAction();
    EXPECT_EQ(written(), 2);
}

TEST_F(SettingsTest, ChoicesFromTheValueListsAreStoredAndApplied) {
    openWindow();
    auto navigation = platform::NavigationController::create(screen());
    // This list is never shown. It merely fills the delegate method's first argument, and the
    // choice itself arrives as text.
    auto list = LMMultiValueSelectionViewController::create();

    auto link = registered<LMLinkOpenStyleSettingsSection>();
    ASSERT_TRUE(link);
    link->LMSelectValueControllerDidSelectString(*list, *LMLinkOpenStyleSettingsSection::textForValue(3));
    EXPECT_EQ(defaults()->integerForKey(kLinkOpenBehaviourKey), 3);
    EXPECT_EQ(detailOf(*link), *LMLinkOpenStyleSettingsSection::textForValue(3));

    auto ua = registered<LMUASettingsSection>();
    ASSERT_TRUE(ua);
    // Adds a background page, so the user agent is checked on more than the page in front. Pages
    // that have no web view yet are skipped in the loop.
    LMWebHost::sharedInstance()->openNewWeb(*platform::URL::URLWithString("about:blank"), false);
    // Each user agent chosen is stored, applied to every page and counted under its own control.
    defaults()->setBool(true, browser::kUserAgreeUserExperienceProgramKey);
    auto counted = [](int control) { return countedToday("108", control); };
    // Each entry holds the row in the list, the mode stored for it and the control it is counted
    // under, which is 12 plus the mode: 2 gives 14, 1 gives 13 and 0 gives 12. Mode 0 comes last
    // and is what the test leaves behind.
    const struct {
        std::size_t row;
        long long mode;
        int control;
    } uaChoices[] = {{2, 2, 14}, {1, 1, 13}, {0, 0, 12}};
    for (const auto& c : uaChoices) {
        SCOPED_TRACE(c.row);
        ua->didSelectRow(0, navigation);
        auto uaList =
            std::dynamic_pointer_cast<LMUAValueSelectionViewController>(navigation->topViewController());
        ASSERT_TRUE(uaList);
        // Read after the list has been opened, so the difference of one belongs to the choice and
        // not to opening the row.
        long long before = counted(c.control);
        ua->LMSelectValueControllerDidSelectString(*uaList, uaList->valueList()[c.row]);
        EXPECT_EQ(defaults()->integerForKey(kUAOnlineModeKey), c.mode);
        EXPECT_EQ(counted(c.control), before + 1);
        for (const auto& web : LMWebHost::sharedInstance()->webs())
            if (web->uiWebView()) {
                EXPECT_EQ(web->uiWebView()->userAgent(), LMWeb::userAgentForMode(static_cast<unsigned>(c.mode)));
            }
    }

    // Another engine chosen here is what typed words search.
    auto engines = LMSearchEnginesManager::sharedInstance();
    auto search = registered<LMSearchEngineSettingsSection>();
    ASSERT_TRUE(search);
    auto sites = engines->searchEngineListForSites();
    ASSERT_GE(sites.size(), 2u);
    // Picks an engine that is not the current one: normally the second, or the first if the second
    // is already in use. Choosing the current engine again would pass without any change.
    auto other = sites[1] == engines->currentSearchEngine() ? sites[0] : sites[1];
    search->LMSelectValueControllerDidSelectString(*list, *LMSearchEnginesManager::nameForEngine(other));
    EXPECT_EQ(engines->currentSearchEngine(), other);
    EXPECT_EQ(detailOf(*search), *LMSearchEnginesManager::nameForEngine(other));
}

// The tab rules group of the screen: each row's chooser stores its rule, the row shows the choice, and the
// tab host follows the rules at once.
TEST_F(SettingsTest, TheTabRulesGroupSetsTheRulesTheTabsFollow) {
    openWindow();
    auto shown = screen();
    auto navigation = platform::NavigationController::create(shown);
    auto& table = *shown->tableView();
    auto titles = headings(*shown);
    auto group = std::find(titles.begin(), titles.end(), "标签页规则");
    ASSERT_NE(group, titles.end());
    const long section = group - titles.begin();
    ASSERT_EQ(shown->tableViewNumberOfRowsInSection(table, section), 3);

    struct Case {
        long row;
        const char* title;
        std::vector<std::string> choices;
        std::size_t chosen;
        const char* key;
        long long value;
    };
    // The stored number is not the position in the list: the third choice for restoring is stored
    // as 8 and the first choice for the position of new tabs as 3, while the second choice for
    // closing happens to be stored as 1.
    const Case cases[] = {
        {0, "标签页恢复", {"每次询问", "默认恢复", "默认不恢复"}, 2, kTabRestoreRule, 8},
        {1, "新打开的标签页位置", {"当前标签页左侧", "当前标签页右侧", "所有标签页右侧"}, 0, kTabNewtabRule, 3},
        {2, "关闭标签页时激活", {"左侧标签页", "右侧标签页", "前次浏览标签页"}, 1, kTabBecomeActiveRule, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The row is tapped through the screen, which pushes the chooser on the navigation
        // controller; the chooser is then tapped the same way, so the whole path from row to
        // stored rule is used.
        shown->tableViewDidSelectRowAtIndexPath(table, {section, c.row});
        auto chooser = std::dynamic_pointer_cast<LMMultiValueSelectionViewController>(navigation->topViewController());
        ASSERT_TRUE(chooser);
        EXPECT_EQ(chooser->valueList(), c.choices);
        chooser->tableViewDidSelectRowAtIndexPath(*chooser->tableView(), {0, static_cast<long>(c.chosen)});
        advance(0.5);
        EXPECT_EQ(defaults()->integerForKey(c.key), c.value);
        // The chooser has closed itself after the choice. The next round depends on it, as it
        // opens its own chooser from the settings screen.
        EXPECT_EQ(navigation->topViewController(), shown);
        // The cell is asked for anew, so its detail text is made from the rule just stored.
        auto cell = shown->tableViewCellForRowAtIndexPath(table, {section, c.row});
        EXPECT_EQ(cell->textLabel()->text(), c.title);
        EXPECT_EQ(cell->detailTextLabel()->text(), c.choices[c.chosen]);
    }

    // New tabs open left of the current one; closing the current tab shows its right neighbour.
    auto tabs = LMTabHost::sharedInstance();
    // The tab opened with the window is given a title, so that its place in the order can be read
    // like that of the others.
    auto starter = tabs->currentTabItem();
    ASSERT_TRUE(starter);
    starter->setTitle("starter");
    for (const char* address : {"about:a", "about:b", "about:c"}) {
        // Each page is shown at once and becomes the current tab, so the next one opens to its
        // left: a, starter; then b, a, starter; then c, b, a, starter.
        auto web = LMWebHost::sharedInstance()->openNewWeb(*platform::URL::URLWithString(address), true);
        tabs->itemWithID(web->ID())->setTitle(address);
    }
    std::vector<std::string> order;
    for (const auto& item : tabs->getTabItems(false)) order.push_back(item->title());
    EXPECT_EQ(order, (std::vector<std::string>{"about:c", "about:b", "about:a", "starter"}));
    // Index 1 is about:b. With the rule for the right neighbour its closing must bring about:a to
    // the front, while the left neighbour would have been about:c.
    tabs->showTab(tabs->getTabItems(false)[1]);
    tabs->closeTab(tabs->currentTabItem());
    ASSERT_TRUE(tabs->currentTabItem());
    EXPECT_EQ(tabs->currentTabItem()->title(), "about:a");
}

// Each clearing row asks first, counts its tap under its own control and clears only on the second button.
TEST_F(SettingsTest, PrivacyRowsAskFirstAndClearOnlyWhenConfirmed) {
    openWindow();
    // Set before a count is read: the tests here that compare usage counts do so with the user's
    // agreement stored.
    defaults()->setBool(true, browser::kUserAgreeUserExperienceProgramKey);
    auto privacy = registered<LMPrivacyProtectionSettingsSection>();
    ASSERT_TRUE(privacy);
    auto application = platform::Application::sharedApplication();
    auto text = [](const char* key) { return platform::Bundle::mainBundle()->localizedStringForKey(key); };
    auto cookies = platform::HTTPCookieStorage::sharedHTTPCookieStorage();
    auto cookie = platform::HTTPCookie::cookieWithProperties(platform::Value::dictionary(
        {{"Name", "a"}, {"Value", "1"}, {"Domain", "example.com"}, {"Path", "/"}}));
    ASSERT_TRUE(cookie);
    cookies->setCookie(*cookie);
    LMHistoryItem visit;
    visit.href = "http://kept.example/";
    visit.title = "Kept";
    LMWebHost::sharedInstance()->addHistory(visit);
    // The section lives on in the static list, so clearings are counted from its present number
    // and not from 0.
    const int cachesBefore = privacy->clearingsStarted();

    struct Row {
        long row;
        std::string title;
        const char* message;
        std::function<bool()> cleared;
    };
    // Only the history alert has a title; the other two are expected with an empty one. Clearing
    // the caches goes on after the button press, so that row is judged by the number of clearings
    // started and not by what is left on disk.
    const Row rows[] = {
        {0, text("KLCommonMsg_OruLumora"), "KLSettingMsg_Clear_History", [&] { return storedHistory().empty(); }},
        {1, "", "KLSettingMsg_Clear_Cookies", [&] { return cookies->cookies().empty(); }},
        {2, "", "KLSettingMsg_Clear_Cache", [&] { return privacy->clearingsStarted() == cachesBefore + 1; }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.message);
        // A row is counted under its number plus one, so rows 0, 1 and 2 use controls 1, 2 and 3.
        const std::int64_t counted = countedToday("108", static_cast<int>(r.row) + 1);
        // No navigation controller is passed: these rows put up an alert and do not push a screen.
        privacy->didSelectRow(r.row, nullptr);
        // The tap is counted before an answer is given, so a cancelled request counts as well.
        EXPECT_EQ(countedToday("108", static_cast<int>(r.row) + 1), counted + 1);
        auto alert = privacy->alert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), r.title);
        EXPECT_EQ(alert->message(), text(r.message));
        // The same alert gets both answers in turn. After cancel the data must still be there, and
        // only then does the second button remove it.
        privacy->alertViewClickedButtonAtIndex(*alert, alert->cancelButtonIndex());
        EXPECT_FALSE(r.cleared());
        privacy->alertViewClickedButtonAtIndex(*alert, alert->firstOtherButtonIndex());
        EXPECT_TRUE(r.cleared());
    }
    // The cache clearing started by the last row is still running and blocks touches. The test
    // waits for its end, then gives the overlay time to go, so that neither reaches into the next
    // test.
    ASSERT_TRUE(runUntil([&] { return !application->isIgnoringInteractionEvents(); }, 10));
    advance(0.3);
}

TEST_F(SettingsTest, CachesAreClearedOnceAtATimeAndTheOverlayGoesAfter) {
    openWindow();
    auto privacy = registered<LMPrivacyProtectionSettingsSection>();
    ASSERT_TRUE(privacy);
    auto application = platform::Application::sharedApplication();
    // A downloaded picture on disk goes with the caches.
    auto& pictures = kit::ImageCache::shared();
    // The image cache is shared by the process and this provider holds a pointer to the fixture.
    // It must be taken out again before the test ends, or a later lookup would call into a
    // destroyed object.
    pictures.setDiskFolderProvider([this] { return home() + "/ImageCache"; });
    auto bytes = platform::Image::blank(2, 2)->pngData();
    pictures.store("http://127.0.0.1/p.png", platform::Image::imageWithData(bytes), &bytes);
    const std::string picture = pictures.diskPathForKey("http://127.0.0.1/p.png");
    ASSERT_TRUE(platform::FileManager::defaultManager()->fileExistsAtPath(picture));
    // Counted before the clearing starts; the number of views on the window tells whether the busy
    // overlay is there.
    std::size_t views = window->subviews().size();
    privacy->clearAllCache("");
    EXPECT_GT(window->subviews().size(), views);  // the busy overlay
    // The second request comes while the first is still running and is ignored, so the number of
    // clearings started stays at 1.
    privacy->clearAllCache("");
    EXPECT_EQ(privacy->clearingsStarted(), 1);
    // Touches are blocked for as long as the clearing lasts, so their return marks its end. Only
    // then can the picture's file be expected to be gone.
    ASSERT_TRUE(runUntil([&] { return !application->isIgnoringInteractionEvents(); }, 10));
    EXPECT_FALSE(platform::FileManager::defaultManager()->fileExistsAtPath(picture));
    pictures.setDiskFolderProvider(nullptr);
    // The overlay outlasts the clearing a little, so the clock moves on before the views are
    // counted again.
    advance(0.3);
    EXPECT_EQ(window->subviews().size(), views);
    // The block on a second request ends with the first clearing: a new one now starts and the
    // count becomes 2.
    privacy->clearAllCache("");
    EXPECT_EQ(privacy->clearingsStarted(), 2);
    ASSERT_TRUE(runUntil([&] { return !application->isIgnoringInteractionEvents(); }, 10));
    advance(0.3);
}

TEST_F(SettingsTest, CookiesAndHelpAndTheTicketSwitch) {
    auto store = platform::HTTPCookieStorage::sharedHTTPCookieStorage();
    auto cookie = platform::HTTPCookie::cookieWithProperties(platform::Value::dictionary(
        {{"Name", "a"}, {"Value", "1"}, {"Domain", "example.com"}, {"Path", "/"}}));
    ASSERT_TRUE(cookie);
    store->setCookie(*cookie);
    LMPrivacyProtectionSettingsSection::clearAllCookies();
    EXPECT_TRUE(store->cookies().empty());

    // The help and privacy pages are on the browser's own site; no stored default moves them elsewhere.
    defaults()->setString("elsewhere.test", "LMProductSiteHost");
    EXPECT_EQ(LMAboutSettingsSection::productSite(), "http://www.kesu.com");
    // The version goes into the address as three digits without dots, with a missing third part
    // written as 0: 3.7 becomes 370 and 3.7.1 becomes 371.
    EXPECT_EQ(LMAboutSettingsSection::helpAddress("3.7"), "http://www.kesu.com/help/ipad.html?v=ipad370");
    EXPECT_EQ(LMAboutSettingsSection::helpAddress("3.7.1"), "http://www.kesu.com/help/ipad.html?v=ipad371");

    // Creating the section is what writes the default. An absent key would also read as false, so
    // the second check makes sure that a NO was really stored.
    LMPluginsSettingsSection plugins;
    EXPECT_FALSE(defaults()->boolForKey(kRefreshTicketsPluginKey));
    EXPECT_FALSE(defaults()->objectForKey(kRefreshTicketsPluginKey).isNull());
}

// Each choice of the about list is counted under its own control and shows its own screen or page.
TEST_F(SettingsTest, AboutChoicesAreCountedAndShowTheirScreens) {
    openWindow();
    defaults()->setBool(true, browser::kUserAgreeUserExperienceProgramKey);
    auto about = registered<LMAboutSettingsSection>();
    ASSERT_TRUE(about);
    auto shown = screen();
    auto navigation = platform::NavigationController::create(shown);
    auto text = [](const char* key) { return platform::Bundle::mainBundle()->localizedStringForKey(key); };
    struct Choice {
        const char* key;
        int control;
        std::function<bool(const std::shared_ptr<platform::ViewController>&)> shows;
    };
    // The agreement and the plan are recognised by the class of their screen. For the version it
    // is enough that some screen other than the list is on top.
    const Choice choices[] = {
        {"KLCommonMsg_User_Agreement", 5,
         [](const auto& top) { return std::dynamic_pointer_cast<UserAgreementViewController>(top) != nullptr; }},
        {"KLSettingMsg_User_Improve", 6,
         [](const auto& top) { return std::dynamic_pointer_cast<UserPlanTableViewController>(top) != nullptr; }},
        {"KLCommonMsg_Version", 8,
         [](const auto& top) { return top && !std::dynamic_pointer_cast<LMMultiValueSelectionViewController>(top); }},
    };
    for (const Choice& c : choices) {
        SCOPED_TRACE(c.key);
        about->didSelectRow(0, navigation);
        auto list = std::dynamic_pointer_cast<LMMultiValueSelectionViewController>(navigation->topViewController());
        ASSERT_TRUE(list);
        // Taken once the list is open, so that opening the row does not enter the difference.
        const std::int64_t counted = countedToday("108", c.control);
        about->LMSelectValueControllerDidSelectString(*list, text(c.key));
        advance(0.5);
        EXPECT_EQ(countedToday("108", c.control), counted + 1);
        EXPECT_TRUE(c.shows(navigation->topViewController()));
        // Back to the settings screen, so that the next round pushes its own list and does not
        // find the screen of this one on top.
        navigation->popToRootViewControllerAnimated(false);
    }

    // The privacy policy opens as a new page that is shown at once.
    about->didSelectRow(0, navigation);
    auto list = std::dynamic_pointer_cast<LMMultiValueSelectionViewController>(navigation->topViewController());
    ASSERT_TRUE(list);
    auto host = LMWebHost::sharedInstance();
    // A copy of the page list, not a reference, so it still holds the old pages after the new one
    // has been added.
    const auto before = host->webs();
    const std::int64_t counted = countedToday("108", 10);
    about->LMSelectValueControllerDidSelectString(*list, text("KLSettingMsg_User_Privacy"));
    EXPECT_EQ(countedToday("108", 10), counted + 1);
    ASSERT_EQ(host->webs().size(), before.size() + 1);
    // The visible page is not among the old ones, so the page just opened is the one in front.
    EXPECT_TRUE(std::find(before.begin(), before.end(), host->visibleWeb()) == before.end());
}

TEST_F(SettingsTest, TheRatingRowAndTheFeedbackCellUseTheBrowsersOwnAddresses) {
    openWindow();
    auto rating = registered<LMGiveAppCommentSection>();
    ASSERT_TRUE(rating);
    auto application = platform::Application::sharedApplication();
    const std::size_t before = application->openedURLs().size();
    const std::size_t pages = LMWebHost::sharedInstance()->webs().size();
    rating->didSelectRow(0, nullptr);
    // The rating address is handed to the system and not loaded as a page: the list of opened URLs
    // grows by one while the number of pages stays the same.
    ASSERT_EQ(application->openedURLs().size(), before + 1);
    EXPECT_EQ(application->openedURLs().back(), LMWebHelper::appRatingUrl()->absoluteString());
    EXPECT_NE(application->openedURLs().back().find("id=520310612"), std::string::npos);
    EXPECT_EQ(LMWebHost::sharedInstance()->webs().size(), pages);

    // A stored default under this key must have no effect: the address is still the one the helper
    // class gives.
    defaults()->setString("http://127.0.0.1:1/elsewhere", "LMFeedbackUrl");
    EXPECT_EQ(LMSettingGridViewManager::feedbackUrl(), LMWebHelper::feedbackUrl()->absoluteString());
}

}  // namespace

namespace {

TEST_F(SettingsTest, ThePlanScreenStartsJoinedAndStoresTheSwitch) {
    auto plan = browser::UserPlanTableViewController::create(platform::TableViewStyle::Grouped, false);
    plan->view()->setFrame(platform::Rect(0, 0, 540, 620));
    auto table = plan->tableView();
    table->reloadData();
    table->layoutIfNeeded();
    // The switch is made together with the cell of its row, so that cell has to be asked for
    // before switchButton can be used.
    plan->tableViewCellForRowAtIndexPath(*table, platform::IndexPath::indexPathForRow(0, 0));
    ASSERT_TRUE(plan->switchButton());
    EXPECT_TRUE(plan->switchButton()->isOn());
    // Nothing was stored before, so the value on is written by the screen itself and is not just
    // shown.
    EXPECT_TRUE(defaults()->boolForKey(browser::kUserAgreeUserExperienceProgramKey));
    // The switch is placed from the right edge: in a table 540 wide its x is 540 - 130 = 410.
    EXPECT_DOUBLE_EQ(plan->switchButton()->frame().x(), table->bounds().width() - 130);
    EXPECT_DOUBLE_EQ(plan->switchButton()->frame().y(), 10);
    plan->switchButton()->setOn(false);
    plan->switchButton()->sendActionsForControlEvents(platform::ControlEventValueChanged);
    EXPECT_FALSE(defaults()->boolForKey(browser::kUserAgreeUserExperienceProgramKey));
    browser::UserPlanTableViewController::upgradeUserPlanSetting();
    // The upgrade step must respect a refusal: it finds a stored NO and leaves it as it is.
    EXPECT_FALSE(defaults()->boolForKey(browser::kUserAgreeUserExperienceProgramKey));
    EXPECT_EQ(browser::UserPlanTableViewController::packageText("no such text"), "");
}

// The agreement's one row and the plan's text row hold the package's texts, read only, in rows of their
// set heights; neither screen takes taps on rows or scrolls.
TEST_F(SettingsTest, TheAgreementAndPlanTextsShowInTheirRows) {
    auto agreement = browser::UserAgreementViewController::create(platform::TableViewStyle::Grouped);
    auto plan = browser::UserPlanTableViewController::create(platform::TableViewStyle::Grouped, false);
    // What differs between the two screens. The plan has its text in section 1, because its switch
    // row takes section 0. The text is 10 points lower than its row, 5 above and 5 below: 520
    // gives 510 and 440 gives 430.
    const struct {
        std::shared_ptr<browser::LMPopupableTableViewController> screen;
        long sections;
        platform::IndexPath textRow;
        double rowHeight, textHeight;
        const char* text;
    } screens[] = {{agreement, 1, platform::IndexPath::indexPathForRow(0, 0), 520, 510, "LicenceAgreement"},
                   {plan, 2, platform::IndexPath::indexPathForRow(0, 1), 440, 430, "UserExperiencePlan"}};
    for (const auto& c : screens) {
        SCOPED_TRACE(c.text);
        c.screen->view()->setFrame(platform::Rect(0, 0, 540, 620));
        auto table = c.screen->tableView();
        EXPECT_FALSE(table->allowsSelection());
        EXPECT_FALSE(table->isScrollEnabled());
        EXPECT_EQ(c.screen->numberOfSectionsInTableView(*table), c.sections);
        EXPECT_EQ(c.screen->tableViewHeightForRowAtIndexPath(*table, c.textRow), c.rowHeight);
        auto cell = c.screen->tableViewCellForRowAtIndexPath(*table, c.textRow);
        std::shared_ptr<platform::TextView> text;
        // The text view has no accessor, so it is looked for by class among the views of the cell.
        for (const auto& sub : cell->contentView()->subviews())
            if (auto view = std::dynamic_pointer_cast<platform::TextView>(sub)) text = view;
        ASSERT_TRUE(text);
        // The margin is 35 points on both sides: in a table 540 wide the text is 540 - 70 = 470
        // wide.
        EXPECT_EQ(text->frame(), platform::Rect(35, 5, table->bounds().width() - 70, c.textHeight));
        EXPECT_FALSE(text->isEditable());
        // A missing text is read as an empty string and would equal the empty view in the next
        // comparison, so an empty one is refused first.
        EXPECT_FALSE(text->text().empty());
        EXPECT_EQ(text->text(), browser::UserPlanTableViewController::packageText(c.text));
    }
    EXPECT_EQ(plan->tableViewHeightForRowAtIndexPath(*plan->tableView(), platform::IndexPath::indexPathForRow(0, 0)),
              45);
}

}  // namespace

namespace {

// Every controller whose view is in the tree under `view`.
void controllersUnder(const platform::View& view, std::vector<std::shared_ptr<platform::Responder>>& found) {
    // Adds to the vector without clearing it, a view's own controller before those of its
    // subviews, so callers pass in a new vector for each search.
    if (auto c = view.viewController()) found.push_back(c);
    for (const auto& sub : view.subviews()) controllersUnder(*sub, found);
}

// A tap on a fixed cell of the shown grid is counted once under the cell's control, does the cell's action
// once and closes the grid; each showing of the grid is counted too.
TEST_F(SettingsTest, AFixedCellTapIsCountedActsOnceAndClosesTheGrid) {
    openWindow();
    defaults()->setBool(true, browser::kUserAgreeUserExperienceProgramKey);
    // The grid's counts are kept under module "117". Control 0 counts its showings, the cells have
    // controls of their own.
    auto counted = [](int control) { return countedToday("117", control); };
    auto toolBar = controller->mainView()->topContainer()->toolbar();
    toolBar->layoutIfNeeded();
    auto more = toolBar->moreItem()->button();
    auto grid = LMSettingGridViewManager::sharedInstance();
    // Searches the whole window anew at each call, so it can be asked before and after the
    // settings screen appears.
    auto settingsShown = [&] {
        std::vector<std::shared_ptr<platform::Responder>> found;
        controllersUnder(*window, found);
        for (const auto& c : found)
            if (std::dynamic_pointer_cast<LMSettingsViewController>(c)) return true;
        return false;
    };
    // Feedback opens one new page, settings opens the screen and no page. The order matters: the
    // settings screen is still up at the end of its round, so the feedback round after it would
    // find a screen it must not have.
    const struct {
        long tag;
        int control;
        std::size_t newPages;
        bool settings;
    } cells[] = {{LMSettingGridViewManager::kFeedbackTag, 7, 1, false},
                 {LMSettingGridViewManager::kSettingTag, 6, 0, true}};
    for (const auto& c : cells) {
        SCOPED_TRACE(c.tag);
        const auto shownBefore = counted(0);
        more->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
        advance(0.5);
        // Kept in a local variable, so the same popover can be asked after the tap whether it has
        // closed.
        auto popover = grid->manager()->popoverController();
        ASSERT_TRUE(popover && popover->isPopoverVisible());
        EXPECT_EQ(counted(0), shownBefore + 1);
        std::shared_ptr<platform::View> cell;
        for (const auto& fixed : grid->manager()->cellFixedArray())
            if (fixed->tag() == c.tag) cell = fixed;
        // The cell must be in a window, since its centre is turned into window coordinates for the
        // tap.
        ASSERT_TRUE(cell && cell->window());
        const auto before = counted(c.control);
        const std::size_t pages = LMWebHost::sharedInstance()->webs().size();
        // A real tap at the cell's centre goes through the touch handling, where an action fired
        // twice would show as a count of two or a second page.
        window->tap(cell->convertPointToView(cell->bounds().center(), nullptr));
        advance(0.5);
        EXPECT_EQ(counted(c.control), before + 1);
        EXPECT_EQ(LMWebHost::sharedInstance()->webs().size(), pages + c.newPages);
        EXPECT_FALSE(popover->isPopoverVisible());
        EXPECT_EQ(settingsShown(), c.settings);
    }
}

TEST_F(SettingsTest, TheMoreButtonShowsTheGridAndItsSettingsCellTheScreen) {
    openWindow();
    auto toolBar = controller->mainView()->topContainer()->toolbar();
    toolBar->layoutIfNeeded();
    auto more = toolBar->moreItem()->button();
    more->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    auto grid = LMSettingGridViewManager::sharedInstance();
    ASSERT_TRUE(grid->manager()->popoverController());
    advance(0.5);
    EXPECT_TRUE(grid->manager()->popoverController()->isPopoverVisible());

    // The cell's action is called directly here, as the tap itself is tested above; this test is
    // about the screen that follows.
    grid->onTapGridView(LMSettingGridViewManager::kSettingTag);
    advance(0.5);
    std::vector<std::shared_ptr<platform::Responder>> found;
    controllersUnder(*window, found);
    std::shared_ptr<LMSettingsViewController> settings;
    for (const auto& c : found)
        if (auto s = std::dynamic_pointer_cast<LMSettingsViewController>(c)) settings = s;
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->navigationController()->modalPresentationStyle(),
              platform::ModalPresentationStyle::FormSheet);
    std::vector<long> priorities;
    for (const auto& s : LMSettingsViewController::sections()) priorities.push_back(s->priority());
    // Compared with sorting and not with fixed numbers, so that further sections may be registered
    // without changing this test.
    EXPECT_TRUE(std::is_sorted(priorities.begin(), priorities.end()));

    // Scrolled to its end, the list shows its last row ("帮助") whole inside the sheet and the window.
    auto table = settings->tableView();
    // Scrolls without animation and lays out at once, so the position of the last row is final
    // when it is measured.
    table->setContentOffset(table->maximumContentOffset(), false);
    table->layoutIfNeeded();
    const long lastSection = table->numberOfSections() - 1;
    const platform::IndexPath last{lastSection, table->numberOfRowsInSection(lastSection) - 1};
    // Row and sheet are both converted to the window's coordinates, as their frames belong to
    // different views and could not be compared otherwise.
    const platform::Rect row = table->convertRectToView(table->rectForRowAtIndexPath(last), window.get());
    auto navigation = std::dynamic_pointer_cast<LMPopupableNavigationController>(settings->navigationController());
    ASSERT_TRUE(navigation && navigation->parentPopupViewController());
    auto sheet = navigation->parentPopupViewController()->presentationContainer();
    ASSERT_TRUE(sheet);
    // What the user can see is the part of the sheet that lies inside the window, so a sheet
    // reaching past the window's edge does not count in full.
    const platform::Rect shown =
        sheet->convertRectToView(sheet->bounds(), window.get()).intersection(window->bounds());
    EXPECT_LE(shown.y(), row.y());
    // If the sheet showed points 74 to 694, a last row from 650 to 694 would pass, while one from
    // 656 to 700 would fail with 6 points below.
    EXPECT_GE(shown.maxY(), row.maxY()) << "the last row ends " << row.maxY() - shown.maxY()
                                        << " points below what the sheet shows";
}

}  // namespace

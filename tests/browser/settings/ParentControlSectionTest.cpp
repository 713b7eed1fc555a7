// The parents-control group on the settings screen: its one switch row, what the switch stores (on disk at
// once) and tells, and the row's layout beside the switch.
#include <gtest/gtest.h>

#include <cmath>

#include "browser/settings/LMParentControlSettingsSection.h"
#include "browser/settings/LMSettingsViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "tests/browser/tabs/BrowserFixture.h"

using namespace browser;

namespace {

class ParentControlSectionTest : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        openWindow();
        // Opening the window runs the browser's start-up, which registers its own sections in this
        // static list. They are cleared so that the group under test becomes section 0, where
        // shownRow looks for it.
        LMSettingsViewController::sections().clear();
    }
    void TearDown() override {
        // The observer added by a test writes to a counter on that test's stack, so it must be
        // gone before anything else can post the notification. Using the fixture as owner lets it
        // be removed here even when the test stopped early.
        platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
        // The screen is null when a test ended before shownRow was called.
        if (screen) screen->view()->removeFromSuperview();
        LMSettingsViewController::sections().clear();
        BrowserFixture::TearDown();
    }
    // The settings screen holding only the group, on the window.
    std::shared_ptr<ReaderSwitchableCell> shownRow(double width = 540) {
        // Each call makes a new group and screen and replaces the fields. A second call in one
        // test therefore needs the earlier view removed and the section list cleared first, or the
        // new row would not be the only one.
        section = std::make_shared<LMParentControlSettingsSection>();
        LMSettingsViewController::addSection(section);
        screen = LMSettingsViewController::create();
        screen->view()->setFrame(platform::Rect(0, 0, width, 620));
        window->addSubview(screen->view());
        // The table has a cell to return only after its layout. The cast gives null for a missing
        // cell or one of another class, which the callers check.
        screen->tableView()->layoutIfNeeded();
        return std::dynamic_pointer_cast<ReaderSwitchableCell>(
            screen->tableView()->cellForRowAtIndexPath(platform::IndexPath::indexPathForRow(0, 0)));
    }

    std::shared_ptr<LMParentControlSettingsSection> section;
    std::shared_ptr<LMSettingsViewController> screen;
};

TEST_F(ParentControlSectionTest, OneSwitchRowThatStartsOffWhenNothingIsStored) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // An absent value and a stored NO both read as false, so the absence is checked on its own
    // before the switch is expected to be off.
    ASSERT_TRUE(defaults->objectForKey(kParentsControlModeStateKey).isNull());
    auto row = shownRow();
    ASSERT_TRUE(row);
    EXPECT_EQ(section->priority(), 0);
    EXPECT_EQ(section->countOfRows(), 1);
    EXPECT_EQ(section->reusableCellIDForRow(0), "LMParentControlSettingsSectionCellID");
    EXPECT_EQ(row->reuseIdentifier(), "LMParentControlSettingsSectionCellID");
    EXPECT_EQ(section->title(), "家长控制");
    EXPECT_EQ(row->textLabel()->text(), "只显示适合儿童的频道");
    EXPECT_EQ(row->selectionStyle(), platform::TableViewCellSelectionStyle::None);
    EXPECT_FALSE(row->switchControl()->isOn());

    // A stored YES shows on a new row.
    defaults->setBool(true, kParentsControlModeStateKey);
    // The stored value is read when a cell is created, so a fresh cell is asked for instead of
    // looking at the row already shown.
    EXPECT_TRUE(std::dynamic_pointer_cast<ReaderSwitchableCell>(section->createCellForRow(0))
                    ->switchControl()
                    ->isOn());
}

TEST_F(ParentControlSectionTest, TheSwitchStoresTheModeOnDiskAndTellsOncePerChange) {
    auto row = shownRow();
    ASSERT_TRUE(row);
    int told = 0;
    platform::NotificationCenter::defaultCenter()->addObserver(
        changeParentsControlModeNotification, nullptr,
        [&](const platform::Notification& note) {
            EXPECT_FALSE(note.object);
            ++told;
        },
        this);
    // Reads the settings file itself. The defaults object would return the new value from memory
    // even if nothing had been written. Without a file the result is a null value, which fails the
    // isBool check.
    auto stored = [] {
        auto file = platform::PropertyList::readFile(platform::UserDefaults::standardUserDefaults()->path());
        return file ? (*file)[kParentsControlModeStateKey] : platform::Value();
    };
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        // Setting the switch in code and sending the event by hand together stand for a tap. Two
        // rounds must give exactly two notifications, so a change announced twice would show up as
        // a count above 2.
        row->switchControl()->setOn(on);
        row->switchControl()->sendActionsForControlEvents(platform::ControlEventValueChanged);
        EXPECT_EQ(platform::UserDefaults::standardUserDefaults()->boolForKey(kParentsControlModeStateKey),
                  on);
        // Written out at once, not at the next save.
        EXPECT_TRUE(stored().isBool());
        EXPECT_EQ(stored().boolValue(), on);
    }
    EXPECT_EQ(told, 2);
}

TEST_F(ParentControlSectionTest, LabelsNeverRunUnderTheSwitch) {
    for (double width : {540.0, 320.0}) {
        SCOPED_TRACE(width);
        auto row = shownRow(width);
        ASSERT_TRUE(row);
        row->textLabel()->setText(std::string(40, 'W'));
        row->setNeedsLayout();
        row->layoutIfNeeded();
        const auto content = row->contentView()->bounds();
        const auto toggle = row->switchControl()->frame();
        // The switch keeps 10 points to its right and is moved to a whole point: with content 540
        // wide and a switch 51.5 wide, 540 - 51.5 - 10 = 478.5 becomes 478.
        EXPECT_EQ(toggle.origin.x, std::floor(content.size.width - toggle.size.width - 10));
        EXPECT_EQ(toggle.origin.y, std::floor((content.size.height - toggle.size.height) / 2));
        const auto label = row->textLabel()->frame();
        EXPECT_LE(label.origin.x + label.size.width, toggle.origin.x);
        // Undoes shownRow before the next width, so that the second round again starts with an
        // empty list and no older screen on the window.
        screen->view()->removeFromSuperview();
        LMSettingsViewController::sections().clear();
    }
}

}  // namespace

// The video group of the settings screen: first-launch values, the rows it shows, and what each switch
// stores and tells.
#include <gtest/gtest.h>

#include "browser/settings/LMSettingsViewController.h"
#include "browser/webvideo/LMVideoSettingSection.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "tests/browser/tabs/BrowserFixture.h"

using namespace browser;

namespace {

class VideoSettingSectionTest : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        openWindow();
        LMSettingsViewController::sections().clear();
        section = std::make_shared<LMVideoSettingSection>();
        LMSettingsViewController::addSection(section);
        screen = LMSettingsViewController::create();
        screen->view()->setFrame(platform::Rect(0, 0, 540, 620));
        window->addSubview(screen->view());
        table()->layoutIfNeeded();
        platform::NotificationCenter::defaultCenter()->addObserver(
            ShowOruVideoToolBarChangedNotification, nullptr,
            [this](const platform::Notification&) { ++toolBarChanges; }, this);
    }
    void TearDown() override {
        platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
        screen->view()->removeFromSuperview();
        BrowserFixture::TearDown();
    }
    std::shared_ptr<platform::TableView> table() const { return screen->tableView(); }
    std::shared_ptr<LMVideoSwitchableCell> cell(long row) {
        table()->layoutIfNeeded();
        return std::dynamic_pointer_cast<LMVideoSwitchableCell>(
            table()->cellForRowAtIndexPath(platform::IndexPath::indexPathForRow(row, 0)));
    }
    // Flips a row's switch as a finger would.
    void flip(long row, bool on) {
        auto c = cell(row);
        ASSERT_TRUE(c) << row;
        c->switchControl()->setOn(on);
        c->switchControl()->sendActionsForControlEvents(platform::ControlEventValueChanged);
    }
    static bool stored(const char* key) {
        return platform::UserDefaults::standardUserDefaults()->boolForKey(key);
    }

    std::shared_ptr<LMVideoSettingSection> section;
    std::shared_ptr<LMSettingsViewController> screen;
    int toolBarChanges = 0;
};

TEST_F(VideoSettingSectionTest, FirstLaunchStoresEverySwitchOnAndShowsThreeRows) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    for (const char* key : {kAutoFullscreenPlayVideoKey, kShowOruVideoToolbarKey, kDownloadOnlyByWifiKey}) {
        EXPECT_FALSE(defaults->objectForKey(key).isNull()) << key;
        EXPECT_TRUE(stored(key)) << key;
    }
    EXPECT_EQ(section->priority(), 200);
    EXPECT_EQ(table()->numberOfRowsInSection(0), 3);
    for (long row = 0; row < 3; ++row) {
        auto c = cell(row);
        ASSERT_TRUE(c);
        EXPECT_TRUE(c->switchControl()->isOn());
        EXPECT_FALSE(c->textLabel()->text().empty());
    }
    // A stored NO is kept by a later section, and shown.
    defaults->setBool(false, kAutoFullscreenPlayVideoKey);
    LMVideoSettingSection again;
    EXPECT_FALSE(stored(kAutoFullscreenPlayVideoKey));
    table()->reloadData();
    EXPECT_FALSE(cell(0)->switchControl()->isOn());
    // A row above the third is left as it is.
    auto spare = section->createCellForRow(3);
    spare->textLabel()->setText("spare");
    section->didShowCell(*spare, 3);
    EXPECT_EQ(spare->textLabel()->text(), "spare");
}

TEST_F(VideoSettingSectionTest, EachSwitchStoresItsOwnKey) {
    flip(0, false);
    EXPECT_FALSE(stored(kAutoFullscreenPlayVideoKey));
    EXPECT_TRUE(stored(kShowOruVideoToolbarKey));
    EXPECT_TRUE(stored(kDownloadOnlyByWifiKey));
    flip(2, false);
    EXPECT_FALSE(stored(kDownloadOnlyByWifiKey));
    EXPECT_TRUE(stored(kShowOruVideoToolbarKey));
    EXPECT_EQ(toolBarChanges, 0);
    // A reused cell is stored under the row it shows now: row 0's cell shown for row 2 stores the Wi-Fi key.
    auto reused = section->createCellForRow(0);
    section->didShowCell(*reused, 0);
    section->didShowCell(*reused, 2);
    auto& switchable = dynamic_cast<LMVideoSwitchableCell&>(*reused);
    switchable.switchControl()->setOn(true);
    switchable.switchControl()->sendActionsForControlEvents(platform::ControlEventValueChanged);
    EXPECT_TRUE(stored(kDownloadOnlyByWifiKey));
    EXPECT_FALSE(stored(kAutoFullscreenPlayVideoKey));
    // The row is known by the text the cell shows, also in a cell the section never configured; a text of
    // no row stores nothing.
    auto bare = LMVideoSwitchableCell::create(platform::TableViewCellStyle::Value1, "bare");
    bare->textLabel()->setText(cell(2)->textLabel()->text());
    section->switchableCellSwitchChangedToValue(*bare, false);
    EXPECT_FALSE(stored(kDownloadOnlyByWifiKey));
    bare->textLabel()->setText("another row");
    section->switchableCellSwitchChangedToValue(*bare, true);
    EXPECT_FALSE(stored(kDownloadOnlyByWifiKey));
    EXPECT_FALSE(stored(kAutoFullscreenPlayVideoKey));
}

TEST_F(VideoSettingSectionTest, ToolBarSwitchTellsOncePerChangeAndHidesTheWifiRow) {
    flip(2, false);
    flip(1, false);
    EXPECT_EQ(toolBarChanges, 1);
    EXPECT_FALSE(stored(kShowOruVideoToolbarKey));
    EXPECT_EQ(table()->numberOfRowsInSection(0), 2);
    // The hidden row's value is kept.
    EXPECT_FALSE(stored(kDownloadOnlyByWifiKey));
    // Off again: nothing is told.
    section->switchableCellSwitchChangedToValue(*cell(1), false);
    EXPECT_EQ(toolBarChanges, 1);
    flip(1, true);
    EXPECT_EQ(toolBarChanges, 2);
    EXPECT_EQ(table()->numberOfRowsInSection(0), 3);
}

}  // namespace

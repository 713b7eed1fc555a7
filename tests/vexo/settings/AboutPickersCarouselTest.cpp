// The about pages' rows by device and orientation, the link row, the strings table; the pickers' wheels
// and what they hand back on leaving; the carousel style list.
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextView.h"
#include "tests/vexo/settings/SettingsFixture.h"
#include "vexo/foundation/VXBundle.h"
#include "vexo/foundation/VXText.h"
#include "vexo/settings/VXAboutViewController.h"
#include "vexo/settings/VXAboutViewController_Marlo.h"
#include "vexo/settings/VXFastforwardTimeSetController.h"
#include "vexo/settings/VXSetAnimationTypeViewController.h"
#include "vexo/settings/VXSetMaxDownloadNumController.h"
#include "vexo/uikit/VXImage.h"

using namespace vexo;
using platform::IndexPath;

namespace {
// Changes the reported orientation without rotating a window. In the cases below 1 and 2 are
// upright and 3 and 4 are sideways, the values of the platform's own enumeration.
void turn(int orientation) {
    platform::Application::sharedApplication()->setStatusBarOrientation(
        static_cast<platform::InterfaceOrientation>(orientation));
}

// The callback brings no value, so the delegate reads the time from the picker while it is being
// told. The picker has to be assigned before the screen can leave, or this would go through a null
// pointer.
struct TimeSaver : VXFastforwardTimeSetDelegate {
    std::shared_ptr<VXFastforwardTimeSetController> picker;
    std::vector<int> saved;
    void shouldSaveTime() override { saved.push_back(picker->getTimeSeconds()); }
};

// Here the number comes with the callback, so no link back to the picker is needed.
struct CountSaver : VXSetMaxDownloadNumDelegate {
    std::vector<int> saved;
    void saveMaxDownloadNum(int number) override { saved.push_back(number); }
};
}  // namespace

using AboutTest = SettingsTest;

TEST_F(AboutTest, PaddingAndCopyrightRowsFollowDeviceAndOrientation) {
    struct Case {
        bool phone;
        double scale;
        int orientation;
        int padding;
        int noticeRows;
    };
    // The columns are phone, scale, orientation, empty rows and notice rows. The upright 2x phone
    // has 2 empty rows and a notice of two, so texts() gives 2 + 2 + 1 + 2 = 7 entries.
    const Case cases[] = {{false, 1, 1, 12, 1}, {false, 1, 3, 6, 1}, {true, 2, 1, 2, 2},
                          {true, 2, 4, 0, 1},   {true, 1, 2, 1, 2},  {true, 1, 3, 0, 1}};
    for (const Case& c : cases) {
        // Nothing switches back to the tablet, so the tablet cases have to stand before the phone
        // cases in the list.
        if (c.phone) usePhone(c.scale);
        turn(c.orientation);
        auto about = VXAboutViewController_Marlo::create();
        EXPECT_EQ(about->numberOfPaddingRow(), c.padding) << c.phone << c.orientation;
        const auto rows = about->texts();
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(2 + c.padding + 1 + c.noticeRows));
        // The table starts with the logo, which has no entry in texts(), so table row r shows
        // entry r - 1. The same extra row explains the + 1 in the row count below.
        EXPECT_EQ(rows[static_cast<std::size_t>(about->indexForLink() - 1)].text, VXAboutTexts::siteText());
        EXPECT_EQ(rows[0].text.rfind("版本", 0), 0u);
        EXPECT_EQ(about->tableViewNumberOfRowsInSection(*about->tableView(), 0), long(rows.size()) + 1);
    }
}

// The description row and the settings' row name the product: the package carries its display name, so
// neither starts with a bare colon or ends at "关于".
TEST_F(AboutTest, TheDescriptionStartsWithTheProductsName) {
    const auto name = VXBundle::displayName();
    // Asserted because the name is dereferenced below; without one the test has to stop here.
    ASSERT_TRUE(name && !name->empty()) << "the package names the product";
    const auto rows = VXAboutViewController_Marlo::create()->texts();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[1].text, *name + VXAboutTexts::description());
    EXPECT_NE(rows[1].text.rfind("：", 0), 0u) << rows[1].text;
}

TEST_F(AboutTest, OnlyTheLinkRowClosesTheSettingsAndAsksForTheSite) {
    std::vector<std::string> opened;
    auto token = platform::NotificationCenter::defaultCenter()->addObserver(
        VXNoti_OpenUrl, nullptr, [&](const platform::Notification& n) {
            if (auto url = n.objectAs<std::string>()) opened.push_back(*url);
        });
    auto root = platform::ViewController::create();
    showInNavigation(root);
    auto about = VXAboutViewController_Marlo::create();
    // Presented as a sheet over the root, so closing the settings can be seen from the root no
    // longer presenting anything.
    auto sheet = platform::NavigationController::create(about);
    root->presentViewController(sheet, false);
    advance(1);
    auto& table = *about->tableView();
    // These are the logo, the version, the description and the first notice row. An empty answer
    // from the first method refuses the selection. The second is called all the same, to show that
    // it does nothing for these rows either.
    for (long row : {0L, 1L, 2L, about->indexForLink() + 1}) {
        EXPECT_FALSE(about->tableViewWillSelectRowAtIndexPath(table, {0, row})) << row;
        about->tableViewDidSelectRowAtIndexPath(table, {0, row});
    }
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(root->presentedViewController());
    const IndexPath link{0, about->indexForLink()};
    ASSERT_TRUE(about->tableViewWillSelectRowAtIndexPath(table, link));
    about->tableViewDidSelectRowAtIndexPath(table, link);
    // Time for the sheet to go away and for the notification to arrive, whichever comes last.
    advance(1);
    EXPECT_EQ(opened, std::vector<std::string>{VXAboutTexts::mobileSiteURL()});
    EXPECT_FALSE(root->presentedViewController());
    // The observer refers to the local list, so it has to be gone before the list is.
    platform::NotificationCenter::defaultCenter()->removeObserver(token);
}

// Shown in the settings, the page brings back both bars and a back button with its own title, and a turn
// reloads the table so the empty rows and the notice follow the new orientation.
TEST_F(AboutTest, OnScreenTheBarsShowAndATurnReloadsTheRows) {
    usePhone(2);
    turn(1);
    // Both bars are hidden beforehand, this one here and the navigation bar below, so that the
    // page has something to bring back.
    platform::Application::sharedApplication()->setStatusBarHidden(true);
    auto about = VXAboutViewController_Marlo::create();
    // Set before the push, because the back button takes this text when the page appears.
    about->setTitle("Settings");
    auto navigation = showInNavigation(platform::ViewController::create());
    navigation->setNavigationBarHidden(true, false);
    navigation->pushViewController(about, false);
    advance(1);
    EXPECT_FALSE(navigation->isNavigationBarHidden());
    EXPECT_FALSE(platform::Application::sharedApplication()->isStatusBarHidden());
    auto back = about->navigationItem()->leftBarButtonItem();
    ASSERT_TRUE(back);
    auto button = std::dynamic_pointer_cast<platform::Button>(back->customView());
    ASSERT_TRUE(button);
    EXPECT_EQ(button->titleForState(platform::ControlStateNormal), "Settings");
    auto& table = *about->tableView();
    EXPECT_EQ(table.separatorStyle(), platform::TableViewCellSeparatorStyle::None);

    // Portrait on a 2x phone: logo, version, description, 2 empty rows, link, the notice in two rows.
    ASSERT_EQ(table.numberOfRowsInSection(0), 8);
    // Rotates the window itself and so reaches the controller's own rotation handling, which
    // turn() alone would not. Nothing asks the table to reload here; the page has to do it.
    ASSERT_TRUE(
        platform::ViewController::rotateWindow(*window, platform::InterfaceOrientation::LandscapeLeft, 0));
    advance(1);
    // Sideways the two empty rows go and the notice shrinks to one: 8 - 2 - 1 = 5. Row 4 is then
    // the last and holds both halves of the notice joined.
    ASSERT_EQ(table.numberOfRowsInSection(0), 5);
    auto notice = about->tableViewCellForRowAtIndexPath(table, {0, 4});
    EXPECT_EQ(notice->textLabel()->text(), VXAboutTexts::copyrightHolder() + VXAboutTexts::copyrightRights());
}

TEST_F(AboutTest, RowHeightsAndTheStringsTable) {
    auto about = VXAboutViewController_Marlo::create();
    auto& table = *about->tableView();
    const auto logo = about->aboutLogo();
    ASSERT_TRUE(logo);
    EXPECT_EQ(about->tableViewHeightForRowAtIndexPath(table, {0, 0}), logo->size().height);
    EXPECT_EQ(about->tableViewHeightForRowAtIndexPath(table, {0, 3}), 44.0);  // an empty padding row
    EXPECT_EQ(about->tableViewHeightForRowAtIndexPath(table, {0, about->indexForLink()}), 18.0);
    auto description = about->tableViewCellForRowAtIndexPath(table, {0, 2});
    EXPECT_EQ(description->textLabel()->textAlignment(), platform::TextAlignment::Left);
    EXPECT_EQ(about->tableViewCellForRowAtIndexPath(table, {0, 1})->textLabel()->textAlignment(),
              platform::TextAlignment::Center);
    about->initDict();
    EXPECT_EQ(about->dict()["Site"].stringValue(), "http://m.vexo.kesu.com/");

    // A logo wider than the screen is scaled to its width and its row follows.
    usePhone(1);
    // Far narrower than a real phone, so that the logo cannot fit. The assertion on the original
    // width makes sure of that, or the scaling would go untested.
    platform::Screen::mainScreen()->setSize({60, 480});
    const auto phoneLogo = about->aboutLogo();
    ASSERT_TRUE(phoneLogo);
    const auto original = VXImage::aboutLogo()->size();
    ASSERT_GT(original.width, 60);
    EXPECT_EQ(phoneLogo->size().width, 60);
    // The height shrinks by the same factor as the width. The tolerance of 1 allows for rounding
    // to whole points.
    EXPECT_NEAR(phoneLogo->size().height, original.height * 60 / original.width, 1);
    EXPECT_EQ(about->tableViewHeightForRowAtIndexPath(table, {0, 0}), phoneLogo->size().height);
}

TEST_F(AboutTest, ThePlainAboutPageLaysOutByOrientation) {
    auto about = VXAboutViewController::create();
    // Asking for the view loads it, and the subviews measured below have to exist first.
    about->view();
    struct Case {
        int orientation;
        platform::Rect frame;
    };
    // The margin is 20 on both sides: 20 + 728 + 20 is 768 upright, and 20 + 984 + 20 is 1024
    // sideways.
    for (const Case& c : {Case{1, {20, 20, 728, 964}}, Case{3, {20, 20, 984, 708}}}) {
        about->resetCoorWithOrientation(c.orientation);
        EXPECT_EQ(about->contentView()->frame(), c.frame);
        EXPECT_EQ(about->versionView()->frame().width(), c.frame.width());
        EXPECT_EQ(about->versionView()->frame().origin.y, about->logoView()->frame().height() + 20);
        // The link button covers the version text exactly, so the text shows the address and the
        // button takes the tap.
        EXPECT_EQ(about->homePageLinkButton()->frame(), about->versionView()->frame());
    }
    // "版本:", the version and the site address, run together.
    const std::string version =
        platform::Bundle::mainBundle()->objectForInfoDictionaryKey("CFBundleVersion").stringValue();
    EXPECT_EQ(about->versionView()->text(), "版本:" + version + VXAboutTexts::siteURL());

    // A phone in landscape scrolls a taller content than its frame.
    usePhone();
    // Made anew after usePhone(), so the page is built for the phone from the start.
    auto phone = VXAboutViewController::create();
    phone->view();
    phone->resetCoorWithOrientation(3);
    EXPECT_EQ(phone->contentView()->frame(), platform::Rect(10, 10, 460, 280));
    // The content is 330 high in a frame of 280, so 50 points have to be scrolled. The version
    // text follows the logo directly here, without the 20 points left on the tablet.
    EXPECT_EQ(phone->contentView()->contentSize(), platform::Size(460, 330));
    EXPECT_EQ(phone->versionView()->frame(), platform::Rect(0, phone->logoView()->frame().height(), 460, 30));
}

using PickerTest = SettingsTest;

TEST_F(PickerTest, TheFastForwardPickerRoundTripsAndSavesWhenLeaving) {
    // The time splits into a minutes wheel and a seconds wheel: 75 gives rows 1 and 15. 3599 puts
    // both on their last row, 59, and 0 puts both on the first.
    for (int seconds : {75, 3599, 0}) {
        auto picker = VXFastforwardTimeSetController::create();
        // Set before the view is loaded, so the value has to be kept and applied to the wheels
        // once they exist.
        picker->setTimeSeconds(seconds);
        picker->view();
        EXPECT_EQ(picker->timePicker()->selectedRowInComponent(0), seconds / 60);
        EXPECT_EQ(picker->timePicker()->selectedRowInComponent(1), seconds % 60);
        EXPECT_EQ(picker->getTimeSeconds(), seconds);
    }
    auto saver = std::make_shared<TimeSaver>();
    saver->picker = VXFastforwardTimeSetController::create();
    saver->picker->setDelegate(saver);
    saver->picker->setTimeSeconds(3);
    auto navigation = showInNavigation(platform::ViewController::create());
    navigation->pushViewController(saver->picker, false);
    advance(1);
    EXPECT_EQ(saver->picker->timePicker()->numberOfRowsInComponent(1), 60);
    EXPECT_EQ(saver->picker->timePicker()->titleForRow(59, 0), "59");
    // Going back is what triggers the save; there is no button for it. The wait lets the
    // disappearance finish before the result is read.
    navigation->popViewControllerAnimated(false);
    advance(1);
    EXPECT_EQ(saver->saved, std::vector<int>{3});  // untouched wheels still save
}

TEST_F(PickerTest, TheMaximumPickerShowsTheNumberAndSendsThePickedOne) {
    auto saver = std::make_shared<CountSaver>();
    auto picker = VXSetMaxDownloadNumController::create();
    picker->setDelegate(saver);
    picker->setMaxDownloadNum(2);
    // The phone is chosen before the push, as the wheel's expected frame of 320 by 300 is that of
    // the small screen.
    usePhone();
    auto navigation = showInNavigation(platform::ViewController::create());
    navigation->pushViewController(picker, false);
    advance(1);
    auto& wheel = *picker->picker();
    // The text is read through the selected row, because rows count from 0 and numbers from 1: "2"
    // stands on row 1.
    EXPECT_EQ(wheel.titleForRow(wheel.selectedRowInComponent(0), 0), "2");
    EXPECT_EQ(wheel.frame(), platform::Rect(0, 0, 320, 300));
    // A tap three rows below the middle band turns the wheel to "5".
    const platform::Point middle = wheel.convertPointToView({160, 150 + 3 * platform::PickerView::kRowHeight}, window.get());
    window->tap(middle);
    EXPECT_EQ(wheel.selectedRowInComponent(0), 4);
    navigation->popViewControllerAnimated(false);
    advance(1);
    EXPECT_EQ(saver->saved, std::vector<int>{5});
}

using CarouselTest = SettingsTest;

TEST_F(CarouselTest, TheStoredStyleIsCheckedAndEveryTapSavesAndPosts) {
    std::vector<long long> styles;
    int preferenceChanges = 0;
    auto center = platform::NotificationCenter::defaultCenter();
    auto a = center->addObserver(VXNoti_ChangeCarouselType, nullptr, [&](const platform::Notification& n) {
        styles.push_back(n.userInfo["CarouselType"].integerValue());
    });
    auto b = center->addObserver(VXNoti_PreferencesDidChange, nullptr,
                                 [&](const platform::Notification&) { ++preferenceChanges; });
    auto setup = std::make_shared<VXPreferencesSetup>();
    auto screen = VXSetAnimationTypeViewController::create(setup);
    // The screen has to be shown, since the checks below read cells that the table has really laid
    // out.
    showInNavigation(screen);
    auto& table = *screen->tableView();
    // Collects all checked rows and not just the first, so a mark left behind on the old row would
    // show. A row without a cell on screen is passed over.
    auto checked = [&] {
        std::vector<long> rows;
        for (long r = 0; r < 7; ++r)
            if (auto cell = table.cellForRowAtIndexPath({0, r}))
                if (cell->accessoryType() == platform::TableViewCellAccessoryType::Checkmark) rows.push_back(r);
        return rows;
    };
    EXPECT_EQ(screen->title(), VXLocalizedString("SetFilesShowType"));
    EXPECT_EQ(checked(), std::vector<long>{0});
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 0})->textLabel()->text(), "Linear");
    // Row 0 is already checked. Tapping it must still save and post, which is why the list of
    // styles below starts with 0.
    screen->tableViewDidSelectRowAtIndexPath(table, {0, 0});
    screen->tableViewDidSelectRowAtIndexPath(table, {0, 6});
    EXPECT_EQ(checked(), std::vector<long>{6});
    EXPECT_EQ(styles, (std::vector<long long>{0, 6}));
    EXPECT_EQ(preferenceChanges, 4);  // the save's and one more, per tap
    // The last tap's row number itself is what is stored, so the order of the rows must not change
    // without converting saved values.
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults()->integerForKey("carouselType"), 6);
    // Both observers refer to local variables, so they are removed before the test returns.
    center->removeObserver(a);
    center->removeObserver(b);
}

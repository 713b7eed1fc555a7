// The base screens on the virtual screen inside navigation controllers: the bar background and title label
// on appearance, the popover flag, rotation permission and re-tiling, leaving a table screen, the bar-button
// operations, selected rows on old and new systems, the pick-one list and modal presentation by class.
#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"
#include "vexo/foundation/VXText.h"
#include "vexo/uikit/UIBarAdditions.h"
#include "vexo/uikit/UIViewControllerAdditions.h"
#include "vexo/uikit/VXBarButton.h"
#include "vexo/uikit/VXLayout.h"
#include "vexo/uikit/VXPlatformDeviceEnvironment.h"
#include "vexo/uikit/VXSingleSelectionTableViewController.h"
#include "vexo/uikit/VXTableViewController.h"
#include "vexo/uikit/VXViewController.h"

using platform::InterfaceOrientation;
using platform::NavigationController;
using platform::Rect;
using platform::Size;
using namespace vexo;

namespace {

// Screens are shown in a real navigation controller because most of what is tested happens when
// they appear, disappear or are popped. The device environment is installed before any screen is
// created.
class BaseScreensTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        VXPlatformDeviceEnvironment::install();
    }
    // Call it before showInNavigation: the window takes its size from the main screen at the
    // moment it is created.
    void usePhone() {
        platform::Device::currentDevice()->setUserInterfaceIdiom(platform::UserInterfaceIdiom::Phone);
        platform::Screen::mainScreen()->setSize({320, 480});
    }
    // Shows the controller as the window's root and lets the appearance run.
    std::shared_ptr<NavigationController> showInNavigation(std::shared_ptr<platform::ViewController> screen) {
        // A second call in the same test replaces the window of the first, so the member refers to
        // the screen shown last.
        window = platform::Window::create(platform::Screen::mainScreen()->bounds());
        auto navigation = NavigationController::create(std::move(screen));
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        advance(1);
        return navigation;
    }
    // Reads the image for the default metrics, the same slot that the popover case fills by hand,
    // so the two can be compared by pointer.
    std::shared_ptr<platform::Image> barBackground(NavigationController& navigation) {
        return navigation.navigationBar()->backgroundImageForBarMetrics(platform::BarMetrics::Default);
    }
    std::shared_ptr<platform::Window> window;
};

// A list of `rows` rows, for the selection queries.
class RowsScreen : public VXTableViewController {
public:
    // Set it before the screen is shown, so that the table already finds the rows when it first
    // loads.
    long rows = 0;
    long tableViewNumberOfRowsInSection(platform::TableView&, long) override { return rows; }
};

// The flag stands in for an optional delegate method: with it false the list has to skip the call,
// and a row recorded anyway would reveal that it did not ask.
struct PickDelegate : VXSingleSelectionTableViewControllerDelegate {
    bool answers = true;
    std::vector<int> picked;
    bool respondsToDidSelectAtIndex() const override { return answers; }
    void didSelectAtIndex(int row) override { picked.push_back(row); }
};

}  // namespace

TEST_F(BaseScreensTest, AppearanceTilesTheBarAndAddsTheTitleLabel) {
    auto screen = VXViewController::create();
    screen->setTitle("Files");
    // The flag is shared by all screens, so it is cleared first; finding it true afterwards proves
    // that this appearance set it.
    vexo::UIBarAdditions::showMarkBackgroundImage(false);
    auto navigation = showInNavigation(screen);
    auto background = barBackground(*navigation);
    ASSERT_TRUE(background);
    // The tile is made to the bar's own size, not to a fixed one.
    EXPECT_EQ(background->size(), navigation->navigationBar()->bounds().size);
    EXPECT_TRUE(vexo::UIBarAdditions::markBackgroundImageShown());
    auto title = std::dynamic_pointer_cast<platform::Label>(screen->navigationItem()->titleView());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "Files");
    EXPECT_EQ(title->font().pointSize(), 24);
    EXPECT_TRUE(title->font().isBold());
    EXPECT_EQ(title->textColor(), platform::Color::whiteColor());
    EXPECT_GT(title->frame().width(), 0);
}

TEST_F(BaseScreensTest, TitleViewsThatExistStayAndEmptyTitlesGetNone) {
    auto titled = VXTableViewController::create();
    titled->setTitle("Downloads");
    auto own = platform::View::create(Rect(0, 0, 50, 20));
    titled->navigationItem()->setTitleView(own);
    showInNavigation(titled);
    // Compared by pointer: the controller has a title, yet the view set by the caller must not be
    // exchanged for a label.
    EXPECT_EQ(titled->navigationItem()->titleView(), own);

    auto untitled = VXViewController::create();
    showInNavigation(untitled);
    EXPECT_FALSE(untitled->navigationItem()->titleView());
}

TEST_F(BaseScreensTest, PopoverFlagKeepsTheBarBackground) {
    auto root = VXViewController::create();
    auto navigation = showInNavigation(root);
    auto previous = platform::Image::blank(8, 8);
    // Set after the root has appeared, because the root's own appearance would replace it. The
    // small image serves as a marker to recognise later.
    navigation->navigationBar()->setBackgroundImage(previous, platform::BarMetrics::Default);

    auto marked = VXTableViewController::create();
    EXPECT_FALSE(marked->isMark());
    // The flag has to be set before the push, since the appearance that follows is what consults
    // it.
    marked->setIsMark(true);
    navigation->pushViewController(marked, false);
    advance(1);
    EXPECT_EQ(barBackground(*navigation), previous);
    // The root's appearance had turned the shared flag on, so the marked screen does more than
    // leave the bar alone: it also turns the flag off.
    EXPECT_FALSE(vexo::UIBarAdditions::markBackgroundImageShown());

    navigation->popViewControllerAnimated(false);
    advance(1);
    // Popping makes the root appear again, and that tiles the bar anew. The marker image is lost
    // and is not restored by anyone.
    EXPECT_NE(barBackground(*navigation), previous) << "a plain screen always replaces it";
    EXPECT_TRUE(vexo::UIBarAdditions::markBackgroundImageShown());
}

TEST_F(BaseScreensTest, RotationTilesDifferOnAPhone) {
    usePhone();
    auto plain = VXViewController::create();
    auto plainNavigation = showInNavigation(plain);
    // Called directly and without turning the screen, so the width of 480 follows from the
    // orientation passed in and not from the current portrait bar.
    plain->willRotateToInterfaceOrientation(InterfaceOrientation::LandscapeRight, 0);
    EXPECT_EQ(barBackground(*plainNavigation)->size(), VXLayout::toolbarSizeForOrientation(3));
    EXPECT_EQ(barBackground(*plainNavigation)->size(), (Size{480, 33}));

    auto table = VXTableViewController::create();
    auto tableNavigation = showInNavigation(table);
    table->willRotateToInterfaceOrientation(InterfaceOrientation::LandscapeRight, 0);
    // One point lower than the plain screen's 33 for the same orientation. The two classes do not
    // share this size, so merging their rotation code would change one of them.
    EXPECT_EQ(barBackground(*tableNavigation)->size(), (Size{480, 32}));
}

TEST_F(BaseScreensTest, RotationPermissionFollowsTheSettings) {
    platform::UserDefaults::standardUserDefaults()->setString("InterfaceOrientationLandscape",
                                                              "interfaceOrientation");
    auto plain = VXViewController::create();
    auto table = VXTableViewController::create();
    // Both classes are asked through the base pointer, which is how the system reaches their
    // overrides. They must give the same answers for the stored setting.
    for (platform::ViewController* screen : {static_cast<platform::ViewController*>(plain.get()),
                                             static_cast<platform::ViewController*>(table.get())}) {
        EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::Portrait));
        EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft));
    }
}

TEST_F(BaseScreensTest, LeavingATableScreenRemovesBackButtonsOnTheBar) {
    auto table = VXTableViewController::create();
    auto navigation = showInNavigation(table);
    auto bar = navigation->navigationBar();
    // This button was put on the bar by the test and not by the table screen. It goes all the
    // same, because removal looks at the type of the subview and not at who added it; the plain
    // view next to it stays.
    auto foreign = VXBackButton::create();
    auto other = platform::View::create(Rect(0, 0, 5, 5));
    bar->addSubview(foreign);
    bar->addSubview(other);
    // Pushing another screen makes the table screen disappear, which triggers the removal.
    navigation->pushViewController(VXViewController::create(), false);
    advance(1);
    EXPECT_EQ(foreign->superview(), nullptr);
    EXPECT_EQ(other->superview(), bar);
}

TEST_F(BaseScreensTest, BarButtonOperationsAndBack) {
    auto root = VXViewController::create();
    auto navigation = showInNavigation(root);
    auto pushed = VXTableViewController::create();
    navigation->pushViewController(pushed, false);
    advance(1);

    int pressed = 0;
    pushed->setRightButtonWithTitle("Edit", nullptr,
                                    [&pressed](platform::Control&, platform::Event*) { ++pressed; });
    auto right =
        std::dynamic_pointer_cast<VXBarButton>(pushed->navigationItem()->rightBarButtonItem()->customView());
    ASSERT_TRUE(right);
    EXPECT_EQ(right->titleForState(platform::ControlStateNormal), "Edit");
    // The action is sent to the button itself, so the handler is tested without depending on where
    // the bar places the item.
    right->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_EQ(pressed, 1);

    pushed->setBackBarItemWithTitle("Files");
    // The back button is found in the left item of the screen's own navigation item, whereas modal
    // presentation puts its button in the back item.
    auto back =
        std::dynamic_pointer_cast<VXBackButton>(pushed->navigationItem()->leftBarButtonItem()->customView());
    ASSERT_TRUE(back);
    // No handler was given for this button; pressing it pops the screen by itself.
    back->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    advance(1);
    EXPECT_EQ(navigation->topViewController(), root);

    // Outside a navigation controller the item still fills and back does nothing.
    auto loose = VXViewController::create();
    loose->setLeftButtonWithTitle("Close", nullptr, {});
    EXPECT_TRUE(loose->navigationItem()->leftBarButtonItem());
    // There is no navigation controller to pop here, so the call must get by without one.
    loose->back();
}

TEST_F(BaseScreensTest, SelectedRowsOnNewAndOldSystems) {
    auto screen = std::make_shared<RowsScreen>();
    screen->rows = 40;
    showInNavigation(screen);
    auto table = screen->tableView();
    // Without multiple selection the second row would replace the first, and the two systems could
    // not be told apart.
    table->setAllowsMultipleSelection(true);
    table->selectRowAtIndexPath({0, 1}, false, platform::TableViewScrollPosition::None);
    // Row 35 is selected without scrolling, so it stays out of view and has no visible cell. That
    // is what makes the two answers below differ.
    table->selectRowAtIndexPath({0, 35}, false, platform::TableViewScrollPosition::None);
    EXPECT_EQ(screen->indexPathsForSelectedRows(), (std::vector<platform::IndexPath>{{0, 1}, {0, 35}}));
    // The same screen answers differently right after this change, so the version is looked up on
    // each query and not remembered. The old path goes through the visible cells: row 1 is found,
    // row 35 is missed.
    platform::Device::currentDevice()->setSystemVersion("4.3");
    EXPECT_EQ(screen->indexPathsForSelectedRows(), (std::vector<platform::IndexPath>{{0, 1}}))
        << "only visible cells report their selection";
}

TEST_F(BaseScreensTest, PickOneListLetsTheDelegateDecide) {
    auto root = VXViewController::create();
    auto navigation = showInNavigation(root);
    auto list = VXSingleSelectionTableViewController::create();
    auto delegate = std::make_shared<PickDelegate>();
    list->setDataSource({"Auto", "Portrait", "Landscape"});
    list->setDelegate(delegate);
    navigation->pushViewController(list, false);
    advance(1);
    // Index and check flag are set while the list is already on screen, so the visible rows have
    // to follow a later change and not just the first load.
    list->setCheckedIndex(1);
    list->setBSelectionCheck(true);
    window->layoutIfNeeded();
    auto table = list->tableView();
    for (long row = 0; row < 3; ++row) {
        auto cell = table->cellForRowAtIndexPath({0, row});
        ASSERT_TRUE(cell) << row;
        EXPECT_EQ(cell->accessoryType(), row == 1 ? platform::TableViewCellAccessoryType::Checkmark
                                                  : platform::TableViewCellAccessoryType::None);
        // Zero lines means no limit, so long entries wrap instead of being cut.
        EXPECT_EQ(cell->textLabel()->numberOfLines(), 0);
    }
    EXPECT_TRUE(list->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::Portrait));
    // The list refuses these two although it allows upright portrait, so its permission is
    // narrower than that of a screen which may turn freely.
    EXPECT_FALSE(list->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::PortraitUpsideDown));
    EXPECT_FALSE(list->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft));

    // Picking row 2 tells the delegate and pops the list, but leaves the checked index at 1. A
    // delegate that wants the mark to move has to set the index itself.
    list->tableViewDidSelectRowAtIndexPath(*table, {0, 2});
    advance(1);
    EXPECT_EQ(delegate->picked, (std::vector<int>{2}));
    EXPECT_EQ(list->checkedIndex(), 1) << "the delegate decides the check mark";
    EXPECT_EQ(navigation->topViewController(), root);

    // A delegate without the method: the list only pops.
    delegate->answers = false;
    // The same list is pushed a second time, so it must work again after having been popped.
    navigation->pushViewController(list, false);
    advance(1);
    list->tableViewDidSelectRowAtIndexPath(*table, {0, 0});
    advance(1);
    // Still the one pick from before: row 0 was not reported, yet the list closed.
    EXPECT_EQ(delegate->picked.size(), 1u);
    EXPECT_EQ(navigation->topViewController(), root);
}

TEST_F(BaseScreensTest, ModalPresentationByClass) {
    auto root = VXViewController::create();
    showInNavigation(root);
    auto presented =
        UIViewControllerAdditions::presentModalViewControllerWithClass<VXTableViewController>(*root);
    advance(1);
    auto navigation = std::dynamic_pointer_cast<NavigationController>(presented);
    ASSERT_TRUE(navigation);
    // The returned object is the navigation controller that wraps the new screen, and it is also
    // what the root presents. The screen itself has to be taken from its top.
    EXPECT_EQ(root->presentedViewController(), presented);
    auto screen = std::dynamic_pointer_cast<VXTableViewController>(navigation->topViewController());
    ASSERT_TRUE(screen);
    auto item = screen->navigationItem()->backBarButtonItem();
    ASSERT_TRUE(item);
    auto back = std::dynamic_pointer_cast<VXBackButton>(item->customView());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->titleForState(platform::ControlStateNormal), VXText::back());
    // A factory that yields no controller gives an empty result, so callers must check the return
    // value before using it.
    EXPECT_FALSE(UIViewControllerAdditions::presentModalViewControllerWithClass(
        *root, [] { return std::shared_ptr<platform::ViewController>(); }));
}

// The kit's popups: the host's panel placement, the popup navigation controller's bar, the input alert's
// layout, limits and buttons, and the value list.
#include <gtest/gtest.h>

#include "browser/uikit/LMAlertViewController.h"
#include "browser/uikit/LMMultiValueSelectionViewController.h"
#include "browser/uikit/LMPopupViewController.h"
#include "browser/uikit/LMPopupableNavigationController.h"
#include "platform/base/Utf16.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewAnimation.h"
#include "tests/platform/ui/controllers/UiFixture.h"

using namespace browser;
using namespace platform;

namespace {

// Each test gets a root controller in the window for popups to be presented on. The tests start a
// presentation, dismissal or tap, let the clock run with settle(), and then read the frames, the
// log or the controller that root presents.
class KitPopupsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The scale is set through a static call and so is not bound to this fixture. TearDown
        // puts 1 back, or tests that run later in the same process would inherit the zero.
        ViewAnimation::setTimeScale(0);
        root = ViewController::create();
        window->setRootViewController(root);
        advance(0.1);
    }
    void TearDown() override {
        ViewAnimation::setTimeScale(1);
        // The root is let go before the base class takes down its own state, in the reverse order
        // of SetUp.
        root.reset();
        UiTest::TearDown();
    }
    // Half a second on the fixture's clock, so that a transition begun just before is over when
    // the checks look at its result.
    void settle() { advance(0.5); }
    std::shared_ptr<ViewController> root;
};

// A screen that records its appearance calls.
class Screen : public LMPopupableViewController {
public:
    Screen(std::vector<std::string>* log, Size size) : log_(log), size_(size) {}
    // The view's size is the content size that a fixed panel takes over, so a test picks its panel
    // through the constructor's argument.
    void loadView() override { setView(View::create(Rect(0, 0, size_.width, size_.height))); }
    // The log is not owned and is shared with the test. One screen's four calls appear there in
    // order; with several screens the entries do not tell which one wrote them.
    void viewWillAppear(bool) override { log_->push_back("content will appear"); }
    void viewDidAppear(bool) override { log_->push_back("content did appear"); }
    void viewWillDisappear(bool) override { log_->push_back("content will disappear"); }
    void viewDidDisappear(bool) override { log_->push_back("content did disappear"); }

private:
    std::vector<std::string>* log_;
    Size size_;
};

TEST_F(KitPopupsTest, PanelIsCentredWithTheShiftOnlyWhenThereIsRoom) {
    // The origins in the table are worked out from this size, so the test stops here if the root
    // view has another one.
    ASSERT_EQ(root->view()->bounds().size, (Size{768, 1004}));
    // The first case gives x (768 - 460) / 2 = 154 and y (1004 - 214) / 2 = 395, then 20 more for
    // the shift: 415. The other two lie on either side of the limit: at 40 spare points there is
    // no shift, at 41 there is. Halves are rounded up before the shift is added.
    struct Case {
        Size content;
        Point origin;
    } cases[] = {
        {{460, 214}, {154, 415}},  // spare height 790: 20 lower
        {{400, 964}, {184, 20}},   // spare height 40: centred only
        {{400, 963}, {184, 41}},   // spare height 41: ceil(20.5) + 20
    };
    for (const auto& c : cases) {
        auto screen = ViewController::make<Screen>(&log, c.content);
        screen->present();
        // The screen knows its host as soon as present() returns, so the frames are read before
        // the transition has settled.
        auto host = std::dynamic_pointer_cast<LMPopupViewController>(screen->parentPopupViewController());
        ASSERT_TRUE(host);
        auto sheet = host->presentationContainer();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->frame(), Rect(c.origin, c.content)) << c.content.height;
        // Only the sheet carries the panel's position. The host's view fills it from its own zero
        // point, and the screen's view sits inside the host's.
        EXPECT_EQ(host->view()->frame(), Rect(Point{}, c.content));
        EXPECT_EQ(screen->view()->superview(), host->view());
        settle();
        screen->dismiss();
        settle();
        // The root must be free again here, because the next pass presents a new screen on it.
        EXPECT_EQ(root->presentedViewController(), nullptr);
    }
}

// A screen of the default size that follows its container (the settings) becomes a form-sheet panel
// centred on the root view, with the shift below the middle, the screen wholly inside it.
TEST_F(KitPopupsTest, FlexibleScreenOfTheDefaultSizeBecomesAFormSheetPanel) {
    auto nav = LMPopupableNavigationController::create(ViewController::make<Screen>(&log, Size{300, 200}));
    // Either flexible flag is enough to show that the view follows its container. The screen's own
    // 300 by 200 therefore plays no part in the panel's size below.
    ASSERT_NE(nav->view()->autoresizingMask() & (FlexibleWidth | FlexibleHeight), 0u);
    nav->present();
    settle();
    auto host = std::dynamic_pointer_cast<LMPopupViewController>(nav->parentPopupViewController());
    ASSERT_TRUE(host);
    // Made at the application frame (20 points down, below the status bar), the view still lies wholly
    // inside the panel: its bottom is not cut off.
    EXPECT_EQ(nav->view()->frame(), Rect(0, 0, 540, 620));
    // The same centring as for a fixed panel: (768 - 540) / 2 = 114 across, and (1004 - 620) / 2 +
    // 20 = 212 down.
    EXPECT_EQ(host->presentationContainer()->frame(), Rect(114, 212, 540, 620));
    nav->dismissModalViewControllerAnimated(true);
    settle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(KitPopupsTest, HostForwardsAppearanceAroundItsOwn) {
    auto screen = ViewController::make<Screen>(&log, Size{300, 200});
    screen->present();
    settle();
    screen->dismissModalViewControllerAnimated(true);
    settle();
    // The whole log is compared, so the host may neither lose a call nor pass one on twice.
    EXPECT_EQ(log, (std::vector<std::string>{"content will appear", "content did appear",
                                             "content will disappear", "content did disappear"}));
    EXPECT_EQ(screen->parentPopupViewController(), nullptr) << "the host let go when it went";
}

TEST_F(KitPopupsTest, NavigationBarShowsBackTitlesAndSchemas) {
    auto first = ViewController::make<Screen>(&log, Size{500, 400});
    first->navigationItem()->setTitle("Settings");
    auto nav = LMPopupableNavigationController::create(first);
    nav->view()->setFrame(Rect(0, 0, 500, 400));
    nav->view()->setAutoresizingMask(0);  // a panel of fixed size keeps it in the sheet
    nav->present();
    settle();
    auto bar = nav->bar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->frame(), Rect(0, 0, 500, 44));
    EXPECT_EQ(bar->titleLabel()->text(), "Settings");
    EXPECT_EQ(bar->leftButton(), nullptr) << "the root screen has no back button";
    // Compared before the first push, while the root screen is the only one that can have written
    // to the log.
    EXPECT_EQ(log, (std::vector<std::string>{"content will appear", "content did appear"}))
        << "the screen on top hears the popup's appearance";
    // The screen's view lies in a container, and it is this container that starts under the 44
    // point bar.
    EXPECT_EQ(first->view()->superview()->frame().y(), 44) << "screens begin below the bar";

    auto second = ViewController::make<Screen>(&log, Size{500, 400});
    second->navigationItem()->setTitle("Privacy");
    // Pushed by a settings section, which knows it only as a navigation controller: the bar follows.
    std::shared_ptr<NavigationController> plain = nav;
    LMPopupableNavigationController::push(plain, second, false);
    // For a screen inside the navigation controller, the parent popup is that controller and not
    // the host around it.
    EXPECT_EQ(second->parentPopupViewController(), nav);
    // The bar's height comes off the panel's: 400 - 44 = 356.
    EXPECT_EQ(second->view()->superview()->frame(), Rect(0, 44, 500, 356)) << "below the bar, wholly in the panel";
    ASSERT_TRUE(bar->leftButton());
    // The back button is named after the screen underneath, not after the one just pushed, whose
    // title is "Privacy".
    EXPECT_EQ(bar->leftButton()->currentTitle(), "Settings");
    EXPECT_EQ(bar->leftButton()->schema(), LMBUTTON_SCHEMA_BACK);

    auto third = ViewController::make<Screen>(&log, Size{500, 400});
    // A left item of the screen's own takes the place of the back button. Its title is used
    // instead of "Privacy" from the screen below, and the schema changes from back to white.
    third->navigationItem()->setLeftBarButtonItem(BarButtonItem::create("Close", BarButtonItemStyle::Plain));
    nav->pushViewController(third, false);
    EXPECT_EQ(bar->leftButton()->currentTitle(), "Close");
    EXPECT_EQ(bar->leftButton()->schema(), LMBUTTON_SCHEMA_WHITE);

    auto fourth = ViewController::make<Screen>(&log, Size{500, 400});
    nav->pushViewController(fourth, false);
    // The screen underneath is now the third, which was given a left item but no title, so there
    // is no name to show.
    EXPECT_EQ(bar->leftButton()->currentTitle(), "返回") << "an untitled screen: the back text";

    // The back button pops and the bar follows the screen now on top.
    nav->popViewControllerAnimated(false);
    nav->popViewControllerAnimated(false);
    // Popping must also undo the link to the navigation controller that pushing made.
    EXPECT_EQ(third->parentPopupViewController(), nullptr);
    EXPECT_EQ(bar->titleLabel()->text(), "Privacy");
    // The button lies inside the bar, the panel and the sheet, so its centre is converted to
    // window coordinates, which a null target view stands for, before the tap.
    window->tap(bar->leftButton()->convertPointToView(bar->leftButton()->bounds().center(), nullptr));
    settle();
    EXPECT_EQ(nav->topViewController(), first);
    EXPECT_EQ(bar->leftButton(), nullptr);
    EXPECT_EQ(first->view()->superview()->frame().y(), 44) << "back at the root, still below the bar";
}

struct AlertDelegate : LMAlertViewControllerDelegate {
    std::vector<int> clicks;
    void lmAlertViewControllerClickedButtonAtIndex(LMAlertViewController&, int index) override {
        clicks.push_back(index);
    }
};

TEST_F(KitPopupsTest, AlertLayoutAndButtons) {
    // The delegate is set before the alert is shown, and it only records the index. Whatever
    // closes the alert after the tap must therefore be the alert itself.
    auto alert = LMAlertViewController::create();
    auto delegate = std::make_shared<AlertDelegate>();
    alert->setDelegate(delegate);
    alert->showWithTitle("Rename", TextAlignment::Center, "movie.mp4", "Cancel", "OK");
    settle();
    auto view = alert->alertView();
    ASSERT_TRUE(view);
    EXPECT_EQ(alert->view(), view);
    EXPECT_EQ(view->frame().size, (Size{460, 214}));
    // The frames fit a panel of 460 by 214. The title has 12 points on both sides and the box 8.
    // The buttons are 25 apart (68 + 150 = 218, then 243). Downwards the title ends at 44, the box
    // fills 48 to 140 and the buttons 150 to 200.
    EXPECT_EQ(view->titleLabel()->frame(), Rect(12, 0, 436, 44));
    EXPECT_EQ(view->inputBox()->frame(), Rect(8, 48, 444, 92));
    EXPECT_EQ(view->cancelButton()->frame(), Rect(68, 150, 150, 50));
    EXPECT_EQ(view->otherButton()->frame(), Rect(243, 150, 150, 50));
    EXPECT_EQ(alert->text(), "movie.mp4");
    auto host = alert->parentPopupViewController();
    ASSERT_TRUE(host);
    // The alert is placed like any fixed panel of its size: 395 for the middle, plus the shift of
    // 20.
    EXPECT_EQ(host->presentationContainer()->frame(), Rect(154, 415, 460, 214));

    Point ok = view->otherButton()->convertPointToView(view->otherButton()->bounds().center(), nullptr);
    window->tap(ok);
    settle();
    // The other button reports index 1, and one tap gives exactly one report.
    EXPECT_EQ(delegate->clicks, std::vector<int>{1});
    EXPECT_EQ(root->presentedViewController(), nullptr) << "the alert dismissed itself";
}

TEST_F(KitPopupsTest, AlertInputLimits) {
    // What counts is the length after the change: the old length, less the range, plus the
    // replacement. 255 - 0 + 1 = 256 is allowed and 250 - 0 + 7 = 257 is not. A change that
    // shortens the text passes even if the result is still too long, as in the last case, where 3
    // - 1 = 2 stays above a maximum of 0.
    struct Case {
        unsigned maximum;
        size_t length;
        Utf16Range range;
        std::string replacement;
        bool allowed;
    } cases[] = {
        {256, 255, {255, 0}, "x", true},   // reaches the maximum
        {256, 256, {256, 0}, "x", false},  // would pass it
        {256, 256, {10, 1}, "y", true},    // a same-length change at the maximum
        {256, 256, {255, 1}, "", true},    // deleting
        {256, 257, {256, 1}, "", true},    // a text already over the maximum can still shrink
        {256, 257, {0, 0}, "x", false},
        {256, 250, {0, 0}, std::string(7, 'x'), false},  // a paste that would pass it
        {0, 0, {0, 0}, "x", false},                      // maximum 0: nothing can be typed
        {0, 3, {2, 1}, "", true},
    };
    for (const auto& c : cases) {
        auto alert = LMAlertViewController::create();
        // The maximum is set before the alert is shown with its text, so that it already holds
        // when the question is asked.
        alert->setMaxInputChar(c.maximum);
        alert->showWithTitle("t", TextAlignment::Center, std::string(c.length, 'a'), "c", "o");
        auto view = alert->alertView();
        // The question is put to the alert's view directly, without typing, so the ranges can be
        // chosen freely and need no caret or focus.
        EXPECT_EQ(view->lmTextBoxShouldChangeCharactersInRange(*view->inputBox(), c.range, c.replacement),
                  c.allowed)
            << c.maximum << " " << c.length << " +" << c.replacement.size();
        // Every pass shows a new alert on the same root, so this one is cleaned up and dismissed
        // first, and the clock runs on before the next is made.
        alert->cleanUp();
        root->dismissViewControllerAnimated(false);
        settle();
    }
}

TEST_F(KitPopupsTest, AlertOtherButtonFollowsTheText) {
    auto alert = LMAlertViewController::create();
    // A limit of 10 leaves ample room for the single characters below, so only the empty text can
    // affect the button.
    alert->setMaxInputChar(10);
    alert->showWithTitle("t", TextAlignment::Left, "a", "c", "o");
    settle();
    auto view = alert->alertView();
    auto text = view->inputBox()->textView();
    ASSERT_TRUE(view->inputBox()->becomeFirstResponder());
    // Deleting backwards removes what stands before the caret, so the caret goes behind the "a";
    // at position 0 there would be nothing to delete.
    text->setSelectedRange({1, 0});
    text->deleteBackward();
    EXPECT_FALSE(view->otherButton()->isEnabled()) << "deleting the only character";
    text->insertText("b");
    EXPECT_TRUE(view->otherButton()->isEnabled());
    // The alert's text is what the box holds now, not the "a" it was shown with.
    EXPECT_EQ(alert->text(), "b");
}

struct ValueDelegate : LMMultiValueSelectionViewControllerDelegate {
    std::vector<std::string> chosen;
    void LMSelectValueControllerDidSelectString(LMMultiValueSelectionViewController&,
                                                const std::string& v) override {
        chosen.push_back(v);
    }
};

TEST_F(KitPopupsTest, ValueListChecksTheSelectedValueAndReportsChoices) {
    // The accessory given here is the one for rows that are not selected; the selected row shows a
    // checkmark in its place.
    auto list = LMMultiValueSelectionViewController::create(TableViewStyle::Plain,
                                                            TableViewCellAccessoryType::DisclosureIndicator);
    auto delegate = std::make_shared<ValueDelegate>();
    list->setDelegate(delegate);
    list->setValueList({"Left", "Middle", "Right"});
    list->setValueSelected("Middle");
    // 150 points hold exactly three rows of 50, so all three cells are on screen and can be asked
    // for. The mask of 0 makes the panel take this size instead of the form sheet's.
    list->view()->setFrame(Rect(0, 0, 400, 150));
    list->view()->setAutoresizingMask(0);
    list->present();
    settle();
    auto table = list->tableView();
    table->layoutIfNeeded();
    // Looks the cell up anew on each call, because a cell kept from before reloadData() need not
    // be the one that shows the row afterwards.
    auto cell = [&](long row) { return table->cellForRowAtIndexPath(IndexPath::indexPathForRow(row, 0)); };
    ASSERT_TRUE(cell(1));
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath::indexPathForRow(1, 0)).height(), 50);
    EXPECT_EQ(cell(1)->accessoryType(), TableViewCellAccessoryType::Checkmark);
    EXPECT_EQ(cell(0)->accessoryType(), TableViewCellAccessoryType::DisclosureIndicator);
    EXPECT_EQ(cell(2)->textLabel()->text(), "Right");

    Point p = cell(2)->convertPointToView(cell(2)->bounds().center(), nullptr);
    window->tap(p);
    // A tap on a row changes valueSelected and tells the delegate at once, but the checkmark stays
    // on "Middle" until the table is reloaded. Reloading and closing the list are left to its
    // user.
    EXPECT_EQ(delegate->chosen, std::vector<std::string>{"Right"});
    EXPECT_EQ(list->valueSelected(), "Right");
    EXPECT_EQ(cell(1)->accessoryType(), TableViewCellAccessoryType::Checkmark) << "no reload of its own";
    EXPECT_NE(root->presentedViewController(), nullptr) << "no dismissal of its own";
    table->reloadData();
    table->layoutIfNeeded();
    // The checkmark is worked out from valueSelected when the cells are made again, so after the
    // reload it stands at "Right".
    EXPECT_EQ(cell(2)->accessoryType(), TableViewCellAccessoryType::Checkmark);
}

}  // namespace

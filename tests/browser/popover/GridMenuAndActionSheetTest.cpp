// The grid menu's layout and popover, and the action sheet's layout, choices and dismissals.
#include <gtest/gtest.h>

#include "browser/popover/PopoverGridViewManager.h"
#include "browser/popover/WWActionSheet.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageView.h"
#include "tests/platform/ui/controllers/UiFixture.h"

using namespace browser;
using namespace platform;

namespace {

// Checks the grid menu and the action sheet by building them, tapping the test window and
// comparing frames and events with expected values. The grid cases feed a stub data source into a
// GridView and read the resulting frames straight back. The popover and sheet cases are shown from
// the fixture's root view and collect notifications and callbacks as strings in one log, so a
// single comparison covers both what happened and in which order. They step past the fades with
// advance before checking how a dismissal ended.
struct Source : GridViewDataSource {
    std::vector<std::shared_ptr<View>> cells, fixed;
    std::vector<std::shared_ptr<View>> getCellArray() override { return cells; }
    std::vector<std::shared_ptr<View>> getCellFixedArray() override { return fixed; }
};

// The tag carries the layout type: the table expects 94 × 102 for type 1, 188 × 102 for type 2 and
// 282 × 66 for type 3.
std::shared_ptr<View> cellOfType(long type) {
    auto v = View::create();
    v->setTag(type);
    return v;
}

// Looks at direct subviews and takes an ImageView there for a separator. That works because the
// cells placed in the wrappers here are plain views; an image view used as a cell would count too.
bool hasSeparator(const GridViewCell& wrapper) {
    for (auto& sub : wrapper.subviews())
        if (std::dynamic_pointer_cast<ImageView>(sub)) return true;
    return false;
}

// Cells fill rows of 282 from the left and wrap when the next one does not fit: 94 + 188 completes
// the first row of "1 2 1", so its third cell starts at y 102. Fixed cells follow below, three of
// 94 × 75 to a row, and the third column has no separator.
TEST(GridViewTest, RowsColumnsSeparatorsAndFooter) {
    struct Case {
        const char* name;
        std::vector<long> types;
        size_t fixed;
        std::vector<Rect> cellFrames;
        std::vector<bool> cellSeparators;
        std::vector<Point> fixedOrigins;
        std::vector<bool> fixedSeparators;
        // The footer's 75 covers the last row of fixed cells instead of following it: in "four
        // fixed" that row starts at 102 + 75 = 177 and the grid ends at 177 + 75. Without fixed
        // cells the 75 is still added, so an empty grid is 75 high.
        double height;
    } cases[] = {
        {"1 2 1",
         {1, 2, 1},
         0,
         {{0, 0, 94, 102}, {94, 0, 188, 102}, {0, 102, 94, 102}},
         {false, false, false},
         {},
         {},
         204 + 75},
        {"type 3 rows",
         {3, 1, 3},
         0,
         {{0, 0, 282, 66}, {0, 66, 94, 102}, {0, 168, 282, 66}},
         {false, false, true},
         {},
         {},
         234 + 75},
        {"four fixed",
         {1},
         4,
         {{0, 0, 94, 102}},
         {false},
         {{0, 102}, {94, 102}, {188, 102}, {0, 177}},
         {true, true, false, true},
         177 + 75},
        {"five fixed",
         {},
         5,
         {},
         {},
         {{0, 0}, {94, 0}, {188, 0}, {0, 75}, {94, 75}},
         {true, true, false, true, true},
         75 + 75},
        {"empty", {}, 0, {}, {}, {}, {}, 75},
    };
    for (const auto& c : cases) {
        auto source = std::make_shared<Source>();
        for (long t : c.types) source->cells.push_back(cellOfType(t));
        for (size_t i = 0; i < c.fixed; ++i) source->fixed.push_back(View::create());
        auto grid = GridView::create();
        grid->setDataSource(source);
        // A wrong count has to stop the test, because the loop indexes the wrappers, the source's
        // cells and the table in step.
        ASSERT_EQ(grid->cellArray().size(), c.cellFrames.size()) << c.name;
        for (size_t i = 0; i < c.cellFrames.size(); ++i) {
            EXPECT_EQ(grid->cellArray()[i]->frame(), c.cellFrames[i]) << c.name << " cell " << i;
            EXPECT_EQ(hasSeparator(*grid->cellArray()[i]), c.cellSeparators[i]) << c.name << " cell " << i;
            EXPECT_EQ(source->cells[i]->frame(), grid->cellArray()[i]->bounds())
                << "the cell fills its wrapper";
        }
        ASSERT_EQ(grid->cellFixedArray().size(), c.fixed) << c.name;
        for (size_t i = 0; i < c.fixed; ++i) {
            EXPECT_EQ(grid->cellFixedArray()[i]->frame(), Rect(c.fixedOrigins[i], Size{94, 75}))
                << c.name << i;
            EXPECT_EQ(hasSeparator(*grid->cellFixedArray()[i]), c.fixedSeparators[i])
                << c.name << " fixed " << i;
        }
        EXPECT_EQ(grid->frame(), Rect(0, 0, 282, c.height)) << c.name;
        EXPECT_EQ(grid->bottomBG()->frame(), Rect(0, c.height - 75, 282, 75)) << c.name;
        EXPECT_EQ(grid->bottomCorner()->frame(), Rect(0, c.height - 75, 282, 5)) << c.name;
    }
}

class MenuTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        root = ViewController::create();
        window->setRootViewController(root);
        advance(0.5);
        // The name is captured by value, since the loop variable is gone when a notification
        // arrives. Passing this as the owner lets TearDown remove both observers with one call.
        for (const char* name : {POPOVER_WILL_SHOW, POPOVER_DID_DISMISS})
            NotificationCenter::defaultCenter()->addObserver(
                name, nullptr, [this, name](const Notification&) { log.push_back(name); }, this);
    }
    void TearDown() override {
        // The observers capture this, so they must go before the fixture does.
        NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
        root.reset();
        UiTest::TearDown();
    }
    std::shared_ptr<ViewController> root;
};

struct ShownCell : View, PopoverGridViewProtocol {
    // Has no default: a test must point it at the fixture's log before the cell is shown.
    std::vector<std::string>* log;
    void onShow() override { log->push_back("on show"); }
};

TEST_F(MenuTest, GridMenuPopoverSizeAndNotifications) {
    auto manager = PopoverGridViewManager::create();
    manager->popoverFromRect({700, 10, 40, 40}, root->view());
    auto popover = manager->popoverController();
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->popoverContentSize(), (Size{282, 81})) << "an empty grid: 282 × 75 and 6 more";
    EXPECT_EQ(popover->popoverArrowDirection(), 1u);
    EXPECT_DOUBLE_EQ(popover->view()->properties().leftBgMargin, 13);
    // A fade takes 0.25 s and a touch during the fade-in is ignored, so the tap waits 0.3 s. The
    // second wait covers the fade-out, after which the manager has let go of its controller.
    advance(0.3);
    window->tap({100, 900});
    advance(0.3);
    EXPECT_EQ(manager->popoverController(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{POPOVER_WILL_SHOW, POPOVER_DID_DISMISS}));

    // Cells added at places, told when shown; a programmatic dismissal posts nothing.
    log.clear();
    auto a = View::make<ShownCell>(), b = View::make<ShownCell>();
    a->log = b->log = &log;
    manager->addGridViewCell(a, 2);
    // With three arguments the place comes before the type: b goes in ahead of a, as type 1. Place
    // 9 on the next line is past the end, and that cell lands after the other two.
    manager->addGridViewCell(b, 0, 1);
    manager->addGridViewCell(View::create(), 9, 3);
    EXPECT_EQ(manager->cellArray()[0], b);
    EXPECT_EQ(a->tag(), 2);
    manager->addGridViewCellFixed(View::create(), 7);
    manager->popoverFromRect({700, 10, 40, 40}, root->view());
    // b and a share one row of 102 (94 + 188 = 282), the type 3 cell adds 66, and the fixed cell's
    // row is the one the footer's 75 covers. The last 6 are the same extra as for the empty grid.
    EXPECT_EQ(manager->popoverController()->popoverContentSize(), (Size{282, 102 + 66 + 75 + 6}));
    // Two calls for three cells: the third is a plain View without the protocol. They come after
    // the notification.
    EXPECT_EQ(log, (std::vector<std::string>{POPOVER_WILL_SHOW, "on show", "on show"}));
    manager->dismissPopoverAnimated(false);
    EXPECT_EQ(log.size(), 3u);
    EXPECT_NE(manager->popoverController(), nullptr) << "kept until the next presentation";

    // Another controller in the grid's popover.
    auto other = ViewController::create();
    manager->popoverViewController(other, {700, 10, 40, 40}, root->view());
    EXPECT_EQ(manager->popoverController()->popoverContentSize(), (Size{300, 450}));
    EXPECT_DOUBLE_EQ(manager->popoverController()->view()->properties().bottomBgMargin, 20);
}

struct SheetDelegate : WWActionSheetDelegate {
    std::vector<std::string>* log;
    void wwActionSheetClickedButtonAtIndex(WWActionSheet&, int index) override {
        log->push_back("clicked " + std::to_string(index));
    }
    void wwActionSheetDidDismissed(WWActionSheet&) override { log->push_back("dismissed"); }
};

TEST_F(MenuTest, ActionSheetChoosesReportsAndDismisses) {
    auto sheet = WWActionSheet::create();
    auto delegate = std::make_shared<SheetDelegate>();
    delegate->log = &log;
    sheet->setDelegate(delegate);
    // An empty title is refused with -1 and takes no index, so "Copy link", the third real title,
    // is found at 2.
    EXPECT_EQ(sheet->addButtonWithTitle(""), -1);
    for (const char* t : {"Open", "Open in new tab", "Copy link", "Save picture", "Share"})
        sheet->addButtonWithTitle(t);
    EXPECT_EQ(sheet->buttonTitleAtIndex(2), "Copy link");
    auto anchor = View::create(Rect(300, 400, 100, 40));
    root->view()->addSubview(anchor);

    std::weak_ptr<WWActionSheet> weak = sheet;
    sheet->showFromView(*anchor, true);
    auto popover = sheet->popover();
    ASSERT_TRUE(popover);
    // Five rows of 50 with four gaps of 1: 5 × 50 + 4 = 254. The same step of 51 puts the third
    // row at 2 × 51 = 102.
    EXPECT_EQ(popover->popoverContentSize(), (Size{270, 254}));
    sheet->showFromView(*anchor, true);
    EXPECT_EQ(sheet->popover(), popover) << "a second show changes nothing";
    sheet.reset();
    ASSERT_FALSE(weak.expired()) << "the shown sheet keeps itself";
    advance(0.3);

    auto content = std::dynamic_pointer_cast<WWActionSheetViewController>(popover->contentViewController());
    ASSERT_TRUE(content);
    auto third = content->cells()[2];
    EXPECT_EQ(third->frame(), Rect(0, 102, 270, 50));
    // A null target view converts to window coordinates, which is what the window's tap takes.
    window->tap(third->convertPointToView(third->bounds().center(), nullptr));
    // The choice is reported at the tap itself, the dismissal once the fade-out has run.
    EXPECT_EQ(log, std::vector<std::string>{"clicked 2"});
    advance(0.3);
    EXPECT_EQ(log, (std::vector<std::string>{"clicked 2", "dismissed"}));
    // The test still holds the popover and its content controller here, so this also shows that
    // neither of them keeps the sheet alive.
    EXPECT_TRUE(weak.expired()) << "let go after the dismissal";

    // A touch outside reports only the dismissal.
    log.clear();
    auto again = WWActionSheet::create();
    again->setDelegate(delegate);
    again->addButtonWithTitle("Only");
    // Shown with false, the sheet can be tapped at once, without an advance in between.
    again->showFromView(*anchor, false);
    EXPECT_EQ(again->popover()->popoverContentSize(), (Size{270, 50}));
    window->tap({20, 980});
    advance(0.3);
    EXPECT_EQ(log, std::vector<std::string>{"dismissed"});
    EXPECT_FALSE(again->isShown());
    // Removes the entry added above, so the next show has nothing to present.
    again->doClean();
    again->showFromView(*anchor, false);
    EXPECT_FALSE(again->isShown()) << "no entries: nothing shown";
}

}  // namespace

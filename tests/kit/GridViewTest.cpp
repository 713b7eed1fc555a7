/*
 * Checks a grid view through its data source and delegate, and a progress overlay that runs work
 * on another thread. One Source object plays both grid roles: it hands out cells tagged with their
 * item index and records the selections, deselections and scrolls reported to it, and the tests
 * compare those records with the grid's own answers. A test sets the item count on the source
 * before it tells the grid to reload or delete, so that the two agree. The overlay test leaves the
 * grid empty and holds its worker on an atomic flag to look at the overlay while the work is still
 * running.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kit/GridView.h"
#include "kit/ProgressOverlay.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"

namespace {

using namespace platform;

// A grid of `count` 100 x 100 items that records what it was asked and told.
class Source : public kit::GridViewDataSource, public kit::GridViewDelegate {
public:
    std::size_t numberOfItemsInGridView(kit::GridView&) override { return count; }
    std::shared_ptr<kit::GridViewCell> gridViewCellForItemAtIndex(kit::GridView& grid,
                                                                  std::size_t index) override {
        // Cells from the reuse queue and newly made ones are counted apart, so made is the number
        // of cells this source has ever created and a test can set a bound on it.
        auto cell = grid.dequeueReusableCellWithIdentifier("cell");
        if (cell) ++reused;
        if (!cell) {
            cell = kit::GridViewCell::create(Rect(0, 0, 100, 100), "cell");
            ++made;
        }
        // The tag is set on reused cells too; otherwise a recycled cell would keep the index of
        // the item it showed before.
        cell->setTag(static_cast<long>(index));
        return cell;
    }
    Size portraitGridCellSizeForGridView(kit::GridView&) override { return {100, 100}; }
    void gridViewDidSelectItemAtIndex(kit::GridView&, std::size_t index) override {
        selected.push_back(index);
    }
    void gridViewDidDeselectItemAtIndex(kit::GridView&, std::size_t index) override {
        deselected.push_back(index);
    }
    void scrollViewDidScroll(ScrollView&) override { ++scrolls; }

    std::size_t count = 0;
    int made = 0, reused = 0, scrolls = 0;
    std::vector<std::size_t> selected, deselected;
};

class KitGridViewTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        window = Window::create(Screen::mainScreen()->bounds());
        window->setRootViewController(ViewController::create());
        window->makeKeyAndVisible();
        source = std::make_shared<Source>();
        grid = kit::GridView::create(Rect(0, 0, 420, 300));  // four columns, three rows on screen
        grid->setDataSource(source);
        grid->setDelegate(source);
        window->addSubview(grid);
    }
    // The item's rectangle is in grid coordinates while the tap takes a window point, hence the
    // conversion. The item has to be on screen for the tap to reach it.
    void tapItem(std::size_t index) {
        const Rect r = grid->convertRectToView(grid->rectForItemAtIndex(index), window.get());
        window->tap({r.midX(), r.midY()});
        advance(0);
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<Source> source;
    std::shared_ptr<kit::GridView> grid;
};

TEST_F(KitGridViewTest, OnlyVisibleItemsHaveCellsAndScrolledOutCellsAreReused) {
    source->count = 100;
    grid->reloadData();
    // The 420-point width holds four 100-point columns and leaves 20 points for five gaps, so item
    // 5, in column 1 of row 1, starts at x = 4 + 100 + 4 = 108.
    EXPECT_EQ(grid->numberOfColumns(), 4u);
    EXPECT_EQ(grid->visibleCells().size(), 12u);
    EXPECT_EQ(grid->contentSize().height, 25 * 100);
    // Four columns spread over 420 points: 4-point gaps.
    EXPECT_EQ(grid->rectForItemAtIndex(5), Rect(108, 100, 100, 100));
    // An offset of 1000 is ten rows down, so the visible items are 40 to 51 and item 0 has lost
    // its cell.
    grid->setContentOffset({0, 1000});
    EXPECT_EQ(grid->visibleCells().size(), 12u);
    EXPECT_GT(source->reused, 0);
    // The bound is two screens of 12 cells. A jump without any reuse would also make 24, so it is
    // the check on reused that shows the queue at work.
    EXPECT_LE(source->made, 24);
    ASSERT_TRUE(grid->cellForItemAtIndex(40));
    EXPECT_EQ(grid->cellForItemAtIndex(40)->tag(), 40);
    EXPECT_FALSE(grid->cellForItemAtIndex(0));
    EXPECT_GT(source->scrolls, 0);
}

TEST_F(KitGridViewTest, TapsSelectOutsideEditingAndToggleWhileEditing) {
    source->count = 6;
    grid->reloadData();
    tapItem(2);
    EXPECT_EQ(source->selected, std::vector<std::size_t>{2});
    EXPECT_FALSE(grid->isItemSelected(2)) << "a tap outside editing keeps no selection";

    grid->setEditing(true, false);
    tapItem(1);
    tapItem(4);
    EXPECT_EQ(grid->indicesOfSelectedItems(), (std::vector<std::size_t>{1, 4}));
    EXPECT_TRUE(grid->cellForItemAtIndex(4)->isGlowing());
    EXPECT_TRUE(grid->cellForItemAtIndex(4)->isSelected());
    // The second tap on item 1 takes it out of the selection and is reported as a deselection,
    // which leaves only item 4 for the end of editing to clear.
    tapItem(1);
    EXPECT_EQ(source->deselected, std::vector<std::size_t>{1});
    EXPECT_FALSE(grid->cellForItemAtIndex(1)->isGlowing());
    grid->setEditing(false, false);
    EXPECT_TRUE(grid->indicesOfSelectedItems().empty());
}

TEST_F(KitGridViewTest, DeletingItemsShiftsTheSelectionOfLaterItems) {
    source->count = 6;
    grid->reloadData();
    grid->setEditing(true, false);
    for (std::size_t i : {0u, 2u, 5u}) grid->selectItemAtIndex(i, false, kit::GridViewScrollPosition::None);
    // The source shrinks first, so that its count already fits the grid after the deletion: 6 - 2
    // = 4.
    source->count = 4;
    grid->deleteItemsAtIndices({1, 2}, false);
    // 0 stays, 2 went, 5 moved down by two.
    EXPECT_EQ(grid->indicesOfSelectedItems(), (std::vector<std::size_t>{0, 3}));
    EXPECT_EQ(grid->visibleCells().size(), 4u);
}

TEST_F(KitGridViewTest, OverlayRunsWorkOnAWorkerThreadAndHidesWhenItReturns) {
    auto host = View::create(Rect(0, 0, 200, 200));
    window->addSubview(host);
    auto overlay = kit::ProgressOverlay::overlayForView(host);
    host->addSubview(overlay);
    overlay->setMode(kit::ProgressOverlayMode::Determinate);
    // The worker spins until release is set, which keeps the function running during the checks
    // below. Both flags are atomic because two threads use them.
    std::atomic<bool> onWorker{false}, release{false};
    ASSERT_TRUE(overlay->showWhileExecuting(
        [&] {
            onWorker = !RunLoop::isMainThread();
            for (int i = 1; i <= 4; ++i) overlay->setProgress(i / 4.0f);
            while (!release) std::this_thread::yield();
        },
        true));
    EXPECT_TRUE(overlay->isShowing());
    EXPECT_FALSE(overlay->showWhileExecuting([] {}, true)) << "one function at a time";
    // This must come before the wait, or the worker would never return and isExecuting would stay
    // true.
    release = true;
    ASSERT_TRUE(runUntil([&] { return !overlay->isExecuting(); }));
    EXPECT_TRUE(onWorker);
    EXPECT_FALSE(overlay->isShowing());
    // The worker's last step set 4 / 4.0f, and that value remains after the overlay has hidden.
    EXPECT_FLOAT_EQ(overlay->progress(), 1.0f);
    EXPECT_TRUE(overlay->isHidden());
}

}  // namespace

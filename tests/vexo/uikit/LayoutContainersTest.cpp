/*
 * Checks the row, column and grid containers by giving them subviews of known sizes and comparing
 * the resulting frames with sums done by hand. Measuring and arranging are separate steps:
 * sizeThatFits only reports a size, while layoutSubviews moves the subviews, and the tests call it
 * directly instead of waiting for a layout pass. The last test covers how touches travel through a
 * container.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"
#include "vexo/uikit/AbstractLayoutView.h"
#include "vexo/uikit/VXPopButtons.h"

using platform::Point;
using platform::Rect;
using platform::Size;
using platform::View;
using vexo::AbstractLayoutView;
using vexo::HLayoutView;

namespace {

// Each view starts at the origin, so any other position comes from the container. The returned
// vector keeps the order of insertion, which is also the order of layout.
std::vector<std::shared_ptr<View>> addViews(View& container, const std::vector<Size>& sizes) {
    std::vector<std::shared_ptr<View>> views;
    for (Size s : sizes) {
        views.push_back(View::create(Rect(0, 0, s.width, s.height)));
        container.addSubview(views.back());
    }
    return views;
}

}  // namespace

class LayoutContainersTest : public KesuTest {};

TEST_F(LayoutContainersTest, RowPlacesItsSubviewsByAlignment) {
    struct Case {
        int hAlignment;
        std::vector<Point> origins;
    };
    // The content is 10 + 50 + 5 + 60 + 5 + 70 + 10 = 210 wide, leaving 110 of the 320 spare.
    // Centring (0) puts 55 of it before the left margin, so x starts at 65; 1 adds nothing and 2
    // adds all 110. Vertically each view is centred by itself: (44 − 20)/2 = 12.
    const Case cases[] = {{0, {{65, 12}, {120, 7}, {185, 17}}},
                          {1, {{10, 12}, {65, 7}, {130, 17}}},
                          {2, {{120, 12}, {175, 7}, {240, 17}}}};
    for (const Case& c : cases) {
        auto row =
            AbstractLayoutView::create<HLayoutView>(Rect(0, 0, 320, 44), 5, 10, 10, 10, 10, c.hAlignment, 0);
        auto views = addViews(*row, {{50, 20}, {60, 30}, {70, 10}});
        row->layoutSubviews();
        EXPECT_EQ(row->contentSize(), (Size{210, 50})) << c.hAlignment;
        for (std::size_t i = 0; i < views.size(); ++i)
            EXPECT_EQ(views[i]->frame().origin, c.origins[i])
                << "alignment " << c.hAlignment << " view " << i;
        EXPECT_EQ(views[1]->frame().size, (Size{60, 30}));
    }
    // Bottom alignment in the column direction of a row.
    auto bottom = AbstractLayoutView::create<HLayoutView>(Rect(0, 0, 320, 44), 5, 10, 10, 10, 10, 1, 2);
    auto views = addViews(*bottom, {{50, 20}});
    bottom->layoutSubviews();
    // The bottom margin counts: 44 − 10 − 20 = 14.
    EXPECT_EQ(views[0]->frame().origin, (Point{10, 14}));
}

TEST_F(LayoutContainersTest, ContainersSizeThemselvesToTheirContent) {
    auto row = AbstractLayoutView::create<HLayoutView>(Rect(3, 4, 500, 500), 5, 10, 10, 2, 2);
    auto views = addViews(*row, {{50, 20}, {60, 30}});
    row->setSize();
    // The width is 10 + 50 + 5 + 60 + 10 = 135 and the height is the tallest view plus margins, 30
    // + 2 + 2 = 34. The origin is kept.
    EXPECT_EQ(row->frame(), Rect(3, 4, 135, 34));
    row->setSizeWithWidth(300);
    EXPECT_EQ(row->frame(), Rect(3, 4, 300, 34));
    row->setSizeWithHeight(80);
    // The width returns to 135 instead of staying at 300, because the side that is not given is
    // measured from the content again.
    EXPECT_EQ(row->frame(), Rect(3, 4, 135, 80));
    EXPECT_EQ(views[1]->frame().size, (Size{60, 30}));
}

TEST_F(LayoutContainersTest, OversizedCentredRowScrollsFromItsFirstSubview) {
    auto row = AbstractLayoutView::create<HLayoutView>(Rect(0, 0, 300, 40));
    auto views = addViews(*row, {{200, 40}, {200, 40}});
    row->layoutSubviews();
    EXPECT_EQ(row->contentSize(), (Size{400, 40}));
    // Centring 400 in 300 puts the first view at (300 − 400)/2 = −50. The left inset of 50 lets
    // scrolling reach it, and the right inset of −50 takes the same amount off the other end,
    // where the content stops at 350.
    EXPECT_EQ(row->contentInset(), (platform::EdgeInsets{0, 50, 0, -50}));
    EXPECT_EQ(views[0]->frame().x(), -50);
    EXPECT_EQ(row->minimumContentOffset().x, -50);
}

TEST_F(LayoutContainersTest, IntegerRulesTruncateEachStep) {
    auto row = AbstractLayoutView::create<HLayoutView>(Rect(0, 0, 100, 20));
    auto views = addViews(*row, {{10.7, 5}, {10.7, 5}});
    // The running total is cut to an integer after each view: 10.7 becomes 10, then 20.7 becomes
    // 20. Adding first and cutting once would give 21.
    EXPECT_EQ(row->sizeThatFits({}).width, 20);

    auto empty = AbstractLayoutView::create<HLayoutView>(Rect(0, 0, 100, 20), 6, 3, 4, 0, 0);
    // One spacing is taken off even when there are no subviews: 3 + 4 − 6 = 1.
    EXPECT_EQ(empty->sizeThatFits({}), (Size{1, 0}));

    auto column = AbstractLayoutView::create<vexo::VLayoutView>(Rect(0, 0, 100, 100), 2, 0, 0, 0, 0, 1, 1);
    auto stacked = addViews(*column, {{30, 10.5}, {40, 10.5}});
    column->layoutSubviews();
    // Heights follow the same rule: 10.5 is cut to 10, the spacing makes 12, where the second view
    // starts, and 22.5 is cut to 22. The width is that of the widest view.
    EXPECT_EQ(column->contentSize(), (Size{40, 22}));
    EXPECT_EQ(stacked[1]->frame().y(), 12);

    auto inset =
        AbstractLayoutView::createWithMargin<HLayoutView>(Rect(0, 0, 50, 50), 0, {1.5, 7.9, 2.2, 3.9});
    EXPECT_EQ(inset->leftMargin(), 7);
    EXPECT_EQ(inset->rightMargin(), 3);
    EXPECT_EQ(inset->edgeInsets().left, 7.9);
    // Uses the truncated margins, 50 − 7 − 3, although the insets themselves keep their fractions.
    EXPECT_EQ(inset->availableWidth(), 40);
}

TEST_F(LayoutContainersTest, GridCellsTakeTheLargestSizeAndFittingMovesNothing) {
    auto grid = vexo::GridLayoutView::create(Rect(0, 0, 400, 300), 4, 2, 2, 3, 3, 2, 3);
    auto views = addViews(*grid, {{10, 20}, {30, 5}, {20, 25}, {5, 5}, {12, 12}});
    // Moves the views away from any cell, so that measuring can be seen to leave them alone.
    for (const auto& v : views) v->setFrame(Rect(99, 99, v->frame().width(), v->frame().height()));
    // The cell is 30 × 25, its width from the second view and its height from the third. The
    // proposed 1 × 1 does not limit the result.
    EXPECT_EQ(grid->sizeThatFits({1, 1}), (Size{2 + 3 * 30 + 2 * 4 + 2, 3 + 2 * 25 + 4 + 3}));
    EXPECT_EQ(views[0]->frame().origin, (Point{99, 99}));
    grid->layoutSubviews();
    // Cells fill row by row in steps of 34 across and 29 down, and each view sits in its cell's
    // top left corner without being stretched.
    const Point expected[] = {{2, 3}, {36, 3}, {70, 3}, {2, 32}, {36, 32}};
    for (std::size_t i = 0; i < views.size(); ++i) EXPECT_EQ(views[i]->frame().origin, expected[i]) << i;
    EXPECT_EQ(views[1]->frame().size, (Size{30, 5}));

    // The pop buttons' grid never arranges itself.
    auto pop = AbstractLayoutView::create<vexo::VXPopButtonsView>(Rect(0, 0, 100, 100));
    auto loose = addViews(*pop, {{10, 10}});
    loose[0]->setFrame(Rect(40, 40, 10, 10));
    pop->layoutSubviews();
    EXPECT_EQ(loose[0]->frame().origin, (Point{40, 40}));
}

namespace {
// Counts the touches that reach it and does not pass them on.
struct TouchRecorder : View {
    int ended = 0;
    void touchesEnded(const platform::TouchSet&, platform::Event*) override { ++ended; }
};
}  // namespace

TEST_F(LayoutContainersTest, TouchesGoOnToTheNextResponderOnlyWhileScrollingIsOff) {
    auto window = platform::Window::create(Rect(0, 0, 768, 1024));
    window->makeKeyAndVisible();
    auto parent = View::make<TouchRecorder>(Rect(0, 0, 400, 400));
    window->addSubview(parent);
    // The row covers the tapped point, so the parent can only hear of the touch through the row.
    // Scrolling has not been switched on yet, and the first tap relies on that default.
    auto row = AbstractLayoutView::create<HLayoutView>(Rect(0, 0, 300, 100));
    parent->addSubview(row);
    window->tap({50, 50});
    EXPECT_EQ(parent->ended, 1);
    row->setScrollEnabled(true);
    window->tap({50, 50});
    EXPECT_EQ(parent->ended, 1);
}

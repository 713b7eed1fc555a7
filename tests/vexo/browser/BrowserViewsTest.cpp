// The browser's views: the address field's insets, right view and loading state, the stripes' 50-step
// cycle and their one-pixel shift, the more-button grid in both orientations, the bottom panel, and the
// curved fan menu (taps, pass-through touches, folding order, sides and rotation).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "kit/ArcFanMenu.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"
#include "tests/vexo/browser/ScreenFixture.h"
#include "vexo/browser/SSAddressTextField.h"
#include "vexo/browser/VXBrowserBottomView.h"
#include "vexo/browser/VXCurveMenu_iPad.h"
#include "vexo/browser/VXMoreButtonView.h"
#include "vexo/uikit/AbstractLayoutView.h"
#include "vexo/uikit/VXImage.h"

using namespace vexo;
using platform::Rect;

namespace {

// Checks the browser's views by their frames, timers and pixels and by taps sent through a window.
// A view is mostly added to the bare screen from root, changed, and given time with advance or,
// for animations that run on repeating timers, with run. The expected frames are written as sums
// of sizes and gaps, so they show the layout rule along with its result. Menu taps go through the
// window's own touch handling, so the area where a menu takes touches is tested together with its
// reaction.
struct MenuDelegate : kit::ArcFanMenuDelegate {
    std::vector<long> indexes;
    void arcFanMenuDidSelectIndex(kit::ArcFanMenu&, long index) override { indexes.push_back(index); }
};

class BrowserViewsTest : public BrowserScreenTest {
protected:
    std::shared_ptr<platform::View> root() {
        auto screen = platform::ViewController::create();
        show(screen);
        return screen->view();
    }
    // The short wait lets views that answer the change on the main loop catch up before the caller
    // reads their frames.
    void setOrientation(platform::InterfaceOrientation o) {
        platform::Application::sharedApplication()->setStatusBarOrientation(o);
        advance(0.1);
    }
    static std::shared_ptr<platform::View> box(double w, double h) {
        return platform::View::create({0, 0, w, h});
    }
    // Lets time pass in small steps, as a repeating timer sees it on a running device.
    void run(double seconds) {
        for (double t = 0; t < seconds; t += 0.01) advance(0.01);
    }
    // The point is in the view's own coordinates and is converted to the window's. Just 0.01
    // seconds pass, so an animation started by the tap is still running when this returns.
    void tapAt(const platform::View& view, platform::Point p) {
        window->tap(view.convertPointToView(p, nullptr));
        advance(0.01);
    }
};

}  // namespace

// Follows one field from before its first load through loading and back, reading its right view
// and its step timer after each change.
TEST_F(BrowserViewsTest, AddressFieldInsetsRightViewAndLoading) {
    auto field = SSAddressTextField::create({0, 0, 200, 31});
    const Rect text = field->textRectForBounds(field->bounds());
    // The text starts at 3 and is 171 wide, so it ends at 174, two points before the right view at
    // 176.
    EXPECT_EQ(text, Rect(3, 0, 200 - 29, 31));
    EXPECT_EQ(field->editingRectForBounds(field->bounds()), text);
    EXPECT_EQ(field->rightViewRectForBounds(field->bounds()), Rect(176, 7, 16, 18));
    EXPECT_EQ(SSAddressTextField_iPhone::create({0, 0, 200, 31})->textRectForBounds({0, 0, 200, 31}).x(), 25);

    EXPECT_FALSE(field->rightView()) << "no reload button before the first load";
    // The field is not loading yet, so this changes nothing, and the reload button does not appear
    // before a load has been started once.
    field->setLoading(false);
    EXPECT_FALSE(field->rightView());
    field->setLoading(true);
    EXPECT_EQ(field->rightView(), field->stopButton());
    const double due = field->backgroundView()->stepTimer()->fireDate();
    field->setLoading(true);
    EXPECT_EQ(field->backgroundView()->stepTimer()->fireDate(), due) << "a repeated state restarts nothing";
    field->setLoading(false);
    EXPECT_EQ(field->rightView(), field->reloadButton());
    // The timer is kept but parked in the distant future, which stops the steps without ending it.
    EXPECT_GE(field->backgroundView()->stepTimer()->fireDate(), platform::Timer::kDistantFuture);

    // The background gets its frame in the layout pass: one point in from each edge, so 200 × 31
    // gives 198 × 29.
    field->layoutIfNeeded();
    EXPECT_EQ(field->backgroundView()->frame(), Rect(1, 1, 198, 29));
    EXPECT_EQ(field->backgroundView()->layer().cornerRadius(), 6);
}

TEST_F(BrowserViewsTest, StripesCycleThroughFiftyOffsetsAndShiftByOnePixel) {
    auto parent = root();
    auto field = SSAddressTextField::create({10, 10, 300, 31});
    parent->addSubview(field);
    // The background's x is read just below, so its frame has to be laid out first.
    field->layoutIfNeeded();
    auto background = field->backgroundView();
    const double x0 = background->frame().x();
    field->setLoading(true);
    std::vector<double> offsets;
    // 151 ticks are one landing on x0 and then three full cycles of 50.
    for (int tick = 0; tick < 151; ++tick) {
        advance(SSAddressTextFieldBackgroundView::kStepInterval);
        offsets.push_back(background->innerView()->frame().x());
    }
    // After the first tick lands on x0 the offsets run x0 − 49 … x0 and start again.
    ASSERT_EQ(offsets[0], x0);
    // Ticks 1 to 50 make one cycle: 50 different values from x0 − 49 to x0 mean that each whole
    // offset came up exactly once.
    std::set<double> seen(offsets.begin() + 1, offsets.begin() + 51);
    EXPECT_EQ(seen.size(), 50u);
    EXPECT_EQ(*seen.begin(), x0 - 49);
    EXPECT_EQ(*seen.rbegin(), x0);
    for (std::size_t i = 1; i + 50 < offsets.size(); ++i) EXPECT_EQ(offsets[i], offsets[i + 50]) << i;
    // The extra 49 points cover the shift: at the leftmost offset, x0 − 49, the right edge is
    // still at x0 plus the background's width.
    EXPECT_EQ(background->innerView()->frame().width(), background->frame().width() + 49);

    // Two ticks a step apart: the stripes move one pixel to the right.
    advance(1);  // the fade-in has ended
    // Away from the jump back, so that the next tick is a plain one-point step.
    for (int i = 0; i < 60 && background->innerView()->frame().x() < x0 - 40; ++i)
        advance(SSAddressTextFieldBackgroundView::kStepInterval);
    ASSERT_GE(background->innerView()->frame().x(), x0 - 40);
    // x0 itself is ruled out too, since the tick after it jumps back to x0 − 49 instead of moving
    // one point on.
    ASSERT_LT(background->innerView()->frame().x(), x0);
    background->layoutIfNeeded();
    auto first = background->snapshotImage();
    advance(SSAddressTextFieldBackgroundView::kStepInterval);
    auto second = background->snapshotImage();
    ASSERT_TRUE(first && second);
    {
        int compared = 0, equal = 0;
        // The grid takes 7 rows of 28 points, and each colour in the first picture has to be found
        // one pixel further right in the second.
        for (int y = 4; y < 24; y += 3)
            for (int x = 10; x < 200; x += 7) {
                ++compared;
                if (first->pixelAt(x, y) == second->pixelAt(x + 1, y)) ++equal;
            }
        EXPECT_EQ(equal, compared);
        // Two blank pictures would match as well, so two points of the first must differ in
        // colour.
        EXPECT_NE(first->pixelAt(20, 10), first->pixelAt(45, 10)) << "the stripes are drawn";
    }
    field->setLoading(false);
    const double stopped = background->innerView()->frame().x();
    advance(2);
    EXPECT_EQ(background->innerView()->frame().x(), stopped);
}

TEST_F(BrowserViewsTest, MoreButtonGridInBothOrientations) {
    auto parent = root();
    auto panel = VXMoreButtonView::create();
    panel->setFrame({0, 0, 300, 200});
    std::vector<std::shared_ptr<platform::View>> buttons;
    for (int i = 0; i < 5; ++i) buttons.push_back(box(40, 40));
    panel->setSubViews(buttons);
    parent->addSubview(panel);
    panel->layoutSubviews();
    // Portrait: 2 × 3, gaps (300 − 120) / 4 = 45 and (200 − 80) / 3 = 40; the sixth cell stays empty.
    const Rect expectedPortrait[] = {
        {45, 40, 40, 40}, {130, 40, 40, 40}, {215, 40, 40, 40}, {45, 120, 40, 40}, {130, 120, 40, 40}};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(buttons[i]->frame(), expectedPortrait[i]) << i;

    setOrientation(platform::InterfaceOrientation::LandscapeLeft);
    advance(0.1);  // the re-layout is posted to the main loop
    // All five buttons now share one row. The free width of 300 − 200 = 100 is split into seven
    // gaps of about 14.29, though five buttons need only six, so two gaps are left to the right of
    // the last button, as checked below.
    const double gap = (300 - 200) / 7.0;
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(buttons[i]->frame().x(), gap + (40 + gap) * i, 1e-9) << i;
    EXPECT_DOUBLE_EQ(buttons[0]->frame().y(), (200 - 40) / 2.0);
    EXPECT_NEAR(300 - buttons[4]->frame().maxX(), 2 * gap, 1e-9);
}

TEST_F(BrowserViewsTest, BottomPanelPlacesItsButtonsAndSlides) {
    auto parent = root();
    auto single = VXBrowserBottomView::create();
    single->setFrame({0, 0, 600, 150});
    auto first = box(50, 30);
    single->initButtons({first});
    // The first button is placed on the panel itself, 18 in from the right edge: 600 − 18 − 50 =
    // 532. It is not counted among btns, so both lists below stay empty.
    EXPECT_EQ(first->frame(), Rect(600 - 18 - 50, 12, 50, 30));
    EXPECT_TRUE(single->btns().empty());
    EXPECT_TRUE(single->layoutView()->subviews().empty());
    single->initButtons({});
    EXPECT_EQ(single->subviews().size(), 2u);

    auto panel = VXBrowserBottomView::create();
    const double parentHeight = parent->bounds().height();
    panel->setFrame({0, parentHeight - 150, 600, 150});
    parent->addSubview(panel);
    // Of three buttons the last two go into btns, and the layout gives them a size of its own in
    // place of their 10 × 10.
    panel->initButtons({box(50, 30), box(10, 10), box(10, 10)});
    panel->layoutSubviews();
    ASSERT_EQ(panel->btns().size(), 2u);
    EXPECT_EQ(panel->btns()[0]->frame().size, (platform::Size{200, 150}));
    EXPECT_EQ(panel->layoutView()->frame(), Rect(20, 40, 600, 150));

    // Hiding lowers the panel by 60, from 150 to 90 above the parent's bottom edge, so 90 points
    // stay in view.
    panel->hiddenView();
    advance(1);
    EXPECT_TRUE(panel->bHidden());
    EXPECT_EQ(panel->frame().y(), parentHeight - 90);
    // A second hide must not lower the panel by another 60.
    panel->hiddenView();
    advance(1);
    EXPECT_EQ(panel->frame().y(), parentHeight - 90);
    panel->showView();
    advance(1);
    EXPECT_EQ(panel->frame().y(), parentHeight - 150);
    EXPECT_FALSE(panel->bHidden());
}

TEST_F(BrowserViewsTest, CurvedMenuTapsReportItemIndexes) {
    auto parent = root();
    auto menu = VXCurveMenu_iPad::create({300, 400, 320, 320});
    auto delegate = std::make_shared<MenuDelegate>();
    menu->setDelegate(delegate);
    parent->addSubview(menu);
    ASSERT_EQ(menu->menusArray().size(), 3u);
    EXPECT_DOUBLE_EQ(menu->rotateAngle(), -M_PI / 2);
    // The centre of the 320 × 320 frame in the menu's own coordinates; the items lie 135 away from
    // it.
    EXPECT_EQ(menu->startPoint(), (platform::Point{160, 160}));
    EXPECT_NEAR(menu->menusArray()[0]->endPoint.x, 160 - 135, 1e-9) << "the first item points left";

    tapAt(*menu, menu->startPoint());
    EXPECT_TRUE(menu->isExpanding());
    tapAt(*menu, menu->startPoint());  // ignored while unfolding
    EXPECT_TRUE(menu->isExpanding());
    // The unfolding has to end first, since taps are not taken while it runs.
    run(1);
    EXPECT_FALSE(menu->isAnimating());
    // Picking an item leaves the menu unfolded, so the next one is still visible and can be tapped
    // in the same pass.
    for (const auto& item : menu->menusArray()) {
        EXPECT_FALSE(item->isHidden());
        tapAt(*menu, item->endPoint);
        run(0.5);
    }
    EXPECT_EQ(delegate->indexes, (std::vector<long>{0, 1, 2}));
}

TEST_F(BrowserViewsTest, FanMenuTouchesFoldingSidesAndRotation) {
    auto parent = root();
    kit::ArcFanMenu::Items items;
    for (int i = 0; i < 5; ++i)
        items.push_back(kit::ArcFanMenuItem::create(VXImage::webButtonCurveMenuItemBg(), nullptr,
                                                    VXImage::webButtonRefreshBig(), nullptr));
    // The last argument is the side. With 1 the centre lies 26 from the right edge and 25.5 from
    // the bottom: 768 − 26 = 742 and 1004 − 25.5 = 978.5.
    auto menu = kit::ArcFanMenu::create({0, 0, 768, 1004}, items, 1);
    parent->addSubview(menu);
    EXPECT_EQ(menu->startPoint(), (platform::Point{742, 978.5}));
    EXPECT_FALSE(menu->pointInside({300, 300}, nullptr)) << "folded: only the central button takes touches";
    EXPECT_TRUE(menu->pointInside(menu->startPoint(), nullptr));
    EXPECT_NEAR(items[4]->endPoint.x, 742 - 135, 1e-9) << "the right side turns left";

    menu->setExpanding(true);
    EXPECT_FALSE(menu->pointInside(menu->startPoint(), nullptr)) << "no touches while animating";
    run(1);
    // Unfolded, the menu takes touches on its items, while a point away from them is left to the
    // views below.
    EXPECT_TRUE(menu->pointInside(items[2]->endPoint, nullptr));
    EXPECT_FALSE(menu->pointInside({100, 100}, nullptr));
    menu->setExpanding(false);
    std::vector<int> hiddenOrder;
    // The steps are short so that the order of hiding can be seen, and the loop gives up after one
    // second. Items that hide within the same step are noted from 4 down.
    for (int step = 0; step < 100 && hiddenOrder.size() < 5; ++step) {
        advance(0.01);
        for (int i = 4; i >= 0; --i)
            if (items[i]->isHidden() &&
                std::find(hiddenOrder.begin(), hiddenOrder.end(), i) == hiddenOrder.end())
                hiddenOrder.push_back(i);
    }
    EXPECT_EQ(hiddenOrder, (std::vector<int>{4, 3, 2, 1, 0}));

    setOrientation(platform::InterfaceOrientation::LandscapeLeft);
    // The centre keeps its distances from the edges of the turned area: 998 + 26 = 1024 and 722.5
    // + 25.5 = 748.
    EXPECT_EQ(menu->startPoint(), (platform::Point{998, 722.5}));
    menu->changleMenuLocation(0);
    // The centre is read after this call, which places the menu again for the side chosen just
    // before: x goes to 27.5 at the left while y stays.
    menu->onAppRotaion();
    EXPECT_EQ(menu->startPoint(), (platform::Point{27.5, 722.5}));

    // Replacing the items places them by the current side.
    menu->changleMenuLocation(1);
    kit::ArcFanMenu::Items fresh = {
        kit::ArcFanMenuItem::create(nullptr, nullptr, VXImage::webButtonRefreshBig(), nullptr),
        kit::ArcFanMenuItem::create(nullptr, nullptr, VXImage::webButtonRefreshBig(), nullptr)};
    menu->setMenusArray(fresh);
    // On the right side the items open to the left, so the last of the new ones must end left of
    // the centre.
    EXPECT_LT(fresh[1]->endPoint.x, menu->startPoint().x);

    // 2 is neither of the sides used above: the menu is created, but it gets no central button and
    // no items as subviews.
    auto nothing = kit::ArcFanMenu::create({0, 0, 768, 1004}, items, 2);
    EXPECT_FALSE(nothing->addButton());
    EXPECT_TRUE(nothing->subviews().empty());
}

// The arc family (placement, separators, hit testing, enabling, the ring's pixels) and the time callout.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "tests/support/KesuTest.h"
#include "vexo/player/common/VXArcControl.h"
#include "vexo/player/common/VXPlayerCurrentTimeView.h"
#include "vexo/player/common/VXPlayerProgressView.h"
#include "vexo/player/common/VXSectorProgressView.h"

namespace {

using platform::Color;
using platform::Point;
using platform::Rect;
using vexo::VXArcMenuView;

constexpr float kPi = std::numbers::pi_v<float>;

bool Near(const Color& c, const Color& want, double tolerance = 0.1) {
    return std::fabs(c.red() - want.red()) < tolerance && std::fabs(c.green() - want.green()) < tolerance &&
           std::fabs(c.blue() - want.blue()) < tolerance && std::fabs(c.alpha() - want.alpha()) < tolerance;
}
bool White(const Color& c) {
    return c.red() > 0.85 && c.green() > 0.85 && c.blue() > 0.85 && c.alpha() > 0.8;
}

std::shared_ptr<platform::View> Item(long tag) {
    auto item = platform::Button::create({0, 0, 20, 20});
    item->setTag(tag);
    return item;
}

// A quadrant menu of radius 400 (button radius 250) with the centre at its bottom-right corner.
std::shared_ptr<VXArcMenuView> Menu(VXArcMenuView::Items items) {
    auto menu = VXArcMenuView::initWithButtons(std::move(items));
    menu->setRadius(400);
    menu->setStartRadians(kPi);
    menu->setWholeRadians(kPi / 2);
    menu->layoutIfNeeded();
    menu->layoutSubviews();
    return menu;
}

using ArcControlTest = KesuTest;

TEST_F(ArcControlTest, SetRadiusKeepsTheOriginAndCentresTheArcAtTheCorner) {
    auto control = vexo::VXArcControl::create({10, 20, 50, 60});
    control->setRadius(100);
    EXPECT_EQ(control->frame(), Rect(10, 20, 100, 100));
    EXPECT_EQ(control->origin(), Point(100, 100));
    EXPECT_FLOAT_EQ(control->radius(), 100);
}

TEST_F(ArcControlTest, ItemsSitAtTheMiddleOfEqualSectors) {
    const double b = 250, mid = kPi + kPi / 4;
    // One untagged item sits at mid sweep; tag 1 sits 8 points further right at the same angle.
    struct Case {
        long tag;
        double dx;
    } cases[] = {{0, 0}, {1, 8}, {3, 0}};
    for (const Case& c : cases) {
        auto menu = Menu({Item(c.tag)});
        const Point at = menu->subItems()[0]->center();
        EXPECT_NEAR(at.x, 400 - b * std::fabs(std::cos(mid)) + 15 + c.dx, 1e-3) << "tag " << c.tag;
        EXPECT_NEAR(at.y, 400 - b * std::fabs(std::sin(mid)) + 15, 1e-3) << "tag " << c.tag;
    }
    // Three items at π + π/12, π + π/4 and π + 5π/12.
    auto menu = Menu({Item(4), Item(0), Item(3)});
    for (int i = 0; i < 3; ++i) {
        const double a = kPi + (kPi / 2) / 3 * (i + 0.5);
        EXPECT_NEAR(menu->subItems()[i]->center().x, 400 - b * std::fabs(std::cos(a)) + 15, 1e-3);
        EXPECT_NEAR(menu->subItems()[i]->center().y, 400 - b * std::fabs(std::sin(a)) + 15, 1e-3);
    }
}

TEST_F(ArcControlTest, TheCentreViewSitsInTheCornerAndIsAddedOnce) {
    auto menu = Menu({});
    auto centre = Item(5);
    centre->setFrame({0, 0, 50, 40});
    menu->setCenterView(centre);
    menu->layoutSubviews();
    menu->layoutSubviews();
    EXPECT_EQ(centre->frame(), Rect(350, 360, 50, 40));
    ASSERT_EQ(menu->subviews().size(), 1u);
    EXPECT_EQ(menu->subviews()[0], centre);
}

// The separator between the first two of three items crosses the ring at π + π/6.
TEST_F(ArcControlTest, SeparatorsAreDrawnOnlyBetweenItems) {
    const double a = kPi + kPi / 6, mid = (175.0 + 308.0) / 2;
    const int x = static_cast<int>(400 + std::cos(a) * mid + 15),
              y = static_cast<int>(400 + std::sin(a) * mid);
    auto dark = [&](VXArcMenuView& menu) {
        for (auto& item : menu.subItems()) item->setHidden(true);
        auto image = menu.snapshotImage();
        const Color c = image->pixelAt(x, y);
        return c.alpha() > 0.5 && c.red() < 0.2;
    };
    EXPECT_TRUE(dark(*Menu({Item(4), Item(1), Item(3)})));
    EXPECT_FALSE(dark(*Menu({Item(1)}))) << "one item draws no separator";
}

TEST_F(ArcControlTest, HitTestAnswersAnItemThenTheCentreElseNothing) {
    auto menu = Menu({Item(4), Item(1), Item(3)});
    auto centre = Item(5);
    centre->setFrame({0, 0, 60, 60});
    menu->setCenterView(centre);
    menu->layoutSubviews();
    EXPECT_EQ(menu->hitTest(menu->subItems()[1]->center(), nullptr), menu->subItems()[1]);
    EXPECT_EQ(menu->hitTest({390, 390}, nullptr), centre);
    EXPECT_EQ(menu->hitTest({20, 20}, nullptr), nullptr) << "the menu's own rectangle is not taken";
    EXPECT_EQ(menu->hitTest({300, 300}, nullptr), nullptr);
}

TEST_F(ArcControlTest, EnablingTouchesTheTransportTagsButNeverTheCentre) {
    auto menu = Menu({Item(4), Item(1), Item(3), Item(2)});
    auto centre = Item(5);
    menu->setCenterView(centre);
    menu->layoutSubviews();
    menu->enableForwardAndBackwardControl(false);
    for (auto& view : menu->subviews()) {
        auto* control = dynamic_cast<platform::Control*>(view.get());
        const bool touched = view->tag() == 1 || view->tag() == 3 || view->tag() == 4;
        EXPECT_EQ(control->isEnabled(), !touched) << "tag " << view->tag();
    }
    menu->enableControl(true);
    for (auto& view : menu->subviews())
        EXPECT_TRUE(dynamic_cast<platform::Control*>(view.get())->isEnabled());
}

// A ring of radius 200 and width 20: red track, blue played part, hollow inside R − T.
TEST_F(ArcControlTest, ProgressRingDrawsCapsAndPunchesItsInside) {
    auto ring = vexo::VXArcProgressView::create();
    ring->setRadius(200);
    ring->setStartRadians(kPi);
    ring->setWholeRadians(kPi / 2);
    ring->setTrackWidth(20);
    ring->setMaxTrackColor(Color(1, 0, 0, 1));
    ring->setMinTrackColor(Color(0, 0, 1, 1));
    const Point middle{200 - 190 * std::cos(kPi / 4), 200 - 190 * std::sin(kPi / 4)};
    const Color red(1, 0, 0, 1), blue(0, 0, 1, 1);

    ring->setProgress(0);
    auto image = ring->snapshotImage();
    EXPECT_TRUE(Near(image->pixelAt(middle.x, middle.y), red)) << "unplayed track";
    EXPECT_TRUE(Near(image->pixelAt(10, 196), blue)) << "the start and progress caps at the start";
    EXPECT_EQ(image->pixelAt(100, 150).alpha(), 0) << "inside the ring is clear";

    ring->setProgress(1);
    image = ring->snapshotImage();
    EXPECT_TRUE(Near(image->pixelAt(middle.x, middle.y), blue)) << "played track";
    EXPECT_EQ(image->pixelAt(100, 150).alpha(), 0);
}

// A ring's clear blend erases within its own drawing only: over an opaque parent, the hollow of a progress
// ring and the erased part of a sector track show the parent, not a hole through every view beneath.
TEST_F(ArcControlTest, RingsEraseOnlyTheirOwnPixelsNotTheViewsBeneath) {
    const Color green(0, 1, 0, 1);
    auto arcRing = vexo::VXArcProgressView::create();
    arcRing->setTrackWidth(20);
    arcRing->setMaxTrackColor(Color(1, 0, 0, 1));
    auto playRing = vexo::VXPlayerProgressView::create();
    playRing->setTrackWidth(20);
    playRing->setMaxTrackColor(Color(1, 0, 0, 1));
    auto sector = vexo::VXSectorProgressView::create();
    const struct {
        const char* name;
        std::shared_ptr<vexo::VXArcControl> ring;
        Point erased;
    } cases[] = {
        {"arc progress ring, its hollow", arcRing, {100, 150}},
        {"one-hand progress ring, its hollow", playRing, {120, 130}},
        {"sector track, beyond the value",
         sector,
         {200 + 150 * std::cos(1.4 * kPi), 200 + 150 * std::sin(1.4 * kPi)}},
    };
    for (const auto& c : cases) {
        c.ring->setStartRadians(kPi);
        c.ring->setWholeRadians(kPi / 2);
        c.ring->setRadius(200);
        if (c.ring == sector) sector->setProgress(0.3f);
        auto parent = platform::View::create({0, 0, 200, 200});
        parent->setBackgroundColor(green);
        parent->addSubview(c.ring);
        auto image = parent->snapshotImage();
        EXPECT_TRUE(Near(image->pixelAt(c.erased.x, c.erased.y), green)) << c.name;
    }
}

// ---- callout ----

using TimeCalloutTest = KesuTest;

std::shared_ptr<platform::Image> Callout(std::optional<std::string> text, bool right, double width = 100) {
    auto view = vexo::VXPlayerCurrentTimeView::create({0, 0, width, 30});
    view->setTimeStr(std::move(text));
    view->setBPosRight(right);
    return view->snapshotImage();
}

TEST_F(TimeCalloutTest, ANewCalloutShowsWhiteTextOnAGreyBubblePointingRight) {
    auto view = vexo::VXPlayerCurrentTimeView::create({0, 0, 100, 30});
    EXPECT_EQ(view->timeStr(), "00:00:00");
    EXPECT_TRUE(view->bPosRight());
    auto image = view->snapshotImage();
    int white = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 80; ++x) white += White(image->pixelAt(x, y));
    EXPECT_GT(white, 40) << "the text";
    const Color body = image->pixelAt(70, 27);
    EXPECT_GT(body.alpha(), 0.95);
    EXPECT_NEAR(body.red(), 0.5, 0.12) << "grey body";
    EXPECT_GT(image->pixelAt(77, 15).alpha(), 0.9) << "pointer reaches x = 80 at mid-height";
    EXPECT_LT(image->pixelAt(77, 4).alpha(), 0.3) << "no pointer above mid-height";
    // The bubble stays 80 × 30 in a 100-point view; the shadow lies below it.
    EXPECT_LT(image->pixelAt(95, 15).alpha(), 0.05);
}

TEST_F(TimeCalloutTest, ShadowFallsBelowTheBubble) {
    auto view = vexo::VXPlayerCurrentTimeView::create({0, 0, 100, 40});
    auto image = view->snapshotImage();
    const Color below = image->pixelAt(40, 32);
    EXPECT_GT(below.alpha(), 0.05);
    EXPECT_LT(below.red(), 0.2);
}

TEST_F(TimeCalloutTest, WithoutTextOnlyTheBubbleIsDrawn) {
    auto image = Callout(std::nullopt, true);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 80; ++x) ASSERT_FALSE(White(image->pixelAt(x, y))) << x << "," << y;
    EXPECT_GT(image->pixelAt(40, 15).alpha(), 0.95);
}

// Turned text: each white pixel of the upright text has its partner turned about (35, 15).
TEST_F(TimeCalloutTest, LeftPositionTurnsTheTextNotTheBubble) {
    auto up = Callout("12:34:56", true), down = Callout("12:34:56", false);
    int white = 0, matched = 0, same = 0;
    for (int y = 1; y < 29; ++y) {
        for (int x = 1; x < 70; ++x) {
            if (!White(up->pixelAt(x, y))) continue;
            ++white;
            matched += White(down->pixelAt(69 - x, 29 - y));
            same += White(down->pixelAt(x, y));
        }
    }
    ASSERT_GT(white, 40);
    EXPECT_GT(matched, white * 8 / 10);
    EXPECT_LT(same, white * 7 / 10);
    EXPECT_GT(down->pixelAt(77, 15).alpha(), 0.9) << "the pointer stays on the right";
}

}  // namespace

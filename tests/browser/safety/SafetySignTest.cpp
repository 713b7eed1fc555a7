// The address bar's safety sign: its image per state, an unknown value keeping the image, and the tip
// it opens (or not) on a tap.
#include <gtest/gtest.h>

#include "browser/safety/LMUrlSecuritySignView.h"
#include "browser/safety/LMWebSafety.h"
#include "browser/safety/SafeIconIntroView.h"
#include "browser/safety/WebSiteVerificationViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"

using browser::LMUrlSecuritySignView;

namespace {

class SafetySignTest : public KesuTest {};

TEST_F(SafetySignTest, StatesChooseImageAndTip) {
    // The value 55 is the odd row of this table: it has no image of its own, so the sign keeps the
    // one it had, yet a tap still opens a tip, with state 0. The unchecked and failed states are
    // the other way round: they have an image and open no tip.
    struct Case {
        int state;
        const char* image;  // nullptr: the previous image stays
        int tip;            // -1: no popover
    } cases[] = {
        {browser::kUrlSafeStateUnchecked, "ic_ip5.png", -1},
        {browser::kUrlSafeStateFailed, "ic_ip5.png", -1},
        {browser::kUrlSafeStateNoVerdict, "ic_ip1.png", 2},
        {-2, "ic_ip2.png", 1},
        {-1, "ic_ip4.png", 2},
        {0, "ic_ip2.png", 1},
        {50, "ic_ip3.png", 3},
        {60, "ic_ip3.png", 3},
        {70, "ic_ip3.png", 3},
        {55, nullptr, 0},
    };
    auto window = platform::Window::create(platform::Rect(0, 0, 1024, 768));
    auto sign = LMUrlSecuritySignView::create(platform::Rect(100, 10, 30, 30));
    window->addSubview(sign);
    window->makeKeyAndVisible();
    // A new sign holds the failed state until it is told another one; starting at 0 would show a
    // verdict that nobody gave.
    EXPECT_EQ(sign->safeState(), browser::kUrlSafeStateFailed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // Going through 0 first gives the cases one common start, ic_ip2.png. For 55 that is the
        // image that must remain; without this step it would be ic_ip3.png, left over from the
        // case for 70.
        sign->setSafeState(0);
        auto before = sign->imageView()->image();
        sign->setSafeState(c.state);
        EXPECT_EQ(sign->safeState(), c.state);
        if (c.image) {
            ASSERT_TRUE(platform::Image::imageNamed(c.image));
            EXPECT_EQ(sign->imageView()->image(), platform::Image::imageNamed(c.image));
        } else {
            EXPECT_EQ(sign->imageView()->image(), before);
        }
        sign->button()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
        if (c.tip < 0) {
            EXPECT_FALSE(sign->popover());
            // With no popover there is no tip to inspect and nothing to dismiss, so the rest of
            // the round is skipped.
            continue;
        }
        ASSERT_TRUE(sign->popover());
        auto tip = std::dynamic_pointer_cast<browser::WebSiteVerificationViewController>(
            sign->popover()->contentViewController());
        ASSERT_TRUE(tip);
        EXPECT_EQ(tip->safeIconState(), c.tip);
        EXPECT_EQ(sign->popover()->popoverContentSize(), (platform::Size{320, 90}));
        sign->popover()->dismissPopoverWithCallbackAnimated(false);
        // The popover is expected to be gone once the clock has moved on after the dismissal. The
        // next round needs that, as its own check for a missing popover would otherwise meet this
        // one.
        advance(1);
        EXPECT_FALSE(sign->popover());
    }
}

TEST_F(SafetySignTest, TipColoursTheTitleInTwoHundredFiftySixths) {
    auto risk = browser::WebSiteVerificationViewController::create(3);
    risk->view();
    // The divisor matters: 195 / 256 is about 0.7617, while the more usual 195 / 255 would give
    // about 0.7647.
    EXPECT_EQ(risk->labelTitle()->textColor(), (platform::Color{195 / 256.0, 0, 22 / 256.0, 1}));
    EXPECT_EQ(risk->iconView()->frame(), platform::Rect(17, 17, 40, 47));
    EXPECT_EQ(risk->labelDetail()->textColor(), (platform::Color{143 / 256.0, 149 / 256.0, 156 / 256.0, 1}));
}

// The intro view orders its meanings apart from the tip: 1 is no verdict and 2 is safe.
TEST_F(SafetySignTest, IntroViewExplainsStatesInItsOwnOrder) {
    const platform::Color grey{143 / 256.0, 149 / 256.0, 156 / 256.0, 1};
    struct Case {
        int index;
        const char* image;
        platform::Color title;
    } cases[] = {
        {0, "ic_ip_pop1.png", grey},
        {1, "netunkown.png", {201 / 256.0, 161 / 256.0, 1 / 256.0, 1}},
        {2, "netsafe.png", {31 / 256.0, 151 / 256.0, 1 / 256.0, 1}},
        {3, "netdanger.png", {195 / 256.0, 0, 22 / 256.0, 1}},
        {9, "ic_ip_pop1.png", grey},
    };
    // Index 9 stands for a value outside the known range: it gets the same image and grey title as
    // index 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        auto view = browser::SafeIconIntroView::create(platform::Rect(0, 0, 320, 90), c.index);
        ASSERT_TRUE(view->iconView()->image());
        // The encoded bytes are compared, not the image objects, so the view may hold an image
        // object of its own as long as the picture is the same.
        EXPECT_EQ(view->iconView()->image()->pngData().toString(), platform::Image::imageNamed(c.image)->pngData().toString());
        EXPECT_EQ(view->labelTitle()->textColor(), c.title);
        EXPECT_EQ(view->labelDetail()->textColor(), grey);
        EXPECT_EQ(view->iconView()->frame().origin, platform::Point(23, 45));
        // 32.9 has no exact binary form, so the height is compared with a tiny tolerance.
        EXPECT_NEAR(view->iconView()->frame().size.height, 32.9, 1e-9);
        EXPECT_EQ(view->headingLabel()->textColor(), platform::Color::whiteColor());
    }
}

}  // namespace

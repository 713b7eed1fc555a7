/*
 * Checks helpers that build controls, turn the interface, animate views and make touch events,
 * each through the state it leaves behind. The factory checks look at the returned objects alone,
 * while the orientation, animation and event checks go through shared platform state: saved
 * preferences, the current device, the application, the list of recent animations and the clock.
 * Order therefore matters in those tests: settings are saved and the clock is set before the call
 * under test. Time moves when a test advances it, so an animation's end can be checked without
 * waiting.
 */
#include <gtest/gtest.h>

#include "platform/foundation/WallClock.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewAnimation.h"
#include "tests/support/KesuTest.h"
#include "vexo/foundation/VXPreferencesSetup.h"
#include "vexo/uikit/UIControlFactories.h"
#include "vexo/uikit/UIDeviceAdditions.h"
#include "vexo/uikit/UIEventAdditions.h"
#include "vexo/uikit/UIViewAnimationAdditions.h"

using platform::Image;
using platform::Rect;
using platform::View;
namespace cf = vexo::UIControlFactories;

class FactoriesAndOrientationTest : public KesuTest {};

TEST_F(FactoriesAndOrientationTest, ButtonsAndItemsAreMadeAsAsked) {
    auto image = Image::blank(30, 20);
    auto plain = cf::buttonWithImage(image);
    EXPECT_EQ(plain->buttonType(), platform::ButtonType::Custom);
    EXPECT_EQ(plain->frame(), Rect(0, 0, 30, 20));
    EXPECT_EQ(plain->imageForState(platform::ControlStateNormal), image);

    // A missing normal image is accepted, and the second image still lands in the highlighted
    // state. The similarly named factory two lines down puts its second image in the selected
    // state instead.
    auto pair = cf::buttonWithNomalImage(nullptr, image);
    EXPECT_EQ(pair->imageForState(platform::ControlStateHighlighted), image);
    EXPECT_EQ(cf::buttonWithNormalImage(image, image)->imageForState(platform::ControlStateSelected), image);

    // The caller gives a title and an origin but no size; the factory has to work out a width of
    // its own.
    auto titled = cf::button4NaviBarWithTitle("Done", {7, 8});
    EXPECT_EQ(titled->buttonType(), platform::ButtonType::RoundedRect);
    EXPECT_EQ(titled->titleForState(platform::ControlStateNormal), "Done");
    EXPECT_EQ(titled->frame().origin, (platform::Point{7, 8}));
    EXPECT_GT(titled->frame().width(), 0);
    EXPECT_EQ(cf::buttonWithTitle("t", image)->backgroundImageForState(platform::ControlStateNormal), image);

    EXPECT_TRUE(cf::barButtonItemFlexibleSpace()->isFlexibleSpace());
    EXPECT_TRUE(cf::barButtonItemFixedSpace()->isFixedSpace());
    EXPECT_EQ(cf::barButtonItemFixedSpace()->width(), 0);

    // The host's offset origin shows which coordinates are used. Its centre in its parent is (130,
    // 220), and half of 25 taken off gives (117.5, 207.5); centring in the host's own bounds would
    // give (17.5, 7.5). The indicator is placed but not added, so the caller must do that.
    auto host = View::create(Rect(100, 200, 60, 40));
    auto indicator = cf::activityIndicatorViewWithSuperView(host.get());
    EXPECT_EQ(indicator->frame(), Rect(117.5, 207.5, 25, 25));
    EXPECT_EQ(indicator->superview(), nullptr);
    EXPECT_EQ(cf::activityIndicatorViewWithSuperView(nullptr)->center(), (platform::Point{0, 0}));
}

TEST_F(FactoriesAndOrientationTest, ForcedOrientationFollowsTheSetting) {
    struct Case {
        const char* setting;
        platform::DeviceOrientation device;
        platform::InterfaceOrientation forced;
    };
    // Device and interface landscape are mirrored: a device turned left gives an interface turned
    // right. Auto follows the device, Portrait ignores it, and Landscape follows it when it is
    // sideways and otherwise falls back to LandscapeLeft. Each case after the first expects
    // another orientation than the one before, so a call that did nothing would fail.
    const Case cases[] = {
        {"InterfaceOrientationAuto", platform::DeviceOrientation::LandscapeLeft,
         platform::InterfaceOrientation::LandscapeRight},
        {"InterfaceOrientationPortrait", platform::DeviceOrientation::LandscapeLeft,
         platform::InterfaceOrientation::Portrait},
        {"InterfaceOrientationLandscape", platform::DeviceOrientation::Portrait,
         platform::InterfaceOrientation::LandscapeLeft},
        {"InterfaceOrientationLandscape", platform::DeviceOrientation::LandscapeLeft,
         platform::InterfaceOrientation::LandscapeRight},
    };
    for (const Case& c : cases) {
        vexo::VXPreferencesSetup preferences;
        preferences.setInterfaceOrientation(platform::Value(c.setting));
        // The rotation call takes no arguments, so the setting has to be saved, and the device
        // turned, before it runs.
        preferences.save();
        platform::Device::currentDevice()->setOrientation(c.device);
        vexo::UIDeviceAdditions::rotateToDeviceOrietationIfSetupSupport();
        EXPECT_EQ(platform::Application::sharedApplication()->statusBarOrientation(), c.forced) << c.setting;
    }
}

TEST_F(FactoriesAndOrientationTest, CurlExchangeShowsTheNewViewInFront) {
    auto container = View::create(Rect(0, 0, 100, 100));
    auto old = View::create(Rect(0, 0, 100, 100));
    // Added after the old view, so it starts in front. The new view must end up above this one
    // too, not merely in the old view's place.
    auto other = View::create(Rect(0, 0, 10, 10));
    container->addSubview(old);
    container->addSubview(other);
    auto fresh = View::create(Rect(0, 0, 100, 100));
    vexo::UIViewAnimationAdditions::addSubviewFlipAnimation(container, fresh, old, true);
    EXPECT_EQ(container->subviews().back(), fresh);
    // The old view is hidden rather than removed, so it stays in the container and can be shown
    // again.
    EXPECT_TRUE(old->isHidden());
    EXPECT_FALSE(fresh->isHidden());
    // Read straight after the exchange, while its entry is still the last one recorded.
    EXPECT_EQ(platform::ViewAnimation::recentAnimations().back().animationID, "ViewExcangeAnimation");
    EXPECT_EQ(platform::ViewAnimation::recentAnimations().back().duration, 0.75);

    vexo::UIViewAnimationAdditions::removeSubviewFlipAnimation(container, other, false);
    // The view is already detached although the clock has not moved, so removal does not wait for
    // the animation to end.
    EXPECT_EQ(other->superview(), nullptr);
    bool stopped = false;
    vexo::UIViewAnimationAdditions::animationToFrame(fresh, Rect(5, 5, 50, 50), 0.3, [&] { stopped = true; });
    // The frame takes its final value at once; the callback alone waits for the end. Advancing by
    // 0.4 passes the duration of 0.3.
    EXPECT_EQ(fresh->frame(), Rect(5, 5, 50, 50));
    advance(0.4);
    EXPECT_TRUE(stopped);
}

TEST_F(FactoriesAndOrientationTest, SyntheticEventCarriesItsTouch) {
    // Must come before the event is made, since the event takes its time from this clock. The date
    // lies 100 seconds after 978307200 and the timestamp comes out as 100, so it counts from that
    // moment.
    platform::WallClock::setVirtualDate(platform::Date(978307200 + 100));
    auto view = View::create(Rect(0, 0, 10, 10));
    auto touch = std::make_shared<platform::Touch>();
    // The event looks touches up by their view, so the touch needs its view for the search below
    // to find it.
    touch->setView(view);
    auto event = vexo::UIEventAdditions::initWithTouch(touch);
    ASSERT_EQ(event->allTouches().size(), 1u);
    EXPECT_EQ(event->touchesForView(view.get()).front(), touch);
    EXPECT_NEAR(event->timestamp(), 100, 0.01);
}

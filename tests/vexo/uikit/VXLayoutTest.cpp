/*
 * Checks the measures VXLayout derives from the device idiom, the screen size and the status bar
 * orientation. Each test first writes those three inputs through the fixture, then compares the
 * answers with fixed numbers. Orientations are passed as plain integers: 1 is portrait, 3 and 4
 * are landscape, and 0 is the unknown value, which gets landscape measures here.
 */
#include <gtest/gtest.h>

#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "tests/support/KesuTest.h"
#include "vexo/uikit/VXLayout.h"
#include "vexo/uikit/VXPlatformDeviceEnvironment.h"

using platform::Rect;
using platform::Size;
using vexo::VXLayout;

class VXLayoutTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        vexo::VXPlatformDeviceEnvironment::install();
    }
    // The size is the portrait one whatever the orientation, so {768, 1024} with 3 means a tablet
    // turned on its side. The inputs live in shared objects, so this has to run before VXLayout is
    // asked anything.
    void device(bool pad, Size screen, int orientation) {
        platform::Device::currentDevice()->setUserInterfaceIdiom(pad ? platform::UserInterfaceIdiom::Pad
                                                                     : platform::UserInterfaceIdiom::Phone);
        platform::Screen::mainScreen()->setSize(screen);
        platform::Application::sharedApplication()->setStatusBarOrientation(
            static_cast<platform::InterfaceOrientation>(orientation));
    }
};

TEST_F(VXLayoutTest, TabletInLandscapeRight) {
    device(true, {768, 1024}, 3);
    EXPECT_EQ(VXLayout::screenBoundsWithOrientation(3), Rect(0, 0, 1024, 768));
    // Without an orientation argument the bounds keep their portrait sides, although the status
    // bar is in landscape.
    EXPECT_EQ(VXLayout::screenBounds(), Rect(0, 0, 768, 1024));
    EXPECT_EQ(VXLayout::screenWidth(), 768);
    EXPECT_EQ(VXLayout::screenSizeWithOrientation(3), (Size{1024, 768}));
    EXPECT_EQ(VXLayout::screenSizeWithOrientation(1), (Size{768, 1024}));
    EXPECT_EQ(VXLayout::screenSizeWithOrientation(0), (Size{1024, 768}));
    EXPECT_EQ(VXLayout::toolbarHeight(), 44);
    EXPECT_EQ(VXLayout::keyboardHeight(), 352);
    EXPECT_EQ(VXLayout::naviBarHeightWithOrientation(4), 44);
    EXPECT_EQ(VXLayout::downloadManagerProgressViewLeft(), 770);
    EXPECT_EQ(VXLayout::tableCellHeightForRow(), 80);
    EXPECT_EQ(VXLayout::fileDownloadProgressHeight(), 4);

    // Read afresh: turning to portrait changes the answers at once.
    platform::Application::sharedApplication()->setStatusBarOrientation(
        platform::InterfaceOrientation::Portrait);
    // The tablet keyboard drops from 352 to 264 with no second call to device().
    EXPECT_EQ(VXLayout::keyboardHeight(), 264);
    EXPECT_EQ(VXLayout::sizeOfProgressViewInNavBar(), (Size{558, 40}));
}

TEST_F(VXLayoutTest, PhoneInLandscape) {
    device(false, {320, 480}, 4);
    EXPECT_EQ(VXLayout::toolbarHeight(), 33);
    EXPECT_EQ(VXLayout::naviBarHeightWithOrientation(4), 32);
    // The width is the long side of the 320 × 480 screen.
    EXPECT_EQ(VXLayout::toolbarSizeForOrientation(4), (Size{480, 33}));
    EXPECT_EQ(VXLayout::keyboardHeight(), 160);
    EXPECT_EQ(VXLayout::textFieldWidthInNavibar(), 240);
    EXPECT_EQ(VXLayout::webViewAddressTextFieldSize(4), (Size{304, 32}));
    EXPECT_EQ(VXLayout::fileDownloadProgressHeight(), 2.5);
}

TEST_F(VXLayoutTest, UnknownOrientationIsNotPortrait) {
    device(true, {768, 1024}, 0);
    EXPECT_EQ(VXLayout::interfaceOrientation(), 0);
    EXPECT_FALSE(VXLayout::interfaceOrientationIsPortrait());
    EXPECT_EQ(VXLayout::keyboardHeight(), 352);
}

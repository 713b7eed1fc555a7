// The volume buttons: a press moves the output volume a sixteenth and shows the system's overlay in the
// middle of the key window for a second, unless a volume view is in a window; the keyboard's volume keys
// press them.
#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.h"
#include "platform/media/AudioSession.h"
#include "platform/media/SystemVolumeOverlay.h"
#include "platform/media/VolumeView.h"
#include "platform/ui/Application.h"
#include "platform/ui/DesktopInput.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"

using namespace platform;

namespace {

// Unless a test sets its own volume, it starts at 0.5 with a visible key window, and the expected
// values count from there in steps of 0.0625.
class VolumeButtonsTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        window = Window::create({0, 0, 768, 1024});
        window->makeKeyAndVisible();
        Application::sharedApplication()->setKeyWindow(window);
        SystemVolume::setVolume(0.5);
    }
    void TearDown() override {
        // The handler is reached through a static call and would outlast the test that set it; the
        // keyboard test's first check needs it empty.
        KeyRouter::volumeButtonHandler() = nullptr;
        window.reset();
        KesuTest::TearDown();
    }
    std::shared_ptr<Window> window;
};

TEST_F(VolumeButtonsTest, APressShowsTheOverlayForASecondUnlessAVolumeViewIsInAWindow) {
    SystemVolumeOverlay::volumeButtonPressed(true);
    EXPECT_FLOAT_EQ(SystemVolume::volume(), 0.5625f);
    auto overlay = SystemVolumeOverlay::shownOverlay();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->window(), window);
    EXPECT_EQ(overlay->frame().center(), window->bounds().center());
    EXPECT_EQ(window->subviews().back(), overlay);
    // The extra tenth carries the time past the moment of hiding, so the check does not rest on
    // the exact boundary.
    advance(SystemVolumeOverlay::kShownSeconds + 0.1);
    EXPECT_FALSE(SystemVolumeOverlay::shownOverlay());

    // A volume view out of any window changes nothing; in a window it keeps the overlay away and follows.
    auto volumeView = VolumeView::create({20, 20, 200, 30});
    // Back from 0.5625 to 0.5. The view exists but is in no window, so the overlay still shows.
    SystemVolumeOverlay::volumeButtonPressed(false);
    EXPECT_TRUE(SystemVolumeOverlay::shownOverlay());
    // This overlay has to go first, or the check after the next press could find it still up.
    advance(SystemVolumeOverlay::kShownSeconds + 0.1);
    window->addSubview(volumeView);
    SystemVolumeOverlay::volumeButtonPressed(false);
    // Two presses down from 0.5625: 0.5, then 0.4375. The overlay's absence does not stop the
    // press from changing the volume.
    EXPECT_FLOAT_EQ(SystemVolume::volume(), 0.4375f);
    EXPECT_FALSE(SystemVolumeOverlay::shownOverlay());
    // Pending work runs before the slider is read, so a change delivered through the run loop has
    // reached it.
    RunLoop::main().runPending();
    EXPECT_FLOAT_EQ(static_cast<float>(volumeView->volumeSlider()->value()), 0.4375f);
    volumeView->removeFromSuperview();
    SystemVolumeOverlay::volumeButtonPressed(true);
    EXPECT_TRUE(SystemVolumeOverlay::shownOverlay());
}

TEST_F(VolumeButtonsTest, TheVolumeStaysBetweenSilenceAndFull) {
    // A full step would overshoot both ends: 0.98 + 0.0625 is 1.0425, and 0.02 - 0.0625 is below
    // zero.
    SystemVolume::setVolume(0.98f);
    SystemVolumeOverlay::volumeButtonPressed(true);
    EXPECT_FLOAT_EQ(SystemVolume::volume(), 1.0f);
    SystemVolume::setVolume(0.02f);
    SystemVolumeOverlay::volumeButtonPressed(false);
    EXPECT_FLOAT_EQ(SystemVolume::volume(), 0.0f);
}

TEST_F(VolumeButtonsTest, TheKeyboardsVolumeKeysPressTheButtons) {
    // With no handler set the key is ignored and the volume stays at 0.5, which the next expected
    // value relies on.
    EXPECT_EQ(KeyRouter::route(*window, nullptr, {DesktopKey::VolumeUp, {}, false, false}), KeyOutcome::Ignored);
    KeyRouter::volumeButtonHandler() = SystemVolumeOverlay::volumeButtonPressed;
    EXPECT_EQ(KeyRouter::route(*window, nullptr, {DesktopKey::VolumeUp, {}, false, false}), KeyOutcome::Volume);
    EXPECT_FLOAT_EQ(SystemVolume::volume(), 0.5625f);
    EXPECT_EQ(KeyRouter::route(*window, nullptr, {DesktopKey::VolumeDown, {}, false, false}), KeyOutcome::Volume);
    EXPECT_EQ(KeyRouter::route(*window, nullptr, {DesktopKey::VolumeDown, {}, false, false}), KeyOutcome::Volume);
    // One press up and two down end a step below the start: 0.5625, 0.5, 0.4375.
    EXPECT_FLOAT_EQ(SystemVolume::volume(), 0.4375f);
    EXPECT_TRUE(SystemVolumeOverlay::shownOverlay());
}

}  // namespace

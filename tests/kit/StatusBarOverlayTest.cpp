// The status-bar overlay over a window whose interface turns a quarter at each Ctrl+R: however many turns
// were taken, a message stands where the status bar is, turned as the window's screens are, and a message
// on screen follows each turn.
#include <gtest/gtest.h>

#include "kit/StatusBarOverlay.h"
#include "platform/ui/Application.h"
#include "platform/ui/DesktopInput.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"

namespace {

class StatusBarOverlayTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        window = platform::Window::create(platform::Screen::mainScreen()->bounds());
        root = platform::ViewController::create();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        overlay = kit::StatusBarOverlay::sharedInstance();
        overlay->setAnimation(kit::StatusBarOverlayAnimation::FallDown);
    }
    void TearDown() override {
        overlay.reset();
        window->setHidden(true);
        window.reset();
        root.reset();
        KesuTest::TearDown();
    }
    // Ctrl+R, as a person turns the device in the program's window, and the turn's animation.
    void turn() {
        platform::KeyPress key;
        key.key = platform::DesktopKey::Text;
        key.text = "r";
        key.ctrl = true;
        ASSERT_EQ(platform::KeyRouter::route(*window, nullptr, key), platform::KeyOutcome::Rotated);
        advance(1);
    }
    // The message stands upright in the status bar's place: turned as the root screen is, over the status
    // bar's frame.
    void expectInTheStatusBarsPlace() {
        auto app = platform::Application::sharedApplication();
        EXPECT_EQ(overlay->transform(), root->view()->transform());
        EXPECT_EQ(overlay->frame(), app->statusBarFrame());
        EXPECT_EQ(overlay->bounds().size.width, platform::isLandscape(app->statusBarOrientation()) ? 1024 : 768);
    }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::ViewController> root;
    std::shared_ptr<kit::StatusBarOverlay> overlay;
};

TEST_F(StatusBarOverlayTest, AMessageFallsIntoTheStatusBarsPlaceAfterAnyNumberOfTurns) {
    for (int turns = 0; turns <= 4; ++turns) {
        SCOPED_TRACE(std::to_string(turns) + " turns");
        if (turns > 0) turn();
        overlay->postMessage("Clip 下载完成", 3.0);
        advance(0.5);
        ASSERT_TRUE(overlay->isShown());
        expectInTheStatusBarsPlace();
        advance(3);
        EXPECT_FALSE(overlay->isShown());
    }
    EXPECT_EQ(platform::Application::sharedApplication()->statusBarOrientation(),
              platform::InterfaceOrientation::Portrait);
}

TEST_F(StatusBarOverlayTest, AMessageOnScreenFollowsEachTurn) {
    overlay->postMessage("Clip 下载完成");
    advance(0.5);
    for (int turns = 1; turns <= 4; ++turns) {
        SCOPED_TRACE(std::to_string(turns) + " turns");
        turn();
        ASSERT_TRUE(overlay->isShown());
        expectInTheStatusBarsPlace();
    }
}

}  // namespace

// The login form as shown: a 380-point form sheet on the tablet, full screen on a phone in portrait and
// in landscape, and the time-out alert. The PNGs go to the test's home folder, or to $KESU_GALLERY_DIR.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/foundation/FileManager.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/vexo/member/MemberTestSupport.h"
#include "vexo/member/VXIPLoginViewController.h"
#include "vexo/uikit/VXPlatformDeviceEnvironment.h"

using namespace vexo;
using Screen = VXIPLoginViewController;

namespace {

// Puts the login form on a simulated screen, saves what is drawn as a PNG and checks the layout by
// field widths and one sampled pixel. Each test calls show() first, because it creates the root
// controller, window and form that snapshot() and the button check read. The image snapshot()
// returns then goes to the pixel check, so picture and assertion come from the same rendering. The
// time-out case also starts the engine and steps time until the alert is up.
class LoginGalleryTest : public MemberTest {
protected:
    void show(bool phone, platform::InterfaceOrientation orientation) {
        VXPlatformDeviceEnvironment::install();
        // The phone idiom and size must be set before the window is created, since the window
        // copies its frame from the screen's bounds at that moment. The tablet case keeps the
        // device as the fixture left it.
        if (phone) {
            platform::Device::currentDevice()->setUserInterfaceIdiom(platform::UserInterfaceIdiom::Phone);
            platform::Screen::mainScreen()->setSize({320, 480});
        }
        root = VXViewController::create();
        window = platform::Window::create(platform::Screen::mainScreen()->bounds());
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        advance(1);
        if (orientation != platform::InterfaceOrientation::Portrait) {
            ASSERT_TRUE(platform::ViewController::rotateWindow(*window, orientation, 0.1));
            advance(1);
        }
        screen = Screen::create();
        if (!phone) screen->setModalPresentationStyle(platform::ModalPresentationStyle::FormSheet);
        root->presentViewController(screen, false);
        advance(1);
    }
    std::shared_ptr<platform::Image> snapshot(const std::string& name) {
        window->layoutIfNeeded();
        // Scale 1.0 makes one point one pixel, which lets expectLoginButtonDrawn() use window
        // coordinates directly as pixel indexes.
        auto image = platform::Application::sharedApplication()->screenSnapshot(1.0);
        // EXPECT with an early return, because gtest's ASSERT macros only work in functions
        // returning void; callers assert on the null result.
        EXPECT_TRUE(image);
        if (!image) return nullptr;
        const char* folder = std::getenv("KESU_GALLERY_DIR");
        // An empty KESU_GALLERY_DIR counts as unset and falls back to the home folder.
        const std::string path = (std::filesystem::path(folder && *folder ? folder : home()) / name).string();
        EXPECT_TRUE(platform::FileManager::writeToFile(image->pngData(), path, true)) << path;
        return image;
    }
    // The login button is drawn with its blue image where the layout put it.
    void expectLoginButtonDrawn(const std::shared_ptr<platform::Image>& shot) {
        auto button = screen->loginButton();
        const auto inWindow = button->convertPointToView({20, 17}, nullptr);
        const auto colour = shot->pixelAt(static_cast<int>(inWindow.x), static_cast<int>(inWindow.y));
        // A white or grey pixel has equal blue and red and fails; blue must lead by more than 0.2.
        EXPECT_GT(colour.blue(), colour.red() + 0.2) << inWindow.x << "," << inWindow.y;
    }
    std::shared_ptr<VXViewController> root;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<Screen> screen;
};

TEST_F(LoginGalleryTest, TabletFormSheet) {
    show(false, platform::InterfaceOrientation::Portrait);
    auto shot = snapshot("login-tablet.png");
    ASSERT_TRUE(shot);
    // The 380-point sheet less 20 points.
    EXPECT_EQ(screen->accountField()->frame().size.width, 360);
    expectLoginButtonDrawn(shot);
}

TEST_F(LoginGalleryTest, PhonePortraitAndLandscape) {
    show(true, platform::InterfaceOrientation::Portrait);
    auto portrait = snapshot("login-phone-portrait.png");
    ASSERT_TRUE(portrait);
    EXPECT_EQ(screen->accountField()->frame().size.width, 300);
    expectLoginButtonDrawn(portrait);
    ASSERT_TRUE(
        platform::ViewController::rotateWindow(*window, platform::InterfaceOrientation::LandscapeRight, 0.1));
    advance(1);
    auto landscape = snapshot("login-phone-landscape.png");
    ASSERT_TRUE(landscape);
    // Rotation makes the 480-point side the width, so the field grows from 320 - 20 = 300 to 480 -
    // 20 = 460.
    EXPECT_EQ(screen->accountField()->frame().size.width, 460);
}

TEST_F(LoginGalleryTest, TimeOutAlert) {
    startEngine();
    show(false, platform::InterfaceOrientation::Portrait);
    screen->accountField()->setText("alice");
    screen->passwordField()->setText("abc123");
    screen->loginButtonPressed();
    // Time moves in single steps, kTicks of them, rather than one large jump.
    for (int i = 0; i < Screen::kTicks; ++i) advance(1);
    ASSERT_TRUE(screen->failureAlert());
    EXPECT_TRUE(screen->failureAlert()->isVisible());
    EXPECT_EQ(screen->failureAlert()->title(), "帐号登录超时!");
    EXPECT_EQ(screen->failureAlert()->numberOfButtons(), 2);
    snapshot("login-timeout-alert.png");
}

}  // namespace

// The modal dialog and the browser's rotation lock: free rotation, one turn toward the device on becoming
// active, and the lock afterwards; the screen underneath hears each rotation event once.
#include <gtest/gtest.h>

#include "browser/reader/detail/DialogViewController.h"
#include "browser/settings/LMSettingManagerLockScreen.h"
#include "browser/tabs/LMPluginBridge.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"

using namespace browser;
using platform::DeviceOrientation;
using platform::InterfaceOrientation;

namespace {

// Lies underneath the dialog and notes the three rotation calls in the order they arrive, so a
// missing or doubled one shows up in events.
struct RootScreen : platform::ViewController {
    void willRotateToInterfaceOrientation(InterfaceOrientation, double) override { events.push_back("will"); }
    void willAnimateRotationToInterfaceOrientation(InterfaceOrientation, double) override {
        events.push_back("animate");
    }
    void didRotateFromInterfaceOrientation(InterfaceOrientation) override { events.push_back("did"); }
    std::vector<std::string> events;
};

class DialogViewControllerTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        root = platform::ViewController::make<RootScreen>();
        window = platform::Window::create({0, 0, 768, 1024});
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        // The device object is shared between tests, so its orientation is put back to portrait
        // before each one.
        platform::Device::currentDevice()->setOrientation(DeviceOrientation::Portrait);
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the window is hidden and let go before the base
        // fixture ends.
        window->setHidden(true);
        window.reset();
        KesuTest::TearDown();
    }
    std::shared_ptr<DialogViewController> present() {
        auto dialog = DialogViewController::create();
        dialog->initWithRootViewController(platform::ViewController::create());
        dialog->setModalPresentationStyle(platform::ModalPresentationStyle::FullScreen);
        root->presentViewController(dialog, true);
        // Gives the animated presentation time to end before a test looks at the dialog.
        advance(1);
        return dialog;
    }
    void becomeActive() {
        platform::NotificationCenter::defaultCenter()->postNotificationName(
            platform::ApplicationDidBecomeActiveNotification);
    }
    // Takes an interface orientation's number, 1 to 4, or another value to try the limits. The
    // dialog is not told of the change; it reads the lock when asked for its mask.
    void lock(int orientation) {
        LMSettingManagerLockScreen::sharedInstance()->setAllowsRotating(false);
        LMPluginBridge::sharedInstance()->setFixedOrientation(orientation);
    }

    std::shared_ptr<RootScreen> root;
    std::shared_ptr<platform::Window> window;
};

TEST_F(DialogViewControllerTest, LockedPortraitTurnsOnceToTheDeviceThenHoldsLandscape) {
    auto app = platform::Application::sharedApplication();
    lock(1);
    auto dialog = present();
    EXPECT_FALSE(dialog->isFirstRotate());
    // The mask is the bit of the locked value: 1 << 1 = 2 here, and 1 << 3 = 8 once the lock has
    // moved to 3.
    EXPECT_EQ(dialog->supportedInterfaceOrientations(), 2u);
    EXPECT_FALSE(dialog->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft));

    platform::Device::currentDevice()->setOrientation(DeviceOrientation::LandscapeLeft);
    advance(1);
    EXPECT_EQ(app->statusBarOrientation(), InterfaceOrientation::Portrait) << "the lock holds";
    // Drops anything the earlier steps caused, so that the list checked below covers this one
    // turn.
    root->events.clear();
    becomeActive();
    // The flag is up while the turn runs. It is down again after the second that passes below, by
    // which time the lock has moved from 1 to 3.
    EXPECT_TRUE(dialog->isFirstRotate());
    EXPECT_EQ(app->statusBarOrientation(), InterfaceOrientation::LandscapeRight);  // value 3, as the device's
    advance(1);
    EXPECT_FALSE(dialog->isFirstRotate());
    EXPECT_EQ(LMPluginBridge::sharedInstance()->fixedOrientation(), 3);
    EXPECT_EQ(dialog->supportedInterfaceOrientations(), 8u);
    EXPECT_EQ(root->events, (std::vector<std::string>{"will", "animate", "did"})) << "once each, underneath";

    // Turning the device back shows that the new lock holds: without another activation the
    // interface stays in landscape.
    platform::Device::currentDevice()->setOrientation(DeviceOrientation::Portrait);
    advance(1);
    EXPECT_EQ(app->statusBarOrientation(), InterfaceOrientation::LandscapeRight);  // value 3, as the device's
}

TEST_F(DialogViewControllerTest, MasksAndActivationsSettleTheLock) {
    auto dialog = present();
    EXPECT_EQ(dialog->supportedInterfaceOrientations(), 30u) << "rotation is free by default";
    EXPECT_TRUE(dialog->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::PortraitUpsideDown));

    struct Mask {
        int locked;
        unsigned mask;
    };
    // 30 is 2 + 4 + 8 + 16, the four orientations together. 5 and 6 name none of them and restrict
    // nothing, and the mask follows a new lock at once.
    for (const Mask& m : {Mask{1, 2}, Mask{2, 4}, Mask{3, 8}, Mask{4, 16}, Mask{5, 30}, Mask{6, 30}}) {
        SCOPED_TRACE(m.locked);
        lock(m.locked);
        EXPECT_EQ(dialog->supportedInterfaceOrientations(), m.mask);
    }

    struct Case {
        const char* name;
        DeviceOrientation device;
        int lockedBefore;
        int lockedAfter;
    };
    // None of these starts a turn, as the interface stays in portrait. In the first the device
    // gives no direction, so the lock moves from 3 to the interface's 1. In the second 0 means
    // nothing is locked, and the device's 2 is taken over without turning.
    const Case cases[] = {
        {"no device orientation: the interface's", DeviceOrientation::Unknown, 3, 1},
        {"nothing locked yet: the device's", DeviceOrientation::PortraitUpsideDown, 0, 2},
        {"the locked one", DeviceOrientation::Portrait, 1, 1},
        {"lying flat cannot turn", DeviceOrientation::FaceUp, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one dialog and may change the lock, so both the lock and the device
        // orientation are set anew before the activation.
        lock(c.lockedBefore);
        platform::Device::currentDevice()->setOrientation(c.device);
        becomeActive();
        EXPECT_FALSE(dialog->isFirstRotate());
        EXPECT_EQ(LMPluginBridge::sharedInstance()->fixedOrientation(), c.lockedAfter);
    }
}

}  // namespace

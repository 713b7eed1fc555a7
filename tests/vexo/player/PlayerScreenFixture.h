#pragma once
// Fixture of the player screens' tests: a sandbox with the records database, the engine double behind the
// engine facade, the television remote's core on free loopback ports, a landscape tablet screen and a
// window that shows a screen in a navigation controller.
#include <memory>
#include <string>

#include "platform/foundation/PersistentObject.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/vexo/multiscreen/MultiscreenFixture.h"
#include "tests/vexo/player/EngineDouble.h"
#include "vexo/foundation/VXPreferenceProxy.h"
#include "vexo/foundation/VXPreferencesSetup.h"
#include "vexo/netmodule/VXDownloadModel.h"
#include "vexo/netmodule/VexoNet.h"
#include "vexo/uikit/VXPlatformDeviceEnvironment.h"

inline EngineDouble* g_engine = nullptr;

class PlayerScreenTest : public MultiscreenTest {
protected:
    void SetUp() override {
        MultiscreenTest::SetUp();
        vexo::VXPlatformDeviceEnvironment::install();
        platform::PersistentStore::setDefaultPath(home() + "/records.sqlite3");
        g_engine = new EngineDouble();
        vexo::VexoNet::setEngineEntry(
            [](IVexoNet** out, const char*, char*) -> IVexoNet* {
                if (out) *out = g_engine;
                return g_engine;
            },
            [](IVexoNet*) {});
        platform::Screen::mainScreen()->setSize({1024, 768});
    }
    void TearDown() override {
        if (window) window->setRootViewController(nullptr);
        window.reset();
        platform::RunLoop::current().runPending();
        vexo::VXDownloadModel::sharedVXDownloadModel()->waitForBackgroundWork();
        vexo::VexoNet::sharedVexoNet()->waitForStart();
        MultiscreenTest::TearDown();
        vexo::VexoNet::resetEngineEntry();
        delete g_engine;
        g_engine = nullptr;
    }
    // The engine double, once the facade has started it.
    EngineDouble& engine() {
        vexo::VexoNet::initialize();
        vexo::VexoNet::sharedVexoNet()->waitForStart();
        return *g_engine;
    }
    // The settings the screens read: software decoding first and the step of a fast forward.
    static void setPreferences(bool softwareDecodeFirst, long long fastForwardTime = 15) {
        auto proxy = vexo::VXPreferenceProxy::sharedVXPreferenceProxy();
        auto preferences = std::make_shared<vexo::VXPreferencesSetup>(*proxy->preferences());
        preferences->setSoftwareDecodeFirst(platform::Value(softwareDecodeFirst));
        preferences->setFastForwardTime(platform::Value(fastForwardTime));
        proxy->setPreferences(preferences);
    }
    // Shows the screen in a navigation controller as the window's root; the appearance runs.
    std::shared_ptr<platform::NavigationController> show(std::shared_ptr<platform::ViewController> screen) {
        window = platform::Window::create(platform::Screen::mainScreen()->bounds());
        auto navigation = platform::NavigationController::create(std::move(screen));
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        platform::RunLoop::current().runPending();
        return navigation;
    }

    std::shared_ptr<platform::Window> window;
};

#pragma once
// Fixture of the settings screens' tests: the component's device environment on the virtual tablet (or a
// phone), a window showing a screen in a navigation controller, and the WiFi transfer server on loopback
// with a free port.
#include <memory>
#include <string>

#include "platform/foundation/FileManager.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"
#include "vexo/settings/VXWiFiTransferViewController.h"
#include "vexo/uikit/VXPlatformDeviceEnvironment.h"

class SettingsTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        vexo::VXPlatformDeviceEnvironment::install();
        auto& settings = vexo::VXWiFiTransferViewController::settings();
        settings.interface = "127.0.0.1";
        settings.port = 0;
        documents = platform::FileManager::documentsDirectory();
    }
    void TearDown() override {
        if (window) window->setRootViewController(nullptr);
        window.reset();
        KesuTest::TearDown();
    }
    void usePhone(double scale = 2.0) {
        platform::Device::currentDevice()->setUserInterfaceIdiom(platform::UserInterfaceIdiom::Phone);
        platform::Screen::mainScreen()->setSize({320, 480});
        platform::Screen::mainScreen()->setScale(scale);
    }
    // Shows the screen in a navigation controller as the root of a new key window.
    std::shared_ptr<platform::NavigationController> showInNavigation(std::shared_ptr<platform::ViewController> screen) {
        window = platform::Window::create(platform::Screen::mainScreen()->bounds());
        auto navigation = platform::NavigationController::create(std::move(screen));
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        platform::Application::sharedApplication()->setKeyWindow(window);
        window->layoutIfNeeded();
        advance(1);
        return navigation;
    }

    std::shared_ptr<platform::Window> window;
    std::string documents;
};

/*
 * Puts up a complete pad screen around the loopback service, so that tests can drive real views by
 * touch and look at the result. Setup fixes the device and screen size, points the settings at the
 * service, and then builds the window that the application delegate hands out. Tests act through
 * the press, alert and snapshot helpers, which work on that shared screen. Teardown undoes the
 * process-wide state in turn, so a derived fixture that overrides either step must still call this
 * one.
 */
#pragma once
// A 1024 x 768 pad screen with a key window, a root screen to present over (the application delegate's
// window), the loopback microblog service behind the settings, and PNGs of the screen written to
// "snapshots/" in the working folder.
#include <filesystem>
#include <memory>
#include <string>

#include "browser/microblog/MicroblogSettings.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/fakes/FakeMicroblogService.h"
#include "tests/support/KesuTest.h"

class MicroblogScreenTest : public KesuTest {
protected:
    struct AppDelegate : platform::ApplicationDelegate {
        std::shared_ptr<platform::Window> appWindow;
        std::shared_ptr<platform::Window> window() const override { return appWindow; }
    };

    void SetUp() override {
        KesuTest::SetUp();
        // Device kind and screen size come before the window is created, because the window takes
        // its frame from the screen.
        platform::Device::currentDevice()->setUserInterfaceIdiom(platform::UserInterfaceIdiom::Pad);
        platform::Screen::mainScreen()->setSize({1024, 768});
        auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->setString(fake.apiBase(), microblog::MicroblogSettings::kAPIBaseKey);
        defaults->setString(fake.baseURL(), microblog::MicroblogSettings::kSiteAddressKey);
        root = platform::ViewController::create();
        window = platform::Window::create(platform::Screen::mainScreen()->bounds());
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        // The delegate gets its window before it is installed, so code that asks the application
        // for a window finds one.
        app->appWindow = window;
        platform::Application::sharedApplication()->setDelegate(app);
    }
    void TearDown() override {
        // Alerts left open by a test are closed first, while the window and the delegate are still
        // there for their handlers.
        for (auto& alert : platform::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        // Network status is shared by the whole process, so a test that took it offline must not
        // affect the next one.
        platform::Reachability::setNetworkStatus(platform::ReachableViaWiFi);
        platform::Application::sharedApplication()->setDelegate(nullptr);
        window->setHidden(true);
        window.reset();
        root.reset();
        KesuTest::TearDown();
    }
    // The view must be in a window. The tap goes to that window, which for an alert's button need
    // not be the fixture's own.
    void press(const platform::View& v) {
        v.window()->tap(v.convertPointToView(v.bounds().center(), nullptr));
    }
    // The messages of the alerts on screen, oldest first.
    std::vector<std::string> alertMessages() const {
        std::vector<std::string> messages;
        for (auto& alert : platform::AlertView::visibleAlerts()) messages.push_back(alert->message());
        return messages;
    }
    void dismissAlerts() {
        for (auto& alert : platform::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        // Moves the virtual clock on so that work the dismissal has put off can run before the
        // test continues.
        advance(1);
    }
    // Pending layout is applied first, so the picture shows the current frames. At scale 1.0 the
    // image is 1024 x 768 pixels. A failed write marks the test as failed but does not stop it,
    // and the path is returned either way.
    std::string snapshot(const std::string& name) {
        window->layoutIfNeeded();
        auto image = platform::Application::sharedApplication()->screenSnapshot(1.0);
        std::filesystem::create_directories("snapshots");
        const std::string path = (std::filesystem::current_path() / "snapshots" / name).string();
        EXPECT_TRUE(platform::FileManager::writeToFile(image->pngData(), path, true)) << path;
        return path;
    }

    fakes::FakeMicroblogService fake;
    // Created with the fixture, because SetUp already stores the window in it.
    std::shared_ptr<AppDelegate> app = std::make_shared<AppDelegate>();
    std::shared_ptr<platform::ViewController> root;
    std::shared_ptr<platform::Window> window;
};

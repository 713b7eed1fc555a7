#pragma once
// The browser's window on the virtual screen, as start-up makes it: the key window with the root view
// controller (main view, tab strip, tool bar, content), the agreement already answered unless a test asks
// for a first start, and helpers to wait for pages.
#include <memory>
#include <string>

#include "browser/shell/LMViewController.h"
#include "browser/shell/LMWindow.h"
#include "browser/tabs/LMTabHost.h"
#include "browser/tabs/LMWeb.h"
#include "browser/tabs/LMWebHost.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessRunner.h"
#include "platform/ui/ViewAnimation.h"
#include "tests/support/KesuTest.h"

class BrowserFixture : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        platform::HeadlessRunner::configure(platform::HeadlessOptions{});
    }
    void TearDown() override {
        if (window) window->setHidden(true);
        window.reset();
        KesuTest::TearDown();
    }

    // Makes the key window with the root view controller; `agreed` answers the agreement beforehand.
    void openWindow(bool agreed = true) {
        if (agreed) {
            auto defaults = platform::UserDefaults::standardUserDefaults();
            defaults->setBool(true, browser::kAgreementAlertShown);
        }
        window = browser::LMWindow::create(platform::Rect(0, 0, 768, 1024));
        controller = browser::LMViewController::sharedInstance();
        window->setRootViewController(controller);
        window->makeKeyAndVisible();
        advance(0);
        window->layoutIfNeeded();
    }

    // Waits (real time, bounded) for the page to finish its load.
    bool waitForLoad(const std::shared_ptr<browser::LMWeb>& web, double seconds = kPageLoadSeconds) {
        return runUntil([&] { return web->uiWebView() && !web->uiWebView()->isLoading() && !web->location().href.empty(); },
                        seconds);
    }

    std::shared_ptr<browser::LMWindow> window;
    std::shared_ptr<browser::LMViewController> controller;
};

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
#include "platform/web/WebView.h"
#include "tests/support/KesuTest.h"
#include "tests/support/TimeScale.h"

class BrowserFixture : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        platform::HeadlessRunner::configure(platform::HeadlessOptions{});
        // A window starts its tab and both pools of ready pages at once. On a loaded machine their web
        // process can take longer than the program's 10 s to answer a script while it loads them all; the
        // program would then end it as stuck, and fail every page it held.
        savedScriptBudget = platform::WebView::scriptEvaluationBudget();
        platform::WebView::setScriptEvaluationBudget(kPageLoadSeconds * kesu_test::timeScale());
    }
    void TearDown() override {
        if (window) window->setHidden(true);
        window.reset();
        platform::WebView::setScriptEvaluationBudget(savedScriptBudget);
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

private:
    double savedScriptBudget = 0;
};

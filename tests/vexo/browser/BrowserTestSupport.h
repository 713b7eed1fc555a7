#pragma once
// The browser screens under test: the tablet or phone form shown as a host would (root of a navigation
// controller), a recording player factory in place of the component's own, and helpers that answer alerts
// and sheets by tapping their buttons.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Reachability.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/AlertView.h"
#include "tests/vexo/browser/ScreenFixture.h"
#include "vexo/browser/BrowseHistoryModel.h"
#include "vexo/browser/VXBrowseHistoryViewController.h"
#include "vexo/browser/VXBrowserViewController_iPad.h"
#include "vexo/browser/VXBrowserViewController_iPhone.h"
#include "vexo/foundation/VXText.h"
#include "vexo/uikit/VXViewController.h"

// The tablet browser, noting every page handed to the link detector.
class RecordingBrowser : public vexo::VXBrowserViewController_iPad {
public:
    struct Scan {
        std::string url;
        unsigned encoding;
    };
    std::vector<Scan> scans;

protected:
    void detectLinksInPage(const std::string& html, const std::string& url, unsigned encoding) override {
        scans.push_back({url, encoding});
        VXBrowserViewController_iPad::detectLinksInPage(html, url, encoding);
    }
};

class BrowserPageFixture : public BrowserScreenTest {
protected:
    struct FactoryCall {
        std::vector<std::string> links;
        std::uint32_t index;
    };
    void SetUp() override {
        BrowserScreenTest::SetUp();
        usePad();
        useFactory();
    }
    void TearDown() override {
        platform::Reachability::setNetworkStatus(platform::ReachableViaWiFi);
        hideBrowser();
        BrowserScreenTest::TearDown();
    }
    // The recording stand-in of the player factory: a plain screen, or nothing while `refuse` holds.
    void useFactory() {
        vexo::VXBrowserViewController::setPlayerFactory(
            [this](const std::vector<vexo::VXPlayEntry>& entries,
                   std::uint32_t index) -> std::shared_ptr<platform::ViewController> {
                FactoryCall call{{}, index};
                for (const auto& e : entries)
                    if (auto text = std::get_if<std::string>(&e)) call.links.push_back(*text);
                factoryCalls.push_back(call);
                if (refuse) return nullptr;
                return vexo::VXViewController::create();
            });
    }
    // Shows a new tablet browser; `quiet` keeps its first appearance from loading a page.
    std::shared_ptr<RecordingBrowser> showBrowser(bool quiet = true) {
        if (quiet) platform::Reachability::setNetworkStatus(platform::NotReachable);
        auto browser = platform::ViewController::make<RecordingBrowser>();
        show(browser);
        if (quiet) {
            platform::Reachability::setNetworkStatus(platform::ReachableViaWiFi);
            browser->removeNetUnvailableMessage();
            browser->m_nBrowserStatus = vexo::WEB_BROWSER_STATUS_IDLE;
        }
        return browser;
    }
    template <class Screen>
    std::shared_ptr<Screen> showForm() {
        auto browser = Screen::create();
        show(browser);
        return browser;
    }
    void hideBrowser() {
        if (window) window->setHidden(true);
        navigation.reset();
        window.reset();
        advance(0.1);
    }
    long historyCount() {
        return vexo::VXBrowseHistoryViewController::sharedVXBrowseHistoryViewController()
            ->browseHistoryModel()
            ->count();
    }
    // Taps the alert's button as a finger would.
    void answer(const std::shared_ptr<platform::AlertView>& alert, long index) {
        ASSERT_TRUE(alert && alert->isVisible());
        auto button = alert->buttonAtIndex(index);
        ASSERT_TRUE(button);
        alert->layoutIfNeeded();
        const platform::Rect b = button->bounds();
        auto alertWindow = button->window();
        ASSERT_TRUE(alertWindow);
        alertWindow->tap(button->convertPointToView({b.midX(), b.midY()}, nullptr));
        advance(1);
    }
    std::vector<FactoryCall> factoryCalls;
    bool refuse = false;
};

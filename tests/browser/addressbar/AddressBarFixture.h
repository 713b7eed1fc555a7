#pragma once
// The browser's window with the address bar and tool bar as start-up makes them, a current search engine
// from the package list, and helpers to type into the address field as a user does.
#include <cstdlib>
#include <memory>
#include <string>

#include "browser/addressbar/LMAddressBar.h"
#include "browser/addressbar/LMSearchEnginesManager.h"
#include "browser/addressbar/LMToolBar.h"
#include "browser/shell/LMContainerView.h"
#include "browser/shell/LMMainView.h"
#include "browser/tabs/LMViewHost.h"
#include "tests/browser/tabs/BrowserFixture.h"

// Pages these tests open at outside addresses go to a closed loopback port instead of the internet.
inline const bool kOutsideAddressesStayLocal = [] {
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"})
        setenv(name, "http://127.0.0.1:9", 1);
    for (const char* name : {"no_proxy", "NO_PROXY"}) setenv(name, "127.0.0.1,localhost,127.0.0.0/8,::1", 1);
    return true;
}();

class AddressBarFixture : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        openWindow();
        toolBar = controller->mainView()->topContainer()->toolbar();
        bar = toolBar->addressBar();
        auto engines = browser::LMSearchEnginesManager::sharedInstance();
        engines->setSearchEngine(engines->engineForHost("duckduckgo.com"));
    }
    // Taps into the field, replaces its text and confirms with the return key (the page has not started
    // loading yet).
    void typeAndReturn(const std::string& text) {
        // The page's earlier load ends first, so each confirmed text starts a load of its own.
        if (auto web = browser::LMWebHost::sharedInstance()->visibleWeb())
            runUntil([&] { return !web->uiWebView() || !web->uiWebView()->isLoading(); }, kPageLoadSeconds);
        bar->textField()->becomeFirstResponder();
        bar->textField()->setText(text);
        bar->textField()->returnKey();
    }
    std::string search(const std::string& words) const {
        return browser::LMSearchEnginesManager::sharedInstance()
            ->searchUrlForCurrentEngine(words)
            ->absoluteString();
    }

    std::shared_ptr<browser::LMToolBar> toolBar;
    std::shared_ptr<browser::LMAddressBar> bar;
};

#pragma once
// A web view on a fresh sandbox home: HTML shown in it and scripts run in its page, its loads counted.
#include <memory>
#include <string>

#include "platform/ui/Geometry.h"
#include "platform/web/WebView.h"
#include "tests/support/KesuTest.h"

class WebPageTest : public KesuTest {
protected:
    struct Loads : platform::WebViewDelegate {
        int finished = 0;
        void webViewDidFinishLoad(platform::WebView&) override { ++finished; }
    };

    void TearDown() override {
        web.reset();
        KesuTest::TearDown();
    }
    // Makes the web view (a new one in place of any before it).
    void makeWebView(const platform::Rect& frame) {
        web = platform::WebView::create(frame);
        web->setDelegate(loads);
    }
    // Loads the HTML into the web view and waits until the load has finished.
    bool show(const std::string& html, const std::string& base = "http://page.test/") {
        int before = loads->finished;
        web->loadHTMLString(html, base);
        return runUntil([&] { return loads->finished > before; }, kPageLoadSeconds);
    }
    std::string js(const std::string& script) { return web->stringByEvaluatingJavaScriptFromString(script); }

    std::shared_ptr<platform::WebView> web;
    std::shared_ptr<Loads> loads = std::make_shared<Loads>();
};

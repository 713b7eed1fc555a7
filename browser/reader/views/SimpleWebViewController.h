#pragma once
// The in-reader web page: one address in a modal screen with "Close", back and forward, the page's title,
// a "loading..." overlay until the first page has loaded and at most one error alert. Store links go to the
// system; every other address loads. The screen keeps to the browser's rotation lock, except for one turn to
// the device's orientation when the application becomes active held otherwise; that orientation then
// becomes the lock.
#include <memory>
#include <string>

#include "platform/ui/AlertView.h"
#include "platform/ui/ViewController.h"
#include "platform/web/WebView.h"

namespace browser {

class BusyViewController;
class SimpleWebViewButtonView;

class SimpleWebViewController : public platform::ViewController,
                                public platform::WebViewDelegate,
                                public platform::AlertViewDelegate {
public:
    static std::shared_ptr<SimpleWebViewController> create();
    SimpleWebViewController();
    ~SimpleWebViewController() override;
    // Builds the bar items and the overlay (after construction, once the controller is shared).
    void init();

    const std::string& url() const { return _url; }
    void setUrl(std::string url) { _url = std::move(url); }
    bool isShowAlertError() const { return _isShowAlertError; }
    void setIsShowAlertError(bool shown) { _isShowAlertError = shown; }
    bool loadComplete() const { return _loadComplete; }

    // The address as loaded: "http://" in front of one without a scheme, then percent-escaped.
    static std::string addressToLoad(const std::string& url);

    void viewDidLoad() override;
    // Drops the web view with the view (its loading stopped, its delegate cleared).
    void viewDidUnload() override;
    void showBusyView();
    void hideBusyView();
    void OnCloseButtonClicked();
    void OnBackwordButtonClicked();
    void OnForwordButtonClicked();

    bool webViewShouldStartLoadWithRequest(platform::WebView& webView, const platform::URLRequest& request,
                                           platform::WebViewNavigationType navigationType) override;
    void webViewDidFinishLoad(platform::WebView& webView) override;
    void webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, long buttonIndex) override;

    // Application activation (observed from init).
    void didBecameActive();
    void willEnterForgound() {}

    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) override;
    bool shouldAutorotate() override { return true; }
    unsigned supportedInterfaceOrientations() override;
    void willAnimateRotationToInterfaceOrientation(platform::InterfaceOrientation to,
                                                   double duration) override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;
    // One flag for all in-reader web pages: while set, the screen keeps to the locked orientation.
    static bool orientationLocked();

    const std::shared_ptr<platform::WebView>& vWeb() const { return _vWeb; }
    const std::shared_ptr<SimpleWebViewButtonView>& buttonView() const { return _buttonView; }
    const std::shared_ptr<BusyViewController>& busyViewController() const { return _busyViewController; }

private:
    void updateHistoryButtons();
    // The web view fills the view and the overlay follows it (around a rotation).
    void layoutWebView();

    std::shared_ptr<SimpleWebViewButtonView> _buttonView;
    std::shared_ptr<BusyViewController> _busyViewController;
    std::shared_ptr<platform::WebView> _vWeb;
    bool _loadComplete = false;
    std::string _url;
    bool _isShowAlertError = false;
};

}  // namespace browser

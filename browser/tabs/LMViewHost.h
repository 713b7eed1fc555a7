#pragma once
// The content-view manager: shows the visible page view in the main view's content container (after a
// white mask when asked), hands out the one risk warning view and the one error page view, relays page
// state to the address bar, and keeps two pools of four preloaded web views (starter and private blank
// page), so a new tab shows without making a web view.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/URL.h"
#include "platform/web/WebView.h"

namespace platform {
class View;
}

namespace browser {

class LMAddressBarProtocol;
class LMUIWebView;
class LMWebView;
class WebErrorPageView;

class LMViewHost : public platform::WebViewDelegate, public std::enable_shared_from_this<LMViewHost> {
public:
    static constexpr std::size_t kPoolSize = 4;
    static constexpr long kStarterPoolTag = 2;
    static constexpr long kIncognitoPoolTag = 1;

    static std::shared_ptr<LMViewHost> sharedInstance();
    LMViewHost();
    ~LMViewHost() override;

    // ---- page views ----
    // A page view of the container's size; none for "about" addresses other than "about:blank".
    std::shared_ptr<LMWebView> newWebViewForUrl(const std::optional<platform::URL>& url);
    void showView(const std::shared_ptr<platform::View>& view, bool withFadingEffect);
    void addViewToContainerView(const std::shared_ptr<platform::View>& view, bool withFadingEffect);
    void addMaskToContainerView(const std::shared_ptr<platform::View>& view);
    std::shared_ptr<platform::View> removeView(const std::shared_ptr<platform::View>& view);
    const std::shared_ptr<platform::View>& visibleView() const { return _currentVisibleView; }
    std::shared_ptr<platform::View> viewWithID(const std::string&) const { return nullptr; }
    const std::shared_ptr<platform::View>& maskView() const { return _maskView; }

    const std::shared_ptr<platform::View>& containerView() const { return _containerView; }
    void setContainerView(std::shared_ptr<platform::View> view) { _containerView = std::move(view); }
    const std::shared_ptr<platform::View>& starterPage();

    // The single risk warning and error page views, given the address on every call.
    std::shared_ptr<platform::View> riskWarningView(const std::optional<platform::URL>& url);
    std::shared_ptr<WebErrorPageView> errorPageView(const std::optional<platform::URL>& url);
    bool isErrorPageView(const std::shared_ptr<platform::View>& view) const;

    // ---- the address bar ----
    const std::shared_ptr<LMAddressBarProtocol>& addressBar() const { return _addressBar; }
    void setAddressBar(std::shared_ptr<LMAddressBarProtocol> bar) { _addressBar = std::move(bar); }
    void setAddressBarUrl(const std::optional<platform::URL>& url);
    void setAddressBarSafeState(int state);
    void setAddressBarSafeStateCheckingAnimation(bool animating);
    void update(const std::string& webID, float loadingProgress);
    void show12306Button(bool show);
    void show12306ButtonTip();
    void showDownloadButton(bool show);
    void showDownloadButtonTip();
    int addressBarSafeState() const;

    // ---- the pools ----
    void preparePool();
    void recharge();
    std::shared_ptr<LMUIWebView> pullAWebview(bool incognito);
    bool removeWebviewFromPool(const std::shared_ptr<LMUIWebView>& webView);
    std::size_t poolCount(bool incognito) const { return (incognito ? _incognitoPool : _starterPool).size(); }
    // Pool views made and still loading their page.
    std::size_t loadingPoolCount(bool incognito) const;

    void webViewDidFinishLoad(platform::WebView& webView) override;
    void webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;

private:
    std::shared_ptr<LMUIWebView> takeLoading(platform::WebView& webView);

    std::vector<std::shared_ptr<LMWebView>> _webViews;
    std::shared_ptr<platform::View> _containerView;
    std::shared_ptr<LMAddressBarProtocol> _addressBar;
    std::shared_ptr<platform::View> _starterPage;
    std::shared_ptr<platform::View> _currentVisibleView;
    std::shared_ptr<platform::View> _riskWarningView;
    std::shared_ptr<WebErrorPageView> _webErrorPageView;
    std::shared_ptr<platform::View> _maskView;
    std::vector<std::shared_ptr<LMUIWebView>> _starterPool, _incognitoPool, _loading;
    std::string _starterPoolAddress, _incognitoPoolAddress;
    bool _poolPrepared = false;
};

}  // namespace browser

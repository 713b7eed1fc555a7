#include "browser/tabs/LMViewHost.h"

#include <algorithm>

#include "browser/safety/WarningView.h"
#include "browser/tabs/LMAddressBarProtocol.h"
#include "browser/tabs/LMPluginBridge.h"
#include "browser/tabs/LMUIWebView.h"
#include "browser/tabs/LMWeb.h"
#include "browser/tabs/LMWebHost.h"
#include "browser/tabs/LMWebView.h"
#include "browser/tabs/WebErrorPageView.h"
#include "platform/base/AsciiText.h"
#include "platform/base/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

namespace browser {

std::shared_ptr<LMViewHost> LMViewHost::sharedInstance() {
    auto host = platform::Singletons::get<LMViewHost>();
    if (!host->_poolPrepared) {
        host->_poolPrepared = true;
        host->preparePool();
    }
    return host;
}

LMViewHost::LMViewHost() { _webViews.reserve(16); }

LMViewHost::~LMViewHost() {
    for (auto* pool : {&_starterPool, &_incognitoPool, &_loading})
        for (auto& view : *pool) view->setDelegate({});
}

const std::shared_ptr<platform::View>& LMViewHost::starterPage() {
    if (!_starterPage) {
        _starterPage = LMPluginBridge::sharedInstance()->starterPageView();
        if (_starterPage) _starterPage->setAutoresizesSubviews(true);
    }
    return _starterPage;
}

std::shared_ptr<LMWebView> LMViewHost::newWebViewForUrl(const std::optional<platform::URL>& url) {
    if (url && platform::asciiLower(url->scheme()) == "about" && url->resourceSpecifier() != "blank") return nullptr;
    platform::Size size = _containerView ? _containerView->bounds().size : platform::Size{};
    auto view = LMWebView::create(platform::Rect(0, 0, size.width, size.height));
    _webViews.push_back(view);
    return view;
}

void LMViewHost::showView(const std::shared_ptr<platform::View>& view, bool withFadingEffect) {
    if (view && view == _currentVisibleView) {
        auto web = LMWebHost::sharedInstance()->webWithWebView(std::dynamic_pointer_cast<LMWebView>(view));
        platform::log::info("this view is already shown on top {}", web ? web->title() : std::string());
        return;
    }
    if (withFadingEffect)
        addMaskToContainerView(view);
    else
        addViewToContainerView(view, false);
}

void LMViewHost::addViewToContainerView(const std::shared_ptr<platform::View>& view, bool) {
    if (!view || view == _currentVisibleView) return;
    if (_currentVisibleView) _currentVisibleView->removeFromSuperview();
    _currentVisibleView = view;
    if (!_containerView) return;
    view->setFrame(_containerView->bounds());
    unsigned flexible = platform::FlexibleWidth | platform::FlexibleHeight;
    if ((view->autoresizingMask() & flexible) != flexible) view->setAutoresizingMask(flexible);
    if (view->superview() == _containerView)
        _containerView->bringSubviewToFront(view.get());
    else
        _containerView->addSubview(view);
}

void LMViewHost::addMaskToContainerView(const std::shared_ptr<platform::View>& view) {
    if (!_containerView) {
        addViewToContainerView(view, true);
        return;
    }
    if (!_maskView) {
        _maskView = platform::View::create(_containerView->bounds());
        _maskView->setBackgroundColor(platform::Color::whiteColor());
        _maskView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    }
    _maskView->setAlpha(1);
    if (_maskView->superview() != _containerView) _containerView->addSubview(_maskView);
    _maskView->setFrame(_containerView->bounds());
    std::weak_ptr<LMViewHost> weak = weak_from_this();
    std::weak_ptr<platform::View> target = view;
    platform::RunLoop::main().postAfter(0.1, [weak, target] {
        auto self = weak.lock();
        auto v = target.lock();
        if (self && v) self->addViewToContainerView(v, true);
    });
}

std::shared_ptr<platform::View> LMViewHost::removeView(const std::shared_ptr<platform::View>& view) {
    if (!view) return view;
    if (_containerView && view->superview() == _containerView) view->removeFromSuperview();
    std::erase_if(_webViews, [&](const std::shared_ptr<LMWebView>& v) { return v == view; });
    if (view == _currentVisibleView) _currentVisibleView.reset();
    return view;
}

std::shared_ptr<platform::View> LMViewHost::riskWarningView(const std::optional<platform::URL>& url) {
    if (!_riskWarningView) _riskWarningView = WarningView::create(platform::Rect(0, 0, 1024, 700));
    if (auto warning = std::dynamic_pointer_cast<WarningView>(_riskWarningView)) warning->setUrl(url);
    return _riskWarningView;
}

std::shared_ptr<WebErrorPageView> LMViewHost::errorPageView(const std::optional<platform::URL>& url) {
    if (!_webErrorPageView) _webErrorPageView = WebErrorPageView::create(platform::Rect(0, 0, 1024, 700));
    _webErrorPageView->setUrl(url);
    return _webErrorPageView;
}

bool LMViewHost::isErrorPageView(const std::shared_ptr<platform::View>& view) const {
    return view && _webErrorPageView && view.get() == _webErrorPageView.get();
}

void LMViewHost::setAddressBarUrl(const std::optional<platform::URL>& url) {
    if (_addressBar) _addressBar->setUrl(url);
}

void LMViewHost::setAddressBarSafeState(int state) {
    if (_addressBar) _addressBar->setSafeState(state);
}

void LMViewHost::setAddressBarSafeStateCheckingAnimation(bool animating) {
    if (_addressBar) _addressBar->setAddressBarSafeStateCheckingAnimation(animating);
}

void LMViewHost::update(const std::string&, float loadingProgress) {
    if (_addressBar) _addressBar->setProgress(loadingProgress);
}

void LMViewHost::show12306Button(bool show) {
    if (_addressBar && _addressBar->respondsToShow12306Button()) _addressBar->show12306Button(show);
}

void LMViewHost::show12306ButtonTip() {
    if (_addressBar && _addressBar->respondsToShow12306Button()) _addressBar->show12306ButtonTips();
}

void LMViewHost::showDownloadButton(bool show) {
    if (_addressBar && _addressBar->respondsToShowDownloadButton()) _addressBar->showDownloadButton(show);
}

void LMViewHost::showDownloadButtonTip() {
    if (_addressBar && _addressBar->respondsToShowDownloadButton()) _addressBar->showDownloadButtonTips();
}

int LMViewHost::addressBarSafeState() const { return _addressBar ? _addressBar->addressBarSafeState() : 0; }

void LMViewHost::preparePool() {
    _starterPool.reserve(kPoolSize);
    _incognitoPool.reserve(kPoolSize);
    auto webHost = LMWebHost::sharedInstance();
    if (auto url = webHost->localUrlOfOru(LMWebHost::starterPageUrl())) _starterPoolAddress = url->absoluteString();
    if (auto url = webHost->localUrlOfOru(LMWebHost::incognitoBlankPageUrl()))
        _incognitoPoolAddress = url->absoluteString();
    recharge();
}

std::size_t LMViewHost::loadingPoolCount(bool incognito) const {
    long tag = incognito ? kIncognitoPoolTag : kStarterPoolTag;
    return static_cast<std::size_t>(
        std::count_if(_loading.begin(), _loading.end(), [&](const auto& v) { return v->tag() == tag; }));
}

void LMViewHost::recharge() {
    for (bool incognito : {false, true}) {
        const std::string& address = incognito ? _incognitoPoolAddress : _starterPoolAddress;
        if (address.empty()) continue;
        // Views still loading count too, so quick new tabs never grow a pool past its size.
        std::size_t have = poolCount(incognito) + loadingPoolCount(incognito);
        for (std::size_t i = have; i < kPoolSize; ++i) {
            auto view = LMUIWebView::create(platform::Rect(0, 0, 32, 32));
            view->setTag(incognito ? kIncognitoPoolTag : kStarterPoolTag);
            view->setPrivateBrowsingEnabled(incognito);
            view->setDelegate(weak_from_this());
            // Nobody sees a waiting view: the page engine runs its page as a hidden one.
            view->setPageShown(false);
            _loading.push_back(view);
            view->loadRequest(platform::URLRequest(address));
        }
    }
}

std::shared_ptr<LMUIWebView> LMViewHost::takeLoading(platform::WebView& webView) {
    auto it = std::find_if(_loading.begin(), _loading.end(), [&](const auto& v) { return v.get() == &webView; });
    if (it == _loading.end()) return nullptr;
    auto view = *it;
    _loading.erase(it);
    return view;
}

void LMViewHost::webViewDidFinishLoad(platform::WebView& webView) {
    long tag = webView.tag();
    if (tag != kStarterPoolTag && tag != kIncognitoPoolTag) return;
    auto view = takeLoading(webView);
    if (!view) return;
    view->setDelegate({});
    (tag == kIncognitoPoolTag ? _incognitoPool : _starterPool).push_back(view);
}

void LMViewHost::webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) {
    long tag = webView.tag();
    if (tag != kStarterPoolTag && tag != kIncognitoPoolTag) return;
    platform::log::warn("LMViewHost: a pooled web view failed to load its page: {}", error.localizedDescription());
    if (auto view = takeLoading(webView)) {
        view->setDelegate({});
        // Released on the next pass: the view is still inside its own report.
        platform::RunLoop::main().post([view] {});
    }
}

std::shared_ptr<LMUIWebView> LMViewHost::pullAWebview(bool incognito) {
    auto& pool = incognito ? _incognitoPool : _starterPool;
    if (pool.empty()) return nullptr;
    pool.front()->stopLoading();
    return pool.front();
}

bool LMViewHost::removeWebviewFromPool(const std::shared_ptr<LMUIWebView>& webView) {
    bool found = false;
    for (auto* pool : {&_starterPool, &_incognitoPool}) {
        auto it = std::find(pool->begin(), pool->end(), webView);
        if (it != pool->end()) {
            pool->erase(it);
            found = true;
            break;
        }
    }
    if (!found) return false;
    recharge();
    return true;
}

}  // namespace browser

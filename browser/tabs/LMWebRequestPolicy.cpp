// The page's request decision (store links, the link-open rule, navigation types), its load-failure
// decision (the "www." retry, certificate trust, the native error page) and the consent alert for
// addresses that belong to another application.
#include <algorithm>
#include <cmath>

#include "browser/settings/LMLinkOpenStyleSettingsSection.h"
#include "browser/safety/LMHttpsWhiteListManager.h"
#include "browser/safety/LMWebSafety.h"
#include "browser/shell/LMHelper.h"
#include "browser/shell/LMViewController.h"
#include "browser/shell/LMWindow.h"
#include "browser/safety/LMWebCertificateTrust.h"
#include "browser/tabs/LMIncognitoManager.h"
#include "browser/tabs/LMPAPIHelper.h"
#include "browser/tabs/LMTabHost.h"
#include "browser/tabs/LMTabItem.h"
#include "browser/tabs/LMViewHost.h"
#include "browser/tabs/LMWeb.h"
#include "browser/tabs/LMWebHelper.h"
#include "browser/tabs/LMWebHost.h"
#include "browser/tabs/LMWebView.h"
#include "browser/tabs/WebErrorPageView.h"
#include "browser/webvideo/LMVEXOHelper.h"
#include "platform/base/AsciiText.h"
#include "platform/base/Format.h"
#include "platform/base/Json.h"
#include "platform/base/Log.h"
#include "platform/base/Regex.h"
#include "platform/device/StoreProductPage.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/URLConnection.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"

namespace browser {

namespace {

// Decides what a page does with a request, a failed load and a finished load. A request is tested
// as a store link, then for the video hand-over, then by navigation type; a clicked link either
// opens a new page or becomes the target kept in _interestedUrl. handleFailer compares failing
// addresses with that target, so that a failing part of a page does not replace the whole page. A
// failure can lead to a retry, the consent alert, certificate handling or the error page, whose
// buttons lead back into loading.
std::string localized(const std::string& key) { return platform::Bundle::mainBundle()->localizedStringForKey(key); }

// rfind limited to position 0 compares at the start of the text alone. An empty prefix matches
// every text, so callers with prefixes from a list must leave out empty ones.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The product number of a store link ("<store host>/<anything>/id<number>"), or nullopt for other links.
std::optional<std::string> storeProductNumber(const std::string& address) {
    // Compiled once, on the first call. The dots of the host are escaped because a bare "." in a
    // pattern matches any character.
    static const std::optional<platform::Regex> pattern = [] {
        std::string host = kStoreWebHost;
        std::string escaped;
        for (char c : host) {
            if (c == '.') escaped += '\\';
            escaped += c;
        }
        return platform::Regex::compile(escaped + "/.+?/id([0-9]+).*");
    }();
    if (!pattern) return std::nullopt;
    // An address ending in "/us/app/x/id42?mt=8" after the store host gives "42". Lower-casing
    // lets "ID42" match too and leaves the digits as they are.
    std::optional<platform::Regex::Match> match = pattern->firstMatch(platform::asciiLower(address));
    if (!match || match->groupCount() != 1) return std::nullopt;
    return match->group(1);
}

// Tries the three keys in this order and returns the first text that is not empty, or "" when none
// has one.
std::string failingURLString(const platform::Error& error) {
    for (const char* key : {"NSErrorFailingURLKey", "NSErrorFailingURLStringKey", "NSURLErrorFailingURLStringErrorKey"})
        if (const std::string* text = error.userInfo[key].string(); text && !text->empty()) return *text;
    return {};
}

}  // namespace

// ---------------------------------------------------------------- the request decision

bool LMWeb::webViewShouldStartLoadWithRequest(platform::WebView& webView, const platform::URLRequest& request,
                                              platform::WebViewNavigationType navigationType) {
    const std::string& address = request.URL();
    auto app = platform::Application::sharedApplication();
    if (std::optional<std::string> product = storeProductNumber(address)) {
        if (LMHelper::sharedInstance()->systemVersionNumber() < 600) {
            // When the system cannot open the address, the request is not refused here but falls
            // through to the ordinary rules below.
            if (app->canOpenURL(address)) {
                showConsentAlert(address);
                return false;
            }
        } else {
            if (!product->empty()) {
                auto page = platform::StoreProductPage::create();
                auto root = LMViewController::sharedInstance();
                page->setDelegate(root);
                platform::Value parameters = platform::Value::dictionary(
                    {{platform::SKStoreProductParameterITunesItemIdentifier, platform::Value(*product)}});
                // A copy, because the callback may run after the request that owns the address is
                // gone.
                std::string url = address;
                // The sheet is kept until it answers; the root controller then presents it.
                page->loadProductWithParameters(parameters, [page, url](bool loaded, const std::string&) {
                    // When the product does not load, the link is opened outside the application
                    // instead of presenting an empty sheet.
                    if (!loaded) {
                        platform::Application::sharedApplication()->openURL(url);
                        return;
                    }
                    LMViewController::sharedInstance()->presentModalViewController(page, true);
                });
            }
            // Refused without waiting for the sheet's answer: the page keeps what it shows, and
            // the callback above does the rest.
            return false;
        }
    }
    // Video-component links and the overlay's play link are taken over by the video hand-over.
    if (LMVEXOHelper::shouldPlayVexoForWebView(webView, request)) return false;
    switch (navigationType) {
        case platform::WebViewNavigationTypeLinkClicked:
            return linkOpenDecision(webView, request);
        case platform::WebViewNavigationTypeBackForward:
        case platform::WebViewNavigationTypeReload:
            // Going back or reloading switches automatic video play off, while following a link
            // switches it on in linkOpenDecision.
            _state.shouldAutoPlayVideo = false;
            return true;
        case platform::WebViewNavigationTypeOther:
            // Blank loads that no click, reload or history step caused are refused, in any letter
            // case. A clicked "about:blank" link goes to linkOpenDecision instead.
            return platform::asciiLower(address) != "about:blank";
        default:
            return true;
    }
}

// Returns false when the link was opened in a new page and true when this page should load it.
// Behaviour 1 keeps every link in this page; 0 asks the page for the link's target; 2 and 3 open a
// new page, provided a tap position is known. Without one, 2 and 3 leave the target empty and the
// link stays in this page.
bool LMWeb::linkOpenDecision(platform::WebView& webView, const platform::URLRequest& request) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    long long behaviour = defaults->integerForKey(kLinkOpenBehaviourKey);
    // The point (0, 0) stands for "no tap known"; it stays so when the view's window is not an
    // LMWindow.
    platform::Point tap{0, 0};
    if (auto window = std::dynamic_pointer_cast<LMWindow>(webView.window()))
        tap = window->currentTapLocationInView(&webView);
    std::string base = _location.trimmedURLWithSuffix("#");
    const std::string& link = request.URL();
    std::optional<platform::URL> url = platform::URL::URLWithString(link);

    if (behaviour != 1) {
        if (behaviour == 2 && startsWith(link, base)) behaviour = 0;
        std::string target;
        if ((behaviour == 2 || behaviour == 3) && (tap.x != 0 || tap.y != 0)) {
            target = "_blank";
        } else if (behaviour == 0) {
            double top = 0;
            // The browser view may sit lower inside the web view, and the script wants a point
            // relative to the page. With a tap at y 120 and a top of 60 the script receives 60.
            if (auto web = uiWebView(); web && web.get() == &webView) top = web->uiWebBrowserView()->frame().y();
            std::string answer = webView.stringByEvaluatingJavaScriptFromString(platform::stringWithFormat(
                "PBGetLinkInfoAtPoint(%d, %d, %d);", static_cast<int>(tap.x), static_cast<int>(tap.y - top),
                static_cast<int>(webView.frame().width())));
            // An empty answer, or one that is not a dictionary, leaves the target empty, and the
            // link then loads in this page.
            std::optional<platform::Value> info = answer.empty() ? std::nullopt : platform::Json::parse(answer);
            if (info && info->isDictionary()) target = (*info)["target"].stringValue();
        }
        // An address that does not parse cannot be handed to a new page, so it takes the path
        // below whatever its target.
        if (!target.empty() && target != "_self" && target != "main" && url) {
            // The last argument is false for behaviour 3 alone. A link sent back to behaviour 0
            // above passes true.
            LMWebHost::sharedInstance()->openNewWeb(*url, nullptr, shared_from_this(), behaviour != 3);
            _state.shouldAutoPlayVideo = true;
            return false;
        }
    }
    // The same page goes there.
    _state.shouldAutoPlayVideo = true;
    // Called while the old page is still showing, since the new load begins only after this method
    // has returned true.
    captureWebInViewPort();
    _scheme = url ? platform::asciiLower(url->scheme()) : std::string();
    _interestedUrl.clickedUrl = url;
    _interestedUrl.manuallyLoadUrl = url;
    // handleFailer and the error page work from this address. A link that does not parse empties
    // it, and webErrorPageRefresh then has nothing to load.
    _interestedUrl.targetUrl = url;
    if (url && isInternetScheme(_scheme)) LMWebSafety::forPage(*this)->checkUrlSecurity(*url);
    startTracking();
    pauseTracking();
    return true;
}

// ---------------------------------------------------------------- load failures

void LMWeb::webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) {
    // The address is updated before handleFailer runs, which may put up an alert or the error page
    // for it.
    if (error.code == platform::WebKitErrorCannotShowURL)
        updateUrlAddress(platform::URL::URLWithString(failingURLString(error)));
    handleFailer(webView, error);
    // These steps follow whichever branch handleFailer took, so progress goes back to zero also
    // for the failures it ignores.
    endTracking();
    _state.progress = 0;
    updateProgress();
    updateNavigationState();
}

void LMWeb::handleFailer(platform::WebView& webView, const platform::Error& error) {
    std::string failing = failingURLString(error);
    platform::log::info("{}", platform::stringWithFormat(
                                  "request fail [%@] , %@<=== %@, code %d",
                                  LMWebHost::sharedInstance()->addressShownFor(failing),
                                  LMWebHost::sharedInstance()->addressShownFor(
                                      webView.stringByEvaluatingJavaScriptFromString("window.location.href")),
                                  error.localizedDescription(), error.code));
    std::optional<platform::URL> failingUrl = platform::URL::URLWithString(failing);
    // False for a picture or frame with an address of its own. The network cases below then return
    // early and leave the page standing.
    bool isTarget = failingUrl && LMWebHelper::isUrlSameAsUrl(failingUrl, _interestedUrl.targetUrl);
    switch (error.code) {
        case platform::WebKitErrorCannotShowURL: {
            const std::string* address = error.userInfo["NSURLErrorFailingURLStringErrorKey"].string();
            if (!address || address->empty()) return;
            // Separates an address that some installed application takes, where the user is asked,
            // from one that nothing can open, which gets the error page.
            if (platform::Application::sharedApplication()->canOpenURL(*address))
                showConsentAlert(*address);
            else
                onNativeError(error.code);
            return;
        }
        // WebKit reports this code when a request was refused by the decision above, and the next
        // one when a load was stopped or replaced. Both are expected outcomes, so no error page
        // appears.
        case platform::WebKitErrorFrameLoadInterruptedByPolicyChange:
        case platform::URLErrorCancelled:
            return;
        case platform::URLErrorTimedOut:
        case platform::URLErrorCannotConnectToHost:
        case platform::URLErrorNetworkConnectionLost:
        case platform::URLErrorNotConnectedToInternet:
            if (!isTarget) return;
            stop();
            onNativeError(error.code);
            return;
        case platform::URLErrorCannotFindHost: {
            if (!isTarget) return;
            std::optional<platform::URL> retry = wwwRetryAddress(*failingUrl);
            if (!retry) {
                stop();
                onNativeError(error.code);
                return;
            }
            loadUrl(*retry);
            return;
        }
        case platform::URLErrorServerCertificateUntrusted:
            LMWebCertificateTrust::forPage(*this)->handleUntrustedCertificate(error);
            return;
        default:
            return;
    }
}

std::optional<platform::URL> LMWeb::wwwRetryAddress(const platform::URL& failing) {
    std::string host = platform::asciiLower(failing.host());
    std::size_t dots = static_cast<std::size_t>(std::count(host.begin(), host.end(), '.'));
    if (host.empty() || dots >= 2 || startsWith(host, "www.")) return std::nullopt;
    // Only the host changes: the same text in the path or query stays as it is.
    return failing.URLByReplacingHost("www." + failing.host());
}

// Maps the code to the page type shown by the error view. Codes outside the list return before any
// state or view is touched, so calling this with another code has no effect.
void LMWeb::onNativeError(int code) {
    unsigned type = 0;
    switch (code) {
        case platform::URLErrorTimedOut: type = 1; break;
        case platform::URLErrorNetworkConnectionLost: type = 2; break;
        case platform::URLErrorCannotFindHost: type = 3; break;
        case platform::URLErrorCannotConnectToHost: type = 4; break;
        case platform::URLErrorNotConnectedToInternet: type = 5; break;
        case platform::WebKitErrorCannotShowURL: type = 7; break;
        default: return;
    }
    _state.errorPageData.errorCode = code;
    _state.errorPageData.errorPageType = type;
    stop();
    auto view = LMViewHost::sharedInstance()->errorPageView(_interestedUrl.targetUrl);
    view->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    view->setDelegate(std::static_pointer_cast<WebErrorPageViewDelegate>(shared_from_this()));
    setTitle(localized("KSNetworkMessage_FailToLoadWebPage"));
    // The error view is attached first and the page content is cleared after it.
    if (_webView) _webView->setAccessoryView(view);
    if (auto web = uiWebView()) web->clearPageContent();
}

void LMWeb::webErrorPageRefresh(WebErrorPageView&) {
    if (_interestedUrl.targetUrl) {
        // Copied first, because a reference into _interestedUrl would change during loadUrl if
        // that call sets a new target.
        platform::URL target = *_interestedUrl.targetUrl;
        loadUrl(target);
    }
}

void LMWeb::webErrorPageBackward(WebErrorPageView&) {
    // With no earlier page to return to, the button leads to the start page of the current mode.
    if (canGoBack()) {
        back();
        return;
    }
    loadUrl(LMIncognitoManager::sharedInstance()->incognito() ? LMWebHost::incognitoBlankPageUrl()
                                                               : LMWebHost::starterPageUrl());
}

// ---------------------------------------------------------------- consent for other applications

void LMWeb::showConsentAlert(const std::string& address) {
    std::string message = startsWith(address, "itms-apps")
                              ? localized("Oru Lumora can not open this link, do you want to open with App Store?")
                              : localized("Oru Lumora can not open this link, do you want to open with other apps?");
    auto alert = platform::AlertView::create(localized("KLCommonMsg_OruLumora"), message,
                                             std::static_pointer_cast<platform::AlertViewDelegate>(shared_from_this()),
                                             localized("KLCommonMsg_Cancel"), {localized("KLCommonMsg_Good")});
    alert->setTag(kConsentAlertTag);
    // Kept in the page because the answer arrives later, in alertViewClickedButtonAtIndex, which
    // is given just the alert and a button index.
    _tempVariables.thirdPartyOpenUrlString = address;
    _consentAlert = alert;
    alert->show();
}

void LMWeb::alertViewClickedButtonAtIndex(platform::AlertView& alert, long buttonIndex) {
    // The tag tells the consent alert from other alerts that report to this page.
    if (alert.tag() != kConsentAlertTag) return;
    _consentAlert.reset();
    if (buttonIndex == 1) {
        platform::Application::sharedApplication()->openURL(_tempVariables.thirdPartyOpenUrlString);
        _tempVariables.thirdPartyOpenUrlString.clear();
    }
    // Runs after either answer. A page with no document of its own, which was opened just for this
    // link, would stay behind empty, so its tab is closed; other pages are reloaded unless they
    // are on the messaging host.
    if (_location.href == "about:blank" || _location.href.empty()) {
        auto tabs = LMTabHost::sharedInstance();
        if (auto item = tabs->itemWithID(_id)) tabs->closeTab(item, false);
    } else if (platform::asciiLower(host()) != kMessagingWebHost) {
        reload();
    }
}

// ---------------------------------------------------------------- the ticket site

LMWeb::TicketPage LMWeb::ticketPageDecision(const std::string& frameAddress, bool refreshPluginOn) {
    bool entry = false;
    // An empty prefix is skipped because startsWith would accept it for every address and turn any
    // page into an entry page.
    for (const std::string& prefix : LMWebHost::ticketSiteEntryPrefixes())
        entry |= !prefix.empty() && startsWith(frameAddress, prefix);
    if (!entry) return TicketPage::HideButton;
    // On an entry page the setting chooses between running the script at once and offering the
    // button; on other pages the setting plays no part.
    return refreshPluginOn ? TicketPage::RunScript : TicketPage::ShowButton;
}

void LMWeb::webViewDidFinishLoadForFrame(LMUIWebView& webView) {
    // Stays at HideButton when selector 23 is off, so no script runs and the call at the end takes
    // the button away.
    TicketPage decision = TicketPage::HideButton;
    if (LMPAPIHelper::sharedInstance()->selector(23)) {
        // The frame's address at the load's end (after redirects), else the address it was asked for.
        std::string address = webView.mainFrameURL();
        if (address.empty()) address = webView.request().URL();
        decision = ticketPageDecision(
            address, platform::UserDefaults::standardUserDefaults()->boolForKey("keyRefreshTicketsPlugin"));
    }
    if (decision == TicketPage::RunScript) {
        std::string script = LMWebHost::sharedInstance()->JS12306();
        if (!script.empty()) webView.stringByEvaluatingJavaScriptFromString(script);
    }
    // Called after every finished load, so a button shown for an earlier page disappears once the
    // address no longer matches.
    show12306Button(decision == TicketPage::ShowButton);
}

}  // namespace browser

/*
 * Handles a page whose server certificate was refused, from the stopped load to the retry.
 * `handleUntrustedCertificate` either opens a separate probe connection at once, for a
 * white-listed address, or shows an alert whose OK opens it. The probe's authentication challenge
 * is where the certificate is evaluated and a credential supplied; the web view then loads the
 * target again. One object exists per page, found through a registry, and holds at most one
 * current probe, while the alert is kept in the page's own variables. Callbacks from a connection
 * that is no longer current are turned away by comparing addresses.
 */
#include "browser/safety/LMWebCertificateTrust.h"

#include <map>

#include "browser/safety/LMHttpsWhiteListManager.h"
#include "browser/tabs/LMWeb.h"
#include "browser/tabs/LMWebHost.h"
#include "browser/tabs/LMWebView.h"
#include "platform/base/Format.h"
#include "platform/base/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/URLAuthenticationChallenge.h"
#include "platform/foundation/URLError.h"
#include "platform/ui/ActivityIndicatorView.h"

namespace browser {
namespace {

struct TrustRegistry {
    // Keyed by the page's bare address, which does not keep the page alive. `pageDestroyed` has to
    // remove the entry, or a later page at the same address would be given the old object.
    std::map<const LMWeb*, std::shared_ptr<LMWebCertificateTrust>> pages;
};

std::shared_ptr<TrustRegistry> registry() { return platform::Singletons::get<TrustRegistry>(); }

std::string localized(const std::string& key) { return platform::Bundle::mainBundle()->localizedStringForKey(key); }

// The error's own field comes first, then the two user info keys in order; the first one holding a
// string decides. With none of them there is no address, and the caller then shows the alert
// without consulting the white list.
std::optional<platform::URL> failingUrl(const platform::Error& error) {
    if (!error.failingURL.empty()) return platform::URL::URLWithString(error.failingURL);
    for (const char* key : {"NSErrorFailingURLKey", "NSErrorFailingURLStringKey"}) {
        const platform::Value& value = error.userInfo[key];
        if (value.isString()) return platform::URL::URLWithString(value.stringValue());
    }
    return std::nullopt;
}

}  // namespace

std::shared_ptr<LMWebCertificateTrust> LMWebCertificateTrust::forPage(LMWeb& web) {
    // The lookup inserts an empty slot for a new page, and the reference lets the code below fill
    // it in place.
    auto& trust = registry()->pages[&web];
    if (!trust) {
        trust = std::make_shared<LMWebCertificateTrust>();
        // Held weakly, so the registry does not prolong the page's life; the methods that need the
        // page lock it first and do nothing when it is gone.
        trust->_web = web.weakSelf();
    }
    return trust;
}

void LMWebCertificateTrust::pageDestroyed(const LMWeb* web) {
    auto& pages = registry()->pages;
    auto it = pages.find(web);
    if (it == pages.end()) return;
    // Taken out of the map before the erase, so the object still exists while its probe is
    // cancelled.
    std::shared_ptr<LMWebCertificateTrust> trust = std::move(it->second);
    pages.erase(it);
    // The page's pending alerts go with the page.
    if (trust->_probe) trust->_probe->cancel();
    trust->_probe.reset();
}

std::shared_ptr<LMSecTrustAlert> LMWebCertificateTrust::sectrustAlert() const {
    auto web = _web.lock();
    return web ? web->tempVariables().sectrustAlert : nullptr;
}

void LMWebCertificateTrust::handleUntrustedCertificate(const platform::Error& error) {
    auto web = _web.lock();
    if (!web) return;
    web->stopWebViewLoading();
    std::optional<platform::URL> failing = failingUrl(error);
    if (failing && failing->scheme() == "https") LMWebHost::addChallengedUrl(*failing);

    // Only the failing address's own host on the white list passes unasked: a page's target on the list
    // must not vouch for another host the page reached.
    if (failing && LMHttpsWhiteListManager::sharedInstance()->whiteUrl(failing->absoluteString())) {
        // With false, a probe that finishes without a challenge does not load the page again. An
        // accepted challenge does so whatever this flag says.
        openProbe(*failing, false);
        LMWebHost::addCertifiedUrl(*failing);
        return;
    }

    // A page has one alert at a time; an earlier one goes without animation so that the two do not
    // overlap.
    auto& slot = web->tempVariables().sectrustAlert;
    if (slot) slot->dismiss(false);
    auto alert = LMSecTrustAlert::create();
    alert->setDelegate(weak_from_this());
    alert->setUrl(failing);
    alert->setTitle(localized("LMWeb_Not_Certificated"));
    // The message names the host the user asked for, while the alert's URL is the one that failed;
    // after a redirect they can differ.
    const auto& target = web->interestedUrl().targetUrl;
    alert->setContent(
        platform::stringWithFormat(localized("LMWeb_Not_Certificated_Content"), target ? target->host() : ""));
    if (web->webView()) alert->showInView(*web->webView());
    slot = alert;
}

void LMWebCertificateTrust::lmSecTrustAlertDidClickOK(LMSecTrustAlert& alert) {
    auto web = _web.lock();
    // Only the page's current alert may act; a click from one already replaced is ignored.
    if (!web || &alert != web->tempVariables().sectrustAlert.get()) return;
    // The failing address is preferred since its server is the one refused; the page's target
    // stands in when the error named none. The alert stays up here and is removed by the probe's
    // callbacks.
    std::optional<platform::URL> url = alert.url() ? alert.url() : web->interestedUrl().targetUrl;
    if (!url) return;
    openProbe(*url, true);
    LMWebHost::addCertifiedUrl(*url);
    auto view = web->webView();
    if (!view) return;
    // Finding the spinner by its tag lets a second click reuse it, so that no other is stacked on
    // top.
    auto spinner = std::dynamic_pointer_cast<platform::ActivityIndicatorView>(view->viewWithTag(kProbeSpinnerTag));
    if (!spinner) {
        spinner = platform::ActivityIndicatorView::withStyle(platform::ActivityIndicatorViewStyle::WhiteLarge);
        spinner->setTag(kProbeSpinnerTag);
        view->addSubview(spinner);
    }
    spinner->setCenter({view->bounds().size.width / 2, view->bounds().size.height / 2});
    spinner->startAnimating();
}

void LMWebCertificateTrust::lmSecTrustAlertDidCancel(LMSecTrustAlert& alert) {
    auto web = _web.lock();
    if (!web || &alert != web->tempVariables().sectrustAlert.get()) return;
    // Moving the pointer out empties the page's slot and keeps the alert alive until `dismiss`
    // returns.
    auto shown = std::move(web->tempVariables().sectrustAlert);
    shown->dismiss(true);
}

// Shared by the ways a probe can end, so it has to work with nothing on screen: a missing spinner
// or an empty slot is skipped.
void LMWebCertificateTrust::dismissSectrustAlert() {
    auto web = _web.lock();
    if (!web) return;
    if (web->webView())
        if (auto spinner = web->webView()->viewWithTag(kProbeSpinnerTag)) spinner->removeFromSuperview();
    if (auto alert = std::move(web->tempVariables().sectrustAlert)) alert->dismiss(true);
}

// On false the challenge has not been answered, and the caller must cancel it.
bool LMWebCertificateTrust::trustAuthenticationChallenge(platform::URLAuthenticationChallenge& challenge) {
    const auto& trust = challenge.protectionSpace().serverTrust;
    if (!trust || trust->certificates().empty()) return false;
    // The certificates the server presented are themselves the anchors, so the chain is not
    // measured against the system's roots alone.
    switch (trust->evaluateWithAnchors(trust->certificates())) {
        case platform::ServerTrust::Proceed:
        case platform::ServerTrust::Confirm:
        case platform::ServerTrust::Unspecified:
            challenge.useCredential(platform::URLCredential::credentialForTrust(trust));
            return true;
        default:
            return false;
    }
}

// Replacing `_probe` makes late callbacks of the previous connection fail the identity test. The
// URL and flag are set before the connection starts, as its callbacks read them.
void LMWebCertificateTrust::openProbe(const platform::URL& url, bool reloadWhenTrusted) {
    if (_probe) _probe->cancel();
    _probeUrl = url;
    _reloadWhenTrusted = reloadWhenTrusted;
    _probe = platform::URLConnection::connectionWithRequest(platform::URLRequest(url.absoluteString()), weak_from_this());
}

void LMWebCertificateTrust::endProbe(platform::URLConnection& connection) {
    if (_probe.get() == &connection) _probe.reset();
}

void LMWebCertificateTrust::reloadTarget() {
    auto web = _web.lock();
    if (!web) return;
    // Loads what the user asked for, even when the probe went to another host; the probe's address
    // serves only without a target.
    std::optional<platform::URL> target = web->interestedUrl().targetUrl ? web->interestedUrl().targetUrl : _probeUrl;
    if (target) web->loadUrl(*target);
}

bool LMWebCertificateTrust::connectionCanAuthenticateAgainstProtectionSpace(platform::URLConnection&,
                                                                            const platform::URLProtectionSpace&) {
    // Accepts every kind of challenge so that the decision falls in one place, the handler below,
    // which cancels those that are not about server trust.
    return true;
}

void LMWebCertificateTrust::connectionDidReceiveAuthenticationChallenge(
    platform::URLConnection& connection, const std::shared_ptr<platform::URLAuthenticationChallenge>& challenge) {
    if (_probe.get() != &connection) return challenge->cancel();
    dismissSectrustAlert();
    const bool serverTrust =
        challenge->protectionSpace().authenticationMethod == platform::URLAuthenticationMethodServerTrust;
    if (serverTrust && trustAuthenticationChallenge(*challenge)) {
        // The probe is given up before it is cancelled, so any callback the cancelling causes no
        // longer matches `_probe`. Its response is not needed; the web view fetches the page
        // itself.
        endProbe(connection);
        connection.cancel();
        reloadTarget();
        return;
    }
    platform::log::info("LMWebCertificateTrust: the server of {} was not accepted", connection.originalRequest().URL());
    // `_probe` is left set here, so a failure reported after the cancel still passes the identity
    // test and is cleared there.
    challenge->cancel();
}

void LMWebCertificateTrust::connectionDidFinishLoading(platform::URLConnection& connection) {
    // The server was trusted without a challenge (an earlier acceptance of the same key). After the user's
    // OK the target loads again; a white-list probe does not, so a page the web view still refuses cannot
    // start the probe over and over.
    if (_probe.get() != &connection) return;
    endProbe(connection);
    dismissSectrustAlert();
    if (_reloadWhenTrusted) reloadTarget();
}

// Nothing is loaded again after a failure: the alert and spinner go, and the page stays stopped.
void LMWebCertificateTrust::connectionDidFailWithError(platform::URLConnection& connection, const platform::Error&) {
    if (_probe.get() != &connection) return;
    endProbe(connection);
    dismissSectrustAlert();
}

}  // namespace browser

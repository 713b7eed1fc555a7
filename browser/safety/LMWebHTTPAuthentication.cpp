/*
 * Turns an HTTP authentication challenge into a login dialog and carries the user's answer back to
 * it. receiveChallenge stores the dialog and its challenge as a pair in the page's tempVariables;
 * the dialog's delegate calls look the pair up there, clear it and then answer. The registry keeps
 * one handler alive per page, which the dialog relies on because it is given only a weak reference
 * to its delegate.
 */
#include "browser/safety/LMWebHTTPAuthentication.h"

#include <map>

#include "browser/tabs/LMWeb.h"
#include "browser/tabs/LMWebView.h"
#include "platform/base/Format.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Singletons.h"
#include "platform/web/WebAuthenticationChallenge.h"

namespace browser {
namespace {

struct AuthenticationRegistry {
    // Keyed by the page's address without owning the page, so an entry must go when its page does;
    // otherwise a later page at the same address would be handed the old handler.
    std::map<const LMWeb*, std::shared_ptr<LMWebHTTPAuthentication>> pages;
};

std::shared_ptr<AuthenticationRegistry> registry() { return platform::Singletons::get<AuthenticationRegistry>(); }

std::string localized(const std::string& key) { return platform::Bundle::mainBundle()->localizedStringForKey(key); }

// The search resumes where the text was cut, so a match formed by the joined ends is found too.
// The part must not be empty: an empty one would match forever.
void eraseAll(std::string& text, const std::string& part) {
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
}

}  // namespace

std::shared_ptr<LMWebHTTPAuthentication> LMWebHTTPAuthentication::forPage(LMWeb& web) {
    auto& auth = registry()->pages[&web];
    if (!auth) {
        auth = std::make_shared<LMWebHTTPAuthentication>();
        auth->_web = web.weakSelf();
    }
    return auth;
}

void LMWebHTTPAuthentication::pageDestroyed(const LMWeb* web) {
    // The page's pending alerts (dialog and challenge) go with the page.
    registry()->pages.erase(web);
}

std::shared_ptr<LMBaseAuthAlert> LMWebHTTPAuthentication::baseAuthAlert() const {
    auto web = _web.lock();
    return web ? web->tempVariables().baseAuthAlert : nullptr;
}

std::shared_ptr<platform::WebAuthenticationChallenge> LMWebHTTPAuthentication::authenticationChallenge() const {
    auto web = _web.lock();
    return web ? web->tempVariables().authenticationChallenge : nullptr;
}

// Example: Basic realm="Office" becomes Office. A header of another scheme keeps its scheme name,
// as only the exact Basic prefix text is removed.
std::string LMWebHTTPAuthentication::realmOfHeader(const std::string& header) {
    if (header == "Basic") return {};
    std::string realm = header;
    eraseAll(realm, "Basic realm=");
    eraseAll(realm, "\"");
    return realm;
}

std::string LMWebHTTPAuthentication::titleForChallenge(const std::string& address, const std::string& header) {
    std::string realm = realmOfHeader(header);
    if (!realm.empty())
        return platform::stringWithFormat(
            localized("The server %@ requires a username and password, The server says: %@"), address, realm);
    return platform::stringWithFormat(localized("The server %@ requires a username and password"), address);
}

bool LMWebHTTPAuthentication::receiveChallenge(const std::shared_ptr<platform::WebAuthenticationChallenge>& challenge) {
    auto web = _web.lock();
    const auto& response = challenge ? challenge->failureResponse() : nullptr;
    if (!web || !response) return false;
    // Header names are matched without regard to case.
    std::string header = response->valueForHTTPHeaderField("WWW-Authenticate");
    if (header.empty()) return false;

    // The challenge that was waiting is answered now, so it cannot be answered by the wrong dialog.
    TempVariablesPackage& pending = web->tempVariables();
    // Cancelled before forgetPending, which drops the challenge without answering it.
    if (pending.authenticationChallenge) pending.authenticationChallenge->cancel();
    forgetPending(*web, false);

    auto alert = LMBaseAuthAlert::create();
    alert->setTitle(titleForChallenge(response->URL(), header));
    alert->setDelegate(weak_from_this());
    pending.baseAuthAlert = alert;
    pending.authenticationChallenge = challenge;
    if (web->webView()) alert->showInView(*web->webView());
    return true;
}

// Moving the dialog out empties the page's slot before dismiss runs, so a delegate call made
// during the dismissal no longer matches and is ignored. Callers must answer the challenge
// themselves.
void LMWebHTTPAuthentication::forgetPending(LMWeb& web, bool animated) {
    TempVariablesPackage& pending = web.tempVariables();
    if (auto alert = std::move(pending.baseAuthAlert)) alert->dismiss(animated);
    pending.authenticationChallenge.reset();
}

void LMWebHTTPAuthentication::lmBaseAuthAlertDidClickOK(LMBaseAuthAlert& alert) {
    auto web = _web.lock();
    // A dialog that has since been replaced must not answer the newer challenge.
    if (!web || &alert != web->tempVariables().baseAuthAlert.get()) return;
    auto challenge = web->tempVariables().authenticationChallenge;
    // Challenge, name and password are copied first because forgetPending lets go of both the
    // dialog and the challenge. The answer goes out last, so a new challenge raised by it is not
    // wiped by this cleanup.
    const std::string user = alert.username(), password = alert.password();
    forgetPending(*web, true);
    if (challenge) challenge->useCredential(user, password);
}

void LMWebHTTPAuthentication::lmBaseAuthAlertDidCancel(LMBaseAuthAlert& alert) {
    auto web = _web.lock();
    if (!web || &alert != web->tempVariables().baseAuthAlert.get()) return;
    auto challenge = web->tempVariables().authenticationChallenge;
    forgetPending(*web, true);
    if (challenge) challenge->cancel();
}

}  // namespace browser

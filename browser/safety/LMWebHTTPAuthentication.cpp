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
    std::map<const LMWeb*, std::shared_ptr<LMWebHTTPAuthentication>> pages;
};

std::shared_ptr<AuthenticationRegistry> registry() { return platform::Singletons::get<AuthenticationRegistry>(); }

std::string localized(const std::string& key) { return platform::Bundle::mainBundle()->localizedStringForKey(key); }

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
    auto& pages = registry()->pages;
    auto it = pages.find(web);
    if (it == pages.end()) return;
    std::shared_ptr<LMWebHTTPAuthentication> auth = std::move(it->second);
    pages.erase(it);
    if (auth->_challenge) auth->_challenge->cancel();
    auth->forgetPending(false);
}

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
    if (_challenge) _challenge->cancel();
    forgetPending(false);

    _alert = LMBaseAuthAlert::create();
    _alert->setTitle(titleForChallenge(response->URL(), header));
    _alert->setDelegate(weak_from_this());
    _challenge = challenge;
    if (web->webView()) _alert->showInView(*web->webView());
    return true;
}

void LMWebHTTPAuthentication::forgetPending(bool animated) {
    if (_alert) _alert->dismiss(animated);
    _alert.reset();
    _challenge.reset();
}

void LMWebHTTPAuthentication::lmBaseAuthAlertDidClickOK(LMBaseAuthAlert& alert) {
    if (&alert != _alert.get()) return;
    auto challenge = _challenge;
    const std::string user = alert.username(), password = alert.password();
    forgetPending(true);
    if (challenge) challenge->useCredential(user, password);
}

void LMWebHTTPAuthentication::lmBaseAuthAlertDidCancel(LMBaseAuthAlert& alert) {
    if (&alert != _alert.get()) return;
    auto challenge = _challenge;
    forgetPending(true);
    if (challenge) challenge->cancel();
}

}  // namespace browser

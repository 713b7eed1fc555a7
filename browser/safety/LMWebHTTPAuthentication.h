#pragma once
// A page's answer to an HTTP authentication challenge: the login dialog over the page, asking with the
// server's address and the realm its "WWW-Authenticate" header names. Each dialog answers the challenge it
// was shown for: OK sends the typed user name and password (held by the web view for the run, never stored
// or logged), cancel cancels it and the server's own reply page is shown. A new challenge for the page
// cancels the pending one and removes its dialog.
#include <memory>
#include <optional>
#include <string>

#include "browser/safety/LMBaseAuthAlert.h"

namespace platform {
class WebAuthenticationChallenge;
}

namespace browser {

class LMWeb;

class LMWebHTTPAuthentication : public LMBaseAuthAlertDelegate,
                                public std::enable_shared_from_this<LMWebHTTPAuthentication> {
public:
    static std::shared_ptr<LMWebHTTPAuthentication> forPage(LMWeb& web);
    // Cancels the pending challenge and removes its dialog; the page calls it when it is destroyed.
    static void pageDestroyed(const LMWeb* web);

    // The realm of a challenge header: none for exactly "Basic", otherwise the header without every
    // "Basic realm=" and every double quote.
    static std::string realmOfHeader(const std::string& header);
    // The dialog's question for the address and the challenge header.
    static std::string titleForChallenge(const std::string& address, const std::string& header);

    // A challenge of the page's web view: true when a dialog was shown for it (the challenge is then this
    // page's to answer); false for a reply without "WWW-Authenticate".
    bool receiveChallenge(const std::shared_ptr<platform::WebAuthenticationChallenge>& challenge);

    void lmBaseAuthAlertDidClickOK(LMBaseAuthAlert& alert) override;
    void lmBaseAuthAlertDidCancel(LMBaseAuthAlert& alert) override;

    // The dialog now shown for the page and the challenge it answers (kept in the page's pending
    // alerts), or none.
    std::shared_ptr<LMBaseAuthAlert> baseAuthAlert() const;
    std::shared_ptr<platform::WebAuthenticationChallenge> authenticationChallenge() const;

private:
    void forgetPending(LMWeb& web, bool animated);

    std::weak_ptr<LMWeb> _web;
};

}  // namespace browser

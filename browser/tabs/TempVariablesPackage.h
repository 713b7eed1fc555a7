#pragma once
// What a page keeps while it waits for the user: the certificate and authentication alerts it shows, the
// challenge the authentication alert answers, and the address waiting for consent to open in another
// application. Letting the package go dismisses both alerts without animation.
#include <memory>
#include <set>
#include <string>

namespace platform {
class WebAuthenticationChallenge;
}  // namespace platform

namespace browser {

class LMSecTrustAlert;
class LMBaseAuthAlert;

class TempVariablesPackage {
public:
    TempVariablesPackage() = default;
    ~TempVariablesPackage() { dismissAlerts(); }
    TempVariablesPackage(const TempVariablesPackage&) = delete;
    TempVariablesPackage& operator=(const TempVariablesPackage&) = delete;

    // Dismisses (without animation, delegates cleared) and drops both alerts. The challenge the
    // authentication alert answered can no longer be answered: it is cancelled and dropped with it.
    void dismissAlerts();

    std::shared_ptr<LMSecTrustAlert> sectrustAlert;
    std::shared_ptr<LMBaseAuthAlert> baseAuthAlert;
    std::shared_ptr<platform::WebAuthenticationChallenge> authenticationChallenge;
    std::string thirdPartyOpenUrlString;
    std::set<std::string> tempWhiteUrlList;
};

}  // namespace browser

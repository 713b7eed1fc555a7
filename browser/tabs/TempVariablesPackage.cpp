/*
 * Takes down a page's pending alerts and cancels its challenge; each pointer is moved out of its
 * member first, so a repeated or nested call finds nothing left.
 */
#include "browser/tabs/TempVariablesPackage.h"

#include "browser/safety/LMBaseAuthAlert.h"
#include "browser/safety/LMSecTrustAlert.h"
#include "platform/web/WebAuthenticationChallenge.h"

namespace browser {

void TempVariablesPackage::dismissAlerts() {
    if (auto alert = std::move(sectrustAlert)) {
        alert->setDelegate({});
        alert->dismiss(false);
    }
    if (auto alert = std::move(baseAuthAlert)) {
        alert->setDelegate({});
        alert->dismiss(false);
    }
    if (auto challenge = std::move(authenticationChallenge)) challenge->cancel();
}

}  // namespace browser

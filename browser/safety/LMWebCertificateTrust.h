#pragma once
// A page's answer to an untrusted server certificate. The failing https address is recorded as challenged;
// when the HTTPS white list holds its own host it is accepted without asking, otherwise the certificate
// alert is laid over the page. Accepting (the white list, or OK on the alert) records the address as
// certified and opens a probing connection to it: its server-trust challenge is accepted when the chain as
// presented verifies against itself, which lets the platform trust that key, and the page loads its target
// again. A refused trust, or a challenge of another kind, is cancelled, so the probe ends and the page stays
// on its failed load.
#include <memory>
#include <optional>

#include "browser/safety/LMSecTrustAlert.h"
#include "platform/base/URL.h"
#include "platform/foundation/URLConnection.h"

namespace platform {
class URLAuthenticationChallenge;
}

namespace browser {

class LMWeb;

class LMWebCertificateTrust : public LMSecTrustAlertDelegate,
                              public platform::URLConnectionDelegate,
                              public std::enable_shared_from_this<LMWebCertificateTrust> {
public:
    // The tag of the spinner shown in the page's view while the probe runs.
    static constexpr long kProbeSpinnerTag = 10011;

    // The page's certificate handling, made on first use and kept until the page is destroyed.
    static std::shared_ptr<LMWebCertificateTrust> forPage(LMWeb& web);
    // Ends the page's probe and takes its alert away; the page calls it when it is destroyed.
    static void pageDestroyed(const LMWeb* web);

    // The page's load failed with an untrusted server certificate (-1202).
    void handleUntrustedCertificate(const platform::Error& error);

    void lmSecTrustAlertDidClickOK(LMSecTrustAlert& alert) override;
    void lmSecTrustAlertDidCancel(LMSecTrustAlert& alert) override;
    // Removes the spinner and the pending alert.
    void dismissSectrustAlert();
    // Accepts the challenge's server trust when its chain as presented verifies against itself (results
    // Proceed, Confirm and Unspecified); no otherwise, leaving the challenge unanswered.
    static bool trustAuthenticationChallenge(platform::URLAuthenticationChallenge& challenge);

    bool connectionCanAuthenticateAgainstProtectionSpace(platform::URLConnection& connection,
                                                         const platform::URLProtectionSpace& space) override;
    void connectionDidReceiveAuthenticationChallenge(
        platform::URLConnection& connection,
        const std::shared_ptr<platform::URLAuthenticationChallenge>& challenge) override;
    void connectionDidFinishLoading(platform::URLConnection& connection) override;
    void connectionDidFailWithError(platform::URLConnection& connection, const platform::Error& error) override;

    // The alert now shown for the page (kept in the page's pending alerts), or none.
    std::shared_ptr<LMSecTrustAlert> sectrustAlert() const;
    const std::shared_ptr<platform::URLConnection>& probe() const { return _probe; }

private:
    void openProbe(const platform::URL& url, bool reloadWhenTrusted);
    void endProbe(platform::URLConnection& connection);
    void reloadTarget();

    std::weak_ptr<LMWeb> _web;
    std::shared_ptr<platform::URLConnection> _probe;
    std::optional<platform::URL> _probeUrl;
    bool _reloadWhenTrusted = false;
};

}  // namespace browser

/*
 * Runs one short-lived connection with the object itself as delegate. A server-trust challenge is
 * answered with the trust it carries, and the first response or failure ends the attempt. Both
 * endings meet in finish(), which passes the result to the main run loop.
 */
#include "browser/tabs/LMCertificateTrustConnection.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URLAuthenticationChallenge.h"

namespace browser {

void LMCertificateTrustConnection::trust(const std::string& address, std::function<void(bool accepted)> done) {
    auto self = std::make_shared<LMCertificateTrustConnection>();
    self->_done = std::move(done);
    self->_self = self;
    platform::URLRequest request(address);
    request.setTimeoutInterval(30);
    self->_connection = platform::URLConnection::create(request, self);
}

bool LMCertificateTrustConnection::connectionCanAuthenticateAgainstProtectionSpace(
    platform::URLConnection&, const platform::URLProtectionSpace& space) {
    return space.authenticationMethod == platform::URLAuthenticationMethodServerTrust;
}

void LMCertificateTrustConnection::connectionDidReceiveAuthenticationChallenge(
    platform::URLConnection&, const std::shared_ptr<platform::URLAuthenticationChallenge>& challenge) {
    const auto& trust = challenge->protectionSpace().serverTrust;
    if (!trust) {
        challenge->cancel();
        return;
    }
    // The certificate presented now, and only it, is accepted.
    _accepted = true;
    challenge->useCredential(platform::URLCredential::credentialForTrust(trust));
}

void LMCertificateTrustConnection::connectionDidReceiveResponse(platform::URLConnection& connection,
                                                                const std::shared_ptr<const platform::URLResponse>&) {
    connection.cancel();
    finish(true);
}

void LMCertificateTrustConnection::connectionDidFailWithError(platform::URLConnection&, const platform::Error&) {
    // A failure after the challenge was answered still reports true, because _accepted was set
    // together with the credential; a failure before that, such as a timeout with no challenge,
    // reports false.
    finish(_accepted);
}

void LMCertificateTrustConnection::finish(bool accepted) {
    // Moving _self out makes this one-shot: a second ending finds it null and returns. The posted
    // block holds the object until done has run, and the connection is released there, not inside
    // its own delegate callback.
    auto self = std::move(_self);
    if (!self) return;
    auto done = std::move(_done);
    platform::RunLoop::main().post([self, done, accepted] {
        self->_connection.reset();
        if (done) done(accepted);
    });
}

}  // namespace browser

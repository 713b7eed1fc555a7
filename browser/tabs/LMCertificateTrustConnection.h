#pragma once
// Accepts the untrusted certificate an https server presents now: a connection to the address answers
// the server-trust challenge with that very certificate, which pins the run's trust exception for the
// server to its key (never "any certificate of this host"), then reports to the main thread.
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/URLConnection.h"

namespace browser {

class LMCertificateTrustConnection : public platform::URLConnectionDelegate,
                                     public std::enable_shared_from_this<LMCertificateTrustConnection> {
public:
    // `done` runs on the main thread with whether the server's certificate is now accepted. The object
    // keeps itself alive until then.
    static void trust(const std::string& address, std::function<void(bool accepted)> done);

    bool connectionCanAuthenticateAgainstProtectionSpace(platform::URLConnection& connection,
                                                         const platform::URLProtectionSpace& space) override;
    void connectionDidReceiveAuthenticationChallenge(
        platform::URLConnection& connection,
        const std::shared_ptr<platform::URLAuthenticationChallenge>& challenge) override;
    void connectionDidReceiveResponse(platform::URLConnection& connection,
                                      const std::shared_ptr<const platform::URLResponse>& response) override;
    void connectionDidFailWithError(platform::URLConnection& connection, const platform::Error& error) override;

private:
    void finish(bool accepted);

    std::function<void(bool)> _done;
    std::shared_ptr<platform::URLConnection> _connection;
    std::shared_ptr<LMCertificateTrustConnection> _self;
    bool _accepted = false;
};

}  // namespace browser

#pragma once
// Authentication challenges of URL loading for a server's TLS certificate: the server's trust (its
// certificate chain as presented) with an evaluation against anchors the caller gives, the protection
// space that names it, a credential made for a trust, and the challenge a connection's delegate answers.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/Data.h"

namespace platform {

inline constexpr const char* URLAuthenticationMethodServerTrust = "NSURLAuthenticationMethodServerTrust";

class ServerTrust {
public:
    // Evaluation results, numbered as the platform's trust results are.
    enum Result {
        Invalid = 0,
        Proceed = 1,
        Confirm = 2,
        Deny = 3,
        Unspecified = 4,
        RecoverableTrustFailure = 5,
        FatalTrustFailure = 6,
        OtherError = 7,
    };

    // `certificates` are DER, the server's own first.
    ServerTrust(std::string host, int port, std::vector<Data> certificates);
    const std::string& host() const { return _host; }
    int port() const { return _port; }
    const std::vector<Data>& certificates() const { return _certificates; }

    // Checks the chain, from `leaf` (DER), with the basic X.509 policy against `anchors` (DER) alone — not
    // the system's store. A chain that verifies is Unspecified (the platform's "valid, no user setting"); one
    // that does not (unknown issuer, expired, bad signature) is RecoverableTrustFailure; certificates that
    // cannot be read are FatalTrustFailure; no certificate at all is Invalid.
    static Result evaluate(const Data& leaf, const std::vector<Data>& intermediates,
                           const std::vector<Data>& anchors);
    // The chain as presented, from its first certificate, against `anchors`.
    Result evaluateWithAnchors(const std::vector<Data>& anchors) const;

    // "sha256//" and the base64 SHA-256 of the server certificate's public key (DER SubjectPublicKeyInfo);
    // "" without a readable certificate.
    std::string publicKeyPin() const;

    // Lets another thread end a fetch at once: cancel() shuts the fetch's socket down, and a fetch that
    // starts after it gives up before connecting.
    class FetchCancel {
    public:
        void cancel();
        // For the fetch: the socket in use (false when already cancelled), and its release before closing.
        bool attach(int fd);
        void release();

    private:
        std::mutex _mutex;
        int _fd = -1;
        bool _cancelled = false;
    };

    // Asks the server at host:port for its certificate chain with a TLS handshake that checks nothing,
    // within `timeout` seconds. Blocks: call it off the main thread. Empty when the handshake fails or is
    // cancelled through `cancel`.
    static std::vector<Data> fetchCertificateChain(const std::string& host, int port, double timeout,
                                                   const std::shared_ptr<FetchCancel>& cancel = nullptr);

private:
    std::string _host;
    int _port;
    std::vector<Data> _certificates;
};

struct URLProtectionSpace {
    std::string host;
    int port = 0;
    std::string protocol;              // "https"
    std::string authenticationMethod;  // URLAuthenticationMethodServerTrust
    std::shared_ptr<const ServerTrust> serverTrust;
};

struct URLCredential {
    // A credential that accepts the server's trust.
    static URLCredential credentialForTrust(std::shared_ptr<const ServerTrust> trust) {
        URLCredential c;
        c.serverTrust = std::move(trust);
        return c;
    }
    std::shared_ptr<const ServerTrust> serverTrust;
};

// Answer it once, on the connection's thread. Using a credential for the challenge's own trust accepts the
// server for the rest of the run (a trust exception pinned to its key, which the web view shares) and the
// load goes on; going on without one fails the load as untrusted (-1202); cancelling fails it with -1012.
class URLAuthenticationChallenge {
public:
    enum class Answer { UseCredential, ContinueWithoutCredential, Cancel };
    using Handler = std::function<void(Answer answer, const URLCredential& credential)>;

    URLAuthenticationChallenge(URLProtectionSpace space, int previousFailureCount, Handler handler)
        : _space(std::move(space)), _failures(previousFailureCount), _handler(std::move(handler)) {}

    const URLProtectionSpace& protectionSpace() const { return _space; }
    int previousFailureCount() const { return _failures; }

    void useCredential(const URLCredential& credential) { answer(Answer::UseCredential, credential); }
    void continueWithoutCredential() { answer(Answer::ContinueWithoutCredential, {}); }
    void cancel() { answer(Answer::Cancel, {}); }
    bool isAnswered() const { return !_handler; }

private:
    void answer(Answer a, const URLCredential& credential) {
        auto handler = std::move(_handler);
        _handler = nullptr;
        if (handler) handler(a, credential);
    }
    URLProtectionSpace _space;
    int _failures;
    Handler _handler;
};

}  // namespace platform

#pragma once
// The one store of TLS trust exceptions of the process, shared by URL loading and the web view: a server
// (host and port) whose certificate the user or a setting accepted although it is not trusted. Loads of
// https URLs to such a server skip the certificate check; an exception pinned to a public key still
// refuses any other key, so it covers exactly the certificate that was accepted. Exceptions last for the
// run (they are not stored). Safe from any thread.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace platform {

class ServerTrustExceptions {
public:
    static std::shared_ptr<ServerTrustExceptions> shared();

    // Accepts the server `host`:`port` (port 0 means 443). `publicKeyPin` is "sha256//" and the base64
    // SHA-256 digest of the accepted certificate's public key (DER SubjectPublicKeyInfo); "" accepts any
    // certificate of that server.
    void addException(const std::string& host, int port, const std::string& publicKeyPin = "");
    // The same for the server an https URL names; false when it names none.
    bool addExceptionForURL(const std::string& url, const std::string& publicKeyPin = "");
    // The pin of the server's exception ("" for any certificate), or nullopt when it has none.
    std::optional<std::string> exceptionFor(const std::string& host, int port) const;
    std::optional<std::string> exceptionForURL(const std::string& url) const;
    void removeException(const std::string& host, int port);
    void removeAllExceptions();

private:
    static std::pair<std::string, int> key(const std::string& host, int port);
    mutable std::mutex _mutex;
    std::map<std::pair<std::string, int>, std::string> _exceptions;
};

}  // namespace platform

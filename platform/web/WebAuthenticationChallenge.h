#pragma once
// An authentication challenge a web view's load received (a 401 or 407 reply with its header fields).
// Answer it once: useCredential loads the resource again with the credential; cancel shows the reply.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/foundation/URLResponse.h"

namespace platform {

class WebAuthenticationChallenge {
public:
    using Answer = std::function<void(std::optional<std::pair<std::string, std::string>> credential)>;

    WebAuthenticationChallenge(std::shared_ptr<const HTTPURLResponse> failureResponse,
                               int previousFailureCount, Answer answer);

    // The reply that asked for authentication; its header fields hold "WWW-Authenticate".
    const std::shared_ptr<const HTTPURLResponse>& failureResponse() const { return _response; }
    int previousFailureCount() const { return _failures; }
    const std::string& host() const { return _host; }
    int port() const { return _port; }
    // The realm named by the challenge header ("" when none).
    const std::string& realm() const { return _realm; }
    // "NSURLAuthenticationMethodHTTPBasic", "NSURLAuthenticationMethodHTTPDigest" or
    // "NSURLAuthenticationMethodDefault".
    const std::string& authenticationMethod() const { return _method; }

    void useCredential(const std::string& user, const std::string& password);
    void cancel();
    bool isAnswered() const { return !_answer; }

private:
    std::shared_ptr<const HTTPURLResponse> _response;
    int _failures;
    std::string _host;
    int _port = 0;
    std::string _realm;
    std::string _method;
    Answer _answer;
};

}  // namespace platform

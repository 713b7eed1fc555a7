#pragma once
// OAuth 1.0a (RFC 5849) request signing with HMAC-SHA1: the consumer and token key pairs, one request
// parameter, the signature method and a URL request that signs itself into its "Authorization" header.
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/URLRequest.h"

namespace microblog {

struct Consumer {
    std::string key;
    std::string secret;
};

struct Token {
    std::string key;
    std::string secret;
    std::string pin;

    // Reads "oauth_token", "oauth_token_secret" and "oauth_verifier" of a form-encoded token answer.
    static Token initWithHTTPResponseBody(const std::string& body);
};

struct RequestParameter {
    std::string name;
    std::string value;

    std::string URLEncodedName() const;
    std::string URLEncodedValue() const;
    std::string URLEncodedNameValuePair() const;
};

struct HMAC_SHA1SignatureProvider {
    static std::string name() { return "HMAC-SHA1"; }
    // Base64 of HMAC-SHA1 over the UTF-8 text.
    static std::string signClearText(const std::string& text, const std::string& secret);
};

// The fields of an "a=b&c" text: '+' and percent escapes decoded, a part without "=" a name with an empty
// value.
std::vector<RequestParameter> formParameters(const std::string& text);
// The URL text before its first "?".
std::string URLStringWithoutQuery(const std::string& url);

class OAMutableURLRequest : public platform::URLRequest {
public:
    // A request that ignores the local cache, times out after 60 s, and carries a fresh timestamp and nonce.
    OAMutableURLRequest(const std::string& url, Consumer consumer, std::optional<Token> token);

    // The signed parameters: the URL query for every method, plus a form-encoded body.
    std::vector<RequestParameter> parameters() const;
    // Writes the pairs into the URL query (GET, DELETE) or as a form body.
    void setParameters(const std::vector<RequestParameter>& parameters);

    // Tests fix the timestamp and the nonce.
    void setTimestamp(std::string timestamp) { _timestamp = std::move(timestamp); }
    void setNonce(std::string nonce) { _nonce = std::move(nonce); }
    // Extra protocol parameters (oauth_callback) that are signed and sent in the header.
    void setExtraOAuthParameter(const std::string& name, const std::string& value);

    std::string signatureBaseString() const;
    // Signs the request and sets its "Authorization" header.
    void prepare();

    const std::string& signature() const { return _signature; }
    const Consumer& consumer() const { return _consumer; }
    const Token& token() const { return _token; }

private:
    Consumer _consumer;
    Token _token;
    std::string _nonce;
    std::string _timestamp;
    std::string _realm;
    std::string _signature;
    std::vector<RequestParameter> _extraOAuthParameters;
};

}  // namespace microblog

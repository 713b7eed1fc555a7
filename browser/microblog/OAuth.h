/*
 * Holds the state of one account's sign-in and signs requests with it. The calls go in order:
 * requestRequestToken, authorizeURLRequest for the page shown to the user, setPin with the
 * verifier read there, then requestAccessToken. After that, or after setAccessKey with a token
 * obtained earlier, the signed senders can be used.
 */
#pragma once
// The version-1 token dance (request token, authorisation URL, access token) and the signed senders.
#include <memory>
#include <optional>
#include <string>

#include "browser/microblog/HttpClient.h"
#include "browser/microblog/OAuthSigning.h"

namespace microblog {

// User-defaults keys written when an access token arrives. This class does not read them back;
// setAccessKey is the way to put a stored token in.
inline constexpr const char* SinaKey = "SinaKey";
inline constexpr const char* SinaSecret = "SinaSecret";
inline constexpr const char* SinaUserID = "SinaUserID";
inline constexpr const char* SinaLoginDate = "SinaLoginDate";

class OAuth {
public:
    // The token URLs are "/oauth/request_token", "/oauth/access_token" and "/oauth/authorize" on the
    // version-1 base.
    OAuth(std::string consumerKey, std::string consumerSecret);

    // Synchronous; a failed or non-2xx answer leaves the tokens as they were.
    void requestRequestToken();
    // Needs the request token and its pin to be in place, and blocks the calling thread.
    void requestAccessToken();
    std::optional<platform::URLRequest> authorizeURLRequest() const;
    void setPin(const std::string& pin);

    // The signed senders do not check isAuthorized(); without an access token the request is built
    // with none.
    void SignGet(const std::string& url, HttpTarget target);
    void SignPost(const std::string& url, const std::optional<std::string>& body, HttpTarget target);
    void SignPost(const std::string& url, const FormFields& params, const platform::Data& data,
                  const std::string& filename, const std::string& contentType, HttpTarget target);

    bool isAuthorized() const { return _accessToken && !_accessToken->key.empty() && !_accessToken->secret.empty(); }
    // Tells only that a token is held; authorizeURLRequest also wants its key and secret to be
    // non-empty.
    bool haveRequestToken() const { return _requestToken.has_value(); }
    std::string key() const { return _accessToken ? _accessToken->key : ""; }
    std::string secret() const { return _accessToken ? _accessToken->secret : ""; }
    // Replaces the token in memory only: the user defaults and userID() keep their values. An
    // empty key or secret makes isAuthorized() false.
    void setAccessKey(const std::string& key, const std::string& secret) { _accessToken = Token{key, secret, ""}; }

    const std::optional<Token>& requestToken() const { return _requestToken; }
    const std::optional<Token>& accessToken() const { return _accessToken; }
    const std::string& userID() const { return _userID; }
    const std::shared_ptr<HttpClient>& client() const { return _client; }

    // Tests fix every signed request's timestamp and nonce.
    void setFixedTimestampAndNonce(std::string timestamp, std::string nonce) {
        _fixedTimestamp = std::move(timestamp);
        _fixedNonce = std::move(nonce);
    }

    std::string requestTokenURL() const;
    std::string accessTokenURL() const;
    std::string authorizeURL() const;

private:
    OAMutableURLRequest newRequest(const std::string& url, const std::optional<Token>& token) const;
    std::optional<std::string> sendTokenRequest(OAMutableURLRequest request);
    Consumer consumer() const { return Consumer{_consumerKey, _consumerSecret}; }

    std::string _consumerKey;
    std::string _consumerSecret;
    std::optional<Token> _requestToken;
    std::optional<Token> _accessToken;
    std::string _pin;
    // Taken from the access token answer; an answer without a user_id leaves it unchanged.
    std::string _userID;
    // The client of the latest signed request, null before the first. Token requests use a local
    // client and do not appear here.
    std::shared_ptr<HttpClient> _client;
    std::string _fixedTimestamp;
    std::string _fixedNonce;
};

}  // namespace microblog

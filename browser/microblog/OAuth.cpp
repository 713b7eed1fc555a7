/*
 * Builds OAuth 1.0 requests from the consumer credentials and a token and sends them in two ways.
 * Token requests go through sendTokenRequest, which blocks until the answer body is there to be
 * parsed into a token; an access token is also saved to the user defaults. The signed senders use
 * the access token and run asynchronously, each on a new HttpClient. In both ways the request is
 * completed first and prepare() is called last before sending.
 */
#include "browser/microblog/OAuth.h"

#include "browser/microblog/MicroblogSettings.h"
#include "platform/base/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WallClock.h"

namespace microblog {

namespace {

const platform::log::Logger& logger() {
    static const platform::log::Logger instance("microblog.v1");
    return instance;
}

}  // namespace

OAuth::OAuth(std::string consumerKey, std::string consumerSecret)
    : _consumerKey(std::move(consumerKey)), _consumerSecret(std::move(consumerSecret)) {}

std::string OAuth::requestTokenURL() const { return MicroblogSettings::v1Base() + "/oauth/request_token"; }
std::string OAuth::accessTokenURL() const { return MicroblogSettings::v1Base() + "/oauth/access_token"; }
std::string OAuth::authorizeURL() const { return MicroblogSettings::v1Base() + "/oauth/authorize"; }

// An empty fixed timestamp or nonce means the request keeps its own. The token is null for the
// steps that come before one has been granted.
OAMutableURLRequest OAuth::newRequest(const std::string& url, const std::optional<Token>& token) const {
    OAMutableURLRequest request(url, consumer(), token);
    if (!_fixedTimestamp.empty()) request.setTimestamp(_fixedTimestamp);
    if (!_fixedNonce.empty()) request.setNonce(_fixedNonce);
    return request;
}

// Returns the body for status 200 to 299, otherwise logs and returns null. The lambdas may capture
// the local answer by reference because the client's request() calls them before it returns.
std::optional<std::string> OAuth::sendTokenRequest(OAMutableURLRequest request) {
    request.setHTTPMethod("POST");
    // The method is set beforehand because an OAuth 1.0 signature covers it.
    request.prepare();
    std::optional<std::string> answer;
    auto client = HttpClient::create();
    client->request(
        request, "POST",
        [&](const platform::Data& data, int status) {
            if (status >= 200 && status < 300) {
                answer = data.toString();
            } else {
                logger().warn("token request answered with status {}", status);
            }
        },
        [&](const std::optional<platform::Error>& error) {
            logger().warn("token request failed: {}", error ? error->localizedDescription() : std::string("no answer"));
        });
    return answer;
}

void OAuth::requestRequestToken() {
    OAMutableURLRequest request = newRequest(requestTokenURL(), std::nullopt);
    // Out-of-band: the user reads the verifier off the authorisation page.
    request.setExtraOAuthParameter("oauth_callback", "oob");
    if (std::optional<std::string> body = sendTokenRequest(std::move(request))) {
        _requestToken = Token::initWithHTTPResponseBody(*body);
    }
}

// Null until a request token with both a key and a secret is held. The request is not passed
// through prepare(): it carries the token's key as a plain parameter for the page the user opens.
std::optional<platform::URLRequest> OAuth::authorizeURLRequest() const {
    if (!_requestToken || _requestToken->key.empty() || _requestToken->secret.empty()) return std::nullopt;
    OAMutableURLRequest request = newRequest(authorizeURL(), std::nullopt);
    request.setParameters({{"oauth_token", _requestToken->key}});
    return static_cast<platform::URLRequest>(request);
}

// Call this after requestRequestToken: the pin is copied into the token held now, and a later
// request token does not take it over.
void OAuth::setPin(const std::string& pin) {
    _pin = pin;
    if (_requestToken) _requestToken->pin = pin;
}

// Sends the request token, with any pin set on it, in exchange for the access token. The answer is
// parsed twice, once for the token and once for the user id beside it; if user_id is repeated, the
// last one wins.
void OAuth::requestAccessToken() {
    std::optional<std::string> body = sendTokenRequest(newRequest(accessTokenURL(), _requestToken));
    if (!body) return;
    _accessToken = Token::initWithHTTPResponseBody(*body);
    for (const RequestParameter& p : formParameters(*body)) {
        if (p.name == "user_id") _userID = p.value;
    }
    auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setString(_accessToken->key, SinaKey);
    defaults->setString(_accessToken->secret, SinaSecret);
    defaults->setString(_userID, SinaUserID);
    defaults->setObject(platform::WallClock::now(), SinaLoginDate);
    defaults->synchronize();
}

// Replaces the client of the previous signed request, which still runs to its end and reports,
// because HttpClient's running set holds it.
void OAuth::SignGet(const std::string& url, HttpTarget target) {
    _client = HttpClient::create();
    OAMutableURLRequest request = newRequest(url, _accessToken);
    request.prepare();
    _client->get(request, std::move(target));
}

void OAuth::SignPost(const std::string& url, const std::optional<std::string>& body, HttpTarget target) {
    _client = HttpClient::create();
    OAMutableURLRequest request = newRequest(url, _accessToken);
    // The body goes in before prepare(), since an OAuth 1.0 signature covers form parameters as
    // well as the method.
    _client->setPost(request, body);
    request.prepare();
    _client->post(request, std::move(target));
}

void OAuth::SignPost(const std::string& url, const FormFields& params, const platform::Data& data,
                     const std::string& filename, const std::string& contentType, HttpTarget target) {
    _client = HttpClient::create();
    OAMutableURLRequest request = newRequest(url, _accessToken);
    // The text fields travel inside the multipart body, which an OAuth 1.0 signature does not
    // cover, unlike the parameters of a form body.
    _client->setMultipartFormDataPost(request, params, data, filename, contentType);
    request.prepare();
    _client->post(request, std::move(target));
}

}  // namespace microblog

/*
 * Signs a URL request in a fixed order of steps. The constructor fixes the timestamp and nonce,
 * setParameters() writes pairs into the query or the body, and prepare() reads them back through
 * parameters(), builds the base string, signs it and writes the header. The header is not
 * recomputed later, so method, URL, body and extra parameters must be final before prepare() runs.
 */
#include "browser/microblog/OAuthSigning.h"

#include <algorithm>
#include <cmath>

#include "browser/microblog/StringAdditions.h"
#include "browser/shell/categories/AdditionsFunction.h"
#include "platform/base/Digest.h"
#include "platform/base/PercentEscape.h"
#include "platform/foundation/WallClock.h"

namespace microblog {

namespace {

// The plus signs go first: "a%2Bb+c" becomes "a%2Bb c" and then "a+b c". In the reverse order the
// escaped plus would turn into a space as well.
std::string formDecode(std::string text) {
    std::replace(text.begin(), text.end(), '+', ' ');
    return platform::replacePercentEscapesLeniently(text);
}

bool isFormBody(const platform::URLRequest& request) {
    std::string type = request.valueForHTTPHeaderField("Content-Type");
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    // Only the start is compared, so a type followed by "; charset=utf-8" still counts as a form;
    // lower-casing makes the match independent of case.
    return type.rfind("application/x-www-form-urlencoded", 0) == 0;
}

}  // namespace

Token Token::initWithHTTPResponseBody(const std::string& body) {
    // Fields the answer lacks stay empty, other names are skipped, and a repeated name keeps its
    // last value.
    Token token;
    for (const RequestParameter& p : formParameters(body)) {
        if (p.name == "oauth_token") {
            token.key = p.value;
        } else if (p.name == "oauth_token_secret") {
            token.secret = p.value;
        } else if (p.name == "oauth_verifier") {
            token.pin = p.value;
        }
    }
    return token;
}

std::string RequestParameter::URLEncodedName() const { return URLEncodedString(name); }
std::string RequestParameter::URLEncodedValue() const { return URLEncodedString(value); }
std::string RequestParameter::URLEncodedNameValuePair() const { return URLEncodedName() + "=" + URLEncodedValue(); }

std::string HMAC_SHA1SignatureProvider::signClearText(const std::string& text, const std::string& secret) {
    // The 20 raw digest bytes are encoded directly, not their hex text, which gives 28 Base64
    // characters.
    return platform::HMAC::compute(platform::DigestAlgorithm::SHA1, secret, text).base64();
}

std::vector<RequestParameter> formParameters(const std::string& text) {
    std::vector<RequestParameter> parameters;
    std::size_t pos = 0;
    // `<=` admits the position at the very end, where the part is empty and gets skipped; `pos =
    // end + 1` then passes the size and ends the loop. "a=1&&b" yields ("a", "1") and ("b", "").
    while (pos <= text.size()) {
        std::size_t end = text.find('&', pos);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(pos, end - pos);
        if (!part.empty()) {
            // The split comes before decoding and at the first "=", so "a=b=c" has the value "b=c"
            // and an escaped "&" or "=" stays inside its field.
            std::size_t eq = part.find('=');
            if (eq == std::string::npos) {
                parameters.push_back({formDecode(part), ""});
            } else {
                parameters.push_back({formDecode(part.substr(0, eq)), formDecode(part.substr(eq + 1))});
            }
        }
        pos = end + 1;
    }
    return parameters;
}

// Without a "?" find() gives npos, and substr() then returns the whole text.
std::string URLStringWithoutQuery(const std::string& url) { return url.substr(0, url.find('?')); }

// A missing token becomes an empty one, and its empty key later keeps oauth_token out of both the
// base string and the header.
OAMutableURLRequest::OAMutableURLRequest(const std::string& url, Consumer consumer, std::optional<Token> token)
    : platform::URLRequest(url, ReloadIgnoringLocalCacheData, 60.0),
      _consumer(std::move(consumer)),
      _token(token.value_or(Token{})) {
    _timestamp = std::to_string(static_cast<long>(std::floor(platform::WallClock::now().timeIntervalSince1970())));
    _nonce = browser::AdditionsFunction::stringWithNewUUID();
}

std::vector<RequestParameter> OAMutableURLRequest::parameters() const {
    std::vector<RequestParameter> parameters;
    const std::size_t q = URL().find('?');
    if (q != std::string::npos) {
        std::string query = URL().substr(q + 1);
        // A fragment is not part of the query: "a=1#top" is read as "a=1".
        query = query.substr(0, query.find('#'));
        parameters = formParameters(query);
    }
    if (isFormBody(*this)) {
        // Body fields are added after the query fields without merging, so a name present in both
        // is signed twice.
        for (auto& p : formParameters(HTTPBody().toString())) parameters.push_back(std::move(p));
    }
    return parameters;
}

void OAMutableURLRequest::setParameters(const std::vector<RequestParameter>& parameters) {
    std::string joined;
    for (const auto& p : parameters) {
        if (!joined.empty()) joined += "&";
        joined += p.URLEncodedNameValuePair();
    }
    // The method must be set before this call, since it picks the destination. GET and DELETE
    // replace the existing query; other methods keep it and replace the body.
    if (HTTPMethod() == "GET" || HTTPMethod() == "DELETE") {
        setURL(URLStringWithoutQuery(URL()) + "?" + joined);
    } else {
        setHTTPBody(platform::Data::fromString(joined));
        setValue(std::to_string(joined.size()), "Content-Length");
        // This type is what makes isFormBody() true, so that parameters() includes the new body in
        // the signature.
        setValue("application/x-www-form-urlencoded", "Content-Type");
    }
}

void OAMutableURLRequest::setExtraOAuthParameter(const std::string& name, const std::string& value) {
    _extraOAuthParameters.push_back({name, value});
}

std::string OAMutableURLRequest::signatureBaseString() const {
    std::vector<std::pair<std::string, std::string>> pairs;
    // Names and values are encoded before sorting, because the order is defined on the encoded
    // text.
    auto add = [&](const RequestParameter& p) { pairs.emplace_back(p.URLEncodedName(), p.URLEncodedValue()); };
    add({"oauth_consumer_key", _consumer.key});
    add({"oauth_signature_method", HMAC_SHA1SignatureProvider::name()});
    add({"oauth_timestamp", _timestamp});
    add({"oauth_nonce", _nonce});
    add({"oauth_version", "1.0"});
    if (!_token.key.empty()) add({"oauth_token", _token.key});
    if (!_token.pin.empty()) add({"oauth_verifier", _token.pin});
    for (const auto& p : _extraOAuthParameters) add(p);
    for (const auto& p : parameters()) add(p);
    // RFC 5849 §3.4.1.3.2: by encoded name, then by encoded value.
    std::sort(pairs.begin(), pairs.end());
    std::string joined;
    for (const auto& [name, value] : pairs) {
        if (!joined.empty()) joined += "&";
        joined += name + "=" + value;
    }
    // The joined pairs are encoded a second time as one unit, so "a=1&b=2" enters as
    // "a%3D1%26b%3D2" and the two bare "&" remain the only separators.
    return HTTPMethod() + "&" + URLEncodedString(URLStringWithoutQuery(URL())) + "&" + URLEncodedString(joined);
}

void OAMutableURLRequest::prepare() {
    // The "&" stays even when the token secret is empty, as in a request made before any token
    // exists.
    const std::string key = URLEncodedString(_consumer.secret) + "&" + URLEncodedString(_token.secret);
    // The base string contains neither the realm nor the signature; both appear only in the
    // header. The other protocol parameters must match in the two places, so a new one has to be
    // added to both.
    _signature = HMAC_SHA1SignatureProvider::signClearText(signatureBaseString(), key);
    auto item = [](const std::string& name, const std::string& value) { return name + "=\"" + value + "\""; };
    std::vector<std::string> items;
    items.push_back(item("realm", URLEncodedString(_realm)));
    items.push_back(item("oauth_consumer_key", URLEncodedString(_consumer.key)));
    if (!_token.key.empty()) items.push_back(item("oauth_token", URLEncodedString(_token.key)));
    items.push_back(item("oauth_signature_method", URLEncodedString(HMAC_SHA1SignatureProvider::name())));
    // Base64 can contain "+", "/" and "=", so the signature is encoded like the other values.
    items.push_back(item("oauth_signature", URLEncodedString(_signature)));
    items.push_back(item("oauth_timestamp", URLEncodedString(_timestamp)));
    items.push_back(item("oauth_nonce", URLEncodedString(_nonce)));
    items.push_back(item("oauth_version", "1.0"));
    for (const auto& p : _extraOAuthParameters) items.push_back(item(p.URLEncodedName(), p.URLEncodedValue()));
    if (!_token.pin.empty()) items.push_back(item("oauth_verifier", URLEncodedString(_token.pin)));
    std::string header = "OAuth ";
    for (std::size_t i = 0; i < items.size(); ++i) header += (i ? ", " : "") + items[i];
    setValue(header, "Authorization");
}

}  // namespace microblog

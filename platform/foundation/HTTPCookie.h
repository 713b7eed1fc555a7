#pragma once
// One HTTP cookie: what a Set-Cookie header sets, with the rules that decide which requests carry it.
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Date.h"
#include "platform/base/Value.h"
#include "platform/foundation/URLRequest.h"

namespace platform {

class HTTPCookie {
public:
    // Property keys of cookieWithProperties/properties.
    static constexpr const char* NameKey = "Name";
    static constexpr const char* ValueKey = "Value";
    static constexpr const char* DomainKey = "Domain";
    static constexpr const char* PathKey = "Path";
    static constexpr const char* ExpiresKey = "Expires";
    static constexpr const char* SecureKey = "Secure";
    static constexpr const char* HTTPOnlyKey = "HttpOnly";

    HTTPCookie() = default;

    // A cookie from properties: "Name", "Value", "Domain" (a leading '.' makes it a domain cookie), "Path"
    // (default "/"), "Expires" (a date or seconds since 1970; absent: a session cookie), "Secure",
    // "HttpOnly". nullopt when the name or domain is missing or a text holds a control character.
    static std::optional<HTTPCookie> cookieWithProperties(const Value& properties);
    Value properties() const;

    // Parses one Set-Cookie header value received from `url`, at the wall-clock time `now` (seconds since
    // 1970). nullopt for a malformed header, or a Domain that does not cover the URL's host.
    static std::optional<HTTPCookie> parseSetCookie(const std::string& header, const std::string& url,
                                                    double now);
    // Every acceptable cookie that the Set-Cookie fields of `headers` set, in order.
    static std::vector<HTTPCookie> cookiesWithResponseHeaderFields(const HTTPHeaderFields& headers,
                                                                   const std::string& url, double now);
    // The "Cookie" header value for these cookies ("a=1; b=2"); "" when empty.
    static std::string requestHeaderValue(const std::vector<HTTPCookie>& cookies);

    const std::string& name() const { return _name; }
    const std::string& value() const { return _value; }
    // Lower case; a leading '.' for a cookie that also serves the domain's subdomains.
    const std::string& domain() const { return _domain; }
    const std::string& path() const { return _path; }
    std::optional<Date> expiresDate() const { return _expires; }
    bool isSessionOnly() const { return !_expires.has_value(); }
    bool isSecure() const { return _secure; }
    bool isHTTPOnly() const { return _httpOnly; }
    bool isHostOnly() const { return !_domain.empty() && _domain.front() != '.'; }

    bool isExpired(double now) const { return _expires && _expires->timeIntervalSince1970() <= now; }
    // Whether a request to `url` carries this cookie (domain, path and secure rules; not expiry).
    bool matchesURL(const std::string& url) const;
    // Same name, domain and path: setting one replaces the other.
    bool sameIdentity(const HTTPCookie& other) const {
        return _name == other._name && _domain == other._domain && _path == other._path;
    }

private:
    std::string _name, _value, _domain, _path = "/";
    std::optional<Date> _expires;
    bool _secure = false, _httpOnly = false;
};

}  // namespace platform

/*
 * Turns Set-Cookie headers and property dictionaries into checked cookies, and decides which
 * requests carry them. parseSetCookie needs the response URL, because its host and path fill in or
 * limit what the header says; cookieWithProperties takes everything from its dictionary and is the
 * way back from properties(). Both keep the scope in the stored domain: a leading dot also covers
 * subdomains, no dot means that exact host. matchesURL later reads that dot to choose its host
 * test.
 */
#include "platform/foundation/HTTPCookie.h"
#include "platform/base/AsciiText.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/foundation/TransferEngine.h"

namespace platform {

namespace {

constexpr std::size_t kMaxCookieBytes = 4096;

bool hasControlCharacter(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and count as below
        // 0x20 without this cast.
        auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

bool isIPAddress(const std::string& host) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// RFC 6265 domain matching: the host is the domain or one of its subdomains.
bool domainMatches(const std::string& host, const std::string& domain) {
    if (host == domain) return true;
    // The character before the suffix must be a dot: for "example.com", "a.example.com" has one at
    // index 13 - 11 - 1 = 1 and matches, while "badexample.com" has 'd' at index 2 and does not.
    // IP addresses have no subdomains, so they match only when equal.
    return !isIPAddress(host) && host.size() > domain.size() &&
           host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
           host[host.size() - domain.size() - 1] == '.';
}

bool pathMatches(const std::string& requestPath, const std::string& cookiePath) {
    if (requestPath == cookiePath) return true;
    if (requestPath.rfind(cookiePath, 0) != 0) return false;
    // A prefix counts only when it ends at a segment border: "/docs" covers "/docs/a" but not
    // "/docsearch". back() needs a non-empty cookie path, which both ways of building a cookie
    // ensure by falling back to a path that starts with '/'.
    return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

// The folder of the request path, without its last slash: "/a/b" gives "/a", while "/a" and an
// empty path give "/".
std::string defaultPath(const std::string& requestPath) {
    if (requestPath.empty() || requestPath[0] != '/') return "/";
    std::size_t slash = requestPath.rfind('/');
    return slash == 0 ? "/" : requestPath.substr(0, slash);
}

std::optional<long long> parseDeltaSeconds(const std::string& text) {
    std::string t = trimmed(text);
    std::size_t start = (!t.empty() && t[0] == '-') ? 1 : 0;
    // At most 18 characters, sign included, so the number fits a long long and strtoll cannot
    // overflow. A lone "-", a leading '+' and an empty text are refused.
    if (t.size() == start || t.size() > 18 ||
        !std::all_of(t.begin() + static_cast<long>(start), t.end(),
                     [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::strtoll(t.c_str(), nullptr, 10);
}

}  // namespace

std::optional<HTTPCookie> HTTPCookie::cookieWithProperties(const Value& properties) {
    if (!properties.isDictionary()) return std::nullopt;
    HTTPCookie cookie;
    cookie._name = properties[NameKey].stringValue();
    cookie._value = properties[ValueKey].stringValue();
    cookie._domain = asciiLower(properties[DomainKey].stringValue());
    std::string path = properties.contains(PathKey) ? properties[PathKey].stringValue() : std::string();
    cookie._path = (!path.empty() && path[0] == '/') ? std::move(path) : std::string(1, '/');
    // '=' in a name or ';' in either text would change how the pair reads once requestHeaderValue
    // joins cookies as "name=value; name=value".
    if (cookie._name.empty() || cookie._domain.empty() || cookie._domain == "." ||
        hasControlCharacter(cookie._name) || hasControlCharacter(cookie._value) ||
        hasControlCharacter(cookie._domain) || hasControlCharacter(cookie._path) ||
        cookie._name.find_first_of("=;") != std::string::npos || cookie._value.find(';') != std::string::npos)
        return std::nullopt;
    const Value& expires = properties[ExpiresKey];
    // Accepts a date or a plain number of seconds; with neither, _expires stays empty and the
    // cookie lasts for the session.
    if (auto date = expires.date())
        cookie._expires = *date;
    else if (expires.isNumber())
        cookie._expires = Date(expires.doubleValue());
    cookie._secure = properties[SecureKey].boolValue();
    cookie._httpOnly = properties[HTTPOnlyKey].boolValue();
    return cookie;
}

Value HTTPCookie::properties() const {
    Value p = Value::dictionary({{NameKey, Value(_name)},
                                 {ValueKey, Value(_value)},
                                 {DomainKey, Value(_domain)},
                                 {PathKey, Value(_path)},
                                 {SecureKey, Value(_secure)},
                                 {HTTPOnlyKey, Value(_httpOnly)}});
    // A missing key, not a null one, marks a session cookie.
    if (_expires) p.set(ExpiresKey, Value(*_expires));
    return p;
}

std::optional<HTTPCookie> HTTPCookie::parseSetCookie(const std::string& header, const std::string& url,
                                                     double now) {
    auto parts = parseURLParts(url);
    if (!parts || parts->host.empty() || header.size() > 2 * kMaxCookieBytes) return std::nullopt;

    std::size_t semicolon = header.find(';');
    std::string pair = header.substr(0, semicolon);
    // Split at the first '=' only, so "a=b=c" is the name "a" with the value "b=c".
    std::size_t eq = pair.find('=');
    if (eq == std::string::npos) return std::nullopt;
    HTTPCookie cookie;
    cookie._name = trimmed(pair.substr(0, eq));
    cookie._value = trimmed(pair.substr(eq + 1));
    if (cookie._name.empty() || hasControlCharacter(cookie._name) || hasControlCharacter(cookie._value) ||
        cookie._name.size() + cookie._value.size() > kMaxCookieBytes)
        return std::nullopt;

    // Collected first and applied after the loop, so the order of the attributes does not matter.
    // When one is repeated, the last usable value wins.
    std::optional<double> expires, maxAge;
    std::optional<std::string> domainAttribute;
    std::string pathAttribute;
    while (semicolon != std::string::npos) {
        std::size_t next = header.find(';', semicolon + 1);
        // A header that ends in ';' yields an empty attribute here: substr allows a start equal to
        // the size. Its empty key matches no branch, as with unknown attributes.
        std::string attribute = header.substr(
            semicolon + 1, next == std::string::npos ? std::string::npos : next - semicolon - 1);
        semicolon = next;
        std::size_t aeq = attribute.find('=');
        std::string key = asciiLower(trimmed(attribute.substr(0, aeq)));
        std::string value = aeq == std::string::npos ? "" : trimmed(attribute.substr(aeq + 1));
        if (key == "expires") {
            time_t t = curl_getdate(value.c_str(), nullptr);
            // curl_getdate returns -1 for a date it cannot read; the attribute is then ignored and
            // the cookie is kept.
            if (t != -1) expires = static_cast<double>(t);
        } else if (key == "max-age") {
            // Relative to `now`: Max-Age=60 at 1000 expires at 1060. Zero or less becomes 1970,
            // which is already expired and makes the store delete its match.
            if (auto delta = parseDeltaSeconds(value))
                maxAge = *delta <= 0 ? 0.0 : now + static_cast<double>(*delta);
        } else if (key == "domain") {
            // Leading dots carry no meaning in the header, so ".Example.com" and "example.com"
            // both end up as "example.com"; the stored dot is added below.
            std::string d = asciiLower(value);
            while (!d.empty() && d.front() == '.') d.erase(0, 1);
            if (!d.empty()) domainAttribute = d;
        } else if (key == "path") {
            pathAttribute = value;
        } else if (key == "secure") {
            cookie._secure = true;
        } else if (key == "httponly") {
            cookie._httpOnly = true;
        }
    }

    const std::string& host = parts->host;
    if (domainAttribute) {
        const std::string& d = *domainAttribute;
        if (!domainMatches(host, d)) return std::nullopt;
        // A bare top-level name ("com") would reach every site under it.
        if (d.find('.') == std::string::npos && d != host) return std::nullopt;
        // An IP host got past domainMatches only by being equal to the attribute, so it is stored
        // without a dot, as host-only.
        cookie._domain = isIPAddress(host) ? host : "." + d;
    } else {
        cookie._domain = host;
    }
    cookie._path =
        (!pathAttribute.empty() && pathAttribute[0] == '/') ? pathAttribute : defaultPath(parts->path);
    // The name and value were checked above; the path is known only now.
    if (hasControlCharacter(cookie._path)) return std::nullopt;
    // Max-Age beats Expires wherever each stands in the header.
    if (maxAge)
        cookie._expires = Date(*maxAge);
    else if (expires)
        cookie._expires = Date(*expires);
    return cookie;
}

std::vector<HTTPCookie> HTTPCookie::cookiesWithResponseHeaderFields(const HTTPHeaderFields& headers,
                                                                    const std::string& url, double now) {
    std::vector<HTTPCookie> cookies;
    // A refused header is skipped and does not affect the others.
    for (const std::string& header : headers.values("Set-Cookie"))
        if (auto cookie = parseSetCookie(header, url, now)) cookies.push_back(std::move(*cookie));
    return cookies;
}

std::string HTTPCookie::requestHeaderValue(const std::vector<HTTPCookie>& cookies) {
    std::string value;
    for (const HTTPCookie& cookie : cookies) {
        if (!value.empty()) value += "; ";
        value += cookie._name + "=" + cookie._value;
    }
    return value;
}

bool HTTPCookie::matchesURL(const std::string& url) const {
    auto parts = parseURLParts(url);
    if (!parts || (parts->scheme != "http" && parts->scheme != "https")) return false;
    if (_secure && parts->scheme != "https") return false;
    // substr(1) drops the leading dot, so ".example.com" serves "example.com" itself as well as
    // its subdomains.
    bool hostMatches = isHostOnly() ? parts->host == _domain : domainMatches(parts->host, _domain.substr(1));
    return hostMatches && pathMatches(parts->path, _path);
}

}  // namespace platform

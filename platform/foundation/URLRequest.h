#pragma once
// What to load: URL, method, headers, body and the loading options. A plain value; every setter is on it.
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Data.h"

namespace platform {

// HTTP header fields in their order, looked up in any letter case.
class HTTPHeaderFields {
public:
    using Field = std::pair<std::string, std::string>;

    // The value of `name`; several fields of that name are joined with ", ". "" when absent.
    std::string value(const std::string& name) const;
    bool contains(const std::string& name) const;
    // Every value of `name` separately (Set-Cookie must not be joined).
    std::vector<std::string> values(const std::string& name) const;
    // Replaces every field of `name` (empty value removes it).
    void set(const std::string& name, const std::string& value);
    // Adds one more field of `name`.
    void add(const std::string& name, const std::string& value);
    void remove(const std::string& name);
    const std::vector<Field>& fields() const { return _fields; }
    bool empty() const { return _fields.empty(); }
    std::size_t size() const { return _fields.size(); }

private:
    std::vector<Field> _fields;
};

class URLRequest {
public:
    enum CachePolicy {
        UseProtocolCachePolicy = 0,
        ReloadIgnoringLocalCacheData = 1,
        ReturnCacheDataElseLoad = 2,
        ReturnCacheDataDontLoad = 3,
    };
    static constexpr double defaultTimeoutInterval = 60.0;

    URLRequest() = default;
    explicit URLRequest(std::string url, CachePolicy cachePolicy = UseProtocolCachePolicy,
                        double timeoutInterval = defaultTimeoutInterval);
    static URLRequest requestWithURL(std::string url) { return URLRequest(std::move(url)); }

    // The absolute URL text.
    const std::string& URL() const { return _url; }
    void setURL(std::string url) { _url = std::move(url); }
    // "GET" (default), "POST", "HEAD", "PUT", "DELETE"...
    const std::string& HTTPMethod() const { return _method; }
    void setHTTPMethod(std::string method) { _method = std::move(method); }

    const HTTPHeaderFields& allHTTPHeaderFields() const { return _headers; }
    void setAllHTTPHeaderFields(HTTPHeaderFields fields) { _headers = std::move(fields); }
    std::string valueForHTTPHeaderField(const std::string& field) const { return _headers.value(field); }
    void setValue(const std::string& value, const std::string& field) { _headers.set(field, value); }
    void addValue(const std::string& value, const std::string& field) { _headers.add(field, value); }

    const Data& HTTPBody() const { return _body; }
    void setHTTPBody(Data body) { _body = std::move(body); }

    // Seconds a connection may wait: to connect, for the response, and between received bytes.
    double timeoutInterval() const { return _timeoutInterval; }
    void setTimeoutInterval(double seconds) { _timeoutInterval = seconds; }
    // Send the shared store's cookies and store the cookies the reply sets (default true).
    bool HTTPShouldHandleCookies() const { return _shouldHandleCookies; }
    void setHTTPShouldHandleCookies(bool handle) { _shouldHandleCookies = handle; }
    CachePolicy cachePolicy() const { return _cachePolicy; }
    void setCachePolicy(CachePolicy policy) { _cachePolicy = policy; }
    // Follow HTTP redirects (default true); when false the redirect reply is the response.
    bool allowsRedirects() const { return _allowsRedirects; }
    void setAllowsRedirects(bool allow) { _allowsRedirects = allow; }
    // Offer the server compressed bodies and decode them (default true); when false no Accept-Encoding is
    // sent and the body arrives as the server sent it.
    bool allowsCompression() const { return _allowsCompression; }
    void setAllowsCompression(bool allow) { _allowsCompression = allow; }

private:
    std::string _url;
    std::string _method = "GET";
    HTTPHeaderFields _headers;
    Data _body;
    double _timeoutInterval = defaultTimeoutInterval;
    bool _shouldHandleCookies = true;
    CachePolicy _cachePolicy = UseProtocolCachePolicy;
    bool _allowsRedirects = true;
    bool _allowsCompression = true;
};

// The distinct mutable type of the platform's API; every setter is already on URLRequest.
using MutableURLRequest = URLRequest;

}  // namespace platform

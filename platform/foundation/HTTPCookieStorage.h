#pragma once
// The one cookie store of the process, shared by URL loading and the web view. Cookies with an expiry date
// persist in the sandbox ("Library/Cookies/Cookies.binarycookies", a binary property list of our own
// layout, written atomically on every change to them); session cookies live only in memory.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/HTTPCookie.h"

namespace platform {

class HTTPCookieStorage {
public:
    enum CookieAcceptPolicy {
        HTTPCookieAcceptPolicyAlways = 0,
        HTTPCookieAcceptPolicyNever = 1,
        HTTPCookieAcceptPolicyOnlyFromMainDocumentDomain = 2,
    };

    // The shared store (a singleton; its file is read on first use).
    static std::shared_ptr<HTTPCookieStorage> sharedHTTPCookieStorage();

    // A store kept in `path` ("" keeps it in memory only).
    explicit HTTPCookieStorage(std::string path);
    // The default file under the sandbox home.
    static std::string defaultPath();

    // Every cookie that has not expired, in the order they were first set.
    std::vector<HTTPCookie> cookies() const;
    // The cookies a request to `url` carries, longest path first.
    std::vector<HTTPCookie> cookiesForURL(const std::string& url) const;
    // Adds or replaces (same name, domain and path); an already expired cookie deletes its match instead.
    void setCookie(const HTTPCookie& cookie);
    void setCookies(const std::vector<HTTPCookie>& cookies);
    // Stores what the Set-Cookie fields of a response from `url` set, unless the accept policy is "never".
    void setCookiesFromResponseHeaderFields(const HTTPHeaderFields& headers, const std::string& url);
    void deleteCookie(const HTTPCookie& cookie);
    void deleteAllCookies();

    CookieAcceptPolicy cookieAcceptPolicy() const;
    void setCookieAcceptPolicy(CookieAcceptPolicy policy);

private:
    void load();
    void purgeExpired(double now);
    void saveIfNeeded(bool persistentChanged);

    const std::string _path;
    mutable std::mutex _mutex;
    std::vector<HTTPCookie> _cookies;
    CookieAcceptPolicy _policy = HTTPCookieAcceptPolicyAlways;
};

}  // namespace platform

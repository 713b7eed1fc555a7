/*
 * Keeps the cookies in one vector behind a mutex and mirrors those with an expiry date to a file.
 * The constructor loads the file; each change is made in memory under the lock and then rewrites
 * the whole file if a persistent cookie was involved. purgeExpired and saveIfNeeded take no lock
 * themselves, so their callers must hold it. The mutex is not recursive: a method that holds it
 * must not call another public method that locks.
 */
#include "platform/foundation/HTTPCookieStorage.h"

#include <algorithm>
#include <filesystem>

#include "platform/base/Date.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Singletons.h"

namespace platform {

namespace {
double wallNow() { return Date::now().timeIntervalSince1970(); }
constexpr int kFileVersion = 1;
}  // namespace

std::shared_ptr<HTTPCookieStorage> HTTPCookieStorage::sharedHTTPCookieStorage() {
    return Singletons::get<HTTPCookieStorage>(
        [] { return std::make_shared<HTTPCookieStorage>(defaultPath()); });
}

std::string HTTPCookieStorage::defaultPath() {
    return (std::filesystem::path(homeDirectory()) / "Library" / "Cookies" / "Cookies.binarycookies")
        .string();
}

// load() runs without the lock, since no other thread can have the object while it is being
// constructed.
HTTPCookieStorage::HTTPCookieStorage(std::string path) : _path(std::move(path)) { load(); }

void HTTPCookieStorage::load() {
    if (_path.empty()) return;
    std::error_code ec;
    // With an error_code, a failed check returns false instead of throwing, and the store starts
    // empty.
    if (!std::filesystem::exists(_path, ec)) return;
    // A damaged file loses its cookies, never the program: start empty and overwrite it on the next change.
    auto root = PropertyList::readFile(_path);
    if (!root || !root->isDictionary()) return;
    const Value& list = (*root)["cookies"];
    const double now = wallNow();
    // The array test sits in the loop condition, so a missing or wrong "cookies" entry simply
    // gives no rounds.
    for (std::size_t i = 0; list.isArray() && i < list.size(); ++i) {
        // Entries from the file pass the same checks as cookies made by hand; a bad one is dropped
        // alone.
        auto cookie = HTTPCookie::cookieWithProperties(list.at(i));
        if (cookie && !cookie->isSessionOnly() && !cookie->isExpired(now))
            _cookies.push_back(std::move(*cookie));
    }
}

void HTTPCookieStorage::purgeExpired(double now) {
    _cookies.erase(std::remove_if(_cookies.begin(), _cookies.end(),
                                  [&](const HTTPCookie& c) { return c.isExpired(now); }),
                   _cookies.end());
}

// `persistentChanged` tells whether the file's content is affected; changes to session cookies
// alone cause no write.
void HTTPCookieStorage::saveIfNeeded(bool persistentChanged) {
    if (!persistentChanged || _path.empty()) return;
    Value list = Value::array();
    for (const HTTPCookie& cookie : _cookies)
        if (!cookie.isSessionOnly()) list.append(cookie.properties());
    Value root = Value::dictionary({{"version", Value(kFileVersion)}, {"cookies", std::move(list)}});
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(_path).parent_path(), ec);
    PropertyList::writeFile(root, _path, PropertyList::Format::Binary);
}

std::vector<HTTPCookie> HTTPCookieStorage::cookies() const {
    std::lock_guard lock(_mutex);
    const double now = wallNow();
    std::vector<HTTPCookie> result;
    // Expired cookies are only filtered out of the copy; this const method leaves erasing them to
    // the next setCookies.
    for (const HTTPCookie& c : _cookies)
        if (!c.isExpired(now)) result.push_back(c);
    return result;
}

std::vector<HTTPCookie> HTTPCookieStorage::cookiesForURL(const std::string& url) const {
    std::lock_guard lock(_mutex);
    const double now = wallNow();
    std::vector<HTTPCookie> result;
    for (const HTTPCookie& c : _cookies)
        if (!c.isExpired(now) && c.matchesURL(url)) result.push_back(c);
    // The sort must be stable so that cookies with equally long paths keep the order they were
    // first set in.
    std::stable_sort(result.begin(), result.end(), [](const HTTPCookie& a, const HTTPCookie& b) {
        return a.path().size() > b.path().size();
    });
    return result;
}

void HTTPCookieStorage::setCookie(const HTTPCookie& cookie) { setCookies({cookie}); }

// Handles the batch under one lock, with one time and at most one file write.
void HTTPCookieStorage::setCookies(const std::vector<HTTPCookie>& cookies) {
    std::lock_guard lock(_mutex);
    const double now = wallNow();
    bool persistentChanged = false;
    for (const HTTPCookie& cookie : cookies) {
        auto it = std::find_if(_cookies.begin(), _cookies.end(),
                               [&](const HTTPCookie& c) { return c.sameIdentity(cookie); });
        if (it != _cookies.end()) {
            // Looks at the old cookie before it is replaced: if it was persistent, the file still
            // holds it and must be rewritten even when the new one is a session cookie.
            persistentChanged |= !it->isSessionOnly();
            if (cookie.isExpired(now)) {
                _cookies.erase(it);
                continue;
            }
            *it = cookie;
        } else if (cookie.isExpired(now)) {
            // Nothing to delete and nothing to store, so the file is not touched.
            continue;
        } else {
            _cookies.push_back(cookie);
        }
        persistentChanged |= !cookie.isSessionOnly();
    }
    // Purging does not itself ask for a save; expired entries left in the file are skipped by
    // load().
    purgeExpired(now);
    saveIfNeeded(persistentChanged);
}

void HTTPCookieStorage::setCookiesFromResponseHeaderFields(const HTTPHeaderFields& headers,
                                                           const std::string& url) {
    // The policy getter takes and releases the lock, and setCookies takes it again, so this method
    // must not hold it.
    if (cookieAcceptPolicy() == HTTPCookieAcceptPolicyNever) return;
    auto cookies = HTTPCookie::cookiesWithResponseHeaderFields(headers, url, wallNow());
    if (!cookies.empty()) setCookies(cookies);
}

// Only name, domain and path pick the cookie; the argument's value and expiry are ignored.
void HTTPCookieStorage::deleteCookie(const HTTPCookie& cookie) {
    std::lock_guard lock(_mutex);
    auto it = std::find_if(_cookies.begin(), _cookies.end(),
                           [&](const HTTPCookie& c) { return c.sameIdentity(cookie); });
    if (it == _cookies.end()) return;
    // Must be read before erase, which invalidates the iterator.
    bool persistent = !it->isSessionOnly();
    _cookies.erase(it);
    saveIfNeeded(persistent);
}

void HTTPCookieStorage::deleteAllCookies() {
    std::lock_guard lock(_mutex);
    bool persistent =
        std::any_of(_cookies.begin(), _cookies.end(), [](const HTTPCookie& c) { return !c.isSessionOnly(); });
    _cookies.clear();
    saveIfNeeded(persistent);
}

HTTPCookieStorage::CookieAcceptPolicy HTTPCookieStorage::cookieAcceptPolicy() const {
    std::lock_guard lock(_mutex);
    return _policy;
}

// The policy is not written to the file, so a new store starts with "always" again.
void HTTPCookieStorage::setCookieAcceptPolicy(CookieAcceptPolicy policy) {
    std::lock_guard lock(_mutex);
    _policy = policy;
}

}  // namespace platform

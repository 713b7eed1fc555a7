/*
 * Moves the whole shared cookie store into and out of one archived array of cookie property
 * values. Restoring is built on deleteAllCookies(), and each change to the store is followed by a
 * notice to the web views. Saving changes nothing in the store.
 */
#include "browser/tabs/LMCookiesManager.h"

#include "platform/base/Log.h"
#include "platform/foundation/HTTPCookie.h"
#include "platform/foundation/HTTPCookieStorage.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Singletons.h"
#include "platform/web/WebView.h"

namespace browser {

std::shared_ptr<LMCookiesManager> LMCookiesManager::sharedInstance() {
    return platform::Singletons::get<LMCookiesManager>();
}

void LMCookiesManager::deleteAllCookies() {
    platform::HTTPCookieStorage::sharedHTTPCookieStorage()->deleteAllCookies();
    platform::WebView::cookieStorageReplaced();
}

std::optional<platform::Data> LMCookiesManager::backupCurrentCookies() const {
    platform::Value list = platform::Value::array();
    for (const platform::HTTPCookie& cookie : platform::HTTPCookieStorage::sharedHTTPCookieStorage()->cookies())
        list.append(cookie.properties());
    return platform::KeyedArchiver::archivedDataWithRootObject(list);
}

bool LMCookiesManager::restoreCookies(const platform::Data& data) {
    // The store is emptied first, so a jar that does not read back never leaves the cookies of the
    // other mode in place.
    deleteAllCookies();
    std::optional<platform::Value> list = platform::KeyedUnarchiver::unarchiveValueWithData(data);
    if (!list || !list->isArray()) {
        platform::log::warn("LMCookiesManager: a cookie jar that does not read back leaves the cookies empty");
        return false;
    }
    std::vector<platform::HTTPCookie> cookies;
    // An element that yields no cookie is skipped and the rest are kept: of three entries with one
    // unusable, two are set and the result is still true.
    for (const platform::Value& properties : *list->arrayValue())
        if (auto cookie = platform::HTTPCookie::cookieWithProperties(properties)) cookies.push_back(*cookie);
    platform::HTTPCookieStorage::sharedHTTPCookieStorage()->setCookies(cookies);
    // deleteAllCookies() gave notice of the emptied store; this second notice covers the refilled
    // one, so it has to follow setCookies().
    platform::WebView::cookieStorageReplaced();
    return true;
}

}  // namespace browser

// The page registry's part in private browsing: pages of the other mode sleep on a switch, and the shared
// cookie store holds the jar of the current mode. The normal jar is kept in "cookies.data"; the private
// jar lives in memory only and is forgotten when the program ends, so private browsing leaves no cookies
// on disk, and the first private pages start with no cookies at all.
#include "browser/shell/LMHelper.h"
#include "browser/tabs/LMCookiesManager.h"
#include "browser/tabs/LMIncognitoManager.h"
#include "browser/tabs/LMWeb.h"
#include "browser/tabs/LMWebHost.h"
#include "platform/foundation/FileManager.h"
#include "platform/web/WebView.h"

namespace browser {

std::string LMWebHost::cookieJarPath(bool incognito) {
    return LMHelper::sharedInstance()->hiddenCachePath() + (incognito ? "/cookies.incognito.data" : "/cookies.data");
}

void LMWebHost::onLMPrivacyModeChangedNotification(bool lastIncognito) {
    bool now = LMIncognitoManager::sharedInstance()->incognito();
    std::vector<std::shared_ptr<LMWeb>> webs = _webs;
    for (const auto& web : webs)
        if (web->isIncognito() != now) web->onHeavyLoad();
    // Setting the same mode again saves and restores the same jar: the cookies stay as they are.
    if (now == lastIncognito) return;
    saveCookiesForIncognito(lastIncognito);
    restoreCookiesForIncognito(now);
    // What private pages kept in the page engine (cache, storage, cookies) ends with private browsing.
    if (lastIncognito) platform::WebView::clearPrivateBrowsingData();
}

void LMWebHost::saveCookiesForIncognito(bool incognito) {
    std::optional<platform::Data> jar = LMCookiesManager::sharedInstance()->backupCurrentCookies();
    if (!jar) return;
    if (incognito)
        _incognitoCookieJar = std::move(jar);
    else
        platform::FileManager::writeToFile(*jar, cookieJarPath(false), true);
}

void LMWebHost::restoreCookiesForIncognito(bool incognito) {
    auto cookies = LMCookiesManager::sharedInstance();
    if (incognito) {
        if (_incognitoCookieJar)
            cookies->restoreCookies(*_incognitoCookieJar);
        else
            cookies->deleteAllCookies();
        return;
    }
    // Without a normal jar to read, the store still holds private cookies: they end with private mode.
    std::optional<platform::Data> jar = platform::FileManager::contentsAtPath(cookieJarPath(false));
    if (jar && !jar->empty())
        cookies->restoreCookies(*jar);
    else
        cookies->deleteAllCookies();
}

void LMWebHost::setUAOnlineMode(unsigned mode) {
    for (const auto& web : _webs) web->setUAOnlineMode(mode);
}

}  // namespace browser

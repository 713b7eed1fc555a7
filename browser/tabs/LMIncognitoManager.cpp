/*
 * Holds the private-browsing flag and announces each switch of it. The constructor takes the flag
 * from the presence of the marker file, while setIncognito() changes it in memory only and then
 * posts the notification.
 */
#include "browser/tabs/LMIncognitoManager.h"

#include "browser/settings/LMSettingGridCells.h"
#include "browser/shell/LMHelper.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Singletons.h"

namespace browser {

std::shared_ptr<LMIncognitoManager> LMIncognitoManager::sharedInstance() {
    return platform::Singletons::get<LMIncognitoManager>();
}

LMIncognitoManager::LMIncognitoManager() { checkBrowserTabsMode(); }

std::shared_ptr<LMSettingViewPrivacy> LMIncognitoManager::privacySettingView() const {
    return LMSettingViewPrivacy::create();
}

std::string LMIncognitoManager::getTagTabsModeFilePath() {
    return LMHelper::sharedInstance()->hiddenCachePath() + "/incognito.lock";
}

void LMIncognitoManager::checkBrowserTabsMode() {
    _incognito = platform::FileManager::defaultManager()->fileExistsAtPath(getTagTabsModeFilePath());
}

void LMIncognitoManager::setIncognito(bool incognito) {
    // Read before the assignment so the notification can carry the mode being left. The new flag
    // is stored before posting, so an observer that asks incognito() while handling it sees the
    // new mode.
    bool last = _incognito;
    _incognito = incognito;
    platform::Value::Dictionary info{{LMPrivacyModeLastIncognitoModeKey, platform::Value(last)}};
    platform::NotificationCenter::defaultCenter()->postNotificationName(LMPrivacyModeChangedNotification, nullptr,
                                                                        platform::Value(info));
}

}  // namespace browser

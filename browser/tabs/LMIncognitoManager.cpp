#include "browser/tabs/LMIncognitoManager.h"

#include "browser/shell/LMHelper.h"
#include "platform/base/Data.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Singletons.h"

namespace browser {

std::shared_ptr<LMIncognitoManager> LMIncognitoManager::sharedInstance() {
    return platform::Singletons::get<LMIncognitoManager>();
}

void LMIncognitoManager::setIncognito(bool incognito) {
    if (incognito == _incognito) return;
    bool last = _incognito;
    _incognito = incognito;
    std::string marker = LMHelper::sharedInstance()->hiddenCachePath() + "/incognito.lock";
    auto fm = platform::FileManager::defaultManager();
    if (incognito)
        fm->createFileAtPath(marker, platform::Data());
    else
        fm->removeItemAtPath(marker);
    platform::Value::Dictionary info{{LMPrivacyModeLastIncognitoModeKey, platform::Value(last)}};
    platform::NotificationCenter::defaultCenter()->postNotificationName(LMPrivacyModeChangedNotification, nullptr,
                                                                        platform::Value(info));
}

}  // namespace browser

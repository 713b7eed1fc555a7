#include "browser/settings/LMSettingManagerLockScreen.h"

#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserDefaults.h"

namespace browser {

std::shared_ptr<LMSettingManagerLockScreen> LMSettingManagerLockScreen::sharedInstance() {
    return platform::Singletons::get<LMSettingManagerLockScreen>();
}

LMSettingManagerLockScreen::LMSettingManagerLockScreen()
    : _allowsRotating(!platform::UserDefaults::standardUserDefaults()->boolForKey("lockscreen")) {}

}  // namespace browser

/*
 * Holds the rotation lock as two values that belong together: whether rotation is allowed and
 * which orientation is kept. The constructor restores the first from the user defaults;
 * setLockScreen changes both in memory and writes only the flag back, so the orientation does not
 * outlast the process.
 */
#include "browser/settings/LMSettingManagerLockScreen.h"

#include "browser/settings/LMSettingGridCells.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"

namespace browser {

std::shared_ptr<LMSettingManagerLockScreen> LMSettingManagerLockScreen::sharedInstance() {
    return platform::Singletons::get<LMSettingManagerLockScreen>();
}

LMSettingManagerLockScreen::LMSettingManagerLockScreen()
    : _allowsRotating(!platform::UserDefaults::standardUserDefaults()->boolForKey("lockscreen")),
      _fixedOrientation(static_cast<int>(platform::Device::currentDevice()->orientation())) {}

std::shared_ptr<LMSettingViewLockScreen> LMSettingManagerLockScreen::lockScreenSettingView() {
    return LMSettingViewLockScreen::create(platform::Rect(0, 0, 94, 102));
}

void LMSettingManagerLockScreen::setLockScreen(bool lock) {
    _allowsRotating = !lock;
    // Taken on unlocking too, so the fixed orientation dates from the last call, whichever way it
    // went.
    _fixedOrientation = static_cast<int>(platform::Application::sharedApplication()->statusBarOrientation());
    auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setBool(isLockScreen(), "lockscreen");
    defaults->synchronize();
}

}  // namespace browser

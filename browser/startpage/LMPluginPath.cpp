/*
 * Hands out the one shared instance and reads the settings switch from the user defaults anew on
 * each call.
 */
#include "browser/startpage/LMPluginPath.h"

#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserDefaults.h"

namespace browser {

std::shared_ptr<LMPluginPath> LMPluginPath::sharedInstance() {
    return platform::Singletons::get<LMPluginPath>();
}

bool LMPluginPath::isSettingPanelPathHidden() const {
    return platform::UserDefaults::standardUserDefaults()->boolForKey("pathMenuHidden");
}

}  // namespace browser

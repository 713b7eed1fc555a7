#include "browser/settings/LMLinkOpenStyleSettingsSection.h"

#include "platform/foundation/UserDefaults.h"

namespace browser {

void LMLinkOpenStyleSettingsSection::upgradeOpenStyleFromOldeVersionApp() {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    if (defaults->objectForKey("KeyOpenUrlInCurTab").isNull()) return;
    bool currentTab = defaults->boolForKey("KeyOpenUrlInCurTab");
    bool background = defaults->boolForKey("KeyOpenUrlInBackground");
    int behaviour = 0;
    if (currentTab && !background)
        behaviour = 1;
    else if (!currentTab && background)
        behaviour = 2;
    defaults->setInteger(behaviour, kLinkOpenBehaviourKey);
}

}  // namespace browser

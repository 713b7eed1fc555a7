#include "browser/settings/UserPlanTableViewController.h"

#include "browser/shell/ModuleOperationStatistics.h"
#include "platform/foundation/UserDefaults.h"

namespace browser {

void UserPlanTableViewController::upgradeUserPlanSetting() {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    if (defaults->objectForKey(kUserAgreeUserExperienceProgramKey).isNull())
        defaults->setBool(true, kUserAgreeUserExperienceProgramKey);
}

}  // namespace browser

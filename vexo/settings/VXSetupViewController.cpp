#include "vexo/settings/VXSetupViewController.h"

#include "platform/foundation/UserDefaults.h"

namespace vexo {

int VXSetupViewController::getMaxDownloadNum() {
    const auto stored = platform::UserDefaults::standardUserDefaults()->integerForKey("maxDownloadNum");
    return stored > 0 ? static_cast<int>(stored) : 2;
}

}  // namespace vexo

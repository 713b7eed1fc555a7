#include "browser/shell/LMCheckUpgradeApp.h"

#include "platform/base/Log.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Singletons.h"

namespace browser {

namespace {
std::atomic<int> gForcedPings{0};
}

std::shared_ptr<LMCheckUpgradeApp> LMCheckUpgradeApp::sharedInstance() {
    static const bool registered = [] {
        platform::Singletons::addResetHook([] { gForcedPings = 0; });
        return true;
    }();
    (void)registered;
    return platform::Singletons::get<LMCheckUpgradeApp>();
}

void LMCheckUpgradeApp::setDownloadPath(const std::string& path) {
    _downloadPath = path;
    auto fm = platform::FileManager::defaultManager();
    if (!fm->fileExistsAtPath(path)) fm->createDirectoryAtPath(path, true);
}

void LMCheckUpgradeApp::startCheckUpgradeApp(bool force) {
    ++_checks;
    platform::log::info("LMCheckUpgradeApp: upgrade check ({})", force ? "forced" : "once a day");
}

void LMCheckUpgradeApp::sendInformatonToLogServerForce(bool force) {
    if (force) ++gForcedPings;
}

int LMCheckUpgradeApp::forcedPings() { return gForcedPings; }

}  // namespace browser

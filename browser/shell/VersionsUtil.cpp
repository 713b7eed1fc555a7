/*
 * Builds the file paths of the data-file updates and the signed request for one x-type. The paths
 * start from upgradeDirPath, which creates its folder when missing, so even asking for a file's
 * path can create a directory. The request's clock values live in the shared
 * DataVersionsUpdateManager: the client time is stored there first, then read back with the server
 * offset to find the slot to sign.
 */
#include "browser/shell/VersionsUtil.h"

#include "browser/shell/DataVersionsUpdateManager.h"
#include "browser/shell/SignedUpdateRequest.h"
#include "browser/shell/UpdateServiceSettings.h"
#include "browser/shell/utilities/Tools.h"
#include "platform/foundation/FileManager.h"

namespace browser {

std::string VersionsUtil::upgradeDirPath() {
    std::string cache = DataVersionsUpdateManager::dataUpgradeCachePath();
    if (cache.empty()) return {};
    std::string path = cache + "/upgrade_dir";
    auto fm = platform::FileManager::defaultManager();
    if (!fm->fileExistsAtPath(path)) fm->createDirectoryAtPath(path, true);
    return path;
}

std::string VersionsUtil::versionsInfoFilePath() {
    std::string dir = upgradeDirPath();
    return dir.empty() ? std::string() : dir + "/versionsInfo.plist";
}

std::string VersionsUtil::versionsInfoServerFilePath() {
    std::string dir = upgradeDirPath();
    return dir.empty() ? std::string() : dir + "/versionsInfoServer.plist";
}

std::string VersionsUtil::featureFilePathForType(const std::string& xType) {
    std::string dir = upgradeDirPath();
    // Hashing gives a plain file name whatever characters the x-type contains, and equal x-types
    // share one file.
    return dir.empty() ? std::string() : dir + "/" + Tools::MD5Encode(xType);
}

void VersionsUtil::removeFeatureFileForType(const std::string& xType) {
    std::string path = featureFilePathForType(xType);
    auto fm = platform::FileManager::defaultManager();
    if (!path.empty() && fm->fileExistsAtPath(path)) fm->removeItemAtPath(path);
}

// Takes the slot from the client time last stored in the manager, not from the present moment, so
// a caller must store one first.
std::string VersionsUtil::getXSStr() {
    auto manager = DataVersionsUpdateManager::sharedInstance();
    int width = 0;
    int height = 0;
    SignedUpdateRequest::keyWindowSize(&width, &height);
    return SignedUpdateRequest::signature(
        SignedUpdateRequest::randomNumber(), width, height,
        SignedUpdateRequest::timeSlot(manager->clientTime(), manager->serverTimeOffset()));
}

platform::URLRequest VersionsUtil::generateRequestForXType(const std::string& xType) {
    // Must run before getXSStr. With a time left from 10:00 and no offset, a request made at 10:07
    // would be signed for a five-minute slot already over.
    DataVersionsUpdateManager::sharedInstance()->setClientTime(SignedUpdateRequest::nowMilliseconds());
    return SignedUpdateRequest::request(UpdateServiceSettings::releaseServerURL(), xType, getXSStr());
}

}  // namespace browser

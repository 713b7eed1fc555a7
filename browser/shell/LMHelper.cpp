/*
 * Gathers paths, version numbers and the device model once, in the constructor, and serves them
 * from a shared instance. The library folder is read first because the hidden cache folder is
 * built on it, and that folder in turn holds the snapshot, icon and plug-in folders.
 */
#include "browser/shell/LMHelper.h"

#include <strings.h>

#include "browser/shell/utilities/SysUtils.h"
#include "platform/base/Value.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/Device.h"

namespace browser {
namespace {

std::string joinPath(const std::string& folder, const std::string& name) {
    // Avoids a doubled slash: "a" and "a/" both give "a/b" for the name "b". An empty folder gives
    // the bare name, not a path from the root.
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

void createIfMissing(const std::string& path) {
    auto fm = platform::FileManager::defaultManager();
    if (!fm->fileExistsAtPath(path)) fm->createDirectoryAtPath(path, true);
}

}  // namespace

std::shared_ptr<LMHelper> LMHelper::sharedInstance() { return platform::Singletons::get<LMHelper>(); }

LMHelper::LMHelper() {
    _documentPath = platform::FileManager::documentsDirectory();
    _cachePath = platform::FileManager::cachesDirectory();
    _libraryPath = platform::FileManager::libraryDirectory();

    _hiddenCachePath = joinPath(_libraryPath, ".caches");
    // Created before its subfolders, so that their parent exists.
    createIfMissing(_hiddenCachePath);
    _webSnapshotPath = joinPath(_hiddenCachePath, "snapshots");
    createIfMissing(_webSnapshotPath);
    _favIconPath = joinPath(_hiddenCachePath, "favicons");
    createIfMissing(_favIconPath);
    _pluginPath = joinPath(_hiddenCachePath, "plugins");
    createIfMissing(_pluginPath);

    _systemVersionNumber = versionNumberFromString(platform::Device::currentDevice()->systemVersion());
    _bundleVersionNumber = versionNumberFromString(
        platform::Bundle::mainBundle()->objectForInfoDictionaryKey("CFBundleVersion").stringValue());
    _iOSDeviceModel = deviceModelForPlatform(SysUtils::getDevicePlatform());
}

int LMHelper::versionNumberFromString(const std::string& version) {
    std::string digits;
    for (char c : version)
        if (c != '.') digits += c;
    int number = platform::Value(digits).intValue();
    // Pads two-part versions to the scale of three-part ones: "6.1" becomes 61 and then 610, which
    // compares correctly with 613 from "6.1.3".
    if (number < 100) number *= 10;
    return number;
}

unsigned LMHelper::deviceModelForPlatform(const std::string& platform) {
    // The names are compared without regard to case, hence the lower-case literals.
    if (strcasecmp(platform.c_str(), "ipad1,1") == 0) return 0;
    if (strcasecmp(platform.c_str(), "ipad2,1") == 0) return 1;
    if (strcasecmp(platform.c_str(), "ipad3,1") == 0) return 2;
    return 0;
}

}  // namespace browser

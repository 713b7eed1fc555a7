#pragma once
// Paths of the data-file updates beneath the update manager's cache folder, and the signed request to the
// release server (its clock state kept in the update manager). Every path is "" while the cache folder
// is unset.
#include <string>

#include "platform/foundation/URLRequest.h"

namespace browser {

class VersionsUtil {
public:
    // "<cache>/upgrade_dir", created with intermediate folders when asked for.
    static std::string upgradeDirPath();
    static std::string versionsInfoFilePath();
    static std::string versionsInfoServerFilePath();
    // The downloaded file of an x-type: named by the lower-case MD5 of the x-type.
    static std::string featureFilePathForType(const std::string& xType);
    static void removeFeatureFileForType(const std::string& xType);

    // Stores now as the manager's client time and signs with it and the manager's offset.
    static platform::URLRequest generateRequestForXType(const std::string& xType);
    static std::string getXSStr();
};

}  // namespace browser

#include "browser/webvideo/LMVideoDownloadDataManager.h"

#include "platform/foundation/Singletons.h"

namespace browser {

std::shared_ptr<LMVideoDownloadDataManager> LMVideoDownloadDataManager::sharedInstance() {
    return platform::Singletons::get<LMVideoDownloadDataManager>();
}

}  // namespace browser

#include "browser/webvideo/LMVideoDownloadManager.h"

#include "platform/foundation/Singletons.h"

namespace browser {

std::shared_ptr<LMVideoDownloadManager> LMVideoDownloadManager::sharedInstance() {
    return platform::Singletons::get<LMVideoDownloadManager>();
}

}  // namespace browser

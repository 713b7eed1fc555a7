#include "browser/shell/CacheManager.h"

#include "platform/foundation/Singletons.h"

namespace browser {

std::shared_ptr<CacheManager> CacheManager::sharedInstance() {
    return platform::Singletons::get<CacheManager>();
}

}  // namespace browser

#include "browser/webvideo/LMPlayVideoEngine.h"

#include "platform/foundation/Singletons.h"

namespace browser {

std::shared_ptr<LMPlayVideoEngine> LMPlayVideoEngine::sharedInstance() {
    return platform::Singletons::get<LMPlayVideoEngine>();
}

}  // namespace browser

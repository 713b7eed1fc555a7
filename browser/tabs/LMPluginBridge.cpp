#include "browser/tabs/LMPluginBridge.h"

#include "platform/foundation/Singletons.h"

namespace browser {

std::shared_ptr<LMPluginBridge> LMPluginBridge::sharedInstance() {
    return platform::Singletons::get<LMPluginBridge>();
}

}  // namespace browser

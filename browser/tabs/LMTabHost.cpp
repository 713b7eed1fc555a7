#include "browser/tabs/LMTabHost.h"

#include "platform/foundation/Singletons.h"

namespace browser {

std::shared_ptr<LMTabHost> LMTabHost::sharedInstance() { return platform::Singletons::get<LMTabHost>(); }

}  // namespace browser

#include "browser/tabs/LMViewHost.h"

#include "platform/foundation/Singletons.h"

namespace browser {

std::shared_ptr<LMViewHost> LMViewHost::sharedInstance() { return platform::Singletons::get<LMViewHost>(); }

}  // namespace browser

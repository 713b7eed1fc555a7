#include "vexo/member/VXIPUser.h"

#include "platform/foundation/Singletons.h"

namespace vexo {

std::shared_ptr<VXIPUser> VXIPUser::sharedVXIPUser() { return platform::Singletons::get<VXIPUser>(); }

}  // namespace vexo

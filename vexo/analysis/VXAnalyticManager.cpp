#include "vexo/analysis/VXAnalyticManager.h"

#include "vexo/foundation/VXLog.h"

namespace vexo {

namespace {
constexpr uint32_t kLogArea = 0x4000;
}

void VXAnalyticManager::start() { VXLOG(kLogArea, "analytics start\n"); }

void VXAnalyticManager::beginLogPageView(const std::string& page) {
    VXLOG(kLogArea, "begin page view:%@\n", page);
}

void VXAnalyticManager::endLogPageView(const std::string& page) {
    VXLOG(kLogArea, "end page view:%@\n", page);
}

}  // namespace vexo

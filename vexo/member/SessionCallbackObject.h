#pragma once
// What the cloud worker hands back for one command: its result code and the data it produced (a node
// list for refreshes, adds and removes; the space figures for a space refresh).
#include <cstdint>
#include <memory>

#include "vexo/member/VXIPCloudSpace.h"
#include "vexo/member/VXIPRemoteNode.h"

namespace vexo {

struct SessionCallbackObject {
    std::int32_t nCallbackResult = 0;
    std::shared_ptr<VXIPNodeList> nodes;  // commands 1, 4, 5
    std::shared_ptr<VXIPCloudSpace> space;  // command 2
};

}  // namespace vexo

#pragma once
// The member's cloud space figures, in the server's own units.
#include <cstdint>

namespace vexo {

struct VXIPCloudSpace {
    std::uint32_t total = 0;
    std::uint32_t used = 0;
};

}  // namespace vexo

// Feeds arbitrary bytes to the member servers' block reader and to the cloud reply parser: every block
// handed out lies inside the bytes, and numbers are kept only at their width.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "p2p/net/servers/MemberFraming.h"
#include "p2p/net/servers/UserSession.h"

namespace {
void check(bool condition) {
    if (!condition) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t covered = 0;
    bool whole = ForEachMemberBlock(data, size, [&](uint16_t, const uint8_t* value, uint16_t length) {
        check(value >= data && value + length <= data + size);
        covered += 4 + length;
    });
    check(!whole || covered == size);

    std::vector<CBlockData> blocks;
    if (ParseCloudReplyBlocks(data, size, blocks)) {
        for (const auto& block : blocks) {
            if (block.type == BLOCK_TYPE_SHORT) check(block.value.size() == 2);
            if (block.type == BLOCK_TYPE_INT) check(block.value.size() == 4);
            if (block.type == BLOCK_TYPE_INT64) check(block.value.size() == 8);
        }
    }
    return 0;
}

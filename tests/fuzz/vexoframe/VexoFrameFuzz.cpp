// Feeds arbitrary bytes to the frame test as a received stream, and wraps them as a payload: no crash,
// every answer within bounds, and a built frame always unwraps to its payload.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "p2p/net/VexoFrame.h"

namespace {
void check(bool condition) {
    if (!condition) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > VEXO_FRAME_MAX) return 0;
    uint32_t n = static_cast<uint32_t>(size);
    for (bool handshake : {false, true}) {
        std::vector<uint8_t> stream(data, data + size);
        VexoFrameInfo info;
        int rc = TestVexoFrame(stream.data(), n, handshake, &info);
        check(rc >= VEXO_FRAME_TOO_LARGE && rc <= VEXO_FRAME_OK);
        if (rc != VEXO_FRAME_OK) continue;
        check(info.pad <= 15 && info.headerLength == 17 + info.pad);
        check(info.frameLength >= info.headerLength && info.frameLength <= VEXO_FRAME_MAX);
        if (info.frameLength <= n) check(UnwrapVexoFrame(stream.data(), n, info) == 1);
        else check(UnwrapVexoFrame(stream.data(), n, info) == 0);
    }
    // The input as a payload, with keys and pad taken from its first bytes.
    uint32_t k0 = 0, k1 = 0, r = 0;
    if (size >= 12) {
        memcpy(&k0, data, 4);
        memcpy(&k1, data + 4, 4);
        memcpy(&r, data + 8, 4);
    }
    auto frame = BuildVexoFrame(data, n, k0, k1, r, size >= 15 ? data : nullptr);
    check(!frame.empty());
    VexoFrameInfo info;
    // Only a payload that is a message (its length word matching) or a 68-byte handshake decodes alone.
    bool handshake = size == VEXO_HANDSHAKE_LENGTH;
    bool message = size >= 4 && (uint32_t{data[0]} << 24 | uint32_t{data[1]} << 16 | uint32_t{data[2]} << 8 |
                                 data[3]) == n - 4;
    if (handshake || message) {
        check(TestVexoFrame(frame.data(), static_cast<uint32_t>(frame.size()), handshake, &info) == VEXO_FRAME_OK);
        check(info.frameLength == frame.size());
        check(UnwrapVexoFrame(frame.data(), static_cast<uint32_t>(frame.size()), info) == 1);
        check(memcmp(frame.data() + info.headerLength, data, size) == 0);
    }
    return 0;
}

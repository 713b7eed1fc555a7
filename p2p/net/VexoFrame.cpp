#include "p2p/net/VexoFrame.h"

#include <algorithm>
#include <cstring>

#include "p2p/core/NetServices.h"
#include "p2p/net/Scramble.h"

namespace {

constexpr uint32_t kLayer = 100;  // bytes each layer covers at most

uint32_t load32le(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint32_t load32be(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           static_cast<uint32_t>(p[3]);
}
void store32le(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Undoes both layers over the first `extent` bytes of a frame into plain[0 .. extent - 8) (the bytes from
// offset 8 on) and answers the inner key k1. extent must lie on a word boundary or be the frame's whole
// length, so that no layer ends in a partial word the sender encoded as a whole one.
uint32_t decodeHeader(const uint8_t* bytes, uint32_t extent, uint8_t plain[kLayer]) {
    uint8_t outer[kLayer + 4];
    uint32_t m1 = std::min(extent - 4, kLayer);
    CScramble::ScrambleBuffer(bytes + 4, outer, m1, load32le(bytes));
    // Bytes 104 to 107 carry only the inner layer.
    if (extent > 104) memcpy(outer + m1, bytes + 104, std::min(extent - 104, 4u));
    uint32_t k1 = load32le(outer);
    CScramble::ScrambleBuffer(outer + 4, plain, std::min(extent - 8, kLayer), k1);
    return k1;
}

}  // namespace

std::vector<uint8_t> BuildVexoFrame(const uint8_t* payload, uint32_t length, uint32_t k0, uint32_t k1, uint32_t r,
                                    const uint8_t* padBytes) {
    if ((length > 0 && !payload) || length > VEXO_FRAME_MAX - VEXO_FRAME_HEADER_MIN - 15) return {};
    uint32_t pad = r % 16;
    uint32_t total = length + pad + VEXO_FRAME_HEADER_MIN;
    if (total <= 107 && total % 4 != 0) {
        uint32_t m = total % 4;
        pad = pad <= m ? pad + 4 - m : pad - m;
        total = length + pad + VEXO_FRAME_HEADER_MIN;
    }
    if (total > VEXO_FRAME_MAX) return {};
    std::vector<uint8_t> frame(total, 0);
    uint8_t* p = frame.data();
    store32le(p, k0);
    store32le(p + 4, k1);
    p[8] = static_cast<uint8_t>(pad);
    if (padBytes && pad > 0) memcpy(p + 9, padBytes, pad);
    store32le(p + 9 + pad, k0);
    store32le(p + 13 + pad, k1);
    if (length > 0) memcpy(p + 17 + pad, payload, length);
    CScramble::UnscrambleBuffer(p + 8, p + 8, std::min(total - 8, kLayer), k1);
    CScramble::UnscrambleBuffer(p + 4, p + 4, std::min(total - 4, kLayer), k0);
    return frame;
}

std::vector<uint8_t> BuildVexoFrame(const uint8_t* payload, uint32_t length) {
    uint32_t k0 = GetRandom() & 0x7FFFFFFFu;
    uint32_t k1 = GetRandom() & 0x7FFFFFFFu;
    uint32_t r = GetRandom() & 0x7FFFFFFFu;
    uint8_t pad[16];
    for (uint32_t i = 0; i < sizeof pad; i += 4) store32le(pad + i, GetRandom());
    return BuildVexoFrame(payload, length, k0, k1, r, pad);
}

int TestVexoFrame(const uint8_t* bytes, uint32_t available, bool handshake, VexoFrameInfo* info) {
    if (!bytes || available < 21) return VEXO_FRAME_SHORT;
    // Decode whole words only: a partial last word would be decoded by the tail rule and come out wrong.
    uint32_t extent = std::min(available & ~3u, VEXO_FRAME_SCRAMBLED_END);
    uint8_t plain[kLayer];
    uint32_t k1 = decodeHeader(bytes, extent, plain);
    uint32_t pad = plain[0];
    if (pad > 15) return VEXO_FRAME_NONE;
    if (extent < pad + 17) return VEXO_FRAME_SHORT;
    if (load32le(plain + pad + 1) != load32le(bytes) || load32le(plain + pad + 5) != k1) return VEXO_FRAME_NONE;
    uint64_t total;
    if (handshake) {
        total = VEXO_FRAME_HEADER_MIN + pad + VEXO_HANDSHAKE_LENGTH;
    } else {
        if (extent < pad + 21) return VEXO_FRAME_SHORT;
        total = uint64_t{21} + pad + load32be(plain + pad + 9);
    }
    if (total > VEXO_FRAME_MAX) return VEXO_FRAME_TOO_LARGE;
    if (info) {
        info->pad = pad;
        info->headerLength = VEXO_FRAME_HEADER_MIN + pad;
        info->frameLength = static_cast<uint32_t>(total);
    }
    return VEXO_FRAME_OK;
}

int UnwrapVexoFrame(uint8_t* bytes, uint32_t available, const VexoFrameInfo& info) {
    uint32_t total = info.frameLength;
    if (!bytes || total > available || total > VEXO_FRAME_MAX || total < VEXO_FRAME_HEADER_MIN + info.pad ||
        info.headerLength != VEXO_FRAME_HEADER_MIN + info.pad)
        return 0;
    uint8_t plain[kLayer];
    uint32_t extent = std::min(total, VEXO_FRAME_SCRAMBLED_END);
    uint32_t k1 = decodeHeader(bytes, extent, plain);
    if (plain[0] != info.pad || load32le(plain + info.pad + 1) != load32le(bytes) ||
        load32le(plain + info.pad + 5) != k1)
        return 0;
    store32le(bytes + 4, k1);
    memcpy(bytes + 8, plain, std::min(total - 8, kLayer));
    return 1;
}

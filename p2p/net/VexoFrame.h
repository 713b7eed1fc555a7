#pragma once

// The own protocol's frame: two keys, a random pad, copies of both keys and the payload (one internal
// message or a 68-byte handshake), with the first 108 bytes obscured by two layers of the variant A
// transform. Layout (keys little-endian):
//   0  k0          plain
//   4  k1          outer layer (key k0, bytes 4 .. 4 + min(total - 4, 100))
//   8  P (0..15)   inner layer too (key k1, bytes 8 .. 8 + min(total - 8, 100))
//   9  P pad bytes
//   9+P  k0, 13+P  k1, 17+P payload
// Frames of at most 107 bytes have a length divisible by 4, so a whole frame's layers never end in a
// partial word.

#include <cstdint>
#include <vector>

constexpr uint32_t VEXO_FRAME_MAX = 512000;
constexpr uint32_t VEXO_FRAME_HEADER_MIN = 17;
constexpr uint32_t VEXO_HANDSHAKE_LENGTH = 68;
// Bytes beyond this offset travel unchanged.
constexpr uint32_t VEXO_FRAME_SCRAMBLED_END = 108;

// Results of TestVexoFrame.
enum VexoFrameTest {
    VEXO_FRAME_TOO_LARGE = -2,  // a frame whose header announces more than VEXO_FRAME_MAX bytes
    VEXO_FRAME_SHORT = -1,      // not enough bytes yet to decide
    VEXO_FRAME_NONE = 0,        // not a frame: the key copies do not match
    VEXO_FRAME_OK = 1,
};

struct VexoFrameInfo {
    uint32_t pad = 0;           // P
    uint32_t headerLength = 0;  // 17 + P: where the payload starts
    uint32_t frameLength = 0;   // the whole frame
};

// A new frame around the payload with fresh random keys and pad; empty when the frame would exceed
// VEXO_FRAME_MAX.
std::vector<uint8_t> BuildVexoFrame(const uint8_t* payload, uint32_t length);
// The same with given keys, pad draw r (P = r mod 16 before the length adjustment) and pad bytes (at
// least 15 of them, or null for zeros).
std::vector<uint8_t> BuildVexoFrame(const uint8_t* payload, uint32_t length, uint32_t k0, uint32_t k1, uint32_t r,
                                    const uint8_t* padBytes);

// Tests whether a frame starts at bytes (available bytes present) and, when it does, where it ends.
// handshake: the frame is expected to carry a 68-byte handshake (its length is then 85 + P); otherwise
// the payload is an internal message whose big-endian length word gives the frame's length. Nothing is
// written; the header is read from whole words only, so a partial word at the end of what arrived never
// misleads it.
int TestVexoFrame(const uint8_t* bytes, uint32_t available, bool handshake, VexoFrameInfo* info);

// Decodes a whole frame in place (info.frameLength bytes must be present, as TestVexoFrame reported):
// afterwards the plain payload is at bytes + info.headerLength, info.frameLength - info.headerLength
// bytes long. 1 on success, 0 when the bytes are not that frame.
int UnwrapVexoFrame(uint8_t* bytes, uint32_t available, const VexoFrameInfo& info);

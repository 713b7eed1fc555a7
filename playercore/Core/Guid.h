#pragma once
// 16-byte node identifiers and the identifiers of the player graph's five nodes.
#include <cstdint>
#include <cstring>

namespace ios_vexo_player {

struct _GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(_GUID) == 16);

inline bool operator==(const _GUID& a, const _GUID& b) { return std::memcmp(&a, &b, sizeof(_GUID)) == 0; }
inline bool operator!=(const _GUID& a, const _GUID& b) { return !(a == b); }
// Orders identifiers by all 16 bytes.
struct GuidLess {
    bool operator()(const _GUID& a, const _GUID& b) const { return std::memcmp(&a, &b, sizeof(_GUID)) < 0; }
};

// Stored bytes 20 E5 9A C7 39 5D 38 45 93 48 02 25 AD D5 B7 7C (little-endian fields).
inline constexpr _GUID CLSID_FFmpegDemuxer = {0xC79AE520, 0x5D39, 0x4538, {0x93, 0x48, 0x02, 0x25, 0xAD, 0xD5, 0xB7, 0x7C}};
inline constexpr _GUID CLSID_FFmpegVideoDecoder = {0x72656645, 0x6120, 0x4B88, {0x9B, 0x87, 0x2E, 0x3C, 0x7A, 0xD3, 0xCC, 0x87}};
inline constexpr _GUID CLSID_FFmpegAudioDecoder = {0x3A279E94, 0x5F93, 0x447D, {0xAB, 0xDA, 0xF6, 0xB7, 0x75, 0xCB, 0xC4, 0x68}};
inline constexpr _GUID CLSID_VideoRenderer = {0x7E9F54D8, 0x33CC, 0x4B6F, {0xAA, 0x52, 0x75, 0x29, 0xD2, 0x84, 0x0D, 0x39}};
inline constexpr _GUID CLSID_AudioRenderer = {0x095265A2, 0x2416, 0x41B4, {0xB7, 0x02, 0xE2, 0x79, 0xF7, 0x77, 0x14, 0x33}};

}  // namespace ios_vexo_player

#pragma once
// The record every sample pool lends out; copied by value between a pool slot and a node.
#include <cstdint>

namespace ios_vexo_player {

struct MemRingSlot;

enum {
    SAMPLE_PACKET = 1,
    SAMPLE_AUDIO = 2,
    SAMPLE_PICTURE = 3,
    SAMPLE_UNSET = 4,
};

struct CMediaSample {
    int32_t kind = SAMPLE_UNSET;
    uint8_t* payload = nullptr;
    uint8_t* cursor = nullptr;
    int32_t bufferSize = 0;
    int32_t dataLength = 0;
    int64_t timeStamp = -1;
    int64_t syncStart = -1;
    void* streamFacts = nullptr;
    // Packet samples: the stream's codec context; picture samples: the CFrame.
    void* codecContext = nullptr;
    int32_t preroll = 0;
    int32_t discontinuity = 0;
    MemRingSlot* ringSlot = nullptr;
};

}  // namespace ios_vexo_player

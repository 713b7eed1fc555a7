#pragma once
// Stream facts the demuxer keeps and hands to the decoders with every packet sample.
#include <cstdint>

namespace ios_vexo_player {

struct VideoStreamFacts {
    int32_t width = 0;
    int32_t height = 0;
    int32_t codecId = 0;
    int32_t bitRate = 0;
    // Container duration in microseconds.
    int64_t duration = 0;
    // Stream duration in stream ticks.
    int64_t streamDuration = 0;
    double frameRate = 0;
    // Seconds per tick.
    double timeBase = 0;
};

// One audio track. The sample format and channel count are those of the PCM the audio decoder delivers
// (signed 16-bit, one channel for a mono stream, else two).
struct AudioTrackFacts {
    int32_t sampleRate = 0;
    int32_t codecId = 0;
    int32_t channels = 0;
    int32_t frameSize = 0;
    int32_t bitRate = 0;
    int32_t sampleFormat = 0;
    double timeBase = 0;
    int32_t timeBaseNum = 0;
    int32_t timeBaseDen = 0;
};

// The PCM the audio decoder delivers: signed 16-bit interleaved (the media library's format number 1).
inline constexpr int32_t kPcmSampleFormat = 1;
// Channel count delivered for a stream of `streamChannels` channels.
inline int32_t OutputChannelsFor(int32_t streamChannels) { return streamChannels == 1 ? 1 : 2; }

}  // namespace ios_vexo_player

#pragma once
// A local audio file decoded whole into interleaved 16-bit stereo PCM at 44.1 kHz, for players of short
// sounds.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct DecodedAudio {
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;
    std::vector<std::int16_t> samples;  // interleaved
    std::size_t frames() const { return samples.size() / kChannels; }

    // nullopt, with a reason, when the file cannot be opened or decoded, or decodes to more than
    // `maxSeconds`.
    static std::optional<DecodedAudio> decodeFile(const std::string& pathOrFileURL, std::string* error = nullptr,
                                                  double maxSeconds = 1800);
};

}  // namespace platform

#pragma once
// The format of the current audio track as the demuxer reports it and the audio renderer takes it.

namespace ios_vexo_player {

class IAudioRenderer;
class IFFmpegDemuxer;

struct AudioFormat {
    int sampleFormat = 0;
    int channels = 0;
    double sampleRate = 0;
    double timeBase = 0;

    // The format of the demuxer's current audio track.
    static AudioFormat Of(IFFmpegDemuxer& demuxer);
    // Hands the format to the renderer: 0, or the answer of the first value the renderer refused (the
    // later ones are not handed on).
    int ApplyTo(IAudioRenderer& renderer) const;
};

}  // namespace ios_vexo_player

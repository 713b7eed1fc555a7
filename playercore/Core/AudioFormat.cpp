/*
 * Copies the current track's four audio values from demuxer to renderer through a plain struct.
 */
#include "playercore/Core/AudioFormat.h"

#include "playercore/Core/PlayerInterfaces.h"

namespace ios_vexo_player {

// A value the demuxer leaves unwritten keeps its default of 0.
AudioFormat AudioFormat::Of(IFFmpegDemuxer& demuxer) {
    AudioFormat format;
    demuxer.GetAudioSampleFormat(&format.sampleFormat);
    demuxer.GetAudioChannels(&format.channels);
    demuxer.GetAudioSampleRate(&format.sampleRate);
    demuxer.GetAudioTimeBase(&format.timeBase);
    return format;
}

int AudioFormat::ApplyTo(IAudioRenderer& renderer) const {
    if (int result = renderer.SetAudioSampleFormat(sampleFormat)) return result;
    if (int result = renderer.SetAudioChannels(channels)) return result;
    // The renderer takes whole hertz, so a fraction is cut off: 44100.5 becomes 44100.
    if (int result = renderer.SetAudioSampleRate(static_cast<int>(sampleRate))) return result;
    return renderer.SetAudioTimeBase(timeBase);
}

}  // namespace ios_vexo_player

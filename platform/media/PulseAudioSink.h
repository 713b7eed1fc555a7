#pragma once
// The speakers: an audio sink on the sound server's simple API (PulseAudio, or PipeWire speaking its
// protocol). The unit's own format is played as it is; the volume scales samples before they go out. A
// server that is gone (at open or in the middle of playing) turns the sink silent, with one log line;
// nothing fails.
#include <atomic>
#include <memory>
#include <string>

#include "platform/media/AudioOutputUnit.h"

typedef struct pa_simple pa_simple;

namespace platform {

class PulseAudioSink : public AudioSink {
public:
    // `server` empty: the default server (PULSE_SERVER, then the user's runtime folder).
    explicit PulseAudioSink(std::string applicationName = "kesu", std::string server = {});
    ~PulseAudioSink() override;

    bool open(const AudioStreamBasicDescription& format) override;
    void write(const void* bytes, std::size_t length) override;
    void close() override;
    // The time from now until the last byte written is heard (0 when silent).
    double latency() const override { return _latency.load(); }
    bool hasDeviceBuffer() const override { return true; }

    // Whether a stream is open on a server now.
    bool isConnected() const { return _stream != nullptr; }
    // Scales what is played (0..1); the platform's system volume by default.
    void setVolume(float volume) { _volume = volume < 0 ? 0 : volume > 1 ? 1 : volume; }
    float volume() const { return _volume; }

    // Whether a sound server answers (opens and closes a short stream).
    static bool isServerReachable(const std::string& server = {});

private:
    void lost(const char* what, int error);

    std::string _name, _server;
    pa_simple* _stream = nullptr;
    AudioStreamBasicDescription _format{};
    std::atomic<double> _latency{0};
    std::atomic<float> _volume{1};
    bool _warned = false;
};

// The sink for sound on the speakers: a sound-server sink when a server answered the first ask of the
// process, else none (silence), said once in the log.
std::shared_ptr<AudioSink> makeDeviceAudioSink(const std::string& server = {});

// From now on every new output unit (the player core's, the audio player's) plays on the speakers:
// AudioOutputUnit::create() takes a fresh device sink (see AudioOutputUnit::setDefaultSinkFactory).
void useSpeakersForAudioOutput();

}  // namespace platform

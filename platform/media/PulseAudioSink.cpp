/*
 * Plays PCM sound through PulseAudio's simple API. open translates the stream format and connects,
 * write applies the volume, sends the samples and records the latency, and close plays out what is
 * queued. When connecting or writing fails, lost drops the stream, and with _stream null later
 * writes return at once, so the caller carries on without sound. The functions at the end probe
 * for a server and offer this sink to the audio output.
 */
#include "platform/media/PulseAudioSink.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/base/Log.h"
#include "platform/media/AudioSession.h"

namespace platform {

namespace {

// The device buffer the server keeps filled: long enough not to break up on a busy machine, short
// enough for sound to follow a seek or a pause quickly.
constexpr double kTargetBufferSeconds = 0.1;

const log::Logger& logger() {
    static const log::Logger l("audio");
    return l;
}

// Returns false for layouts without a case here, such as 24-bit integers, and for rates or channel
// counts PulseAudio rejects.
bool sampleSpecFor(const AudioStreamBasicDescription& f, pa_sample_spec& spec) {
    bool isFloat = (f.mFormatFlags & kAudioFormatFlagIsFloat) != 0;
    if (isFloat && (f.mBitsPerChannel == 32 || f.mBitsPerChannel == 64))
        spec.format = PA_SAMPLE_FLOAT32LE;  // 64-bit floats are narrowed on the way
    else if (!isFloat && f.mBitsPerChannel == 16)
        spec.format = PA_SAMPLE_S16LE;
    else if (!isFloat && f.mBitsPerChannel == 32)
        spec.format = PA_SAMPLE_S32LE;
    else if (!isFloat && f.mBitsPerChannel == 8)
        spec.format = PA_SAMPLE_U8;
    else
        return false;
    spec.rate = static_cast<std::uint32_t>(f.mSampleRate);
    spec.channels = static_cast<std::uint8_t>(f.mChannelsPerFrame);
    return pa_sample_spec_valid(&spec) != 0;
}

// Scales the samples by `gain` into `out`, in the server's format.
void scaled(const AudioStreamBasicDescription& f, const void* bytes, std::size_t length, float gain,
            std::vector<std::uint8_t>& out) {
    bool isFloat = (f.mFormatFlags & kAudioFormatFlagIsFloat) != 0;
    if (isFloat && f.mBitsPerChannel == 64) {
        // Eight bytes go in and four come out per sample: 4096 bytes hold 512 samples and become
        // 2048.
        std::size_t n = length / 8;
        out.resize(n * 4);
        const auto* in = static_cast<const double*>(bytes);
        auto* o = reinterpret_cast<float*>(out.data());
        for (std::size_t i = 0; i < n; ++i) o[i] = static_cast<float>(in[i]) * gain;
        return;
    }
    // The caller's bytes are const, so the gain is applied to a copy.
    out.assign(static_cast<const std::uint8_t*>(bytes), static_cast<const std::uint8_t*>(bytes) + length);
    if (gain >= 1) return;
    if (isFloat) {
        auto* o = reinterpret_cast<float*>(out.data());
        for (std::size_t i = 0; i < length / 4; ++i) o[i] *= gain;
    } else if (f.mBitsPerChannel == 16) {
        auto* o = reinterpret_cast<std::int16_t*>(out.data());
        for (std::size_t i = 0; i < length / 2; ++i) o[i] = static_cast<std::int16_t>(o[i] * gain);
    } else if (f.mBitsPerChannel == 32) {
        auto* o = reinterpret_cast<std::int32_t*>(out.data());
        // Computed in double because a float's 24-bit mantissa cannot hold every 32-bit sample.
        for (std::size_t i = 0; i < length / 4; ++i) o[i] = static_cast<std::int32_t>(o[i] * static_cast<double>(gain));
    } else {
        // Unsigned 8-bit sound is silent at 128, so the distance from there is scaled: 228 at gain
        // 0.5 becomes 178. Scaling the byte itself would shift the silence level.
        for (auto& b : out) b = static_cast<std::uint8_t>(128 + (static_cast<int>(b) - 128) * gain);
    }
}

}  // namespace

PulseAudioSink::PulseAudioSink(std::string applicationName, std::string server)
    : _name(std::move(applicationName)), _server(std::move(server)) {}

PulseAudioSink::~PulseAudioSink() { close(); }

bool PulseAudioSink::open(const AudioStreamBasicDescription& format) {
    // Reopening first plays out the old stream, so this can block.
    close();
    pa_sample_spec spec{};
    if (!sampleSpecFor(format, spec)) {
        logger().warn("sound server: the stream format cannot be played; the sound is silent");
        return false;
    }
    _format = format;
    pa_buffer_attr attr;
    // The value -1 leaves a field to the server's default; only the target length is chosen here.
    // For 44100 Hz 16-bit stereo, 0.1 seconds is 4410 frames or 17640 bytes.
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(kTargetBufferSeconds * 1e6), &spec));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    int error = 0;
    _stream = pa_simple_new(_server.empty() ? nullptr : _server.c_str(), _name.c_str(), PA_STREAM_PLAYBACK,
                            nullptr, "playback", &spec, nullptr, &attr, &error);
    if (!_stream) {
        lost("cannot connect", error);
        return false;
    }
    // A successful connection re-arms the warning, so a later break is logged again, while
    // repeated failures in between are logged once.
    _warned = false;
    return true;
}

// Frees the stream without draining, since the connection is missing or broken. Clearing _stream
// is what makes the sink silent, and the latency goes to 0 because nothing is queued any more.
void PulseAudioSink::lost(const char* what, int error) {
    if (_stream) {
        pa_simple_free(_stream);
        _stream = nullptr;
    }
    _latency = 0;
    if (_warned) return;
    _warned = true;
    logger().warn("sound server: {} ({}); the sound goes on silent", what, pa_strerror(error));
}

void PulseAudioSink::write(const void* bytes, std::size_t length) {
    if (!_stream || length == 0) return;
    std::vector<std::uint8_t> out;
    // The stream's own volume and the system volume multiply: 0.5 and 0.5 give a gain of 0.25.
    scaled(_format, bytes, length, _volume.load() * SystemVolume::volume(), out);
    int error = 0;
    // Blocks while the server's buffer is full, which paces the caller. The size is that of the
    // converted data, which is half of length for 64-bit floats.
    if (pa_simple_write(_stream, out.data(), out.size(), &error) < 0) {
        lost("the stream broke", error);
        return;
    }
    pa_usec_t usec = pa_simple_get_latency(_stream, &error);
    // PulseAudio reports failure as -1; the last known latency then stays. Microseconds become
    // seconds.
    if (usec != static_cast<pa_usec_t>(-1)) _latency = static_cast<double>(usec) / 1e6;
}

void PulseAudioSink::close() {
    if (!_stream) return;
    int error = 0;
    // Waits until the queued sound has been played, so closing or destroying the sink can take a
    // moment. Freeing alone would cut off the end.
    pa_simple_drain(_stream, &error);
    pa_simple_free(_stream);
    _stream = nullptr;
    _latency = 0;
}

// Tests by opening a real playback stream in a common format and freeing it again without writing
// any sound.
bool PulseAudioSink::isServerReachable(const std::string& server) {
    pa_sample_spec spec{PA_SAMPLE_S16LE, 44100, 2};
    int error = 0;
    pa_simple* probe = pa_simple_new(server.empty() ? nullptr : server.c_str(), "kesu", PA_STREAM_PLAYBACK,
                                     nullptr, "probe", &spec, nullptr, nullptr, &error);
    if (!probe) return false;
    pa_simple_free(probe);
    return true;
}

std::shared_ptr<AudioSink> makeDeviceAudioSink(const std::string& server) {
    // Asked once per process: a server that is not there at start is not looked for again, and one
    // that goes away later turns its streams silent.
    static std::mutex mutex;
    static std::map<std::string, bool> reachable;
    bool present;
    {
        // Held during the probe too, so threads asking at the same time wait for one answer and do
        // not each connect.
        std::lock_guard l(mutex);
        auto it = reachable.find(server);
        if (it == reachable.end()) {
            it = reachable.emplace(server, PulseAudioSink::isServerReachable(server)).first;
            if (!it->second) logger().info("sound server: none answers; sound is not played");
        }
        present = it->second;
    }
    // A null result tells the caller that there is no device to play on.
    return present ? std::make_shared<PulseAudioSink>("kesu", server) : nullptr;
}

void useSpeakersForAudioOutput() {
    // This only registers the factory; the server is first contacted when a sink is asked for.
    AudioOutputUnit::setDefaultSinkFactory([] { return makeDeviceAudioSink(); });
}

}  // namespace platform

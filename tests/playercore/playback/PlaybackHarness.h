#pragma once
// Drives the player core through its function interface on real media made by ffmpeg: records the client
// events, keeps presented pictures in a memory renderer and the PCM an audio output pulled.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "playercore/Core/AudioOutput.h"
#include "playercore/Core/LocalPlaybackNodes.h"
#include "playercore/Core/NodeFactory.h"
#include "playercore/Core/PictureRenderer.h"
#include "playercore/Core/PlayerSettings.h"
#include "playercore/VexoPlayerAPI.h"

namespace playback_test {

using namespace ios_vexo_player;

// A temporary folder of fixtures, removed by its owner.
class FixtureFolder {
public:
    FixtureFolder() {
        char name[] = "/tmp/vexo-playback-XXXXXX";
        if (mkdtemp(name)) m_path = name;
    }
    ~FixtureFolder() {
        if (!m_path.empty()) std::system(("rm -rf '" + m_path + "'").c_str());
    }
    std::string Path(const std::string& name) const { return m_path + "/" + name; }
    // Runs ffmpeg with `arguments` writing `name`; the path, or empty when ffmpeg failed.
    std::string Make(const std::string& name, const std::string& arguments) const {
        const std::string out = Path(name);
        const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments + " '" + out + "'";
        return std::system(command.c_str()) == 0 ? out : std::string();
    }

private:
    std::string m_path;
};

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The digests of `ffmpeg -f framemd5` for the first video stream of `file`.
inline std::vector<std::string> FfmpegFrameDigests(const FixtureFolder& folder, const std::string& file) {
    const std::string out = folder.Path("frames.md5");
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + file +
                                "' -map 0:v:0 -fps_mode passthrough -f framemd5 '" + out + "'";
    std::vector<std::string> digests;
    if (std::system(command.c_str()) != 0) return digests;
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t comma = line.rfind(',');
        std::string digest = line.substr(comma + 1);
        digest.erase(0, digest.find_first_not_of(' '));
        digests.push_back(digest);
    }
    return digests;
}

// Signed 16-bit PCM that ffmpeg decodes from the first audio stream of `file`.
inline std::vector<uint8_t> FfmpegPcm(const FixtureFolder& folder, const std::string& file, int channels) {
    const std::string out = folder.Path("audio.pcm");
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + file +
                                "' -map 0:a:0 -ac " + std::to_string(channels) + " -f s16le '" + out + "'";
    if (std::system(command.c_str()) != 0) return {};
    return ReadFile(out);
}

// Zero crossings per second of the first channel of interleaved 16-bit PCM, halved: the frequency of a sine.
inline double SineFrequency(const std::vector<uint8_t>& pcm, size_t from, size_t frames, int channels, int rate) {
    const auto* samples = reinterpret_cast<const int16_t*>(pcm.data());
    const size_t total = pcm.size() / 2 / static_cast<size_t>(channels);
    if (from + frames > total) frames = total > from ? total - from : 0;
    int crossings = 0;
    for (size_t i = from + 1; i < from + frames; ++i) {
        const int16_t a = samples[(i - 1) * static_cast<size_t>(channels)];
        const int16_t b = samples[i * static_cast<size_t>(channels)];
        crossings += (a < 0) != (b < 0);
    }
    return frames ? crossings / 2.0 / (static_cast<double>(frames) / rate) : 0;
}

// Milliseconds of a clock that runs `speed` times faster than the monotonic clock.
inline long long FastClock(int speed) {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() * speed;
}

class PlayerHarness {
public:
    static constexpr int kSpeed = 20;
    static constexpr int kWaitMs = 20000;

    // Renderers that do not follow the clock (followClock 0) hand everything on as soon as decoded.
    explicit PlayerHarness(int followClock = 0) {
        PlayerSettings settings;
        settings.clockSource = [] { return FastClock(kSpeed); };
        settings.renderersFollowClock = followClock;
        SetPlayerSettings(settings);
        RegisterLocalPlaybackNodes();
        m_created = VexoPlayerCreate("", 5.1f, 0);
        for (int id = 0; id < 20; ++id) {
            m_slots[id] = {this, id};
            VexoPlayerRegisterCallback(id, &PlayerHarness::OnEvent, &m_slots[id], 0);
        }
    }

    ~PlayerHarness() {
        if (m_output) m_output->Stop();
        VexoPlayerDestroy();
        SetPlayerSettings(PlayerSettings());
        CNodeFactory::UnregisterAll();
    }

    int Created() const { return m_created; }

    std::vector<int> Events() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    int CountOf(int id) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(std::count(m_events.begin(), m_events.end(), id));
    }
    intptr_t LastData(int id) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastData[id];
    }
    // Waits until event `id` has been raised `times` times.
    bool WaitFor(int id, int times = 1, int timeoutMs = kWaitMs) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            return std::count(m_events.begin(), m_events.end(), id) >= times;
        });
    }
    // The distinct events in order of first appearance, render events left out.
    std::vector<int> Sequence() {
        std::vector<int> sequence;
        for (int id : Events()) {
            if (id == PLAYER_EVENT_RENDER_FRAME) continue;
            if (std::find(sequence.begin(), sequence.end(), id) == sequence.end()) sequence.push_back(id);
        }
        return sequence;
    }

    // Opens `file`, waits for the load and (when `play`) starts playback; false when the load failed.
    bool Load(const std::string& file, bool play = true, double start = 0) {
        if (VexoPlayerOpen(file.c_str(), start, 0) != 0) return false;
        if (!WaitFor(PLAYER_EVENT_LOAD_FINISHED)) return false;
        if (play) VexoPlayerPlay();
        return true;
    }
    bool PlayToEnd(const std::string& file) { return Load(file) && WaitFor(PLAYER_EVENT_PLAYBACK_FINISHED); }
    bool CloseMedia() {
        const int before = CountOf(PLAYER_EVENT_UNLOAD_FINISHED);
        VexoPlayerClose();
        const bool closed = WaitFor(PLAYER_EVENT_UNLOAD_FINISHED, before + 1);
        if (m_output) m_output->Stop();
        return closed;
    }

    CMemoryPictureRenderer& Pictures() { return m_pictures; }
    std::vector<uint8_t> Pcm() {
        std::lock_guard<std::mutex> lock(m_pcmMutex);
        return m_pcm;
    }
    size_t PcmSize() {
        std::lock_guard<std::mutex> lock(m_pcmMutex);
        return m_pcm.size();
    }
    AudioOutputFormat AudioFormat() const { return m_format; }
    // The PCM bytes the output had recorded when the last audio track switch was reported: everything
    // before is the old track, everything after silence while the switch paused playback, then the new
    // track. npos before any switch.
    size_t SwitchMark() {
        std::lock_guard<std::mutex> lock(m_pcmMutex);
        return m_switchMark;
    }
    // The byte offset of the first recorded 16-bit sample at or after byte `from` that is not near silence
    // (the output pulls silence while the player is loaded but not playing); npos when none yet.
    size_t FirstSound(size_t from) {
        std::lock_guard<std::mutex> lock(m_pcmMutex);
        for (size_t i = from & ~size_t(1); i + 2 <= m_pcm.size(); i += 2) {
            int16_t value;
            std::memcpy(&value, &m_pcm[i], 2);
            if (std::abs(value) > kSoundLevel) return i;
        }
        return std::string::npos;
    }
    // True when `bytes` bytes have been recorded from the first sound at or after `from` on.
    bool HasSound(size_t from, size_t bytes) {
        const size_t start = FirstSound(from);
        return start != std::string::npos && PcmSize() >= start + bytes;
    }

private:
    struct Slot {
        PlayerHarness* harness;
        int id;
    };

    static void OnEvent(void* userData, intptr_t data) {
        auto* slot = static_cast<Slot*>(userData);
        slot->harness->Handle(slot->id, data);
    }

    void Handle(int id, intptr_t data) {
        if (id == PLAYER_EVENT_RENDER_FRAME) m_pictures.PresentPicture(reinterpret_cast<const AVFrame*>(data));
        if (id == PLAYER_EVENT_SWITCH_AUDIO_TRACK) {
            // Raised on the switching thread after the old track's PCM was dropped, never from a pull.
            std::lock_guard<std::mutex> pull(m_pullMutex);
            std::lock_guard<std::mutex> lock(m_pcmMutex);
            m_switchMark = m_pcm.size();
        }
        if (id == PLAYER_EVENT_CREATE_AUDIO_SERVICE) StartAudio();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.push_back(id);
            m_lastData[id] = data;
        }
        m_changed.notify_all();
    }

    // What a client does on the create-audio-service event: an output in the core's PCM format.
    void StartAudio() {
        int channels = 0;
        double rate = 0;
        VexoPlayerGetParameter(PLAYER_PARAM_AUDIO_CHANNELS, &channels);
        VexoPlayerGetParameter(PLAYER_PARAM_AUDIO_SAMPLE_RATE, &rate);
        m_format = AudioOutputFormat{static_cast<int>(rate), channels, 16};
        if (m_output) m_output->Stop();
        m_output = std::make_unique<CPullAudioOutput>(1024, [] { return FastClock(kSpeed); });
        m_output->Open(m_format, [this](uint8_t* buffer, int length) {
            // A pull is filled and recorded as one step, so a mark taken at an event never falls between
            // sound the core handed out and its recording.
            std::lock_guard<std::mutex> pull(m_pullMutex);
            int32_t bytes = length;
            VexoPlayerAudioService(AUDIO_SERVICE_FILL_BUFFER, 0, 0, reinterpret_cast<intptr_t>(buffer), &bytes);
            std::lock_guard<std::mutex> lock(m_pcmMutex);
            m_pcm.insert(m_pcm.end(), buffer, buffer + length);
        });
        m_output->Start();
    }

    int m_created = -1;
    Slot m_slots[20];
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_events;
    intptr_t m_lastData[20] = {};
    CMemoryPictureRenderer m_pictures;
    std::unique_ptr<CPullAudioOutput> m_output;
    AudioOutputFormat m_format;
    static constexpr int kSoundLevel = 1000;
    std::mutex m_pullMutex;
    std::mutex m_pcmMutex;
    std::vector<uint8_t> m_pcm;
    size_t m_switchMark = std::string::npos;
};

}  // namespace playback_test

// Plays a media file headless through the player core's function interface and exits when playback has
// finished. Writes the MD5 of each presented picture ("time-stamp md5" per line) and a WAV of the PCM the
// audio output pulled.
//
// usage: playercore_headless FILE MD5_OUT WAV_OUT [--realtime] [--no-digest]
//   --realtime   the renderers follow the reference clock (default: they hand everything on at once and
//                the audio output pulls twenty times faster than real time)
//   --no-digest  count presented pictures without hashing them (throughput runs)
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "playercore/Core/AudioOutput.h"
#include "playercore/Core/LocalPlaybackNodes.h"
#include "playercore/Core/PictureRenderer.h"
#include "playercore/Core/PlayerSettings.h"
#include "playercore/VexoPlayerAPI.h"

extern "C" {
#include <libavutil/frame.h>
}

using namespace ios_vexo_player;

namespace {

struct Session {
    std::mutex mutex;
    std::condition_variable changed;
    bool loaded = false;
    bool finished = false;
    bool unloaded = false;
    int error = 0;
    bool digest = true;
    long long pictures = 0;
    CMemoryPictureRenderer renderer;
    CPullAudioOutput* output = nullptr;
    AudioOutputFormat format;
    std::vector<uint8_t> pcm;
    int speed = 20;
};

Session g_session;

long long PaceClock() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() * g_session.speed;
}

void Signal(bool Session::*flag) {
    {
        std::lock_guard<std::mutex> lock(g_session.mutex);
        g_session.*flag = true;
    }
    g_session.changed.notify_all();
}

void OnRender(void*, intptr_t picture) {
    if (g_session.digest) PresentToPictureRenderer(&g_session.renderer, picture);
    std::lock_guard<std::mutex> lock(g_session.mutex);
    ++g_session.pictures;
}

void OnCreateAudio(void*, intptr_t) {
    int channels = 0;
    double rate = 0;
    VexoPlayerGetParameter(PLAYER_PARAM_AUDIO_CHANNELS, &channels);
    VexoPlayerGetParameter(PLAYER_PARAM_AUDIO_SAMPLE_RATE, &rate);
    g_session.format = AudioOutputFormat{static_cast<int>(rate), channels, 16};
    g_session.output->SetSink([](const uint8_t* data, int length) {
        std::lock_guard<std::mutex> lock(g_session.mutex);
        g_session.pcm.insert(g_session.pcm.end(), data, data + length);
    });
    g_session.output->Open(g_session.format, [](uint8_t* buffer, int length) {
        int32_t bytes = length;
        VexoPlayerAudioService(AUDIO_SERVICE_FILL_BUFFER, 0, 0, reinterpret_cast<intptr_t>(buffer), &bytes);
    });
    g_session.output->Start();
}

void OnError(void*, intptr_t code) {
    {
        std::lock_guard<std::mutex> lock(g_session.mutex);
        g_session.error = static_cast<int>(code);
    }
    g_session.changed.notify_all();
}

bool WaitFor(bool Session::*flag) {
    std::unique_lock<std::mutex> lock(g_session.mutex);
    g_session.changed.wait(lock, [&] { return g_session.*flag || g_session.error != 0; });
    return g_session.*flag;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s FILE MD5_OUT WAV_OUT [--realtime] [--no-digest]\n", argv[0]);
        return 2;
    }
    bool realtime = false;
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "--realtime") == 0) realtime = true;
        if (std::strcmp(argv[i], "--no-digest") == 0) g_session.digest = false;
    }
    if (realtime) g_session.speed = 1;
    PlayerSettings settings;
    settings.clockSource = &PaceClock;
    settings.renderersFollowClock = realtime ? 1 : 0;
    SetPlayerSettings(settings);
    RegisterLocalPlaybackNodes();
    CPullAudioOutput output(1024, &PaceClock);
    g_session.output = &output;
    if (VexoPlayerCreate("", 5.1f, 0) != 0) {
        std::fprintf(stderr, "the player core could not be created\n");
        return 1;
    }
    VexoPlayerRegisterCallback(PLAYER_EVENT_RENDER_FRAME, &OnRender, nullptr, 0);
    VexoPlayerRegisterCallback(PLAYER_EVENT_CREATE_AUDIO_SERVICE, &OnCreateAudio, nullptr, 0);
    VexoPlayerRegisterCallback(PLAYER_EVENT_ERROR, &OnError, nullptr, 0);
    VexoPlayerRegisterCallback(PLAYER_EVENT_LOAD_FINISHED, [](void*, intptr_t) { Signal(&Session::loaded); }, nullptr, 0);
    VexoPlayerRegisterCallback(PLAYER_EVENT_PLAYBACK_FINISHED, [](void*, intptr_t) { Signal(&Session::finished); },
                               nullptr, 0);
    VexoPlayerRegisterCallback(PLAYER_EVENT_UNLOAD_FINISHED, [](void*, intptr_t) { Signal(&Session::unloaded); },
                               nullptr, 0);

    int status = 0;
    VexoPlayerOpen(argv[1], 0, 0);
    if (WaitFor(&Session::loaded)) {
        VexoPlayerPlay();
        if (!WaitFor(&Session::finished)) status = 1;
    } else {
        status = 1;
    }
    VexoPlayerClose();
    {
        std::unique_lock<std::mutex> lock(g_session.mutex);
        g_session.changed.wait(lock, [] { return g_session.unloaded; });
    }
    output.Stop();
    VexoPlayerDestroy();
    if (g_session.error != 0) std::fprintf(stderr, "load failed with error %d\n", g_session.error);

    FILE* digests = std::fopen(argv[2], "w");
    if (digests) {
        const std::vector<std::string> md5 = g_session.renderer.Digests();
        const std::vector<int64_t> pts = g_session.renderer.TimeStamps();
        for (size_t i = 0; i < md5.size(); ++i) std::fprintf(digests, "%lld %s\n", static_cast<long long>(pts[i]), md5[i].c_str());
        std::fclose(digests);
    } else {
        status = 1;
    }
    AudioOutputFormat format = g_session.format;
    if (format.sampleRate <= 0) format = AudioOutputFormat{44100, 2, 16};
    if (!WriteWavFile(argv[3], format, g_session.pcm)) status = 1;
    std::fprintf(stderr, "presented %lld pictures, pulled %zu bytes of PCM\n", g_session.pictures, g_session.pcm.size());
    return status;
}

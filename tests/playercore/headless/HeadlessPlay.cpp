// Plays a media file headless through the player core's function interface and exits when playback has
// finished. Writes the MD5 of each presented picture ("time-stamp md5" per line) and a WAV of the PCM the
// audio output pulled.
//
// usage: playercore_headless FILE|URL MD5_OUT WAV_OUT [--realtime] [--no-digest] [--seek SECONDS]
//                            [--first-picture]
//   --realtime       the renderers follow the reference clock (default: they hand everything on at once
//                    and the audio output pulls twenty times faster than real time)
//   --no-digest      count presented pictures without hashing them (throughput runs)
//   --seek SECONDS   seek there once after the first picture
//   --first-picture  close as soon as the first picture was presented and print the time it took
// An "http://" URL is opened as network media: the log on standard error shows the waits for data, the
// buffering progress, the resumptions and the announced jumps.
#include <chrono>
#include <cstdlib>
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

// Plays one media through the core's C-style calls and turns its callbacks into flags in one
// global session. The main thread registers the callbacks, opens the media and then sleeps on one
// condition variable until the flag for each next step is set. Pictures go to the picture renderer
// for hashing, and PCM pulled by the audio output collects in the session. Both are written out
// after the media is unloaded and the core destroyed. The mutex guards the flags, the error, the
// picture count and the PCM while callbacks may still run.
struct Session {
    std::mutex mutex;
    std::condition_variable changed;
    bool loaded = false;
    bool finished = false;
    bool unloaded = false;
    // Zero means no error; another value also ends the waits in WaitFor.
    int error = 0;
    bool digest = true;
    long long pictures = 0;
    CMemoryPictureRenderer renderer;
    // Not owned: it points at a local of main, set before the core is created because
    // OnCreateAudio uses it unchecked.
    CPullAudioOutput* output = nullptr;
    AudioOutputFormat format;
    std::vector<uint8_t> pcm;
    int speed = 20;
    bool firstPicture = false;
    std::chrono::steady_clock::time_point opened;
};

Session g_session;

// Scales the whole steady-clock reading, so at speed 20 a real 50 ms counts as 1000 ms. The speed
// has to be settled before the first reading, since changing it later would make the time jump.
// The core and the audio output share this clock.
long long PaceClock() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() * g_session.speed;
}

// The flag is set under the mutex so that a waiter cannot miss the wake-up between testing its
// condition and going to sleep.
void Signal(bool Session::*flag) {
    {
        std::lock_guard<std::mutex> lock(g_session.mutex);
        g_session.*flag = true;
    }
    g_session.changed.notify_all();
}

long long MillisecondsSinceOpen() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now() - g_session.opened).count();
}

void OnRender(void*, intptr_t picture) {
    // Hashing happens before the lock is taken, so it does not hold up the other callbacks.
    if (g_session.digest) PresentToPictureRenderer(&g_session.renderer, picture);
    {
        std::lock_guard<std::mutex> lock(g_session.mutex);
        // Later pictures are counted and leave here; just the first one sets the flag and wakes
        // main.
        if (++g_session.pictures != 1) return;
        g_session.firstPicture = true;
    }
    std::fprintf(stderr, "[%6lld ms] first picture presented\n", MillisecondsSinceOpen());
    g_session.changed.notify_all();
}

// One handler serves several events: each registration passes the event number as the user
// pointer, which arrives here as name. What data points to depends on the event.
void OnNetworkEvent(void* name, intptr_t data) {
    const auto event = reinterpret_cast<intptr_t>(name);
    const long long at = MillisecondsSinceOpen();
    switch (event) {
        case PLAYER_EVENT_WAIT_NETWORK_DATA: std::fprintf(stderr, "[%6lld ms] waiting for network data\n", at); break;
        case PLAYER_EVENT_BUFFERING_PROGRESS:
            // The progress is a fraction held in a double: 0.25 prints as 25 %.
            std::fprintf(stderr, "[%6lld ms] buffering %.0f %%\n", at, *reinterpret_cast<const double*>(data) * 100);
            break;
        case PLAYER_EVENT_RESUME_FROM_WAIT: std::fprintf(stderr, "[%6lld ms] resumed\n", at); break;
        case PLAYER_EVENT_SEEK_POSITION:
            std::fprintf(stderr, "[%6lld ms] jump announced to byte %lld\n", at,
                         static_cast<long long>(*reinterpret_cast<const int64_t*>(data)));
            break;
        // Here data is an output: the handler answers the core by writing a value through it.
        case PLAYER_EVENT_DOWNLOAD_SPEED: *reinterpret_cast<int32_t*>(data) = 100; break;
        default: break;
    }
}

void OnCreateAudio(void*, intptr_t) {
    int channels = 0;
    double rate = 0;
    VexoPlayerGetParameter(PLAYER_PARAM_AUDIO_CHANNELS, &channels);
    VexoPlayerGetParameter(PLAYER_PARAM_AUDIO_SAMPLE_RATE, &rate);
    // The format is kept beyond this call because main needs it for the WAV header.
    g_session.format = AudioOutputFormat{static_cast<int>(rate), channels, 16};
    // The sink is in place before the output starts, so the first PCM pulled is kept too.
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

// Blocks without a time limit until the flag or an error is set. Flags are not cleared again, so
// waiting for something that already happened returns at once. If both are set, the flag wins and
// the result is true.
bool WaitFor(bool Session::*flag) {
    std::unique_lock<std::mutex> lock(g_session.mutex);
    g_session.changed.wait(lock, [&] { return g_session.*flag || g_session.error != 0; });
    return g_session.*flag;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: %s FILE|URL MD5_OUT WAV_OUT [--realtime] [--no-digest] [--seek SECONDS] "
                     "[--first-picture]\n",
                     argv[0]);
        return 2;
    }
    bool realtime = false;
    bool firstPictureOnly = false;
    // Negative means no seek was asked for, which keeps "--seek 0" usable as a jump to the start.
    double seekTo = -1;
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "--realtime") == 0) realtime = true;
        if (std::strcmp(argv[i], "--no-digest") == 0) g_session.digest = false;
        if (std::strcmp(argv[i], "--first-picture") == 0) firstPictureOnly = true;
        // The increment consumes the value, so it is not read as an option; a trailing --seek
        // without a value is ignored.
        if (std::strcmp(argv[i], "--seek") == 0 && i + 1 < argc) seekTo = std::atof(argv[++i]);
    }
    const bool remote = std::strncmp(argv[1], "http://", 7) == 0;
    if (realtime) g_session.speed = 1;
    PlayerSettings settings;
    settings.clockSource = &PaceClock;
    settings.renderersFollowClock = realtime ? 1 : 0;
    SetPlayerSettings(settings);
    RegisterLocalPlaybackNodes();
    // Declared in main so that it outlives the core, whose callbacks reach it through the session.
    CPullAudioOutput output(1024, &PaceClock);
    g_session.output = &output;
    if (VexoPlayerCreate("", 5.1f, 0) != 0) {
        std::fprintf(stderr, "the player core could not be created\n");
        return 1;
    }
    // All callbacks are registered before the open: a load or error event missed here would leave
    // WaitFor sleeping forever.
    VexoPlayerRegisterCallback(PLAYER_EVENT_RENDER_FRAME, &OnRender, nullptr, 0);
    VexoPlayerRegisterCallback(PLAYER_EVENT_CREATE_AUDIO_SERVICE, &OnCreateAudio, nullptr, 0);
    VexoPlayerRegisterCallback(PLAYER_EVENT_ERROR, &OnError, nullptr, 0);
    VexoPlayerRegisterCallback(PLAYER_EVENT_LOAD_FINISHED, [](void*, intptr_t) { Signal(&Session::loaded); }, nullptr, 0);
    VexoPlayerRegisterCallback(PLAYER_EVENT_PLAYBACK_FINISHED, [](void*, intptr_t) { Signal(&Session::finished); },
                               nullptr, 0);
    VexoPlayerRegisterCallback(PLAYER_EVENT_UNLOAD_FINISHED, [](void*, intptr_t) { Signal(&Session::unloaded); },
                               nullptr, 0);

    for (int event : {PLAYER_EVENT_WAIT_NETWORK_DATA, PLAYER_EVENT_BUFFERING_PROGRESS, PLAYER_EVENT_RESUME_FROM_WAIT,
                      PLAYER_EVENT_SEEK_POSITION, PLAYER_EVENT_DOWNLOAD_SPEED}) {
        VexoPlayerRegisterCallback(event, &OnNetworkEvent, reinterpret_cast<void*>(static_cast<intptr_t>(event)), 0);
    }

    int status = 0;
    // Set before the open, since callbacks measure their log times from it.
    g_session.opened = std::chrono::steady_clock::now();
    VexoPlayerOpen(argv[1], 0, remote ? 1 : 0);
    if (WaitFor(&Session::loaded)) {
        std::fprintf(stderr, "[%6lld ms] loaded\n", MillisecondsSinceOpen());
        VexoPlayerPlay();
        if (firstPictureOnly || seekTo >= 0) {
            // The seek has to wait for this picture; an error meanwhile skips both the seek and
            // the wait for the end.
            if (!WaitFor(&Session::firstPicture)) status = 1;
            if (seekTo >= 0 && status == 0) {
                std::fprintf(stderr, "[%6lld ms] seeking to %.1f s\n", MillisecondsSinceOpen(), seekTo);
                VexoPlayerSeek(seekTo);
            }
        }
        // With --first-picture the end is not awaited, so a seek given as well is issued and the
        // media closed straight after.
        if (!firstPictureOnly && status == 0 && !WaitFor(&Session::finished)) status = 1;
        if (status == 0) std::fprintf(stderr, "[%6lld ms] finished\n", MillisecondsSinceOpen());
    } else {
        status = 1;
    }
    VexoPlayerClose();
    {
        std::unique_lock<std::mutex> lock(g_session.mutex);
        // WaitFor would not do here: after a failed load the error is already set and would end
        // the wait before the unload is done.
        g_session.changed.wait(lock, [] { return g_session.unloaded; });
    }
    // The output's fill callback calls into the core, so pulling stops before the core is
    // destroyed.
    output.Stop();
    VexoPlayerDestroy();
    if (g_session.error != 0) std::fprintf(stderr, "load failed with error %d\n", g_session.error);

    FILE* digests = std::fopen(argv[2], "w");
    if (digests) {
        const std::vector<std::string> md5 = g_session.renderer.Digests();
        const std::vector<int64_t> pts = g_session.renderer.TimeStamps();
        // Digests and time stamps are paired by index, so the renderer must return them in the
        // same order and number.
        for (size_t i = 0; i < md5.size(); ++i) std::fprintf(digests, "%lld %s\n", static_cast<long long>(pts[i]), md5[i].c_str());
        std::fclose(digests);
    } else {
        status = 1;
    }
    AudioOutputFormat format = g_session.format;
    // Without a usable sample rate, for instance when the rate query left its 0, the WAV still
    // gets a valid format.
    if (format.sampleRate <= 0) format = AudioOutputFormat{44100, 2, 16};
    if (!WriteWavFile(argv[3], format, g_session.pcm)) status = 1;
    std::fprintf(stderr, "presented %lld pictures, pulled %zu bytes of PCM\n", g_session.pictures, g_session.pcm.size());
    return status;
}

// Plays a movie file through the video component's player core as its player screen does (real-time
// renderers, sound through the core's audio output unit to the sound server) and exits when playback has
// finished. Prints how long after the open the first picture was handed to the view.
//
// usage: kesu-play-component FILE
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

#include "playercore/Core/LocalPlaybackNodes.h"
#include "platform/media/AudioOutputUnit.h"
#include "platform/media/PulseAudioSink.h"
#include "playercore/VexoPlayerAPI.h"
#include "vexo/player/VXCoreAudio.h"

namespace {

struct Session {
    std::mutex mutex;
    std::condition_variable changed;
    bool loaded = false, finished = false, unloaded = false, pictured = false;
    int error = 0;
    std::chrono::steady_clock::time_point opened;
    std::unique_ptr<vexo::VXCoreAudio> audio;
};

Session session;

void mark(bool Session::*flag) {
    {
        std::lock_guard<std::mutex> lock(session.mutex);
        session.*flag = true;
    }
    session.changed.notify_all();
}

bool waitFor(bool Session::*flag) {
    std::unique_lock<std::mutex> lock(session.mutex);
    session.changed.wait(lock, [&] { return session.*flag || session.error != 0; });
    return session.*flag;
}

void onRender(void*, intptr_t) {
    {
        std::lock_guard<std::mutex> lock(session.mutex);
        if (session.pictured) return;
        session.pictured = true;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - session.opened).count();
    std::printf("kesu-play-component: first picture after %.3f s\n", seconds);
    std::fflush(stdout);
}

// As the player screen: the core's sound goes out through an audio output unit it fills.
void onCreateAudio(void*, intptr_t) {
    VexoPlayerAudioService(AUDIO_SERVICE_OUTPUT, 0, 0, 0, nullptr);
    session.audio = std::make_unique<vexo::VXCoreAudio>();
    session.audio->start();
}

void onError(void*, intptr_t code) {
    {
        std::lock_guard<std::mutex> lock(session.mutex);
        session.error = static_cast<int>(code);
    }
    session.changed.notify_all();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kesu-play-component FILE\n");
        return 2;
    }
    // Sound goes to the sound server, as in the program's window.
    platform::AudioOutputUnit::setDefaultSinkFactory([] { return platform::makeDeviceAudioSink(); });
    ios_vexo_player::RegisterLocalPlaybackNodes();
    if (VexoPlayerCreate("", 6.1f, 0) != 0) {
        std::fprintf(stderr, "the player core could not be created\n");
        return 1;
    }
    VexoPlayerRegisterCallback(PLAYER_EVENT_RENDER_FRAME, &onRender, nullptr, 0);
    VexoPlayerRegisterCallback(PLAYER_EVENT_CREATE_AUDIO_SERVICE, &onCreateAudio, nullptr, 0);
    VexoPlayerRegisterCallback(PLAYER_EVENT_ERROR, &onError, nullptr, 0);
    VexoPlayerRegisterCallback(PLAYER_EVENT_LOAD_FINISHED, [](void*, intptr_t) { mark(&Session::loaded); }, nullptr, 0);
    VexoPlayerRegisterCallback(PLAYER_EVENT_PLAYBACK_FINISHED, [](void*, intptr_t) { mark(&Session::finished); },
                               nullptr, 0);
    VexoPlayerRegisterCallback(PLAYER_EVENT_UNLOAD_FINISHED, [](void*, intptr_t) { mark(&Session::unloaded); },
                               nullptr, 0);
    session.opened = std::chrono::steady_clock::now();
    int status = 0;
    VexoPlayerOpen(argv[1], 0, 0);
    if (waitFor(&Session::loaded)) {
        VexoPlayerPlay();
        if (!waitFor(&Session::finished)) status = 1;
    } else {
        status = 1;
    }
    VexoPlayerClose();
    {
        std::unique_lock<std::mutex> lock(session.mutex);
        session.changed.wait(lock, [] { return session.unloaded; });
    }
    if (session.audio) {
        VexoPlayerAudioService(AUDIO_SERVICE_OUTPUT, 1, 0, 0, nullptr);
        session.audio->stop();
        session.audio.reset();
    }
    VexoPlayerDestroy();
    if (session.error != 0) std::fprintf(stderr, "kesu-play-component: error %d\n", session.error);
    return status;
}

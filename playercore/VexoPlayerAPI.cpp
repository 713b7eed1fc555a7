#include "playercore/VexoPlayerAPI.h"


#include <atomic>
#include <cstdio>
#include <mutex>

#include "playercore/Core/ESRenderer.h"
#include "playercore/Core/PlayerSettings.h"
#include "playercore/Core/VexoPlayer.h"

using ios_vexo_player::CVexoPlayer;

namespace ios_vexo_player {
namespace {

std::mutex g_lifeLock;
std::atomic<CVexoPlayer*> g_player{nullptr};

std::mutex g_rendererLock;
ESRenderer* g_renderer = nullptr;
ESRendererMaker g_makeES2;
ESRendererMaker g_makeES1;

}  // namespace

CVexoPlayer* VexoPlayerInstance() { return g_player.load(); }

void SetRendererMakers(ESRendererMaker es2, ESRendererMaker es1) {
    std::lock_guard<std::mutex> lock(g_rendererLock);
    g_makeES2 = std::move(es2);
    g_makeES1 = std::move(es1);
}

}  // namespace ios_vexo_player

extern "C" {

int32_t VexoPlayerCreate(const char*, float systemVersion, int32_t deviceClass) {
    std::lock_guard<std::mutex> lock(ios_vexo_player::g_lifeLock);
    if (ios_vexo_player::g_player.load()) return 0;
    int error = 0;
    auto* player = new (std::nothrow) CVexoPlayer(&error, ios_vexo_player::GetPlayerSettings().clockSource);
    if (!player) return -1;
    if (error != 0) {
        delete player;
        return -1;
    }
    ios_vexo_player::g_player.store(player);
    player->Init(systemVersion, deviceClass);
    return 0;
}

int32_t VexoPlayerDestroy() {
    std::lock_guard<std::mutex> lock(ios_vexo_player::g_lifeLock);
    // Cleared first: hooks that reach the player through the global see none while it shuts down.
    CVexoPlayer* player = ios_vexo_player::g_player.exchange(nullptr);
    delete player;
    return 0;
}

#define WITH_PLAYER(call)                                             \
    CVexoPlayer* player = ios_vexo_player::g_player.load();           \
    if (!player) return -1;                                           \
    return player->call

int32_t VexoPlayerOpen(const char* url, double startSeconds, char remote) { WITH_PLAYER(Open(url, startSeconds, remote)); }
int32_t VexoPlayerClose() { WITH_PLAYER(Close()); }
int32_t VexoPlayerPlay() { WITH_PLAYER(Play()); }
int32_t VexoPlayerPause() { WITH_PLAYER(Pause()); }
int32_t VexoPlayerSeek(double seconds) { WITH_PLAYER(Seek(seconds)); }
int32_t VexoPlayerStartPreview(const char* url, double position, int32_t) { WITH_PLAYER(StartPreview(url, position, 1)); }
int32_t VexoPlayerStopPreview() { WITH_PLAYER(StopPreview()); }
int32_t VexoPlayerSetParameter(int32_t id, void* value) { WITH_PLAYER(SetParameter(id, value)); }
int32_t VexoPlayerGetParameter(int32_t id, void* out) { WITH_PLAYER(GetParameter(id, out)); }
int32_t VexoPlayerRegisterCallback(int32_t eventId, VexoPlayerCallback callback, void* userData, intptr_t reserved) {
    WITH_PLAYER(RegisterCallback(eventId, callback, userData, reserved));
}
int32_t VexoPlayerAudioService(int32_t command, int32_t a, int32_t ignored, intptr_t b, int32_t* p) {
    WITH_PLAYER(AudioService(command, a, ignored, b, p));
}
int32_t VexoPlayerSwitchAudioTrack(int32_t index) { WITH_PLAYER(SwitchAudioTrack(index)); }
int32_t VexoPlayerSetOpenGLVersion(int32_t version) { WITH_PLAYER(SetOpenGLVersion(version)); }

#undef WITH_PLAYER

int32_t VexoPlayerGetVersion(int32_t* a, int32_t* b, int32_t* c, int32_t* d) {
    if (!a || !b || !c || !d) return -1;
    *a = 0;
    *b = 0;
    *c = 1;
    *d = 3;
    return 0;
}

ios_vexo_player::ESRenderer* VexoPlayerGetRenderer(bool preferES2) {
    using namespace ios_vexo_player;
    std::lock_guard<std::mutex> lock(g_rendererLock);
    if (g_renderer) return g_renderer;
    if (preferES2 && g_makeES2) {
        if (ESRenderer* renderer = g_makeES2()) {
            g_renderer = renderer;
            std::printf("using opengles2.x\n");
            std::fflush(stdout);
            return g_renderer;
        }
    }
    if (g_makeES1) g_renderer = g_makeES1();
    std::printf("using opengles1.x\n");
    std::fflush(stdout);
    return g_renderer;
}

}  // extern "C"

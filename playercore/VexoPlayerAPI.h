#pragma once
// The player core's flat function interface over one process-wide player object. Every function that
// needs the player object answers -1 while it does not exist.
#include <cstdint>

#include "playercore/Core/PlayerTypes.h"

namespace ios_vexo_player {
class ESRenderer;
}

extern "C" {

int32_t VexoPlayerCreate(const char* path, float systemVersion, int32_t deviceClass);
int32_t VexoPlayerDestroy();
int32_t VexoPlayerOpen(const char* url, double startSeconds, char remote);
int32_t VexoPlayerClose();
int32_t VexoPlayerPlay();
// Returns after the graph has handled the pause.
int32_t VexoPlayerPause();
int32_t VexoPlayerSeek(double seconds);
int32_t VexoPlayerStartPreview(const char* url, double position, int32_t frameCount);
int32_t VexoPlayerStopPreview();
int32_t VexoPlayerSetParameter(int32_t id, void* value);
int32_t VexoPlayerGetParameter(int32_t id, void* out);
int32_t VexoPlayerRegisterCallback(int32_t eventId, VexoPlayerCallback callback, void* userData, intptr_t reserved);
// Command 0 fills the buffer at address `b` with *p bytes of decoded audio; command 2 sets the audio
// output's stopped flag to `a`.
int32_t VexoPlayerAudioService(int32_t command, int32_t a, int32_t ignored, intptr_t b, int32_t* p);
int32_t VexoPlayerSwitchAudioTrack(int32_t index);
int32_t VexoPlayerSetOpenGLVersion(int32_t version);
// Writes the core's version 0.0.1.3; -1 without writing when any pointer is null. Needs no player object.
int32_t VexoPlayerGetVersion(int32_t* a, int32_t* b, int32_t* c, int32_t* d);
// The process-wide renderer, made once (ES2 when preferred and its set-up succeeds, else ES1).
ios_vexo_player::ESRenderer* VexoPlayerGetRenderer(bool preferES2);

}

namespace ios_vexo_player {

class CVexoPlayer;
// The process-wide player object, or null.
CVexoPlayer* VexoPlayerInstance();

}  // namespace ios_vexo_player

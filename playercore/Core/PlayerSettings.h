#pragma once
// What a test or a benchmark controls in the player core, set before VexoPlayerCreate: the time source
// of the reference clock and whether the renderers pace themselves by it.
#include "playercore/Core/ReferenceClock.h"

namespace ios_vexo_player {

struct PlayerSettings {
    // Milliseconds of a monotonic source; null means the system's monotonic clock.
    CSystemRefClock::TimeSource clockSource;
    // 0: the renderers hand pictures and sound on as soon as they have them and report no lateness.
    int renderersFollowClock = 1;
};

void SetPlayerSettings(const PlayerSettings& settings);
PlayerSettings GetPlayerSettings();

}  // namespace ios_vexo_player

/*
 * Keeps one process-wide PlayerSettings, copied in and out under a lock, so a reader gets a whole
 * value and later changes do not alter copies already taken.
 */
#include "playercore/Core/PlayerSettings.h"

#include <mutex>

namespace ios_vexo_player {
namespace {

std::mutex g_settingsLock;

PlayerSettings& Stored() {
    static PlayerSettings settings;
    return settings;
}

}  // namespace

void SetPlayerSettings(const PlayerSettings& settings) {
    std::lock_guard<std::mutex> lock(g_settingsLock);
    Stored() = settings;
}

PlayerSettings GetPlayerSettings() {
    std::lock_guard<std::mutex> lock(g_settingsLock);
    return Stored();
}

}  // namespace ios_vexo_player

/*
 * Makes system sounds from files on first use and reuses their ids through a map keyed by path.
 * The map owns the ids: whatever has not been disposed singly is disposed by the destructor.
 */
#include "browser/bridge/KSAudioSrvc.h"

#include "platform/foundation/Singletons.h"

namespace browser {

std::shared_ptr<KSAudioSrvc> KSAudioSrvc::sharedInstance() { return platform::Singletons::get<KSAudioSrvc>(); }

KSAudioSrvc::~KSAudioSrvc() { releaseAllSounds(); }

std::optional<platform::SystemSoundID> KSAudioSrvc::importSound(const std::string& path) {
    if (path.empty()) return std::nullopt;
    auto it = _dict.find(path);
    if (it != _dict.end()) return it->second;
    platform::SystemSoundID id = platform::SystemSound::create(path);
    // An id of 0 means failure and is not cached, so the next call for this path tries again.
    if (id == 0) return std::nullopt;
    _dict[path] = id;
    return id;
}

void KSAudioSrvc::disposeSound(platform::SystemSoundID soundID) {
    for (auto it = _dict.begin(); it != _dict.end(); ++it)
        if (it->second == soundID) {
            // The entry goes before the sound does, so importSound cannot return a disposed id.
            _dict.erase(it);
            break;
        }
    platform::SystemSound::dispose(soundID);
}

bool KSAudioSrvc::play(const std::string& path) {
    std::optional<platform::SystemSoundID> id = importSound(path);
    if (!id) return false;
    platform::SystemSound::play(*id);
    return true;
}

bool KSAudioSrvc::playSysSound(unsigned soundID) {
    platform::SystemSound::alert(soundID);
    return false;
}

void KSAudioSrvc::vibrate() { platform::SystemSound::play(platform::kSystemSoundID_Vibrate); }

void KSAudioSrvc::releaseAllSounds() {
    for (const auto& [path, id] : _dict) platform::SystemSound::dispose(id);
    // Emptied so that the destructor does not dispose the same ids again.
    _dict.clear();
}

}  // namespace browser

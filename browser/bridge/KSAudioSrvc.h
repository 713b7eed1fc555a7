#pragma once
// Sounds for page objects: system sounds made from files, cached by path, and the system's own alert
// sounds and vibration.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/media/SystemSound.h"

namespace browser {

class KSAudioSrvc {
public:
    static std::shared_ptr<KSAudioSrvc> sharedInstance();
    ~KSAudioSrvc();
    // The sound of the file at `path` (cached); nullopt when none can be made from it.
    std::optional<platform::SystemSoundID> importSound(const std::string& path);
    void disposeSound(platform::SystemSoundID soundID);
    bool play(const std::string& path);
    // Plays the system alert sound `soundID`; answers false (the platform gives no outcome).
    bool playSysSound(unsigned soundID);
    void vibrate();
    void releaseAllSounds();
    const std::map<std::string, platform::SystemSoundID>& dict() const { return _dict; }

private:
    std::map<std::string, platform::SystemSoundID> _dict;
};

}  // namespace browser

#pragma once
// System sounds. Nothing is heard here: every play, alert and vibration is recorded as an event, in order,
// so tests and scripted runs can see what the program asked for.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

using SystemSoundID = std::uint32_t;
inline constexpr SystemSoundID kSystemSoundID_Vibrate = 0xFFF;  // 4095

struct SystemSoundEvent {
    enum class Kind { Play, Alert, Vibrate };
    Kind kind = Kind::Play;
    SystemSoundID soundID = 0;
    std::string path;  // of a created sound; empty for the system's own ids
};

class SystemSound {
public:
    // Creates a sound from an audio file; 0 (with an error) when the file is missing or holds no audio.
    static SystemSoundID create(const std::string& path, std::string* error = nullptr);
    static void dispose(SystemSoundID soundID);
    static void play(SystemSoundID soundID);   // kSystemSoundID_Vibrate vibrates
    static void alert(SystemSoundID soundID);  // play, and vibrate where the device can
    static void vibrate() { play(kSystemSoundID_Vibrate); }
    static std::vector<SystemSoundEvent> events();
    static void clearEvents();
};

}  // namespace platform

#pragma once
// The application's audio session (category, active flag, interruptions) and the device's output volume.
#include <memory>
#include <string>

namespace platform {

inline constexpr const char* AVAudioSessionCategoryAmbient = "AVAudioSessionCategoryAmbient";
inline constexpr const char* AVAudioSessionCategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";
inline constexpr const char* AVAudioSessionCategoryPlayback = "AVAudioSessionCategoryPlayback";
inline constexpr const char* AVAudioSessionCategoryRecord = "AVAudioSessionCategoryRecord";
inline constexpr const char* AVAudioSessionCategoryPlayAndRecord = "AVAudioSessionCategoryPlayAndRecord";
inline constexpr const char* AVAudioSessionCategoryAudioProcessing = "AVAudioSessionCategoryAudioProcessing";

// Posted (object: none) with userInfo {"AVAudioSessionInterruptionTypeKey": 1 began / 0 ended}.
inline constexpr const char* AVAudioSessionInterruptionNotification =
    "AVAudioSessionInterruptionNotification";
inline constexpr const char* AVAudioSessionInterruptionTypeKey = "AVAudioSessionInterruptionTypeKey";

class AudioSession {
public:
    static std::shared_ptr<AudioSession> sharedInstance();

    // Unknown category names are refused with an error text; the category stays as it was.
    bool setCategory(const std::string& category, std::string* error = nullptr);
    std::string category() const;
    bool setActive(bool active, std::string* error = nullptr);
    bool isActive() const;
    bool isInterrupted() const;

    // The system's interruptions (a call, an alarm); tests and scripted runs inject them.
    void beginInterruption();
    void endInterruption();

    AudioSession();

private:
    struct State;
    std::shared_ptr<State> _state;
};

// Posted on the main thread after every change of the output volume, with userInfo
// {"AVSystemController_AudioVolumeNotificationParameter": volume}.
inline constexpr const char* SystemVolumeDidChangeNotification =
    "AVSystemController_SystemVolumeDidChangeNotification";
inline constexpr const char* SystemVolumeParameterKey = "AVSystemController_AudioVolumeNotificationParameter";

class SystemVolume {
public:
    static float volume();  // 0 to 1; 0.5 at start
    // Clamps to 0..1; a change posts SystemVolumeDidChangeNotification on the main thread's next pass.
    static void setVolume(float volume);
};

}  // namespace platform

/*
 * Keeps the application's audio session state and the output volume, and tells the rest of the
 * program about changes through the notification center. Session and volume each sit in a shared
 * object behind their own mutex, and notifications go out only after that mutex is released. An
 * interruption makes the session inactive, and setActive cannot make it active again until
 * endInterruption has run.
 */
#include "platform/media/AudioSession.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "platform/base/Value.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"

namespace platform {

struct AudioSession::State {
    mutable std::mutex mutex;
    std::string category = AVAudioSessionCategorySoloAmbient;
    bool active = false;
    bool interrupted = false;
};

AudioSession::AudioSession() : _state(std::make_shared<State>()) {}

std::shared_ptr<AudioSession> AudioSession::sharedInstance() { return Singletons::get<AudioSession>(); }

bool AudioSession::setCategory(const std::string& category, std::string* error) {
    static const std::set<std::string> known = {
        AVAudioSessionCategoryAmbient,       AVAudioSessionCategorySoloAmbient,
        AVAudioSessionCategoryPlayback,      AVAudioSessionCategoryRecord,
        AVAudioSessionCategoryPlayAndRecord, AVAudioSessionCategoryAudioProcessing,
    };
    if (!known.count(category)) {
        if (error) *error = "unknown audio session category \"" + category + "\"";
        return false;
    }
    std::lock_guard l(_state->mutex);
    _state->category = category;
    return true;
}

std::string AudioSession::category() const {
    std::lock_guard l(_state->mutex);
    return _state->category;
}

// While interrupted, only activation is refused; deactivating still succeeds. Together with
// beginInterruption this keeps the rule that active and interrupted are not both true.
bool AudioSession::setActive(bool active, std::string* error) {
    std::lock_guard l(_state->mutex);
    if (active && _state->interrupted) {
        if (error) *error = "the audio session is interrupted";
        return false;
    }
    _state->active = active;
    return true;
}

bool AudioSession::isActive() const {
    std::lock_guard l(_state->mutex);
    return _state->active;
}

bool AudioSession::isInterrupted() const {
    std::lock_guard l(_state->mutex);
    return _state->interrupted;
}

void AudioSession::beginInterruption() {
    {
        std::lock_guard l(_state->mutex);
        // A second begin without an end in between stops here, so observers hear of one
        // interruption once.
        if (_state->interrupted) return;
        _state->interrupted = true;
        _state->active = false;
    }
    // The mutex is free by now: it is not recursive, so an observer calling isActive or setActive
    // from within the post would otherwise lock it twice on one thread.
    NotificationCenter::defaultCenter()->postNotificationName(
        AVAudioSessionInterruptionNotification, nullptr,
        Value::dictionary({{AVAudioSessionInterruptionTypeKey, Value(1)}}));
}

void AudioSession::endInterruption() {
    {
        std::lock_guard l(_state->mutex);
        if (!_state->interrupted) return;
        // The active flag stays false here; playing on takes a new setActive(true).
        _state->interrupted = false;
    }
    NotificationCenter::defaultCenter()->postNotificationName(
        AVAudioSessionInterruptionNotification, nullptr,
        Value::dictionary({{AVAudioSessionInterruptionTypeKey, Value(0)}}));
}

namespace {
struct VolumeState {
    std::mutex mutex;
    float volume = 0.5f;
};
std::shared_ptr<VolumeState> volumeState() { return Singletons::get<VolumeState>(); }
}  // namespace

float SystemVolume::volume() {
    auto s = volumeState();
    std::lock_guard l(s->mutex);
    return s->volume;
}

void SystemVolume::setVolume(float volume) {
    // Clamping comes before the comparison, so asking for 1.5 when the volume is already 1.0 posts
    // nothing.
    volume = std::clamp(volume, 0.0f, 1.0f);
    auto s = volumeState();
    {
        std::lock_guard l(s->mutex);
        if (s->volume == volume) return;
        s->volume = volume;
    }
    // The block holds its own copy of the value, so two quick changes post two notifications, each
    // with its own volume.
    RunLoop::main().post([volume] {
        NotificationCenter::defaultCenter()->postNotificationName(
            SystemVolumeDidChangeNotification, nullptr,
            Value::dictionary({{SystemVolumeParameterKey, Value(static_cast<double>(volume))}}));
    });
}

}  // namespace platform

/*
 * Keeps a table of created sounds and a log of events in one shared record, guarded by its mutex.
 * An id is handed out once the file has been probed. Playing looks the path up and copies it into
 * the event, so a later dispose() leaves past events whole.
 */
#include "platform/media/SystemSound.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/foundation/Singletons.h"
#include "platform/media/MediaProbe.h"

namespace platform {
namespace {

struct Sounds {
    std::mutex mutex;
    SystemSoundID next = 0x1000;  // after the system's own ids
    std::map<SystemSoundID, std::string> created;
    std::vector<SystemSoundEvent> events;
};

std::shared_ptr<Sounds> sounds() { return Singletons::get<Sounds>(); }

void record(SystemSoundEvent::Kind kind, SystemSoundID id) {
    auto s = sounds();
    std::lock_guard l(s->mutex);
    SystemSoundEvent event;
    // The vibration id overrides the caller's kind: an alert() of 0xFFF is logged as Vibrate, not
    // Alert.
    event.kind = id == kSystemSoundID_Vibrate ? SystemSoundEvent::Kind::Vibrate : kind;
    event.soundID = id;
    // An id that was disposed of or never created is still logged, with an empty path.
    auto it = s->created.find(id);
    if (it != s->created.end()) event.path = it->second;
    s->events.push_back(event);
}

}  // namespace

SystemSoundID SystemSound::create(const std::string& path, std::string* error) {
    // Probed before the lock is taken, so reading a file holds up no other caller.
    MediaInfo info = MediaProbe::probe(path, 2.0);
    if (!info.ok || !info.hasAudio) {
        if (error) *error = info.ok ? "no audio in " + path : info.error;
        return 0;
    }
    auto s = sounds();
    std::lock_guard l(s->mutex);
    SystemSoundID id = s->next++;
    s->created[id] = path;
    return id;
}

void SystemSound::dispose(SystemSoundID soundID) {
    auto s = sounds();
    std::lock_guard l(s->mutex);
    s->created.erase(soundID);
}

void SystemSound::play(SystemSoundID soundID) { record(SystemSoundEvent::Kind::Play, soundID); }

void SystemSound::alert(SystemSoundID soundID) { record(SystemSoundEvent::Kind::Alert, soundID); }

std::vector<SystemSoundEvent> SystemSound::events() {
    auto s = sounds();
    std::lock_guard l(s->mutex);
    return s->events;
}

void SystemSound::clearEvents() {
    auto s = sounds();
    std::lock_guard l(s->mutex);
    s->events.clear();
}

}  // namespace platform

/*
 * Fans the analytics calls out to the two sinks and follows the application's activations. start
 * registers the activation observer and then starts both sinks; the resign sequence works out play
 * and run times from dates in the user defaults, sends the closing events through addEvent and
 * then asks for a new record file. FrontState, a process singleton, holds the observer token and
 * the activation count.
 */
#include "vexo/analysis/VXAnalyticManager.h"

#include <cmath>
#include <memory>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/Application.h"
#include "vexo/analysis/GAAnalytics.h"
#include "vexo/analysis/VexoAnalysis.h"

namespace vexo::VXAnalyticManager {

namespace {

// The front's process-wide state (reset with the singletons).
struct FrontState {
    int activations = 0;
    bool observing = false;
    platform::NotificationCenter::Token token = 0;
    // Without the removal, a reset of the singletons would leave the old handler registered, and
    // the next start, finding observing false again, would add a second one.
    ~FrontState() {
        if (token) platform::NotificationCenter::defaultCenter()->removeObserver(token);
    }
};

std::shared_ptr<FrontState> state() { return platform::Singletons::get<FrontState>(); }

// Whole seconds between now and the date stored under key, or -1 when there is none. The absolute
// value keeps -1 unambiguous: a stored date 10 seconds ahead of the clock gives 10.
std::int64_t secondsSince(const char* key) {
    const auto date = platform::UserDefaults::standardUserDefaults()->objectForKey(key).date();
    if (!date) return -1;
    return static_cast<std::int64_t>(
        std::fabs(platform::WallClock::now().timeIntervalSince1970() - date->timeIntervalSince1970()));
}

}  // namespace

void start() {
    auto s = state();
    if (!s->observing) {
        s->observing = true;
        s->token = platform::NotificationCenter::defaultCenter()->addObserver(
            platform::ApplicationDidBecomeActiveNotification, nullptr,
            [](const platform::Notification&) { vExoApplicationDidBecomeActive(); });
    }
    VexoAnalysis::start();
    GAAnalytics::start();
}

void stop() {
    VexoAnalysis::stop();
    GAAnalytics::stop();
}

void suspend() {
    GAAnalytics::suspend();
    VexoAnalysis::suspend();
}

void addEvent(const platform::Value::Dictionary& event) {
    VexoAnalysis::addEvent(event);
    GAAnalytics::addEvent(event);
}

void beginLogPageView(const std::string& page) { VexoAnalysis::beginLogPageView(page); }
void endLogPageView(const std::string& page) { VexoAnalysis::endLogPageView(page); }
void addNewRecordFile() { VexoAnalysis::addNewRecordFile(); }
void deleteOldRecordFile() { VexoAnalysis::deleteOldRecordFile(); }
bool sendOfflineData() { return VexoAnalysis::sendOfflineData(); }
void appTerminal() {}

void vExoApplicationDidBecomeActive() {
    auto s = state();
    // The count is raised after this test, so the first activation sees 0 and is passed over.
    if (s->activations != 0) VexoAnalysis::saveEnterCountForBrowser();
    ++s->activations;
}

void vExoApplicationWillResignActive() {
    platform::NotificationCenter::defaultCenter()->postNotificationName(VXNoti_removeCurrentPlayTimeView);
    const std::int64_t played = secondsSince("beginPlayTime");
    // Without a stored play start neither event is sent; a play of 0 seconds still is.
    if (played >= 0) {
        addEvent({{"playLong", platform::Value(played)}});
        addEvent({{"endTrackCustomEvent", platform::Value("endTrackCustomEvent")}});
    }
    const std::int64_t ran = secondsSince("AppBeginLaunch");
    // Unlike the play time, the run time is sent even without a stored start, as 0.
    addEvent({{"runLong", platform::Value(ran >= 0 ? ran : 0)}});
    addEvent({{"singleHandOperationEnd",
               platform::Value(platform::UserDefaults::standardUserDefaults()->integerForKey("singleHand"))}});
    // Has to follow the events above: it moves the next recorded event to another slot, so an
    // earlier call would split this run's counts over two files.
    addNewRecordFile();
    suspend();
}

}  // namespace vexo::VXAnalyticManager

/*
 * Passes launch data and selected events to the shared tracker and keeps no state of its own.
 * start hands over the account before it sends the launch event and the page view.
 */
#include "vexo/analysis/GAAnalytics.h"

#include "platform/base/Format.h"
#include "platform/foundation/AnalyticsTracker.h"
#include "platform/foundation/UserDefaults.h"
#include "vexo/foundation/VXDevice.h"

namespace vexo::GAAnalytics {

void start() {
    const auto account = platform::UserDefaults::standardUserDefaults()->stringForKey(kAccountKey);
    auto& tracker = platform::AnalyticsTracker::sharedTracker();
    tracker.startTrackerWithAccountID(account.value_or("UA-00000000-1"), 10);
    auto device = VXDeviceEnvironment::current();
    tracker.trackEvent("VexoBrowserAppLaunch",
                       platform::stringWithFormat("%@%@", device->model(), device->systemVersion()), "1.0.0", 99);
    tracker.trackPageview("/BrowserOnlineUserCount");
}

void stop() { platform::AnalyticsTracker::sharedTracker().stopTracker(); }

void suspend() {}

// Looks at the first entry only. Its name serves as both name and value of the variable, the
// event's own value is not passed on, and the three names share index 1.
void addEvent(const platform::Value::Dictionary& event) {
    if (event.empty()) return;
    const std::string& name = event.begin()->first;
    if (name == "playLong" || name == "runLong" || name == "endTrackCustomEvent")
        platform::AnalyticsTracker::sharedTracker().setCustomVariableAtIndex(1, name, name);
}

}  // namespace vexo::GAAnalytics

/*
 * Collects analytics hits in memory, in call order, while the tracker is running. Starting sets
 * the account and opens recording, stopping closes it, and one mutex guards the account, the flag
 * and the list across threads.
 */
#include "platform/foundation/AnalyticsTracker.h"

#include "platform/foundation/Singletons.h"

namespace platform {

AnalyticsTracker& AnalyticsTracker::sharedTracker() { return *Singletons::get<AnalyticsTracker>(); }

void AnalyticsTracker::startTrackerWithAccountID(const std::string& accountId, int) {
    std::lock_guard<std::mutex> guard(_mutex);
    _accountId = accountId;
    _running = true;
}

void AnalyticsTracker::stopTracker() {
    std::lock_guard<std::mutex> guard(_mutex);
    // The account and the hits collected so far stay readable after a stop.
    _running = false;
}

bool AnalyticsTracker::isRunning() const {
    std::lock_guard<std::mutex> guard(_mutex);
    return _running;
}

bool AnalyticsTracker::trackEvent(const std::string& category, const std::string& action, const std::string& label,
                                  long long value) {
    std::lock_guard<std::mutex> guard(_mutex);
    if (!_running) return false;
    // The account is copied into the hit, so restarting under another account leaves earlier hits
    // unchanged.
    _hits.push_back({Hit::Kind::Event, _accountId, category, action, label, value});
    return true;
}

bool AnalyticsTracker::trackPageview(const std::string& page) {
    std::lock_guard<std::mutex> guard(_mutex);
    if (!_running) return false;
    _hits.push_back({Hit::Kind::PageView, _accountId, page, "", "", 0});
    return true;
}

bool AnalyticsTracker::setCustomVariableAtIndex(int index, const std::string& name, const std::string& value) {
    std::lock_guard<std::mutex> guard(_mutex);
    if (!_running) return false;
    // The slot number travels in the value field, with the label left empty.
    _hits.push_back({Hit::Kind::CustomVariable, _accountId, name, value, "", index});
    return true;
}

std::vector<AnalyticsTracker::Hit> AnalyticsTracker::hits() const {
    std::lock_guard<std::mutex> guard(_mutex);
    // The caller gets a copy made under the lock, unaffected by later tracking.
    return _hits;
}

}  // namespace platform

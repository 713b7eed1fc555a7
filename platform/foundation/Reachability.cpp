/*
 * Holds one network status for the whole process and the list of started monitors, both guarded by
 * a single mutex. A status change picks, under that mutex, the monitors whose own view of the
 * network differs before and after, then posts a task to each one's run loop once the mutex is
 * free. The notification goes out from that task, so observers run on the monitor's loop and not
 * inside the setter.
 */
#include "platform/foundation/Reachability.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"

namespace platform {

namespace {

struct ReachabilityState {
    std::mutex mutex;
    NetworkStatus status = ReachableViaWiFi;
    // The raw pointer is the identity used to find an entry: in the destructor the weak pointer
    // has already expired and could no longer be matched.
    std::vector<std::pair<Reachability*, std::weak_ptr<Reachability>>> notifiers;
};

std::shared_ptr<ReachabilityState> state() { return Singletons::get<ReachabilityState>(); }

}  // namespace

Reachability::Reachability(Kind kind, std::string hostName) : _kind(kind), _hostName(std::move(hostName)) {}

Reachability::~Reachability() { stopNotifier(); }

std::shared_ptr<Reachability> Reachability::reachabilityForInternetConnection() {
    return std::make_shared<Reachability>(Kind::Internet, "");
}

std::shared_ptr<Reachability> Reachability::reachabilityForLocalWiFi() {
    return std::make_shared<Reachability>(Kind::LocalWiFi, "");
}

std::shared_ptr<Reachability> Reachability::reachabilityWithHostName(const std::string& hostName) {
    return std::make_shared<Reachability>(Kind::Host, hostName);
}

bool Reachability::startNotifier() {
    auto s = state();
    std::lock_guard lock(s->mutex);
    // A second start adds no entry but moves later notifications to the loop of the thread that
    // called last.
    _notifierLoop = RunLoop::current().handle();
    auto& list = s->notifiers;
    if (std::none_of(list.begin(), list.end(), [&](const auto& entry) { return entry.first == this; }))
        list.emplace_back(this, weak_from_this());
    return true;
}

void Reachability::stopNotifier() {
    auto s = state();
    std::lock_guard lock(s->mutex);
    auto& list = s->notifiers;
    list.erase(
        std::remove_if(list.begin(), list.end(), [&](const auto& entry) { return entry.first == this; }),
        list.end());
    // An empty handle is not alive, which also silences a task that was queued before the stop.
    _notifierLoop = RunLoop::Handle();
}

NetworkStatus Reachability::statusFor(NetworkStatus network) const {
    if (_kind == Kind::LocalWiFi) return network == ReachableViaWiFi ? ReachableViaWiFi : NotReachable;
    return network;
}

NetworkStatus Reachability::currentReachabilityStatus() const { return statusFor(networkStatus()); }

NetworkStatus Reachability::networkStatus() {
    auto s = state();
    std::lock_guard lock(s->mutex);
    return s->status;
}

void Reachability::setNetworkStatus(NetworkStatus status) {
    auto s = state();
    std::vector<std::pair<RunLoop::Handle, std::shared_ptr<Reachability>>> toNotify;
    {
        std::lock_guard lock(s->mutex);
        if (s->status == status) return;
        NetworkStatus old = s->status;
        s->status = status;
        for (auto& [raw, weak] : s->notifiers) {
            auto monitor = weak.lock();
            // Compares what this monitor would report, not the raw status. Going from
            // ReachableViaWWAN to NotReachable, a LocalWiFi monitor reads NotReachable both times
            // and is skipped, while an Internet monitor is notified.
            if (monitor && monitor->_notifierLoop.alive() && monitor->statusFor(old) != monitor->statusFor(status))
                toNotify.emplace_back(monitor->_notifierLoop, monitor);
        }
    }
    for (auto& [loop, monitor] : toNotify) {
        loop.post([weak = std::weak_ptr<Reachability>(monitor)] {
            // A monitor released or stopped before its turn stays silent.
            auto m = weak.lock();
            if (!m || !m->_notifierLoop.alive()) return;
            NotificationCenter::defaultCenter()->postNotificationName(kReachabilityChangedNotification, m);
        });
    }
}

}  // namespace platform

#pragma once
// Network reachability monitors. The machine's state is one process-wide value (WiFi unless set): the
// program has no radio to watch, so tests and options set it, and every started monitor posts
// kReachabilityChangedNotification (object: the monitor) on its starting thread's run loop when it changes.
#include <memory>
#include <string>

#include "platform/foundation/RunLoop.h"

namespace platform {

enum NetworkStatus { NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };

inline constexpr const char* kReachabilityChangedNotification = "kReachabilityChangedNotification";


class Reachability : public std::enable_shared_from_this<Reachability> {
public:
    enum class Kind { Internet, LocalWiFi, Host };

    static std::shared_ptr<Reachability> reachabilityForInternetConnection();
    // Reachable only over WiFi (a cellular state reads as not reachable).
    static std::shared_ptr<Reachability> reachabilityForLocalWiFi();
    static std::shared_ptr<Reachability> reachabilityWithHostName(const std::string& hostName);

    // Starts posting change notifications on the calling thread's run loop. Always true.
    bool startNotifier();
    void stopNotifier();
    NetworkStatus currentReachabilityStatus() const;
    bool connectionRequired() const { return false; }
    const std::string& hostName() const { return _hostName; }

    // The state every monitor reports (default ReachableViaWiFi). Setting a different one notifies the
    // started monitors; URL loading fails with -1009 while it is NotReachable.
    static NetworkStatus networkStatus();
    static void setNetworkStatus(NetworkStatus status);

    Reachability(Kind kind, std::string hostName);
    ~Reachability();

private:
    NetworkStatus statusFor(NetworkStatus network) const;

    Kind _kind;
    std::string _hostName;
    RunLoop::Handle _notifierLoop;
};

}  // namespace platform

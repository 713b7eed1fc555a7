#pragma once
// Reachability of the internet connection: 0 not reachable, 1 cellular, 2 WiFi.
namespace browser {

class InternetConnection {
public:
    static int netWorkStatus();
    static bool netWorkAvailable() { return netWorkStatus() != 0; }
};

}  // namespace browser

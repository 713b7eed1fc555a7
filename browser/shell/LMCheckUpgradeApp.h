#pragma once
// The application upgrade check, as far as the root view controller starts it: its download folder, the
// unforced daily check (on a thread of its own) and the usage ping. The check itself has no server to ask
// yet, so it records that it ran.
#include <atomic>
#include <memory>
#include <string>

namespace browser {

class LMCheckUpgradeApp {
public:
    static std::shared_ptr<LMCheckUpgradeApp> sharedInstance();
    // Creates the folder when missing.
    void setDownloadPath(const std::string& path);
    const std::string& downloadPath() const { return _downloadPath; }
    void startCheckUpgradeApp(bool force);
    int checks() const { return _checks; }
    // The usage ping to the log server; `force` sends it at once.
    static void sendInformatonToLogServerForce(bool force);
    static int forcedPings();

private:
    std::string _downloadPath;
    std::atomic<int> _checks{0};
};

}  // namespace browser

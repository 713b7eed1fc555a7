#pragma once
// The video component's start-up object. The host makes one at launch and runs its six start-up steps one
// after another on a background queue (initGlobalObjects, initConfig, initVexoNet, removeAllDownloadTasks,
// clearTmpFile, launchBackgroudTask). It then owns the component's housekeeping: the retry of analytics
// kept offline, the backup exclusion of the component's data folder, the engine's start, the clean-up of
// download tasks and temporary files, and the cellular watcher whose policy keeps the engine's networking
// stopped on a cellular connection unless the user allows it.
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "vexo/foundation/VXPreferencesSetup.h"

namespace platform {
class Reachability;
class Timer;
}  // namespace platform

namespace vexo {

class GCDTimer;
class VX3GNetAlertView;


class VexoApp : public std::enable_shared_from_this<VexoApp> {
public:
    static std::shared_ptr<VexoApp> create();
    ~VexoApp();

    // The start-up steps; each answers true.
    bool initGlobalObjects();
    bool initConfig();
    bool initVexoNet();
    static bool removeAllDownloadTasks();
    bool clearTmpFile();
    bool launchBackgroudTask();
    // Not called by the host.
    bool loadDownloadTasks();
    bool setupBackgroundRun();

    // Marks the item as excluded from backups; true when the attribute was set.
    static bool addSkipBackupAttributeToItemAtPath(const std::string& path);
    // Empties the process's temporary folder, sparing the engine's own folder there.
    static void removeTmpFile();
    // The retry timer's action: stops the retry once the analytics report nothing left to send.
    void sendOfflineData();
    bool isRetryingOfflineData() const;

    std::shared_ptr<GCDTimer> gcdTimer() const;
    void setGcdTimer(std::shared_ptr<GCDTimer> timer);

    // One step of the cellular policy (main thread).
    void handle3GNet();
    // The user's answer from the warning panel.
    void set3GNetworkAllowed(bool allowed);
    void use3GNet() { set3GNetworkAllowed(true); }
    void noUse3GNet() { set3GNetworkAllowed(false); }
    // The answer of a two-button alert: index 1 allows.
    void alertViewClickedButtonAtIndex(int buttonIndex);
    void post3GNetworkDidChangeNotification();
    std::shared_ptr<VX3GNetAlertView> alertView() const { return mAlertView; }
    std::shared_ptr<platform::Reachability> reachability() const { return _reachable; }

    // What sendOfflineData asks (the analytics front's sendOfflineData unless replaced; tests).
    static void setOfflineDataSender(std::function<bool()> sender);

private:
    VexoApp() = default;

    std::shared_ptr<VX3GNetAlertView> mAlertView;
    std::shared_ptr<platform::Reachability> _reachable;
    std::shared_ptr<platform::Timer> testNetWork;
    std::shared_ptr<GCDTimer> _gcdTimer;
    mutable std::mutex _lock;
    std::vector<platform::NotificationCenter::Token> _tokens;
};

}  // namespace vexo

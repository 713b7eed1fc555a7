#pragma once
// The application delegate: brings the browser's services up in their fixed order when launching
// finishes, copies packaged files into place, imports older data once, and follows the life-cycle events
// (usage statistics, downloads, the playback server, the URL data cache). Addresses opened by other
// applications go to the page registry.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Date.h"
#include "platform/base/Value.h"
#include "platform/ui/Application.h"

namespace platform {
class Window;
}

namespace browser {

class LMViewController;

inline constexpr const char* kAlreadyRestoredKey = "kAlreadyRestored";
inline constexpr const char* kAlreadyUpgrated311Key = "kAlreadyUpgrated3.1.1";
inline constexpr const char* kAlreadyUpgrated351Key = "kAlreadyUpgrated3.5.1";
inline constexpr const char* kAppVersionKey = "kAppVersion";
inline constexpr const char* kTabRestoreRuleKey = "kTabRestoreRule";

class LMAppDelegate : public platform::ApplicationDelegate,
                      public std::enable_shared_from_this<LMAppDelegate> {
public:
    static std::shared_ptr<LMAppDelegate> create() { return std::make_shared<LMAppDelegate>(); }

    bool applicationDidFinishLaunchingWithOptions(platform::Application& application,
                                                  const platform::Value& options) override;
    // The start-up sequence; always true.
    bool didLaunch(const platform::Value& launchOptions);
    void copyResources();
    void restoreDataFromOldVersionApp();
    void cleanAppCache();

    void applicationWillResignActive(platform::Application& application) override;
    void applicationDidEnterBackground(platform::Application& application) override;
    void applicationWillEnterForeground(platform::Application& application) override;
    void applicationDidBecomeActive(platform::Application& application) override;
    void applicationWillTerminate(platform::Application&) override {}
    bool applicationOpenURL(platform::Application& application, const std::string& url,
                            const std::string& sourceApplication, const platform::Value& annotation) override;
    bool applicationHandleOpenURL(platform::Application& application, const std::string& url);

    // Push registration, the launch payload and received payloads, as far as start-up needs them.
    // Registration goes through the platform's push registry, which answers on the main loop.
    void apns();
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(platform::Application& application,
                                                                     const platform::Data& token) override;
    // Uploads the token to the push service unless the service already accepted this very token.
    void updateDeviceToken(const std::string& token);
    void registerAPNSDeviceToken(const std::string& token);
    // The upload's answer: "ok" in any letter case marks the stored token accepted.
    void requestDidFinished(const std::string& body);
    // "deviceToken.plist" in the hidden cache folder.
    static std::string deviceTokenFilePath();
    // The upload's "c": 7 hex digits of the MD5 of the check text, the device identifier and the token.
    static std::string pushCheckValue(const std::string& deviceIdentifier, const std::string& token);
    // Retried every 0.5 s until the page registry has started, then handled as an opened payload.
    void doAfterParseUserInfoForLaunch(const platform::Value& launchOptions);
    // A payload arriving while inactive (the user opened it) or active; in the background nothing.
    void applicationDidReceiveRemoteNotification(platform::Application& application,
                                                 const platform::Value& userInfo) override;
    void doAfterParseUserInfoForInactive(const platform::Value& userInfo);
    void doAfterParseUserInfoForActive(const platform::Value& userInfo);
    void resetAppIconBadgeNumber();
    const platform::Value& pendingLaunchNotification() const { return _pendingLaunchNotification; }

    // The key window (an LMWindow) and its root view controller.
    std::shared_ptr<platform::Window> window() const override { return _window; }
    const std::shared_ptr<LMViewController>& viewController() const { return _viewController; }
    const std::optional<platform::Date>& timeOfBecomeActive() const { return _timeOfBecomeActive; }

    // Seconds rounded to the nearest whole second, halves up (the active-time count).
    static int roundedSeconds(double seconds);

private:
    std::shared_ptr<platform::Window> _window;
    std::shared_ptr<LMViewController> _viewController;
    std::optional<platform::Date> _timeOfBecomeActive;
    platform::Value _pendingLaunchNotification;
};

}  // namespace browser

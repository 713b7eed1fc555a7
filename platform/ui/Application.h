#pragma once
// The application object: delegate life cycle, windows and the key window, status bar and interface
// orientation, keyboard notifications, badge, idle timer, interaction ignoring, network-activity flag,
// recorded openURL/canOpenURL, background tasks, and headless running.
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Data.h"
#include "platform/base/Value.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Responder.h"

namespace platform {

class Application;
class Window;

enum class InterfaceOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeRight = 3,
    LandscapeLeft = 4
};
enum InterfaceOrientationMask : unsigned {
    InterfaceOrientationMaskPortrait = 1 << 1,
    InterfaceOrientationMaskLandscapeLeft = 1 << 4,
    InterfaceOrientationMaskLandscapeRight = 1 << 3,
    InterfaceOrientationMaskPortraitUpsideDown = 1 << 2,
    InterfaceOrientationMaskLandscape = (1 << 3) | (1 << 4),
    InterfaceOrientationMaskAll = 30,
    InterfaceOrientationMaskAllButUpsideDown = (1 << 1) | (1 << 3) | (1 << 4),
};
inline bool isLandscape(InterfaceOrientation o) {
    return o == InterfaceOrientation::LandscapeLeft || o == InterfaceOrientation::LandscapeRight;
}

enum class ApplicationState { Active = 0, Inactive = 1, Background = 2 };
enum class StatusBarStyle { Default = 0, BlackTranslucent = 1, BlackOpaque = 2 };

inline constexpr const char* ApplicationDidFinishLaunchingNotification =
    "UIApplicationDidFinishLaunchingNotification";
inline constexpr const char* ApplicationWillResignActiveNotification =
    "UIApplicationWillResignActiveNotification";
inline constexpr const char* ApplicationDidEnterBackgroundNotification =
    "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* ApplicationWillEnterForegroundNotification =
    "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* ApplicationDidBecomeActiveNotification =
    "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* ApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
inline constexpr const char* ApplicationDidReceiveMemoryWarningNotification =
    "UIApplicationDidReceiveMemoryWarningNotification";
inline constexpr const char* ApplicationWillChangeStatusBarOrientationNotification =
    "UIApplicationWillChangeStatusBarOrientationNotification";
inline constexpr const char* ApplicationDidChangeStatusBarOrientationNotification =
    "UIApplicationDidChangeStatusBarOrientationNotification";
inline constexpr const char* ApplicationDidChangeStatusBarFrameNotification =
    "UIApplicationDidChangeStatusBarFrameNotification";
inline constexpr const char* ApplicationStatusBarOrientationUserInfoKey =
    "UIApplicationStatusBarOrientationUserInfoKey";
inline constexpr const char* ApplicationLaunchOptionsURLKey = "UIApplicationLaunchOptionsURLKey";
inline constexpr const char* ApplicationLaunchOptionsSourceApplicationKey =
    "UIApplicationLaunchOptionsSourceApplicationKey";
inline constexpr const char* ApplicationLaunchOptionsRemoteNotificationKey =
    "UIApplicationLaunchOptionsRemoteNotificationKey";

inline constexpr const char* KeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* KeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* KeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* KeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline constexpr const char* KeyboardWillChangeFrameNotification = "UIKeyboardWillChangeFrameNotification";
inline constexpr const char* KeyboardDidChangeFrameNotification = "UIKeyboardDidChangeFrameNotification";
inline constexpr const char* KeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* KeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* KeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char* KeyboardAnimationCurveUserInfoKey = "UIKeyboardAnimationCurveUserInfoKey";

// "{{x, y}, {w, h}}", the text form rectangles travel in through user info.
std::string stringFromRect(const Rect& r);
// Parses that form; the zero rectangle for anything else.
Rect rectFromString(const std::string& s);

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool applicationDidFinishLaunchingWithOptions(Application&, const Value& /*options*/) {
        return true;
    }
    virtual void applicationWillResignActive(Application&) {}
    virtual void applicationDidEnterBackground(Application&) {}
    virtual void applicationWillEnterForeground(Application&) {}
    virtual void applicationDidBecomeActive(Application&) {}
    virtual void applicationWillTerminate(Application&) {}
    virtual void applicationDidReceiveMemoryWarning(Application&) {}
    // A URL handed over by another application; false when not handled.
    virtual bool applicationOpenURL(Application&, const std::string& /*url*/,
                                    const std::string& /*sourceApplication*/, const Value& /*annotation*/) {
        return false;
    }
    virtual void applicationDidReceiveRemoteNotification(Application&, const Value& /*userInfo*/) {}
    virtual void applicationDidRegisterForRemoteNotificationsWithDeviceToken(Application&,
                                                                             const Data& /*token*/) {}
    virtual void applicationDidFailToRegisterForRemoteNotificationsWithError(Application&,
                                                                             const std::string&) {}
    virtual std::shared_ptr<Window> window() const { return nullptr; }
};

class Application : public Responder {
public:
    static std::shared_ptr<Application> sharedApplication();

    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<ApplicationDelegate> d) { delegate_ = std::move(d); }
    ApplicationState applicationState() const { return state_; }

    // ---- life cycle (the headless runner and tests drive these) ----
    // Finished launching with options, then becomes active; false when the delegate refused.
    bool launch(const Value& options = Value());
    void resignActive();
    void enterBackground();
    void enterForeground();
    void becomeActive();
    void terminate();
    void receiveMemoryWarning();
    // A URL from outside ("kesu:…"): the delegate's open-URL call; its answer.
    bool deliverOpenURL(const std::string& url, const std::string& sourceApplication = {});

    // ---- windows and events ----
    std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }
    void setKeyWindow(const std::shared_ptr<Window>& w) { keyWindow_ = w; }
    std::vector<std::shared_ptr<Window>> windows() const;
    void registerWindow(const std::shared_ptr<Window>& w);
    // Visible windows are retained here (as the platform keeps a shown window on screen).
    void windowVisibilityChanged(const std::shared_ptr<Window>& w, bool visible);
    virtual void sendEvent(Event& event);
    void beginIgnoringInteractionEvents() { ++ignoring_; }
    void endIgnoringInteractionEvents() {
        if (ignoring_ > 0) --ignoring_;
    }
    bool isIgnoringInteractionEvents() const { return ignoring_ > 0; }
    // Renders the visible windows (by level) into an image of the main screen.
    std::shared_ptr<class Image> screenSnapshot(double scale = 0);

    // ---- status bar and orientation ----
    InterfaceOrientation statusBarOrientation() const { return statusBarOrientation_; }
    // Posts the will/did change notifications with the orientation in user info.
    void setStatusBarOrientation(InterfaceOrientation o, bool animated = false);
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden, bool animated = false);
    StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(StatusBarStyle s, bool animated = false) {
        (void)animated;
        statusBarStyle_ = s;
    }
    double statusBarHeight() const { return 20; }
    // In screen coordinates; the zero rectangle when hidden.
    Rect statusBarFrame() const;

    // ---- keyboard ----
    // Shows (or hides) the on-screen keyboard, posting the will/did notifications with its frames.
    void showKeyboard();
    void hideKeyboard();
    bool isKeyboardVisible() const { return keyboardVisible_; }
    // The keyboard's frame in screen coordinates for the current orientation and idiom.
    Rect keyboardFrame() const;

    // ---- flags and services ----
    long applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(long n) { badge_ = n; }
    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool d) { idleTimerDisabled_ = d; }
    bool isNetworkActivityIndicatorVisible() const { return networkActivity_; }
    void setNetworkActivityIndicatorVisible(bool v) { networkActivity_ = v; }
    // Recorded, not performed. openURL answers canOpenURL.
    bool openURL(const std::string& url);
    bool canOpenURL(const std::string& url);
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }
    const std::vector<std::string>& queriedURLs() const { return queriedURLs_; }
    // The schemes canOpenURL answers yes for ("http", "https", "mailto", "kesu" by default).
    void setOpenableSchemes(std::vector<std::string> schemes) { schemes_ = std::move(schemes); }
    using BackgroundTaskIdentifier = unsigned long;
    static constexpr BackgroundTaskIdentifier BackgroundTaskInvalid = 0;
    BackgroundTaskIdentifier beginBackgroundTask(std::function<void()> expirationHandler);
    void endBackgroundTask(BackgroundTaskIdentifier id);
    // Runs and drops the expiration handlers of the tasks still open (the system's time is up).
    void expireBackgroundTasks();
    size_t openBackgroundTaskCount() const { return backgroundTasks_.size(); }
    // Seconds the system still grants background work. This host sets no deadline (tasks expire only
    // through expireBackgroundTasks), so the answer is the largest double.
    double backgroundTimeRemaining() const { return std::numeric_limits<double>::max(); }
    void registerForRemoteNotifications() { registeredForRemote_ = true; }
    bool isRegisteredForRemoteNotifications() const { return registeredForRemote_; }

    Application();

private:
    void post(const char* name, Value userInfo = Value());
    void postKeyboard(bool show);

    std::shared_ptr<ApplicationDelegate> delegate_;
    ApplicationState state_ = ApplicationState::Inactive;
    std::weak_ptr<Window> keyWindow_;
    std::vector<std::weak_ptr<Window>> windows_;
    std::vector<std::shared_ptr<Window>> visibleWindows_;
    int ignoring_ = 0;
    InterfaceOrientation statusBarOrientation_ = InterfaceOrientation::Portrait;
    bool statusBarHidden_ = false;
    StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
    bool keyboardVisible_ = false;
    long badge_ = 0;
    bool idleTimerDisabled_ = false;
    bool networkActivity_ = false;
    std::vector<std::string> openedURLs_;
    std::vector<std::string> queriedURLs_;
    std::vector<std::string> schemes_{"http", "https", "mailto", "kesu"};
    std::vector<std::pair<BackgroundTaskIdentifier, std::function<void()>>> backgroundTasks_;
    BackgroundTaskIdentifier nextTask_ = 1;
    bool registeredForRemote_ = false;
};

}  // namespace platform

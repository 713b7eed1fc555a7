#pragma once
// When the downloaded upgrade prompt is shown: at once when a check finds it pending, or at the next return
// to the foreground after its resources were extracted. Showing it clears the pending flag and stamps the
// day, so the same resources prompt once.
#include <memory>
#include <string>

namespace browser {

class UpgradeTipViewController;

inline constexpr const char* kAlreadyDownloadAndNeedShowUpgradeTip = "AlreadyDownloadAndNeedShowUpgradeTip";
inline constexpr const char* kLastDateForPopupUpgradePrompt = "LastDateForPopupUpgradePrompt";
inline constexpr const char* kUpgradeRCVercode = "Upgrade_RC_Vercode";

class UpgradeTip {
public:
    static std::shared_ptr<UpgradeTip> sharedInstance();
    UpgradeTip();
    ~UpgradeTip();

    // Keeps the folder and stores the resource version of its "ui_design.plist".
    void setResourcePath(const std::string& folder);
    const std::string& resourcePath() const { return _resourcePath; }
    // Presents the prompt on the main queue from the root controller of the application's window;
    // nothing without "ui_design.plist".
    void show();
    // The return to the foreground: shows the prompt while it is pending.
    void onForground();
    // The prompt last presented (tests look at it).
    std::shared_ptr<UpgradeTipViewController> presented() const { return _presented; }

private:
    std::string _resourcePath;
    std::shared_ptr<UpgradeTipViewController> _presented;
};

}  // namespace browser

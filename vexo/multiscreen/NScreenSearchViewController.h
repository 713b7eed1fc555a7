#pragma once
// The television search screen: lists the televisions the shared connect model finds ("设备编号：" and the
// name, a check mark on the kept and connected one), searches for 4 s every 5 s while it is shown (a pull
// on the list searches at once), connects a tapped television under a connecting overlay with a 30 s
// limit, remembers the last connected television's name in "Library/Preferences/lastConnectDevice.dat"
// and reconnects to it by name after a search while no television is kept. Opened from the settings it is
// pushed ("设置" goes back); opened from the player it is presented in its own navigation controller
// ("返回" dismisses it and posts VXNoti_resumePlay) and shows the guide picture once per installation.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vexo/multiscreen/NScreenConnectModel.h"
#include "vexo/multiscreen/PullRefreshTableViewController.h"

namespace platform {
class Timer;
}

namespace kit {
class ProgressOverlay;
}

namespace vexo {

class ShowMessageView;
class VXSmartPlayGuidSetupView;

inline constexpr const char* kHaveAccessSearchNScreenViewKey = "HaveAccessSearchNScreenView";
inline constexpr const char* kNScreenResumePlayNotification = "VXNoti_resumePlay";

class NScreenSearchViewController : public PullRefreshTableViewController, public NScreenConnectDelegate {
public:
    static constexpr double kSearchSeconds = 4.0;
    static constexpr double kSearchCycleSeconds = 5.0;
    static constexpr double kConnectLimitSeconds = 30.0;

    static std::shared_ptr<NScreenSearchViewController> create();
    NScreenSearchViewController() : PullRefreshTableViewController(platform::TableViewStyle::Plain) {}
    ~NScreenSearchViewController() override;

    // The archive of the last connected television's name, under the home folder.
    static std::string lastConnectDevicePath();
    // The stored name; nullopt when the file is missing or is not an archive of one string.
    static std::optional<std::string> lastConnectDeviceName();

    void setfromConfig(bool fromConfig) { _fromConfig = fromConfig; }
    bool fromConfig() const { return _fromConfig; }
    void presentWithViewController(const std::shared_ptr<platform::ViewController>& presenter);
    // The left navigation button's action.
    void quit();

    const std::vector<NScreenDevicePtr>& peerArray() const { return _peerArray; }
    const std::shared_ptr<kit::ProgressOverlay>& HUD() const { return _HUD; }
    bool autoSearch() const { return _autoSearch; }
    bool hasSearchCycleTimer() const { return _autoSearchTimer != nullptr; }
    bool hasConnectFailTimer() const { return _connectFailTimer != nullptr; }
    const std::shared_ptr<ShowMessageView>& showMessageViewWifi() const { return _showMessageView_wifi; }
    const std::shared_ptr<ShowMessageView>& showMessageViewResult() const { return _showMessageView_result; }
    const std::shared_ptr<VXSmartPlayGuidSetupView>& guideImageView() const { return _guideImageView; }

    // Pull-to-refresh hooks.
    void setupStrings() override;
    void startLoading() override;
    void stopLoading() override;
    void refreshLayoutWithInterfaceOrientation(int orientation) override;
    void startAutoLoading();
    void stopSearch();

    // NScreenConnectDelegate.
    void didFinishSearchDevice() override;
    void didConnect() override;
    void didConnectFail() override;
    void didLoseConnect() override;
    void didReConnect() override;
    void wifiConnectDidChange(bool reachable) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;

    long tableViewNumberOfRowsInSection(platform::TableView&, long) override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView& tableView, const platform::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& tableView,
                                          const platform::IndexPath& indexPath) override;

private:
    void setUp();
    std::shared_ptr<NScreenSearchViewController> self();
    std::shared_ptr<NScreenConnectDelegate> asConnectDelegate();
    bool showGuideImage();
    void handleTap(platform::View* guide);
    void searchTimerFired();
    void stopCycleTimer();
    void showConnectModalView();
    void dismissSearchingModalView();
    void connectFailTimeFired();
    void showNOresultAlertView();
    void showConnectWifiFailAlertView();
    void removeNOresultAlertView();
    void removeConnectWifiFailAlertView();
    void reloadTable();
    void takeModelPeers();
    void handleApplicationBecomeActiveNotification();
    void handleApplicationRdsignActiveNotification();

    std::vector<NScreenDevicePtr> _peerArray;
    std::shared_ptr<kit::ProgressOverlay> _HUD;
    std::shared_ptr<platform::Timer> _connectFailTimer;
    std::shared_ptr<platform::Timer> _autoSearchTimer;
    bool _autoSearch = false;
    bool _fromConfig = true;
    std::shared_ptr<ShowMessageView> _showMessageView_wifi;
    std::shared_ptr<ShowMessageView> _showMessageView_result;
    std::shared_ptr<VXSmartPlayGuidSetupView> _guideImageView;
    std::vector<std::uint64_t> _observers;
    std::vector<std::uint64_t> _delayed;
};

}  // namespace vexo

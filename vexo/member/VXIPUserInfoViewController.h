#pragma once
// The account information screen: the member's profile, the free cloud space and the experience bars, and
// the log-out button. While on show it asks the cloud storage session for the space figures 0.5 s after
// appearing and then every 2 s (one timer, however often it appears); a log-out from its button or from
// anywhere else closes it.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "vexo/member/CloudStorageSession.h"
#include "vexo/member/VXIPUserInfoView.h"
#include "vexo/uikit/VXViewController.h"

namespace platform {
struct Notification;
class Timer;
}  // namespace platform

namespace vexo {

class VXIPUserInfoViewController : public VXViewController,
                                   public CloudStorageCompleteDelegate,
                                   public VXIPUserInfoViewDelegate {
public:
    static constexpr double kFirstRefreshDelay = 0.5;
    static constexpr double kRefreshInterval = 2.0;

    static std::shared_ptr<VXIPUserInfoViewController> create();
    ~VXIPUserInfoViewController() override;

    // A host whose modal presentation a log-out closes instead of the screen's own.
    std::shared_ptr<platform::ViewController> viewController;

    const std::shared_ptr<VXIPUserInfoView>& userInfoView() const { return _userInfoView; }
    bool isRefreshing() const { return _userInfoUpdata != nullptr; }

    void updataUserInfo();
    void userLogNotification(const platform::Notification& notification);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void sessionDidRefreshStorageWithResult(CloudStorageSession& session, std::int32_t result) override;
    void userDidLogout(VXIPUserInfoView& view) override;

private:
    void init();
    void stopTimer();
    void close();

    std::shared_ptr<VXIPUserInfoView> _userInfoView;
    std::shared_ptr<platform::Timer> _userInfoUpdata;
    platform::NotificationCenter::Token _loginObserver{};
};

}  // namespace vexo

#pragma once
// The time-out alert shown while a post is on its way: after the delay it asks "网络超时" with "取消"
// (cancel the request and give the window its touches back) and "继续等待" (ask again 20 s later).
#include <any>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ui/AlertView.h"

namespace microblog {

class DataProvider;

// The application delegate's window (the key window when the delegate has none).
std::shared_ptr<platform::Window> applicationWindow();

class SinaWeiboRequestCancel : public platform::AlertViewDelegate,
                               public std::enable_shared_from_this<SinaWeiboRequestCancel> {
public:
    static constexpr double kWaitAgainDelay = 20.0;

    static std::shared_ptr<SinaWeiboRequestCancel> create() {
        return std::make_shared<SinaWeiboRequestCancel>();
    }
    ~SinaWeiboRequestCancel() override;

    std::shared_ptr<DataProvider> provider;
    // Identifies the window's progress message for the request.
    std::any messageID;

    // The open post editor's bar buttons are re-enabled through this hook on cancel (the editor installs it).
    std::function<void()> onCancelled;

    void scheduleAlertAfterDelay(double seconds);
    void cancelScheduledAlert();
    void handleRefreshTimeOut();
    bool isScheduled() const { return _pending != 0; }
    const std::shared_ptr<platform::AlertView>& alert() const { return _alert; }

    void alertViewClickedButtonAtIndex(platform::AlertView& alert, long buttonIndex) override;

private:
    std::uint64_t _pending = 0;
    std::shared_ptr<platform::AlertView> _alert;
};

}  // namespace microblog

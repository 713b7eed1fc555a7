#pragma once
// Tells that the chosen picture holds no QR code and offers to scan again.
#include <memory>

#include "browser/qrcode/LMZXingBaseViewController.h"

namespace platform {
class Button;
}

namespace browser {

class LMZXingScanFailedViewController : public LMZXingBaseViewController {
public:
    static constexpr const char* kTitle = "扫描结果";
    static constexpr const char* kNoCode = "未发现二维码！";
    static constexpr const char* kRetry = "重试一次";

    static std::shared_ptr<LMZXingScanFailedViewController> create();
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void createViews();
    void rescan();
    const std::shared_ptr<platform::Button>& retryButton() const { return _retryButton; }

private:
    std::shared_ptr<platform::Button> _retryButton;
};

}  // namespace browser

#pragma once
// The tip that explains the address bar's safety sign: an icon, a coloured title and a detail line for
// one of four meanings (0 unchecked, 1 safe, 2 no verdict, 3 risk).
#include <memory>

#include "platform/ui/ViewController.h"

namespace platform {
class ImageView;
class Label;
}  // namespace platform

namespace browser {

class WebSiteVerificationViewController : public platform::ViewController {
public:
    static std::shared_ptr<WebSiteVerificationViewController> create(int safeIconState = 0);

    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) override {
        return o == platform::InterfaceOrientation::Portrait;
    }
    unsigned supportedInterfaceOrientations() override { return platform::InterfaceOrientationMaskPortrait; }

    int safeIconState() const { return _safeIconState; }
    void setSafeIconState(int state) { _safeIconState = state; }
    const std::shared_ptr<platform::ImageView>& iconView() const { return _iconView; }
    const std::shared_ptr<platform::Label>& labelTitle() const { return _labelTitle; }
    const std::shared_ptr<platform::Label>& labelDetail() const { return _labelDetail; }

private:
    int _safeIconState = 0;
    std::shared_ptr<platform::ImageView> _iconView;
    std::shared_ptr<platform::Label> _labelTitle;
    std::shared_ptr<platform::Label> _labelDetail;
};

}  // namespace browser

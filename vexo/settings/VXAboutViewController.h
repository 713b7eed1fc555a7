#pragma once
// The plain about page: the description in a bordered text view with the logo on top, a version line and
// a transparent button over it that opens the product's site.
#include <memory>

#include "vexo/uikit/VXViewController.h"

namespace platform {
class Button;
class ImageView;
class TextView;
}  // namespace platform

namespace vexo {

class VXAboutViewController : public VXViewController {
public:
    static std::shared_ptr<VXAboutViewController> create();

    void loadView() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;
    void willRotateToInterfaceOrientation(platform::InterfaceOrientation to, double duration) override;
    void resetCoorWithOrientation(int orientation);

    const std::shared_ptr<platform::TextView>& contentView() const { return _contentView; }
    const std::shared_ptr<platform::ImageView>& logoView() const { return _logoView; }
    const std::shared_ptr<platform::TextView>& versionView() const { return _versionView; }
    const std::shared_ptr<platform::Button>& homePageLinkButton() const { return _homePageLinkButton; }

private:
    std::shared_ptr<platform::TextView> _contentView;
    std::shared_ptr<platform::ImageView> _logoView;
    std::shared_ptr<platform::TextView> _versionView;
    std::shared_ptr<platform::Button> _homePageLinkButton;
};

}  // namespace vexo

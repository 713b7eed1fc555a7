#pragma once
// The safety sign in the address bar: an image for the page's safe state and, on a tap, a popover that
// explains it (none while the state is unchecked or failed).
#include <memory>

#include "browser/popover/PVPopoverController.h"
#include "platform/ui/View.h"

namespace platform {
class Button;
class ImageView;
}  // namespace platform

namespace browser {

class LMUrlSecuritySignView : public platform::View, public PVPopoverControllerDelegate {
public:
    static std::shared_ptr<LMUrlSecuritySignView> create(const platform::Rect& frame = {}) {
        return make<LMUrlSecuritySignView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;

    // An unknown value keeps the image it had.
    void setSafeState(int safeState);
    int safeState() const { return _safeState; }
    void setAnimating(bool animating) { _animating = animating; }
    bool animating() const { return _animating; }

    // The tip's meaning for a state: -1 for none, else 0 unchecked, 1 safe, 2 no verdict, 3 risk.
    static int tipIndexForState(int safeState);
    void showTip();
    static PVPopoverContainerViewProperties popoverProperties();

    bool popoverControllerShouldDismissPopover(PVPopoverController& controller) override;
    void popoverControllerDidDismissPopover(PVPopoverController& controller) override;

    const std::shared_ptr<platform::ImageView>& imageView() const { return _imageView; }
    const std::shared_ptr<platform::Button>& button() const { return _button; }
    const std::shared_ptr<PVPopoverController>& popover() const { return _popover; }

private:
    std::shared_ptr<platform::ImageView> _imageView;
    std::shared_ptr<platform::Button> _button;
    std::shared_ptr<PVPopoverController> _popover;
    int _safeState = 0;
    bool _animating = false;
};

}  // namespace browser

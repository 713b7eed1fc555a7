/*
 * Turns a numeric safe state into a sign image and, on a tap, into a popover with the matching
 * explanation. The stored state drives both: the image changes when the state is set, while the
 * tip is worked out from the state only at the tap. The view keeps the popover it presented and
 * acts as its delegate, letting go of it once it is dismissed.
 */
#include "browser/safety/LMUrlSecuritySignView.h"

#include "browser/safety/LMWebSafety.h"
#include "browser/safety/WebSiteVerificationViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PopoverController.h"

namespace browser {
namespace {

// The sign image of a state; nullptr for a value of no meaning of its own.
const char* imageForState(int safeState) {
    // These groups are finer than those of `tipIndexForState`: -1 and the no-verdict state have
    // different images but share tip 2. A new state needs a case in both switches.
    switch (safeState) {
        case kUrlSafeStateUnchecked:
        case kUrlSafeStateFailed:
            return "ic_ip5.png";
        case kUrlSafeStateNoVerdict:
            return "ic_ip1.png";
        case -2:
        case 0:
            return "ic_ip2.png";
        case -1:
            return "ic_ip4.png";
        case 50:
        case 60:
        case 70:
            return "ic_ip3.png";
        default:
            return nullptr;
    }
}

}  // namespace

void LMUrlSecuritySignView::initWithFrame(const platform::Rect& frame) {
    View::initWithFrame(frame);
    _imageView = platform::ImageView::create(bounds());
    _imageView->setContentMode(platform::ContentMode::Center);
    addSubview(_imageView);
    // The button is added after the image and covers the same area, so it lies on top and takes
    // the taps.
    _button = platform::Button::create(bounds());
    _button->addTarget(this, [this](platform::Control&, platform::Event*) { showTip(); },
                       platform::ControlEventTouchUpInside);
    addSubview(_button);
    // Must come after the image view exists, since it sets the image. It also replaces the
    // member's initial 0, a state that would show the tip for a safe page.
    setSafeState(kUrlSafeStateFailed);
}

void LMUrlSecuritySignView::layoutSubviews() {
    _imageView->setFrame(bounds());
    _button->setFrame(bounds());
}

// The state is stored even when it has no image, so the tip follows the new value: 30 leaves the
// image alone but selects tip 0.
void LMUrlSecuritySignView::setSafeState(int safeState) {
    _safeState = safeState;
    if (const char* image = imageForState(safeState)) _imageView->setImage(platform::Image::imageNamed(image));
}

int LMUrlSecuritySignView::tipIndexForState(int safeState) {
    switch (safeState) {
        case kUrlSafeStateUnchecked:
        case kUrlSafeStateFailed:
            return -1;
        case kUrlSafeStateNoVerdict:
        case -1:
            return 2;
        case 0:
        case -2:
            return 1;
        case 50:
        case 60:
        case 70:
            return 3;
        default:
            return 0;
    }
}

PVPopoverContainerViewProperties LMUrlSecuritySignView::popoverProperties() {
    PVPopoverContainerViewProperties p;
    p.leftBgMargin = 20;
    p.rightBgMargin = 20;
    p.topBgMargin = 12;
    p.bottomBgMargin = 20;
    p.leftBgCapSize = 67;
    p.topBgCapSize = 67;
    p.bgImageName = "Popover_resource.bundle/popover_bg.png";
    p.leftContentMargin = p.rightContentMargin = p.topContentMargin = p.bottomContentMargin = 1;
    p.upArrowImageName = p.downArrowImageName = p.leftArrowImageName = p.rightArrowImageName =
        "Popover_resource.bundle/popover_bg_arrow.png";
    return p;
}

void LMUrlSecuritySignView::showTip() {
    int index = tipIndexForState(_safeState);
    // States without an explanation make the tap do nothing.
    if (index < 0) return;
    _popover = PVPopoverController::create(WebSiteVerificationViewController::create(index));
    _popover->setContainerViewProperties(std::make_shared<PVPopoverContainerViewProperties>(popoverProperties()));
    _popover->setPopoverContentSize(platform::Size{320, 90});
    // The cast is needed because `shared_from_this` yields a base class pointer, while the
    // delegate interface belongs to this class.
    _popover->setDelegate(std::dynamic_pointer_cast<LMUrlSecuritySignView>(shared_from_this()));
    _popover->presentPopoverFromSubView(*_button, platform::PopoverArrowDirectionUp, true);
}

bool LMUrlSecuritySignView::popoverControllerShouldDismissPopover(PVPopoverController& controller) {
    controller.setDelegate({});
    return true;
}

void LMUrlSecuritySignView::popoverControllerDidDismissPopover(PVPopoverController& controller) {
    // By the time the callback comes, another tap may have put a new popover in `_popover`; the
    // comparison keeps an older one from clearing it.
    if (_popover.get() == &controller) _popover.reset();
}

}  // namespace browser

/*
 * Toggles between two images, going by the image on display rather than by the stored state
 * number. Taps arrive through a handler the button registers on itself, which runs action(); image
 * and state change first and the stored selector is called last, so it sees the new state.
 */
#include "vexo/uikit/VXSwitchImageButton.h"

namespace vexo {

using platform::ControlStateNormal;

std::shared_ptr<VXSwitchImageButton> VXSwitchImageButton::switchImageButtonWithNormalImage(
    std::shared_ptr<platform::Image> normalImage, std::shared_ptr<platform::Image> switchImage) {
    auto button = make<VXSwitchImageButton>();
    button->_normalImage = std::move(normalImage);
    button->_switchImage = std::move(switchImage);
    button->setImage(button->_normalImage, ControlStateNormal);
    button->sizeToFit();
    return button;
}

void VXSwitchImageButton::addTarget(std::weak_ptr<void> target, Selector sel, unsigned controlEvents) {
    _target = std::move(target);
    _sel = std::move(sel);
    // One registration of the button's own handler however often a target is set.
    removeTarget(this, platform::ControlEventAllEvents);
    // The button's own registration holds this handler, so a strong pointer would keep the button
    // alive through itself.
    std::weak_ptr<View> weak = sharedView();
    Control::addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto self = weak.lock()) static_cast<VXSwitchImageButton&>(*self).action();
        },
        controlEvents);
}

void VXSwitchImageButton::action() {
    // Compared by pointer: if the normal image was replaced while the old one is showing, the test
    // fails and the tap brings up the new normal image with state 1.
    if (imageForState(ControlStateNormal) == _normalImage) {
        setImage(_switchImage, ControlStateNormal);
        _switchState = 2;
    } else {
        setImage(_normalImage, ControlStateNormal);
        _switchState = 1;
    }
    auto target = _target.lock();
    if (target && _sel) _sel(*this);
}

void VXSwitchImageButton::setSwitchState(int state) {
    setImage(state == 1 ? _normalImage : _switchImage, ControlStateNormal);
    _switchState = state;
}

}  // namespace vexo

/*
 * Slides a strip of buttons in and out by moving two things: the control itself jumps sideways
 * within its parent, and the panel inside it is animated. The hidden flag drives every position; a
 * press on the toggle flips it, and layoutSubviews applies it again. With a width of 300 and a
 * toggle of 30, the closed control sits at left 270 with the toggle at 0 inside it, and the open
 * one at 0 with the toggle at 270, so the toggle stays put on screen.
 */
#include "vexo/uikit/VXPopButtons.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewAnimation.h"
#include "vexo/uikit/UIControlFactories.h"
#include "vexo/uikit/UIViewAdditions.h"
#include "vexo/uikit/VXImage.h"

namespace vexo {

using namespace UIViewAdditions;

std::shared_ptr<VXPopButtons> VXPopButtons::create(const platform::Rect& frame,
                                                   std::vector<std::shared_ptr<platform::Button>> buttons) {
    auto control = make<VXPopButtons>(frame);
    control->_btnControl = UIControlFactories::buttonWithImage(VXImage::webButtonOut());
    std::weak_ptr<VXPopButtons> weak = control;
    control->_btnControl->addTarget(
        control.get(),
        [weak](platform::Control&, platform::Event*) {
            // The control owns the button that stores this handler; a strong pointer here would
            // form a cycle and keep both alive.
            if (auto self = weak.lock()) self->hideButtonsAction();
        },
        platform::ControlEventTouchDown);
    control->addSubview(control->_btnControl);

    const double toggleWidth = width(*control->_btnControl);
    control->_btnsView = platform::View::create({0, 0, frame.width() - toggleWidth, frame.height() - 3});
    control->_btnsView->layer().setCornerRadius(3);
    control->_btnsView->setAutoresizesSubviews(false);
    control->_btnsView->setBackgroundColor(platform::Color(0, 0, 0, 0.65));
    control->_btnsView->setAutoresizingMask(platform::FlexibleWidth);
    control->_buttons = std::move(buttons);
    // Needs the toggle and the panel to exist already, since it measures the one and adds to the
    // other.
    control->addBtnsToView(control->_buttons);
    control->addSubview(control->_btnsView);
    control->_buttonsHidden = true;
    control->adjustSelfOrigin(control->_buttonsHidden);
    return control;
}

void VXPopButtons::hideButtonsAction() {
    // The image is chosen from the old state, before the flag flips; the positions after it use
    // the new one.
    _btnControl->setImage(_buttonsHidden ? VXImage::webButtonIn() : VXImage::webButtonOut(),
                          platform::ControlStateNormal);
    _buttonsHidden = !_buttonsHidden;
    adjustSelfOrigin(_buttonsHidden);
    _btnControl->setFrame(btnControlFrame(_buttonsHidden));
    setBtnsFrame();
}

void VXPopButtons::hideBtns() {
    if (!_buttonsHidden) hideButtonsAction();
}

void VXPopButtons::addBtnsToView(const std::vector<std::shared_ptr<platform::Button>>& buttons) {
    if (buttons.empty()) return;
    const double n = static_cast<double>(buttons.size());
    // The space left over is split into n + 1 equal gaps, taking the first button's width for all
    // of them. Three buttons of 60 in a panel of 270 give (270 - 180) / 4 = 22.5 and lefts of
    // 22.5, 105 and 187.5. The early return above keeps front() off an empty list.
    const double gap = ((width(*this) - width(*_btnControl)) - n * width(*buttons.front())) / (n + 1);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const auto& button = buttons[i];
        // Later calls only reposition; a button that already has a parent stays there.
        if (!button->superview()) _btnsView->addSubview(button);
        setLeft(*button, gap + (gap + width(*button)) * static_cast<double>(i));
        setTop(*button, 0);
    }
}

void VXPopButtons::adjustSelfOrigin(bool hidden) {
    // Assumes the parent's left edge is 0 and that the control spans the parent's width.
    setLeft(*this, hidden ? width(*this) - width(*_btnControl) : 0);
}

platform::Rect VXPopButtons::btnControlFrame(bool hidden) const {
    const double w = width(*_btnControl), h = height(*_btnControl);
    return hidden ? platform::Rect(0, 0, w, h) : platform::Rect(width(*this) - w, 0, w, h);
}

platform::Rect VXPopButtons::containerFrame(bool hidden) const {
    return {hidden ? width(*this) : 0, 0, width(*this) - width(*_btnControl), height(*this)};
}

void VXPopButtons::setBtnsFrame() {
    addBtnsToView(_buttons);
    const double target = _buttonsHidden ? width(*this) : 0;
    std::shared_ptr<platform::View> panel = _btnsView;
    // The block holds its own pointer to the panel and the target by value, so it does not depend
    // on this control staying alive.
    platform::ViewAnimation::animateWithDuration(0.5, [panel, target] { setLeft(*panel, target); });
}

void VXPopButtons::layoutSubviews() {
    adjustSelfOrigin(_buttonsHidden);
    _btnControl->setFrame(btnControlFrame(_buttonsHidden));
    setBtnsFrame();
    addBtnsToView(_buttons);
}

}  // namespace vexo

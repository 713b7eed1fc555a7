/*
 * Gives bar buttons a shared look and widens them to suit their title. The create functions apply
 * the look through applyBarButtonLook, and the cancel and done buttons then set their title
 * through setTitle, which measures the label and may change the button's width.
 */
#include "vexo/uikit/VXBarButton.h"

#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "vexo/foundation/VXText.h"
#include "vexo/uikit/UIViewAdditions.h"
#include "vexo/uikit/VXImage.h"

namespace vexo {

using platform::ControlStateHighlighted;
using platform::ControlStateNormal;

void VXBarButton::applyBarButtonLook() {
    setBackgroundImage(VXImage::barButtonFinish(false), ControlStateNormal);
    setBackgroundImage(VXImage::barButtonFinish(true), ControlStateHighlighted);
    titleLabel()->setFont(platform::Font::systemFontOfSize(15));
    titleLabel()->setTextColor(platform::Color::whiteColor());
    setShowsTouchWhenHighlighted(true);
    sizeToFit();
}

std::shared_ptr<VXBarButton> VXBarButton::create() {
    auto button = make<VXBarButton>();
    button->applyBarButtonLook();
    return button;
}

void VXBarButton::setTitle(const std::optional<std::string>& title, unsigned state) {
    Button::setTitle(title, state);
    // The label must be fitted to the new title before its width is read below.
    titleLabel()->sizeToFit();
    const auto image = imageForState(ControlStateNormal);
    const double imageWidth = image ? image->size().width : 0;
    const double titleWidth = UIViewAdditions::width(*titleLabel());
    // The comparison uses the normal-state image, not the background, and a missing image counts
    // as width 0. A 70-point title beside a 50-point image makes the button 90 wide; a title no
    // wider than the image leaves the width as it was.
    if (imageWidth < titleWidth) UIViewAdditions::setWidth(*this, titleWidth + 20);
}

std::shared_ptr<VXBackButton> VXBackButton::create() {
    auto button = make<VXBackButton>();
    button->applyBarButtonLook();
    button->applyBarButtonLook();
    return button;
}

std::shared_ptr<VXCancelButton> VXCancelButton::create() {
    auto button = make<VXCancelButton>();
    // The look has to come before the title: its font decides how wide the title measures, and its
    // sizeToFit would replace the width that setTitle sets.
    button->applyBarButtonLook();
    button->setTitle(VXText::cancel(), ControlStateNormal);
    return button;
}

std::shared_ptr<VXDoneButton> VXDoneButton::create() {
    auto button = make<VXDoneButton>();
    button->applyBarButtonLook();
    button->setTitle(VXText::back(), ControlStateNormal);
    return button;
}

}  // namespace vexo

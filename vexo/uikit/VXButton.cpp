/*
 * Makes buttons that take their size from their title and background images. Both create functions
 * end in initButton, which sets the style 0 backgrounds to match the initial _style; setStyle can
 * swap them later without touching the font or title.
 */
#include "vexo/uikit/VXButton.h"

#include "platform/ui/Label.h"
#include "vexo/uikit/VXImage.h"

namespace vexo {

using platform::ControlStateHighlighted;
using platform::ControlStateNormal;

std::shared_ptr<VXButton> VXButton::create() {
    auto button = make<VXButton>();
    button->initButton();
    return button;
}

std::shared_ptr<VXButton> VXButton::buttonWithTitle(const std::string& title) {
    auto button = make<VXButton>();
    // The title is set before initButton so that the sizeToFit there takes it into account.
    button->setTitle(title, ControlStateNormal);
    button->initButton();
    return button;
}

void VXButton::initButton() {
    setBackgroundImage(VXImage::rightBarButtonNormalState(), ControlStateNormal);
    setBackgroundImage(VXImage::rightBarButtonHighLightState(), ControlStateHighlighted);
    sizeToFit();
    titleLabel()->setFont(platform::Font::systemFontOfSize(15));
    titleLabel()->setTextColor(platform::Color::blackColor());
    setShowsTouchWhenHighlighted(true);
}

void VXButton::setStyle(int style) {
    _style = style;
    if (style == 0) {
        setBackgroundImage(VXImage::rightBarButtonNormalState(), ControlStateNormal);
        setBackgroundImage(VXImage::rightBarButtonHighLightState(), ControlStateHighlighted);
    } else {
        setBackgroundImage(VXImage::buttonBackground(false), ControlStateNormal);
        setBackgroundImage(VXImage::buttonBackground(true), ControlStateHighlighted);
    }
    // The new backgrounds may differ in size from the old ones, so the button is measured again
    // after they are set.
    sizeToFit();
    setNeedsLayout();
}

}  // namespace vexo

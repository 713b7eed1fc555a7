/*
 * Makes download list buttons; buttonWithImage starts from an empty frame and lets the pictures
 * decide the size.
 */
#include "vexo/netmodule/VXDownloadButton.h"

#include "vexo/netmodule/VXDownloadImage.h"

namespace vexo {

using namespace platform;

std::shared_ptr<VXDownloadButton> VXDownloadButton::create(const Rect& frame) {
    auto button = std::make_shared<VXDownloadButton>();
    button->initWithFrame(frame);
    return button;
}

std::shared_ptr<VXDownloadButton> VXDownloadButton::buttonWithImage(std::shared_ptr<Image> image) {
    auto button = create(Rect());
    button->setBackgroundImage(VXDownloadImage::btnBackground(false), ControlStateNormal);
    button->setBackgroundImage(VXDownloadImage::btnBackground(true), ControlStateHighlighted);
    button->setImage(std::move(image), ControlStateNormal);
    // Must follow the setting of the pictures: the button was made with a zero rectangle and has
    // no size to show until it is fitted.
    button->sizeToFit();
    return button;
}

}  // namespace vexo

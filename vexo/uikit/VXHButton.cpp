/*
 * Stacks an image over a title, with one method measuring the button and another placing its
 * parts. The two measure the title against different widths: sizeThatFits uses the image's width
 * plus padding, while layoutSubviews uses the screen's width.
 */
#include "vexo/uikit/VXHButton.h"

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StringDrawing.h"

namespace vexo {

namespace {

// Without an image the size is zero, so the title moves up to `spacing` from the top and no null
// image is read.
platform::Size imageSize(const platform::ImageView& view) {
    return view.image() ? view.image()->size() : platform::Size();
}

}  // namespace

std::shared_ptr<VXHButton> VXHButton::create() {
    auto button = make<VXHButton>();
    button->_padding = platform::EdgeInsets{5, 5, 5, 5};
    button->titleLabel()->setTextAlignment(platform::TextAlignment::Center);
    button->setShowsTouchWhenHighlighted(true);
    // A title wider than the button is placed partly outside its bounds, and clipping would cut it
    // off.
    button->setClipsToBounds(false);
    button->_spacing = 3.0;
    return button;
}

void VXHButton::layoutSubviews() {
    // The base class runs first because the frames it sets are replaced below.
    Button::layoutSubviews();
    const double ownWidth = bounds().width();
    const platform::Size image = imageSize(*imageView());
    imageView()->setFrame(platform::Rect((ownWidth - image.width) / 2, 0, image.width, image.height));
    const auto& label = *titleLabel();
    const platform::Size title =
        platform::sizeWithFont(currentTitle().value_or(""), label.font(),
                               platform::Screen::mainScreen()->bounds().width(), label.lineBreakMode());
    // In a button 50 wide, a 70-point title starts at (50 - 70) / 2 = -10 and so overhangs both
    // sides by 10. Under an image 30 high with spacing 3 its top is at 33.
    titleLabel()->setFrame(platform::Rect((ownWidth - title.width) / 2, image.height + _spacing, title.width,
                                          label.font().xHeight() + 16));
    titleLabel()->setTextAlignment(platform::TextAlignment::Center);
}

platform::Size VXHButton::sizeThatFits(platform::Size) const {
    const platform::Size image = imageSize(*imageView());
    const double width = image.width + _padding.left + _padding.right;
    const auto& label = *titleLabel();
    const platform::Size title =
        platform::sizeWithFont(currentTitle().value_or(""), label.font(), width, label.lineBreakMode());
    // For a 40 × 30 image, a title 18 high, padding 5 and spacing 3, the result is 50 wide and 30
    // + 18 + 10 + 3 = 61 high.
    return {width, image.height + title.height + _padding.top + _padding.bottom + _spacing};
}

}  // namespace vexo

/*
 * Builds the backdrop that dialogs sit on and the buttons they carry. addToView covers a whole
 * view and hands the mask back so the caller can put its dialog in it; layoutSubviews then keeps
 * that dialog in the middle whenever the mask is laid out.
 */
#include "browser/safety/LMBaseAuthAlertMaskView.h"

#include <cmath>

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

namespace browser {

void LMBaseAuthAlertMaskView::initWithFrame(const platform::Rect& frame) {
    View::initWithFrame(frame);
    setBackgroundColor(platform::Color::blackColor().withAlpha(0.5));
}

void LMBaseAuthAlertMaskView::layoutSubviews() {
    const double width = bounds().size.width;
    for (const auto& subview : subviews()) {
        platform::Rect frame = subview->frame();
        // Rounding down keeps edges on whole points: a 280 wide subview in a 321 wide mask lands
        // at x 20, not 20.5. A subview wider than the mask gets a negative x and overhangs both
        // sides.
        frame.origin.x = std::floor((width - frame.size.width) / 2);
        subview->setFrame(frame);
    }
}

std::shared_ptr<LMBaseAuthAlertMaskView> LMBaseAuthAlertMaskView::addToView(platform::View& view) {
    auto mask = create(view.bounds());
    mask->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    view.addSubview(mask);
    return mask;
}

std::shared_ptr<platform::Button> makeDialogButton(const std::string& title) {
    auto button = platform::Button::create();
    button->setTitle(title, platform::ControlStateNormal);
    button->setTitleColor(platform::Color::blackColor(), platform::ControlStateNormal);
    button->setTitleColor(platform::Color::blackColor(), platform::ControlStateHighlighted);
    // If an image is missing, that state just gets no background image; the title and its colours
    // are already set.
    if (auto normal = platform::Image::imageNamed("zhengshu_btn_normal.png"))
        button->setBackgroundImage(normal->stretchableImage(12, 18), platform::ControlStateNormal);
    if (auto pressed = platform::Image::imageNamed("zhengshu_btn_pressed.png"))
        button->setBackgroundImage(pressed->stretchableImage(12, 18), platform::ControlStateHighlighted);
    return button;
}

}  // namespace browser

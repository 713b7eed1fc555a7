/*
 * Sets up the address field, its striped background and its two buttons, then switches them with
 * the loading state. A change in setLoading picks the right-hand button and passes the same flag
 * to the background view, which runs the stripes. Layout keeps the background fitted to the field,
 * and the phone variant reuses the whole set-up before adjusting the left side.
 */
#include "vexo/browser/SSAddressTextField.h"

#include <cmath>

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "vexo/uikit/VXImage.h"

namespace vexo {

void SSAddressTextField::initWithFrame(const platform::Rect& frame) {
    SSTextField::initWithFrame(frame);
    setBorderStyle(platform::TextBorderStyle::RoundedRect);
    setTextColor(platform::Color{0.18, 0.18, 0.18, 1});
    setFont(platform::Font::systemFontOfSize(15));
    setContentVerticalAlignment(platform::ContentVerticalAlignment::Center);
    setAutocapitalizationType(platform::TextAutocapitalizationType::None);
    setAutocorrectionType(platform::TextAutocorrectionType::No);
    setKeyboardType(platform::KeyboardType::URL);
    setReturnKeyType(platform::ReturnKeyType::Go);
    setClearButtonMode(platform::TextFieldViewMode::WhileEditing);
    setEnablesReturnKeyAutomatically(true);
    setRightViewMode(platform::TextFieldViewMode::UnlessEditing);
    // The 26 points on the right keep the text clear of the button, which starts 24 points from
    // the right edge.
    setTextEdgeInsets({0, 3, 0, 26});

    // The background has to sit behind the text, so it goes in at the bottom, or just above the
    // lowest subview when the base class has already added some.
    _backgroundView = SSAddressTextFieldBackgroundView::create();
    if (subviews().empty())
        insertSubview(_backgroundView, 0);
    else
        insertSubviewAbove(_backgroundView, subviews().front().get());

    _reloadButton = platform::Button::buttonWithType(platform::ButtonType::Custom);
    _reloadButton->setContentHorizontalAlignment(platform::ContentHorizontalAlignment::Right);
    _reloadButton->setContentVerticalAlignment(platform::ContentVerticalAlignment::Center);
    _reloadButton->setImage(VXImage::webButtonTextFieldRefresh(), platform::ControlStateNormal);
    _reloadButton->sizeToFit();
    setLeftView(_reloadButton);

    _stopButton = platform::Button::buttonWithType(platform::ButtonType::Custom);
    _stopButton->setContentHorizontalAlignment(platform::ContentHorizontalAlignment::Right);
    _stopButton->setContentVerticalAlignment(platform::ContentVerticalAlignment::Center);
    _stopButton->setImage(VXImage::webButtonTextFieldStop(), platform::ControlStateNormal);
}

void SSAddressTextField::setLoading(bool loading) {
    // A new field counts as not loading, so a first call with false changes nothing and puts no
    // button on the right.
    if (loading == _loading) return;
    _loading = loading;
    setRightView(loading ? std::static_pointer_cast<platform::View>(_stopButton)
                         : std::static_pointer_cast<platform::View>(_reloadButton));
    _backgroundView->setLoading(loading);
}

platform::Rect SSAddressTextField::rightViewRectForBounds(const platform::Rect&) const {
    const platform::Size size = frame().size;
    // A field 200 wide and 31 high gives (176, 7, 16, 18); rounding 6.5 up to 7 keeps the button
    // on whole points.
    return {size.width - 24, std::round((size.height - 18) / 2), 16, 18};
}

void SSAddressTextField::layoutSubviews() {
    SSTextField::layoutSubviews();
    if (!_backgroundView) return;  // a layout during the field's own set-up
    const platform::Size size = frame().size;
    // Leaves a one-point margin on all four sides: a 200 by 31 field gets a 198 by 29 background
    // at (1, 1).
    _backgroundView->setFrame({1, 1, size.width - 2, size.height - 2});
}

void SSAddressTextField_iPhone::initWithFrame(const platform::Rect& frame) {
    SSAddressTextField::initWithFrame(frame);
    setLeftViewMode(platform::TextFieldViewMode::Always);
    // Must follow the base set-up, which sets a left inset of 3; 25 makes room for the left
    // button.
    setTextEdgeInsets({0, 25, 0, 26});
}

}  // namespace vexo

/*
 * Builds two image buttons in a row through one shared helper, leaving their actions and enabled
 * state to the owner.
 */
#include "browser/reader/views/SimpleWebViewButtonView.h"

#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

namespace browser {
namespace {

// The direction is spliced into the image names, so it must match the bundle's files: "backward"
// loads button_web_backward_normal.png and its pressed and disabled partners.
std::shared_ptr<platform::Button> historyButton(const std::string& direction, const platform::Rect& frame) {
    auto button = platform::Button::buttonWithType(platform::ButtonType::Custom);
    button->setFrame(frame);
    button->setBackgroundColor(platform::Color::clearColor());
    button->setAutoresizingMask(platform::FlexibleRightMargin);
    const std::string base = "ReaderLibraryResources.bundle/Images/button_web_" + direction;
    button->setImage(platform::Image::imageNamed(base + "_normal.png"), platform::ControlStateNormal);
    button->setImage(platform::Image::imageNamed(base + "_pressed.png"), platform::ControlStateHighlighted);
    button->setImage(platform::Image::imageNamed(base + "_disable.png"), platform::ControlStateDisabled);
    return button;
}

}  // namespace

void SimpleWebViewButtonView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    initialize();
}

void SimpleWebViewButtonView::initialize() {
    setBackgroundColor(platform::Color::clearColor());
    // Leaves 7 points above and below: a view 44 high gets buttons 30 high.
    const double height = bounds().size.height - 14;
    _backwordButton = historyButton("backward", {0, 7, 48, height});
    const platform::Rect back = _backwordButton->frame();
    // Placed from the back button's frame: 0 + 48 + 10 puts it at x = 58, ending at 106.
    _forwordButton = historyButton("forward", {back.origin.x + back.size.width + 10, 7, 48, height});
    addSubview(_backwordButton);
    addSubview(_forwordButton);
}

}  // namespace browser

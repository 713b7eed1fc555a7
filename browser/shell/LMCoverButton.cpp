/*
 * Provides a button that lets touches fall through chosen rectangles, and a control that swaps its
 * background image with its state. The button parses its hole texts once when they are set, so hit
 * tests work on ready rectangles.
 */
#include "browser/shell/LMCoverButton.h"

#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"

namespace browser {

void LMCoverButton::setHoleRects(const std::vector<std::string>& holeRects) {
    _holeRects = holeRects;
    _holes.clear();
    for (const auto& text : holeRects) _holes.push_back(platform::rectFromString(text));
}

bool LMCoverButton::pointInside(platform::Point p, platform::Event* event) const {
    // A point in a hole counts as outside, even though it lies within the button's bounds.
    for (const auto& hole : _holes)
        if (hole.containsPoint(p)) return false;
    return platform::Button::pointInside(p, event);
}

std::shared_ptr<LMMultiStateButton> LMMultiStateButton::initWithStateImages(
    std::vector<std::shared_ptr<platform::Image>> images) {
    auto button = make<LMMultiStateButton>(platform::Rect());
    button->_images = std::move(images);
    // Must follow the assignment of the images, as the state is checked against their number.
    button->setButtonState(0);
    return button;
}

void LMMultiStateButton::initWithFrame(const platform::Rect& frame) {
    platform::Control::initWithFrame(frame);
    _background = platform::ImageView::create(bounds());
    _background->setUserInteractionEnabled(false);
    addSubview(_background);
}

void LMMultiStateButton::setButtonState(int state) {
    // The cast turns a negative state into a huge number, so one comparison rejects both ends.
    if (static_cast<unsigned>(state) >= _images.size()) return;
    _background->setImage(_images[static_cast<unsigned>(state)]);
    _buttonState = state;
}

void LMMultiStateButton::layoutSubviews() { _background->setFrame(bounds()); }

}  // namespace browser

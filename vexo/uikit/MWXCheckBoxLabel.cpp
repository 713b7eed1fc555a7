/*
 * Joins a check box and a text label in one view with a clear background. Targets are registered
 * on the inner check box, so its events reach them directly, and every layout pass puts both
 * children back at their fixed places.
 */
#include "vexo/uikit/MWXCheckBoxLabel.h"

#include "platform/ui/Label.h"
#include "vexo/uikit/MWXCheckBox.h"

namespace vexo {

void MWXCheckBoxLabel::initWithFrame(const platform::Rect& frame) {
    View::initWithFrame(frame);
    setBackgroundColor(platform::Color::clearColor());
    const double w = frame.width(), h = frame.height();
    // These frames, derived from the view's height, last only until layoutSubviews replaces them.
    _checkbox = MWXCheckBox::create(platform::Rect(1, 1, h - 2, h - 2));
    _textLabel = platform::Label::create(platform::Rect(h, 1, w - h + 2, h - 2));
    _textLabel->setBackgroundColor(platform::Color::clearColor());
    _textLabel->setFont(platform::Font::boldSystemFontOfSize(16));
    addSubview(_checkbox);
    addSubview(_textLabel);
}

void MWXCheckBoxLabel::addTarget(const void* target, platform::Control::Action action,
                                 unsigned controlEvents) {
    // Without a check box the registration is dropped silently.
    if (_checkbox) _checkbox->addTarget(target, std::move(action), controlEvents);
}

void MWXCheckBoxLabel::layoutSubviews() {
    if (_checkbox) _checkbox->setFrame(platform::Rect(3, 30, 25, 25));
    if (_textLabel) _textLabel->setFrame(platform::Rect(31, 30, bounds().width() - 25, 25));
}

}  // namespace vexo

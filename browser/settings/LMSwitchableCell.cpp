/*
 * Puts a switch into a table cell and reports its changes to a delegate. The switch is made once
 * in initWithStyle, placed again on each layout pass, and its value-changed event runs through
 * valueChanged to the delegate.
 */
#include "browser/settings/LMSwitchableCell.h"

#include <cmath>

#include "platform/ui/Label.h"

namespace browser {

void LMSwitchableCell::initWithStyle(platform::TableViewCellStyle style, const std::string& reuseIdentifier) {
    platform::TableViewCell::initWithStyle(style, reuseIdentifier);
    _switchControl = platform::Switch::create();
    _switchControl->sizeToFit();
    // The cell owns the switch and the switch holds this handler, so a strong capture would keep
    // the cell alive for good.
    std::weak_ptr<platform::View> weak = sharedView();
    _switchControl->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto self = std::static_pointer_cast<LMSwitchableCell>(weak.lock())) self->valueChanged();
        },
        platform::ControlEventValueChanged);
    contentView()->addSubview(_switchControl);
}

void LMSwitchableCell::layoutSubviews() {
    // The base layout must come first, because the label frames it leaves are trimmed below.
    platform::TableViewCell::layoutSubviews();
    platform::Rect content = contentView()->bounds();
    platform::Size size = _switchControl->frame().size;
    // With content 320 wide and a switch 79 wide, x is 231, and a label starting at 10 becomes 221
    // wide.
    double x = std::floor(content.width() - size.width - 10);
    _switchControl->setFrame(
        platform::Rect(x, std::floor((content.height() - size.height) / 2), size.width, size.height));
    for (const auto& label : {textLabel(), detailTextLabel()}) {
        if (!label) continue;
        platform::Rect f = label->frame();
        label->setFrame(platform::Rect(f.x(), f.y(), x - f.x(), f.height()));
    }
}

void LMSwitchableCell::setOn(bool on, bool animated) { _switchControl->setOn(on, animated); }

void LMSwitchableCell::valueChanged() {
    if (auto delegate = _delegate.lock())
        delegate->switchableCellSwitchChangedToValue(*this, _switchControl->isOn());
}

}  // namespace browser

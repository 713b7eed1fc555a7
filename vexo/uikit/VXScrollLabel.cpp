#include "vexo/uikit/VXScrollLabel.h"

#include "platform/ui/Label.h"

namespace vexo {

void VXScrollLabel::initWithFrame(const platform::Rect& frame) {
    ScrollView::initWithFrame(frame);
    _label = platform::Label::create(bounds());
    _label->setAutoresizingMask(platform::FlexibleLeftMargin | platform::FlexibleRightMargin |
                                platform::FlexibleTopMargin | platform::FlexibleBottomMargin);
    addSubview(_label);
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
}

const std::string& VXScrollLabel::text() const { return _label->text(); }

void VXScrollLabel::setText(const std::string& text) {
    _label->setText(text);
    _label->sizeToFit();
    // A text narrower than the view gets the whole view, so its alignment applies across it.
    if (_label->frame().width() < bounds().width()) _label->setFrame(bounds());
    setContentSize(_label->frame().size);
}

const platform::Font& VXScrollLabel::font() const { return _label->font(); }
void VXScrollLabel::setFont(const platform::Font& font) { _label->setFont(font); }
const platform::Color& VXScrollLabel::textColor() const { return _label->textColor(); }
void VXScrollLabel::setTextColor(const platform::Color& color) { _label->setTextColor(color); }
platform::TextAlignment VXScrollLabel::textAlignment() const { return _label->textAlignment(); }
void VXScrollLabel::setTextAlignment(platform::TextAlignment alignment) {
    _label->setTextAlignment(alignment);
}

void VXScrollLabel::setBackgroundColor(std::optional<platform::Color> color) {
    ScrollView::setBackgroundColor(color);
    if (_label) _label->setBackgroundColor(color);
}

void VXScrollLabel::layoutSubviews() {
    const platform::Rect own = bounds();
    platform::Rect frame = _label->frame();
    frame.origin = _label->textAlignment() == platform::TextAlignment::Center
                       ? platform::Point{0, (own.height() - frame.height()) / 2}
                       : platform::Point{0, 0};
    _label->setFrame(frame);
    if (frame.width() < own.width()) _label->setFrame(own);
}

}  // namespace vexo

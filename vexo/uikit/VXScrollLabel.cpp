/*
 * Keeps one label as the scrolling content and lets its measured size drive the content size. Only
 * setText measures, so a font set after the text changes the scrollable width at the next setText.
 */
#include "vexo/uikit/VXScrollLabel.h"

#include <algorithm>

#include "platform/ui/Label.h"

namespace vexo {

void VXScrollLabel::initWithFrame(const platform::Rect& frame) {
    platform::ScrollView::initWithFrame(frame);
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    _label = platform::Label::create(bounds());
    _label->setAutoresizingMask(platform::FlexibleLeftMargin | platform::FlexibleRightMargin |
                                platform::FlexibleTopMargin | platform::FlexibleBottomMargin);
    addSubview(_label);
}

void VXScrollLabel::setBackgroundColor(std::optional<platform::Color> color) {
    platform::ScrollView::setBackgroundColor(color);
    // The label exists only once initWithFrame has created it; a colour set before that reaches
    // the scroll view alone.
    if (_label) _label->setBackgroundColor(color);
}

void VXScrollLabel::setFont(const platform::Font& font) { _label->setFont(font); }
void VXScrollLabel::setTextColor(const platform::Color& color) { _label->setTextColor(color); }
void VXScrollLabel::setTextAlignment(platform::TextAlignment alignment) {
    _label->setTextAlignment(alignment);
}

void VXScrollLabel::setText(const std::string& text) {
    _label->setText(text);
    _label->sizeToFit();
    platform::Rect f = _label->frame();
    // In a view 200 wide, a text measuring 120 gets a 200-wide label, which gives the alignment
    // room to act; a text measuring 350 keeps 350 and scrolls.
    if (f.width() < bounds().width()) f.size.width = bounds().width();
    _label->setFrame(f);
    setContentSize(f.size);
}

std::string VXScrollLabel::text() const { return _label->text(); }

}  // namespace vexo

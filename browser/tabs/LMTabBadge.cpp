/*
 * Shows a count on a background that grows with its text. display stores the count, fits the label
 * to the new text and asks for layout; layoutSubviews then reads the label's size to place both
 * views, so the label must be fitted first.
 */
#include "browser/tabs/LMTabBadge.h"

#include "platform/base/Format.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace browser {

void LMTabBadge::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    setBackgroundColor(std::nullopt);
    _background = platform::ImageView::create();
    if (auto image = platform::Image::imageNamed("badge_bg.png")) _background->setImage(image->stretchableImage(14, 15));
    addSubview(_background);
    _label = platform::Label::create();
    _label->setTextColor(platform::Color::whiteColor());
    _label->setBackgroundColor(std::nullopt);
    _label->setFont(platform::Font::boldSystemFontOfSize(14));
    addSubview(_label);
    display(0);
}

bool LMTabBadge::display(unsigned count) {
    _count = count;
    _label->setText(count < 100 ? platform::stringWithFormat("%u", count) : std::string("99+"));
    _label->sizeToFit();
    setNeedsLayout();
    return true;
}

void LMTabBadge::layoutSubviews() {
    platform::Size size = _label->frame().size;
    _label->setFrame(platform::Rect(12, 2, size.width, size.height));
    // Leaves 12 points on either side of the text: a label 20 wide gets a background 44 wide.
    _background->setFrame(platform::Rect(0, 0, size.width + 24, 30));
}

}  // namespace browser

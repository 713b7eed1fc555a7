/*
 * Shows a one-based page number beside an arrow and centres both by hand. initWithFrame() must run
 * first, since setPageCount() works on the two subviews it creates and repositions them from their
 * current sizes and the view's bounds.
 */
#include "browser/reader/detail/PageCountLabel.h"

#include <cassert>
#include <cmath>

#include "platform/base/Format.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace browser {

void PageCountLabel::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    _lblPageCount = platform::Label::create();
    _lblPageCount->setTextColor(platform::Color::colorWithWhite(0.5));
    _lblPageCount->setFont(platform::Font::systemFontOfSize(16));
    _lblPageCount->setBackgroundColor(platform::Color::clearColor());
    addSubview(_lblPageCount);
    _vArrow = platform::ImageView::withImage(
        platform::Image::imageNamed("ReaderLibraryResources.bundle/Images/rss_down_arrow.png"));
    _vArrow->setBackgroundColor(platform::Color::clearColor());
    addSubview(_vArrow);
}

void PageCountLabel::setPageCount(unsigned count, unsigned index) {
    assert(index < count);
    _lblPageCount->setText(platform::stringWithFormat("%u / %u", index + 1, count));
    // The text must be fitted before the frame is read, because the centring below depends on its
    // new width.
    _lblPageCount->sizeToFit();
    const platform::Size own = bounds().size;
    platform::Rect label = _lblPageCount->frame();
    platform::Rect arrow = _vArrow->frame();
    // In a 160 × 40 view with a 40 × 20 label and a 12 × 8 arrow, the label lands at (54, 10) and
    // the arrow at (100, 16). The arrow's width counts even on the last page, where it is hidden.
    label.origin = {std::ceil((own.width - label.size.width - arrow.size.width) * 0.5),
                    std::ceil((own.height - label.size.height) * 0.5)};
    _lblPageCount->setFrame(label);
    if (index + 1 >= count) {
        _vArrow->setHidden(true);
    } else {
        arrow.origin = {std::ceil(label.origin.x + label.size.width + 6),
                        std::ceil((own.height - arrow.size.height) * 0.5)};
        _vArrow->setFrame(arrow);
        _vArrow->setHidden(false);
    }
    _lblPageCount->setNeedsDisplay();
    setNeedsLayout();
}

}  // namespace browser

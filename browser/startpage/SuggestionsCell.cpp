/*
 * Lays out a suggestion row with an icon, a title, an optional detail line and a fade at the right
 * edge. The setters measure their text and store a width, and layoutSubviews later uses those
 * widths both to place the labels and to decide whether the fade is needed.
 */
#include "browser/startpage/SuggestionsCell.h"

#include <cmath>

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/StringDrawing.h"

namespace browser {

void SuggestionsCell::initWithStyle(platform::TableViewCellStyle style, const std::string& reuseIdentifier) {
    platform::TableViewCell::initWithStyle(style, reuseIdentifier);
    textLabel()->setFont(platform::Font::systemFontOfSize(17));
    textLabel()->setTextColor(platform::Color::blackColor());
    textLabel()->setBackgroundColor(platform::Color::clearColor());
    // Some cell styles have no detail label, so each use of it is guarded.
    if (detailTextLabel()) {
        detailTextLabel()->setFont(platform::Font::systemFontOfSize(14));
        detailTextLabel()->setTextColor(platform::Color::colorWithWhite(0.5));
        detailTextLabel()->setBackgroundColor(platform::Color::clearColor());
    }
    auto maskImage = platform::Image::imageNamed("mask_urlsuggestion.png");
    _mask = platform::ImageView::create();
    // Caps of 0 and 20 let the image stretch in height to fit the row while its top part keeps its
    // shape.
    _mask->setImage(maskImage ? maskImage->stretchableImage(0, 20) : nullptr);
    contentView()->addSubview(_mask);
    contentView()->setBackgroundColor(platform::Color::rgba(248 / 255.0, 248 / 255.0, 248 / 255.0));
}

void SuggestionsCell::setText(const std::optional<std::string>& text) {
    // Measured with the label's current font, so the font has to be set first, as initWithStyle()
    // does. Absent text counts as width 0 and stores 100.
    _textWidth = (text ? platform::sizeWithFont(*text, textLabel()->font()).width : 0) + 100;
    platform::Rect frame = textLabel()->frame();
    textLabel()->setFrame(platform::Rect(frame.x(), frame.y(), _textWidth, frame.height()));
    textLabel()->setText(text.value_or(""));
    setNeedsLayout();
}

void SuggestionsCell::setDetailText(const std::optional<std::string>& text) {
    if (!detailTextLabel()) return;
    _detailTextWidth = (text ? platform::sizeWithFont(*text, detailTextLabel()->font()).width : 0) + 100;
    platform::Rect frame = detailTextLabel()->frame();
    detailTextLabel()->setFrame(platform::Rect(frame.x(), frame.y(), _detailTextWidth, frame.height()));
    detailTextLabel()->setText(text.value_or(""));
    setNeedsLayout();
}

void SuggestionsCell::layoutSubviews() {
    // The base class goes first, so that the frames set below replace its own.
    platform::TableViewCell::layoutSubviews();
    double W = contentView()->frame().width(), H = contentView()->frame().height();
    imageView()->setFrame(platform::Rect(10, std::trunc((H - 20) / 2), 20, 20));
    bool hasText = !textLabel()->text().empty();
    bool hasDetail = detailTextLabel() && !detailTextLabel()->text().empty();
    // With both texts the title spans 5 to 27 and the detail follows from 27 to 49; a text on its
    // own gets the full height.
    textLabel()->setFrame(hasDetail ? platform::Rect(40, 5, _textWidth, 22)
                                    : platform::Rect(40, 0, _textWidth, H));
    if (detailTextLabel())
        detailTextLabel()->setFrame(
            hasText ? platform::Rect(40, textLabel()->frame().maxY(), _detailTextWidth, 22)
                    : platform::Rect(40, 0, _detailTextWidth, H));
    _mask->setFrame(platform::Rect(W - 52, 0, 52, H));
    // The fade shows only over a label that runs past the right edge.
    _mask->setHidden(W > _textWidth && W > _detailTextWidth);
    contentView()->bringSubviewToFront(_mask.get());
}

}  // namespace browser

/*
 * Cuts a label's text to an estimated capacity and draws it with its own letter and line spacing.
 * displayText asks capacity for the limit and drawTextInRect lays out the result, so both are
 * worked out anew at each drawing. The spacing setters therefore need do no more than request a
 * redraw.
 */
#include "browser/reader/views/TextLayoutLabel.h"

#include <cmath>

#include "platform/base/Utf16.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Framesetter.h"
#include "platform/ui/GraphicsContext.h"

namespace browser {

void TextLayoutLabel::initWithFrame(const platform::Rect& frame) {
    platform::Label::initWithFrame(frame);
    _characterSpacing = 2;
    _linesSpacing = 5;
}

void TextLayoutLabel::setCharacterSpacing(double spacing) {
    _characterSpacing = spacing;
    setNeedsDisplay();
}

void TextLayoutLabel::setLinesSpacing(double spacing) {
    _linesSpacing = spacing;
    setNeedsDisplay();
}

long TextLayoutLabel::capacity() const {
    const platform::Font& labelFont = font();
    const double lineHeight = labelFont.lineHeight();
    // The huge width keeps the sample character from wrapping while it is measured.
    const double characterWidth =
        platform::sizeWithFont("好", labelFont, {1e9, lineHeight}).width + _characterSpacing;
    const platform::Size size = bounds().size;
    // Written as negated comparisons so that NaN is caught along with zero and negative sizes
    // before the divisions.
    if (!(characterWidth > 0) || !(lineHeight + _linesSpacing > 0)) return 0;
    // Only whole lines count. With a line height of 20, spacing 5 and characters of 16 + 2, a box
    // of 180 by 60 has 2 lines and holds 2 * 180 / 18 = 20 characters.
    const double lines = std::trunc(size.height / (lineHeight + _linesSpacing));
    return static_cast<long>(std::trunc(lines * size.width / characterWidth));
}

std::string TextLayoutLabel::displayText() const {
    const long count = capacity();
    const std::string& full = text();
    // Lengths are in UTF-16 units. At a capacity of 20, a text of exactly 20 is already cut to 19
    // plus the dots; at capacity 0 the text is returned whole.
    if (count >= 1 && platform::utf16Length(full) >= static_cast<std::size_t>(count))
        return platform::utf16SubstringTo(full, static_cast<std::size_t>(count - 1)) + "...";
    return full;
}

void TextLayoutLabel::drawTextInRect(const platform::Rect&) {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    const std::string shown = displayText();
    platform::TextAttributes attributes;
    attributes.font = platform::Font::fontWithName(font().fontName(), font().pointSize());
    // Letter spacing is cut to whole points when drawn, so 2.5 draws as 2.
    if (_characterSpacing != 0) attributes.kern = std::trunc(_characterSpacing);
    attributes.foregroundColor = textColor();
    platform::ParagraphStyle paragraph;
    // Alignments other than centre and right are drawn as left.
    paragraph.alignment = textAlignment() == platform::TextAlignment::Center  ? platform::TextAlignment::Center
                          : textAlignment() == platform::TextAlignment::Right ? platform::TextAlignment::Right
                                                                               : platform::TextAlignment::Left;
    paragraph.lineSpacing = _linesSpacing;
    paragraph.paragraphSpacing = 5;
    attributes.paragraphStyle = paragraph;
    const platform::Rect box = bounds();
    auto frame = platform::Framesetter::create(platform::AttributedString(shown, attributes))
                     ->createFrame({0, 0}, {0, 0, box.size.width, box.size.height});
    ctx->setTextMatrix(platform::AffineTransform::identity());
    ctx->saveGState();
    // The laid-out frame has its y axis pointing up, so the context is flipped: y becomes height -
    // y. Restoring the state afterwards keeps the flip from affecting later drawing.
    ctx->translate(0, box.size.height);
    ctx->scaleBy(1, -1);
    frame->draw(*ctx);
    ctx->restoreGState();
}

}  // namespace browser

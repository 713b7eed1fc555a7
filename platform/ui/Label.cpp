/*
 * Measures, places and draws a string in one font and colour. Drawing starts in drawRect, which
 * measures with textRectForBounds, centres the result vertically and passes it to drawTextInRect.
 * Both steps take their font from fontForDrawing, so a shrunk line is measured and drawn at the
 * same size.
 */
#include "platform/ui/Label.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/GraphicsContext.h"

namespace platform {

void Label::initWithFrame(const Rect& frame) {
    View::initWithFrame(frame);
    setUserInteractionEnabled(false);
    setOpaque(false);
}

void Label::setText(const std::string& t) {
    if (t == text_) return;
    text_ = t;
    setNeedsDisplay();
}
void Label::setFont(const Font& f) {
    font_ = f;
    setNeedsDisplay();
}
void Label::setTextColor(const Color& c) {
    textColor_ = c;
    setNeedsDisplay();
}
void Label::setTextAlignment(TextAlignment a) {
    alignment_ = a;
    setNeedsDisplay();
}
void Label::setLineBreakMode(LineBreakMode m) {
    lineBreakMode_ = m;
    setNeedsDisplay();
}
void Label::setNumberOfLines(int n) {
    // Negative counts become 0, which means no line limit.
    numberOfLines_ = std::max(0, n);
    setNeedsDisplay();
}
void Label::setEnabled(bool e) {
    enabled_ = e;
    setNeedsDisplay();
}
void Label::setHighlighted(bool h) {
    highlighted_ = h;
    setNeedsDisplay();
}

Font Label::fontForDrawing() const {
    if (!adjustsFontSize_ || numberOfLines_ != 1 || text_.empty()) return font_;
    double actual = font_.pointSize();
    // Without a minimum size the font's own size is the floor, so nothing shrinks. The later
    // std::min stops a minimum of 20 from enlarging a 17 point font.
    double minimum = minimumFontSize_ > 0 ? minimumFontSize_ : font_.pointSize();
    sizeWithFont(text_, font_, std::min(minimum, font_.pointSize()), &actual, bounds().width(),
                 lineBreakMode_);
    return font_.withSize(actual);
}

Rect Label::textRectForBounds(const Rect& b, int lines) const {
    Font f = fontForDrawing();
    double maxHeight = lines > 0 ? std::min(b.height(), lines * f.lineHeight()) : b.height();
    // Leaves room for at least one line even when the bounds are shorter than that.
    maxHeight = std::max(maxHeight, f.lineHeight());
    Size s = lines == 1 ? sizeWithFont(text_, f, b.width(), lineBreakMode_)
                        : sizeWithFont(text_, f, Size{b.width(), maxHeight}, lineBreakMode_);
    return {b.x(), b.y(), std::min(s.width, b.width()), s.height};
}

void Label::drawTextInRect(const Rect& rect) {
    GraphicsContext* ctx = GraphicsContext::current();
    if (!ctx || text_.empty()) return;
    Font f = fontForDrawing();
    Rect r = rect;
    if (numberOfLines_ == 1) r.size.height = f.lineHeight();
    if (shadowColor_ && !shadowColor_->isClear()) {
        // The shadow goes first so the text covers it, and the saved state keeps its fill colour
        // from leaking out.
        ctx->saveGState();
        ctx->setFillColor(*shadowColor_);
        drawInRect(ctx, text_, r.offsetBy(shadowOffset_.width, shadowOffset_.height), f, lineBreakMode_,
                   alignment_);
        ctx->restoreGState();
    }
    Color c = textColor_;
    if (highlighted_ && highlightedTextColor_) c = *highlightedTextColor_;
    // Dims whichever colour was chosen above, so an alpha of 0.5 becomes 0.22.
    if (!enabled_) c = c.withAlpha(c.alpha() * 0.44);
    ctx->setFillColor(c);
    drawInRect(ctx, text_, r, f, lineBreakMode_, alignment_);
}

void Label::drawRect(const Rect&) {
    Rect b = bounds();
    // The offset is rounded down to half units: 20.7 of spare height gives 10, and 29 gives 14.5.
    Rect t = textRectForBounds(b, numberOfLines_);
    // Vertically centred; the text keeps the full width for its alignment.
    Rect r{b.x(), b.y() + std::floor((b.height() - t.height()) / 2 * 2) / 2, b.width(), t.height()};
    drawTextInRect(r);
}

Size Label::sizeThatFits(Size size) const {
    if (text_.empty()) return {0, 0};
    double width = size.width > 0 ? size.width : 1e7;
    Size s;
    // A single line ignores the proposed width and is measured in the unshrunk font, so the result
    // can be wider than asked.
    if (numberOfLines_ == 1)
        s = sizeWithFont(text_, font_);
    else {
        double h = numberOfLines_ > 0 ? numberOfLines_ * font_.lineHeight() : 1e7;
        s = sizeWithFont(text_, font_, Size{width, h}, lineBreakMode_);
    }
    // Rounded up so a frame of this size is not a fraction too small for the text.
    return {std::ceil(s.width), std::ceil(s.height)};
}

}  // namespace platform

/*
 * Keeps an attributed copy of the label's text and lays it out on demand. Text and paragraph
 * setters edit that copy and drop the cached layout; drawing and link lookup call ensureTextFrame,
 * which adds link styling and lays out again if needed. The layout and drawingRect_ use bottom-up
 * coordinates, while touches arrive top-down, so linkAtPoint converts between them. A touch stores
 * the link under it in activeLink_, drawing paints a highlight behind it, and the end of the touch
 * reports it to the delegate.
 */
#include "browser/shell/utilities/RTAttributedLabel.h"

#include <algorithm>
#include <cmath>

#include "browser/shell/categories/AdditionsFunction.h"
#include "browser/shell/utilities/RTAttributedStringStyles.h"
#include "platform/base/Regex.h"
#include "platform/ui/Application.h"
#include "platform/ui/Framesetter.h"
#include "platform/ui/GraphicsContext.h"

namespace browser {

using namespace platform;
namespace rt = RTAttributedString;

namespace {

// Stands in for "no height limit" when only the width should constrain the text.
constexpr double kUnlimited = 1e7;

// Web addresses: the short links, or a scheme and host or a bare domain under a listed top-level domain,
// an optional port and an optional path. Inside the path, . ! , ? count only when more of the path follows.
const Regex& linkPattern() {
    static const Regex pattern = [] {
        const std::string excluded = R"([^\s.!,?;"'<>()\[\]{}\x{7F}-\x{FF}\x{4E00}-\x{9FA5}])";
        std::string p = std::string("(?:") + RTAttributedLabel::kShortLinkPrefix + "[a-zA-Z0-9]+" + "|" +
                        R"((?:(?:ftp|https?)://[-\w]+(?:\.\w[-\w]*)+|(?i:[a-z0-9](?:[-a-z0-9]*[a-z0-9])?\.)+)"
                        R"((?i:com|cn|edu|biz|gov|in(?:t|fo)|mil|net|org))(?::\d+)?)" +
                        "(?:/(?:[.!,?]*" + excluded + ")*)?)";
        return *Regex::compile(p, Regex::CaseInsensitive);
    }();
    return pattern;
}

// Ranges are half-open: location 5 with length 3 covers 5 to 7, and ranges that merely touch do
// not meet.
bool contains(const Utf16Range& r, size_t index) { return index >= r.location && index < r.end(); }
bool meets(const Utf16Range& a, const Utf16Range& b) { return a.location < b.end() && b.location < a.end(); }

// "\r\n" becomes "\n"; blanks and line breaks at either end go, ideographic spaces among them.
std::string trimmed(const std::string& text) {
    std::string s;
    s.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a "\r" directly before "\n" is dropped here; a lone one inside the text stays.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        s += text[i];
    }
    return AdditionsFunction::trimmingWhitespaceAndNewlines(s);
}

LineBreakMode paragraphLineBreak(LineBreakMode mode) {
    int m = static_cast<int>(mode);
    return m >= 1 && m <= 5 ? mode : LineBreakMode::WordWrap;
}

}  // namespace

void RTAttributedLabel::initWithFrame(const Rect& frame) {
    Label::initWithFrame(frame);
    setUserInteractionEnabled(true);
    setContentMode(ContentMode::Redraw);
    // Where calls are possible the mask becomes 32 + 2048 = 2080, which matters to the exact
    // comparison in automaticLinks.
    if (Application::sharedApplication()->canOpenURL("tel:0")) linkTypes_ |= kCheckingTypePhoneNumber;
    resetAttributedText();
}

// ---- text ----

void RTAttributedLabel::resetAttributedText() {
    AttributedString s(text());
    Utf16Range all{0, s.length()};
    s.setFont(font(), all);
    s.setForegroundColor(textColor(), all);
    rt::setTextAlignment(s, rt::LabelTextAlignmentToCoreText(static_cast<int>(textAlignment())),
                         flineSpacing_, paragraphLineBreak(lineBreakMode()), fParagraphSpacing_);
    attributedText_ = std::move(s);
    setNeedsDisplay();
}

AttributedString RTAttributedLabel::attributedText() {
    if (!attributedText_) resetAttributedText();
    return *attributedText_;
}

void RTAttributedLabel::setAttributedText(const AttributedString& text) {
    attributedText_ = text;
    // Custom link ranges are positions in the old text and mean nothing in the new one.
    customLinks_.clear();
    setNeedsDisplay();
}

void RTAttributedLabel::setText(const std::string& text) {
    // Trimming comes first, so ranges for addCustomLink must be counted in the trimmed text, not
    // in the text passed in.
    Label::setText(trimmed(text));
    resetAttributedText();
}

void RTAttributedLabel::setFont(const Font& font) {
    // The attributed text is changed in place to keep its other attributes, and the base label
    // gets the font too, so a later resetAttributedText uses it.
    if (attributedText_) rt::setFont(*attributedText_, font);
    Label::setFont(font);
    setNeedsDisplay();
}

void RTAttributedLabel::setTextColor(const Color& color) {
    if (attributedText_) rt::setTextColor(*attributedText_, color);
    Label::setTextColor(color);
    setNeedsDisplay();
}

void RTAttributedLabel::rebuildParagraphStyle() {
    // With no attributed text yet there is nothing to restyle; resetAttributedText reads the same
    // settings when it builds one.
    if (!attributedText_) return;
    rt::setTextAlignment(*attributedText_,
                         rt::LabelTextAlignmentToCoreText(static_cast<int>(textAlignment())), flineSpacing_,
                         paragraphLineBreak(lineBreakMode()), fParagraphSpacing_);
    setNeedsDisplay();
}

void RTAttributedLabel::setTextAlignment(TextAlignment alignment) {
    // The base label must have the new value first, because rebuildParagraphStyle reads it back
    // from there.
    Label::setTextAlignment(alignment);
    rebuildParagraphStyle();
}

void RTAttributedLabel::setLineBreakMode(LineBreakMode mode) {
    Label::setLineBreakMode(mode);
    rebuildParagraphStyle();
}

void RTAttributedLabel::setFlineSpacing(double spacing) {
    if (spacing == flineSpacing_) return;
    flineSpacing_ = spacing;
    rebuildParagraphStyle();
}

void RTAttributedLabel::setFParagraphSpacing(double spacing) {
    if (spacing == fParagraphSpacing_) return;
    fParagraphSpacing_ = spacing;
    rebuildParagraphStyle();
}

void RTAttributedLabel::setCenterVertically(bool c) {
    centerVertically_ = c;
    setNeedsDisplay();
}

void RTAttributedLabel::setExtendBottomToFit(bool e) {
    extendBottomToFit_ = e;
    setNeedsDisplay();
}

void RTAttributedLabel::setAutomaticallyAddLinksForType(std::uint64_t types) {
    linkTypes_ = types;
    setNeedsDisplay();
}

// ---- links ----

void RTAttributedLabel::addCustomLink(const std::string& url, Utf16Range range) {
    customLinks_.push_back({range, url});
    setNeedsDisplay();
}

void RTAttributedLabel::removeAllCustomLinks() {
    customLinks_.clear();
    setNeedsDisplay();
}

std::vector<RTLinkResult> RTAttributedLabel::automaticLinks() const {
    std::vector<RTLinkResult> out;
    // The mask is compared whole, not bit by bit: 32 finds links, 2080 finds none.
    if (linkTypes_ != kCheckingTypeLink || !attributedText_) return out;
    const std::string& text = attributedText_->string();
    for (const auto& m : linkPattern().allMatches(text)) {
        const auto& r = m.range();
        if (r.utf8Location > 0 && text[r.utf8Location - 1] == '@') continue;
        out.push_back({{r.utf16Location, r.utf16Length}, m.group()});
    }
    return out;
}

AttributedString RTAttributedLabel::attributedTextWithLinks() {
    // Styling goes on a copy, so link colours never get into attributedText_.
    AttributedString s = attributedText();
    auto d = delegate();
    auto style = [&](const RTLinkResult& link, int underline) {
        std::optional<Color> color = linkColor_;
        // The delegate is asked before the underline is applied because it may change the style
        // through the reference; its colour takes precedence over the label's.
        if (d)
            if (auto c = d->colorForLink(link, underline)) color = c;
        std::optional<Color> underlineColor = d ? d->colorForUnderlineForLink(link) : std::nullopt;
        if (!underlineColor) underlineColor = colorUnderline_;
        if (color) s.setForegroundColor(*color, link.range);
        if (underline > 0) s.setUnderlineStyle(static_cast<UnderlineStyle>(underline), link.range);
        if (underlineColor) rt::setTextUnderlineColor(s, *underlineColor, link.range);
    };
    if (linkTypes_ != 0)
        for (const auto& link : automaticLinks()) style(link, underlineLinks_ ? 2 : 0);
    // Custom links are styled after automatic ones, so theirs is the later styling where the two
    // overlap. They start from underline style 1, automatic links from 2.
    for (const auto& link : customLinks_) style(link, underlineLinks_ ? 1 : 0);
    return s;
}

std::optional<RTLinkResult> RTAttributedLabel::linkAtCharacterIndex(size_t index) const {
    // Where both kinds cover the index, the automatic link is returned.
    for (const auto& link : automaticLinks())
        if (contains(link.range, index)) return link;
    for (const auto& link : customLinks_)
        if (contains(link.range, index)) return link;
    return std::nullopt;
}

void RTAttributedLabel::ensureTextFrame() {
    Rect b = bounds();
    // A layout is reused until the size changes or a setter drops it through setNeedsDisplay.
    if (textFrame_ && textFrameBounds_ == b.size) return;
    AttributedString s = attributedTextWithLinks();
    Framesetter setter(s);
    drawingRect_ = b;
    if (centerVertically_ || extendBottomToFit_) {
        Size suggested = setter.suggestFrameSize({0, 0}, {drawingRect_.width(), kUnlimited});
        if (extendBottomToFit_) {
            // Lowering the origin in bottom-up coordinates extends the rectangle below the label.
            // For a 40-point label and 65.2 points of text, extra is 26 + 10 = 36, giving y = -36
            // and height 76; text that already fits still gets 10.
            double extra = std::max(0.0, std::ceil(suggested.height - drawingRect_.height())) + 10;
            drawingRect_.origin.y -= extra;
            drawingRect_.size.height += extra;
        }
        // Text fills the rectangle from its top, so the whole rectangle moves down by half the
        // spare height: 40 points of text in a 100-point label moves it by 30. This follows the
        // extension, so it uses the extended height.
        if (centerVertically_) drawingRect_.origin.y -= (drawingRect_.height() - suggested.height) / 2;
    }
    textFrame_ = setter.createFrame({0, 0}, drawingRect_);
    textFrameBounds_ = b.size;
}

std::optional<RTLinkResult> RTAttributedLabel::linkAtPoint(Point p) {
    ensureTextFrame();
    const double H = bounds().height();
    // The layout rectangle in the label's top-down coordinates.
    Rect drawn(drawingRect_.x(), H - drawingRect_.maxY(), drawingRect_.width(), drawingRect_.height());
    if (!Rect(drawn.x(), drawn.y() - 5, drawn.width(), drawn.height() + 10).containsPoint(p))
        return std::nullopt;
    const auto& lines = textFrame_->lines();
    const auto origins = textFrame_->lineOrigins();
    for (size_t i = 0; i < lines.size(); ++i) {
        TypographicBounds tb = lines[i].typographicBounds();
        double x = drawingRect_.x() + origins[i].x;
        double bottomUp = drawingRect_.y() + origins[i].y - tb.descent;
        // The bottom edge is the baseline less the descent, then flipped. With H = 100, baseline
        // 60, ascent 15 and descent 5, the line spans 25 to 45 from the top, and the 5-point
        // margins widen it to 20 to 50.
        Rect box(x, H - (bottomUp + tb.ascent + tb.descent) - 5, tb.width, tb.ascent + tb.descent + 10);
        if (!box.containsPoint(p)) continue;
        size_t index = lines[i].stringIndexForPosition(p.x - x);
        // The margins can make neighbouring boxes overlap, so a line without a link at this point
        // does not end the search.
        if (auto link = linkAtCharacterIndex(index)) return link;
    }
    return std::nullopt;
}

// ---- sizes ----

Size RTAttributedLabel::sizeThatFits(Size size) const {
    if (!attributedText_ || attributedText_->length() == 0) return {};
    return rt::sizeConstrainedToSize(*attributedText_, size);
}

Size RTAttributedLabel::sizeToFitWithFont(const std::optional<std::string>& fontName, double maxFontSize,
                                          Size constrainedSize) {
    if (maxFontSize <= 0) return {};
    const std::string name = fontName ? *fontName : "STHeitiSC-Light";
    Font last = Font::fontWithName(name, maxFontSize);
    Size measured;
    double height = 0;
    for (double size = maxFontSize; size > 0; size -= 1) {
        last = Font::fontWithName(name, size);
        measured = sizeWithFont(text(), last, {constrainedSize.width, kUnlimited});
        double lines = std::ceil(measured.height / last.lineHeight());
        // Line spacing is added once per line: 60 points at a line height of 20 is 3 lines, so a
        // spacing of 4 gives 72. If that exceeds the allowed height, the next smaller size is
        // tried.
        height = measured.height + flineSpacing_ * lines;
        if (constrainedSize.height >= height) break;
    }
    // The label is restyled once, after the search; if no size fits, it gets the smallest one
    // tried.
    setFont(last);
    return {measured.width, height};
}

// ---- drawing and touches ----

void RTAttributedLabel::setNeedsDisplay() {
    textFrame_.reset();
    View::setNeedsDisplay();
}

void RTAttributedLabel::drawTextInRect(const Rect& rect) {
    GraphicsContext* ctx = GraphicsContext::current();
    if (!attributedText_ || !ctx) return Label::drawTextInRect(rect);
    ctx->saveGState();
    // Flips the context for the bottom-up text layout: y becomes height - y, so 0 lands on the
    // label's bottom edge.
    ctx->translate(0, bounds().height());
    ctx->scaleBy(1, -1);
    if (shadowColor()) ctx->setShadow(shadowOffset(), 0, *shadowColor());
    ensureTextFrame();
    if (isHighlighted() && highlightedTextColor()) {
        // The highlighted colour over the whole text, laid out afresh for this drawing only.
        AttributedString s = attributedTextWithLinks();
        // Applied after the link styling, so links take the highlighted colour as well.
        rt::setTextColor(s, *highlightedTextColor());
        if (activeLink_) drawActiveLinkHighlightForRect(drawingRect_);
        Framesetter(s).createFrame({0, 0}, drawingRect_)->draw(*ctx);
    } else {
        // The highlight is filled first so that the text is drawn over it.
        if (activeLink_) drawActiveLinkHighlightForRect(drawingRect_);
        textFrame_->draw(*ctx);
    }
    ctx->restoreGState();
}

void RTAttributedLabel::drawActiveLinkHighlightForRect(const Rect& rect) {
    GraphicsContext* ctx = GraphicsContext::current();
    if (!ctx || !activeLink_ || !textFrame_) return;
    ctx->saveGState();
    // Expects the flipped context from drawTextInRect; line origins are relative to rect.
    ctx->translate(rect.x(), rect.y());
    ctx->setFillColor(highlightedLinkColor_);
    const auto& lines = textFrame_->lines();
    const auto origins = textFrame_->lineOrigins();
    const Utf16Range link = activeLink_->range;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!meets(lines[i].stringRange(), link)) continue;
        std::optional<Rect> box;
        for (const auto& run : lines[i].glyphRuns()) {
            // A run outside the link closes the current box, so the fill never bridges it.
            // Adjacent link runs merge into one box, and a link wrapped over two lines gets a box
            // on each.
            if (!meets(run.stringRange(), link)) {
                if (box) ctx->fillRect(*box);
                box.reset();
                continue;
            }
            TypographicBounds tb = run.typographicBounds();
            Rect r(origins[i].x + lines[i].offsetForStringIndex(run.stringRange().location),
                   origins[i].y - tb.descent, tb.width, tb.ascent + tb.descent);
            r = r.integral().insetBy(-1, -1);
            box = box ? box->unionWith(r) : r;
        }
        if (box) ctx->fillRect(*box);
    }
    ctx->restoreGState();
}

std::shared_ptr<View> RTAttributedLabel::hitTest(Point p, Event* event) {
    auto hit = Label::hitTest(p, event);
    // Returning nullptr lets a touch beside the links reach the views behind; hits on subviews are
    // left alone.
    if (hit.get() == this && onlyCatchTouchesOnLinks_ && !linkAtPoint(p)) return nullptr;
    return hit;
}

void RTAttributedLabel::touchesBegan(const TouchSet& touches, Event*) {
    if (touches.empty()) return;
    activeLink_ = linkAtPoint(touches.front()->locationInView(this));
    // The base version is called because a highlight does not alter the layout; this class's own
    // setNeedsDisplay would discard it.
    View::setNeedsDisplay();
}

void RTAttributedLabel::touchesEnded(const TouchSet&, Event*) {
    // The delegate may release the label during the call, so a reference is held until the end.
    // The link is copied so that it survives a change to activeLink_.
    auto keep = shared_from_this();
    auto link = activeLink_;
    if (auto d = delegate()) d->attributedLabelShouldFollowLink(*this, link);
    activeLink_.reset();
    View::setNeedsDisplay();
}

void RTAttributedLabel::touchesCancelled(const TouchSet&, Event*) {
    // A cancelled touch clears the highlight without telling the delegate.
    activeLink_.reset();
    View::setNeedsDisplay();
}

}  // namespace browser

/*
 * Runs an editing session on a UTF-8 string and draws the result. A touch or becomeFirstResponder
 * opens the session, and insertText, deleteBackward and returnKey do nothing without one. User
 * edits ask the delegate, change text and caret, and end in textChanged, which lays out, redraws
 * and tells the listeners. editing_ decides which side views show and, together with text_,
 * whether the clear button does, so layout, drawing and touch handling all rely on the same
 * visibility tests.
 */
#include "platform/ui/TextField.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

namespace platform {

namespace {
constexpr double kClearButtonSize = 19;
constexpr double kSideMargin = 7;  // text inset inside the drawn borders
}  // namespace

void TextField::initWithFrame(const Rect& frame) {
    Control::initWithFrame(frame);
    setOpaque(false);
    setContentVerticalAlignment(ContentVerticalAlignment::Top);
}

void TextField::setText(const std::string& t) {
    text_ = sanitizeUtf8(t);
    // The caret goes to the end of the cleaned text, since the old selection could lie past it.
    selection_ = {utf16Length(text_), 0};
    setNeedsDisplay();
    setNeedsLayout();
}
void TextField::setPlaceholder(const std::string& p) {
    placeholder_ = p;
    setNeedsDisplay();
}
void TextField::setFont(const Font& f) {
    font_ = f;
    setNeedsDisplay();
}
void TextField::setTextColor(const Color& c) {
    textColor_ = c;
    setNeedsDisplay();
}
void TextField::setTextAlignment(TextAlignment a) {
    alignment_ = a;
    setNeedsDisplay();
}
void TextField::setBorderStyle(TextBorderStyle s) {
    borderStyle_ = s;
    setNeedsDisplay();
    setNeedsLayout();
}
void TextField::setClearButtonMode(TextFieldViewMode m) {
    clearButtonMode_ = m;
    setNeedsLayout();
}
void TextField::setBackground(std::shared_ptr<Image> image) {
    background_ = std::move(image);
    setNeedsDisplay();
}
void TextField::setDisabledBackground(std::shared_ptr<Image> image) {
    disabledBackground_ = std::move(image);
    setNeedsDisplay();
}
void TextField::setSecureTextEntry(bool s) {
    traits_.secureTextEntry = s;
    setNeedsDisplay();
}

void TextField::setLeftView(std::shared_ptr<View> v) {
    // The old view must leave the hierarchy while leftView_ still points to it, because
    // layoutSubviews handles only the current one. A null argument thus just removes the side
    // view.
    if (leftView_) leftView_->removeFromSuperview();
    leftView_ = std::move(v);
    setNeedsLayout();
    layoutSubviews();
}
void TextField::setLeftViewMode(TextFieldViewMode m) {
    leftViewMode_ = m;
    layoutSubviews();
}
void TextField::setRightView(std::shared_ptr<View> v) {
    if (rightView_) rightView_->removeFromSuperview();
    rightView_ = std::move(v);
    layoutSubviews();
}
void TextField::setRightViewMode(TextFieldViewMode m) {
    rightViewMode_ = m;
    layoutSubviews();
}

void TextField::setSelectedRange(Utf16Range r) {
    size_t len = utf16Length(text_);
    size_t loc = std::min(r.location, len);
    // Both values are clamped, and subtracting loc avoids adding two large numbers. With five
    // units of text, {3, 10} becomes {3, 2} and {9, 1} becomes {5, 0}.
    selection_ = {loc, std::min(r.length, len - loc)};
}

void TextField::selectAll() { selection_ = {0, utf16Length(text_)}; }

bool TextField::isReturnKeyEnabled() const {
    return !traits_.enablesReturnKeyAutomatically || !text_.empty();
}

bool TextField::shows(TextFieldViewMode mode) const {
    switch (mode) {
        case TextFieldViewMode::Never:
            return false;
        case TextFieldViewMode::WhileEditing:
            return editing_;
        case TextFieldViewMode::UnlessEditing:
            return !editing_;
        case TextFieldViewMode::Always:
            return true;
    }
    return false;
}

// Empty text hides the button even in Always mode.
bool TextField::isClearButtonVisible() const { return !text_.empty() && shows(clearButtonMode_); }

void TextField::postNotification(const char* name) {
    NotificationCenter::defaultCenter()->postNotificationName(
        name, std::static_pointer_cast<TextField>(sharedView()));
}

bool TextField::becomeFirstResponder() {
    if (editing_) return true;
    if (!canBecomeFirstResponder()) return false;
    // Holds the field alive through the callbacks below, which may drop the last outside
    // reference.
    auto self = sharedView();
    if (auto d = delegate()) {
        if (!d->textFieldShouldBeginEditing(*this)) return false;
    }
    {
        // While this lives, an editor that ends during the base call finds a non-zero handoff
        // depth and leaves the keyboard up. The block closes before the callbacks, so an editor
        // ended by one of them is not taken for part of this hand-over.
        text_input::Handoff handoff;
        if (!Responder::becomeFirstResponder()) return false;
    }
    editing_ = true;
    // This clearing sends no change event or notification of its own.
    if (clearsOnBeginEditing_) text_.clear();
    selection_ = {utf16Length(text_), 0};
    layoutSubviews();
    setNeedsDisplay();
    if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidBegin);
    postNotification(TextFieldTextDidBeginEditingNotification);
    text_input::editorBegan();
    return true;
}

bool TextField::resignFirstResponder() {
    if (!editing_) return Responder::resignFirstResponder();
    auto self = sharedView();
    if (auto d = delegate()) {
        if (!d->textFieldShouldEndEditing(*this)) return false;
    }
    // Cleared before the base call, so a nested resignation takes the early exit above instead of
    // announcing the end twice.
    editing_ = false;
    Responder::resignFirstResponder();
    layoutSubviews();
    setNeedsDisplay();
    if (auto d = delegate()) d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidEnd);
    postNotification(TextFieldTextDidEndEditingNotification);
    // Hides the keyboard unless a Handoff is alive, as it is when another field is taking over.
    text_input::editorEnded();
    return true;
}

void TextField::replace(Utf16Range range, const std::string& text) {
    // Positions are UTF-16 units although text_ is UTF-8. Replacing {1, 3} in "hello" with "i"
    // joins "h", "i" and "o" into "hio" and puts the caret at 1 + 1 = 2.
    std::string before = utf16SubstringTo(text_, range.location);
    std::string after = utf16SubstringFrom(text_, range.end());
    text_ = before + sanitizeUtf8(text) + after;
    // The length comes from the cleaned text, as cleaning can change it and the caret must match
    // what was stored.
    selection_ = {range.location + utf16Length(sanitizeUtf8(text)), 0};
}

// Callers have set text_ and selection_ by now, so the event's targets and then the notification's
// observers read the final state.
void TextField::textChanged() {
    layoutSubviews();
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventEditingChanged);
    postNotification(TextFieldTextDidChangeNotification);
}

void TextField::insertText(const std::string& text) {
    if (!editing_) return;
    auto self = sharedView();
    Utf16Range range = selection_;
    if (auto d = delegate()) {
        if (!d->textFieldShouldChangeCharactersInRange(*this, range, text)) return;
    }
    replace(range, text);
    textChanged();
}

void TextField::deleteBackward() {
    if (!editing_) return;
    auto self = sharedView();
    Utf16Range range = selection_;
    if (range.length == 0) {
        if (range.location == 0) return;
        // A character beyond the basic plane goes as a whole.
        size_t start = range.location - 1;
        char16_t unit = utf16CharacterAt(text_, start);
        // A low surrogate is the second half of a pair, so the range steps back over both units.
        // With "a" and one such pair, a caret at 3 gives start 2, then 1, and the range {1, 2}.
        if (unit >= 0xDC00 && unit <= 0xDFFF && start > 0) --start;
        range = {start, range.location - start};
    }
    if (auto d = delegate()) {
        if (!d->textFieldShouldChangeCharactersInRange(*this, range, "")) return;
    }
    replace(range, "");
    textChanged();
}

bool TextField::returnKey() {
    if (!editing_ || !isReturnKeyEnabled()) return false;
    auto self = sharedView();
    if (auto d = delegate()) {
        if (!d->textFieldShouldReturn(*this)) return false;
    }
    // A target for "did end on exit" makes the return key end editing.
    bool endsEditing = allControlEvents() & ControlEventEditingDidEndOnExit;
    // endsEditing is read before this call, since an action may change the registered targets.
    sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
    // The delegate may still refuse to end editing, and the return key counts as handled all the
    // same.
    if (endsEditing) resignFirstResponder();
    return true;
}

bool TextField::clear() {
    auto self = sharedView();
    if (auto d = delegate()) {
        if (!d->textFieldShouldClear(*this)) return false;
    }
    // A field not yet being edited starts a session first; if that fails, the text stays.
    if (!editing_ && !becomeFirstResponder()) return false;
    text_.clear();
    selection_ = {0, 0};
    textChanged();
    return true;
}

Rect TextField::clearButtonRectForBounds(const Rect& b) const {
    // The button sits 5 points in from the right edge, or directly against a shown right view. In
    // bounds of 200 by 31 without one, its x is 195 - 19 = 176 and its y is (31 - 19) / 2 = 6.
    double right = b.maxX() - 5;
    if (rightView_ && shows(rightViewMode_)) right = rightViewRectForBounds(b).minX();
    return {right - kClearButtonSize, b.y() + (b.height() - kClearButtonSize) / 2, kClearButtonSize,
            kClearButtonSize};
}

Rect TextField::leftViewRectForBounds(const Rect& b) const {
    if (!leftView_) return {};
    Size s = leftView_->bounds().size;
    return {b.x(), b.y() + (b.height() - s.height) / 2, s.width, s.height};
}

Rect TextField::rightViewRectForBounds(const Rect& b) const {
    if (!rightView_) return {};
    Size s = rightView_->bounds().size;
    return {b.maxX() - s.width, b.y() + (b.height() - s.height) / 2, s.width, s.height};
}

Rect TextField::textRectForBounds(const Rect& b) const {
    double inset = borderStyle_ == TextBorderStyle::None ? 0 : kSideMargin;
    double left = b.x() + inset, right = b.maxX() - inset;
    // Each visible item can only narrow the text area. With a border, no side views and the clear
    // button shown, bounds of 200 by 31 give left 7, right min(193, 176) = 176, top 2 and bottom
    // 29, so 169 by 27.
    if (leftView_ && shows(leftViewMode_)) left = std::max(left, leftViewRectForBounds(b).maxX());
    if (rightView_ && shows(rightViewMode_)) right = std::min(right, rightViewRectForBounds(b).minX());
    if (isClearButtonVisible()) right = std::min(right, clearButtonRectForBounds(b).minX());
    double top = b.y() + (borderStyle_ == TextBorderStyle::None ? 0 : 2);
    double bottom = b.maxY() - (borderStyle_ == TextBorderStyle::None ? 0 : 2);
    return {left, top, std::max(0.0, right - left), std::max(0.0, bottom - top)};
}

void TextField::layoutSubviews() {
    if (leftView_) {
        if (shows(leftViewMode_)) {
            // Added only when not already a child, so repeated layouts do not insert it again.
            if (leftView_->superview().get() != this) addSubview(leftView_);
            leftView_->setFrame(leftViewRectForBounds(bounds()));
        } else {
            leftView_->removeFromSuperview();
        }
    }
    if (rightView_) {
        if (shows(rightViewMode_)) {
            if (rightView_->superview().get() != this) addSubview(rightView_);
            rightView_->setFrame(rightViewRectForBounds(bounds()));
        } else {
            rightView_->removeFromSuperview();
        }
    }
}

std::string TextField::displayedText() const {
    if (!traits_.secureTextEntry) return text_;
    std::string dots;
    // One dot is added for each UTF-16 unit, so a character that needs a surrogate pair shows as
    // two.
    for (size_t i = 0, n = utf16Length(text_); i < n; ++i) dots += "\xE2\x97\x8F";  // U+25CF
    return dots;
}

void TextField::drawRect(const Rect&) {
    GraphicsContext* ctx = GraphicsContext::current();
    if (!ctx) return;
    Rect b = borderRectForBounds(bounds());
    // A disabled field without its own image falls back to the normal one. RoundedRect ignores
    // both and draws its own border.
    auto bg = !isEnabled() && disabledBackground_ ? disabledBackground_ : background_;
    if (bg && borderStyle_ != TextBorderStyle::RoundedRect) {
        ctx->drawImage(*bg, b);
    } else {
        switch (borderStyle_) {
            case TextBorderStyle::None:
                break;
            case TextBorderStyle::Line:
                ctx->setStrokeColor(Color::blackColor());
                ctx->strokeRect(b.insetBy(0.5, 0.5), 1);
                break;
            case TextBorderStyle::Bezel:
                ctx->setStrokeColor(Color::colorWithWhite(0.45));
                ctx->strokeRect(b.insetBy(0.5, 0.5), 1);
                break;
            case TextBorderStyle::RoundedRect:
                ctx->setFillColor(Color::whiteColor());
                ctx->setStrokeColor(Color::colorWithWhite(0.6));
                ctx->beginPath();
                ctx->addRoundedRect(b.insetBy(0.5, 0.5), 6);
                ctx->drawPath(PathDrawingMode::FillStroke);
                break;
        }
    }
    bool showPlaceholder = text_.empty() && !placeholder_.empty();
    Rect r = showPlaceholder ? placeholderRectForBounds(bounds())
                             : (editing_ ? editingRectForBounds(bounds()) : textRectForBounds(bounds()));
    Font f = font_;
    std::string shown = showPlaceholder ? placeholder_ : displayedText();
    if (adjustsFontSize_ && !showPlaceholder) {
        // The lower limit never exceeds the current size, and a minimum of 0 means no shrinking.
        // At size 12, a minimum of 8 gives 8, while 0 or 20 gives 12.
        double actual = f.pointSize();
        sizeWithFont(shown, f,
                     std::min(minimumFontSize_ > 0 ? minimumFontSize_ : f.pointSize(), f.pointSize()),
                     &actual, r.width(), LineBreakMode::Clip);
        f = f.withSize(actual);
    }
    double y = r.y();
    switch (contentVerticalAlignment()) {
        case ContentVerticalAlignment::Center:
            y = r.y() + (r.height() - f.lineHeight()) / 2;
            break;
        case ContentVerticalAlignment::Bottom:
            y = r.maxY() - f.lineHeight();
            break;
        default:
            break;
    }
    // The clip keeps long text off the border, side views and button; restoring the state
    // afterwards lets the clear button draw outside r.
    ctx->saveGState();
    ctx->clipToRect(r);
    ctx->setFillColor(showPlaceholder ? Color::colorWithWhite(0.7) : textColor_);
    drawInRect(ctx, shown, Rect(r.x(), y, r.width(), f.lineHeight()), f,
               showPlaceholder ? LineBreakMode::TailTruncation : LineBreakMode::Clip, alignment_);
    ctx->restoreGState();
    if (isClearButtonVisible()) {
        Rect c = clearButtonRectForBounds(bounds());
        ctx->setFillColor(Color::colorWithWhite(0.7));
        ctx->fillEllipseInRect(c);
        ctx->setStrokeColor(Color::whiteColor());
        ctx->setLineWidth(2);
        // The cross spans 19 - 12 = 7 points, and the four points below pair up into its two
        // diagonals.
        Rect x = c.insetBy(6, 6);
        ctx->strokeLineSegments(
            {{x.minX(), x.minY()}, {x.maxX(), x.maxY()}, {x.maxX(), x.minY()}, {x.minX(), x.maxY()}});
    }
}

Size TextField::sizeThatFits(Size) const {
    // The size passed in is ignored. With RoundedRect, a 15-point line needs 15 + 4 + 7 = 26, and
    // text 50 wide needs 50 + 14 = 64.
    double h = font_.lineHeight() + (borderStyle_ == TextBorderStyle::None ? 0 : 4) +
               (borderStyle_ == TextBorderStyle::RoundedRect ? 7 : 0);
    double w = sizeWithFont(text_.empty() ? placeholder_ : displayedText(), font_).width +
               (borderStyle_ == TextBorderStyle::None ? 0 : 2 * kSideMargin);
    return {std::ceil(w), std::ceil(h)};
}

void TextField::touchesEnded(const TouchSet& touches, Event* event) {
    // Hit tests run before the base call, whose control actions could change the text and with it
    // the clear button.
    bool inside = !touches.empty() && pointInside(touches.front()->locationInView(this), event);
    // The target grows by 5 on each side to 29 by 29, but the touch must also be inside the field.
    bool onClear = inside && isClearButtonVisible() &&
                   clearButtonRectForBounds(bounds()).insetBy(-5, -5).containsPoint(
                       touches.front()->locationInView(this));
    Control::touchesEnded(touches, event);
    if (!inside || !isEnabled()) return;
    if (onClear)
        clear();
    else
        becomeFirstResponder();
}

}  // namespace platform

/*
 * Keeps styled text and a selection, and turns keyboard edits into changes of both. Text is stored
 * as UTF-8, but ranges count UTF-16 units, so the utf16 helpers convert at the boundary.
 * insertText and deleteBackward both go through change(), which asks the delegate first and
 * reports afterwards; setText skips the delegate and the notifications. Editing begins and ends
 * with first responder status, and change() does nothing outside that span.
 */
#include "platform/ui/TextView.h"

#include <algorithm>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GraphicsContext.h"

namespace platform {

void TextView::initWithFrame(const Rect& frame) {
    View::initWithFrame(frame);
    setBackgroundColor(Color::whiteColor());
    setClipsToBounds(true);
    setMultipleTouchEnabled(true);
}

void TextView::setText(const std::string& t) {
    text_ = sanitizeUtf8(t);
    // The caret goes behind the last character, measured on the cleaned text because cleaning may
    // alter the length.
    selection_ = {utf16Length(text_), 0};
    contentSize_.reset();
    setNeedsDisplay();
}
void TextView::setFont(const Font& f) {
    font_ = f;
    setNeedsDisplay();
}
void TextView::setTextColor(const Color& c) {
    textColor_ = c;
    setNeedsDisplay();
}
void TextView::setTextAlignment(TextAlignment a) {
    alignment_ = a;
    setNeedsDisplay();
}
void TextView::setEditable(bool e) {
    editable_ = e;
    // change() tests editing_ and not editable_, so a session already under way has to be ended
    // here.
    if (!e && editing_) resignFirstResponder();
}

void TextView::setSelectedRange(Utf16Range r) {
    size_t len = utf16Length(text_);
    // Clamping the location first keeps len - loc from wrapping below zero. With 5 units of text,
    // {3, 10} becomes {3, 2} and {9, 1} becomes {5, 0}.
    size_t loc = std::min(r.location, len);
    selection_ = {loc, std::min(r.length, len - loc)};
    if (auto d = delegate()) d->textViewDidChangeSelection(*this);
}

Size TextView::contentSize() const {
    if (contentSize_) return *contentSize_;
    Rect b = bounds();
    // Wraps at the width between the insets, with 1e7 as a practically unlimited height. A view
    // 100 by 50 wraps at 84; text 60 high then gives 100 by 76.
    Size s =
        sizeWithFont(text_, font_, Size{std::max(0.0, b.width() - 2 * kInset), 1e7}, LineBreakMode::WordWrap);
    return {b.width(), std::max(b.height(), s.height + 2 * kInset)};
}

void TextView::post(const char* name) {
    NotificationCenter::defaultCenter()->postNotificationName(
        name, std::static_pointer_cast<TextView>(sharedView()));
}

bool TextView::becomeFirstResponder() {
    if (editing_) return true;
    if (!editable_) return false;
    // Holds the view alive while delegate and observers run, since they may drop the last outside
    // reference.
    auto self = sharedView();
    if (auto d = delegate()) {
        if (!d->textViewShouldBeginEditing(*this)) return false;
    }
    {
        // The handoff lasts for the base class call alone and is over before the delegate hears
        // that editing began.
        text_input::Handoff handoff;
        if (!Responder::becomeFirstResponder()) return false;
    }
    editing_ = true;
    if (auto d = delegate()) d->textViewDidBeginEditing(*this);
    post(TextViewTextDidBeginEditingNotification);
    text_input::editorBegan();
    return true;
}

bool TextView::resignFirstResponder() {
    if (!editing_) return Responder::resignFirstResponder();
    auto self = sharedView();
    if (auto d = delegate()) {
        if (!d->textViewShouldEndEditing(*this)) return false;
    }
    // Cleared before the calls below, so a nested resign takes the early return and does not
    // announce the end twice.
    editing_ = false;
    Responder::resignFirstResponder();
    if (auto d = delegate()) d->textViewDidEndEditing(*this);
    post(TextViewTextDidEndEditingNotification);
    text_input::editorEnded();
    return true;
}

void TextView::change(Utf16Range range, const std::string& text) {
    if (!editing_) return;
    auto self = sharedView();
    if (auto d = delegate()) {
        // The delegate sees the text as it came in, before it is cleaned.
        if (!d->textViewShouldChangeTextInRange(*this, range, text)) return;
    }
    std::string clean = sanitizeUtf8(text);
    // Replaces the range and leaves the caret behind the new text: "hello" with {1, 3} replaced by
    // "i" becomes "hio" with the caret at 2.
    text_ = utf16SubstringTo(text_, range.location) + clean + utf16SubstringFrom(text_, range.end());
    selection_ = {range.location + utf16Length(clean), 0};
    contentSize_.reset();
    setNeedsDisplay();
    if (auto d = delegate()) d->textViewDidChange(*this);
    post(TextViewTextDidChangeNotification);
}

void TextView::insertText(const std::string& text) { change(selection_, text); }

void TextView::deleteBackward() {
    Utf16Range r = selection_;
    if (r.length == 0) {
        if (r.location == 0) return;
        size_t start = r.location - 1;
        char16_t unit = utf16CharacterAt(text_, start);
        // A low surrogate is the second half of a pair, so its first half goes too. With the caret
        // at 2 behind one such character, the range becomes {0, 2}; removing one unit would split
        // it.
        if (unit >= 0xDC00 && unit <= 0xDFFF && start > 0) --start;
        r = {start, r.location - start};
    }
    change(r, "");
}

void TextView::drawRect(const Rect&) {
    GraphicsContext* ctx = GraphicsContext::current();
    if (!ctx) return;
    Rect b = bounds();
    ctx->setFillColor(textColor_);
    // The height is not limited to the bounds; clipping, switched on in initWithFrame, cuts off
    // what runs past the lower edge.
    drawInRect(ctx, text_, Rect(b.x() + kInset, b.y() + kInset, std::max(0.0, b.width() - 2 * kInset), 1e7),
               font_, LineBreakMode::WordWrap, alignment_);
}

void TextView::touchesEnded(const TouchSet& touches, Event* event) {
    if (touches.empty() || !editable_) return View::touchesEnded(touches, event);
    // A finger lifted outside the view does not start editing; the first touch of the set decides.
    if (pointInside(touches.front()->locationInView(this), event)) becomeFirstResponder();
}

}  // namespace platform

/*
 * Declares an editable text view and the delegate that can veto or follow its edits. The "should"
 * calls come before a change and can stop it, while the "did" calls follow once the state is
 * updated. The view holds its delegate weakly, so the owner must keep the delegate alive.
 */
#pragma once
// A multi-line text view: wrapped text with insets, editable through the delegate with the "UITextView…"
// notifications; scrolling content is measured as contentSize (the scroll view stands on it).
#include <optional>

#include "platform/base/Utf16.h"
#include "platform/ui/Font.h"
#include "platform/ui/StringDrawing.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/View.h"

namespace platform {

class TextView;

// The three names are posted with the text view itself as the object, after the matching delegate
// call.
inline constexpr const char* TextViewTextDidBeginEditingNotification =
    "UITextViewTextDidBeginEditingNotification";
inline constexpr const char* TextViewTextDidChangeNotification = "UITextViewTextDidChangeNotification";
inline constexpr const char* TextViewTextDidEndEditingNotification =
    "UITextViewTextDidEndEditingNotification";

// Each method has a default, permission for the questions and nothing for the reports, so a
// delegate overrides just what it needs.
class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) {}
    // The range refers to the text before the edit, in UTF-16 units; a deletion arrives with an
    // empty string.
    virtual bool textViewShouldChangeTextInRange(TextView&, Utf16Range, const std::string&) { return true; }
    virtual void textViewDidChange(TextView&) {}
    virtual void textViewDidChangeSelection(TextView&) {}
};

class TextView : public View {
public:
    static std::shared_ptr<TextView> create(const Rect& frame = {}) { return make<TextView>(frame); }
    void initWithFrame(const Rect& frame) override;

    const std::string& text() const { return text_; }
    void setText(const std::string& t);
    const Font& font() const { return font_; }
    void setFont(const Font& f);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& c);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a);
    bool isEditable() const { return editable_; }
    void setEditable(bool e);
    // Hands out the stored traits for changing in place; the view is not told of such changes and
    // does not redraw.
    TextInputTraits& traits() { return traits_; }
    std::shared_ptr<View> inputAccessoryView() const override { return inputAccessoryView_; }
    void setInputAccessoryView(std::shared_ptr<View> v) { inputAccessoryView_ = std::move(v); }
    // Null when no delegate is set or it has been destroyed, so callers test the result on each
    // use.
    std::shared_ptr<TextViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TextViewDelegate> d) { delegate_ = std::move(d); }
    bool isEditing() const { return editing_; }
    Utf16Range selectedRange() const { return selection_; }
    void setSelectedRange(Utf16Range r);
    // The text's size with the insets, for scrolling; a size given with setContentSize stands instead
    // until the text changes.
    Size contentSize() const;
    void setContentSize(Size size) { contentSize_ = size; }
    // Margin on each side of the text, so wrapping loses twice this much width. Drawing and
    // measuring both use it and must agree.
    static constexpr double kInset = 8;

    // Replaces the selection, or inserts at the caret when its length is 0. Without an editing
    // session it has no effect.
    void insertText(const std::string& text);
    void deleteBackward();

    bool canBecomeFirstResponder() const override { return editable_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void drawRect(const Rect& rect) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;

private:
    // The range must lie within the text, as it is not clamped here; both callers derive it from
    // selection_.
    void change(Utf16Range range, const std::string& text);
    void post(const char* name);

    std::string text_;
    Font font_ = Font::systemFontOfSize(12);
    Color textColor_ = Color::blackColor();
    TextAlignment alignment_ = TextAlignment::Left;
    bool editable_ = true;
    // True between a successful becomeFirstResponder and the matching resign.
    bool editing_ = false;
    TextInputTraits traits_;
    std::shared_ptr<View> inputAccessoryView_;
    std::weak_ptr<TextViewDelegate> delegate_;
    Utf16Range selection_;
    // Holds just a size given from outside. contentSize() does not store its own measurement, so a
    // new font counts at the next call.
    std::optional<Size> contentSize_;
};

}  // namespace platform

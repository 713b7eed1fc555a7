/*
 * Declares the field's state, the delegate that can veto user edits, and the overridable
 * rectangles used for layout and drawing. Setters change the state directly, and many also mark
 * the field for redraw or layout, while the typing methods first ask the delegate and then
 * announce the change. Subclasses can move the parts by overriding the ForBounds methods, which
 * layout, drawing and touch handling call with the current bounds. The text is UTF-8, but its
 * ranges are in UTF-16 units.
 */
#pragma once
// A one-line text field: text and placeholder, border styles, clear button, secure entry, side views,
// input traits, and editing through the delegate in the platform's order, with control events and the
// "UITextField…" notifications. Typing is injected with insertText, deleteBackward and returnKey.
#include "platform/base/Utf16.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/StringDrawing.h"
#include "platform/ui/TextInput.h"

namespace platform {

class Image;
class TextField;

// Posted with the field as object, after the delegate and the matching control event.
inline constexpr const char* TextFieldTextDidBeginEditingNotification =
    "UITextFieldTextDidBeginEditingNotification";
// Follows typing and clear(), but neither setText nor the clearing done when editing begins.
inline constexpr const char* TextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";
inline constexpr const char* TextFieldTextDidEndEditingNotification =
    "UITextFieldTextDidEndEditingNotification";

enum class TextBorderStyle { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };
// Judged against editing_ by shows, so a change of editing state can add or remove the side views.
enum class TextFieldViewMode { Never = 0, WhileEditing = 1, UnlessEditing = 2, Always = 3 };

// The defaults permit everything. The Should methods run before the field changes its state, and
// the Did methods after editing_ and the layout are updated.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    // The range refers to the text before the change, in UTF-16 units, and a deletion passes an
    // empty string. Answering false leaves text and selection as they are.
    virtual bool textFieldShouldChangeCharactersInRange(TextField&, Utf16Range, const std::string&) {
        return true;
    }
    // Also asked when the field is not being edited, and then before textFieldShouldBeginEditing.
    virtual bool textFieldShouldClear(TextField&) { return true; }
    // Answering false also keeps the end-on-exit event from being sent.
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

class TextField : public Control {
public:
    static std::shared_ptr<TextField> create(const Rect& frame = {}) { return make<TextField>(frame); }
    void initWithFrame(const Rect& frame) override;

    const std::string& text() const { return text_; }
    // Sets the text without asking the delegate or notifying (as the program does, not the user).
    void setText(const std::string& t);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& p);
    const Font& font() const { return font_; }
    void setFont(const Font& f);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& c);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a);
    TextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TextBorderStyle s);
    TextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(TextFieldViewMode m);
    bool clearsOnBeginEditing() const { return clearsOnBeginEditing_; }
    void setClearsOnBeginEditing(bool c) { clearsOnBeginEditing_ = c; }
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
    void setAdjustsFontSizeToFitWidth(bool a) { adjustsFontSize_ = a; }
    double minimumFontSize() const { return minimumFontSize_; }
    // Counts only while adjustsFontSize_ is on; 0 makes the font's own size the lower limit, so
    // nothing shrinks.
    void setMinimumFontSize(double s) { minimumFontSize_ = s; }
    const std::shared_ptr<Image>& background() const { return background_; }
    void setBackground(std::shared_ptr<Image> image);
    const std::shared_ptr<Image>& disabledBackground() const { return disabledBackground_; }
    void setDisabledBackground(std::shared_ptr<Image> image);
    const std::shared_ptr<View>& leftView() const { return leftView_; }
    void setLeftView(std::shared_ptr<View> v);
    TextFieldViewMode leftViewMode() const { return leftViewMode_; }
    void setLeftViewMode(TextFieldViewMode m);
    const std::shared_ptr<View>& rightView() const { return rightView_; }
    void setRightView(std::shared_ptr<View> v);
    TextFieldViewMode rightViewMode() const { return rightViewMode_; }
    void setRightViewMode(TextFieldViewMode m);
    std::shared_ptr<View> inputAccessoryView() const override { return inputAccessoryView_; }
    void setInputAccessoryView(std::shared_ptr<View> v) { inputAccessoryView_ = std::move(v); }
    std::shared_ptr<View> inputView() const { return inputView_; }
    void setInputView(std::shared_ptr<View> v) { inputView_ = std::move(v); }

    // Changes made through this reference request no redraw, unlike setSecureTextEntry, which must
    // swap the text for dots.
    TextInputTraits& traits() { return traits_; }
    const TextInputTraits& traits() const { return traits_; }
    KeyboardType keyboardType() const { return traits_.keyboardType; }
    void setKeyboardType(KeyboardType k) { traits_.keyboardType = k; }
    ReturnKeyType returnKeyType() const { return traits_.returnKeyType; }
    void setReturnKeyType(ReturnKeyType r) { traits_.returnKeyType = r; }
    bool enablesReturnKeyAutomatically() const { return traits_.enablesReturnKeyAutomatically; }
    void setEnablesReturnKeyAutomatically(bool e) { traits_.enablesReturnKeyAutomatically = e; }
    bool isSecureTextEntry() const { return traits_.secureTextEntry; }
    void setSecureTextEntry(bool s);
    void setAutocapitalizationType(TextAutocapitalizationType t) { traits_.autocapitalizationType = t; }
    void setAutocorrectionType(TextAutocorrectionType t) { traits_.autocorrectionType = t; }

    // Null once the delegate is gone, so each caller tests the result, and a missing delegate
    // counts as consent.
    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TextFieldDelegate> d) { delegate_ = std::move(d); }
    bool isEditing() const { return editing_; }
    // The selection in UTF-16 units (a caret when empty).
    Utf16Range selectedRange() const { return selection_; }
    void setSelectedRange(Utf16Range r);
    void selectAll();
    // The return key is usable: always, or only with text when enabled automatically.
    bool isReturnKeyEnabled() const;

    // The user's typing while editing: each asks the delegate first.
    void insertText(const std::string& text);
    void deleteBackward();
    // The return key; false when it is disabled or the delegate declined.
    bool returnKey();
    // The clear button; false when the delegate declined.
    bool clear();

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    virtual Rect borderRectForBounds(const Rect& bounds) const { return bounds; }
    // The placeholder and editing rectangles default to this one, so overriding it alone moves all
    // the text together.
    virtual Rect textRectForBounds(const Rect& bounds) const;
    virtual Rect placeholderRectForBounds(const Rect& bounds) const { return textRectForBounds(bounds); }
    virtual Rect editingRectForBounds(const Rect& bounds) const { return textRectForBounds(bounds); }
    // Used for drawing, for touches and as the right limit of the text, so an override affects all
    // three.
    virtual Rect clearButtonRectForBounds(const Rect& bounds) const;
    virtual Rect leftViewRectForBounds(const Rect& bounds) const;
    virtual Rect rightViewRectForBounds(const Rect& bounds) const;
    bool isClearButtonVisible() const;

    void layoutSubviews() override;
    void drawRect(const Rect& rect) override;
    Size sizeThatFits(Size size) const override;
    void touchesEnded(const TouchSet& touches, Event* event) override;

private:
    bool shows(TextFieldViewMode mode) const;
    // Changes text and caret only; the caller asks the delegate before and calls textChanged
    // after.
    void replace(Utf16Range range, const std::string& text);
    void textChanged();
    void postNotification(const char* name);
    std::string displayedText() const;

    std::string text_;
    std::string placeholder_;
    Font font_ = Font::systemFontOfSize(12);
    Color textColor_ = Color::blackColor();
    TextAlignment alignment_ = TextAlignment::Left;
    TextBorderStyle borderStyle_ = TextBorderStyle::None;
    TextFieldViewMode clearButtonMode_ = TextFieldViewMode::Never;
    bool clearsOnBeginEditing_ = false;
    bool adjustsFontSize_ = false;
    double minimumFontSize_ = 0;
    std::shared_ptr<Image> background_, disabledBackground_;
    // The side views stay owned here while hidden, so they can return when the mode or editing
    // state shows them again.
    std::shared_ptr<View> leftView_, rightView_, inputAccessoryView_, inputView_;
    TextFieldViewMode leftViewMode_ = TextFieldViewMode::Never, rightViewMode_ = TextFieldViewMode::Never;
    TextInputTraits traits_;
    // Weak, so the field does not keep its delegate alive, even when the delegate owns the field.
    std::weak_ptr<TextFieldDelegate> delegate_;
    // True from the moment the base class grants first responder status until just before it is
    // given up.
    bool editing_ = false;
    // Must stay within text_, so code that changes text_ sets this too.
    Utf16Range selection_;
};

}  // namespace platform

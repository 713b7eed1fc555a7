#pragma once
// A text input box with a stretchable frame picture that lights up while editing: a one-line field, or a
// multi-line text view. Editing questions go to the box's delegate; the box answers for a delegate that
// does not.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

namespace platform {
class ImageView;
}

namespace browser {

class LMTextBox;

class LMTextBoxDelegate {
public:
    virtual ~LMTextBoxDelegate() = default;
    virtual bool lmTextBoxShouldClear(LMTextBox&) { return true; }
    virtual bool lmTextBoxShouldChangeCharactersInRange(LMTextBox&, platform::Utf16Range,
                                                        const std::string&) {
        return true;
    }
    virtual bool lmTextBoxShouldBeginEditing(LMTextBox&) { return true; }
    virtual void lmTextBoxDidEndEditing(LMTextBox&) {}
    virtual bool lmtextFieldShouldReturn(LMTextBox&) { return true; }
};

class LMTextBox : public platform::View,
                  public platform::TextFieldDelegate,
                  public platform::TextViewDelegate {
public:
    static std::shared_ptr<LMTextBox> create(const platform::Rect& frame, bool multiLine = false);
    void initWithFrame(const platform::Rect& frame) override;

    // The horizontal border of the frame picture.
    static double marginXofBoxImage() { return 4; }

    // ---- forwarded to the input ----
    std::string text() const;
    void setText(const std::string& text);
    void setFont(const platform::Font& font);
    void setTextAlignment(platform::TextAlignment alignment);
    std::optional<platform::Color> backgroundColor() const;
    void setBackgroundColor(std::optional<platform::Color> color) override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    // ---- one-line settings (a multi-line box ignores them and answers the value in brackets) ----
    void setPlaceholder(const std::string& placeholder);
    std::optional<std::string> placeholder() const;  // (nullopt)
    void setClearButtonMode(platform::TextFieldViewMode mode);
    platform::TextFieldViewMode clearButtonMode() const;  // (never)
    void setAutocorrectionType(platform::TextAutocorrectionType type);
    platform::TextAutocorrectionType autocorrectionType() const;  // (no correction)
    void setBorderStyle(platform::TextBorderStyle style);
    platform::TextBorderStyle borderStyle() const;  // (none)
    void setSecureTextEntry(bool secure);
    bool isSecureTextEntry() const;  // (false)
    void setAutocapitalizationType(platform::TextAutocapitalizationType type);
    platform::TextAutocapitalizationType autocapitalizationType() const;  // (none)
    void setContentVerticalAlignment(platform::ContentVerticalAlignment alignment);

    // Shows the editing frame picture (or the idle one).
    void doFocus(bool focused);

    std::shared_ptr<LMTextBoxDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<LMTextBoxDelegate> d) { delegate_ = std::move(d); }

    bool isMultiLine() const { return multiLine_; }
    const std::shared_ptr<platform::TextField>& field() const { return _field; }
    const std::shared_ptr<platform::TextView>& textView() const { return _textview; }
    const std::shared_ptr<platform::ImageView>& backgroundImageView() const { return _bgImageView; }

    // ---- the input's delegate ----
    bool textFieldShouldBeginEditing(platform::TextField&) override;
    void textFieldDidEndEditing(platform::TextField&) override;
    bool textFieldShouldChangeCharactersInRange(platform::TextField&, platform::Utf16Range,
                                                const std::string&) override;
    bool textFieldShouldClear(platform::TextField&) override;
    bool textFieldShouldReturn(platform::TextField&) override;
    bool textViewShouldBeginEditing(platform::TextView&) override;
    void textViewDidEndEditing(platform::TextView&) override;
    bool textViewShouldChangeTextInRange(platform::TextView&, platform::Utf16Range,
                                         const std::string&) override;
    void textViewDidChange(platform::TextView&) override;

private:
    bool shouldBeginEditing();
    void didEndEditing();

    bool multiLine_ = false;
    std::shared_ptr<platform::TextField> _field;
    std::shared_ptr<platform::ImageView> _bgImageView;
    std::shared_ptr<platform::TextView> _textview;
    std::weak_ptr<LMTextBoxDelegate> delegate_;
};

}  // namespace browser

/*
 * Links a text box, its panel and the panel's owner through callbacks. The box asks the panel
 * about each edit, the panel asks its own delegate for the limit, and clicks go to that delegate
 * as an index. Either factory fills the texts before the subviews are built, and text() and
 * setText() work only once those subviews exist.
 */
#pragma once
// An input alert panel: a title, a multi-line text box holding an editable message, and a cancel and an
// "other" button. The delegate gives the longest text the box takes and hears the clicks.
#include <memory>
#include <string>

#include "browser/uikit/LMButton.h"
#include "browser/uikit/LMTextBox.h"
#include "platform/ui/View.h"

namespace platform {
class Label;
}

namespace browser {

class LMAlertView;

// Held weakly by the panel, so whoever sets it must keep it alive; once it is gone, clicks are
// dropped.
class LMAlertViewDelegate {
public:
    virtual ~LMAlertViewDelegate() = default;
    virtual void lmAlertViewClickedButtonAtIndex(LMAlertView& alertView, int index) = 0;
    // Asked again at every edit, so the limit can change while the panel is up. It counts UTF-16
    // units, and 0 lets the text only get shorter.
    virtual unsigned lmAlertViewMaxInputChar() = 0;
};

class LMAlertView : public platform::View, public LMTextBoxDelegate {
public:
    static constexpr double kFixedWidth = 460, kFixedHeight = 214;
    // These two indexes are the values the delegate receives with a click.
    static int cancelButtonIndex() { return 0; }
    static int firstOtherButtonIndex() { return 1; }

    // The alert at a point with the fixed size 460 × 214.
    static std::shared_ptr<LMAlertView> createWithFixedSizeAt(
        platform::Point origin, const std::string& title, platform::TextAlignment titleAlign,
        const std::string& message, const std::string& cancelTitle, const std::string& otherTitle);
    static std::shared_ptr<LMAlertView> create(const platform::Rect& frame, const std::string& title,
                                               platform::TextAlignment titleAlign, const std::string& message,
                                               const std::string& cancelTitle, const std::string& otherTitle);
    // Without texts: an empty centred title and message, "取消" and "确定".
    void initWithFrame(const platform::Rect& frame) override;

    std::string text() const;
    void setText(const std::string& text);

    std::shared_ptr<LMAlertViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<LMAlertViewDelegate> d) { delegate_ = std::move(d); }

    const std::shared_ptr<LMTextBox>& inputBox() const { return _inputbox; }
    const std::shared_ptr<LMButton>& cancelButton() const { return _buttonCancel; }
    const std::shared_ptr<LMButton>& otherButton() const { return _buttonOtherFirst; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return _title; }

    // `sender` must be the panel's own cancel button; a call with another control does not reach
    // the delegate. The other handler has the same rule for its button.
    void onCancelButtonClicked(platform::Control& sender);
    void onOtherButtonClicked(platform::Control& sender);
    bool lmTextBoxShouldClear(LMTextBox&) override;
    bool lmTextBoxShouldChangeCharactersInRange(LMTextBox&, platform::Utf16Range range,
                                                const std::string& replacement) override;
    bool lmtextFieldShouldReturn(LMTextBox&) override { return true; }

private:
    // The defaults hold when initWithFrame runs without create, which replaces all five fields.
    struct Texts {
        std::string title;
        platform::TextAlignment titleAlign = platform::TextAlignment::Center;
        std::string message;
        std::string cancelTitle = "取消";
        std::string otherTitle = "确定";
    };
    Texts texts_;
    // This and the next three pointers are null until initWithFrame has run.
    std::shared_ptr<LMTextBox> _inputbox;
    std::shared_ptr<LMButton> _buttonOtherFirst;
    std::shared_ptr<LMButton> _buttonCancel;
    std::shared_ptr<platform::Label> _title;
    // Weak because the delegate may own the panel, as LMAlertViewController does; a strong pointer
    // would make a cycle.
    std::weak_ptr<LMAlertViewDelegate> delegate_;
};

}  // namespace browser

#pragma once
// The login dialog a page shows for an HTTP authentication challenge: the question, user name and password
// fields (the password hidden as it is typed) and log-in and cancel buttons, laid out at width 500 on a
// dimming mask; it slides down from above the page and back up when answered.
#include <memory>
#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/View.h"

namespace platform {
class Button;
class Label;
class TextField;
}  // namespace platform

namespace browser {

class LMBaseAuthAlert;

class LMBaseAuthAlertDelegate {
public:
    virtual ~LMBaseAuthAlertDelegate() = default;
    virtual void lmBaseAuthAlertDidClickOK(LMBaseAuthAlert& alert) = 0;
    virtual void lmBaseAuthAlertDidCancel(LMBaseAuthAlert& alert) = 0;
};

class LMBaseAuthAlert : public platform::View {
public:
    static constexpr double kWidth = 500;
    static constexpr double kTitleWidth = 480;
    static constexpr double kSlideDuration = 0.3;

    static std::shared_ptr<LMBaseAuthAlert> create(const platform::Rect& frame = {}) {
        return make<LMBaseAuthAlert>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;

    std::string title() const;
    void setTitle(const std::string& title);
    std::string username() const;
    std::string password() const;
    std::shared_ptr<LMBaseAuthAlertDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<LMBaseAuthAlertDelegate> delegate) { _delegate = std::move(delegate); }

    // Lays the parts out at width 500 and takes the height they need; the origin stays.
    void sizeToFit();
    // Puts a mask over `view` and the dialog in it, centred across, sliding from above to y 0.
    void showInView(platform::View& view);
    // Removes dialog and mask; animated, the dialog first slides up out of sight.
    void dismiss(bool animated);
    void ok();
    void cancel();

    const std::shared_ptr<platform::Label>& titleLabel() const { return _titleLabel; }
    const std::shared_ptr<platform::Label>& userNameLabel() const { return _userNameLabel; }
    const std::shared_ptr<platform::Label>& passwordLabel() const { return _passwordLabel; }
    const std::shared_ptr<platform::TextField>& userNameField() const { return _userNameField; }
    const std::shared_ptr<platform::TextField>& passwordField() const { return _passwordField; }
    const std::shared_ptr<platform::Button>& okButton() const { return _okButton; }
    const std::shared_ptr<platform::Button>& cancelButton() const { return _cancelButton; }

private:
    void removeWithMask();

    std::weak_ptr<LMBaseAuthAlertDelegate> _delegate;
    std::shared_ptr<platform::Label> _titleLabel;
    std::shared_ptr<platform::Label> _userNameLabel;
    std::shared_ptr<platform::Label> _passwordLabel;
    std::shared_ptr<platform::TextField> _userNameField;
    std::shared_ptr<platform::TextField> _passwordField;
    std::shared_ptr<platform::Button> _okButton;
    std::shared_ptr<platform::Button> _cancelButton;
    platform::Font _titleFont = platform::Font::boldSystemFontOfSize(14);
};

}  // namespace browser

/*
 * Declares a screen that is its own delegate for the service, the text fields and the success
 * alert, so the whole flow from input to log-in meets in one object. Its methods take
 * shared_from_this, so it has to live in a shared_ptr, as create() provides. The popover is held
 * weakly and has to be set from outside. Two flags describe a running request: _state controls the
 * buttons, and _modal tells the popover whether an outside tap may close it.
 */
#pragma once
// The account popover's registration screen: e-mail, password twice and, once the service asks for one,
// a verification code; it checks the input before anything is sent, registers, and after the success
// alert signs the new account in.
#include <memory>
#include <string>

#include "browser/account/KestoServicesManager.h"
#include "browser/leftpanel/account/AccountScreens.h"
#include "browser/uikit/LMTextBox.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace platform {
class Button;
class View;
}  // namespace platform

namespace browser {

class LMButton;
class PVPopoverController;

class RegisterNewUserViewController : public platform::ViewController,
                                      public KestoServicesManagerDelegate,
                                      public LMTextBoxDelegate,
                                      public platform::TextFieldDelegate,
                                      public platform::AlertViewDelegate,
                                      public PopoverModalContent {
public:
    // The limits are inclusive and count UTF-16 units; the address is measured after trimming, the
    // password as typed.
    static constexpr int kMaxEmailLength = 50;
    static constexpr int kMinPasswordLength = 6;
    static constexpr int kMaxPasswordLength = 20;

    static std::shared_ptr<RegisterNewUserViewController> create() {
        return make<RegisterNewUserViewController>();
    }

    // Without a live popover gotoSignBtn does nothing, and a successful log-in has nothing to
    // close.
    void setPopoverController(const std::shared_ptr<PVPopoverController>& p) { _popoverController = p; }
    std::shared_ptr<PVPopoverController> popoverController() const { return _popoverController.lock(); }
    // True from the sending of a registration until the next service answer, so an outside tap
    // does not discard the screen in between.
    bool isModalInPopover() const override { return _modal; }

    void viewDidLoad() override;
    // Also called by the return key of each field, so it has to cope with calls while a request is
    // running.
    void OnRegisterBtn();
    void onNotPasswordButton();
    void gotoSignBtn();
    // Requests a new captcha picture; calls during a pending request are dropped.
    void updateVeirifiedCode();
    // 1 idle, 0 busy.
    void changeState(int state);
    int state() const { return _state; }
    // To be called only while the code row is hidden, because each call enlarges the popover.
    void layoutViewForVerificationCode();
    void actionFinishedForAction(int action, const ResultData& result) override;
    void alertViewDidDismissWithButtonIndex(platform::AlertView& alert, long buttonIndex) override;
    bool lmtextFieldShouldReturn(LMTextBox&) override;
    bool textFieldShouldReturn(platform::TextField&) override;

    const std::shared_ptr<LMTextBox>& emailTextField() const { return _emailTextField; }
    const std::shared_ptr<LMTextBox>& firstPasswordTextField() const { return _firstPasswordTextField; }
    const std::shared_ptr<LMTextBox>& secondPasswordTextField() const { return _secondPasswordTextField; }
    const std::shared_ptr<platform::TextField>& textFieldVerifiedCode() const {
        return _textFieldVerifiedCode;
    }
    const std::shared_ptr<platform::Button>& imageViewVerified() const { return _imageViewVerified; }
    const std::shared_ptr<LMButton>& registerBtn() const { return _registerBtn; }
    const std::shared_ptr<LMButton>& goToSignViewButton() const { return _goToSignViewButton; }
    const std::shared_ptr<LMButton>& notFoundPasswordButton() const { return _notFoundPasswordButton; }
    const std::shared_ptr<platform::View>& subContainer() const { return _subContainer; }
    // The alert shown last.
    const std::shared_ptr<platform::AlertView>& alert() const { return _alert; }

private:
    void showAlert(const std::string& titleKey, const std::string& message, bool withDelegate = false);
    // Removes the name and digest that OnRegisterBtn stored for the automatic log-in.
    void forgetCredentials();

    std::shared_ptr<LMButton> _registerBtn, _goToSignViewButton;
    std::shared_ptr<LMTextBox> _emailTextField, _firstPasswordTextField, _secondPasswordTextField;
    std::weak_ptr<PVPopoverController> _popoverController;
    int _state = 1;
    std::shared_ptr<platform::TextField> _textFieldVerifiedCode;
    std::shared_ptr<platform::Button> _imageViewVerified;
    std::shared_ptr<LMButton> _notFoundPasswordButton;
    // Set while a captcha request is pending.
    bool _isGettingNewCode = false;
    // Holds the buttons below the fields and moves down as a whole when the code row appears.
    std::shared_ptr<platform::View> _subContainer;
    std::shared_ptr<platform::AlertView> _alert;
    // Set only between the success alert and its dismissal; the dismissal of any other alert is
    // ignored.
    std::shared_ptr<platform::AlertView> _successAlert;
    bool _modal = false;
};

}  // namespace browser

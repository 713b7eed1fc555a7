#pragma once
// The account popovers of the left panel: the sign-in screen (with the verification-code row and the
// first cloud download after log-in), the signed-in screen and the log-out confirmation.
#include <memory>
#include <string>

#include "browser/account/KestoServicesManager.h"
#include "browser/popover/PVPopoverContainerViewProperties.h"
#include "browser/uikit/LMTextBox.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace platform {
class Button;
class ImageView;
class Label;
class View;
}  // namespace platform

namespace browser {

class LMButton;
class PVPopoverController;
class UserPhotoController;

// The account popovers' look, with the arrow at the given distance from the edge.
PVPopoverContainerViewProperties userCenterPopoverProperties(double arrowMargin);
// Closes the popover and the left panel and opens the password-recovery page in the current tab.
void openPasswordRecovery(const std::shared_ptr<PVPopoverController>& popover);

// Posted with the object YES after the sign-in screen's first download succeeded, and NO at sign-out.
inline constexpr const char* KSLogonStatusChangedNotification = "KSLogonStatusChangedNotification";

// A popover content that may refuse to be closed by a tap outside the bubble.
class PopoverModalContent {
public:
    virtual ~PopoverModalContent() = default;
    virtual bool isModalInPopover() const = 0;
};

class SignInViewController : public platform::ViewController,
                             public KestoServicesManagerDelegate,
                             public LMTextBoxDelegate,
                             public platform::TextFieldDelegate,
                             public PopoverModalContent {
public:
    static std::shared_ptr<SignInViewController> create() { return make<SignInViewController>(); }
    ~SignInViewController() override;

    void setPopoverController(const std::shared_ptr<PVPopoverController>& p) { _popoverController = p; }
    std::shared_ptr<PVPopoverController> popoverController() const { return _popoverController.lock(); }
    void setModalInPopover(bool modal) { _modal = modal; }
    bool isModalInPopover() const override { return _modal; }

    void viewDidLoad() override;
    // The sign-in button and the return key of every field: signs in, or cancels a running sign-in.
    void SignIn();
    // 1 idle, 0 signing in.
    void changeState(int state);
    int state() const { return _state; }
    void updateVeirifiedCode();
    void layoutViewForVerificationCode();
    void onNotPasswordButton();
    void registerUser();
    void actionFinishedForAction(int action, const ResultData& result) override;
    void syncNetBookmark(const platform::Notification& notification);
    void syncNetbookmarkOK();
    static PVPopoverContainerViewProperties popoverPropertiesForUserCenter();

    bool lmtextFieldShouldReturn(LMTextBox&) override;
    bool textFieldShouldReturn(platform::TextField&) override;

    const std::shared_ptr<LMTextBox>& userIDTextField() const { return _userIDTextField; }
    const std::shared_ptr<LMTextBox>& passwordTextField() const { return _passwordTextField; }
    const std::shared_ptr<platform::TextField>& textFieldVerifiedCode() const {
        return _textFieldVerifiedCode;
    }
    const std::shared_ptr<platform::Button>& imageViewVerified() const { return _imageViewVerified; }
    const std::shared_ptr<LMButton>& signInBtn() const { return _signInBtn; }
    const std::shared_ptr<platform::View>& subContainer() const { return _subContainer; }
    // The alert the screen shows last (input error or failure).
    const std::shared_ptr<platform::AlertView>& alert() const { return _alert; }

private:
    void showAlert(const std::string& titleKey, const std::string& message);
    void removeBusy();

    std::shared_ptr<LMButton> _signInBtn;
    std::shared_ptr<LMTextBox> _userIDTextField, _passwordTextField;
    std::weak_ptr<PVPopoverController> _popoverController;
    int _state = 1;
    std::shared_ptr<platform::TextField> _textFieldVerifiedCode;
    std::shared_ptr<platform::Button> _imageViewVerified;
    bool _isGettingNewCode = false;
    std::shared_ptr<platform::ImageView> _adsImageView;
    std::shared_ptr<LMButton> _btnForget, _btnRegister;
    std::shared_ptr<platform::View> _subContainer;
    std::shared_ptr<platform::AlertView> _alert;
    bool _modal = false;
    bool _observing = false;
};

class SignedViewController : public platform::ViewController {
public:
    static std::shared_ptr<SignedViewController> create() { return make<SignedViewController>(); }
    void loadView() override;
    platform::Size contentSize() const { return {331, 248}; }
    void setPopover(const std::shared_ptr<PVPopoverController>& p) { _popover = p; }
    std::shared_ptr<PVPopoverController> popover() const { return _popover.lock(); }
    static PVPopoverContainerViewProperties popoverPropertiesForUserCenter();
    void changeHeaderImg();
    void logoutUser();
    const std::shared_ptr<platform::ImageView>& headerImg() const { return _headerImg; }
    const std::shared_ptr<UserPhotoController>& photoController() const { return _photoController; }

private:
    std::shared_ptr<platform::ImageView> _headerImg;
    std::weak_ptr<PVPopoverController> _popover;
    std::shared_ptr<platform::ImageView> _headerBGView;
    // The avatar menu while it opens the photo library straight away (no camera).
    std::shared_ptr<UserPhotoController> _photoController;
};

class SignOutViewController : public platform::ViewController, public PopoverModalContent {
public:
    static std::shared_ptr<SignOutViewController> create() { return make<SignOutViewController>(); }
    void loadView() override;
    platform::Size contentSize() const { return {332, 199}; }
    void setPopover(const std::shared_ptr<PVPopoverController>& p) { _popover = p; }
    std::shared_ptr<PVPopoverController> popover() const { return _popover.lock(); }
    static PVPopoverContainerViewProperties popoverPropertiesForUserCenter();
    void confirmButtonPress();
    void cancelButtonPress();
    // A tap outside the bubble does not close the confirmation.
    bool isModalInPopover() const override { return true; }

private:
    std::weak_ptr<PVPopoverController> _popover;
};

}  // namespace browser

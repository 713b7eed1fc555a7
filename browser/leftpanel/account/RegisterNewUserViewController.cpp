/*
 * Builds the registration form and takes a new account from typed input to a signed-in session
 * through the shared KestoServicesManager. OnRegisterBtn checks the fields, subscribes, sends the
 * request and stores the credentials; the answer arrives in actionFinishedForAction, which handles
 * captcha, registration and log-in alike. A successful registration shows an alert whose dismissal
 * starts the log-in with the stored credentials, and a successful log-in closes the popover. Each
 * answer unsubscribes the screen, so every request has to subscribe again first. _state blocks a
 * second submission while a request runs, and _isGettingNewCode does the same for captcha
 * requests.
 */
#include "browser/leftpanel/account/RegisterNewUserViewController.h"

#include "browser/account/AccountSettings.h"
#include "browser/bookmarks/BookmarkManager.h"
#include "browser/leftpanel/LMPluginLeftPanel.h"
#include "browser/leftpanel/account/AccountScreens.h"
#include "browser/popover/PVPopoverController.h"
#include "browser/shell/utilities/CommonUtility.h"
#include "browser/shell/utilities/UIWindowMessage.h"
#include "browser/tabs/LMPluginBridge.h"
#include "browser/uikit/LMButton.h"
#include "platform/base/Digest.h"
#include "platform/base/URL.h"
#include "platform/base/Utf16.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

namespace browser {

namespace {

std::string localized(const std::string& key) {
    return platform::Bundle::mainBundle()->localizedStringForKey(key);
}

std::string trimmed(const std::string& text) {
    auto b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return text.substr(b, text.find_last_not_of(" \t\r\n") - b + 1);
}

// Counts UTF-16 units, not the bytes of the string: a Chinese character takes three bytes in UTF-8
// but counts as 1 towards the length limits.
std::size_t length(const std::string& text) { return platform::utf16Length(text); }

}  // namespace

// Lays the form out from top to bottom, each row placed from the frame of the one before, so the
// order of creation matters. The code row is created hidden under the password fields, and the
// buttons start in the place it will need later.
void RegisterNewUserViewController::viewDidLoad() {
    auto v = view();
    if (v->bounds().size.width <= 0) v->setFrame({0, 0, 340, 340});
    double W = v->bounds().size.width;
    auto me = std::static_pointer_cast<RegisterNewUserViewController>(shared_from_this());
    // The button handlers hold the screen weakly. A strong pointer would form a cycle, since the
    // screen owns its view, the view the button and the button its handler.
    std::weak_ptr<RegisterNewUserViewController> weak = me;
    changeState(1);

    auto box = [&](double y, const char* placeholder, bool secure) {
        auto b = LMTextBox::create({20, y, W - 40, 56});
        b->setPlaceholder(placeholder);
        b->setClearButtonMode(platform::TextFieldViewMode::WhileEditing);
        b->setSecureTextEntry(secure);
        b->setAutocorrectionType(platform::TextAutocorrectionType::No);
        b->setAutocapitalizationType(platform::TextAutocapitalizationType::None);
        b->setDelegate(me);
        v->addSubview(b);
        return b;
    };
    _emailTextField = box(20, "您的邮箱", false);
    _firstPasswordTextField = box(_emailTextField->frame().maxY() + 10, "输入密码", true);
    _secondPasswordTextField = box(_firstPasswordTextField->frame().maxY() + 10, "确认密码", true);
    // The bottom edge of the three fields. They start at y 20, 86 and 152 with a height of 56, so
    // this is 208.
    double below = _secondPasswordTextField->frame().maxY();

    _imageViewVerified = platform::Button::create({23, below + 10, 100, 40});
    _imageViewVerified->setHidden(true);
    _imageViewVerified->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto s = weak.lock()) s->updateVeirifiedCode();
        },
        platform::ControlEventTouchUpInside);
    v->addSubview(_imageViewVerified);
    // Fills the rest of the row beside the captcha picture. For a width of 340 it starts at x 123
    // + 20 = 143 and is 340 - 60 - 100 - 8 = 172 wide, ending at 315.
    _textFieldVerifiedCode =
        platform::TextField::create({_imageViewVerified->frame().maxX() + 20, below + 10,
                                     W - 60 - _imageViewVerified->frame().size.width - 8, 30});
    _textFieldVerifiedCode->setBorderStyle(platform::TextBorderStyle::Line);
    _textFieldVerifiedCode->setHidden(true);
    _textFieldVerifiedCode->setAutocorrectionType(platform::TextAutocorrectionType::No);
    _textFieldVerifiedCode->setAutocapitalizationType(platform::TextAutocapitalizationType::None);
    _textFieldVerifiedCode->setDelegate(me);
    v->addSubview(_textFieldVerifiedCode);

    // The buttons sit in a container of their own, so that layoutViewForVerificationCode can make
    // room for the code row by moving a single view.
    _subContainer = platform::View::create({0, below, W, 0});
    _subContainer->setBackgroundColor(platform::Color::clearColor());
    v->addSubview(_subContainer);
    // Takes the action as a member pointer. The handler's locked pointer keeps the screen alive
    // while the action runs, which matters for actions that replace the popover's content.
    auto button = [&](int schema, const platform::Rect& frame, const char* title,
                      void (RegisterNewUserViewController::*action)()) {
        auto b = LMButton::buttonWithSchema(schema);
        b->setFrame(frame);
        b->setTitle(std::string(title), platform::ControlStateNormal);
        b->addTarget(
            this,
            [weak, action](platform::Control&, platform::Event*) {
                if (auto s = weak.lock()) ((*s).*action)();
            },
            platform::ControlEventTouchUpInside);
        _subContainer->addSubview(b);
        return b;
    };
    _registerBtn = button(0, {25, 10, W - 50, 45}, "注册", &RegisterNewUserViewController::OnRegisterBtn);
    double linksY = _registerBtn->frame().maxY() + 10;
    _notFoundPasswordButton =
        button(3, {74, linksY, 90, 56}, "忘记密码?", &RegisterNewUserViewController::onNotPasswordButton);
    _notFoundPasswordButton->titleLabel()->setFont(platform::Font::systemFontOfSize(16));
    auto bar = platform::Label::create({_notFoundPasswordButton->frame().maxX() + 10, linksY, 4, 56});
    bar->setText("|");
    // The 4-point label is narrower than the glyph's advance: clipped, its stroke shows, not "…".
    bar->setLineBreakMode(platform::LineBreakMode::Clip);
    bar->setBackgroundColor(platform::Color::clearColor());
    _subContainer->addSubview(bar);
    _goToSignViewButton = button(3, {_notFoundPasswordButton->frame().maxX() + 20, linksY, 90, 56},
                                 "已有帐号>>", &RegisterNewUserViewController::gotoSignBtn);
    _goToSignViewButton->titleLabel()->setFont(platform::Font::systemFontOfSize(16));
    // The container was created with height 0, as its content was not yet laid out; it now gets
    // the bottom edge of the link row.
    auto f = _subContainer->frame();
    f.size.height = _goToSignViewButton->frame().maxY();
    _subContainer->setFrame(f);
    _isGettingNewCode = false;
    // The focus is given once the popover has put the view into the window.
    platform::RunLoop::main().post([weak] {
        if (auto s = weak.lock()) s->_emailTextField->becomeFirstResponder();
    });
}

// Values other than 0 and 1 are ignored. The null checks are needed because viewDidLoad calls this
// before it creates the buttons. The password-recovery button is left as it is in both states.
void RegisterNewUserViewController::changeState(int state) {
    if (state != 0 && state != 1) return;
    _state = state;
    if (_registerBtn) _registerBtn->setEnabled(state == 1);
    if (_goToSignViewButton) _goToSignViewButton->setEnabled(state == 1);
}

// The alert gets this screen as a weak delegate, and only on request. An alert shown with the
// delegate is also kept in _successAlert, by which the dismissal callback recognises it.
void RegisterNewUserViewController::showAlert(const std::string& titleKey, const std::string& message,
                                              bool withDelegate) {
    std::weak_ptr<platform::AlertViewDelegate> delegate;
    if (withDelegate) delegate = std::static_pointer_cast<RegisterNewUserViewController>(shared_from_this());
    _alert = platform::AlertView::create(localized(titleKey), message, delegate, localized("KLCommonMsg_OK"));
    if (withDelegate) _successAlert = _alert;
    _alert->show();
}

// The checks run in a fixed order and the first failure ends the method with its alert, before the
// state changes or anything is sent or stored. The return keys of the fields also lead here, past
// the disabled button, hence the test of _state.
void RegisterNewUserViewController::OnRegisterBtn() {
    if (_state == 0) return;
    std::string email = trimmed(_emailTextField->text());
    std::string password = _firstPasswordTextField->text();
    auto fail = [&](const char* key) { showAlert("KLConfigMsg_Error_Prompt", localized(key)); };
    if (email.empty() || password.empty()) return fail("KLConfigMsg_User_NULL");
    // The limit itself is allowed: an address of 50 units passes and one of 51 is refused. The
    // surrounding whitespace is already gone and does not count.
    if (length(email) > kMaxEmailLength) return fail("KLConfigMsg_User_Name");
    if (!CommonUtility::isEmail(email)) return fail("KLConfigMsg_Mail_Format");
    // Both limits are inclusive, so 6 and 20 units pass while 5 and 21 are refused. The password
    // is not trimmed, so spaces at its ends count and become part of it.
    if (length(password) < kMinPasswordLength || length(password) > kMaxPasswordLength)
        return fail("KLConfigMsg_User_PassWord");
    // Both fields are cleared because the user cannot see in the masked text which of the two was
    // mistyped.
    if (password != _secondPasswordTextField->text()) {
        _firstPasswordTextField->setText("");
        _secondPasswordTextField->setText("");
        return fail("KLConfigMsg_Diff_Password");
    }
    // The visibility of the code field tells whether a code is required; while it is hidden, an
    // empty code goes to the service.
    bool codeShown = !_textFieldVerifiedCode->isHidden();
    // Only an empty field is refused; the code sent is the field's trimmed text.
    if (codeShown && _textFieldVerifiedCode->text().empty()) return fail("KLErrorMsg_NOT_Bare");
    std::string code = codeShown ? trimmed(_textFieldVerifiedCode->text()) : std::string();

    // Set before the request goes out, so that a second press returns at the top and a tap outside
    // cannot close the popover. actionFinishedForAction takes both back.
    changeState(0);
    _modal = true;
    // The hex digest, not the typed text, goes to the service and into the defaults. The log-in
    // after the success alert can therefore pass the stored value on as it is.
    std::string digest = platform::Digest::hex(platform::DigestAlgorithm::MD5, password);
    auto client = KestoServicesManager::getInstance();
    client->subscribe(std::static_pointer_cast<RegisterNewUserViewController>(shared_from_this()));
    client->setCachePath(LMPluginLeftPanel::sharedInstance()->cachePath());
    client->registerWithEmail(email, digest, code);
    // The automatic log-in of later starts reads them; a failed registration removes them again.
    auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setString(email, kAutoLoginUserNameKey);
    defaults->setString(digest, kAutoLoginPasswordKey);
    defaults->synchronize();
}

void RegisterNewUserViewController::forgetCredentials() {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->removeObjectForKey(kAutoLoginUserNameKey);
    defaults->removeObjectForKey(kAutoLoginPasswordKey);
    defaults->synchronize();
}

// The action argument is unused; the manager is asked which action has just finished. The busy
// state, the modal flag and the subscription are undone first, whatever the outcome. Failed
// captcha requests and failed registrations both reach the common alert at the end, while the
// other paths return earlier.
void RegisterNewUserViewController::actionFinishedForAction(int, const ResultData& result) {
    // Holds the screen until the method ends, since unsubscribing or closing the popover may
    // release the last other reference to it.
    auto keep = shared_from_this();
    auto client = KestoServicesManager::getInstance();
    std::string message = result.errorMsg;
    changeState(1);
    _modal = false;
    client->deSubscribe(this);
    if (client->checkActionType(KestoServicesManager::kActionGetCaptcha)) {
        _isGettingNewCode = false;
        if (result.resultNo == 0) {
            if (auto bytes = client->getCaptChaImage())
                _imageViewVerified->setBackgroundImage(platform::Image::imageWithData(*bytes),
                                                       platform::ControlStateNormal);
            // Only the first captcha opens the row. A later one just replaces the picture, as a
            // second layout pass would enlarge the popover again and clear the code field.
            if (_imageViewVerified->isHidden()) layoutViewForVerificationCode();
            return;
        }
    } else if (client->checkActionType(KestoServicesManager::kActionLogin)) {
        // Returns without forgetCredentials: the account exists by now, so the stored name and
        // digest stay.
        if (result.resultNo != 0) {
            showAlert("KLConfigMsg_Log_Fail", message);
            return;
        }
        BookmarkManager::deleteAllServerBookmarks();
        if (auto window = platform::Application::sharedApplication()->keyWindow())
            UIWindowMessage::showMessage(*window, localized("KL_AccountCenter_Login_OK"), 0.3);
        if (auto popover = _popoverController.lock()) popover->dismissPopoverAnimated(false);
        _popoverController.reset();
        return;
    } else if (client->checkActionType(KestoServicesManager::kActionRegister)) {
        if (result.resultNo == 0) {
            showAlert("KLConfigMsg_Regist_OK", message, true);
            return;
        }
        // With the code row open, a failed registration also fetches a new captcha. The flag is
        // cleared first, or updateVeirifiedCode would return at once; the weak pointer covers a
        // screen closed within the 0.2 seconds.
        if (!_imageViewVerified->isHidden()) {
            _isGettingNewCode = false;
            std::weak_ptr<RegisterNewUserViewController> weak =
                std::static_pointer_cast<RegisterNewUserViewController>(keep);
            platform::performOnMainThreadAfter(0.2, [weak] {
                if (auto s = weak.lock()) s->updateVeirifiedCode();
            });
        }
    } else {
        return;
    }
    showAlert("KLConfigMsg_Regist_Fail", message);
    forgetCredentials();
}

// Runs the second half of the registration. Only the success alert starts the log-in; the pointer
// is dropped at once, so the same alert cannot start it twice.
void RegisterNewUserViewController::alertViewDidDismissWithButtonIndex(platform::AlertView& alert, long) {
    if (&alert != _successAlert.get()) return;
    _successAlert.reset();
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // Name and digest come from the defaults that OnRegisterBtn filled, not from the fields, which
    // may have been edited since. A missing entry becomes an empty string.
    auto name = defaults->stringForKey(kAutoLoginUserNameKey);
    auto digest = defaults->stringForKey(kAutoLoginPasswordKey);
    changeState(0);
    auto client = KestoServicesManager::getInstance();
    client->subscribe(std::static_pointer_cast<RegisterNewUserViewController>(shared_from_this()));
    client->setCachePath(LMPluginLeftPanel::sharedInstance()->cachePath());
    client->setSc("");
    client->loginWithUserName(name.value_or(""), digest.value_or(""), "");
}

// Allows one captcha request at a time: repeated taps on the picture do nothing until an answer
// clears the flag.
void RegisterNewUserViewController::updateVeirifiedCode() {
    if (_isGettingNewCode) return;
    _isGettingNewCode = true;
    auto client = KestoServicesManager::getInstance();
    client->subscribe(std::static_pointer_cast<RegisterNewUserViewController>(shared_from_this()));
    client->getCaptchaFromAction(2);
}

// Moves the buttons below the code row and enlarges the popover by the height of the picture. With
// the fields ending at 208, the picture spans 218 to 258 and the container moves from 208 to 268.
// The size is computed from the current bounds, so each call would add another 40.
void RegisterNewUserViewController::layoutViewForVerificationCode() {
    _textFieldVerifiedCode->becomeFirstResponder();
    auto f = _subContainer->frame();
    f.origin.y = _imageViewVerified->frame().maxY() + 10;
    _subContainer->setFrame(f);
    if (auto popover = _popoverController.lock())
        popover->setPopoverContentSize(
            {view()->bounds().size.width,
             view()->bounds().size.height + _imageViewVerified->frame().size.height});
    _imageViewVerified->setHidden(false);
    _textFieldVerifiedCode->setHidden(false);
    _textFieldVerifiedCode->setText("");
}

void RegisterNewUserViewController::onNotPasswordButton() { openPasswordRecovery(_popoverController.lock()); }

// Hands the popover over to a new sign-in screen and then drops its own pointer, so this screen
// can no longer change or close a popover that shows something else. Without a popover it does
// nothing.
void RegisterNewUserViewController::gotoSignBtn() {
    auto popover = _popoverController.lock();
    if (!popover) return;
    auto screen = SignInViewController::create();
    popover->setContentViewController(screen, true, {340, 435});
    screen->setPopoverController(popover);
    _popoverController.reset();
    screen->setModalInPopover(false);
}

bool RegisterNewUserViewController::lmtextFieldShouldReturn(LMTextBox&) {
    OnRegisterBtn();
    return true;
}

bool RegisterNewUserViewController::textFieldShouldReturn(platform::TextField&) {
    OnRegisterBtn();
    return true;
}

}  // namespace browser

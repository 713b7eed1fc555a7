/*
 * Runs the login form: it builds and lays out the controls, checks the input, starts the engine's
 * login and waits for the outcome. loginButtonPressed filters the fields and calls
 * loginWithAccount. If the engine accepts, onTimer polls the member record once a second; if the
 * engine is not up yet, onTimerP2p waits for it and then calls loginWithAccount again. Unless the
 * user cancels, the poll ends in loginSuccessed or loginFailedWithError. The password is kept as a
 * digest in _encryptPassword, and a mask in the field stands for a remembered one.
 */
#include "vexo/member/VXIPLoginViewController.h"

#include "p2p/core/VexoNetRecords.h"
#include "platform/base/Utf16.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/member/CloudStorageSession.h"
#include "vexo/member/NetworkReachabilityMonitor.h"
#include "vexo/member/VXIPImage.h"
#include "vexo/member/VXIPPassword.h"
#include "vexo/member/VXIPText.h"
#include "vexo/member/VXIPUICommon.h"
#include "vexo/member/VXIPUser.h"
#include "vexo/member/VXIPViewController.h"
#include "vexo/netmodule/VexoNet.h"
#include "vexo/uikit/RDProgressHUD.h"
#include "vexo/uikit/VXLayout.h"

namespace vexo {

namespace {
// Tells the waiting alert from the failure alerts in alertViewClickedButtonAtIndex. Failure alerts
// carry their error code as the tag, so no error code may be 100.
constexpr long kLoginAlertTag = 100;
constexpr std::uint32_t kLog = 0x100;

// Folds ASCII letters only and leaves other bytes alone, whatever the locale: "Bob_1" becomes
// "bob_1". Saving and looking up a password digest both build their key with it, so the two must
// keep using the same folding.
std::string lowercase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Takes plain numbers because callers pass both VXLayout's orientation and a cast
// platform::InterfaceOrientation; both must use 3 and 4 for landscape.
bool isLandscape(int orientation) { return orientation == 3 || orientation == 4; }

// init reads these two keys back and logoutVIP overwrites one of them, so the spelling has to
// match in all three places.
platform::Value checkBoxState(bool remember, bool autoLogin) {
    return platform::Value::dictionary(
        {{"isRemember", platform::Value(remember)}, {"isAutoLogin", platform::Value(autoLogin)}});
}
}  // namespace

// init() calls shared_from_this(), which needs an owning shared_ptr, so it runs after construction
// and not in the constructor.
std::shared_ptr<VXIPLoginViewController> VXIPLoginViewController::create() {
    auto screen = make<VXIPLoginViewController>();
    screen->init();
    return screen;
}

// The observers were registered with this as their owner, so one call removes those from init and
// any the view still has.
VXIPLoginViewController::~VXIPLoginViewController() {
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

// Restores the saved account, digest and check boxes before any view exists; buildControls later
// reads these members to fill the form. A key that is absent leaves its member unchanged.
void VXIPLoginViewController::init() {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    if (auto stored = defaults->dictionaryForKey(kUserDefaultKey)) {
        if (auto a = stored->find("Account"); a != stored->end()) _account = a->second.stringValue();
        if (auto p = stored->find("Password"); p != stored->end()) _encryptPassword = p->second.stringValue();
    }
    if (auto state = defaults->dictionaryForKey(kCheckBoxStateKey)) {
        _remember = (*state)["isRemember"].boolValue();
        _autoLogin = (*state)["isAutoLogin"].boolValue();
    } else {
        // With no saved state both boxes start ticked, and that choice is written at once so that
        // later readers such as logoutVIP find a dictionary to change.
        _remember = _autoLogin = true;
        const platform::Value initial = checkBoxState(true, true);
        defaults->setObject(initial, kCheckBoxStateKey);
        defaults->synchronize();
        VXLOG(kLog, "checkBoxState:%@\n", initial);
    }
    _engineWaitCount = 0;
    _engineUp = false;
    _isAutoLoginAfterOffLine = false;
    auto center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<VXIPLoginViewController> weak =
        std::static_pointer_cast<VXIPLoginViewController>(shared_from_this());
    // One handler serves both the engine's start and the return of the network. It holds the
    // screen weakly: a strong reference kept by the notification centre would stop the destructor,
    // which removes the observers, from ever running.
    auto engineUp = [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->P2PConnect();
    };
    center->addObserver(NotificationP2PInitComplete, nullptr, engineUp, this);
    center->addObserver(NetworkReachabilityNetworkStatusReachableNotification, nullptr, engineUp, this);
    center->addObserver(
        AutoLoginAfterOffLine, nullptr,
        [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->setIsAutoLoginAfterOffLine(false);
        },
        this);
}

// ---- controls ----

std::shared_ptr<platform::TextField> VXIPLoginViewController::accountField() {
    // Controls are looked up by tag and not held as members. The cast gives null for a missing tag
    // or another type, and callers use the result directly, so buildControls must have run first.
    return std::dynamic_pointer_cast<platform::TextField>(view()->viewWithTag(kAccountField));
}

std::shared_ptr<platform::TextField> VXIPLoginViewController::passwordField() {
    return std::dynamic_pointer_cast<platform::TextField>(view()->viewWithTag(kPasswordField));
}

std::shared_ptr<platform::Button> VXIPLoginViewController::loginButton() {
    return std::dynamic_pointer_cast<platform::Button>(view()->viewWithTag(kLoginButton));
}

// On a phone the controls go into a scroll view that fills the screen's view; on a pad _scrollView
// stays null, and buildControls puts them straight into the view.
void VXIPLoginViewController::loadView() {
    VXViewController::loadView();
    if (!VXIsPad()) {
        auto root = view();
        const int orientation = VXLayout::interfaceOrientation();
        _scrollView = platform::ScrollView::create(root->bounds());
        _scrollView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
        auto size = root->bounds().size;
        // For a root view 460 high this gives content 470 high upright and 340 in landscape. A
        // later rotation works out the size anew.
        size.height += isLandscape(orientation) ? -120 : 10;
        _scrollView->setContentSize(size);
        root->addSubview(_scrollView);
    }
    buildControls();
}

// Creates the controls with empty frames and leaves their placing to the layout call at the end.
// Each one gets a tag, since layout and event code find them that way.
void VXIPLoginViewController::buildControls() {
    std::shared_ptr<platform::View> holder =
        _scrollView ? std::static_pointer_cast<platform::View>(_scrollView) : view();
    auto self = std::static_pointer_cast<VXIPLoginViewController>(shared_from_this());
    std::weak_ptr<platform::TextFieldDelegate> fieldDelegate =
        std::static_pointer_cast<platform::TextFieldDelegate>(self);
    const auto fieldFont = platform::Font::systemFontOfSize(19.2);
    auto account = VXIPUICommon::newTextFieldWithFrame(
        {}, platform::TextBorderStyle::Bezel, VXIPText::account(), _account, platform::Color::blackColor(),
        fieldFont, false, fieldDelegate, kAccountField);
    // The field gets the mask and not the password, because only the digest was stored. Without a
    // digest, or with remember-password off, it starts empty.
    const bool remembered = !_encryptPassword.empty() && _remember;
    auto password = VXIPUICommon::newTextFieldWithFrame(
        {}, platform::TextBorderStyle::Bezel, VXIPText::password(), remembered ? kMaskedPassword : "",
        platform::Color::blackColor(), fieldFont, true, fieldDelegate, kPasswordField);
    auto eye = platform::Button::buttonWithType(platform::ButtonType::Custom);
    eye->setImage(VXIPImage::eyeIcon(), platform::ControlStateNormal);
    eye->setTag(kEyeButton);
    // Stays hidden until textFieldTextDidChange sees password text without a '*'.
    eye->setHidden(true);
    const void* target = this;
    // The buttons belong to the view, which the screen owns. A strong reference in their handlers
    // would form a cycle and keep the screen alive.
    std::weak_ptr<VXIPLoginViewController> weak = self;
    eye->addTarget(
        target,
        [weak](platform::Control&, platform::Event*) {
            if (auto s = weak.lock()) s->seeThePassword();
        },
        platform::ControlEventTouchUpInside);
    const auto captionFont = platform::Font::systemFontOfSize(15);
    // Both boxes share one handler, so the lambda copies the tag to tell checkBoxAction which one
    // was pressed.
    for (long tag : {kRememberBox, kAutoLoginBox}) {
        auto box = platform::Button::buttonWithType(platform::ButtonType::Custom);
        const bool on = tag == kRememberBox ? _remember : _autoLogin;
        box->setBackgroundImage(on ? VXIPImage::selected() : VXIPImage::unselected(),
                                platform::ControlStateNormal);
        box->setTag(tag);
        box->addTarget(
            target,
            [weak, tag](platform::Control&, platform::Event*) {
                if (auto s = weak.lock()) s->checkBoxAction(tag);
            },
            platform::ControlEventTouchUpInside);
        holder->addSubview(box);
    }
    auto remember = VXIPUICommon::newLabelWithFrame(
        {}, VXIPText::rememberPassword(), platform::TextAlignment::Left, platform::Color::colorWithWhite(0.2),
        captionFont, true, kRememberCaption);
    auto autoLogin = VXIPUICommon::newLabelWithFrame({}, VXIPText::autoLogin(), platform::TextAlignment::Left,
                                                     platform::Color::colorWithWhite(0.2), captionFont, true,
                                                     kAutoLoginCaption);
    auto login = VXIPUICommon::newButtonWithNormalImage(VXIPImage::loginNormal(), VXIPImage::loginHigh(),
                                                        VXIPText::login(), platform::Color::whiteColor(),
                                                        platform::Font::systemFontOfSize(17.5), kLoginButton);
    login->addTarget(
        target,
        [weak](platform::Control&, platform::Event*) {
            if (auto s = weak.lock()) s->loginButtonPressed();
        },
        platform::ControlEventTouchUpInside);
    auto reg = VXIPUICommon::newButtonWithNormalImage(
        VXIPImage::registerNormal(), VXIPImage::registerHigh(), VXIPText::register_(),
        platform::Color::darkGrayColor(), platform::Font::systemFontOfSize(17.5), kRegisterButton);
    reg->addTarget(
        target,
        [weak](platform::Control&, platform::Event*) {
            if (auto s = weak.lock()) s->registerButtonPressed();
        },
        platform::ControlEventTouchUpInside);
    for (const auto& v : std::initializer_list<std::shared_ptr<platform::View>>{
             account, password, eye, remember, autoLogin, login, reg})
        holder->addSubview(v);

    // The waiting alert, with a spinner inside.
    _loginAlert = platform::AlertView::create("", "\n" + VXIPText::Loginning(),
                                              std::static_pointer_cast<platform::AlertViewDelegate>(self),
                                              VXIPText::cancelLogin());
    _loginAlert->setTag(kLoginAlertTag);
    // Covers x 125 to 155 and y 20 to 50 inside the alert. The tag lets
    // showLoginAlertViewWithAccount find the spinner and start it.
    auto indicator = platform::ActivityIndicatorView::create(platform::Rect{{125, 20}, {30, 30}});
    indicator->setTag(kIndicator);
    _loginAlert->addSubview(indicator);
    // Must be set before the layout call, which returns at once while the flag is false and would
    // leave the frames empty.
    _controlsBuilt = true;
    layoutSubviewsWithInterfaceOrientation(VXLayout::interfaceOrientation());
}

void VXIPLoginViewController::viewDidLoad() {
    VXViewController::viewDidLoad();
    setTitle(VXIPText::accountLogin());
    view()->setBackgroundColor(platform::Color::colorWithWhite(0.9));
    // The mask counts as text, so with a remembered account and digest the button is enabled from
    // the start.
    loginButton()->setEnabled(!accountField()->text().empty() && !passwordField()->text().empty());
    std::weak_ptr<VXIPLoginViewController> weak =
        std::static_pointer_cast<VXIPLoginViewController>(shared_from_this());
    // Registered without a particular sender, so the handler compares the sender with the two
    // fields and ignores text changes elsewhere. The token is kept for viewDidUnload.
    _textObserver = platform::NotificationCenter::defaultCenter()->addObserver(
        platform::TextFieldTextDidChangeNotification, nullptr,
        [weak](const platform::Notification& n) {
            auto self = weak.lock();
            if (!self) return;
            for (auto field : {self->accountField(), self->passwordField()}) {
                if (field.get() == n.sender) self->textFieldTextDidChange(*field);
            }
        },
        this);
    if (VXIsPad()) {
        _keyboardObserver = platform::NotificationCenter::defaultCenter()->addObserver(
            platform::KeyboardWillShowNotification, nullptr,
            [weak](const platform::Notification&) {
                if (auto self = weak.lock()) self->keyboardWillShow();
            },
            this);
    }
}

void VXIPLoginViewController::viewDidUnload() {
    // The view's observers go with it; a reloaded view registers them again.
    auto center = platform::NotificationCenter::defaultCenter();
    // Zero means that nothing is registered, as for the keyboard token on a phone. Clearing the
    // token keeps a second unload from removing it again.
    for (auto* token : {&_textObserver, &_keyboardObserver}) {
        if (*token) center->removeObserver(*token);
        *token = 0;
    }
    VXViewController::viewDidUnload();
}

void VXIPLoginViewController::keyboardWillShow() {
    // In landscape the keyboard covers the lower half: the sheet moves aside along the screen's x axis.
    const auto orientation = platform::Application::sharedApplication()->statusBarOrientation();
    // Stays 0 in the upright orientations, where the method returns and the sheet keeps its place.
    double shift = 0;
    if (orientation == platform::InterfaceOrientation::LandscapeLeft) shift = 120;
    if (orientation == platform::InterfaceOrientation::LandscapeRight) shift = -120;
    if (shift == 0) return;
    auto nav = navigationController();
    platform::ViewController& top = nav ? static_cast<platform::ViewController&>(*nav) : *this;
    // The form sheet the presentation put the screen in (the sheet clips, so moving the view inside it
    // would cut the form); unpresented, the screen's own view.
    auto sheet = top.presentationContainer() ? top.presentationContainer() : top.view();
    // One point along the screen's x axis, in the coordinates of the sheet's superview (turned with the
    // interface).
    platform::Point axis{1, 0};
    if (auto parent = sheet->superview()) {
        // Converting two points and subtracting leaves only the direction. If a turned superview
        // maps (0,0) to (0,320) and (1,0) to (0,319), the axis is (0,-1), and a shift of 120 moves
        // the centre by -120 in y. Without a superview the axis stays (1,0).
        const platform::Point origin = parent->convertPointFromView({0, 0}, nullptr);
        const platform::Point x = parent->convertPointFromView({1, 0}, nullptr);
        axis = {x.x - origin.x, x.y - origin.y};
    }
    platform::Point centre = sheet->center();
    centre.x += shift * axis.x;
    centre.y += shift * axis.y;
    sheet->setCenter(centre);
}

// Works out each frame from constants, the form's width and the caption sizes, not from earlier
// frames, so it can be run again after any rotation. A tag that is not found is skipped.
void VXIPLoginViewController::layoutSubviewsWithInterfaceOrientation(int orientation) {
    if (!_controlsBuilt) return;
    const double w = VXIsPad() ? 380 : (isLandscape(orientation) ? 480 : 320);
    auto root = view();
    auto place = [&](long tag, platform::Rect frame) {
        if (auto v = root->viewWithTag(tag)) v->setFrame(frame);
    };
    place(kAccountField, {{10, 10}, {w - 20, 48}});
    place(kPasswordField, {{10, 56}, {w - 20, 48}});
    // The password field spans y 56 to 104, so its middle is 80 and the 18 point high eye button
    // starts at 71. At width 320 the button covers x 267 to 303.
    const double passwordMid = 56 + 24;
    place(kEyeButton, {{w - 35 - 18, passwordMid - 9}, {36, 18}});
    // Top of the check box row: 114, ten points below the password field. The boxes sit 4 points
    // lower, and the buttons start at 147.
    const double r = 56 + 48 + 10;
    auto caption = [&](long tag) -> std::shared_ptr<platform::View> { return root->viewWithTag(tag); };
    place(kRememberBox, {{30, r + 4}, {18, 18}});
    if (auto c1 = caption(kRememberCaption)) {
        // sizeToFit has to come first, because the frame set next takes over the width it
        // measured.
        c1->sizeToFit();
        c1->setFrame({{30 + 18 + 10, r}, {c1->frame().size.width, 25}});
    }
    if (auto c2 = caption(kAutoLoginCaption)) {
        c2->sizeToFit();
        const double width = c2->frame().size.width;
        // This pair is placed from the right edge inwards, as the caption's width varies with its
        // text. At width 320 and a caption 60 wide, the caption starts at 230 and its box at 202,
        // ending 10 points before it.
        c2->setFrame({{w - 30 - width, r}, {width, 25}});
        place(kAutoLoginBox, {{w - 30 - width - 10 - 18, r + 4}, {18, 18}});
    }
    place(kLoginButton, {{10, r + 33}, {140, 35}});
    place(kRegisterButton, {{w - 150, r + 33}, {140, 35}});
}

// Lays out for the orientation being turned to, which is passed on as a number; asking for the
// current one here could still give the old one.
void VXIPLoginViewController::willRotateToInterfaceOrientation(platform::InterfaceOrientation to,
                                                               double duration) {
    VXViewController::willRotateToInterfaceOrientation(to, duration);
    const int orientation = static_cast<int>(to);
    layoutSubviewsWithInterfaceOrientation(orientation);
    if (_scrollView) {
        const auto screen = VXLayout::screenSizeWithOrientation(orientation);
        // In landscape the content is 60 points higher than the screen, for example 380 for 320,
        // which leaves room to scroll. Upright it is 10 points higher than the view.
        _scrollView->setContentSize({screen.width, isLandscape(orientation)
                                                       ? screen.height + 60
                                                       : view()->bounds().size.height + 10});
    }
}

void VXIPLoginViewController::viewWillAppear(bool animated) {
    VXViewController::viewWillAppear(animated);
    // A screen that hid the bars (a full-screen player) may present the login: its bar holds the way out.
    platform::Application::sharedApplication()->setStatusBarHidden(false);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, true);
    if (!VXIsPad()) {
        // Raised around the focus call so that textFieldDidBeginEditing does not scroll the form
        // when the screen itself, and not the user, selects the password field. On a pad,
        // viewDidAppear sets the focus instead.
        _viewAppear = true;
        focusFirstField();
        _viewAppear = false;
    }
}

void VXIPLoginViewController::viewDidAppear(bool animated) {
    VXViewController::viewDidAppear(animated);
    if (VXIsPad()) focusFirstField();
}

void VXIPLoginViewController::focusFirstField() {
    // The first empty field; with both filled, the password field unless one of them already has focus.
    auto account = accountField();
    auto password = passwordField();
    if (account->text().empty()) {
        account->becomeFirstResponder();
    } else if (password->text().empty()) {
        password->becomeFirstResponder();
    } else if (!account->isFirstResponder() && !password->isFirstResponder()) {
        password->becomeFirstResponder();
    }
}

void VXIPLoginViewController::textFieldDidBeginEditing(platform::TextField& field) {
    // Scrolls until the password field is at the top edge. Its frame can serve as the offset
    // because the field is a direct child of the scroll view.
    if (_scrollView && field.tag() == kPasswordField && !_viewAppear)
        _scrollView->setContentOffset({0, field.frame().origin.y});
}

// Return in the account field moves on to the password; in the password field it starts the login.
// That path does not look at the button's enabled state, so the filters in loginButtonPressed have
// to reject empty fields.
bool VXIPLoginViewController::textFieldShouldReturn(platform::TextField& field) {
    if (field.tag() == kAccountField) {
        passwordField()->becomeFirstResponder();
    } else if (field.tag() == kPasswordField) {
        loginButtonPressed();
    }
    return true;
}

// Updates the button after each edit. An edit of the account with remember-password on also looks
// up the digest stored for that name, so the password field follows the account being typed.
void VXIPLoginViewController::textFieldTextDidChange(platform::TextField& field) {
    auto account = accountField();
    auto password = passwordField();
    loginButton()->setEnabled(!account->text().empty() && !password->text().empty());
    if (!password->text().empty() && password->text().find('*') == std::string::npos)
        view()->viewWithTag(kEyeButton)->setHidden(false);
    // Past this point the password field is overwritten, so edits of the password itself must
    // leave here.
    if (field.tag() != kAccountField || !_remember) return;
    auto passwords = platform::UserDefaults::standardUserDefaults()->dictionaryForKey(kUsers2Passwords);
    const std::string key = lowercase(account->text());
    // Points into the passwords dictionary, which therefore has to stay in scope until the digest
    // has been copied.
    const platform::Value* stored = nullptr;
    if (passwords) {
        if (auto found = passwords->find(key); found != passwords->end()) stored = &found->second;
    }
    if (stored) {
        // The digest and the mask are set together: loginButtonPressed takes the mask to mean that
        // _encryptPassword already holds the right digest.
        _encryptPassword = stored->stringValue();
        password->setText(kMaskedPassword);
        // The check above ran before the password text was replaced, so the button has to be set
        // again here and in the other branch.
        loginButton()->setEnabled(true);
    } else {
        password->setText("");
        loginButton()->setEnabled(false);
    }
}

// Keeps the two choices consistent, since automatic login needs a remembered password. Ticking
// auto-login also ticks remember, and unticking remember also unticks auto-login.
void VXIPLoginViewController::checkBoxAction(long tag) {
    if (tag == kRememberBox) {
        _remember = !_remember;
        if (!_remember) _autoLogin = false;
    } else if (tag == kAutoLoginBox) {
        _autoLogin = !_autoLogin;
        if (_autoLogin) _remember = true;
    }
    if (isViewLoaded()) {
        // One press can change both boxes, so both are redrawn. The choice is saved below even
        // when no view is loaded.
        for (long box : {kRememberBox, kAutoLoginBox}) {
            const bool on = box == kRememberBox ? _remember : _autoLogin;
            if (auto b = std::dynamic_pointer_cast<platform::Button>(view()->viewWithTag(box)))
                b->setBackgroundImage(on ? VXIPImage::selected() : VXIPImage::unselected(),
                                      platform::ControlStateNormal);
        }
    }
    auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setObject(checkBoxState(_remember, _autoLogin), kCheckBoxStateKey);
    defaults->synchronize();
}

void VXIPLoginViewController::seeThePassword() {
    auto password = passwordField();
    // The field gives up focus before the switch and takes it back afterwards, so secure entry is
    // not changed in the middle of editing.
    password->resignFirstResponder();
    password->setSecureTextEntry(!password->isSecureTextEntry());
    password->becomeFirstResponder();
}

// ---- input checks and password forms ----

int VXIPLoginViewController::filterAccount(const std::string& account) {
    // An '@' anywhere makes the account an email, which allows '-', '@' and '.' and raises the
    // limit from 20 to 50. The form of the address is not checked: "a@b" passes.
    const bool email = account.find('@') != std::string::npos;
    for (unsigned char c : account) {
        // Bytes of non-ASCII characters are above 127 and match none of these ranges. Characters
        // are checked before length, so "a-" is reported as illegal and not as too short.
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!plain && !(email && (c == '-' || c == '@' || c == '.'))) return kAccountIllegal;
    }
    const std::size_t length = platform::utf16Length(account);
    if (length < 3) return kAccountShort;
    if (!email && length > 20) return kAccountLong;
    if (email && length > 50) return kEmailLong;
    return 0;
}

// Counts UTF-16 units, so a character outside the basic plane counts as two. The mask goes through
// this check too and has to be at least six units long, or a remembered login would be turned
// down.
int VXIPLoginViewController::filterPassword(const std::string& password) {
    return platform::utf16Length(password) < 6 ? kPasswordShort : 0;
}

// Type 0 returns the characters of the digest as bytes and ignores the key. Type 1 returns the
// block enciphered with the key, the form onTimer sends when asked. Other types give no value.
std::optional<std::vector<std::uint8_t>> VXIPLoginViewController::EncryptionPassword(const std::string& text,
                                                                                     int type,
                                                                                     std::uint32_t key) {
    if (type == 0) {
        const std::string digest = VXIPPassword::digest(text);
        return std::vector<std::uint8_t>(digest.begin(), digest.end());
    }
    if (type == 1) return VXIPPassword::secondPassword(text, key);
    return std::nullopt;
}

// Code 1 has no case of its own and gives LoginFailed, like any number not listed.
std::string VXIPLoginViewController::loginStateForErrorType(int code) {
    switch (code) {
        case 0:
            return LoginSucceed;
        case 2:
            return Logout;
        case 3:
            return "NetworkFailed";
        case 4:
            return "LoginTimeOut";
        case 5:
            return "AccountLess_3";
        case 6:
            return "AccountMore_20";
        case 7:
            return "AccountMore_50";
        case 8:
            return "AccountIllegalChar";
        case 9:
            return "PasswordLess_6";
        case 10:
            return "PasswordInvalidate";
        default:
            return LoginFailed;
    }
}

// ---- the login ----

void VXIPLoginViewController::loginButtonPressed() {
    // Comes before the input checks, so without a network that is what the user is told, whatever
    // the fields hold.
    if (!VXIPUICommon::isNetworkConnect()) {
        loginFailedWithError(kNoNetwork);
        return;
    }
    const std::string account = accountField()->text();
    const std::string password = passwordField()->text();
    int code = filterAccount(account);
    // The password is checked only once the account has passed, so one fault is reported at a time
    // and the account's comes first.
    if (code == 0) code = filterPassword(password);
    if (code != 0) {
        loginFailedWithError(code);
        return;
    }
    // With the mask in the field, _encryptPassword keeps the stored digest; a digest of the mask
    // itself would not match the password.
    if (password != kMaskedPassword) _encryptPassword = VXIPPassword::digest(password);
    // The alert has to be up before the login starts. loginWithAccount can fail at once, and the
    // failure path dismisses only a visible alert, so one shown afterwards would stay.
    showLoginAlertViewWithAccount(account);
    loginWithAccount(account, _encryptPassword);
}

void VXIPLoginViewController::showLoginAlertViewWithAccount(const std::string&) {
    // There is no alert until buildControls has run; a login without a view then goes on without
    // one.
    if (!_loginAlert) return;
    _loginAlert->show();
    if (auto indicator =
            std::dynamic_pointer_cast<platform::ActivityIndicatorView>(_loginAlert->viewWithTag(kIndicator)))
        indicator->startAnimating();
}

void VXIPLoginViewController::registerButtonPressed() {
    const auto host = platform::UserDefaults::standardUserDefaults()->stringForKey(kRegisterHostKey);
    // Host and path are joined as they are, so a stored host must not end in a slash. The page is
    // opened by whoever observes the notification, and this screen closes.
    auto address = std::make_shared<std::string>(host.value_or(kDefaultRegisterHost) + "/member/register");
    platform::NotificationCenter::defaultCenter()->postNotificationName(VXNoti_OpenUrl, address);
    dismissViewControllerAnimated(true);
}

// Has three outcomes: the engine accepts and the poll starts, it refuses although it is up and the
// login fails, or it is not up yet and the request waits. onTimerP2p calls this again for a
// waiting request.
void VXIPLoginViewController::loginWithAccount(const std::string& account, const std::string& digest) {
    _account = account;
    _encryptPassword = digest;
    const bool email = account.find('@') != std::string::npos;
    const int result =
        VexoNet::sharedVexoNet()->vipSetUserInfo(digest, email ? "" : account, email ? account : "", "");
    auto self = std::static_pointer_cast<VXIPLoginViewController>(shared_from_this());
    if (result == 0) {
        _timeOutCount = 0;
        // An earlier poll is stopped first; otherwise two timers would raise the same counter and
        // halve the time allowed.
        destroyTimer();
        _timer = platform::Timer::scheduledTimer(1.0, true, [self](platform::Timer&) { self->onTimer(); });
        return;
    }
    if (_engineUp) {
        // The engine is up and refused the request: a plain failure, the waiting alert goes.
        stopEngineWait();
        loginFailedWithError(kFailed);
        return;
    }
    if (_engineWaitCount == 0) {
        // Set before the check for a running timer, so a wait taken over sends the newest account
        // and digest.
        _waitAccount = account;
        _waitDigest = digest;
        // A start within the wait's first second takes over the running wait: a second timer would leave
        // the first one ticking, sending the login every second once the engine is up.
        if (_engineWaitTimer) return;
        _engineWaitTimer =
            platform::Timer::scheduledTimer(1.0, true, [self](platform::Timer&) { self->onTimerP2p(); });
        return;
    }
    // Reached when a login is started while the wait has already counted at least one tick. It
    // ends the wait and reports a failure.
    _engineWaitCount = 0;
    stopEngineWait();
    loginFailedWithError(kFailed);
}

void VXIPLoginViewController::stopEngineWait() {
    if (_engineWaitTimer) _engineWaitTimer->invalidate();
    // The pointer is dropped as well as the timer stopped, because loginWithAccount takes a
    // non-null pointer as a sign that a wait is running.
    _engineWaitTimer.reset();
}

void VXIPLoginViewController::onTimerP2p() {
    if (_engineUp) {
        // Stopped before the login is sent, so that the next tick does not send it again.
        stopEngineWait();
        if (_waitAccount.empty() || _waitDigest.empty()) {
            loginFailedWithError(kFailed);
            return;
        }
        loginWithAccount(_waitAccount, _waitDigest);
        return;
    }
    // With one tick a second the wait lasts kTicks seconds, and the tick that reaches the limit
    // reports the time-out.
    if (++_engineWaitCount >= kTicks) {
        _engineWaitCount = 0;
        stopEngineWait();
        loginFailedWithError(kTimedOut);
    }
}

// One step of the poll: it asks the engine for the member record and acts on the return code, and
// for code 0 on the status in the record. Cases that return without finishing leave the timer
// running for the next tick.
void VXIPLoginViewController::onTimer() {
    USERINFO& record = VXIPUser::memberRecord();
    record = USERINFO{};
    // The record is shared and holds zero after the reset, which would read as success. 255 marks
    // it as not filled in.
    record.loginState = 255;
    const int code = VexoNet::sharedVexoNet()->vipUserInfo(&record);
    // Counted before the answer is looked at, so the tick that reaches kTicks ends in a time-out
    // whatever the call returned.
    if (++_timeOutCount >= kTicks) {
        _timeOutCount = 0;
        loginFailedWithError(kTimedOut);
        return;
    }
    switch (code) {
        // No result yet; the next tick asks again.
        case -6:
            return;
        case 0: {
            // Read as a signed byte, 245 becomes -11 and the 255 set above becomes -1, which
            // matches neither branch, so the poll goes on.
            const auto status = static_cast<std::int8_t>(record.loginState);
            if (status == 0) {
                loginSuccessed();
            } else if (status == -11) {
                // Formed from the password field as it stands (the mask when a digest is remembered); the
                // whole enciphered block goes to the engine.
                const auto cipher = VXIPPassword::secondPassword(passwordField()->text(), record.keyWord);
                VexoNet::sharedVexoNet()->vipSetBelvinPassword(cipher.data(),
                                                               static_cast<int>(cipher.size()));
            }
            return;
        }
        case -3:
            loginFailedWithError(kPasswordWrong);
            return;
        default:
            // For the remaining codes the network is checked again, so that a lost connection is
            // reported as such and not as a refused login.
            loginFailedWithError(VXIPUICommon::isNetworkConnect() ? kFailed : kNoNetwork);
            return;
    }
}

void VXIPLoginViewController::destroyTimer() {
    // Does nothing when no poll is running, so starting, success, failure and cancelling can each
    // call it without a check.
    if (_timer) _timer->invalidate();
    _timer.reset();
}

void VXIPLoginViewController::loginSuccessed() {
    destroyTimer();
    if (_loginAlert && _loginAlert->isVisible()) _loginAlert->dismissWithClickedButtonIndex(0, true);
    // The user object and the saved account are brought up to date before the login state is
    // posted, so that observers find the new values.
    setUserInformation();
    saveAccount(_account, _encryptPassword);
    if (presentingViewController()) dismissViewControllerAnimated(true);
    postLoginState(LoginSucceed);
    // An automatic login after a lost connection succeeds without a message. The flag is cleared
    // only after this test, so the next login by hand shows one.
    if (!_isAutoLoginAfterOffLine) {
        // The lambda captures nothing, so the message still appears if the screen is gone 1.5
        // seconds later.
        platform::performOnMainThreadAfter(
            1.5, [] { RDProgressHUD::sharedRDProgressHUD()->showMsg(VXIPText::loginSuccess(), true); });
    }
    _isAutoLoginAfterOffLine = false;
    if (auto window = platform::Application::sharedApplication()->keyWindow()) window->endEditing(true);
}

void VXIPLoginViewController::setUserInformation() {
    auto user = VXIPUser::sharedVXIPUser();
    const USERINFO& record = VXIPUser::memberRecord();
    user->setChStatus(record.loginState);
    // The status is taken over in any case, but the member's data only with status 0. The logout
    // flags are cleared then too, since they describe the previous session.
    if (record.loginState == 0) {
        user->copyFromRecord(record);
        user->bIsActiveLogout = false;
        user->bIsForcedLogout = false;
    }
}

void VXIPLoginViewController::saveAccount(const std::string& account, const std::string& digest) {
    // "Bob" is stored as "bob", the same key textFieldTextDidChange looks up, so capitals make no
    // difference. This form is also what the account field shows next time.
    const std::string key = lowercase(account);
    auto defaults = platform::UserDefaults::standardUserDefaults();
    platform::Value passwords = platform::Value::dictionary();
    if (auto stored = defaults->dictionaryForKey(kUsers2Passwords)) {
        // Starts from the digests already stored, because the whole dictionary is written back and
        // the other accounts would otherwise be lost.
        for (const auto& [k, v] : *stored) passwords.set(k, v);
    }
    // The digest is stored only while remember-password is on; otherwise it stays in this process.
    platform::Value current = platform::Value::dictionary({{"Account", platform::Value(key)}});
    if (_remember) {
        passwords.set(key, platform::Value(digest));
        current.set("Password", platform::Value(digest));
        // The digest is kept in one place, either in the defaults or in memory, so each branch
        // clears the other copy.
        VXIPViewController::forgetInMemory(key);
    } else {
        // An older stored digest goes as well, and the current entry gets no Password key, so the
        // next start shows an empty password field.
        passwords.remove(key);
        VXIPViewController::rememberInMemory(key, digest);
    }
    defaults->setObject(passwords, kUsers2Passwords);
    defaults->removeObjectForKey(kUserDefaultKey);
    defaults->setObject(current, kUserDefaultKey);
    defaults->synchronize();
}

// The common end for failures, from the input checks to the poll. It stops the poll and takes down
// the waiting alert before the failure alert is shown.
void VXIPLoginViewController::loginFailedWithError(int code) {
    destroyTimer();
    if (_loginAlert && _loginAlert->isVisible()) _loginAlert->dismissWithClickedButtonIndex(0, true);
    VXIPUser::sharedVXIPUser()->setChStatus(255);
    // An automatic login after a lost connection fails silently. The flag is not cleared here;
    // loginSuccessed and the AutoLoginAfterOffLine notification do that.
    if (!_isAutoLoginAfterOffLine) showAlertViewWithErrorType(code);
}

void VXIPLoginViewController::showAlertViewWithErrorType(int code) {
    std::string title = VXIPText::alertTiltleLoginFailed();
    std::string message;
    std::string first = VXIPText::ok();
    std::vector<std::string> others;
    switch (code) {
        case kNoNetwork:
            title = VXIPText::alertTiltleNoNetwork();
            message = VXIPText::alertNetworkFailed();
            break;
        case kTimedOut:
            title = VXIPText::alertTiltleLoginTimeOut();
            message = VXIPText::alertLoginTimeOut();
            // The one case with two buttons: index 0 tries again, and the cancel button has index
            // 1, which the handler ignores.
            first = VXIPText::goOnLogin();
            others = {VXIPText::cancelLogin()};
            break;
        case kAccountShort:
            message = VXIPText::accountLess_3();
            break;
        case kAccountLong:
            message = VXIPText::accountMore_20();
            break;
        case kEmailLong:
            message = VXIPText::accountMore_50();
            break;
        case kAccountIllegal:
            message = VXIPText::accountIllegalChar();
            break;
        case kPasswordShort:
            message = VXIPText::passwordLess_6();
            break;
        case kPasswordWrong:
            message = VXIPText::passwordInvalidate();
            break;
        default:
            message = VXIPText::alertLoginFailed();
            break;
    }
    std::weak_ptr<platform::AlertViewDelegate> delegate;
    // The handler puts the focus into a field or logs in again from the fields, so it is attached
    // only while the view is in a superview.
    if (isViewLoaded() && view()->superview())
        delegate = std::static_pointer_cast<platform::AlertViewDelegate>(
            std::static_pointer_cast<VXIPLoginViewController>(shared_from_this()));
    _failureAlert = platform::AlertView::create(title, message, delegate, first, others);
    // Carries the error code to alertViewClickedButtonAtIndex, which picks the next step by it.
    _failureAlert->setTag(code);
    _failureAlert->show();
}

void VXIPLoginViewController::alertViewClickedButtonAtIndex(platform::AlertView& alert, long index) {
    // Tested before the index, so that any button of the waiting alert stops the poll.
    if (alert.tag() == kLoginAlertTag) {
        // Cancelling the wait stops the poll only; the engine's login goes on.
        destroyTimer();
        return;
    }
    if (index != 0) return;
    switch (alert.tag()) {
        case kTimedOut:
            // Runs the whole path again, reading the fields anew, so the network and input checks
            // are repeated.
            loginButtonPressed();
            break;
        case kAccountShort:
        case kAccountLong:
        case kEmailLong:
        case kAccountIllegal:
            // Puts the user back into the field that was turned down; the password cases below do
            // the same.
            accountField()->becomeFirstResponder();
            break;
        case kPasswordShort:
        case kPasswordWrong:
            passwordField()->becomeFirstResponder();
            break;
        default:
            break;
    }
}

void VXIPLoginViewController::logoutVIP() {
    VexoNet::sharedVexoNet()->vipLogout();
    VXIPViewController::clearCloudStorage();
    auto user = VXIPUser::sharedVXIPUser();
    // Marks the logout as the user's own and not a forced one; setUserInformation resets both
    // flags at the next successful login.
    user->bIsActiveLogout = true;
    user->bIsForcedLogout = false;
    user->setChStatus(255);
    // The observer set up in init answers this by clearing the flag that silences messages, so a
    // later login reports its result again.
    platform::NotificationCenter::defaultCenter()->postNotificationName(AutoLoginAfterOffLine);
    auto defaults = platform::UserDefaults::standardUserDefaults();
    if (auto state = defaults->dictionaryForKey(kCheckBoxStateKey)) {
        platform::Value copy = platform::Value::dictionary();
        for (const auto& [k, v] : *state) copy.set(k, v);
        // Only auto-login is switched off, and the other entries are copied over, so a remembered
        // password survives the logout.
        copy.set("isAutoLogin", platform::Value(false));
        defaults->setObject(copy, kCheckBoxStateKey);
        defaults->synchronize();
    }
    // Posted last, when the user object and the saved state already show the logout.
    postLoginState(Logout);
}

}  // namespace vexo

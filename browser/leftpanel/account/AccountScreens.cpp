/*
 * Drives the account popover through sign-in, the signed-in page and the log-out confirmation.
 * Signing in subscribes the screen to the shared services manager and sends a request; one
 * callback then handles captcha, login and bookmark download results, and a finished bookmark sync
 * closes the popover. `_state` is 0 while a request runs and 1 when idle. Screens replace each
 * other inside the same popover: the old one passes it on and drops its own weak reference, so it
 * can no longer dismiss what its successor shows.
 */
#include "browser/leftpanel/account/AccountScreens.h"

#include "browser/account/AccountSettings.h"
#include "browser/bookmarks/BookmarkManager.h"
#include "browser/leftpanel/LMPluginLeftPanel.h"
#include "browser/leftpanel/account/RegisterNewUserViewController.h"
#include "browser/leftpanel/account/UserPhotoController.h"
#include "browser/popover/PVPopoverController.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/shell/categories/ColorHex.h"
#include "browser/shell/utilities/BusyBee.h"
#include "browser/shell/utilities/UIWindowMessage.h"
#include "browser/tabs/LMPluginBridge.h"
#include "browser/uikit/LMButton.h"
#include "platform/base/Digest.h"
#include "platform/base/URL.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

namespace browser {

namespace {

std::string localized(const std::string& key) {
    return platform::Bundle::mainBundle()->localizedStringForKey(key);
}

void count(int control, int action) {
    ModuleOperationStatistics::getInstance()->operationStatistics(4, control, action);
}

void toast(const std::string& key, double delay) {
    if (auto window = platform::Application::sharedApplication()->keyWindow())
        UIWindowMessage::showMessage(*window, localized(key), delay);
}

// "  ab " gives b = 2 and a last position of 3, hence a length of 2. Blank text must return early,
// because substr throws when it starts at npos.
std::string trimmed(const std::string& text) {
    auto b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return text.substr(b, text.find_last_not_of(" \t\r\n") - b + 1);
}

// The new status travels as a shared bool in the notification's object, so observers must read it
// as that type.
void postLogonStatus(bool signedIn) {
    platform::NotificationCenter::defaultCenter()->postNotificationName(KSLogonStatusChangedNotification,
                                                                        std::make_shared<bool>(signedIn));
}

}  // namespace

// The popover may be null. It and the panel are closed before the address is parsed, so an address
// that makes no URL still closes both and opens nothing.
void openPasswordRecovery(const std::shared_ptr<PVPopoverController>& popover) {
    if (popover) popover->dismissPopoverAnimated(true);
    LMPluginLeftPanel::sharedInstance()->closeLeftPanel();
    auto address = accountSetting(kAccountPasswordRecoveryURLKey, kDefaultAccountPasswordRecoveryURL);
    if (auto url = platform::URL::URLWithString(address))
        LMPluginBridge::sharedInstance()->openUrlInCurrentTab(*url, false);
}

// Holds the look the account screens share; the arrow margin is the part each caller chooses. The
// left arrow has its own image, while the other three directions share one.
PVPopoverContainerViewProperties userCenterPopoverProperties(double arrowMargin) {
    PVPopoverContainerViewProperties p;
    p.leftBgMargin = 12;
    p.rightBgMargin = 13;
    p.topBgMargin = 23;
    p.bottomBgMargin = 13;
    p.leftBgCapSize = 67;
    p.topBgCapSize = 67;
    p.bgImageName = "Popover_resource.bundle/popover_bg.png";
    p.leftContentMargin = 1;
    p.rightContentMargin = 1;
    p.topContentMargin = -3;
    p.bottomContentMargin = 1;
    p.upArrowImageName = p.downArrowImageName = p.rightArrowImageName =
        "Popover_resource.bundle/popover_bg_arrow.png";
    p.leftArrowImageName = "Popover_resource.bundle/popover_bg_arrow_left.png";
    p.arrowMargin = arrowMargin;
    return p;
}

// Sign-in screen.

SignInViewController::~SignInViewController() {
    // The observer is registered with this object as its owner at the end of viewDidLoad, so a
    // screen whose view was never loaded has nothing to remove.
    if (_observing) platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

PVPopoverContainerViewProperties SignInViewController::popoverPropertiesForUserCenter() {
    return userCenterPopoverProperties(50);
}

void SignInViewController::viewDidLoad() {
    auto v = view();
    // The frames below are computed from the width, so a view without one first gets a default
    // size. The numbers in the following comments assume its width of 340.
    if (v->bounds().size.width <= 0) v->setFrame({0, 0, 340, 435});
    double W = v->bounds().size.width, H = v->bounds().size.height;
    auto me = std::static_pointer_cast<SignInViewController>(shared_from_this());

    // Both account fields come from this helper, 20 points in from each side, which makes them 300
    // wide. Correction and capitalisation are off because either would alter a typed account name.
    auto box = [&](double y) {
        auto b = LMTextBox::create({20, y, W - 40, 56});
        b->setClearButtonMode(platform::TextFieldViewMode::WhileEditing);
        b->setAutocorrectionType(platform::TextAutocorrectionType::No);
        b->setAutocapitalizationType(platform::TextAutocapitalizationType::None);
        b->setAutoresizingMask(platform::FlexibleWidth);
        b->setDelegate(me);
        v->addSubview(b);
        return b;
    };
    _userIDTextField = box(24);
    _userIDTextField->setPlaceholder("请输入帐号或邮箱地址");
    // The second box starts at 85 and ends at 141; that bottom edge anchors everything below it.
    _passwordTextField = box(24 + 56 + 5);
    _passwordTextField->setPlaceholder("请输入密码");
    _passwordTextField->setSecureTextEntry(true);
    double passwordBottom = _passwordTextField->frame().maxY();

    // The captcha row is built hidden and occupies 149 to 179. Until it is needed, the container
    // with the buttons starts at 141 and overlaps its place; layoutViewForVerificationCode moves
    // the container down.
    _imageViewVerified = platform::Button::create({25, passwordBottom + 8, 100, 30});
    _imageViewVerified->setHidden(true);
    // The handlers capture a weak pointer: the screen owns the buttons, and a strong capture in a
    // button's handler would form a cycle that keeps the screen alive.
    std::weak_ptr<SignInViewController> weak = me;
    _imageViewVerified->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto s = weak.lock()) s->updateVeirifiedCode();
        },
        platform::ControlEventTouchUpInside);
    v->addSubview(_imageViewVerified);
    // The field fills the rest of the row: it starts at 25 + 100 + 10 = 135 and is 180 wide,
    // ending 25 points from the right edge.
    _textFieldVerifiedCode = platform::TextField::create(
        {_imageViewVerified->frame().maxX() + 10, passwordBottom + 8, W - 50 - 100 - 10, 30});
    _textFieldVerifiedCode->setBorderStyle(platform::TextBorderStyle::Line);
    _textFieldVerifiedCode->setHidden(true);
    _textFieldVerifiedCode->setAutocorrectionType(platform::TextAutocorrectionType::No);
    _textFieldVerifiedCode->setAutocapitalizationType(platform::TextAutocapitalizationType::None);
    _textFieldVerifiedCode->setAutoresizingMask(platform::FlexibleWidth);
    _textFieldVerifiedCode->setDelegate(me);
    v->addSubview(_textFieldVerifiedCode);

    // The height H is provisional; it is cut to the real content once the picture at the bottom
    // has been placed.
    _subContainer = platform::View::create({0, passwordBottom, W, H});
    _subContainer->setBackgroundColor(platform::Color::clearColor());
    _subContainer->setAutoresizingMask(platform::FlexibleWidth);
    v->addSubview(_subContainer);
    _signInBtn = LMButton::buttonWithSchema(0);
    _signInBtn->setFrame({25, 13, W - 50, 45});
    _signInBtn->setTitle(std::string("登录"), platform::ControlStateNormal);
    _signInBtn->setAutoresizingMask(platform::FlexibleWidth);
    _signInBtn->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto s = weak.lock()) s->SignIn();
        },
        platform::ControlEventTouchUpInside);
    _subContainer->addSubview(_signInBtn);
    // Frames from here on are relative to the container: the button spans 13 to 58, so the links
    // start at 68. Moving the container therefore moves them all together.
    double linksY = _signInBtn->frame().maxY() + 10;
    _btnForget = LMButton::buttonWithSchema(3);
    _btnForget->setFrame({60, linksY, 100, 40});
    _btnForget->setTitle(std::string("忘记密码?"), platform::ControlStateNormal);
    _btnForget->titleLabel()->setFont(platform::Font::systemFontOfSize(16));
    _btnForget->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto s = weak.lock()) s->onNotPasswordButton();
        },
        platform::ControlEventTouchUpInside);
    _subContainer->addSubview(_btnForget);
    auto bar = platform::Label::create({_btnForget->frame().maxX() + 8, linksY, 4, 40});
    bar->setText("|");
    // The 4-point label is narrower than the glyph's advance: clipped, its stroke shows, not "…".
    bar->setLineBreakMode(platform::LineBreakMode::Clip);
    bar->setBackgroundColor(platform::Color::clearColor());
    _subContainer->addSubview(bar);
    _btnRegister = LMButton::buttonWithSchema(3);
    _btnRegister->setFrame({_btnForget->frame().maxX() + 20, linksY, 100, 40});
    _btnRegister->setTitle(std::string("账号注册>>"), platform::ControlStateNormal);
    _btnRegister->titleLabel()->setFont(platform::Font::systemFontOfSize(16));
    _btnRegister->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto s = weak.lock()) s->registerUser();
        },
        platform::ControlEventTouchUpInside);
    _subContainer->addSubview(_btnRegister);
    auto ads = platform::Image::imageNamed("LeftPanelResources.bundle/Images/usercenter.png");
    // A missing picture counts as zero-sized, so the centring and the container height below still
    // work out.
    platform::Size adsSize = ads ? ads->size() : platform::Size{0, 0};
    _adsImageView = platform::ImageView::create(
        {(W - adsSize.width) / 2, _btnForget->frame().maxY() + 14, adsSize.width, adsSize.height});
    _adsImageView->setImage(ads);
    _adsImageView->setAutoresizingMask(platform::FlexibleLeftMargin | platform::FlexibleRightMargin);
    _subContainer->addSubview(_adsImageView);
    auto f = _subContainer->frame();
    // The links end at 108 and the picture starts at 122, so the container is 122 points plus the
    // picture's height.
    f.size.height = _adsImageView->frame().maxY();
    _subContainer->setFrame(f);

    setTitle(localized("KLCommonMsg_User_Center"));
    changeState(1);
    auto name = platform::UserDefaults::standardUserDefaults()->stringForKey(kAutoLoginUserNameKey);
    // The saved name is filled in but the password never is, which is why the focus below goes to
    // the password field when a name is known and to the name field otherwise.
    if (name && !name->empty()) _userIDTextField->setText(*name);
    // The focus is given once the popover has put the view into the window.
    bool named = name && !name->empty();
    platform::RunLoop::main().post([weak, named] {
        auto s = weak.lock();
        if (!s) return;
        if (named)
            s->_passwordTextField->becomeFirstResponder();
        else
            s->_userIDTextField->becomeFirstResponder();
    });
    std::weak_ptr<SignInViewController> observer = me;
    // The bookmark merge reports its end through this notification and not through
    // actionFinishedForAction. The last argument names the owner by which the destructor removes
    // the observer.
    platform::NotificationCenter::defaultCenter()->addObserver(
        KSBookmarkDataChangedNotifification, nullptr,
        [observer](const platform::Notification& n) {
            if (auto s = observer.lock()) s->syncNetBookmark(n);
        },
        this);
    _observing = true;
}

// `titleKey` is looked up in the localized strings, while `message` is shown as given, since a
// failed login passes the result's own text.
void SignInViewController::showAlert(const std::string& titleKey, const std::string& message) {
    _alert = platform::AlertView::create(localized(titleKey), message, {}, localized("KLCommonMsg_OK"));
    _alert->show();
}

void SignInViewController::removeBusy() { BusyBee::removeBusyBeeWithBGView(*view()); }

// Starts a login, or cancels the one in progress. The button is disabled while a request runs, but
// the return key of the text fields still leads here, and that second call takes the cancel
// branch.
void SignInViewController::SignIn() {
    count(1, 0);
    auto client = KestoServicesManager::getInstance();
    if (_state == 0) {
        client->cancel();
        // Unsubscribing after the cancel detaches the screen from the request, and the idle state,
        // `_modal` and the busy view are then put back by hand because the result callback is not
        // relied on to do it.
        client->deSubscribe(this);
        changeState(1);
        _modal = false;
        removeBusy();
        return;
    }
    // The name is trimmed before the check, so blanks alone count as empty. The password is taken
    // as typed, because spaces may be part of it.
    if (trimmed(_userIDTextField->text()).empty() || _passwordTextField->text().empty()) {
        showAlert("KLConfigMsg_Error_Prompt", localized("KLConfigMsg_User_NULL"));
        return;
    }
    // The code stays empty unless the captcha row is showing, and the login call receives it
    // either way.
    std::string code;
    if (!_textFieldVerifiedCode->isHidden()) {
        code = trimmed(_textFieldVerifiedCode->text());
        if (_textFieldVerifiedCode->text().empty()) {
            showAlert("KLConfigMsg_Error_Prompt", localized("KLErrorMsg_NOT_Bare"));
            return;
        }
    }
    std::string name = trimmed(_userIDTextField->text());
    // From here on the digest stands in for the typed password, both in the stored settings and in
    // the login call.
    std::string digest = platform::Digest::hex(platform::DigestAlgorithm::MD5, _passwordTextField->text());
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // The name is saved before the server answers, so the sign-in screen can fill it in next time
    // even if this attempt fails.
    defaults->setString(name, kAutoLoginUserNameKey);
    // The automatic log-in of the next start reads the digest.
    defaults->setString(digest, kAutoLoginPasswordKey);
    defaults->synchronize();
    // The subscription precedes the request so that its result can reach actionFinishedForAction.
    // The cache path is likewise set before the login starts.
    client->subscribe(std::static_pointer_cast<SignInViewController>(shared_from_this()));
    _modal = true;
    client->setCachePath(LMPluginLeftPanel::sharedInstance()->cachePath());
    client->loginWithUserName(name, digest, code);
    changeState(0);
}

// Switches between idle (1) and running (0); other values do nothing. Only the running state
// touches the busy view, by showing it: going idle leaves it up, so callers must call removeBusy
// themselves. That lets it stay visible from a successful login through the bookmark download.
void SignInViewController::changeState(int state) {
    if (state == 1) {
        _state = 1;
        if (_signInBtn) _signInBtn->setEnabled(true);
    } else if (state == 0) {
        _state = 0;
        BusyBee::showBusyBeeWithBGViewAtCenter(*view(), 20);
        if (_signInBtn) _signInBtn->setEnabled(false);
    }
}

// Requests a new captcha picture. The flag drops further taps while a request is open;
// actionFinishedForAction clears it, and without that the picture could not be refreshed again.
void SignInViewController::updateVeirifiedCode() {
    if (_isGettingNewCode) return;
    _isGettingNewCode = true;
    auto client = KestoServicesManager::getInstance();
    client->subscribe(std::static_pointer_cast<SignInViewController>(shared_from_this()));
    client->getCaptchaFromAction(1);
}

// Opens the captcha row between the password box and the buttons. The container's top goes from
// 141 to 179, the row's bottom edge; because that position is absolute, a refreshed picture does
// not push the buttons down again.
void SignInViewController::layoutViewForVerificationCode() {
    _textFieldVerifiedCode->becomeFirstResponder();
    auto f = _subContainer->frame();
    f.origin.y = _imageViewVerified->frame().maxY();
    _subContainer->setFrame(f);
    // The popover is asked for 30 extra points, the height of the captcha picture. Without a
    // popover just the inner layout changes.
    if (auto popover = _popoverController.lock())
        popover->setPopoverContentSize(
            {view()->bounds().size.width,
             view()->bounds().size.height + _imageViewVerified->frame().size.height});
    _imageViewVerified->setHidden(false);
    _textFieldVerifiedCode->setHidden(false);
    // A code typed for the previous picture does not fit the new one.
    _textFieldVerifiedCode->setText("");
}

void SignInViewController::onNotPasswordButton() { openPasswordRecovery(_popoverController.lock()); }

// Replaces this screen with registration in the same popover. A login in progress is cancelled and
// unsubscribed first, so its outcome does not act on a screen that has been replaced.
void SignInViewController::registerUser() {
    count(0, 0);
    if (_state == 0) {
        auto client = KestoServicesManager::getInstance();
        client->cancel();
        client->deSubscribe(this);
        changeState(1);
        removeBusy();
    }
    // Without a popover there is nowhere to show registration, so the call ends here, though a
    // running login has already been cancelled.
    auto popover = _popoverController.lock();
    if (!popover) return;
    auto screen = RegisterNewUserViewController::create();
    popover->setContentViewController(screen, true, {340, 340});
    screen->setPopoverController(popover);
    // With the reference dropped, a bookmark sync that ends later cannot dismiss the popover now
    // showing registration.
    _popoverController.reset();
    _modal = false;
}

// Receives the results of the captcha, login and bookmark download requests and tells them apart
// by asking the manager, not by the action argument. A login that succeeds goes on to the
// download, and a download that succeeds goes on to the merge. A captcha or login that fails falls
// through to the alert at the end.
void SignInViewController::actionFinishedForAction(int, const ResultData& result) {
    auto client = KestoServicesManager::getInstance();
    // Unsubscribing or closing the popover may release the last other owner of this screen; the
    // local reference keeps it valid until the method returns.
    auto keep = shared_from_this();
    changeState(1);
    _modal = false;
    // Each request subscribes anew, so the subscription ends with its result.
    client->deSubscribe(this);
    if (client->checkActionType(KestoServicesManager::kActionGetCaptcha)) {
        // Cleared on failure as well, so that another tap can ask again.
        _isGettingNewCode = false;
        if (result.resultNo == 0) {
            // If no picture bytes are available the old background stays, but the row is still
            // opened.
            if (auto bytes = client->getCaptChaImage())
                _imageViewVerified->setBackgroundImage(platform::Image::imageWithData(*bytes),
                                                       platform::ControlStateNormal);
            layoutViewForVerificationCode();
            removeBusy();
            return;
        }
    } else if (client->checkActionType(KestoServicesManager::kActionLogin)) {
        if (result.resultNo == 0) {
            count(1, 10);
            toast("KL_AccountCenter_Login_OK", 0.3);
            // The work is not over at login: `_modal`, cleared above, is raised again for the
            // download, and the busy view stays up.
            _modal = true;
            BookmarkManager::downloadNetBookmarkForController(
                std::static_pointer_cast<SignInViewController>(shared_from_this()));
            return;
        }
        // With the captcha row showing, a rejected login also fetches a new picture after 0.2
        // seconds. The flag must be cleared first, or updateVeirifiedCode would return at once.
        // The alert below is shown without waiting for it.
        if (!_imageViewVerified->isHidden()) {
            _isGettingNewCode = false;
            std::weak_ptr<SignInViewController> weak = std::static_pointer_cast<SignInViewController>(keep);
            platform::performOnMainThreadAfter(0.2, [weak] {
                if (auto s = weak.lock()) s->updateVeirifiedCode();
            });
        }
    } else {
        if (client->checkActionType(KestoServicesManager::kActionDownloadBookmark)) {
            // Results 1 and 2 end the sign-in like a finished merge, with nothing left to merge.
            // The extra test keeps out a transport failure that carries one of these numbers.
            bool inSync = (result.resultNo == 1 || result.resultNo == 2) && !result.isTransportFailure;
            if (result.resultNo == 0) {
                postLogonStatus(true);
                // The busy state ends when the merge is announced.
                _modal = true;
                BookmarkManager::syncServerBookmarks();
                return;
            }
            if (inSync) {
                syncNetbookmarkOK();
                return;
            }
            // Other download results are reported with a short message and not with the login
            // alert, because the login itself had succeeded.
            toast("KLBookmark_Sync_Failed", 0.6);
        }
        removeBusy();
        return;
    }
    // Reached by a failed captcha request or a failed login; the branches above return in the
    // remaining cases.
    showAlert("KLConfigMsg_Log_Fail", result.errorMsg);
    removeBusy();
}

// Ends the busy state after the merge started in actionFinishedForAction. Notifications without a
// true success flag are ignored. The views are touched on the main thread, and the weak pointer
// covers a screen released before that runs.
void SignInViewController::syncNetBookmark(const platform::Notification& notification) {
    if (!notification.userInfo[kSyncOk].boolValue()) return;
    std::weak_ptr<SignInViewController> weak =
        std::static_pointer_cast<SignInViewController>(shared_from_this());
    platform::performOnMainThread(
        [weak] {
            if (auto s = weak.lock()) s->syncNetbookmarkOK();
        },
        true);
}

// Common end of a sign-in, reached from the merge notification or straight from a download that
// found nothing to merge. Dropping the popover reference makes a later sync notification unable to
// dismiss it a second time.
void SignInViewController::syncNetbookmarkOK() {
    removeBusy();
    toast("KLBookmark_Sync_Ok", 0.6);
    _modal = false;
    if (auto popover = _popoverController.lock()) popover->dismissPopoverAnimated(false);
    _popoverController.reset();
}

// The return key in the name or password box acts like the sign-in button, including its cancel
// branch while a request runs.
bool SignInViewController::lmtextFieldShouldReturn(LMTextBox&) {
    SignIn();
    return true;
}

// Same rule for the captcha field, which is a plain text field and so reports through a different
// delegate method.
bool SignInViewController::textFieldShouldReturn(platform::TextField&) {
    SignIn();
    return true;
}

// Signed-in screen.

PVPopoverContainerViewProperties SignedViewController::popoverPropertiesForUserCenter() {
    auto p = userCenterPopoverProperties(200);
    // The avatar frame starts 35 points above the screen's top edge, and clipping would cut that
    // part off.
    p.notClipToBounds = true;
    return p;
}

void SignedViewController::loadView() {
    auto v = platform::View::create({{0, 0}, contentSize()});
    setView(v);
    // The frame spans -35 to 89 vertically, which leaves a gap of 26 points before the first
    // button at 115.
    _headerBGView = platform::ImageView::create({109, -35, 140, 124});
    if (auto bg = platform::Image::imageNamed("LeftPanelResources.bundle/Images/photo_bg.png"))
        _headerBGView->setImage(bg->stretchableImage(68, 61));
    v->addSubview(_headerBGView);
    auto frame = _headerBGView->frame();
    // The insets make the avatar square: 140 - 24 and 124 - 8 both give 116.
    _headerImg = platform::ImageView::create({4, 4, frame.size.width - 24, frame.size.height - 8});
    auto avatar = KestoServicesManager::getInstance()->getAvatarPic();
    auto image = avatar ? platform::Image::imageWithData(*avatar) : nullptr;
    // The default picture covers both cases: no stored avatar, and bytes that do not decode to an
    // image.
    _headerImg->setImage(
        image ? image : platform::Image::imageNamed("LeftPanelResources.bundle/Images/button_login.png"));
    _headerBGView->addSubview(_headerImg);
    std::weak_ptr<SignedViewController> weak =
        std::static_pointer_cast<SignedViewController>(shared_from_this());
    auto change = LMButton::buttonWithSchema(0);
    change->setFrame({20, 115, v->bounds().size.width - 40, 41});
    change->setTitle(std::string("修改头像"), platform::ControlStateNormal);
    change->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto s = weak.lock()) s->changeHeaderImg();
        },
        platform::ControlEventTouchUpInside);
    v->addSubview(change);
    auto logout = LMButton::buttonWithSchema(1);
    // The first button ends at 156, so this one starts at 176.
    logout->setFrame({20, change->frame().maxY() + 20, v->bounds().size.width - 40, 41});
    logout->setTitle(std::string("退出登录"), platform::ControlStateNormal);
    logout->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto s = weak.lock()) s->logoutUser();
        },
        platform::ControlEventTouchUpInside);
    v->addSubview(logout);
    setTitle(localized("KLCommonMsg_User_Center"));
}

// Hands the popover to the photo screen. The tap is counted even when no popover is left, but
// nothing else happens then.
void SignedViewController::changeHeaderImg() {
    count(4, 0);
    auto popover = _popover.lock();
    if (!popover) return;
    auto photo = UserPhotoController::create();
    photo->setPopover(popover);
    photo->setModalInPopover(true);
    popover->setContainerViewProperties(std::make_shared<PVPopoverContainerViewProperties>(
        UserPhotoController::popoverPropertiesForUserCenter()));
    if (platform::ImagePickerController::isSourceTypeAvailable(
            platform::ImagePickerControllerSourceType::Camera)) {
        // With a camera the photo screen becomes the popover's content, and the popover is given
        // the reference to it.
        popover->setContentViewController(photo, true, photo->contentSize());
    } else {
        // Without a camera the picker opens directly. The photo screen is not made the popover's
        // content here, so this member keeps it alive while the picker is in use.
        _photoController = photo;
        photo->showImagePicker(0, nullptr);
    }
    _popover.reset();
}

// Logs nothing out yet: it swaps in the confirmation screen, whose confirm button does the work.
void SignedViewController::logoutUser() {
    count(2, 0);
    auto popover = _popover.lock();
    if (!popover) return;
    auto screen = SignOutViewController::create();
    popover->setContainerViewProperties(std::make_shared<PVPopoverContainerViewProperties>(
        SignOutViewController::popoverPropertiesForUserCenter()));
    popover->setContentViewController(screen, true, screen->contentSize());
    screen->setPopover(popover);
    // The confirmation screen now holds the popover reference and is the one that dismisses it.
    _popover.reset();
}

// Log-out confirmation.

PVPopoverContainerViewProperties SignOutViewController::popoverPropertiesForUserCenter() {
    return userCenterPopoverProperties(170);
}

// Fixed frames for a width of 332: both buttons are 292 wide, which leaves 20 points on each side.
// They span 67 to 108 and 128 to 169.
void SignOutViewController::loadView() {
    auto v = platform::View::create({{0, 0}, contentSize()});
    setView(v);
    auto question = platform::Label::create({0, 10, 332, 36});
    question->setText("确定退出网络收藏夹？");
    question->setTextAlignment(platform::TextAlignment::Center);
    question->setBackgroundColor(platform::Color::clearColor());
    v->addSubview(question);
    auto line = platform::View::create({10, 57, 312, 1});
    line->setBackgroundColor(ColorHex::colorForHex("E1E1E1"));
    v->addSubview(line);
    std::weak_ptr<SignOutViewController> weak =
        std::static_pointer_cast<SignOutViewController>(shared_from_this());
    auto confirm = LMButton::buttonWithSchema(0);
    confirm->setFrame({20, 67, 292, 41});
    confirm->setTitle(std::string("退出"), platform::ControlStateNormal);
    confirm->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto s = weak.lock()) s->confirmButtonPress();
        },
        platform::ControlEventTouchUpInside);
    v->addSubview(confirm);
    auto cancel = LMButton::buttonWithSchema(1);
    cancel->setFrame({20, 128, 292, 41});
    cancel->setTitle(std::string("取消"), platform::ControlStateNormal);
    cancel->addTarget(
        this,
        [weak](platform::Control&, platform::Event*) {
            if (auto s = weak.lock()) s->cancelButtonPress();
        },
        platform::ControlEventTouchUpInside);
    v->addSubview(cancel);
    setTitle(localized("KLCommonMsg_User_Center"));
}

// Ends the session first and announces it last, so observers of the notification find the stored
// digest already gone. The popover is needed just for closing; the log-out completes without it.
void SignOutViewController::confirmButtonPress() {
    BookmarkManager::logOutNetBookmark();
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // Removing the digest takes away what the automatic log-in reads. The user name stays, so the
    // sign-in screen can fill it in next time.
    defaults->removeObjectForKey(kAutoLoginPasswordKey);
    defaults->synchronize();
    postLogonStatus(false);
    if (auto popover = _popover.lock()) popover->dismissPopoverAnimated(true);
}

// Closes the popover and leaves the session and the stored settings as they were; it does not go
// back to the signed-in screen.
void SignOutViewController::cancelButtonPress() {
    if (auto popover = _popover.lock()) popover->dismissPopoverAnimated(true);
}

}  // namespace browser

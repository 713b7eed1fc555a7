/*
 * Shows a sign-in sheet, trades the typed account and password for an access token with one POST,
 * and stores the answer in the user defaults. A tap on the login button leads through
 * requestWithCode to the connection callbacks, which gather the body in dataReceived and hand it
 * to handleTokenAnswer. _connection, dataReceived and requestType_ together describe the request
 * in flight, and the callbacks that end a request reset all three. Results leave through the weak
 * delegate or an alert; the success and cancel paths do not dismiss the sheet themselves.
 */
#include "browser/microblog/TwitterAuthController.h"

#include <algorithm>

#include "browser/microblog/DataProvider.h"
#include "browser/microblog/DataProviderManager.h"
#include "browser/microblog/MicroblogSettings.h"
#include "browser/microblog/SinaWeiboRequestCancel.h"
#include "browser/microblog/StringAdditions.h"
#include "browser/shell/utilities/InternetConnection.h"
#include "browser/shell/utilities/UIWindowMessage.h"
#include "browser/tabs/LMPluginBridge.h"
#include "browser/uikit/LMButton.h"
#include "browser/uikit/LMTextBox.h"
#include "platform/base/Json.h"
#include "platform/base/Log.h"
#include "platform/base/URL.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/URLResponse.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

namespace browser {

namespace {

const platform::log::Logger& logger() {
    static const platform::log::Logger instance("microblog.signin");
    return instance;
}

constexpr const char* kImages = "ReaderLibraryResources.bundle/Images/WeiboImage/";

std::string text(const std::string& key) {
    return platform::Bundle::mainBundle()->localizedStringForKey(key);
}

std::shared_ptr<platform::Image> picture(const std::string& name) {
    return platform::Image::imageNamed(std::string(kImages) + name);
}

// Matches ASCII whitespace only. Bytes of a multi-byte UTF-8 character do not match, so trimming
// cannot cut one apart, and a full-width space stays in the text.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string trimmed(const std::string& value) {
    auto first = std::find_if_not(value.begin(), value.end(), isBlank);
    // base() of the reverse search points one past the last non-blank character, so " ab " gives
    // "ab". For an all-blank text first is end() and last is begin(), and the comparison below
    // then returns an empty string instead of building an inverted range.
    auto last = std::find_if_not(value.rbegin(), value.rend(), isBlank).base();
    return first < last ? std::string(first, last) : std::string();
}

// HTTP statuses whose answer is not read: the request is dropped with this text.
const char* statusText(int status) {
    switch (status) {
        case 304:
            return "服务器错误";
        case 401:
            return "没有进行身份验证";
        case 402:
            return "没有开通微博";
        case 403:
            return "没有权限访问对应的资源";
        case 404:
            return "请求的资源不存在.";
        case 500:
            return "服务器内部错误";
        case 502:
            return "微博接口API关闭或正在升级";
        case 503:
            return "服务端资源不可用";
        default:
            // Other statuses, 200 and 400 among them, give null so that the body is still read; an
            // error_code in it can then choose the alert.
            return nullptr;
    }
}

}  // namespace

std::shared_ptr<TwitterAuthController> TwitterAuthController::create() {
    auto controller = make<TwitterAuthController>();
    std::weak_ptr<TwitterAuthController> weak = std::static_pointer_cast<TwitterAuthController>(controller);
    // Registered here because the callback needs a weak pointer, which exists only once the object
    // is owned by a shared_ptr. A strong capture would let the notification centre keep the sheet
    // alive. The raw pointer passed last names the owner, by which the destructor removes the
    // observer.
    platform::NotificationCenter::defaultCenter()->addObserver(
        platform::TextFieldTextDidChangeNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->textFieldDidChanged();
        },
        controller.get());
    return controller;
}

TwitterAuthController::~TwitterAuthController() {
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    if (_connection) _connection->cancel();
}

// Without a network nothing is presented and the window only shows a message; without a root
// controller the call ends with a log line. A caller that must know whether the sheet came up can
// ask isShown().
void TwitterAuthController::show() {
    if (!InternetConnection::netWorkAvailable()) {
        if (auto window = microblog::applicationWindow()) {
            UIWindowMessage::showMessage(*window, text("Network connection fails can't login"), 2, 3);
        }
        return;
    }
    auto window = microblog::applicationWindow();
    auto root =
        window ? std::dynamic_pointer_cast<platform::ViewController>(window->rootViewController()) : nullptr;
    if (!root) {
        logger().warn("No root view controller to show the sign-in sheet from");
        return;
    }
    showFromViewController(root);
}

void TwitterAuthController::showFromViewController(
    const std::shared_ptr<platform::ViewController>& controller) {
    if (!controller) return;
    // Set before presenting, because the style has to be known when the presentation starts.
    setModalPresentationStyle(platform::ModalPresentationStyle::FormSheet);
    controller->presentViewController(std::static_pointer_cast<platform::ViewController>(shared_from_this()),
                                      true);
    auto container = presentationContainer();
    // Without a container the sheet keeps the placement the presentation gave it.
    if (!container) return;
    container->setBackgroundColor(platform::Color::clearColor());
    auto window = microblog::applicationWindow();
    auto root =
        window ? std::dynamic_pointer_cast<platform::ViewController>(window->rootViewController()) : nullptr;
    // The root view's bounds come first, so the sheet is centred on the window's content even when
    // the presenting controller covers only part of it.
    const platform::Rect bounds = root ? root->view()->bounds() : controller->view()->bounds();
    // Half of the space left over goes to each side: with bounds 1000 wide and a sheet 600 wide, x
    // would be 200.
    container->setFrame({(bounds.size.width - kSheetWidth) / 2, (bounds.size.height - kSheetHeight) / 2,
                         kSheetWidth, kSheetHeight});
}

void TwitterAuthController::dismiss() {
    // A sheet that is not presented is left alone, so a call before show() does nothing.
    if (presentingViewController()) dismissViewControllerAnimated(true);
}

bool TwitterAuthController::isShown() const { return presentingViewController() != nullptr; }

void TwitterAuthController::loadView() {
    ViewController::loadView();
    view()->setFrame({0, 0, kSheetWidth, kSheetHeight});
}

void TwitterAuthController::viewDidLoad() {
    auto root = view();
    root->setBackgroundColor(platform::Color::rgb255(240, 239, 237));
    root->setOpaque(true);

    _headingLabel = platform::Label::create({60, 20, 420, 52});
    _headingLabel->setText("请先登录您的新浪微博账号");
    _headingLabel->setFont(platform::Font::systemFontOfSize(18));
    _headingLabel->setBackgroundColor(platform::Color::clearColor());
    root->addSubview(_headingLabel);

    _registButton = platform::Button::buttonWithType(platform::ButtonType::Custom);
    _registButton->setFrame({425, 18, 107, 42});
    _registButton->setImage(picture("reader_regist.png"), platform::ControlStateNormal);
    _registButton->setImage(picture("reader_regist_press.png"), platform::ControlStateHighlighted);
    std::weak_ptr<TwitterAuthController> weak =
        std::static_pointer_cast<TwitterAuthController>(shared_from_this());
    // Turns a member function into a control handler. The sheet owns the buttons and the buttons
    // hold their handlers, so a strong capture would form a cycle; the locked pointer keeps the
    // sheet alive while the action runs.
    auto on = [weak](void (TwitterAuthController::*action)()) {
        return [weak, action](platform::Control&, platform::Event*) {
            if (auto self = weak.lock()) ((*self).*action)();
        };
    };
    _registButton->addTarget(this, on(&TwitterAuthController::registeButtonClick),
                             platform::ControlEventTouchUpInside);
    root->addSubview(_registButton);

    // The controls below are placed relative to this frame: the password box 60 lower at y 132,
    // the toggle at 192 and the two bottom buttons at 262. Moving it shifts all of them, but not
    // the heading or the register button.
    const platform::Rect accountFrame{55, 72, 420, 52};
    _accountTF = LMTextBox::create(accountFrame);
    _accountTF->setPlaceholder("请输入新浪微博账号");
    _accountTF->setAutocorrectionType(platform::TextAutocorrectionType::No);
    _accountTF->setAutocapitalizationType(platform::TextAutocapitalizationType::None);
    _accountTF->setClearButtonMode(platform::TextFieldViewMode::WhileEditing);
    _accountTF->setBorderStyle(platform::TextBorderStyle::None);
    _accountTF->setBackgroundColor(platform::Color::clearColor());
    // The name saved by loginButtonClick at the last attempt; a missing value becomes empty and
    // leaves the placeholder showing.
    const std::string lastName =
        platform::UserDefaults::standardUserDefaults()->stringForKey(UserNameKey).value_or(std::string());
    if (!lastName.empty()) _accountTF->setText(lastName);
    root->addSubview(_accountTF);

    platform::Rect passwordFrame = accountFrame;
    passwordFrame.origin.y += 60;
    _passwordTF = LMTextBox::create(passwordFrame);
    _passwordTF->setSecureTextEntry(true);
    _passwordTF->setPlaceholder("请输入密码");
    _passwordTF->setClearButtonMode(platform::TextFieldViewMode::WhileEditing);
    _passwordTF->setAutocorrectionType(platform::TextAutocorrectionType::No);
    _passwordTF->setBorderStyle(platform::TextBorderStyle::None);
    _passwordTF->setBackgroundColor(platform::Color::clearColor());
    root->addSubview(_passwordTF);

    const platform::Rect toggle{passwordFrame.origin.x, passwordFrame.origin.y + 60, 32, 32};
    _shareFriendButton = platform::Button::buttonWithType(platform::ButtonType::Custom);
    _shareFriendButton->setFrame(toggle);
    _shareFriendButton->setContentMode(platform::ContentMode::Center);
    _shareFriendButton->setImage(picture("reader_login_unselected.png"), platform::ControlStateNormal);
    _shareFriendButton->addTarget(this, on(&TwitterAuthController::shareFriendButtonClick),
                                  platform::ControlEventTouchUpInside);
    root->addSubview(_shareFriendButton);

    _shareFriendLabel = platform::Label::create({toggle.origin.x + 35, toggle.origin.y + 6, 360, 20});
    _shareFriendLabel->setText("推荐Oru鲁摩HD给您的新浪微博好友");
    _shareFriendLabel->setFont(platform::Font::systemFontOfSize(16));
    _shareFriendLabel->setBackgroundColor(platform::Color::clearColor());
    root->addSubview(_shareFriendLabel);

    _loginButton = LMButton::buttonWithSchema(LMBUTTON_SCHEMA_BLUE);
    _loginButton->setFrame({toggle.origin.x + 225, toggle.origin.y + 70, 180, 50});
    _loginButton->setTitle(std::string("登录"), platform::ControlStateNormal);
    // Starts disabled even when the account is filled in, since the password box is still empty;
    // textFieldDidChanged enables it once both boxes hold text.
    _loginButton->setEnabled(false);
    _loginButton->addTarget(this, on(&TwitterAuthController::loginButtonClick),
                            platform::ControlEventTouchUpInside);
    root->addSubview(_loginButton);

    _closeButton = LMButton::buttonWithSchema(LMBUTTON_SCHEMA_WHITE);
    _closeButton->setFrame({toggle.origin.x + 15, toggle.origin.y + 70, 180, 50});
    _closeButton->setTitle(std::string("取消"), platform::ControlStateNormal);
    _closeButton->addTarget(this, on(&TwitterAuthController::closeButtonClick),
                            platform::ControlEventTouchUpInside);
    root->addSubview(_closeButton);
}

void TwitterAuthController::textFieldDidChanged() {
    // The observer is in place from create(), before viewDidLoad has built the controls, so a
    // change in another text field can arrive while they are still null. The login button is
    // created after both boxes, so its presence vouches for them too.
    if (!_loginButton) return;
    // Blanks count as text here; loginButtonClick makes the stricter check.
    _loginButton->setEnabled(!_accountTF->text().empty() && !_passwordTF->text().empty());
}

// The choice is acted on in handleTokenAnswer, so it can still be changed while the request is
// running.
void TwitterAuthController::shareFriendButtonClick() {
    _isShareFriend = !_isShareFriend;
    _shareFriendButton->setImage(
        picture(_isShareFriend ? "reader_login_selected.png" : "reader_login_unselected.png"),
        platform::ControlStateNormal);
}

void TwitterAuthController::closeButtonClick() { cancel(); }

void TwitterAuthController::cancel() {
    // Closing the sheet is up to the delegate; once the delegate is gone, the call has no effect.
    if (auto d = _delegate.lock()) d->twitterAuthControllerDidCanceled(*this);
}

std::string TwitterAuthController::signUpAddress() {
    std::string site = microblog::MicroblogSettings::siteAddress();
    const std::size_t scheme = site.find("://");
    if (scheme != std::string::npos) site = site.substr(scheme + 3);
    while (!site.empty() && site.back() == '/') site.pop_back();
    return "http://" + site + "/signup/signup.php?ps=u3&lang=zh";
}

void TwitterAuthController::registeButtonClick() {
    auto self = shared_from_this();  // the delegate may release the sheet on cancel
    // The delegate hears of the cancel before the sign-up page opens, which gives it the chance to
    // close the sheet first. An address that does not parse opens no tab, but the cancel has then
    // already been reported.
    cancel();
    platform::NotificationCenter::defaultCenter()->postNotificationName("dismiss_mySubscription", this);
    if (auto url = platform::URL::URLWithString(signUpAddress())) {
        LMPluginBridge::sharedInstance()->openUrlAfterCurrentTab(*url, true);
    }
}

void TwitterAuthController::loginButtonClick() {
    const std::string account = trimmed(_accountTF->text());
    // Written back because requestWithCode reads the box again, not this local copy. The password
    // is sent as typed, outer spaces included, and is refused only when it consists of nothing but
    // blanks.
    _accountTF->setText(account);
    const std::string password = _passwordTF->text();
    const bool accountUsable = !account.empty();
    const bool passwordUsable =
        std::any_of(password.begin(), password.end(), [](char c) { return !isBlank(c); });
    if (accountUsable && passwordUsable) {
        requestWithCode("");
    } else {
        showAlert(text("reminder"), text("account, password is nil"), text("OK"));
        // Focus goes to the account box first when both entries are unusable.
        if (!accountUsable) {
            _accountTF->becomeFirstResponder();
        } else {
            _passwordTF->becomeFirstResponder();
        }
    }
    // The name is saved before the outcome of the request is known, so the next sheet offers it
    // again even after a failed sign-in.
    auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setString(account, UserNameKey);
    defaults->synchronize();
}

std::string TwitterAuthController::tokenRequestBody(const std::string& username, const std::string& password,
                                                    const std::string& clientId,
                                                    const std::string& clientSecret) {
    // Each value is escaped because "&", "=", "+" or "%" inside it would otherwise be read as form
    // syntax: the password "a&b=1" goes out as "a%26b%3D1". The field names are plain ASCII and
    // need no escaping.
    return "grant_type=password&username=" + microblog::URLEncodedString(username) +
           "&password=" + microblog::URLEncodedString(password) +
           "&client_id=" + microblog::URLEncodedString(clientId) +
           "&client_secret=" + microblog::URLEncodedString(clientSecret);
}

void TwitterAuthController::requestWithCode(const std::string&) {
    // Only one request may use the shared buffer, so an earlier one is cancelled before the buffer
    // is emptied for its successor.
    if (_connection) _connection->cancel();
    platform::URLRequest request(microblog::MicroblogSettings::apiHostBase() + "/oauth2/access_token");
    request.setHTTPMethod("POST");
    request.setTimeoutInterval(kRequestTimeout);
    request.setValue("application/x-www-form-urlencoded;charset=UTF-8", "Content-Type");
    request.setHTTPBody(platform::Data::fromString(
        tokenRequestBody(_accountTF->text(), _passwordTF->text(), microblog::MicroblogSettings::appKey(),
                         microblog::MicroblogSettings::appSecret())));
    dataReceived = platform::Data();
    _connection = platform::URLConnection::create(
        request, std::static_pointer_cast<platform::URLConnectionDelegate>(
                     std::static_pointer_cast<TwitterAuthController>(shared_from_this())));
    // Marks a token request as running; handleTokenAnswer stores nothing while the value is not 1.
    requestType_ = 1;
}

void TwitterAuthController::connectionDidReceiveResponse(
    platform::URLConnection& connection, const std::shared_ptr<const platform::URLResponse>& response) {
    auto http = std::dynamic_pointer_cast<const platform::HTTPURLResponse>(response);
    // A response that is not HTTP counts as status 0, which has no text in statusText, so its body
    // is gathered like that of a normal answer.
    const int status = http ? http->statusCode() : 0;
    if (const char* message = statusText(status)) {
        logger().warn("sign-in answered with status {}", status);
        // The request ends here instead of in a finish or failure callback, so the same three
        // fields are reset on the spot. The alert then shows the status text, and handleError is
        // not involved.
        connection.cancel();
        _connection.reset();
        requestType_ = 0;
        dataReceived = platform::Data();
        showAlert("警告", message, "确定");
        return;
    }
    // Each accepted response starts the body afresh, so bytes gathered under an earlier response
    // cannot end up in front of the JSON.
    dataReceived = platform::Data();
}

void TwitterAuthController::connectionDidReceiveData(platform::URLConnection&, const platform::Data& data) {
    // The body may come in several pieces and a piece can break off inside a JSON token or a UTF-8
    // character, so pieces are only appended here and parsed once the load has finished.
    dataReceived.vector().insert(dataReceived.vector().end(), data.vector().begin(), data.vector().end());
}

void TwitterAuthController::connectionDidFinishLoading(platform::URLConnection&) {
    // The delegate may release the sheet during handleTokenAnswer, while that method and the lines
    // below still use members; this reference keeps the object alive until the callback returns.
    auto self = shared_from_this();
    _connection.reset();
    if (!dataReceived.empty()) handleTokenAnswer();
    // Reset only after handleTokenAnswer, which checks the type and reads the buffer.
    requestType_ = 0;
    dataReceived = platform::Data();
}

void TwitterAuthController::handleTokenAnswer() {
    const std::optional<platform::Value> answer = platform::Json::parse(dataReceived.toString());
    const platform::Value none;
    // A body that is not JSON, or is JSON but not a dictionary, is read as an answer without
    // fields; no token is found and it takes the error path below. The named empty value gives the
    // reference something that lives as long as the method.
    const platform::Value& fields = answer && answer->isDictionary() ? *answer : none;
    if (requestType_ != 1) return;
    const platform::Value* token = fields.find("access_token");
    const platform::Value* expiresIn = fields.find("expires_in");
    // Both fields are required: without a lifetime no expiry date could be stored beside the
    // token.
    if (!token || !token->isString() || !expiresIn || expiresIn->isNull()) {
        handleError(static_cast<long>(fields["error_code"].integerValue()));
        return;
    }
    // expires_in is a lifetime in seconds, turned into a fixed point in time: 3600 received at
    // 10:00 is stored as 11:00, which still holds after a restart.
    const platform::Date expiry =
        platform::WallClock::now().dateByAddingTimeInterval(expiresIn->doubleValue());
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // The refresh token is optional; when the answer has none, one stored earlier stays in place.
    if (const platform::Value* refresh = fields.find("refresh_token"); refresh && refresh->isString()) {
        defaults->setString(refresh->stringValue(), microblog::SinaWeiBoRefreshToken);
    }
    // The token and its expiry are stored before the notification, the delegate call and the user
    // info request, since whatever reacts to those may look them up in the defaults.
    defaults->setString(token->stringValue(), microblog::SinaWeiBoAccessToken);
    defaults->setObject(expiry, microblog::SinaExpireDate);
    defaults->setBool(true, isFirstLoginKey);
    platform::NotificationCenter::defaultCenter()->postNotificationName(WeiboTipsChangedNotification);
    defaults->synchronize();
    logger().info("signed in; the token is stored");
    if (auto d = _delegate.lock()) d->twitterAuthControllerAuthSucceeded(*this);
    auto manager = microblog::DataProviderManager::sharedInstance();
    manager->getAuthorizedUserInfo();
    if (_isShareFriend) manager->quitelyPostMsg();
}

void TwitterAuthController::connectionDidFailWithError(platform::URLConnection&,
                                                       const platform::Error& error) {
    // Keeps the object alive should its last outside owner let go during the callback.
    auto self = shared_from_this();
    _connection.reset();
    dataReceived = platform::Data();
    requestType_ = 0;
    logger().warn("sign-in request failed (code {})", error.code);
    handleError(error.code);
}

// Takes codes from the service's answer and from a failed connection alike. 21325 reports a wrong
// account or password, 40321 and 21334 a locked account, and these three also clear the password
// box. Other codes, 0 included, leave the password in place and show the network message.
void TwitterAuthController::handleError(long code) {
    std::string key = "Please check network request failed";
    if (code == 21325) {
        key = "account, password is wrong";
        // The check covers an error that arrives before viewDidLoad has created the box.
        if (_passwordTF) _passwordTF->setText("");
    } else if (code == 40321 || code == 21334) {
        key = "account lock error";
        if (_passwordTF) _passwordTF->setText("");
    }
    showAlert(text("reminder"), text(key), text("OK"));
}

void TwitterAuthController::showAlert(const std::string& title, const std::string& message,
                                      const std::string& button) {
    // The delegate argument is empty, so the single button reports nothing back to the sheet.
    platform::AlertView::create(title, message, {}, button)->show();
}

}  // namespace browser

#pragma once
// The microblog sign-in sheet: the user's account name and password are exchanged for an access token by
// the OAuth 2 password grant (RFC 6749 section 4.3), the token, its expiry and the refresh token are stored
// in the user defaults, the delegate is told, and the follow-up jobs fetch the profile (and, when the user
// left the option on, post the recommendation). The sign-up button ends the sheet as a cancel and opens the
// service's sign-up page in a new tab.
#include <any>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Data.h"
#include "platform/foundation/URLConnection.h"
#include "platform/ui/ViewController.h"

namespace platform {
class Button;
class Label;
}  // namespace platform

namespace browser {

class LMButton;
class LMTextBox;
class TwitterAuthController;

inline constexpr const char* WeiboTipsChangedNotification = "WeiboTipsChangedNotification";
inline constexpr const char* UserNameKey = "UserNameKey";
inline constexpr const char* isFirstLoginKey = "isFirstLogin";

class TwitterAuthControllerDelegate {
public:
    virtual ~TwitterAuthControllerDelegate() = default;
    virtual void twitterAuthControllerDidCanceled(TwitterAuthController& controller) = 0;
    virtual void twitterAuthControllerAuthSucceeded(TwitterAuthController& controller) = 0;
    virtual void twitterAuthControllerAuthFailed(TwitterAuthController& controller,
                                                 const std::string& message) = 0;
};

class TwitterAuthController : public platform::ViewController, public platform::URLConnectionDelegate {
public:
    static constexpr double kSheetWidth = 532;
    static constexpr double kSheetHeight = 360;
    static constexpr double kRequestTimeout = 60;

    static std::shared_ptr<TwitterAuthController> create();
    ~TwitterAuthController() override;

    std::weak_ptr<TwitterAuthControllerDelegate> delegate() const { return _delegate; }
    void setDelegate(std::weak_ptr<TwitterAuthControllerDelegate> delegate) {
        _delegate = std::move(delegate);
    }
    // The caller's value, handed back unchanged.
    const std::any& context() const { return _context; }
    void setContext(std::any context) { _context = std::move(context); }

    // Presents the sheet from the window's root view controller, or, without a network, shows the
    // "can't log in" toast instead.
    void show();
    void showFromViewController(const std::shared_ptr<platform::ViewController>& controller);
    // Closes the sheet (the delegate's part after an outcome).
    void dismiss();
    bool isShown() const;

    void loadView() override;
    void viewDidLoad() override;
    unsigned supportedInterfaceOrientations() override { return platform::InterfaceOrientationMaskAll; }

    // ---- actions ----
    void shareFriendButtonClick();
    void closeButtonClick();
    void cancel();
    void registeButtonClick();
    void loginButtonClick();
    void textFieldDidChanged();

    // The body of the password-grant request: each value form-encoded on its own, the client credentials
    // in the body (RFC 6749 sections 4.3.2 and 2.3.1).
    static std::string tokenRequestBody(const std::string& username, const std::string& password,
                                        const std::string& clientId, const std::string& clientSecret);
    // The sign-up page: the service's site with "/signup/signup.php?ps=u3&lang=zh" over plain HTTP.
    static std::string signUpAddress();

    // ---- parts, for the screen's users and tests ----
    const std::shared_ptr<LMTextBox>& accountTF() const { return _accountTF; }
    const std::shared_ptr<LMTextBox>& passwordTF() const { return _passwordTF; }
    const std::shared_ptr<LMButton>& loginButton() const { return _loginButton; }
    const std::shared_ptr<LMButton>& closeButton() const { return _closeButton; }
    const std::shared_ptr<platform::Button>& registButton() const { return _registButton; }
    const std::shared_ptr<platform::Button>& shareFriendButton() const { return _shareFriendButton; }
    const std::shared_ptr<platform::Label>& headingLabel() const { return _headingLabel; }
    const std::shared_ptr<platform::Label>& shareFriendLabel() const { return _shareFriendLabel; }
    bool isShareFriend() const { return _isShareFriend; }
    int requestType() const { return requestType_; }

    // URLConnectionDelegate
    void connectionDidReceiveResponse(platform::URLConnection& connection,
                                      const std::shared_ptr<const platform::URLResponse>& response) override;
    void connectionDidReceiveData(platform::URLConnection& connection, const platform::Data& data) override;
    void connectionDidFinishLoading(platform::URLConnection& connection) override;
    void connectionDidFailWithError(platform::URLConnection& connection,
                                    const platform::Error& error) override;

private:
    void requestWithCode(const std::string& ignored);
    void handleTokenAnswer();
    void handleError(long code);
    static void showAlert(const std::string& title, const std::string& message, const std::string& button);

    std::weak_ptr<TwitterAuthControllerDelegate> _delegate;
    platform::Data dataReceived;
    std::any _context;
    std::shared_ptr<platform::Label> _headingLabel;
    std::shared_ptr<LMButton> _closeButton;
    std::shared_ptr<LMTextBox> _accountTF;
    std::shared_ptr<LMTextBox> _passwordTF;
    std::shared_ptr<platform::Button> _shareFriendButton;
    std::shared_ptr<platform::Label> _shareFriendLabel;
    std::shared_ptr<LMButton> _loginButton;
    std::shared_ptr<platform::Button> _registButton;
    bool _isShareFriend = false;
    int requestType_ = 0;
    std::shared_ptr<platform::URLConnection> _connection;
};

}  // namespace browser

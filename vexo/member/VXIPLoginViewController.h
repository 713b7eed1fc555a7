#pragma once
// The account login screen, and the object that runs every login: the one started with its button, the
// automatic login at engine start and the background re-login after a network loss (those two without
// showing the screen). It checks account and password, hands the password digest to the engine, polls
// the engine's member record once a second (at most 10 ticks), fills the member object, stores the
// credentials and posts LoginSucceed. Main thread only.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/AlertView.h"
#include "platform/ui/TextField.h"
#include "vexo/uikit/VXViewController.h"

namespace platform {
class Button;
class Timer;
class ScrollView;
}  // namespace platform

namespace vexo {

inline constexpr const char* VXNoti_OpenUrl = "VXNoti_OpenUrl";
inline constexpr const char* AutoLoginAfterOffLine = "AutoLoginAfterOffLine";

class VXIPLoginViewController : public VXViewController,
                                public platform::TextFieldDelegate,
                                public platform::AlertViewDelegate {
public:
    static constexpr const char* kUserDefaultKey = "UserDefaultKey";
    static constexpr const char* kUsers2Passwords = "Users2Passwords";
    static constexpr const char* kCheckBoxStateKey = "CheckBoxStateKey";
    // The setting naming the account service's registration host ("/member/register" is fixed).
    static constexpr const char* kRegisterHostKey = "VXIPRegisterHost";
    static constexpr const char* kDefaultRegisterHost = "http://member.vexo.net";
    static constexpr const char* kMaskedPassword = "******";
    static constexpr int kTicks = 10;

    enum Tag : long {
        kRememberCaption = 1,
        kAutoLoginCaption = 2,
        kAccountField = 3,
        kPasswordField = 4,
        kRememberBox = 5,
        kAutoLoginBox = 6,
        kLoginButton = 7,
        kRegisterButton = 8,
        kIndicator = 10,
        kEyeButton = 11,
    };
    // The screen's result codes; alerts carry them as tags.
    enum Code {
        kSucceeded = 0,
        kFailed = 1,
        kNoNetwork = 3,
        kTimedOut = 4,
        kAccountShort = 5,
        kAccountLong = 6,
        kEmailLong = 7,
        kAccountIllegal = 8,
        kPasswordShort = 9,
        kPasswordWrong = 10
    };

    static std::shared_ptr<VXIPLoginViewController> create();
    ~VXIPLoginViewController() override;

    void loginWithAccount(const std::string& account, const std::string& encryptPassword);
    bool isAutoLoginAfterOffLine() const { return _isAutoLoginAfterOffLine; }
    void setIsAutoLoginAfterOffLine(bool v) { _isAutoLoginAfterOffLine = v; }
    const std::string& encryptPassword() const { return _encryptPassword; }
    void setEncryptPassword(const std::string& v) { _encryptPassword = v; }
    bool isRemember() const { return _remember; }
    bool isAutoLogin() const { return _autoLogin; }

    // The log-out operation.
    static void logoutVIP();
    // Type 0: the digest's 40 characters; type 1: the enciphered second password's bytes; else none.
    static std::optional<std::vector<std::uint8_t>> EncryptionPassword(const std::string& text, int type,
                                                                       std::uint32_t key);
    static int filterAccount(const std::string& account);
    static int filterPassword(const std::string& password);
    static std::string loginStateForErrorType(int code);

    void loginButtonPressed();
    void registerButtonPressed();
    void checkBoxAction(long tag);
    void seeThePassword();
    void onTimer();
    void onTimerP2p();
    void P2PConnect() { _engineUp = true; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void willRotateToInterfaceOrientation(platform::InterfaceOrientation to, double duration) override;
    void layoutSubviewsWithInterfaceOrientation(int orientation);

    void textFieldDidBeginEditing(platform::TextField& field) override;
    bool textFieldShouldReturn(platform::TextField& field) override;
    void textFieldTextDidChange(platform::TextField& field);
    // Tablet, landscape: the sheet moves 120 points along the screen's x axis for the keyboard.
    void keyboardWillShow();
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, long index) override;

    std::shared_ptr<platform::TextField> accountField();
    std::shared_ptr<platform::TextField> passwordField();
    std::shared_ptr<platform::Button> loginButton();
    const std::shared_ptr<platform::AlertView>& loginAlert() const { return _loginAlert; }
    // The last failure alert shown (none for silent logins).
    const std::shared_ptr<platform::AlertView>& failureAlert() const { return _failureAlert; }
    bool isPolling() const { return _timer != nullptr; }
    bool isWaitingForEngine() const { return _engineWaitTimer != nullptr; }

private:
    void init();
    void buildControls();
    void loginSuccessed();
    void loginFailedWithError(int code);
    void setUserInformation();
    void saveAccount(const std::string& account, const std::string& digest);
    void showAlertViewWithErrorType(int code);
    void showLoginAlertViewWithAccount(const std::string& account);
    void destroyTimer();
    void focusFirstField();
    void stopEngineWait();

    std::shared_ptr<platform::AlertView> _loginAlert;
    std::shared_ptr<platform::AlertView> _failureAlert;
    std::shared_ptr<platform::Timer> _timer;
    double _timeOutCount = 0;
    std::string _account;
    std::string _encryptPassword;
    std::shared_ptr<platform::ScrollView> _scrollView;
    bool _remember = true;
    bool _autoLogin = true;
    bool _viewAppear = false;
    bool _isAutoLoginAfterOffLine = false;
    std::atomic<bool> _engineUp{false};  // set from the engine's start thread
    double _engineWaitCount = 0;
    std::shared_ptr<platform::Timer> _engineWaitTimer;
    std::string _waitAccount, _waitDigest;
    bool _controlsBuilt = false;
    std::uint64_t _textObserver = 0;
    std::uint64_t _keyboardObserver = 0;
};

}  // namespace vexo

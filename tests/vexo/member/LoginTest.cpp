// Signing in: input checks, password forms, the login screen through the window, the login poll's
// outcomes, what is stored, and log-out with a second member over the cloud session.
#include <gtest/gtest.h>

#include <cstdio>

#include "p2p/core/VexoNetRecords.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/vexo/member/MemberTestSupport.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/member/CloudStorageSession.h"
#include "vexo/member/VXIPLoginViewController.h"
#include "vexo/member/VXIPPassword.h"
#include "vexo/member/VXIPViewController.h"
#include "vexo/member/XXTEA.h"

using namespace vexo;
using memberfake::Step;
using Screen = VXIPLoginViewController;

namespace {

// Two lowercase digits for each byte, first byte first, so {0x0a, 0xff} gives "0aff". The buffer
// holds the two digits and the terminating zero; a byte can't print wider than that. The expected
// strings in PasswordForms depend on the lower case.
std::string hex(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    char b[3];
    for (auto c : bytes) {
        std::snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

// The published reference form of the corrected block TEA, kept beside the tests to check ours.
void referenceBtea(std::uint32_t* v, int n, const std::uint32_t key[4]) {
    std::uint32_t y, z, sum;
    unsigned p, rounds, e;
    const std::uint32_t delta = 0x9e3779b9;
// The macro reads the locals y, z, sum, p, e and key at the point of use, so the order of the
// assignments around it is part of the algorithm: y must hold the following word and z the word
// just changed before it is expanded.
#define MX (((z >> 5 ^ y << 2) + (y >> 3 ^ z << 4)) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z)))
    // A single word has no neighbour to mix with and is left as it is. The length 1 case in
    // PasswordForms therefore checks that our cipher leaves one word alone too.
    if (n > 1) {
        // Short blocks get more rounds. With integer division, n = 2 gives 6 + 26 = 32 rounds, 3
        // gives 23, 7 gives 13 and 40 gives 7.
        rounds = 6 + 52 / n;
        sum = 0;
        z = v[n - 1];
        do {
            sum += delta;
            // Two bits of the running sum vary which key word a position uses from round to round.
            // In the first round sum is 0x9e3779b9, so e is 2 and word 0 is mixed with key[0 ^ 2],
            // that is key[2].
            e = (sum >> 2) & 3;
            for (p = 0; p < static_cast<unsigned>(n - 1); p++) {
                y = v[p + 1];
                z = v[p] += MX;
            }
            // The last word wraps round and takes the first, already changed, as its following
            // word. The loop has left p at n - 1, and the macro needs that value to pick the key
            // word for this step.
            y = v[0];
            z = v[n - 1] += MX;
        } while (--rounds);
    }
#undef MX
}

// The rows sit on both sides of each limit. A plain account may have 3 to 20 characters; one with
// an @ may have 50, so 46 + 4 passes and 47 + 4 is too long. A dot is accepted in an address but
// refused in a plain account, and a space is refused in both.
TEST(LoginInputTest, AccountAndPasswordChecks) {
    struct Row {
        std::string text;
        int account;
    };
    const Row rows[] = {
        {"ab", Screen::kAccountShort},
        {"abc", 0},
        {"abcde", 0},
        {std::string(20, 'a'), 0},
        {std::string(21, 'a'), Screen::kAccountLong},
        {std::string(46, 'a') + "@b.c", 0},
        {std::string(47, 'a') + "@b.c", Screen::kEmailLong},
        {"al ice", Screen::kAccountIllegal},
        {"a b@c.d", Screen::kAccountIllegal},
        {"first.last-x@mail.example.org", 0},
        {"first.last", Screen::kAccountIllegal},
        {"名字abc", Screen::kAccountIllegal},
    };
    for (const auto& row : rows) EXPECT_EQ(Screen::filterAccount(row.text), row.account) << row.text;
    EXPECT_EQ(Screen::filterPassword("12345"), Screen::kPasswordShort);
    EXPECT_EQ(Screen::filterPassword("123456"), 0);
    EXPECT_EQ(Screen::filterPassword("密码密码密码"), 0);  // six UTF-16 units
}

TEST(LoginInputTest, PasswordForms) {
    // The digest is 40 lowercase hex digits and goes to the engine in place of the typed text. The
    // isDigest checks below pin that form: the same digits in upper case are refused, and so is a
    // run of asterisks.
    EXPECT_EQ(VXIPPassword::digest("123456"), "d228ece79991733d35513a01e2c675f3be1c64b5");
    // The second password depends on the password and on a number, which in the login tests is the
    // member's key. The result is raw bytes, 12 of them here, so it is compared through hex.
    EXPECT_EQ(hex(VXIPPassword::secondPassword("abc123", 12345)), "d63be7c69283d9024edf818b");
    EXPECT_EQ(hex(VXIPPassword::secondPassword("", 12345)), "00000000");
    EXPECT_FALSE(Screen::EncryptionPassword("x", 2, 0));
    EXPECT_TRUE(VXIPPassword::isDigest("d228ece79991733d35513a01e2c675f3be1c64b5"));
    EXPECT_FALSE(VXIPPassword::isDigest("D257A4085A1BFD3068115E3054BC1D53321CC57E"));
    EXPECT_FALSE(VXIPPassword::isDigest("******"));
    // Our cipher against the reference over several lengths.
    const std::uint32_t key[4] = {0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210};
    // Length 1 takes the path that changes nothing, 2 is the shortest block that is really
    // enciphered, and 40 runs the fewest rounds of the set while its positions go through the four
    // key words many times.
    for (std::size_t n : {1u, 2u, 3u, 7u, 40u}) {
        std::vector<std::uint32_t> words(n);
        // Fixed, well spread words, so a failure repeats exactly. Word 0 is 17 and word 1 is
        // 0x9E3779C2; the cast keeps the low 32 bits of the larger products.
        for (std::size_t i = 0; i < n; ++i) words[i] = static_cast<std::uint32_t>(i * 0x9E3779B1u + 17);
        // Both ciphers work in place, so the reference needs its own copy of the plain words.
        std::vector<std::uint32_t> expected = words;
        referenceBtea(expected.data(), static_cast<int>(n), key);
        xxteaEncipher(words, {key[0], key[1], key[2], key[3]});
        EXPECT_EQ(words, expected) << n;
    }
}

// Puts an empty root controller in a visible key window, so tests can present the login screen
// over it and reach its controls by tapping. Time moves only when a test calls advance, directly
// or through a helper such as ticks, which lets a test set the engine's state between two polls.
class LoginTest : public MemberTest {
protected:
    // The base fixture is set up first, before a controller or window exists. The window must be
    // visible with its root in place before anything is presented or tapped, and the closing
    // advance lets that settle.
    void SetUp() override {
        MemberTest::SetUp();
        root = VXViewController::create();
        window = platform::Window::create(platform::Screen::mainScreen()->bounds());
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        advance(1);
    }
    // Presents without animation and then advances once, so that the screen has appeared before
    // the caller taps it. Fields may already be filled or focused at that point from stored
    // defaults, which is why several tests clear them before typing.
    std::shared_ptr<Screen> presentScreen() {
        auto screen = Screen::create();
        screen->setModalPresentationStyle(platform::ModalPresentationStyle::FormSheet);
        root->presentViewController(screen, false);
        advance(1);
        return screen;
    }
    // The screen presented, with "alice" and "abc123" typed and the login button tapped.
    std::shared_ptr<Screen> loginAsAlice() {
        auto screen = presentScreen();
        type(screen->accountField(), "alice");
        type(screen->passwordField(), "abc123");
        tapAt(screen->loginButton());
        return screen;
    }
    // Focuses the field with a real tap and then inserts the text as typing would. It adds to what
    // the field holds, so callers that need exact contents call setText("") first.
    void type(const std::shared_ptr<platform::TextField>& field, const std::string& text) {
        tapAt(field);
        field->insertText(text);
    }
    // Taps the middle of the view, converted from its own coordinates to the window's. A 140 by 35
    // button is hit at its inner point (70, 17.5). The window then finds the target by position,
    // so the view has to be laid out on screen for the tap to reach it.
    void tapAt(const std::shared_ptr<platform::View>& v) {
        const auto bounds = v->bounds();
        window->tap(v->convertPointToView({bounds.size.width / 2, bounds.size.height / 2}, nullptr));
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) advance(1);
    }
    std::shared_ptr<VXViewController> root;
    std::shared_ptr<platform::Window> window;
};

TEST_F(LoginTest, ATypedLoginSignsInStoresTheDigestAndTheCloudFollowsTheMember) {
    // One entry per page makes the two files below take two list commands, which is why command 19
    // is expected twice further down.
    server->setPageSize(1);
    server->addDirectory(0, "电影");
    // 6 GiB is 6442450944 bytes, more than 32 bits can hold, hence the ull on the constant.
    server->addFile(file(0, "a.mp4", 6ull << 30));
    server->addFile(file(0, "b.mp4", 2, 'b'));
    startEngine();
    engine.setMember(member());
    // The component's browser hands the member's cloud session over when the login succeeded.
    platform::NotificationCenter::defaultCenter()->addObserver(
        NotificationName_LoginState, nullptr, [](const platform::Notification& n) {
            // Notifications without a state, or with another state such as Logout, are passed
            // over. The session and key are set before refresh so that the reads go out under the
            // new member. The observer stays registered, so bob's login later in this test takes
            // the same path.
            auto state = n.objectAs<platform::Value>();
            if (!state || (*state)[LoginState].stringValue() != LoginSucceed) return;
            auto user = VXIPUser::sharedVXIPUser();
            auto cloud = CloudStorageSession::shareInstance();
            cloud->updateSession(user->szCloudSessionID.value_or(""), static_cast<std::int32_t>(user->iKey));
            cloud->refresh();
        });

    auto screen = presentScreen();
    // The button stays disabled until both fields have text; typing, not the tap, is what enables
    // it.
    EXPECT_FALSE(screen->loginButton()->isEnabled());
    type(screen->accountField(), "Alice");
    type(screen->passwordField(), "123456");
    EXPECT_TRUE(screen->loginButton()->isEnabled());
    tapAt(screen->loginButton());
    EXPECT_TRUE(screen->loginAlert()->isVisible());
    // The engine gets the digest and the account as typed, capital included. What is stored
    // afterwards uses the lower-case "alice", so the two spellings must not be compared directly.
    EXPECT_EQ(engine.last(), "SetUserInfo d228ece79991733d35513a01e2c675f3be1c64b5 Alice  ");
    ticks(2);  // the engine answers -6 twice
    EXPECT_TRUE(states.empty());
    engine.setState({0, 0});
    ticks(1);
    // Exactly one state has been posted: the two unanswered polls before it added nothing to the
    // list.
    EXPECT_EQ(states, (std::vector<std::string>{LoginSucceed}));
    EXPECT_FALSE(screen->loginAlert()->isVisible());
    auto user = VXIPUser::sharedVXIPUser();
    EXPECT_TRUE(user->bLoginSuccess());
    EXPECT_EQ(user->szUserName, "alice");
    EXPECT_EQ(user->szPetName, "小爱");
    EXPECT_EQ(user->szCloudSessionID, kSession);
    EXPECT_EQ(user->iKey, kKey);
    EXPECT_EQ(user->iVexoNextLevel, 80u);
    auto defaults = platform::UserDefaults::standardUserDefaults();
    EXPECT_EQ((*defaults->dictionaryForKey(Screen::kUserDefaultKey))["Account"].stringValue(), "alice");
    EXPECT_EQ((*defaults->dictionaryForKey(Screen::kUsers2Passwords))["alice"].stringValue(),
              "d228ece79991733d35513a01e2c675f3be1c64b5");

    // The cloud storage reads space, directories and files under the member's session field.
    auto cloud = CloudStorageSession::shareInstance();
    ASSERT_TRUE(runUntil([&] { return cloud->fileCountForParendID(0) == 2; }, 10));
    std::vector<int> memberCommands;
    for (const auto& r : server->requests()) {
        // Commands sent under another session field are not the member's and would shift the order
        // compared below.
        if (r.sessionField != kSession) continue;
        memberCommands.push_back(r.command);
    }
    // This has to be an ASSERT: the next line builds an iterator four past the beginning, which
    // would run off the end of a shorter list.
    ASSERT_GE(memberCommands.size(), 4u);
    EXPECT_EQ(std::vector<int>(memberCommands.begin(), memberCommands.begin() + 4),
              (std::vector<int>{15, 18, 19, 19}));

    // Log-out tells the engine and empties the cloud storage session; a second member's commands carry
    // only the new session field.
    VXIPViewController::logoutVIP();
    EXPECT_EQ(engine.count("Logout"), 1);
    EXPECT_EQ(states.back(), Logout);
    EXPECT_FALSE(user->bLoginSuccess());
    EXPECT_EQ(cloud->fileCountForParendID(0), 0);
    // Logging out switches automatic login off, so the next start doesn't sign the member straight
    // back in, but it keeps the account name for the next login form.
    EXPECT_FALSE((*defaults->dictionaryForKey(Screen::kCheckBoxStateKey))["isAutoLogin"].boolValue());
    EXPECT_EQ((*defaults->dictionaryForKey(Screen::kUserDefaultKey))["Account"].stringValue(), "alice");

    // Marks where the second member's traffic begins. The loop at the end looks at the requests
    // from this index on, so a late command still carrying the first member's session would fail
    // it.
    const std::size_t before = server->requests().size();
    // The server must know the key of the new session before any command arrives under it, and the
    // member the engine reports must carry the same pair.
    server->setKeyForSession("SECOND02", 4242);
    engine.setMember(member("SECOND02", 4242));
    // This screen is never presented. loginWithAccount takes the digest directly, and the poll
    // still runs and posts its result.
    auto second = Screen::create();
    second->loginWithAccount("bob", VXIPPassword::digest("bobpass"));
    engine.setState({0, 0});
    ticks(1);
    EXPECT_EQ(states.back(), LoginSucceed);
    // The file count alone doesn't show that the whole read was made for bob. Waiting for four
    // more requests as well covers the same four commands that the first member's read took.
    ASSERT_TRUE(runUntil(
        [&] { return cloud->fileCountForParendID(0) == 2 && server->requests().size() >= before + 4; }, 10));
    const auto after = server->requests();
    for (std::size_t i = before; i < after.size(); ++i) EXPECT_EQ(after[i].sessionField, "SECOND02") << i;
}

// Refused input: each check's alert, whose button puts the focus back in the field to mend.
TEST_F(LoginTest, RefusedInputShowsItsAlertAndItsButtonFocusesTheField) {
    struct Row {
        std::string account, password;
        // The check's result code doubles as the tag of its alert, which is how the button handler
        // can tell which field needs mending.
        int code;
        const char* message;
        bool accountFocused;
    };
    const Row rows[] = {
        {"ab", "abc123", Screen::kAccountShort, "帐号长度小于3位，请重新输入", true},
        {std::string(21, 'a'), "abc123", Screen::kAccountLong, "帐号长度大于20位，请重新输入", true},
        {std::string(47, 'a') + "@b.c", "abc123", Screen::kEmailLong, "帐号长度大于50位，请重新输入", true},
        {"al ice", "abc123", Screen::kAccountIllegal, "帐号中含有非法字符，请重新输入", true},
        {"alice", "abc12", Screen::kPasswordShort, "密码长度小于6位，请重新输入", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        auto screen = presentScreen();
        // The texts are set and the handler called directly, so the check is reached whatever the
        // button's enabled state is.
        screen->accountField()->setText(row.account);
        screen->passwordField()->setText(row.password);
        screen->loginButtonPressed();
        auto alert = screen->failureAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->tag(), row.code);
        EXPECT_EQ(alert->title(), "登录失败!");
        EXPECT_EQ(alert->message(), row.message);
        ASSERT_EQ(alert->numberOfButtons(), 1);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "好");
        EXPECT_EQ(engine.count("SetUserInfo"), 0);
        // Both fields give up focus first, so the focus seen below can come only from the alert's
        // button handler.
        screen->accountField()->resignFirstResponder();
        screen->passwordField()->resignFirstResponder();
        // The test dismisses the alert and then makes the delegate call itself. The handler is
        // given the alert and reads its tag, so the order stands in for a person's tap on the
        // button.
        alert->dismissWithClickedButtonIndex(0, false);
        screen->alertViewClickedButtonAtIndex(*alert, 0);
        EXPECT_EQ(screen->accountField()->isFirstResponder(), row.accountFocused);
        EXPECT_EQ(screen->passwordField()->isFirstResponder(), !row.accountFocused);
        root->dismissViewControllerAnimated(false);
        advance(1);
    }
}

// Typing a password shows the eye, which flips the field between hidden and shown text; the mask of a
// remembered digest shows no eye.
TEST_F(LoginTest, TheEyeShowsForATypedPasswordAndFlipsItsSecrecy) {
    auto screen = presentScreen();
    auto eye = screen->view()->viewWithTag(Screen::kEyeButton);
    auto password = screen->passwordField();
    password->setText("");
    EXPECT_TRUE(eye->isHidden());
    // Typing the mask itself must not bring up the eye: there is no typed password behind it to
    // show, only a remembered digest.
    type(password, Screen::kMaskedPassword);
    EXPECT_TRUE(eye->isHidden());
    // Without clearing, the typed text would be added to the mask, and the field would hold
    // neither the mask nor the plain password.
    password->setText("");
    type(password, "abc123");
    EXPECT_FALSE(eye->isHidden());
    ASSERT_TRUE(password->isSecureTextEntry());
    tapAt(eye);
    EXPECT_FALSE(password->isSecureTextEntry());
    // Flipping the secrecy must leave the focus where it was, so a person can go on typing after
    // looking at the password.
    EXPECT_TRUE(password->isFirstResponder());
    tapAt(eye);
    EXPECT_TRUE(password->isSecureTextEntry());
}

// The register button opens the account service's registration page and closes the screen.
TEST_F(LoginTest, TheRegisterButtonOpensTheRegistrationPageAndCloses) {
    std::vector<std::string> opened;
    platform::NotificationCenter::defaultCenter()->addObserver(
        VXNoti_OpenUrl, nullptr, [&](const platform::Notification& n) {
            if (auto url = n.objectAs<std::string>()) opened.push_back(*url);
        }, this);
    auto screen = presentScreen();
    tapAt(screen->view()->viewWithTag(Screen::kRegisterButton));
    advance(1);
    // The handler writes to the local vector by reference, so it has to be gone before the test
    // returns. Removing it ahead of the ASSERT matters, because a failed ASSERT returns at once.
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    ASSERT_EQ(opened.size(), 1u);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. The ending below is 16 characters long, hence the size check beside it.
    EXPECT_EQ(opened[0].rfind("http://", 0), 0u) << opened[0];
    EXPECT_TRUE(opened[0].size() > 16 && opened[0].ends_with("/member/register")) << opened[0];
    EXPECT_FALSE(root->presentedViewController());
}

// The digest is stored under the account it was sent for, even when the account field changed during
// the poll: stored under the field's new text it would sign the next login of that account in wrongly.
TEST_F(LoginTest, TheDigestIsStoredUnderTheAccountItWasSentFor) {
    startEngine();
    engine.setMember(member());
    auto screen = loginAsAlice();
    // The change comes after the tap has sent the request for alice and before the engine answers,
    // which is the window in which the field and the request disagree.
    screen->accountField()->setText("bob");
    engine.setState({0, 0});
    ticks(1);
    // The stored dictionaries are dereferenced below, so the test stops here if the login didn't
    // succeed and nothing was written.
    ASSERT_TRUE(VXIPUser::sharedVXIPUser()->bLoginSuccess());
    auto defaults = platform::UserDefaults::standardUserDefaults();
    const auto passwords = *defaults->dictionaryForKey(Screen::kUsers2Passwords);
    EXPECT_EQ(passwords.count("bob"), 0u);
    EXPECT_EQ(passwords.at("alice").stringValue(), VXIPPassword::digest("abc123"));
    EXPECT_EQ((*defaults->dictionaryForKey(Screen::kUserDefaultKey))["Account"].stringValue(), "alice");
    ticks(5);  // the success toast goes
}

TEST_F(LoginTest, PollOutcomes) {
    startEngine();
    struct Row {
        const char* what;
        std::vector<Step> steps;  // the engine's state at each tick
        int alert;                // the failure alert's tag, -1 none
        bool signedIn;
    };
    // A step's first number is the engine's answer and the second, where given, a further status:
    // {0, -11} asks for the second password and {0, 0} is a finished login. The first row stays at
    // -6 for ten ticks, so the time-out has to fall on the tenth.
    const Row rows[] = {
        {"ten unanswered ticks time out", std::vector<Step>(10, Step{-6}), Screen::kTimedOut, false},
        {"wrong password", {{-6}, {-3}}, Screen::kPasswordWrong, false},
        {"second password asked, then signed in", {{0, -11}, {-6}, {0, 0}}, -1, true},
        {"no connection to the login server", {{-7}}, Screen::kFailed, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Puts the shared user back to not signed in. The third row signs in, and without this the
        // fourth, which expects a failure, would start from its success.
        VXIPUser::sharedVXIPUser()->setChStatus(255);
        engine.secondPasswords.clear();
        engine.setMember(member());
        auto screen = presentScreen();
        // A login in an earlier row leaves an account and digest in the defaults, which can fill
        // the new screen; the typed text would then be added to them.
        screen->accountField()->setText("");
        screen->passwordField()->setText("");
        type(screen->accountField(), "alice");
        type(screen->passwordField(), "abc123");
        tapAt(screen->loginButton());
        for (const Step& step : row.steps) {
            // The state is set before time moves, because the poll reads it during the tick.
            engine.setState(step);
            advance(1);
        }
        EXPECT_FALSE(screen->isPolling());
        EXPECT_EQ(VXIPUser::sharedVXIPUser()->bLoginSuccess(), row.signedIn);
        if (row.alert < 0) {
            EXPECT_FALSE(screen->failureAlert());
        } else {
            ASSERT_TRUE(screen->failureAlert());
            EXPECT_EQ(screen->failureAlert()->tag(), row.alert);
            EXPECT_TRUE(screen->failureAlert()->isVisible());
        }
        // The second password is asked for once and must be formed from the typed text and the
        // member's key, not from the digest that was sent first.
        if (row.signedIn) {
            ASSERT_EQ(engine.secondPasswords.size(), 1u);
            EXPECT_EQ(engine.secondPasswords[0], VXIPPassword::secondPassword("abc123", kKey));
        }
        if (row.alert == Screen::kTimedOut) {
            // Its first button starts the login again.
            const int before = engine.count("SetUserInfo");
            screen->failureAlert()->dismissWithClickedButtonIndex(0, false);
            screen->alertViewClickedButtonAtIndex(*screen->failureAlert(), 0);
            EXPECT_EQ(engine.count("SetUserInfo"), before + 1);
            // The engine's state is still -6, so the repeated login runs through its ten ticks as
            // well and ends in a new alert, which the lines below dismiss.
            ticks(10);
        }
        if (screen->failureAlert() && screen->failureAlert()->isVisible())
            screen->failureAlert()->dismissWithClickedButtonIndex(0, false);
        // After a success the screen may have closed itself already, so the dismissal is made only
        // if something is still presented.
        if (root->presentedViewController()) root->dismissViewControllerAnimated(false);
        ticks(5);  // the success toast goes
    }
}

TEST_F(LoginTest, ASecondPasswordIsFormedFromThePasswordFieldAsItStands) {
    startEngine();
    // A remembered digest shows the mask, and the mask is what the second password is formed from.
    auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setObject(
        platform::Value::dictionary({{"alice", platform::Value(VXIPPassword::digest("abc123"))}}),
        Screen::kUsers2Passwords);
    engine.setMember(member());
    auto screen = presentScreen();
    // Typing an account that has a stored digest fills the password field with the mask; the login
    // then sends the stored digest and not a digest of the mask, as the next checks show.
    type(screen->accountField(), "alice");
    EXPECT_EQ(screen->passwordField()->text(), Screen::kMaskedPassword);
    tapAt(screen->loginButton());
    EXPECT_EQ(engine.last(), "SetUserInfo " + VXIPPassword::digest("abc123") + " alice  ");
    engine.setState({0, -11});
    ticks(1);
    ASSERT_EQ(engine.secondPasswords.size(), 1u);
    EXPECT_EQ(engine.secondPasswords[0], VXIPPassword::secondPassword(Screen::kMaskedPassword, kKey));
    // Handing over the second password doesn't end the login: the poll goes on and takes the
    // engine's next answer.
    EXPECT_TRUE(screen->isPolling());
    engine.setState({-3});
    ticks(1);
    ASSERT_TRUE(screen->failureAlert());
    EXPECT_EQ(screen->failureAlert()->tag(), Screen::kPasswordWrong);
    screen->failureAlert()->dismissWithClickedButtonIndex(0, false);

    // The background re-login builds the screen's view unseen: the same, silently.
    defaults->setObject(
        platform::Value::dictionary({{"Account", platform::Value("alice")},
                                     {"Password", platform::Value(VXIPPassword::digest("abc123"))}}),
        Screen::kUserDefaultKey);
    // The count is taken before the background login, so alerts left from the first half don't
    // matter; the run must end with the same number.
    const auto alerts = platform::AlertView::visibleAlerts().size();
    engine.secondPasswords.clear();
    VXIPUser::sharedVXIPUser()->setChStatus(255);
    VXIPViewController::auToLoginVIP();
    engine.setState({0, -11});
    ticks(1);
    ASSERT_EQ(engine.secondPasswords.size(), 1u);
    EXPECT_EQ(engine.secondPasswords[0], VXIPPassword::secondPassword(Screen::kMaskedPassword, kKey));
    engine.setState({0, 0});
    ticks(1);
    EXPECT_TRUE(VXIPUser::sharedVXIPUser()->bLoginSuccess());
    EXPECT_EQ(platform::AlertView::visibleAlerts().size(), alerts);
}

// A stored password entry is sent as it was stored, whatever its form: by the account field's lookup and
// by the automatic login at engine start.
TEST_F(LoginTest, AStoredPasswordEntryIsSentAsStored) {
    startEngine();
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // The entry is not in the form of a digest, so it would show any attempt to check it or to
    // digest it again. It is stored under the lower-case name while the test types "Alice", so the
    // lookup must ignore case.
    defaults->setObject(platform::Value::dictionary({{"alice", platform::Value("stored-entry")}}),
                        Screen::kUsers2Passwords);
    auto screen = presentScreen();
    type(screen->accountField(), "Alice");
    EXPECT_EQ(screen->passwordField()->text(), Screen::kMaskedPassword);
    EXPECT_TRUE(screen->loginButton()->isEnabled());
    tapAt(screen->loginButton());
    EXPECT_EQ(engine.last(), "SetUserInfo stored-entry Alice  ");
    // Cancelling the wait ends the first poll, so it can't mix with the automatic login tested
    // below.
    screen->loginAlert()->dismissWithClickedButtonIndex(0, false);
    screen->alertViewClickedButtonAtIndex(*screen->loginAlert(), 0);
    root->dismissViewControllerAnimated(false);

    // The automatic login at start reads these two flags and then the account and password stored
    // under kUserDefaultKey, so both dictionaries are in place before loginVIP is called.
    defaults->setObject(platform::Value::dictionary({{"isRemember", platform::Value(true)},
                                                     {"isAutoLogin", platform::Value(true)}}),
                        Screen::kCheckBoxStateKey);
    defaults->setObject(platform::Value::dictionary({{"Account", platform::Value("bob")},
                                                     {"Password", platform::Value("stored-entry")}}),
                        Screen::kUserDefaultKey);
    VXIPUser::sharedVXIPUser()->setChStatus(255);
    VXIPViewController::loginVIP();
    EXPECT_EQ(engine.last(), "SetUserInfo stored-entry bob  ");
}

TEST_F(LoginTest, CancellingTheWaitStopsThePollButNotTheEnginesLogin) {
    startEngine();
    engine.setMember(member());
    auto screen = loginAsAlice();
    ASSERT_TRUE(screen->loginAlert()->isVisible());
    ASSERT_TRUE(screen->isPolling());
    screen->loginAlert()->dismissWithClickedButtonIndex(0, false);
    screen->alertViewClickedButtonAtIndex(*screen->loginAlert(), 0);
    EXPECT_FALSE(screen->isPolling());
    // Cancelling is local to the screen: the engine is not told to log out. When it reports
    // success afterwards, no poll is left to see it, so no state is posted and no alert appears.
    EXPECT_EQ(engine.count("Logout"), 0);
    engine.setState({0, 0});
    ticks(3);
    EXPECT_TRUE(states.empty());
    EXPECT_FALSE(screen->failureAlert());
}

// A screen made after the engine's start has not heard of it: a refused request waits for the start and
// ends in the time-out alert, whose first button tries again.
TEST_F(LoginTest, AScreenMadeAfterTheEngineStartWaitsOnARefusal) {
    startEngine();
    // Makes the engine refuse the request. The same refusal fails at once in
    // EngineWaitTimesOutAndARefusalAfterTheStartFails, where the screen existed when the engine
    // started; here the screen was made too late to hear of the start, so it waits.
    engine.setUserInfoAnswer = -1;
    auto screen = loginAsAlice();
    EXPECT_TRUE(screen->isWaitingForEngine());
    EXPECT_FALSE(screen->failureAlert());
    ticks(10);
    EXPECT_FALSE(screen->isWaitingForEngine());
    ASSERT_TRUE(screen->failureAlert());
    EXPECT_EQ(screen->failureAlert()->tag(), Screen::kTimedOut);
}

TEST_F(LoginTest, NetworkAndEngineStates) {
    // No network: code 3 before anything is sent.
    platform::Reachability::setNetworkStatus(platform::NotReachable);
    auto screen = loginAsAlice();
    ASSERT_TRUE(screen->failureAlert());
    EXPECT_EQ(screen->failureAlert()->tag(), Screen::kNoNetwork);
    EXPECT_EQ(engine.count("SetUserInfo"), 0);
    // Reachability is set for the whole process, so it is put back before the second part taps the
    // button again on the same screen.
    platform::Reachability::setNetworkStatus(platform::ReachableViaWiFi);
    screen->failureAlert()->dismissWithClickedButtonIndex(0, false);

    // The engine not up yet: the screen waits, and logs in once it hears of the start.
    {
        // Another thread can read this flag, so it changes under the lock. While it is false, the
        // engine counts as not yet up. The inner braces release the lock before the test goes on.
        std::lock_guard<std::mutex> guard(fake.mutex);
        fake.open = false;
    }
    engine.setMember(member());
    tapAt(screen->loginButton());
    EXPECT_TRUE(screen->isWaitingForEngine());
    ticks(3);
    EXPECT_TRUE(screen->isWaitingForEngine());
    {
        std::lock_guard<std::mutex> guard(fake.mutex);
        fake.open = true;
    }
    // Whoever waits on the flag has to be woken after it changes. The lock is already released
    // here, so the woken thread can take it straight away.
    fake.changed.notify_all();
    startEngine();
    ticks(1);  // the wait sees the start and hands the login to the engine
    EXPECT_FALSE(screen->isWaitingForEngine());
    EXPECT_TRUE(screen->isPolling());
    engine.setState({0, 0});
    ticks(1);
    EXPECT_EQ(states, (std::vector<std::string>{LoginSucceed}));
}

// A second start while the first still waits for the engine keeps the one wait: a second wait timer would
// leave the first running, which once the engine is up would send the login again every second and restart
// the poll, so that the login never ends.
TEST_F(LoginTest, ASecondStartDuringTheEngineWaitKeepsOneWait) {
    {
        std::lock_guard<std::mutex> guard(fake.mutex);
        fake.open = false;
    }
    engine.setMember(member());
    auto screen = loginAsAlice();
    ASSERT_TRUE(screen->isWaitingForEngine());
    // The person cancels the waiting alert and presses return in the password field at once.
    screen->loginAlert()->dismissWithClickedButtonIndex(0, false);
    screen->alertViewClickedButtonAtIndex(*screen->loginAlert(), 0);
    // Return in the password field starts a login just as the button does, so this is the second
    // start while the first wait may still be in place.
    screen->textFieldShouldReturn(*screen->passwordField());
    {
        std::lock_guard<std::mutex> guard(fake.mutex);
        fake.open = true;
    }
    fake.changed.notify_all();
    startEngine();
    const int before = engine.count("SetUserInfo");
    // One tick lets the wait see the start and send the login, and ten unanswered ticks bring the
    // time-out. A leftover second timer would send again and restart the poll, and both the count
    // and the time-out below would be off.
    ticks(11);
    EXPECT_EQ(engine.count("SetUserInfo"), before + 1);
    EXPECT_FALSE(screen->isPolling());
    ASSERT_TRUE(screen->failureAlert());
    EXPECT_EQ(screen->failureAlert()->tag(), Screen::kTimedOut);
}

TEST_F(LoginTest, EngineWaitTimesOutAndARefusalAfterTheStartFails) {
    {
        std::lock_guard<std::mutex> guard(fake.mutex);
        fake.open = false;
    }
    auto screen = loginAsAlice();
    ticks(10);
    EXPECT_FALSE(screen->isWaitingForEngine());
    ASSERT_TRUE(screen->failureAlert());
    EXPECT_EQ(screen->failureAlert()->tag(), Screen::kTimedOut);
    // The waiting alert needs one more step to leave the screen after the time-out alert has come
    // up, so its visibility is checked after this advance.
    advance(1);
    EXPECT_FALSE(screen->loginAlert()->isVisible());
    screen->failureAlert()->dismissWithClickedButtonIndex(0, false);
    {
        std::lock_guard<std::mutex> guard(fake.mutex);
        fake.open = true;
    }
    fake.changed.notify_all();
    startEngine();
    // This screen was there when the engine started, so it knows that the engine is up. A refusal
    // now is a real failure and gives kFailed at once instead of another wait.
    engine.setUserInfoAnswer = -1;
    tapAt(screen->loginButton());
    ASSERT_TRUE(screen->failureAlert());
    EXPECT_EQ(screen->failureAlert()->tag(), Screen::kFailed);
    advance(1);
    EXPECT_FALSE(screen->loginAlert()->isVisible());
    EXPECT_FALSE(screen->isWaitingForEngine());
}

TEST_F(LoginTest, RememberPasswordDecidesWhetherTheDigestIsStored) {
    startEngine();
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // False runs first, so its checks that no digest was stored look at defaults that no
    // remembered login of this test has written to.
    for (bool remember : {false, true}) {
        SCOPED_TRACE(remember);
        VXIPUser::sharedVXIPUser()->setChStatus(255);
        engine.setMember(member());
        auto screen = presentScreen();
        screen->accountField()->setText("");
        screen->passwordField()->setText("");
        // The box is tapped only if it differs from the wanted state, so the round doesn't depend
        // on the default or on what the previous round left.
        if (screen->isRemember() != remember) tapAt(screen->view()->viewWithTag(Screen::kRememberBox));
        EXPECT_EQ(screen->isRemember(), remember);
        EXPECT_EQ((*defaults->dictionaryForKey(Screen::kCheckBoxStateKey))["isRemember"].boolValue(),
                  remember);
        type(screen->accountField(), "Carol");
        type(screen->passwordField(), "secret1");
        tapAt(screen->loginButton());
        engine.setState({0, 0});
        ticks(1);
        ASSERT_TRUE(VXIPUser::sharedVXIPUser()->bLoginSuccess());
        const auto stored = *defaults->dictionaryForKey(Screen::kUserDefaultKey);
        const auto passwords = defaults->dictionaryForKey(Screen::kUsers2Passwords);
        const std::string digest = VXIPPassword::digest("secret1");
        EXPECT_EQ(stored.at("Account").stringValue(), "carol");
        if (remember) {
            EXPECT_EQ(stored.at("Password").stringValue(), digest);
            EXPECT_EQ(passwords->at("carol").stringValue(), digest);
        } else {
            EXPECT_FALSE(stored.count("Password"));
            // The dictionary may not exist at all when nothing was remembered, so it is tested
            // before it is searched.
            EXPECT_FALSE(passwords && passwords->count("carol"));
            // The process keeps it for its background re-login.
            EXPECT_EQ(VXIPViewController::digestInMemory("carol"), digest);
        }
        // Logging out between the rounds lets the second one begin signed out. It also clears
        // auto-login, which the checks after the loop start from.
        VXIPViewController::logoutVIP();
        ticks(5);  // the success toast goes
    }
    // Unticking auto-login keeps remember-password; ticking it sets remember-password.
    auto screen = Screen::create();
    // The second round left remember-password on, so this call unticks it. Ticking auto-login
    // afterwards must bring both on, since an automatic login needs a stored password.
    screen->checkBoxAction(Screen::kRememberBox);
    EXPECT_FALSE(screen->isRemember());
    EXPECT_FALSE(screen->isAutoLogin());
    screen->checkBoxAction(Screen::kAutoLoginBox);
    EXPECT_TRUE(screen->isRemember());
    EXPECT_TRUE(screen->isAutoLogin());
}

// Stands in for the device so a test can choose tablet or phone. setCurrent replaces the
// environment for the whole process, so it has to be set before the screen that should see it is
// created.
struct Idiom : VXDeviceEnvironment {
    explicit Idiom(bool p) : pad(p) {}
    std::optional<bool> isPadIdiom() const override { return pad; }
    bool pad;
};

TEST_F(LoginTest, FormLayoutPerDevice) {
    struct Row {
        bool pad;
        platform::InterfaceOrientation orientation;
        double width;
    };
    // The width is that of the form and not of the device: 380 in the tablet's sheet, and 320 or
    // 480 on a phone held upright or sideways.
    const Row rows[] = {{true, platform::InterfaceOrientation::Portrait, 380},
                        {false, platform::InterfaceOrientation::Portrait, 320},
                        {false, platform::InterfaceOrientation::LandscapeLeft, 480}};
    for (const auto& row : rows) {
        VXDeviceEnvironment::setCurrent(std::make_shared<Idiom>(row.pad));
        auto screen = Screen::create();
        // Loads the view, so that the controls exist before they are laid out and looked up by
        // tag.
        screen->view();
        screen->layoutSubviewsWithInterfaceOrientation(static_cast<int>(row.orientation));
        const double w = row.width;
        auto frame = [&](long tag) { return screen->view()->viewWithTag(tag)->frame(); };
        EXPECT_EQ(frame(Screen::kAccountField), (platform::Rect{{10, 10}, {w - 20, 48}}));
        EXPECT_EQ(frame(Screen::kPasswordField), (platform::Rect{{10, 56}, {w - 20, 48}}));
        EXPECT_EQ(frame(Screen::kRememberBox), (platform::Rect{{30, 118}, {18, 18}}));
        EXPECT_EQ(frame(Screen::kLoginButton), (platform::Rect{{10, 147}, {140, 35}}));
        // Placed from the right edge: x is 230 for a width of 380, 170 for 320 and 330 for 480. At
        // 320 the login button ends at 150, which leaves 20 between the two.
        EXPECT_EQ(frame(Screen::kRegisterButton), (platform::Rect{{w - 150, 147}, {140, 35}}));
        EXPECT_EQ(frame(Screen::kRememberCaption).origin.x, 58);
        // The right-hand caption is anchored by its right edge, 30 in from the form's. Its box is
        // then placed to the left of it, 18 wide with a gap of 10, so the box moves if the
        // caption's width changes.
        EXPECT_EQ(frame(Screen::kAutoLoginCaption).origin.x + frame(Screen::kAutoLoginCaption).size.width,
                  w - 30);
        EXPECT_EQ(frame(Screen::kAutoLoginBox).origin.x + 18 + 10, frame(Screen::kAutoLoginCaption).origin.x);
        const auto eye = frame(Screen::kEyeButton);
        // The eye's middle stays 35 from the form's right edge, at x = 345, 285 and 445 for the
        // three widths, inside the password field, which ends 10 from that edge.
        EXPECT_EQ(eye.origin.x + eye.size.width / 2, w - 35);
    }
}

// Presented from a screen that hid both bars, the login brings them back: its bar holds the way out.
TEST_F(LoginTest, ShowingTheScreenBringsBackTheStatusAndNavigationBars) {
    auto app = platform::Application::sharedApplication();
    // Both bars are hidden before the presentation, so that presenting the screen is what has to
    // bring them back.
    app->setStatusBarHidden(true);
    auto screen = Screen::create();
    auto nav = platform::NavigationController::create(screen);
    nav->setNavigationBarHidden(true, false);
    root->presentViewController(nav, false);
    advance(1);
    EXPECT_FALSE(app->isStatusBarHidden());
    EXPECT_FALSE(nav->isNavigationBarHidden());
    root->dismissViewControllerAnimated(false);
}

// Showing the screen focuses the first empty field; with both filled, the password field unless one of
// them already has focus (a phone before the screen shows, a tablet after).
TEST_F(LoginTest, ShowingTheScreenFocusesTheFirstEmptyField) {
    enum Focus { kNone, kAccount, kPassword };
    struct Row {
        bool pad;
        const char* account;
        const char* password;
        Focus before;
        Focus after;
    };
    const Row rows[] = {
        {true, "", "", kNone, kAccount},
        {true, "alice", "", kAccount, kPassword},
        {true, "alice", "******", kNone, kPassword},
        {true, "alice", "******", kAccount, kAccount},
        {false, "", "abc123", kPassword, kAccount},
        {false, "alice", "", kAccount, kPassword},
        {false, "alice", "******", kAccount, kAccount},
        {false, "alice", "******", kNone, kPassword},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.pad ? "pad " : "phone ") + row.account + "/" + row.password + " " +
                     std::to_string(row.before));
        VXDeviceEnvironment::setCurrent(std::make_shared<Idiom>(row.pad));
        auto screen = presentScreen();
        auto account = screen->accountField();
        auto password = screen->passwordField();
        // Presenting has already filled and focused the fields in its own way, so the texts and
        // the focus are set again by hand to the row's starting state.
        account->setText(row.account);
        password->setText(row.password);
        account->resignFirstResponder();
        password->resignFirstResponder();
        if (row.before == kAccount) account->becomeFirstResponder();
        if (row.before == kPassword) password->becomeFirstResponder();
        // Both appearance calls are made for every row, because a phone moves the focus in the
        // first and a tablet in the second; one sequence then serves both kinds of device.
        screen->viewWillAppear(false);
        screen->viewDidAppear(false);
        const Focus after =
            account->isFirstResponder() ? kAccount : (password->isFirstResponder() ? kPassword : kNone);
        EXPECT_EQ(after, row.after);
        root->dismissViewControllerAnimated(false);
        advance(1);
    }
}

TEST_F(LoginTest, AShowingKeyboardMovesTheTabletSheetAsideInLandscape) {
    struct Row {
        bool pad;
        platform::InterfaceOrientation orientation;
        double shift;
    };
    const Row rows[] = {{true, platform::InterfaceOrientation::LandscapeLeft, 120},
                        {true, platform::InterfaceOrientation::LandscapeRight, -120},
                        {true, platform::InterfaceOrientation::Portrait, 0},
                        {false, platform::InterfaceOrientation::LandscapeLeft, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.pad) + " " + std::to_string(static_cast<int>(row.orientation)));
        VXDeviceEnvironment::setCurrent(std::make_shared<Idiom>(row.pad));
        // The status bar's orientation, not the screen's size, tells the form which way to move.
        // It is set for the whole process.
        platform::Application::sharedApplication()->setStatusBarOrientation(row.orientation);
        auto screen = Screen::create();
        auto sheet = platform::NavigationController::create(screen);
        // The keyboard observer comes with the loaded view, so without this call the notification
        // below would move nothing.
        screen->view();
        const platform::Point before = sheet->view()->center();
        platform::NotificationCenter::defaultCenter()->postNotificationName(platform::KeyboardWillShowNotification);
        EXPECT_EQ(sheet->view()->center().x, before.x + row.shift);
        EXPECT_EQ(sheet->view()->center().y, before.y);
    }

    // An unloaded view takes its observers with it: reloaded, the sheet still moves once.
    {
        VXDeviceEnvironment::setCurrent(std::make_shared<Idiom>(true));
        platform::Application::sharedApplication()->setStatusBarOrientation(
            platform::InterfaceOrientation::LandscapeLeft);
        auto screen = Screen::create();
        auto sheet = platform::NavigationController::create(screen);
        screen->view();
        // The view isn't on screen, so the warning unloads it. Loading it again registers a new
        // observer; if the old one had stayed, the sheet would move twice, by 240 instead of 120.
        platform::NotificationCenter::defaultCenter()->postNotificationName(
            platform::ApplicationDidReceiveMemoryWarningNotification);
        ASSERT_FALSE(screen->isViewLoaded());
        screen->view();
        const platform::Point before = sheet->view()->center();
        platform::NotificationCenter::defaultCenter()->postNotificationName(platform::KeyboardWillShowNotification);
        EXPECT_EQ(sheet->view()->center().x, before.x + 120);
    }

    // Presented, the form sheet itself moves along the screen's x axis and the form stays whole inside it.
    for (auto orientation : {platform::InterfaceOrientation::LandscapeLeft,
                             platform::InterfaceOrientation::LandscapeRight}) {
        SCOPED_TRACE(static_cast<int>(orientation));
        VXDeviceEnvironment::setCurrent(std::make_shared<Idiom>(true));
        platform::Application::sharedApplication()->setStatusBarOrientation(orientation);
        auto nav = VXIPViewController::presentVIPLogin(*root);
        advance(1);
        auto sheet = nav->presentationContainer();
        ASSERT_TRUE(sheet);
        // The centre is converted from the container's superview to window coordinates, because in
        // landscape the superview's axes need not be the screen's.
        auto onScreen = [&] { return sheet->superview()->convertPointToView(sheet->center(), nullptr); };
        const platform::Point before = onScreen();
        const platform::Rect form = nav->view()->frame();
        platform::NotificationCenter::defaultCenter()->postNotificationName(platform::KeyboardWillShowNotification);
        const double shift = orientation == platform::InterfaceOrientation::LandscapeLeft ? 120 : -120;
        // The conversion works in floating point, so a small tolerance replaces the exact
        // comparison used for the unpresented sheet above.
        EXPECT_NEAR(onScreen().x, before.x + shift, 1e-6);
        EXPECT_NEAR(onScreen().y, before.y, 1e-6);
        // The container moves and the form inside it must not, since a form shifted within its
        // sheet would be cut off at the edge.
        EXPECT_EQ(nav->view()->frame(), form);
        root->dismissViewControllerAnimated(false);
        advance(1);
    }
    // The orientation outlives the test, so it is put back to portrait for the tests that run
    // after this one in the same process.
    platform::Application::sharedApplication()->setStatusBarOrientation(platform::InterfaceOrientation::Portrait);
}

}  // namespace

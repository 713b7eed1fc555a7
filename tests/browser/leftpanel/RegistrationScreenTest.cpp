// The registration screen against the loopback account service: the input checks in their order, a
// registration the service first answers with a code request, the log-in that follows the success alert,
// and a failed registration forgetting the stored credentials.
#include <gtest/gtest.h>

#include "browser/bookmarks/BookmarkManager.h"
#include "browser/leftpanel/LMPluginLeftPanel.h"
#include "browser/leftpanel/account/AccountScreens.h"
#include "browser/leftpanel/account/RegisterNewUserViewController.h"
#include "browser/popover/PVPopoverController.h"
#include "browser/shell/utilities/UIWindowMessage.h"
#include "browser/uikit/LMButton.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/HeadlessRunner.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"
#include "tests/browser/account/AccountFixture.h"

using namespace browser;

namespace {

// Drives RegisterNewUserViewController through its text fields and handlers, then compares what it
// shows with the requests that the loopback service recorded. A test gets a screen from show(),
// types with fill(), calls a handler and polls with runUntil until an alert, a request count or
// the login state changes. Refusals by the input checks appear before the handler returns, while
// anything the service answers has to be waited for. The service keeps its whole request history,
// so counts are compared with a number taken beforehand.
class RegistrationScreenTest : public account_test::AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        platform::HeadlessRunner::configure(platform::HeadlessOptions{});
        // Scales animation time to zero, so frames and sizes can be checked without first waiting
        // for a transition.
        platform::ViewAnimation::setTimeScale(0);
        window = platform::Window::create({0, 0, 768, 1024});
        window->makeKeyAndVisible();
        // The panel and the bookmark store both get the fixture's cache path here, before a test
        // creates a screen or a bookmark.
        LMPluginLeftPanel::setCachePath(cache);
        BookmarkManager::setLeftPanelCachePath(cache);
    }
    void TearDown() override {
        // An alert that a test leaves open, for instance after a failed assertion, must not stay
        // visible into the next test.
        for (const auto& alert : platform::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        // Drains queued bookmark work while the base fixture is still up; AccountFixture::TearDown
        // must come after it.
        BookmarkManager::instance()->waitUntilQueueIsEmpty();
        // The window is null if SetUp failed before creating it.
        if (window) window->setHidden(true);
        window.reset();
        AccountFixture::TearDown();
    }
    // Each call builds a new screen in a new popover and replaces the popover member, so the
    // fields and alert of an earlier round don't carry over. The caller holds the returned screen.
    std::shared_ptr<RegisterNewUserViewController> show() {
        auto screen = RegisterNewUserViewController::create();
        popover = PVPopoverController::create(screen);
        popover->setPopoverContentSize({340, 340});
        // The screen gets a link back to its popover. Later checks watch this link being cleared
        // after log-in or when another screen takes the popover over.
        screen->setPopoverController(popover);
        popover->presentPopoverFromRect({0, 14, 300, 110}, window, platform::PopoverArrowDirectionLeft,
                                        false);
        // Called for its effect, with the result dropped: the view must exist before fill()
        // reaches for the text fields.
        screen->view();
        return screen;
    }
    // Sets the texts directly and leaves the code field alone, so a test that needs a code sets it
    // separately.
    void fill(RegisterNewUserViewController& s, const std::string& email, const std::string& p1,
              const std::string& p2) {
        s.emailTextField()->setText(email);
        s.firstPasswordTextField()->setText(p1);
        s.secondPasswordTextField()->setText(p2);
    }
    // Looks the wording up by key in the main bundle, so expectations hold whatever text the
    // bundle has for it.
    static std::string text(const char* key) {
        return platform::Bundle::mainBundle()->localizedStringForKey(key);
    }
    // Counts over the whole recorded history and never resets, so callers compare with an earlier
    // count.
    std::size_t registrations() const {
        std::size_t n = 0;
        for (const auto& r : accounts->http().requests())
            if (isRegistration(r)) ++n;
        return n;
    }
    // The last registration the service received. Not simply its last request: the previous round's log-in
    // and log-out go on talking to the service (avatar, sync) while the next round registers.
    std::optional<fakes::HTTPRequest> lastRegistration() const {
        // Stays empty if no registration was recorded; otherwise each match overwrites the one
        // before, leaving the newest.
        std::optional<fakes::HTTPRequest> last;
        for (const auto& r : accounts->http().requests())
            if (isRegistration(r)) last = r;
        return last;
    }
    static bool isRegistration(const fakes::HTTPRequest& r) {
        return r.queryValue("method") == "UserIntf.registerByEmail";
    }
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<PVPopoverController> popover;
};

TEST_F(RegistrationScreenTest, InputIsCheckedInOrderBeforeAnythingIsSent) {
    // 43 letters plus the 7 of "@ab.com" give the longest address accepted. The table puts one
    // more "a" in front to get 51, which is refused.
    const std::string fifty = std::string(43, 'a') + "@ab.com";  // 50 characters
    ASSERT_EQ(fifty.size(), 50u);
    // The rows show both limits and order. Passwords of 5 and 21 characters are refused, 6 and 20
    // pass. An empty password is also too short and an empty address is also malformed, yet both
    // report the NULL message, so the emptiness check comes first.
    struct Case {
        std::string email, p1, p2;
        const char* refusal;  // nullptr: sent
    } cases[] = {
        {"", "secret1", "secret1", "KLConfigMsg_User_NULL"},
        {"   ", "secret1", "secret1", "KLConfigMsg_User_NULL"},
        {"me@ab.com", "", "", "KLConfigMsg_User_NULL"},
        {"a" + fifty, "secret1", "secret1", "KLConfigMsg_User_Name"},
        {"not-an-address", "secret1", "secret1", "KLConfigMsg_Mail_Format"},
        {"me@ab.com", "12345", "12345", "KLConfigMsg_User_PassWord"},
        {"me@ab.com", std::string(21, 'p'), std::string(21, 'p'), "KLConfigMsg_User_PassWord"},
        {"me@ab.com", "secret1", "secret2", "KLConfigMsg_Diff_Password"},
        {fifty, "123456", "123456", nullptr},
        {"  six@ab.com  ", std::string(20, 'p'), std::string(20, 'p'), nullptr},
        {"space@ab.com", "pass word", "pass word", nullptr},
    };
    for (const auto& c : cases) {
        auto screen = show();
        fill(*screen, c.email, c.p1, c.p2);
        std::size_t before = registrations();
        screen->OnRegisterBtn();
        if (c.refusal) {
            // The alert is there as soon as the handler returns; no waiting is needed for a
            // refusal.
            ASSERT_TRUE(screen->alert()) << c.email;
            EXPECT_EQ(screen->alert()->title(), text("KLConfigMsg_Error_Prompt"));
            EXPECT_EQ(screen->alert()->message(), text(c.refusal)) << c.email << " / " << c.p1;
            // The state reads 1 when the screen can take a new attempt and 0 while a registration
            // runs.
            EXPECT_EQ(screen->state(), 1);
            screen->alert()->dismissWithClickedButtonIndex(0, false);
            // Gives a request sent late the time to arrive, so that the unchanged count means
            // something.
            advance(0.5);
            EXPECT_EQ(registrations(), before);
            // A mismatch also empties both password fields, so the user has to type the pair
            // again.
            if (std::string(c.refusal) == "KLConfigMsg_Diff_Password") {
                EXPECT_EQ(screen->firstPasswordTextField()->text(), "");
                EXPECT_EQ(screen->secondPasswordTextField()->text(), "");
            }
            continue;
        }
        EXPECT_EQ(screen->state(), 0);
        EXPECT_FALSE(screen->registerBtn()->isEnabled());
        EXPECT_TRUE(screen->isModalInPopover());
        // A second tap while the request runs does nothing.
        screen->OnRegisterBtn();
        // The success alert comes only with the service's answer, so it is polled for.
        ASSERT_TRUE(runUntil([&] { return screen->alert() != nullptr; }));
        // One more request, although the handler ran twice.
        EXPECT_EQ(registrations(), before + 1);
        auto sent = lastRegistration();
        ASSERT_TRUE(sent);
        std::string trimmedEmail = c.email.substr(c.email.find_first_not_of(' '));
        trimmedEmail = trimmedEmail.substr(0, trimmedEmail.find_last_not_of(' ') + 1);
        EXPECT_EQ(sent->queryValue("loginemail"), trimmedEmail);
        // The password travels as the hex MD5 of exactly what was typed: the space inside "pass
        // word" is part of the hashed text.
        EXPECT_EQ(sent->queryValue("password"), platform::Digest::hex(platform::DigestAlgorithm::MD5, c.p1));
        EXPECT_EQ(screen->alert()->title(), text("KLConfigMsg_Regist_OK"));
        EXPECT_EQ(screen->state(), 1);
        screen->alert()->dismissWithClickedButtonIndex(0, false);
        // Dismissing the success alert is what leads to the log-in. Logging out afterwards lets
        // the next row start signed out.
        ASSERT_TRUE(runUntil([&] { return client()->isLogin(); }));
        client()->logout();
    }
}

TEST_F(RegistrationScreenTest, ACodeRequestShowsTheCodeRowAndTheRegistrationThenSignsIn) {
    accounts->setCaptcha("r3g1", platform::Image::blank(100, 30)->pngData());
    // Replaces one reply only. Error 5010 makes the screen open its code row instead of showing a
    // failure alert.
    accounts->setNextReply(
        "UserIntf.registerByEmail",
        fakes::HTTPResponse::text(
            200, "<?xml version=\"1.0\"?><res><errno>5010</errno><errmsg>need code</errmsg></res>",
            "text/xml"));
    // Put among the server bookmarks beforehand so that their being emptied after the log-in can
    // be seen at the end.
    BookmarkManager::createBookmarkForTitle("Old cloud page", "http://127.0.0.1:9/o",
                                            BookmarkManager::serverBookmarks());
    auto screen = show();
    // Taken before the code row appears, as the base for the 40 points that the popover grows by.
    double height = screen->view()->bounds().size.height;
    fill(*screen, "new@ab.com", "secret1", "secret1");
    screen->OnRegisterBtn();
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // The name is stored as soon as the request starts, before any reply has come.
    EXPECT_EQ(defaults->stringForKey(kAutoLoginUserNameKey), "new@ab.com");
    ASSERT_TRUE(runUntil([&] { return !screen->textFieldVerifiedCode()->isHidden(); }));
    EXPECT_FALSE(screen->alert());
    EXPECT_EQ(screen->subContainer()->frame().origin.y, screen->imageViewVerified()->frame().maxY() + 10);
    EXPECT_EQ(popover->popoverContentSize().height, height + 40);
    EXPECT_TRUE(screen->imageViewVerified()->backgroundImageForState(platform::ControlStateNormal));

    // Two quick taps on the code image fetch one new image.
    auto captchas = [&] {
        std::size_t n = 0;
        for (const auto& r : accounts->http().requests())
            if (r.queryValue("method") == "UserIntf.getCaptcha") ++n;
        return n;
    };
    std::size_t fetched = captchas();
    screen->imageViewVerified()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    screen->imageViewVerified()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    // Waiting for action type 0 as well means that the fetch has finished, not merely been sent.
    ASSERT_TRUE(runUntil([&] { return captchas() == fetched + 1 && client()->actionType() == 0; }));
    advance(0.5);
    EXPECT_EQ(captchas(), fetched + 1);

    // The code row is shown and empty: refused.
    screen->OnRegisterBtn();
    ASSERT_TRUE(screen->alert());
    EXPECT_EQ(screen->alert()->message(), text("KLErrorMsg_NOT_Bare"));
    screen->alert()->dismissWithClickedButtonIndex(0, false);

    // A code of only spaces is not an empty field: it goes to the service (trimmed), which refuses it.
    accounts->setNextReply(
        "UserIntf.registerByEmail",
        fakes::HTTPResponse::text(
            200, "<?xml version=\"1.0\"?><res><errno>5011</errno><errmsg>wrong code</errmsg></res>",
            "text/xml"));
    screen->textFieldVerifiedCode()->setText("   ");
    // The screen keeps its dismissed alert, so a new one is recognised by the pointer changing,
    // not by alert() becoming non-null.
    auto bare = screen->alert();
    screen->OnRegisterBtn();
    EXPECT_EQ(screen->alert(), bare) << "no NOT_Bare alert";
    ASSERT_TRUE(runUntil([&] { return screen->alert() != bare; }));
    EXPECT_EQ(accounts->http().lastRequest()->queryValue("method"), "UserIntf.registerByEmail");
    // value_or treats a missing "uc" parameter and an empty one alike.
    EXPECT_EQ(accounts->http().lastRequest()->queryValue("uc").value_or(""), "") << "no code sent";
    EXPECT_EQ(screen->alert()->title(), text("KLConfigMsg_Regist_Fail"));
    screen->alert()->dismissWithClickedButtonIndex(0, false);
    advance(0.5);
    // The refused code makes the screen fetch a fresh image by itself, the second since the count
    // was taken.
    ASSERT_TRUE(runUntil([&] { return captchas() == fetched + 2 && client()->actionType() == 0; }));

    screen->textFieldVerifiedCode()->setText(" r3g1 ");
    auto refused = screen->alert();
    // The return key in the code field submits just as the button does, and the spaces around the
    // code are trimmed off.
    screen->textFieldShouldReturn(*screen->textFieldVerifiedCode());
    ASSERT_TRUE(runUntil([&] { return screen->alert() != refused; }));
    EXPECT_EQ(accounts->http().lastRequest()->queryValue("uc"), "r3g1");
    EXPECT_EQ(screen->alert()->title(), text("KLConfigMsg_Regist_OK"));
    screen->alert()->dismissWithClickedButtonIndex(0, false);
    ASSERT_TRUE(runUntil([&] { return client()->isLogin(); }));
    // Log-in and closing finish at different moments, so the cleared popover link is waited for
    // separately.
    ASSERT_TRUE(runUntil([&] { return !screen->popoverController(); }));
    EXPECT_EQ(client()->currentAccount()->userName, "new@ab.com");
    EXPECT_FALSE(popover->isPopoverVisible());
    ASSERT_TRUE(runUntil([&] { return BookmarkManager::serverBookmarks()->children().empty(); }));
    auto entry = UIWindowMessage::currentEntry();
    ASSERT_TRUE(entry && entry->messageView);
    auto label = std::dynamic_pointer_cast<platform::Label>(entry->messageView->viewWithTag(100));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), text("KL_AccountCenter_Login_OK"));
    EXPECT_DOUBLE_EQ(entry->delay, 0.3);
}

TEST_F(RegistrationScreenTest, AFailedRegistrationForgetsTheStoredCredentials) {
    // With the address already registered, the service itself refuses the request, and its own
    // text "taken" becomes the alert message.
    accounts->addUser("taken@ab.com", passwordMD5);
    auto defaults = platform::UserDefaults::standardUserDefaults();
    auto screen = show();
    fill(*screen, "taken@ab.com", "secret1", "secret1");
    screen->lmtextFieldShouldReturn(*screen->secondPasswordTextField());
    // Checked while the request is still open: the name was stored, so its absence later shows a
    // removal.
    EXPECT_EQ(defaults->stringForKey(kAutoLoginUserNameKey), "taken@ab.com");
    ASSERT_TRUE(runUntil([&] { return screen->alert() != nullptr; }));
    EXPECT_EQ(screen->alert()->title(), text("KLConfigMsg_Regist_Fail"));
    EXPECT_EQ(screen->alert()->message(), "taken");
    EXPECT_FALSE(defaults->stringForKey(kAutoLoginUserNameKey));
    EXPECT_FALSE(defaults->stringForKey(kAutoLoginPasswordKey));
    EXPECT_EQ(screen->state(), 1);
    EXPECT_FALSE(client()->isLogin());

    // "Already have an account" hands the popover to the sign-in screen.
    screen->alert()->dismissWithClickedButtonIndex(0, false);
    screen->gotoSignBtn();
    // The popover object stays the same and only its content changes, which is why the old screen
    // must lose its link while the new one gains it.
    auto signIn = std::dynamic_pointer_cast<SignInViewController>(popover->contentViewController());
    ASSERT_TRUE(signIn);
    EXPECT_EQ(signIn->popoverController(), popover);
    EXPECT_FALSE(screen->popoverController());
    EXPECT_EQ(popover->popoverContentSize(), (platform::Size{340, 435}));
}

}  // namespace

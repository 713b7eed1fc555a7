// The sign-in, signed-in and log-out screens against the loopback account and bookmark profile services:
// the captcha row, the first download filling the cloud tree, failures and the sign-out.
#include <gtest/gtest.h>

#include "browser/account/SqliteAssist.h"
#include "browser/bookmarks/BookmarkManager.h"
#include "browser/leftpanel/LMPluginLeftPanel.h"
#include "browser/leftpanel/LMPluginLeftPanelView.h"
#include "browser/leftpanel/LeftPanelTableHeaderView.h"
#include "browser/leftpanel/account/AccountScreens.h"
#include "browser/leftpanel/bookmarks/BookMarkViewController.h"
#include "browser/popover/PVPopoverController.h"
#include "browser/shell/categories/DateHelper.h"
#include "browser/shell/utilities/BusyBee.h"
#include "browser/shell/utilities/UIWindowMessage.h"
#include "browser/uikit/LMButton.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/Button.h"
#include "platform/ui/HeadlessRunner.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"
#include "tests/browser/account/AccountFixture.h"

using namespace browser;

namespace {

// Drives the account screens as a user would and follows the result through the client, the
// loopback services, the bookmark manager and the notifications it leads to. The fixture records
// sign-on changes and successful syncs, which tests compare with the cloud tree, the toasts and
// the screen's own state. Requests finish asynchronously, so tests wait with runUntil() before
// they read a result, while delays and toasts move with advance(). A screen that has let go of its
// popover controller counts as closed.
class AccountScreensTest : public account_test::AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        platform::HeadlessRunner::configure(platform::HeadlessOptions{});
        // Animations take no time, so frames can be read right after a change.
        platform::ViewAnimation::setTimeScale(0);
        window = platform::Window::create({0, 0, 768, 1024});
        window->makeKeyAndVisible();
        LMPluginLeftPanel::setCachePath(cache);
        BookmarkManager::setLeftPanelCachePath(cache);
        // The cancel test expects no subscribers at all, so the recorder must not stay subscribed.
        // Tests that call signIn() subscribe it again around that call.
        client()->deSubscribe(recorder.get());
        auto center = platform::NotificationCenter::defaultCenter();
        center->addObserver(
            KSLogonStatusChangedNotification, nullptr,
            [this](const platform::Notification& n) {
                // A notification whose object is not a bool is left out of the list.
                if (auto state = n.objectAs<bool>()) logonStates.push_back(*state);
            },
            this);
        center->addObserver(
            KSBookmarkDataChangedNotifification, nullptr,
            [this](const platform::Notification& n) {
                // Syncs that failed are not counted, so a test that waits for 1 waits for a
                // success.
                if (n.userInfo[kSyncOk].boolValue()) ++syncOks;
            },
            this);
    }
    void TearDown() override {
        // The observers capture this, so they must be gone before the fixture is destroyed.
        platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
        // Bookmark work still queued has to end before the base class tears down what it works on.
        BookmarkManager::instance()->waitUntilQueueIsEmpty();
        if (window) window->setHidden(true);
        window.reset();
        AccountFixture::TearDown();
    }
    // The sign-in screen in its popover on the window.
    std::shared_ptr<SignInViewController> showSignIn() {
        auto screen = SignInViewController::create();
        popover = PVPopoverController::create(screen);
        popover->setPopoverContentSize({340, 435});
        // The screen needs its popover to resize and to close it. Tests read popoverController()
        // back: null means that the screen closed itself.
        screen->setPopoverController(popover);
        popover->presentPopoverFromRect({0, 14, 300, 110}, window, platform::PopoverArrowDirectionLeft,
                                        false);
        // Asking for the view makes sure that it is built before a test reaches for its fields.
        screen->view();
        return screen;
    }
    // Sends the action straight to the control without hit testing, so the control need not be
    // visible or uncovered at that point.
    static void tap(platform::Control& control) {
        control.sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    }
    static bool busy(SignInViewController& screen) {
        return screen.view()->viewWithTag(BusyBee::kBackgroundPanelTag) != nullptr;
    }
    std::vector<std::string> cloudTitles() {
        std::vector<std::string> titles;
        for (const auto& c : BookmarkManager::serverBookmarks()->children()) titles.push_back(c->title());
        return titles;
    }

    // The texts of the window messages shown and queued, in order (virtual time runs them out).
    std::vector<std::string> toasts() {
        // Moves up to 20 × 0.5 = 10 virtual seconds and samples the message on show at each step.
        // A message seen in several samples is noted once, so two equal messages in a row would
        // also count as one. The messages are used up by this, so it is called once everything has
        // been queued.
        std::vector<std::string> texts;
        for (int i = 0; i < 20 && UIWindowMessage::queuedCount() > 0; ++i) {
            auto entry = UIWindowMessage::currentEntry();
            if (entry && entry->messageView) {
                auto label = std::dynamic_pointer_cast<platform::Label>(entry->messageView->viewWithTag(100));
                if (label && (texts.empty() || texts.back() != label->text())) texts.push_back(label->text());
            }
            advance(0.5);
        }
        return texts;
    }
    static std::string text(const char* key) {
        return platform::Bundle::mainBundle()->localizedStringForKey(key);
    }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<PVPopoverController> popover;
    std::vector<bool> logonStates;
    int syncOks = 0;
};

// Follows one account from the first attempt to the sign-out: a sign-in turned down for want of a
// code, an empty code, the right code with the first download, and the log-out. Later steps depend
// on the state left by earlier ones.
TEST_F(AccountScreensTest, CaptchaThenSignInFillsTheCloudSection) {
    qid = accounts->addUser("reader", passwordMD5);
    accounts->setAvatar(qid, platform::Image::blank(3, 3)->pngData());
    accounts->setCaptcha("c0de", platform::Image::blank(100, 30)->pngData());
    accounts->setRequireCaptcha(true);
    // The service holds one folder and one page, both at the top level, so the download should
    // give exactly two titles.
    profile->putDatabase(
        qid,
        account_test::makeDatabase(scratch(), {{1, 0, true, "Cloud folder", ""},
                                               {2, 0, false, "Cloud page", "http://127.0.0.1:9/p"}}),
        1700000000);
    platform::UserDefaults::standardUserDefaults()->setString("reader", kAutoLoginUserNameKey);
    auto screen = showSignIn();
    // The saved name is filled in and the password box has the focus.
    EXPECT_EQ(screen->userIDTextField()->text(), "reader");
    // Runs what is due now without moving time, after which the password box should have the
    // focus.
    advance(0);
    EXPECT_TRUE(screen->passwordTextField()->field()->isFirstResponder());
    EXPECT_TRUE(screen->textFieldVerifiedCode()->isHidden());
    // Taken before the code row appears, to measure how much the row adds.
    double height = screen->view()->bounds().size.height;

    screen->passwordTextField()->setText("secret-pw");
    tap(*screen->signInBtn());
    // State 0 means that a sign-in is under way. The other tests see 1 once it has failed or been
    // cancelled.
    EXPECT_EQ(screen->state(), 0);
    EXPECT_TRUE(busy(*screen));
    EXPECT_TRUE(screen->isModalInPopover());
    // 5010: the captcha fills the code row.
    ASSERT_TRUE(runUntil([&] { return !screen->textFieldVerifiedCode()->isHidden(); }));
    EXPECT_FALSE(screen->imageViewVerified()->isHidden());
    // The fields and buttons below move down to start right under the captcha picture, so nothing
    // overlaps.
    EXPECT_EQ(screen->subContainer()->frame().origin.y, screen->imageViewVerified()->frame().maxY());
    EXPECT_FALSE(busy(*screen));
    EXPECT_FALSE(screen->alert());
    // The popover grows by the 30 points of the code row; a view 435 points high would need 465.
    EXPECT_EQ(popover->popoverContentSize().height, height + 30);

    // An empty code is refused before anything is sent.
    std::size_t sent = accounts->http().requestCount();
    tap(*screen->signInBtn());
    ASSERT_TRUE(screen->alert());
    EXPECT_EQ(screen->alert()->message(),
              platform::Bundle::mainBundle()->localizedStringForKey("KLErrorMsg_NOT_Bare"));
    EXPECT_EQ(accounts->http().requestCount(), sent);

    // The spaces around the code must not make it wrong: the service was set up with c0de alone.
    screen->textFieldVerifiedCode()->setText(" c0de ");
    // Return in the code box signs in just as the button does.
    screen->textFieldShouldReturn(*screen->textFieldVerifiedCode());
    // The successful sync comes last in the chain, so waiting for it also covers the sign-in and
    // the download.
    ASSERT_TRUE(runUntil([&] { return syncOks == 1; }));
    ASSERT_TRUE(runUntil([&] { return !busy(*screen); }));
    EXPECT_EQ(logonStates, (std::vector<bool>{true}));
    EXPECT_EQ(cloudTitles(), (std::vector<std::string>{"Cloud folder", "Cloud page"}));
    EXPECT_FALSE(screen->popoverController());
    // The cloud section lists the downloaded bookmarks above its backup row.
    auto list = NetBookmarkViewController::initWithBookMark(BookmarkManager::serverBookmarks());
    auto navigation = platform::NavigationController::create(list);
    navigation->view()->setFrame({0, 0, 300, 600});
    window->addSubview(navigation->view());
    list->tableView()->reloadData();
    // Two downloaded bookmarks and the backup row make three.
    EXPECT_EQ(list->tableViewNumberOfRowsInSection(*list->tableView(), 0), 3);
    std::filesystem::create_directories(KESU_LEFTPANEL_SNAPSHOT_DIR);
    window->layoutIfNeeded();
    EXPECT_TRUE(window->writeSnapshotPNG(std::string(KESU_LEFTPANEL_SNAPSHOT_DIR) +
                                         "/cloud-section-after-sign-in.png"));
    navigation->view()->removeFromSuperview();
    EXPECT_EQ(toasts(),
              (std::vector<std::string>{text("KL_AccountCenter_Login_OK"), text("KLBookmark_Sync_Ok")}));
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // What is kept for the automatic sign-in is the digest, not the password as it was typed.
    EXPECT_EQ(defaults->stringForKey(kAutoLoginPasswordKey), passwordMD5);
    // The avatar arrives separately from the bookmarks. Without this wait the header picture
    // checked below might not be there yet.
    ASSERT_TRUE(runUntil([&] { return client()->getAvatarPic().has_value(); }));

    // Signing out keeps the name and forgets the password digest.
    auto signedIn = SignedViewController::create();
    auto accountPopover = PVPopoverController::create(signedIn);
    signedIn->setPopover(accountPopover);
    signedIn->view();
    EXPECT_TRUE(signedIn->headerImg()->image());
    signedIn->logoutUser();
    // Logging out first swaps the popover's content for a confirmation screen; the client is
    // signed out only when that is confirmed.
    auto out = std::dynamic_pointer_cast<SignOutViewController>(accountPopover->contentViewController());
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->isModalInPopover());
    out->view();
    out->confirmButtonPress();
    EXPECT_FALSE(client()->isLogin());
    EXPECT_EQ(defaults->stringForKey(kAutoLoginUserNameKey), "reader");
    EXPECT_FALSE(defaults->stringForKey(kAutoLoginPasswordKey));
    EXPECT_EQ(logonStates, (std::vector<bool>{true, false}));
    // The sign-out shows at once in the client, but the cloud tree is emptied later, hence the
    // wait.
    ASSERT_TRUE(runUntil([&] { return cloudTitles().empty(); }));
}

TEST_F(AccountScreensTest, AWrongCodeAlertsAndShowsAFreshCaptcha) {
    accounts->addUser("reader", passwordMD5);
    accounts->setCaptcha("c0de", platform::Image::blank(100, 30)->pngData());
    accounts->setRequireCaptcha(true);
    auto screen = showSignIn();
    screen->userIDTextField()->setText("reader");
    screen->passwordTextField()->setText("secret-pw");
    screen->SignIn();
    ASSERT_TRUE(runUntil([&] { return !screen->textFieldVerifiedCode()->isHidden(); }));
    screen->textFieldVerifiedCode()->setText("wrong");
    screen->SignIn();
    ASSERT_TRUE(runUntil([&] { return screen->alert() != nullptr; }));
    EXPECT_EQ(screen->alert()->title(),
              platform::Bundle::mainBundle()->localizedStringForKey("KLConfigMsg_Log_Fail"));
    EXPECT_EQ(screen->alert()->message(), "wrong code");
    // Back to 1, so the user can try again.
    EXPECT_EQ(screen->state(), 1);
    // The manager fetches one captcha at once; the screen asks for a fresh one 0.2 s later.
    ASSERT_TRUE(runUntil([&] { return accounts->http().requestCount() == 4; }));
    runUntil([&] { return !client()->checkActionType(KestoServicesManager::kActionGetCaptcha); });
    // Just past the 0.2 seconds after which the screen asks again.
    advance(0.21);
    ASSERT_TRUE(runUntil([&] { return accounts->http().requestCount() == 5; }));
    // The fresh captcha also clears the wrong code, which belonged to the old picture.
    ASSERT_TRUE(runUntil([&] { return screen->textFieldVerifiedCode()->text().empty() && !busy(*screen); }));
    EXPECT_EQ(accounts->http().lastRequest()->queryValue("method"), "UserIntf.getCaptcha");
}

TEST_F(AccountScreensTest, ReturnWhileSigningInCancelsAndEmptyFieldsSendNothing) {
    auto screen = showSignIn();
    screen->SignIn();
    ASSERT_TRUE(screen->alert());
    EXPECT_EQ(screen->alert()->message(),
              platform::Bundle::mainBundle()->localizedStringForKey("KLConfigMsg_User_NULL"));
    // The missing name is caught on the screen, so the service sees no request.
    EXPECT_EQ(accounts->http().requestCount(), 0u);

    accounts->http().route("/intf.php", [](const fakes::HTTPRequest&) {
        auto r = fakes::HTTPResponse::text(200, "<r><errno>5001</errno><errmsg>late</errmsg></r>");
        // The answer is held back so that Return is pressed while the sign-in is still under way.
        r.delay = 0.3;
        return r;
    });
    screen->userIDTextField()->setText("reader");
    screen->passwordTextField()->setText("pw");
    screen->SignIn();
    EXPECT_EQ(screen->state(), 0);
    // With state 0 the same key that would start a sign-in cancels it instead.
    screen->lmtextFieldShouldReturn(*screen->passwordTextField());
    EXPECT_EQ(screen->state(), 1);
    EXPECT_FALSE(busy(*screen));
    EXPECT_FALSE(screen->isModalInPopover());
    EXPECT_EQ(client()->actionType(), 0);
    // The screen has unsubscribed, so the late answer has no subscriber to reach.
    EXPECT_EQ(client()->subscriberCount(), 0u);
}

// An account without a sync time: the panel's sync line stays empty when it is built and on a sync-time
// change, and shows the current time only on a log-in.
TEST_F(AccountScreensTest, ThePanelShowsNoSyncTimeUntilThereIsOneOrALogIn) {
    client()->subscribe(recorder);
    signIn("reader");
    client()->deSubscribe(recorder.get());
    // The whole test rests on this: with a sync time on record the line would not be empty.
    ASSERT_FALSE(client()->getSyncDateForCurrentAccount());
    auto view = LMPluginLeftPanelView::create({0, 0, 300, 1004});
    window->addSubview(view);
    EXPECT_TRUE(view->loginButton()->isHidden());
    EXPECT_EQ(view->userAccountLabel()->text(), "reader");
    EXPECT_EQ(view->refreshTimeLabel()->text(), "");
    auto center = platform::NotificationCenter::defaultCenter();
    // The notification carries no time of its own, and the account still has none, so the line
    // must stay empty.
    center->postNotificationName(KSBookmarkSyncTimeChangedNotification);
    EXPECT_TRUE(view->loginButton()->isHidden());
    EXPECT_EQ(view->refreshTimeLabel()->text(), "");
    center->postNotificationName(KSAccountCenterLoginStateChangedNotification, nullptr,
                                 platform::Value::dictionary({{kKSAccountCenterLoginState, true}}));
    // The expected text is built from the current time down to the minute, with no seconds in it.
    EXPECT_EQ(view->refreshTimeLabel()->text(),
              text("KLCommonMsg_Sync_Time_UserCenter") +
                  DateHelper::stringFromDate(platform::WallClock::now(), "yy-MM-dd HH:mm"));
}

// Logging out with an upload still waiting sends the cloud tree as it is, whatever the upload file held.
TEST_F(AccountScreensTest, LoggingOutWithAWaitingUploadSendsTheCloudTreeOfThatMoment) {
    client()->subscribe(recorder);
    signIn("reader");
    BookmarkManager::createBookmarkForTitle("kept", "http://kept.example",
                                            BookmarkManager::serverBookmarks());
    // The bookmark is saved on the manager's queue and the outcome comes back through the main run
    // loop, so both have to be drained before the upload shows as pending.
    BookmarkManager::instance()->waitUntilQueueIsEmpty();
    platform::RunLoop::main().runPending();
    ASSERT_TRUE(client()->dataUploadPending());
    // The file no longer holds the tree (a download replaced it, say).
    ASSERT_TRUE(SqliteAssist().deleteFavTableContent());
    BookmarkManager::logOutNetBookmark();
    ASSERT_TRUE(runUntil([&] { return profile->uploadCount() == 1; }));
    // The uploaded database is opened and read back, so this checks what the service received and
    // not what the client meant to send.
    EXPECT_EQ(account_test::titlesInData(scratch(), *profile->database(qid)),
              (std::vector<std::string>{"kept"}));
}

TEST_F(AccountScreensTest, AFailedFirstDownloadSaysSoAndKeepsThePopover) {
    qid = accounts->addUser("reader", passwordMD5);
    // The bookmark profile service cannot be reached.
    platform::UserDefaults::standardUserDefaults()->setString("http://127.0.0.1:9",
                                                              kBookmarkProfileServiceURLKey);
    auto screen = showSignIn();
    screen->userIDTextField()->setText("reader");
    screen->passwordTextField()->setText("secret-pw");
    screen->SignIn();
    // The sign-in itself succeeds; only the download after it fails. Waiting for the busy panel to
    // go makes sure that the failure has been handled.
    ASSERT_TRUE(runUntil([&] { return client()->isLogin() && !busy(*screen); }));
    EXPECT_EQ(toasts(),
              (std::vector<std::string>{text("KL_AccountCenter_Login_OK"), text("KLBookmark_Sync_Failed")}));
    EXPECT_TRUE(screen->popoverController());
    // No sign-on change is announced, although the client is signed in, as the last check shows.
    EXPECT_TRUE(logonStates.empty());
    EXPECT_TRUE(client()->isLogin());
}

TEST_F(AccountScreensTest, AnInSyncFirstDownloadClosesThePopover) {
    qid = accounts->addUser("reader", passwordMD5);
    auto screen = showSignIn();
    screen->userIDTextField()->setText("reader");
    screen->passwordTextField()->setText("secret-pw");
    screen->SignIn();
    // The service holds no copy yet and answers 1.
    ASSERT_TRUE(runUntil([&] { return !screen->popoverController(); }));
    EXPECT_FALSE(busy(*screen));
    EXPECT_EQ(toasts(),
              (std::vector<std::string>{text("KL_AccountCenter_Login_OK"), text("KLBookmark_Sync_Ok")}));
    // Unlike in the first test, where bookmarks were downloaded, no sign-on change is announced
    // here.
    EXPECT_TRUE(logonStates.empty());
}

}  // namespace

namespace {

// The client's own failures are told from the service's "in sync" answers by the cloud list's header.
TEST_F(AccountScreensTest, TheCloudListTellsTransportFailuresFromInSync) {
    // The same number means different things by its source: 1 and 2 are both failures when the
    // transport failed, but from the service 1 reads as success and 2 as nothing to do. The flag
    // therefore has to be looked at before the number.
    struct Case {
        int resultNo;
        bool transport;
        const char* key;
    } cases[] = {{1, true, "KLCommonMsg_Sync_Failed"},
                 {2, true, "KLCommonMsg_Sync_Failed"},
                 {1, false, "KLCommonMsg_Sync_Success"},
                 {2, false, "KLCommonMsg_Sync_NoNeed"}};
    for (auto c : cases) {
        auto list = NetBookmarkViewController::initWithBookMark(BookmarkManager::serverBookmarks());
        // Asking for the view builds the list, and with it the header checked next.
        list->view();
        ASSERT_TRUE(list->refreshHeaderView());
        ResultData result(c.resultNo, "", KestoServicesManager::kActionDownloadBookmark);
        result.isTransportFailure = c.transport;
        // The result is handed over directly, so no service takes part. Each case gets a new list,
        // so no status text is left from the one before.
        list->actionFinishedForAction(KestoServicesManager::kActionDownloadBookmark, result);
        // On a failure the two values are printed side by side: 21 is number 2 with a transport
        // failure, 20 is number 2 without one.
        EXPECT_EQ(list->refreshHeaderView()->statusLabel()->text(), text(c.key)) << c.resultNo << c.transport;
    }
}

}  // namespace

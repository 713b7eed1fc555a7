/*
 * Takes the account popover from opening to release. It first shows the sign-in facts stored in
 * the user defaults, then whatever the service reply brings, and is closed by a button, a tap
 * outside or a turn of the device. Much of the checking concerns lifetime: tests keep weak
 * pointers to see that the popover, and a request still under way, let the controller go. Unlike
 * cancelling or turning, logging out calls the delegate and clears the followed flag.
 */
#include <gtest/gtest.h>

#include "browser/microblog/DataProvider.h"
#include "browser/microblog/WeiboModels.h"
#include "browser/microblog/views/AccountViewController.h"
#include "browser/reader/views/UrlImageView.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "tests/browser/microblog/MicroblogScreenFixture.h"

using namespace microblog;

namespace {

struct LogoutRecorder : AccountViewControllerDelegate {
    int logouts = 0;
    void AccountViewControllerDidLogout(AccountViewController&) override { ++logouts; }
};

class AccountViewControllerTest : public MicroblogScreenTest {
protected:
    void SetUp() override {
        MicroblogScreenTest::SetUp();
        auto d = platform::UserDefaults::standardUserDefaults();
        d->setString("token", SinaWeiBoAccessToken);
        // One hour ahead counts as a valid sign-in, so opening the popover sends requests. The
        // test for an expired sign-in overwrites this date.
        d->setObject(platform::WallClock::now().dateByAddingTimeInterval(3600), SinaExpireDate);
        d->setString("42", SinaWeiboUserId);
        d->setString("Stored Name", SinaWeiboUserName);
        d->setString("http://127.0.0.1:1/stored.png", SinaWeiboUserIconLink);
        d->setString("http://weibo.test/42", SinaWeiboUserWeiboLink);
        d->setBool(true, isFollowedOruSinaWeiboKey);
    }
    // Returns a weak pointer on purpose: the local strong one ends here, so from now on the
    // controller lives only through the popover or a pending request.
    std::weak_ptr<AccountViewController> open() {
        auto c = AccountViewController::create();
        c->setDelegate(recorder);
        c->showPopControllerWithNavigationBarFromRect({900, 20, 40, 40}, root->view());
        advance(0.5);
        return c;
    }
    std::shared_ptr<LogoutRecorder> recorder = std::make_shared<LogoutRecorder>();
};

TEST_F(AccountViewControllerTest, StoredFactsThenTheServiceReply) {
    fake.setJSON("account/get_uid.json", R"({"uid":42})");
    // The two names differ, so the label check below proves that "name" is shown and not
    // "screen_name". With no link or picture in the reply, the stored ones have to stay.
    fake.setJSON("users/show.json", R"({"id":42,"screen_name":"Fresh","name":"Fresh Name"})");
    auto weak = open();
    auto c = weak.lock();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->homePage()->text(), "http://weibo.test/42");
    ASSERT_TRUE(runUntil([&] { return c->screenName()->text() == "Fresh Name"; }));
    EXPECT_EQ(c->photoImage()->strUrl(), "http://127.0.0.1:1/stored.png");  // no picture in the reply
    EXPECT_EQ(c->popController()->popoverContentSize(), (platform::Size{320, 130}));
    // The test must drop its own strong pointer first, or the checks on who holds the controller
    // would prove nothing.
    c.reset();
    EXPECT_TRUE(weak.lock());  // the popover holds it
    weak.lock()->barButtonCancel();
    advance(1);
    EXPECT_FALSE(weak.lock());  // and lets it go once closed
}

TEST_F(AccountViewControllerTest, CancelAndLogoutExcludeEachOther) {
    fake.setJSON("users/show.json", R"({"id":42})");
    // Declared outside the blocks so that they outlast the strong pointers inside and can show
    // whether each controller was released.
    std::weak_ptr<AccountViewController> cancelled, loggedOut;
    {
        auto weak = cancelled = open();
        auto c = weak.lock();
        c->barButtonCancel();
        // The first button pressed wins. Had this one still worked, the delegate would have been
        // called and the followed flag cleared.
        c->barButtonLogout();  // ignored
        EXPECT_EQ(recorder->logouts, 0);
        EXPECT_TRUE(platform::UserDefaults::standardUserDefaults()->boolForKey(isFollowedOruSinaWeiboKey));
        EXPECT_FALSE(c->popController());
    }
    {
        auto weak = loggedOut = open();
        auto c = weak.lock();
        c->barButtonLogout();
        c->barButtonCancel();  // ignored
        EXPECT_EQ(recorder->logouts, 1);
        EXPECT_FALSE(platform::UserDefaults::standardUserDefaults()->boolForKey(isFollowedOruSinaWeiboKey));
        EXPECT_FALSE(c->cancelItem()->isEnabled());
        EXPECT_FALSE(c->popController());
    }
    // Closed, each is let go once its request is answered.
    EXPECT_TRUE(advanceUntil([&] { return !cancelled.lock() && !loggedOut.lock(); }));
}

// Opened while the sign-in has run out (it expired since the account button was shown): no request goes
// out, so nothing would ever answer it, and closing the popover must still let the controller go.
TEST_F(AccountViewControllerTest, WithoutAValidSignInClosingLetsItGo) {
    // A minute in the past replaces the valid date from SetUp. It must be stored before open(),
    // which is when requests would go out.
    platform::UserDefaults::standardUserDefaults()->setObject(
        platform::WallClock::now().dateByAddingTimeInterval(-60), SinaExpireDate);
    std::weak_ptr<AccountViewController> cancelled, dismissed;
    {
        auto c = (cancelled = open()).lock();
        ASSERT_TRUE(c);
        // With no reply to come, the stored name remains on show.
        EXPECT_EQ(c->screenName()->text(), "Stored Name");
        c->barButtonCancel();
    }
    {
        auto c = (dismissed = open()).lock();
        ASSERT_TRUE(c);
        // Closes the popover without either button, so the release must not depend on the cancel
        // or logout handlers.
        window->tap({100, 700});  // outside the popover
        advance(1);
        EXPECT_FALSE(c->popController());
    }
    // No reply is awaited here, so a fixed second is enough for both controllers to go.
    advance(1);
    EXPECT_FALSE(cancelled.lock());
    EXPECT_FALSE(dismissed.lock());
    EXPECT_TRUE(fake.requests().empty()) << "no request goes out without a valid sign-in";
}

TEST_F(AccountViewControllerTest, ATurnClosesWithoutLoggingOut) {
    fake.setJSON("users/show.json", R"({"id":42})");
    auto weak = open();
    auto c = weak.lock();
    ASSERT_TRUE(c->popController());
    EXPECT_TRUE(c->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation::Portrait));
    EXPECT_FALSE(c->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation::LandscapeLeft));
    // Posting the notification by hand stands for a turn of the device. The popover is gone as
    // soon as the call returns, with no clock step between.
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        platform::ApplicationWillChangeStatusBarOrientationNotification);
    EXPECT_FALSE(c->popController());
    EXPECT_EQ(recorder->logouts, 0);
    EXPECT_TRUE(platform::UserDefaults::standardUserDefaults()->boolForKey(isFollowedOruSinaWeiboKey));
}

}  // namespace

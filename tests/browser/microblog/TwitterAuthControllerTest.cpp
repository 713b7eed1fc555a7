// The sign-in sheet on the pad screen against the loopback service's token endpoint.
#include <gtest/gtest.h>

#include "browser/microblog/DataProvider.h"
#include "browser/microblog/TwitterAuthController.h"
#include "browser/shell/utilities/UIWindowMessage.h"
#include "browser/tabs/LMWebHost.h"
#include "browser/uikit/LMButton.h"
#include "browser/uikit/LMTextBox.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "tests/browser/microblog/MicroblogScreenFixture.h"

using namespace browser;
using platform::Rect;

namespace {

std::string text(const std::string& key) {
    return platform::Bundle::mainBundle()->localizedStringForKey(key);
}

struct Outcomes : TwitterAuthControllerDelegate {
    void twitterAuthControllerDidCanceled(TwitterAuthController&) override { events.push_back("cancelled"); }
    void twitterAuthControllerAuthSucceeded(TwitterAuthController&) override {
        events.push_back("succeeded");
    }
    void twitterAuthControllerAuthFailed(TwitterAuthController&, const std::string& m) override {
        events.push_back("failed " + m);
    }
    std::vector<std::string> events;
};

class TwitterAuthControllerTest : public MicroblogScreenTest {
protected:
    void SetUp() override {
        MicroblogScreenTest::SetUp();
        platform::WallClock::setVirtualDate(platform::Date(1'800'000'000));
        sheet = TwitterAuthController::create();
        sheet->setDelegate(outcomes);
    }
    void TearDown() override {
        sheet.reset();
        MicroblogScreenTest::TearDown();
    }
    // Shows the sheet and types into its fields as a user would.
    void showAndType(const std::string& account, const std::string& password) {
        sheet->show();
        advance(1);
        type(*sheet->accountTF(), account);
        type(*sheet->passwordTF(), password);
    }
    void type(LMTextBox& box, const std::string& value) {
        box.field()->becomeFirstResponder();
        box.field()->insertText(value);
    }
    std::vector<fakes::HTTPRequest> tokenRequests() const {
        std::vector<fakes::HTTPRequest> found;
        for (auto& r : fake.requests()) {
            if (r.path == "/oauth2/access_token") found.push_back(r);
        }
        return found;
    }
    std::optional<std::string> stored(const char* key) {
        return platform::UserDefaults::standardUserDefaults()->stringForKey(key);
    }
    std::string formField(const fakes::HTTPRequest& request, const std::string& name) {
        for (auto& [k, v] : fakes::parseForm(request.body)) {
            if (k == name) return v;
        }
        return "(absent)";
    }

    std::shared_ptr<Outcomes> outcomes = std::make_shared<Outcomes>();
    std::shared_ptr<TwitterAuthController> sheet;
};

TEST_F(TwitterAuthControllerTest, TheSheetIsCentredAndLaidOutWithTheButtonFollowingTheFields) {
    platform::UserDefaults::standardUserDefaults()->setString("last-user", UserNameKey);
    sheet->show();
    advance(1);
    ASSERT_TRUE(sheet->isShown());
    const platform::Size rootSize = root->view()->bounds().size;
    EXPECT_EQ(sheet->presentationContainer()->frame(),
              Rect((rootSize.width - 532) / 2, (rootSize.height - 360) / 2, 532, 360));
    EXPECT_EQ(sheet->view()->backgroundColor(), platform::Color::rgb255(240, 239, 237));
    struct Part {
        const char* name;
        std::shared_ptr<platform::View> view;
        Rect frame;
    };
    const Part parts[] = {
        {"heading", sheet->headingLabel(), {60, 20, 420, 52}},
        {"sign-up", sheet->registButton(), {425, 18, 107, 42}},
        {"account", sheet->accountTF(), {55, 72, 420, 52}},
        {"password", sheet->passwordTF(), {55, 132, 420, 52}},
        {"toggle", sheet->shareFriendButton(), {55, 192, 32, 32}},
        {"toggle label", sheet->shareFriendLabel(), {90, 198, 360, 20}},
        {"sign-in", sheet->loginButton(), {280, 262, 180, 50}},
        {"cancel", sheet->closeButton(), {70, 262, 180, 50}},
    };
    for (const Part& p : parts) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(p.view->frame(), p.frame);
    }
    EXPECT_EQ(sheet->headingLabel()->text(), "请先登录您的新浪微博账号");
    EXPECT_EQ(sheet->accountTF()->text(), "last-user");
    EXPECT_TRUE(sheet->passwordTF()->isSecureTextEntry());
    EXPECT_EQ(sheet->loginButton()->schema(), 1);
    EXPECT_EQ(sheet->closeButton()->schema(), 0);
    EXPECT_TRUE(sheet->registButton()->imageForState(platform::ControlStateNormal));
    snapshot("microblog-sign-in-sheet.png");

    // The sign-in button is enabled exactly while both fields hold text.
    EXPECT_FALSE(sheet->loginButton()->isEnabled());
    type(*sheet->passwordTF(), "x");
    EXPECT_TRUE(sheet->loginButton()->isEnabled());
    sheet->passwordTF()->field()->deleteBackward();
    EXPECT_FALSE(sheet->loginButton()->isEnabled());
    type(*sheet->passwordTF(), "y");
    sheet->accountTF()->field()->setText("");
    sheet->accountTF()->field()->insertText("");
    sheet->textFieldDidChanged();
    EXPECT_FALSE(sheet->loginButton()->isEnabled());

    // The toggle flips its picture.
    auto off = sheet->shareFriendButton()->imageForState(platform::ControlStateNormal);
    press(*sheet->shareFriendButton());
    EXPECT_TRUE(sheet->isShareFriend());
    EXPECT_NE(sheet->shareFriendButton()->imageForState(platform::ControlStateNormal), off);
}

TEST_F(TwitterAuthControllerTest, PasswordGrantFollowsRFC6749AndStoresTheToken) {
    EXPECT_EQ(
        TwitterAuthController::tokenRequestBody("johndoe", "A3ddj3w", "s6BhdRkqt3", "7Fjfp0ZBr1KtDRbnfVdmIw"),
        "grant_type=password&username=johndoe&password=A3ddj3w&client_id=s6BhdRkqt3"
        "&client_secret=7Fjfp0ZBr1KtDRbnfVdmIw");

    std::vector<std::string> posted;
    platform::NotificationCenter::defaultCenter()->addObserver(
        WeiboTipsChangedNotification, nullptr,
        [&](const platform::Notification& n) { posted.push_back(n.name); }, this);
    fake.setJSON("account/get_uid.json", R"({"uid":1404376560})");
    fake.setJSON(
        "users/show.json",
        R"({"id":1404376560,"name":"zaku","profile_image_url":"http://a/1.jpg","avatar_large":"http://a/2.jpg",)"
        R"("url":"http://blog","profile_url":"zaku"})");
    const std::string password = "p&a=s+s#w%rd é";
    showAndType("  someone@example.com ", password);
    press(*sheet->loginButton());
    ASSERT_TRUE(runUntil([&] { return !outcomes->events.empty(); }));
    EXPECT_EQ(outcomes->events, std::vector<std::string>{"succeeded"});
    const double answeredAt = platform::WallClock::now().timeIntervalSince1970();

    ASSERT_EQ(tokenRequests().size(), 1u);
    const auto sent = tokenRequests()[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.query, "") << "nothing secret rides in the address";
    EXPECT_EQ(formField(sent, "grant_type"), "password");
    EXPECT_EQ(formField(sent, "username"), "someone@example.com");
    EXPECT_EQ(formField(sent, "password"), password);
    EXPECT_EQ(formField(sent, "client_id"), microblog::MicroblogSettings::kDefaultAppKey);
    EXPECT_EQ(formField(sent, "client_secret"), microblog::MicroblogSettings::kDefaultAppSecret);
    EXPECT_EQ(sheet->accountTF()->text(), "someone@example.com");

    EXPECT_EQ(stored(microblog::SinaWeiBoAccessToken), "2YotnFZFEjr1zjCsicMWpAA");
    EXPECT_EQ(stored(microblog::SinaWeiBoRefreshToken), "tGzv3JOkF0XG5Qx2TlKWIA");
    auto expiry =
        platform::UserDefaults::standardUserDefaults()->objectForKey(microblog::SinaExpireDate).date();
    ASSERT_TRUE(expiry);
    EXPECT_EQ(expiry->timeIntervalSince1970(), answeredAt + 3600);
    EXPECT_TRUE(platform::UserDefaults::standardUserDefaults()->boolForKey(isFirstLoginKey));
    EXPECT_EQ(stored(UserNameKey), "someone@example.com");
    EXPECT_EQ(posted, std::vector<std::string>{WeiboTipsChangedNotification});
    EXPECT_TRUE(microblog::DataProvider::isSinaWeiboAuthorized());

    // The profile job: the user id, then the profile of that id.
    ASSERT_TRUE(runUntil([&] { return stored(microblog::SinaWeiboUserName).has_value(); }));
    EXPECT_EQ(stored(microblog::SinaWeiboUserName), "zaku");
    EXPECT_EQ(stored(microblog::SinaWeiboUserId), "1404376560");
    EXPECT_EQ(fake.requestsFor("users/show.json").at(0).queryValue("uid"), "1404376560");
    EXPECT_TRUE(fake.requestsFor("statuses/update.json").empty()) << "the recommendation is off";
    EXPECT_TRUE(alertMessages().empty());
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

TEST_F(TwitterAuthControllerTest, AnswersWithoutATokenShowTheirErrorAndStoreNothing) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string alert;
        bool passwordCleared;
    };
    const Case cases[] = {
        {"RFC 6749 error answer", 400, R"({"error":"invalid_request"})",
         text("Please check network request failed"), false},
        {"wrong password", 400, R"({"error_code":21325,"error":"x"})", text("account, password is wrong"),
         true},
        {"locked account", 400, R"({"error_code":40321})", text("account lock error"), true},
        {"locked, other code", 400, R"({"error_code":21334})", text("account lock error"), true},
        {"not JSON", 200, "<html>", text("Please check network request failed"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.setAccessTokenReply(c.body, c.status);
        showAndType("user", "secret");
        press(*sheet->loginButton());
        ASSERT_TRUE(runUntil([&] { return !alertMessages().empty(); }));
        EXPECT_EQ(alertMessages(), std::vector<std::string>{c.alert});
        EXPECT_EQ(platform::AlertView::visibleAlerts()[0]->title(), text("reminder"));
        EXPECT_EQ(sheet->passwordTF()->text(), c.passwordCleared ? "" : "secret");
        EXPECT_FALSE(stored(microblog::SinaWeiBoAccessToken));
        EXPECT_TRUE(outcomes->events.empty());
        EXPECT_TRUE(sheet->isShown()) << "the sheet stays up";
        EXPECT_EQ(sheet->requestType(), 0);
        dismissAlerts();
        sheet->dismiss();
        advance(1);
        sheet = TwitterAuthController::create();
        sheet->setDelegate(outcomes);
    }
}

TEST_F(TwitterAuthControllerTest, StatusesOfTheTableDropTheRequestWithTheirAlert) {
    const std::pair<int, const char*> statuses[] = {
        {304, "服务器错误"},
        {401, "没有进行身份验证"},
        {402, "没有开通微博"},
        {403, "没有权限访问对应的资源"},
        {404, "请求的资源不存在."},
        {500, "服务器内部错误"},
        {502, "微博接口API关闭或正在升级"},
        {503, "服务端资源不可用"},
    };
    showAndType("user", "secret");
    for (const auto& [status, message] : statuses) {
        SCOPED_TRACE(status);
        fake.setAccessTokenReply(R"({"error_code":21325})", status);
        press(*sheet->loginButton());
        ASSERT_TRUE(runUntil([&] { return !alertMessages().empty(); }));
        runUntil([] { return false; }, 0.2);
        EXPECT_EQ(alertMessages(), std::vector<std::string>{message})
            << "no later alert for the dropped request";
        EXPECT_EQ(platform::AlertView::visibleAlerts()[0]->title(), "警告");
        EXPECT_EQ(sheet->passwordTF()->text(), "secret") << "the answer body was not read";
        dismissAlerts();
    }
    EXPECT_FALSE(stored(microblog::SinaWeiBoAccessToken));
    EXPECT_TRUE(outcomes->events.empty());
}

TEST_F(TwitterAuthControllerTest, UnusableFieldsAreRefusedAndFocusTheFieldThatNeedsInput) {
    struct Case {
        const char* name;
        std::string account, password;
        bool sent;
        bool accountFocused;
    };
    const Case cases[] = {
        {"account of blanks", "   ", "secret", false, true},
        {"password of blanks", "user", "   ", false, false},
        {"password with blanks, sent as typed", "user", " pass word ", true, false},
    };
    fake.setAccessTokenReply(R"({"access_token":"t","expires_in":60})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = tokenRequests().size();
        sheet->show();
        advance(1);
        sheet->accountTF()->setText(c.account);
        sheet->passwordTF()->setText(c.password);
        sheet->loginButtonClick();
        if (c.sent) {
            ASSERT_TRUE(runUntil([&] { return tokenRequests().size() == before + 1; }));
            EXPECT_EQ(formField(tokenRequests().back(), "password"), c.password);
        } else {
            EXPECT_EQ(alertMessages(), std::vector<std::string>{text("account, password is nil")});
            EXPECT_EQ(sheet->accountTF()->field()->isFirstResponder(), c.accountFocused);
            EXPECT_EQ(sheet->passwordTF()->field()->isFirstResponder(), !c.accountFocused);
            runUntil([] { return false; }, 0.1);
            EXPECT_EQ(tokenRequests().size(), before);
        }
        EXPECT_EQ(stored(UserNameKey), c.account == "   " ? "" : c.account);
        dismissAlerts();
        sheet->dismiss();
        advance(1);
    }
}

TEST_F(TwitterAuthControllerTest,
       AnAnswerWithoutRefreshTokenKeepsTheStoredOneAndTheToggleSendsTheRecommendation) {
    platform::UserDefaults::standardUserDefaults()->setString("old-refresh",
                                                              microblog::SinaWeiBoRefreshToken);
    fake.setAccessTokenReply(R"({"access_token":"new-token","expires_in":"7200"})");
    fake.setJSON("statuses/update.json", R"({"id":9})");
    showAndType("user", "secret");
    press(*sheet->shareFriendButton());
    press(*sheet->loginButton());
    ASSERT_TRUE(runUntil([&] { return !outcomes->events.empty(); }));
    const double answeredAt = platform::WallClock::now().timeIntervalSince1970();
    EXPECT_EQ(stored(microblog::SinaWeiBoAccessToken), "new-token");
    EXPECT_EQ(stored(microblog::SinaWeiBoRefreshToken), "old-refresh");
    auto expiry =
        platform::UserDefaults::standardUserDefaults()->objectForKey(microblog::SinaExpireDate).date();
    ASSERT_TRUE(expiry);
    EXPECT_EQ(expiry->timeIntervalSince1970(), answeredAt + 7200);
    ASSERT_TRUE(runUntil([&] { return !fake.requestsFor("statuses/update.json").empty(); }));
    EXPECT_EQ(formField(fake.requestsFor("statuses/update.json")[0], "status"),
              text("recommand to use OruBrowser"));
}

TEST_F(TwitterAuthControllerTest, ATransportFailureShowsTheNetworkAlert) {
    platform::UserDefaults::standardUserDefaults()->setString("http://127.0.0.1:1/2",
                                                              microblog::MicroblogSettings::kAPIBaseKey);
    showAndType("user", "secret");
    press(*sheet->loginButton());
    ASSERT_TRUE(runUntil([&] { return !alertMessages().empty(); }));
    EXPECT_EQ(alertMessages(), std::vector<std::string>{text("Please check network request failed")});
    EXPECT_EQ(sheet->passwordTF()->text(), "secret");
    EXPECT_EQ(sheet->requestType(), 0);
    EXPECT_FALSE(stored(microblog::SinaWeiBoAccessToken));
    EXPECT_TRUE(outcomes->events.empty());
}

TEST_F(TwitterAuthControllerTest, WithoutNetworkOnlyTheToastShows) {
    platform::Reachability::setNetworkStatus(platform::NotReachable);
    sheet->show();
    advance(0.5);
    EXPECT_FALSE(sheet->isShown());
    auto entry = UIWindowMessage::currentEntry();
    ASSERT_TRUE(entry && entry->messageView);
    auto label = std::dynamic_pointer_cast<platform::Label>(entry->messageView->viewWithTag(100));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), text("Network connection fails can't login"));
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(TwitterAuthControllerTest, CancelAndSignUpEndTheSheetAsACancel) {
    std::vector<std::string> posted;
    platform::NotificationCenter::defaultCenter()->addObserver(
        "dismiss_mySubscription", nullptr, [&](const platform::Notification& n) { posted.push_back(n.name); },
        this);
    sheet->show();
    advance(1);
    press(*sheet->closeButton());
    EXPECT_EQ(outcomes->events, std::vector<std::string>{"cancelled"});
    EXPECT_TRUE(sheet->isShown()) << "closing is the delegate's part";
    EXPECT_EQ(TwitterAuthController::signUpAddress(),
              "http://" + fake.baseURL().substr(7) + "/signup/signup.php?ps=u3&lang=zh");
    EXPECT_TRUE(posted.empty());

    // Sign-up: a cancel, the subscription popover closed and the sign-up page in a new tab after the current.
    outcomes->events.clear();
    auto host = LMWebHost::sharedInstance();
    const std::size_t pages = host->webs().size();
    press(*sheet->registButton());
    EXPECT_EQ(outcomes->events, std::vector<std::string>{"cancelled"});
    EXPECT_EQ(posted, std::vector<std::string>{"dismiss_mySubscription"});
    ASSERT_EQ(host->webs().size(), pages + 1);
    ASSERT_TRUE(runUntil([&] { return !fake.server().requests().empty(); }));
    EXPECT_EQ(fake.requests().back().target, "/signup/signup.php?ps=u3&lang=zh");
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

}  // namespace

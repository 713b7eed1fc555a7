// Log-in, registration, captcha, avatar and log-out against the loopback account service.
#include <gtest/gtest.h>
#include <libxml/xmlerror.h>

#include "browser/account/WebServicesAction.h"
#include "platform/base/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Image.h"
#include "tests/browser/account/AccountFixture.h"

using namespace browser;
using account_test::AccountFixture;

// These tests drive the real client against the local account service and read what it reports
// from recorder, which gathers results in order. waitForResults takes a running total for the
// whole test, not a number of new results, so a later step waits for 2 and then looks at index 1.
// Notifications are watched separately, through handlers that write into locals of the test.
class LoginFlowTest : public AccountFixture {
protected:
    // The side length changes the image header, so png(5) and png(3) differ in their bytes and a
    // captcha cannot pass for an avatar in a comparison.
    static platform::Data png(int side) { return platform::Image::blank(side, side)->pngData(); }
};

TEST_F(LoginFlowTest, CaptchaThenCodeSignsInAndFetchesTheAvatar) {
    std::string userQid = accounts->addUser("përdorues1", passwordMD5);
    accounts->setAvatar(userQid, png(3));
    auto captcha = png(5);
    accounts->setCaptcha("x7y8", captcha);
    accounts->setRequireCaptcha(true);
    // Photo notices are counted, not just flagged, so the wait further down can ask for exactly
    // one.
    int photoNotes = 0;
    bool loginNote = false;
    auto center = platform::NotificationCenter::defaultCenter();
    center->addObserver(
        KSAccountCenterUserPhotoChangedNotification, nullptr,
        [&](const platform::Notification& n) {
            ++photoNotes;
            EXPECT_TRUE(n.userInfo.contains(kKSAccountCenterUserPhoto));
        },
        this);
    center->addObserver(
        KSAccountCenterLoginStateChangedNotification, nullptr,
        [&](const platform::Notification& n) {
            // Plain assignment means the latest notice decides. The flag ends up true if that
            // notice reports a signed-in state and carries the same non-ASCII name that was passed
            // to the log-in.
            loginNote = n.userInfo[kKSAccountCenterLoginState].boolValue() &&
                        n.userInfo[kKSAccountCenterUserName].stringValue() == "përdorues1";
        },
        this);

    // The first log-in is answered 5010: subscribers hear the captcha, not the log-in.
    ASSERT_TRUE(client()->loginWithUserName("përdorues1", passwordMD5, "typed"));
    // One result covers two requests here: the refused log-in is not reported, and the captcha the
    // client then fetches by itself is.
    ASSERT_TRUE(waitForResults(1));
    EXPECT_EQ(recorder->results[0].type, KestoServicesManager::kActionGetCaptcha);
    EXPECT_EQ(recorder->results[0].resultNo, 0);
    EXPECT_FALSE(client()->isLogin());
    EXPECT_EQ(client()->getCaptChaImage(), captcha);
    EXPECT_EQ(client()->sc(), "sc1");
    // No stored sc: neither sc nor uc went out with the first log-in.
    auto first = accounts->http().requests()[0];
    EXPECT_FALSE(first.queryValue("sc"));
    EXPECT_FALSE(first.queryValue("uc"));

    ASSERT_TRUE(client()->loginWithUserName("përdorues1", passwordMD5, "x7y8"));
    ASSERT_TRUE(waitForResults(2));
    EXPECT_EQ(recorder->results[1].type, KestoServicesManager::kActionLogin);
    ASSERT_EQ(recorder->results[1].resultNo, 0);
    // Index 2, because the refused log-in took 0 and the captcha fetch took 1.
    auto login = accounts->http().requests()[2];
    // The text before the signature can be compared literally because the parameters stand in
    // alphabetical order: uc comes before username, for instance. The name is percent-encoded from
    // its UTF-8 bytes, so ë becomes %C3%AB, while the commas in fields stay as they are. The
    // signature itself is covered by the service's count of bad ones.
    EXPECT_EQ(login.target.substr(0, login.target.find("&sig=")),
              "/intf.php?fields=qid,username,loginemail,head_pic&from=Rivuzad&head_type=b&is_keep_alive=1"
              "&method=UserIntf.login&password=" +
                  passwordMD5 + "&sc=sc1&uc=x7y8&username=p%C3%ABrdorues1&v=1.0");
    EXPECT_EQ(accounts->badSignatureCount(), 0u);
    EXPECT_TRUE(client()->isLogin());
    EXPECT_TRUE(loginNote);
    auto account = client()->currentAccount();
    EXPECT_EQ(account->qid, userQid);
    // The T cookie comes first and a single newline parts it from the Q cookie. The read-later
    // signature takes its input in this same form.
    EXPECT_EQ(account->TQValue, fakes::FakeAccountService::tCookie(userQid) + "\n" +
                                    fakes::FakeAccountService::qCookie(userQid));

    // The avatar lands as PNG, named by the lower-case digest of the user name.
    ASSERT_TRUE(runUntil([&] { return photoNotes == 1; }));
    auto avatarPath =
        cache + "/" + platform::Digest::hex(platform::DigestAlgorithm::MD5, std::string("përdorues1"));
    EXPECT_EQ(client()->getAvatarFilePath(), avatarPath);
    auto avatar = platform::FileManager::contentsAtPath(avatarPath);
    ASSERT_TRUE(avatar);
    // A PNG file opens with an eight-byte signature whose bytes 1 to 3 spell PNG. The length is
    // asserted first because the next line reads those bytes through a raw pointer.
    ASSERT_GT(avatar->length(), 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(avatar->bytes()) + 1, 3), "PNG");
    // The handlers hold references to photoNotes and loginNote, and the center is shared, so they
    // are taken off before those locals end.
    center->removeObserversOwnedBy(this);
}

// A reply without an avatar address still starts the download, which fails on its own; the photo notice
// then comes without an image, after the log-in has ended.
TEST_F(LoginFlowTest, WithoutAnAvatarAddressThePhotoNoticeFollowsTheEndedLogIn) {
    // The route replaces the service's own handling of this path, which is why no user has to be
    // added before the log-in below.
    accounts->http().route("/intf.php", [&](const fakes::HTTPRequest&) {
        auto reply = fakes::HTTPResponse::text(
            200, "<r><errno>0</errno><user><qid>9</qid><head_pic></head_pic></user></r>");
        // Both cookies share one header, parted by a comma, and a path attribute follows each
        // value. A log-in needs the T and the Q value, so this reply is complete except for the
        // empty head_pic.
        reply.headers.emplace_back("Set-Cookie", "Q=q9y; path=/, T=t9x; path=/");
        return reply;
    });
    int photoNotes = 0;
    bool withImage = false, duringLogIn = false;
    auto center = platform::NotificationCenter::defaultCenter();
    center->addObserver(
        KSAccountCenterUserPhotoChangedNotification, nullptr,
        [&](const platform::Notification& n) {
            ++photoNotes;
            withImage = n.userInfo.contains(kKSAccountCenterUserPhoto);
            // The state is sampled inside the handler, since a check made after the wait could not
            // tell whether the log-in was still running when the notice came.
            duringLogIn = client()->checkActionType(KestoServicesManager::kActionLogin);
        },
        this);
    ASSERT_TRUE(client()->loginWithUserName("u", passwordMD5, ""));
    ASSERT_TRUE(waitForResults(1));
    ASSERT_TRUE(runUntil([&] { return photoNotes == 1; }));
    EXPECT_TRUE(client()->isLogin());
    EXPECT_FALSE(withImage);
    EXPECT_FALSE(duringLogIn);
    center->removeObserversOwnedBy(this);
}

TEST_F(LoginFlowTest, AWrongCodeFailsAndFetchesAFreshCaptcha) {
    accounts->addUser("u", passwordMD5);
    accounts->setCaptcha("good", png(2));
    accounts->setRequireCaptcha(true);
    // With an sc already stored, the code goes out on the first attempt. That is what separates
    // this case from a log-in without an sc, where the service asks for a captcha and no failure
    // is reported.
    client()->setSc("sc-unknown");
    client()->loginWithUserName("u", passwordMD5, "bad");
    // Two results come from one call: the failed log-in first, then the captcha the client fetches
    // unasked. Its sc1 replaces the stored sc-unknown, so the next attempt uses the new pair.
    ASSERT_TRUE(waitForResults(2));
    EXPECT_EQ(recorder->results[0].type, KestoServicesManager::kActionLogin);
    EXPECT_EQ(recorder->results[0].resultNo, kResultVerificationCodeWrong);
    EXPECT_EQ(recorder->results[0].errorMsg, "wrong code");
    EXPECT_EQ(recorder->results[1].type, KestoServicesManager::kActionGetCaptcha);
    EXPECT_EQ(client()->sc(), "sc1");
    EXPECT_FALSE(client()->isLogin());
}

TEST_F(LoginFlowTest, ServiceRepliesTheClientCannotUse) {
    accounts->addUser("u", passwordMD5);
    auto xmlReply = [](const std::string& body) { return fakes::HTTPResponse::text(200, body); };
    auto withCookie = [&](const std::string& cookie) {
        auto r = xmlReply("<r><errno>0</errno><user><qid>5</qid></user></r>");
        if (!cookie.empty()) r.headers.emplace_back("Set-Cookie", cookie);
        return r;
    };
    // Error 5012 shows that the text depends on the action: a log-in replaces the service's
    // message with a fixed one, a registration passes it on. Broken markup surfaces the XML
    // parser's own error number with an empty message. An errno of 0 is not enough for a log-in:
    // without cookies it fails, and so it does for "a=b, Q=q5; T=t5", where T follows a semicolon
    // and is thus an attribute of Q, not a cookie.
    struct Case {
        const char* method;
        fakes::HTTPResponse reply;
        int resultNo;
        std::string message;
    } cases[] = {
        {"UserIntf.login", xmlReply("<r><errno>5012</errno><errmsg>server says busy</errmsg></r>"), 5012,
         "网络繁忙，请稍候重试"},
        {"UserIntf.registerByEmail", xmlReply("<r><errno>5012</errno><errmsg>server says busy</errmsg></r>"),
         5012, "server says busy"},
        {"UserIntf.login", xmlReply("<r><errno>5001</errno><errmsg>wrong password</errmsg></r>"), 5001,
         "wrong password"},
        {"UserIntf.login", xmlReply(""), kResultRequestNotBuilt, accountText("KLOruID_Code_Err")},
        {"UserIntf.login", xmlReply("<html><body>oops"), XML_ERR_TAG_NOT_FINISHED, ""},
        {"UserIntf.login", withCookie(""), kResultRequestNotBuilt, accountText("KLOruID_Code_Err")},
        {"UserIntf.login", withCookie("a=b, Q=q5; T=t5"), kResultRequestNotBuilt,
         accountText("KLOruID_Code_Err")},
    };
    // Results pile up over the whole loop, so n is both the total to wait for and the one-based
    // case number printed on a failure.
    std::size_t n = 0;
    for (auto& c : cases) {
        // The reply is set for one method, so it has to match the call made just below or the
        // service would answer in its normal way.
        accounts->setNextReply(c.method, c.reply);
        if (std::string(c.method) == "UserIntf.login")
            client()->loginWithUserName("u", passwordMD5, "");
        else
            client()->registerWithEmail("e@x", passwordMD5, "");
        ASSERT_TRUE(waitForResults(++n)) << c.method;
        EXPECT_EQ(recorder->results.back().resultNo, c.resultNo) << n;
        EXPECT_EQ(recorder->results.back().errorMsg, c.message) << n;
        EXPECT_FALSE(client()->isLogin());
    }
}

TEST_F(LoginFlowTest, RegistrationAndItsCaptchaGoToTheRegistrationHost) {
    fakes::FakeHTTPServer registration;
    // Any method other than the captcha request is answered as a successful registration, so the
    // exact request has to be checked afterwards from the recorded target.
    registration.setDefaultHandler([](const fakes::HTTPRequest& request) {
        if (request.queryValue("method") == "UserIntf.getCaptcha") {
            fakes::HTTPResponse reply;
            reply.headers = {{"Content-Type", "image/png"}, {"Sc", "reg-sc"}};
            reply.body = "captcha bytes";
            return reply;
        }
        return fakes::HTTPResponse::text(
            200, "<r><errno>0</errno><user><qid>77</qid><head_pic>http://h/p.png</head_pic></user></r>");
    });
    platform::UserDefaults::standardUserDefaults()->setString(registration.url("/intf.php?"),
                                                              kAccountRegisterServiceURLKey);
    // The 2 ties the captcha to registration: it is fetched from the registration host, and the
    // reg-sc in its Sc header is what the registration later sends as sc.
    ASSERT_TRUE(client()->getCaptchaFromAction(2));
    ASSERT_TRUE(waitForResults(1));
    EXPECT_EQ(client()->sc(), "reg-sc");
    ASSERT_TRUE(client()->registerWithEmail("new@ab.com", passwordMD5, "c0de"));
    ASSERT_TRUE(waitForResults(2));
    EXPECT_EQ(recorder->results[1].type, KestoServicesManager::kActionRegister);
    EXPECT_EQ(recorder->results[1].resultNo, 0);
    auto sent = registration.requests().at(1);
    ServiceQuery query{{"fields", "qid,username,loginemail,head_pic"},
                       {"from", "Rivuzad"},
                       {"head_type", "b"},
                       {"is_keep_alive", "1"},
                       {"loginemail", "new@ab.com"},
                       {"method", "UserIntf.registerByEmail"},
                       {"password", passwordMD5},
                       {"sc", "reg-sc"},
                       {"uc", "c0de"},
                       {"v", "1.0"}};
    // The signature is computed over the query without sig and then appended last. Comparing the
    // whole target also fixes the order of the parameters and the single question mark.
    EXPECT_EQ(sent.target, "/intf.php?" + joinQuery(query) + "&sig=" + signatureForQuery(query));
    // Zero requests at the account service prove that the captcha, too, went to the other host.
    EXPECT_EQ(accounts->http().requestCount(), 0u);
    // Registration fills the account but does not sign in.
    EXPECT_FALSE(client()->isLogin());
    auto account = client()->currentAccount();
    EXPECT_EQ(account->userName, "new@ab.com");
    EXPECT_EQ(account->email, "new@ab.com");
    EXPECT_EQ(account->qid, "77");
    EXPECT_EQ(account->avatarUrl, "http://h/p.png");
    registration.stop();
}

TEST_F(LoginFlowTest, ALogInWhileSignedInKeepsTheStateUntilItsReply) {
    signIn("u");
    accounts->setNextReply(
        "UserIntf.login",
        fakes::HTTPResponse::text(200, "<r><errno>5001</errno><errmsg>wrong password</errmsg></r>"));
    ASSERT_TRUE(client()->loginWithUserName("other", passwordMD5, ""));
    // The new name is in the account as soon as the call returns, while isLogin still speaks for
    // the earlier session. Code that reads both in between sees "other" as signed in.
    EXPECT_EQ(client()->currentAccount()->userName, "other");
    EXPECT_TRUE(client()->isLogin());
    ASSERT_TRUE(waitForResults(2));
    EXPECT_EQ(recorder->results[1].resultNo, 5001);
    // A refused log-in ends the earlier session too; the client does not fall back to "u".
    EXPECT_FALSE(client()->isLogin());
}

TEST_F(LoginFlowTest, AvatarUploadSendsTheFormTheServiceExpects) {
    signIn("u");
    auto image = png(4);
    ASSERT_TRUE(client()->uploadAvatarWithImage(image));
    ASSERT_TRUE(waitForResults(2));
    EXPECT_EQ(recorder->results[1].type, KestoServicesManager::kActionUploadAvatar);
    ASSERT_EQ(recorder->results[1].resultNo, 0);
    auto request = accounts->http().lastRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(request->header("Set-Cookie"), client()->currentAccount()->loginCookies);
    auto parts = fakes::parseMultipart(*request);
    std::vector<std::string> names;
    for (const auto& p : parts) names.push_back(p.name);
    // The signature follows the text fields and precedes the file, so the image is the last part
    // of the form.
    EXPECT_EQ(names, (std::vector<std::string>{"from", "head_type", "method", "v", "sig", "head_shot"}));
    const auto* file = fakes::findPart(parts, "head_shot");
    // The file name and type are constants and do not follow the image: the bytes sent here are
    // PNG, and they reach the service unchanged.
    EXPECT_EQ(file->fileName, "test.jpg");
    EXPECT_EQ(file->contentType, "image/jpeg");
    EXPECT_EQ(accounts->avatar(qid), image);
    EXPECT_EQ(client()->getAvatarPic(), image);
    // After an upload the account points at the service's address for this qid, so the avatar can
    // be fetched again later.
    EXPECT_EQ(client()->currentAccount()->avatarUrl, accounts->http().url("/avatar/" + qid + ".png"));
    // Refused without an image.
    EXPECT_FALSE(client()->uploadAvatarWithImage(platform::Data()));
}

TEST_F(LoginFlowTest, LogoutDeliversAndForgetsTheAccount) {
    // Not signed in: nothing changes and nothing is posted.
    int notes = 0;
    platform::NotificationCenter::defaultCenter()->addObserver(
        KSAccountCenterLoginStateChangedNotification, nullptr,
        [&](const platform::Notification&) { ++notes; }, this);
    EXPECT_TRUE(client()->logout());
    EXPECT_EQ(notes, 0);
    EXPECT_TRUE(recorder->results.empty());
    signIn("u");
    // The sign-in posts the first notice. The count of 2 further down therefore leaves exactly one
    // for the log-out.
    ASSERT_EQ(notes, 1);
    // Subscribers hear the log-out while the account is still signed in.
    bool signedInWhileHeard = false;
    // The hook runs inside logout itself, which is why the result can be checked right after the
    // call without waiting. A subscriber can still read the account at that moment; once logout
    // returns, it is gone.
    recorder->onResult = [&](const ResultData&) { signedInWhileHeard = client()->isLogin(); };
    EXPECT_TRUE(client()->logout());
    EXPECT_TRUE(signedInWhileHeard);
    ASSERT_EQ(recorder->results.size(), 2u);
    EXPECT_EQ(recorder->results[1].type, KestoServicesManager::kActionLogout);
    // The action field is a set of bits and may hold others, so it is masked, whereas type is
    // compared as a whole.
    EXPECT_EQ(recorder->results[1].action & KestoServicesManager::kActionLogout,
              KestoServicesManager::kActionLogout);
    EXPECT_EQ(notes, 2);
    EXPECT_FALSE(client()->isLogin());
    EXPECT_FALSE(client()->currentAccount());
    EXPECT_EQ(client()->actionType(), 0);
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

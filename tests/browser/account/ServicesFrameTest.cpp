// The client frame: one request per kind in flight, the shared 30-second time-out, delivery to every
// subscriber present when delivery began, cancel, request failures, and reports the client makes itself.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "browser/account/AccountActions.h"
#include "platform/foundation/URLConnection.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/browser/account/AccountFixture.h"

using namespace browser;
using account_test::AccountFixture;
using account_test::Recorder;

class ServicesFrameTest : public AccountFixture {
protected:
    // A service that holds every reply for `seconds` of real time.
    void useSlowService(double seconds) {
        slow = std::make_unique<fakes::FakeHTTPServer>();
        slow->setDefaultHandler([seconds](const fakes::HTTPRequest&) {
            auto reply = fakes::HTTPResponse::text(200, "<r><errno>0</errno></r>");
            reply.delay = seconds;
            return reply;
        });
        auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->setString(slow->url("/intf.php?"), kAccountLoginServiceURLKey);
        defaults->setString(slow->url("/intf.php?"), kAccountRegisterServiceURLKey);
    }
    void TearDown() override {
        if (slow) slow->stop();
        AccountFixture::TearDown();
    }
    std::unique_ptr<fakes::FakeHTTPServer> slow;
};

TEST_F(ServicesFrameTest, OneKindTwiceSendsOneRequest) {
    accounts->addUser("u", passwordMD5);
    EXPECT_TRUE(client()->loginWithUserName("u", passwordMD5, ""));
    EXPECT_TRUE(client()->loginWithUserName("u", passwordMD5, ""));
    ASSERT_TRUE(waitForResults(1));
    // The service's requests only: the signed-in user's avatar is fetched from the same server.
    EXPECT_EQ(accounts->http().requestCount("/intf.php"), 1u);
    EXPECT_EQ(recorder->results[0].resultNo, 0);
    EXPECT_EQ(recorder->results[0].type, KestoServicesManager::kActionLogin);
    // The bit is still set while subscribers hear the result, and clear afterwards.
    EXPECT_EQ(recorder->results[0].action & KestoServicesManager::kActionLogin,
              KestoServicesManager::kActionLogin);
    EXPECT_EQ(client()->actionType() & KestoServicesManager::kActionLogin, 0);
    // Empty inputs start nothing.
    EXPECT_FALSE(client()->loginWithUserName("", passwordMD5, ""));
    EXPECT_FALSE(client()->loginWithUserName("u", "", ""));
}

TEST_F(ServicesFrameTest, TwoKindsUnansweredTimeOutTogether) {
    useSlowService(60);
    ASSERT_TRUE(client()->loginWithUserName("u", passwordMD5, ""));
    ASSERT_TRUE(runUntil([&] { return slow->requestCount() >= 1; }));
    advance(20);
    ASSERT_TRUE(client()->registerWithEmail("e@x", passwordMD5, ""));
    ASSERT_TRUE(runUntil([&] { return slow->requestCount() >= 2; }));
    // 30 seconds after the later start, not the first.
    advance(29.9);
    EXPECT_TRUE(recorder->results.empty());
    advance(0.2);
    ASSERT_EQ(recorder->results.size(), 1u);
    EXPECT_EQ(recorder->results[0].resultNo, kResultTimeOut);
    EXPECT_EQ(recorder->results[0].type,
              KestoServicesManager::kActionLogin | KestoServicesManager::kActionRegister);
    EXPECT_TRUE(recorder->results[0].transport);
    EXPECT_EQ(client()->actionType(), 0);
    EXPECT_FALSE(client()->isLogin());
}

// The time-out lets the running actions go, and with them their requests: a log-in reply the service sends
// afterwards signs nobody in.
TEST_F(ServicesFrameTest, AReplyAfterTheTimeOutReachesNobody) {
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false, answered = false;
        void release() {
            std::lock_guard lock(mutex);
            open = true;
            opened.notify_all();
        }
        bool hasAnswered() {
            std::lock_guard lock(mutex);
            return answered;
        }
    };
    auto gate = std::make_shared<Gate>();
    struct ReleaseOnExit {
        std::shared_ptr<Gate> gate;
        ~ReleaseOnExit() { gate->release(); }
    } releaseOnExit{gate};
    fakes::FakeHTTPServer held;
    held.setDefaultHandler([gate](const fakes::HTTPRequest& request) {
        if (request.queryValue("method") == "UserIntf.getCaptcha") {
            fakes::HTTPResponse reply;
            reply.headers = {{"Sc", "sc-late"}};
            reply.body = "image";
            return reply;
        }
        std::unique_lock lock(gate->mutex);
        gate->opened.wait(lock, [&] { return gate->open; });
        gate->answered = true;
        auto reply = fakes::HTTPResponse::text(
            200, "<r><errno>0</errno><user><qid>9</qid><head_pic></head_pic></user></r>");
        reply.headers.emplace_back("Set-Cookie", "Q=q9y; path=/, T=t9x; path=/");
        return reply;
    });
    platform::UserDefaults::standardUserDefaults()->setString(held.url("/intf.php?"),
                                                              kAccountLoginServiceURLKey);
    ASSERT_TRUE(client()->loginWithUserName("u", passwordMD5, ""));
    ASSERT_TRUE(runUntil([&] { return held.requestCount() >= 1; }));
    advance(30.1);
    ASSERT_EQ(recorder->results.size(), 1u);
    EXPECT_EQ(recorder->results[0].resultNo, kResultTimeOut);
    gate->release();
    ASSERT_TRUE(runUntil([&] { return gate->hasAnswered(); }));
    // The log-in reply was sent before this request: its result comes after what that reply could cause.
    ASSERT_TRUE(client()->getCaptchaFromAction(1));
    ASSERT_TRUE(waitForResults(2));
    EXPECT_EQ(recorder->results.size(), 2u);
    EXPECT_EQ(recorder->results[1].type, KestoServicesManager::kActionGetCaptcha);
    EXPECT_FALSE(client()->isLogin());
    held.stop();
}

TEST_F(ServicesFrameTest, EveryoneSubscribedWhenDeliveryBeganHearsTheResult) {
    auto first = std::make_shared<Recorder>();
    auto last = std::make_shared<Recorder>();
    client()->deSubscribe(recorder.get());
    client()->subscribe(first);
    client()->subscribe(first);
    client()->subscribe(last);
    // The first unsubscribes both itself and the last while hearing the result.
    first->onResult = [&](const ResultData&) {
        client()->deSubscribe(first.get());
        client()->deSubscribe(last.get());
    };
    accounts->addUser("u", passwordMD5);
    client()->loginWithUserName("u", passwordMD5, "");
    ASSERT_TRUE(runUntil([&] { return !last->results.empty(); }));
    EXPECT_EQ(first->results.size(), 1u);
    EXPECT_EQ(last->results.size(), 1u);
    EXPECT_EQ(client()->subscriberCount(), 0u);
}

TEST_F(ServicesFrameTest, CancelClearsTheBitsAndTheReplyIsStillHandled) {
    accounts->addUser("u", passwordMD5);
    accounts->http().route("/intf.php", [&](const fakes::HTTPRequest&) {
        auto reply = fakes::HTTPResponse::text(
            200, "<r><errno>0</errno><user><qid>9</qid><head_pic></head_pic></user></r>");
        reply.headers.emplace_back("Set-Cookie", "Q=q9y; path=/, T=t9x; path=/");
        reply.delay = 0.3;
        return reply;
    });
    client()->loginWithUserName("u", passwordMD5, "");
    ASSERT_TRUE(runUntil([&] { return accounts->http().requestCount() >= 1; }));
    client()->cancel();
    EXPECT_EQ(client()->actionType(), 0);
    // The cancel stopped the time-out too: nothing times out while the reply is on its way.
    advance(31);
    ASSERT_TRUE(waitForResults(1));
    EXPECT_EQ(recorder->results.size(), 1u);
    EXPECT_EQ(recorder->results[0].resultNo, 0);
    EXPECT_TRUE(client()->isLogin());
    EXPECT_EQ(client()->currentAccount()->TQValue, "T=t9x\nQ=q9y");
}

// The log-out's own delivery stops the time-out, not one a subscriber starts while hearing it.
TEST_F(ServicesFrameTest, AnActionStartedWhileTheLogOutIsHeardStillTimesOut) {
    signIn("u");
    useSlowService(60);
    recorder->onResult = [](const ResultData& result) {
        if (result.type == KestoServicesManager::kActionLogout) client()->getCaptchaFromAction(1);
    };
    ASSERT_TRUE(client()->logout());
    ASSERT_TRUE(runUntil([&] { return slow->requestCount() >= 1; }));
    ASSERT_EQ(recorder->results.size(), 2u);
    advance(30.1);
    ASSERT_EQ(recorder->results.size(), 3u);
    EXPECT_EQ(recorder->results[2].resultNo, kResultTimeOut);
    EXPECT_TRUE(recorder->results[2].transport);
}

TEST_F(ServicesFrameTest, ARequestFailureClearsEveryBit) {
    useSlowService(60);
    ASSERT_TRUE(client()->registerWithEmail("e@x", passwordMD5, ""));
    // The log-in host is a closed port: the connection fails.
    platform::UserDefaults::standardUserDefaults()->setString("http://127.0.0.1:9/intf.php?",
                                                              kAccountLoginServiceURLKey);
    ASSERT_TRUE(client()->getCaptchaFromAction(1));
    ASSERT_TRUE(waitForResults(1));
    EXPECT_EQ(recorder->results[0].resultNo, kResultConnectFailed);
    EXPECT_TRUE(recorder->results[0].transport);
    EXPECT_EQ(recorder->results[0].type,
              KestoServicesManager::kActionRegister | KestoServicesManager::kActionGetCaptcha);
    EXPECT_EQ(recorder->results[0].errorMsg, accountText("KLErrorMsg_Connect"));
    EXPECT_EQ(client()->actionType(), 0);
    // No time-out follows the failure.
    advance(31);
    EXPECT_EQ(recorder->results.size(), 1u);
}

TEST_F(ServicesFrameTest, FailureKindsOfURLLoadingErrors) {
    struct Case {
        int code, kind;
    } cases[] = {{-1003, 1}, {-1004, 1}, {-1009, 1}, {-1001, 2}, {-1012, 3}, {-1005, -1005}};
    for (auto c : cases) EXPECT_EQ(WebServicesAction::failureKindForErrorCode(c.code), c.kind) << c.code;
}

TEST_F(ServicesFrameTest, AnAuthenticationStatusIsAFailureOfKindThree) {
    accounts->http().route("/intf.php", fakes::HTTPResponse::text(401, "no"));
    client()->getCaptchaFromAction(1);
    ASSERT_TRUE(waitForResults(1));
    EXPECT_EQ(recorder->results[0].resultNo, kResultAuthenticationFailed);
    EXPECT_EQ(client()->actionType(), 0);
}

namespace {
// Records what an action reports to its delegate.
class ActionRecorder : public ActionCompleted {
public:
    void actionFinishedWithResultData(const std::shared_ptr<ResultData>& result) override {
        finished.push_back(result ? result->resultNo : -1);
    }
    void reportRequestFailedWithError(int code) override { failed.push_back(code); }
    std::vector<int> finished, failed;
};

// An action whose request cannot be built.
class UnbuildableAction : public WebServicesAction {
public:
    using WebServicesAction::WebServicesAction;
    const char* className() const override { return "UnbuildableAction"; }

protected:
    void parseResponse(const ServiceReply&) override {}
};
}  // namespace

// A cancel before the action is handled stops nothing: the request still goes out and its reply is reported
// as cancelled; a request that cannot be built is still reported as such.
TEST_F(ServicesFrameTest, AnActionCancelledBeforeItIsHandledStillReports) {
    useSlowService(0);
    auto delegate = std::make_shared<ActionRecorder>();
    auto action = std::make_shared<ActionGetCaptcha>(delegate, 1);
    action->cancel();
    action->handleAction();
    ASSERT_TRUE(runUntil([&] { return !delegate->finished.empty(); }));
    EXPECT_EQ(slow->requestCount(), 1u);
    EXPECT_EQ(delegate->finished, std::vector<int>{kResultActionCancelled});

    auto unbuildable = std::make_shared<UnbuildableAction>(delegate);
    unbuildable->cancel();
    unbuildable->handleAction();
    ASSERT_TRUE(runUntil([&] { return delegate->finished.size() == 2; }));
    EXPECT_EQ(delegate->finished[1], kResultRequestNotBuilt);
}

TEST_F(ServicesFrameTest, ACancelledActionStopsItsRequestAndReports917OnlyIfTheClientStillCallsIt) {
    useSlowService(0.3);
    auto delegate = std::make_shared<ActionRecorder>();
    auto action = std::make_shared<ActionGetCaptcha>(delegate, 1);
    action->handleAction();
    ASSERT_TRUE(runUntil([&] { return slow->requestCount() >= 1; }));
    action->cancel();
    // The reply would have come after 0.3 seconds; the cancelled request reaches nobody.
    runUntil([] { return false; }, 0.8);
    EXPECT_TRUE(delegate->finished.empty());
    EXPECT_TRUE(delegate->failed.empty());

    // A completion the HTTP client still delivers is turned into the cancelled report, for either outcome.
    auto connection =
        platform::URLConnection::create(platform::URLRequest("http://127.0.0.1:9/"), action, false);
    action->connectionDidFinishLoading(*connection);
    platform::Error error;
    error.code = platform::URLErrorTimedOut;
    action->connectionDidFailWithError(*connection, error);
    EXPECT_EQ(delegate->finished, (std::vector<int>{kResultActionCancelled, kResultActionCancelled}));
    EXPECT_TRUE(delegate->failed.empty());
    EXPECT_EQ(action->result()->errorMsg, accountText("KLOruID_Action_Canceld"));
    EXPECT_EQ(action->result()->type, KestoServicesManager::kActionGetCaptcha);
}

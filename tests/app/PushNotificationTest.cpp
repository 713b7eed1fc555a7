// Push notifications of the application delegate: the device token's upload to a loopback push service,
// the launch payload's wait for the pages, and the action table for opened and active payloads.
#include <gtest/gtest.h>

#include <optional>

#include "app/LMAppDelegate.h"
#include "browser/shell/LMHelper.h"
#include "browser/shell/LMQueueServer.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/shell/RatingObject.h"
#include "browser/shell/UpdateServiceSettings.h"
#include "browser/tabs/LMWeb.h"
#include "browser/tabs/LMWebHost.h"
#include "platform/device/PushRegistry.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/fakes/FakeUpdateServer.h"
#include "tests/support/KesuTest.h"

using browser::LMAppDelegate;
using platform::Value;

namespace {

// launch() causes this token to be uploaded, because SetUp stores it in the defaults; the upload
// test expects it back in form field "a" and in the token file.
constexpr const char* kToken = "a1b2c3d4e5f60718";

class PushNotificationTest : public KesuTest {
protected:
    // The service address, token and programme consent are written to the defaults here, so they
    // are in place before launch() creates the delegate. A test that needs other values must set
    // them before it calls launch().
    void SetUp() override {
        KesuTest::SetUp();
        platform::WallClock::setTimeZone("Asia/Shanghai");
        platform::WallClock::setVirtualDate(platform::Date(1796781600.0));
        auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->setString(push.baseURL(), browser::kPushServiceURLKey);
        defaults->setString(kToken, platform::kPushDeviceTokenDefaultsKey);
        defaults->setBool(true, browser::kUserAgreeUserExperienceProgramKey);
        push.route("/apns/upload", [this](const fakes::HTTPRequest&) {
            // setReply() can swap the reply while the server is answering, so the copy is returned
            // while the lock is still held.
            std::lock_guard<std::mutex> lock(mutex);
            return reply;
        });
        pages.route("/page", fakes::HTTPResponse::text(200, "<html><body>pushed</body></html>", "text/html"));
    }

    void TearDown() override {
        // The application object is shared between tests, so the delegate is detached before the
        // base class tears down the rest.
        platform::Application::sharedApplication()->setDelegate(nullptr);
        KesuTest::TearDown();
    }

    // Passing false for agreed leaves the agreement key untouched instead of writing false, so the
    // start then stops at the agreement alert. The delegate is attached before launch(), the
    // normal-priority queue is drained if there is one, and advance(0) then runs without moving
    // the time forward.
    std::shared_ptr<LMAppDelegate> launch(const Value& options = Value(), bool agreed = true) {
        if (agreed) platform::UserDefaults::standardUserDefaults()->setBool(true, "kAgreementAlertShown");
        auto delegate = LMAppDelegate::create();
        auto app = platform::Application::sharedApplication();
        app->setDelegate(delegate);
        app->launch(options);
        if (auto queue = browser::LMQueueServer::sharedInstance()->operationQueueForPriority(
                browser::LMQueuePriorityNormal))
            queue->waitUntilAllOperationsAreFinished();
        advance(0);
        return delegate;
    }

    void setReply(fakes::HTTPResponse response) {
        std::lock_guard<std::mutex> lock(mutex);
        reply = std::move(response);
    }

    // A missing or unreadable file gives an empty Value, so a test fails on its expectations and
    // not on an empty optional.
    static Value tokenFile() {
        return platform::PropertyList::readDictionaryFile(LMAppDelegate::deviceTokenFilePath()).value_or(Value());
    }

    // Reads today's counter under "161": control 0 selects "00", which rises for opened payloads,
    // and any other value selects "01", which rises for active ones. Tests compare absolute
    // totals, so they rely on the counters starting at zero.
    static long long count(int control) {
        auto stats = browser::ModuleOperationStatistics::getInstance();
        return stats->rootStatisticsDict()[browser::ModuleOperationStatistics::todayKey()]["161"]
                                          [control == 0 ? "00" : "01"]["00"]
                                              .integerValue();
    }

    // Lets the network answer reach the main loop.
    void settle(double seconds = 0.3) { runUntil([] { return false; }, seconds); }

    // Guards reply, which the route handler reads and setReply() writes.
    std::mutex mutex;
    fakes::HTTPResponse reply = fakes::HTTPResponse::text(200, "OK");
    // The route handler captures this and uses mutex and reply. Members are destroyed in reverse
    // order, so both servers must stay declared after those two.
    fakes::FakeHTTPServer push;
    fakes::FakeHTTPServer pages;
};

// Pins the result for one fixed pair. The upload test computes its expected "c" with the same
// function, so it would not notice a change in the algorithm; this one does.
TEST_F(PushNotificationTest, CheckValueGolden) {
    EXPECT_EQ(LMAppDelegate::pushCheckValue("0123456789abcdef", "a1b2c3"), "75464a7");
}

TEST_F(PushNotificationTest, TheTokenIsUploadedUntilTheServiceAcceptsIt) {
    auto delegate = launch();
    ASSERT_TRUE(push.waitForRequestCount(1, 5));
    settle();
    fakes::HTTPRequest upload = *push.lastRequest();
    EXPECT_EQ(upload.method, "POST");
    EXPECT_EQ(upload.query, "product=lumorahd");
    // The form body has the same syntax as a query string, so it is put in the query field of a
    // copy and parsed with queryItems().
    fakes::HTTPRequest form = upload;
    form.query = upload.body;
    std::vector<std::string> names;
    for (const auto& [name, value] : form.queryItems()) names.push_back(name);
    // The vector comparison checks the order of the fields as well as their presence.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "d", "m", "n", "v", "p", "c"}));
    EXPECT_EQ(form.queryValue("a"), kToken);
    // The check value is recomputed from the "m" that was actually sent, together with the token.
    EXPECT_EQ(form.queryValue("c"), LMAppDelegate::pushCheckValue(*form.queryValue("m"), kToken));
    EXPECT_EQ(form.queryValue("n")->find(','), std::string::npos);
    EXPECT_EQ(tokenFile()["kDeviceToken"].stringValue(), kToken);
    EXPECT_TRUE(tokenFile()["kDeviceTokenEnabled"].boolValue());

    // Accepted: the same token is not sent again; a new one is.
    delegate->updateDeviceToken(kToken);
    settle();
    // The count is read only after settle(), because a wrongly repeated upload would arrive a
    // little later.
    EXPECT_EQ(push.requestCount(), 1u);

    fakes::HTTPResponse closed;
    closed.raw = std::string();
    struct Case {
        const char* name;
        fakes::HTTPResponse reply;
    };
    // The first case is a 200 answer whose body is not "OK", so the status alone does not count as
    // acceptance. The second is an upload that fails.
    const Case cases[] = {{"no", fakes::HTTPResponse::text(200, "no")}, {"failed upload", closed}};
    // Starts at 1 for the upload made at launch. Each case adds two, so the waits are for 2 and 3,
    // then 4 and 5.
    std::size_t sent = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setReply(c.reply);
        // Gives "ffn" and "fff", which differ from each other and from kToken, so the first call
        // in each case registers a new token.
        std::string token = std::string("ff") + c.name[0];
        delegate->updateDeviceToken(token);
        ASSERT_TRUE(push.waitForRequestCount(++sent, 5));
        settle();
        // The new token is stored even when it is refused; only the enabled flag shows that it
        // still has to be uploaded.
        EXPECT_EQ(tokenFile()["kDeviceToken"].stringValue(), token);
        EXPECT_FALSE(tokenFile()["kDeviceTokenEnabled"].boolValue());
        // Not accepted: the next registration uploads it again.
        delegate->updateDeviceToken(token);
        ASSERT_TRUE(push.waitForRequestCount(++sent, 5));
        settle();
    }
}

TEST_F(PushNotificationTest, TheLaunchPayloadWaitsForThePages) {
    // The "sk" text holds the action number, a bar and the argument: here action 3 with an
    // address.
    Value payload = Value::dictionary({{"aps", Value::dictionary({{"sk", "3|http://127.0.0.1/opened"}})}});
    auto app = platform::Application::sharedApplication();
    // A first start waits for the user's agreement before any page starts.
    launch(Value::dictionary({{platform::ApplicationLaunchOptionsRemoteNotificationKey, payload}}), false);
    // Time alone must not release the payload while the agreement alert is unanswered.
    advance(2);
    EXPECT_TRUE(app->openedURLs().empty());
    auto alerts = platform::AlertView::visibleAlerts();
    ASSERT_FALSE(alerts.empty());
    alerts.front()->delegate()->alertViewClickedButtonAtIndex(*alerts.front(), alerts.front()->cancelButtonIndex());
    // The steps since launch add up to 2.4 seconds here, 3.0 after the next one and 3.5 after the
    // last. The address must open between 3.0 and 3.5.
    advance(0.4);
    ASSERT_TRUE(browser::LMWebHost::sharedInstance()->applicationStarted());
    // The next look at the pages finds them started; the payload follows half a second after that look.
    advance(0.6);
    EXPECT_TRUE(app->openedURLs().empty());
    // The payload is counted when it is acted on, not when it arrives with the launch options.
    EXPECT_EQ(count(0), 0);
    advance(0.5);
    EXPECT_EQ(app->openedURLs(), std::vector<std::string>{"http://127.0.0.1/opened"});
    EXPECT_EQ(count(0), 1);
}

TEST_F(PushNotificationTest, TheActionTable) {
    auto delegate = launch();
    auto app = platform::Application::sharedApplication();
    auto host = browser::LMWebHost::sharedInstance();
    fakes::FakeUpdateServer updates(browser::UpdateServiceSettings::kDefaultSigningText,
                                    browser::UpdateServiceSettings::kDefaultSigningSuffix);
    // The server follows the test's virtual clock, converted from seconds to milliseconds, so both
    // sides agree on the time.
    updates.setClock([] { return platform::WallClock::now().timeIntervalSince1970() * 1000; });
    platform::UserDefaults::standardUserDefaults()->setString(updates.baseURL(), browser::kUpdateServerURLKey);
    auto payload = [](const std::string& sk) { return Value::dictionary({{"aps", Value::dictionary({{"sk", sk}})}}); };
    // The version is read at run time so that the equal and newer cases hold for any release.
    int version = browser::LMHelper::sharedInstance()->bundleVersionNumber();

    // Opened: 1 opens the store page only for a newer version.
    delegate->doAfterParseUserInfoForInactive(payload("1|" + std::to_string(version)));
    EXPECT_TRUE(app->openedURLs().empty());
    delegate->doAfterParseUserInfoForInactive(payload("1|" + std::to_string(version + 1)));
    EXPECT_EQ(app->openedURLs().size(), 1u);
    // 3 opens the address with the system; an action without its argument only counts.
    delegate->doAfterParseUserInfoForInactive(payload("3|http://127.0.0.1/three"));
    // With no bar and no argument nothing opens, and the unknown action 9 below opens nothing
    // either, so the total stays at 2: the store page and "/three".
    delegate->doAfterParseUserInfoForInactive(payload("3"));
    delegate->doAfterParseUserInfoForInactive(payload("9|x"));
    EXPECT_EQ(app->openedURLs().back(), "http://127.0.0.1/three");
    EXPECT_EQ(app->openedURLs().size(), 2u);
    // 2 loads into the visible blank page, else into a new page.
    ASSERT_TRUE(host->visibleWeb() && host->visibleWeb()->isBlank());
    std::size_t webs = host->webs().size();
    delegate->doAfterParseUserInfoForInactive(payload("2|" + pages.url("/page")));
    EXPECT_EQ(host->webs().size(), webs);
    ASSERT_TRUE(runUntil([&] { return pages.requestCount("/page") >= 1; }, 10));
    // The page must stop being blank before the next payload, or that payload would reuse it and
    // the count of pages would not grow.
    runUntil([&] { return !host->visibleWeb()->isBlank(); }, 5);
    delegate->doAfterParseUserInfoForInactive(payload("2|" + pages.url("/page")));
    EXPECT_EQ(host->webs().size(), webs + 1);
    // 4 shows the message.
    delegate->doAfterParseUserInfoForInactive(payload("4|hello"));
    auto alerts = platform::AlertView::visibleAlerts();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back()->message(), "hello");
    // All eight opened payloads count: two with action 1, two with 3, one with 9, two with 2 and
    // one with 4. The ones that opened nothing are included.
    EXPECT_EQ(count(0), 8);

    // Active: 1 runs a forced upgrade check on the main thread, 4 shows the message, 2 and 3 nothing.
    std::size_t alertCount = platform::AlertView::visibleAlerts().size();
    delegate->doAfterParseUserInfoForActive(payload("2|" + pages.url("/page")));
    delegate->doAfterParseUserInfoForActive(payload("3|http://127.0.0.1/three"));
    EXPECT_EQ(host->webs().size(), webs + 1);
    EXPECT_EQ(app->openedURLs().size(), 2u);
    // The check is made before the call returns, with the main loop held meanwhile.
    delegate->doAfterParseUserInfoForActive(payload("1|99"));
    // There is no settle() before this check, so it fails if the request is put off until after
    // the call.
    EXPECT_EQ(updates.http().requestCount(), 1u);
    delegate->doAfterParseUserInfoForActive(payload("4|again"));
    EXPECT_EQ(platform::AlertView::visibleAlerts().size(), alertCount + 1);
    // Actions 2, 3, 1 and 4 are each counted once, although 2 and 3 did nothing visible.
    EXPECT_EQ(count(1), 4);

    // In the background nothing happens.
    app->enterBackground();
    // Delivery goes through the registry instead of a direct call, so the delegate's own handling
    // of the application state is tested.
    platform::PushRegistry::deliverRemoteNotification(payload("4|later"));
    advance(0);
    EXPECT_EQ(platform::AlertView::visibleAlerts().size(), alertCount + 1);
    EXPECT_EQ(count(1), 4);
}

// The rating page opens with the system only when both its address and the store id are given.
TEST_F(PushNotificationTest, RatingNeedsTheAddressAndTheStoreId) {
    struct Case {
        // An optional keeps a missing address apart from an empty one; neither may open anything.
        std::optional<std::string> url;
        std::optional<std::int64_t> appID;
        bool opens;
    };
    const Case cases[] = {{"http://127.0.0.1/rate", 42, true},
                          {std::nullopt, 42, false},
                          {"", 42, false},
                          {"http://127.0.0.1/rate", std::nullopt, false}};
    auto app = platform::Application::sharedApplication();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.value_or("(none)"));
        // The list of opened addresses grows across cases, so each case is measured against its
        // own starting size.
        std::size_t before = app->openedURLs().size();
        browser::RatingObject::rateApp(c.url, c.appID);
        // Asserted because the next check calls back(), which needs a non-empty list.
        ASSERT_EQ(app->openedURLs().size(), before + (c.opens ? 1 : 0));
        if (c.opens) {
            EXPECT_EQ(app->openedURLs().back(), *c.url);
        }
    }
    // A different address is used so that the check cannot pass on the entry left by the first
    // case.
    browser::ApplicationRating::rateApp(std::string("http://127.0.0.1/rate2"), 7);
    EXPECT_EQ(app->openedURLs().back(), "http://127.0.0.1/rate2");
}

}  // namespace

// The new-post poller against the loopback service on the virtual clock.
#include <gtest/gtest.h>

#include "browser/microblog/MicroblogSettings.h"
#include "browser/microblog/WeiboNewMessageGetter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WallClock.h"
#include "tests/fakes/FakeMicroblogService.h"
#include "tests/support/KesuTest.h"

using namespace browser;

namespace {

// Keeps the reported counts in order, so a test can check both how many answers came in and what
// each one said.
struct Counts : WeiboNewMessageGetterDelegate {
    void WeiboNewMessageGetterCount(WeiboNewMessageGetter&, int count) override { counts.push_back(count); }
    std::vector<int> counts;
};

// Gives each test a new poller aimed at the loopback service, with a token stored. Tests fill in
// type, uid and since_id before start(), because start() sends the first poll itself instead of
// waiting for a tick.
class WeiboNewMessageGetterTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->setString(fake.apiBase(), microblog::MicroblogSettings::kAPIBaseKey);
        defaults->setString("token", microblog::SinaWeiBoAccessToken);
        getter = WeiboNewMessageGetter::create();
        getter->setDelegate(counts);
    }
    void TearDown() override {
        // The status is shared by the whole process. Restoring it here keeps a test that ended
        // while offline from affecting the next one.
        platform::Reachability::setNetworkStatus(platform::ReachableViaWiFi);
        // Needs a poller to be present, so a test that gives its own away has to put another in
        // place before it ends.
        getter->stop();
        getter.reset();
        KesuTest::TearDown();
    }
    std::size_t polls(const std::string& path) const { return fake.requestsFor(path).size(); }
    // Moves the clock one interval on and waits for that tick's answer (or a short while when none is due).
    void tick(std::size_t expectedCounts) {
        advance(WeiboNewMessageGetter::kPollInterval);
        // expectedCounts is the total since the test began, not the increase: after one answer,
        // tick(2) waits for the second.
        runUntil([&] { return counts->counts.size() >= expectedCounts; }, expectedCounts ? 15 : 0.2);
    }

    fakes::FakeMicroblogService fake;
    std::shared_ptr<Counts> counts = std::make_shared<Counts>();
    std::shared_ptr<WeiboNewMessageGetter> getter;
};

TEST_F(WeiboNewMessageGetterTest, AUserPollerCountsNewPostsOncePerMinute) {
    fake.setTimeline("statuses/user_timeline.json", {100, 101});
    getter->type = 106;
    getter->uid = "7";
    getter->since_id = "101";
    getter->start();
    getter->start();
    ASSERT_TRUE(runUntil([&] { return counts->counts.size() == 1; }));
    // The newest post, 101, equals since_id, so nothing is new; the answer is still reported, as
    // 0.
    EXPECT_EQ(counts->counts, std::vector<int>{0});
    EXPECT_EQ(polls("statuses/user_timeline.json"), 1u) << "a second start neither polls nor adds a timer";
    const auto sent = fake.requestsFor("statuses/user_timeline.json")[0];
    EXPECT_EQ(sent.queryValue("uid"), "7");
    EXPECT_EQ(sent.queryValue("since_id"), "101");
    EXPECT_EQ(sent.queryValue("count"), "1");

    fake.setTimeline("statuses/user_timeline.json", {100, 101, 102});
    tick(2);
    // Post 102 is the only one above since_id 101, hence 1.
    EXPECT_EQ(counts->counts, (std::vector<int>{0, 1}));
    EXPECT_EQ(polls("statuses/user_timeline.json"), 2u);

    // Without a network the tick is skipped; the next one asks again.
    platform::Reachability::setNetworkStatus(platform::NotReachable);
    tick(0);
    EXPECT_EQ(polls("statuses/user_timeline.json"), 2u);
    platform::Reachability::setNetworkStatus(platform::ReachableViaWiFi);
    // Only two answers have arrived so far, since the offline tick sent nothing; this one brings
    // the third.
    tick(3);
    EXPECT_EQ(polls("statuses/user_timeline.json"), 3u);

    // A null delegate stops the timer.
    getter->setDelegate({});
    EXPECT_FALSE(getter->isStarted());
    tick(0);
    EXPECT_EQ(polls("statuses/user_timeline.json"), 3u);
}

TEST_F(WeiboNewMessageGetterTest, HomePollerCountsUpToFiftyAndUnusableSettingsSendNothing) {
    std::vector<long long> ids;
    for (long long id = 1; id <= 80; ++id) ids.push_back(id);
    fake.setTimeline("statuses/friends_timeline.json", ids);
    getter->type = 105;
    // Posts 21 to 80 are newer, which makes 60, but the reported count stops at 50.
    getter->since_id = "20";
    getter->start();
    ASSERT_TRUE(runUntil([&] { return counts->counts.size() == 1; }));
    EXPECT_EQ(counts->counts, std::vector<int>{50});
    // Needed before the table: start() on a running poller does nothing, so the rows would
    // otherwise not begin with a fresh start.
    getter->stop();

    struct Case {
        const char* name;
        int type;
        const char* since;
        const char* uid;
    };
    const Case cases[] = {
        {"own posts are never polled", 101, "20", "7"},
        {"since id 0", 105, "0", ""},
        {"no since id", 100, "", ""},
        {"user poller without a user", 104, "20", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counts requests on all paths, so a poll sent to an unexpected endpoint is noticed too.
        const std::size_t before = fake.requests().size();
        getter->type = c.type;
        getter->since_id = c.since;
        getter->uid = c.uid;
        getter->start();
        tick(0);
        // Unusable settings hold back the request, not the timer: the poller still counts as
        // started.
        EXPECT_TRUE(getter->isStarted());
        EXPECT_EQ(fake.requests().size(), before);
        getter->stop();
    }
}

TEST_F(WeiboNewMessageGetterTest, APollInFlightKeepsThePollerAliveUntilItsAnswer) {
    auto slow =
        fakes::HTTPResponse::text(200, "{\"statuses\":[" + fakes::FakeMicroblogService::postJSON(9) + "]}");
    // The delay keeps the answer outstanding while the poller is stopped and the fixture's
    // reference is dropped.
    slow.delay = 0.3;
    fake.setReply("statuses/user_timeline.json", slow);
    getter->type = 104;
    getter->uid = "7";
    getter->since_id = "5";
    getter->start();
    getter->stop();
    std::weak_ptr<WeiboNewMessageGetter> weak = getter;
    getter.reset();
    // The fixture has given up its pointer, so what keeps the poller alive now is the poll in
    // flight.
    EXPECT_FALSE(weak.expired());
    ASSERT_TRUE(runUntil([&] { return !counts->counts.empty(); }));
    // stop() does not discard a poll already sent: post 9 is newer than since_id 5, so 1 is still
    // reported.
    EXPECT_EQ(counts->counts, std::vector<int>{1});
    // The count can be reported a moment before the last reference goes, so the release gets its
    // own wait.
    runUntil([&] { return weak.expired(); }, 2);
    EXPECT_TRUE(weak.expired());
    // TearDown calls stop() through this pointer, so it must not be left null.
    getter = WeiboNewMessageGetter::create();
}

}  // namespace

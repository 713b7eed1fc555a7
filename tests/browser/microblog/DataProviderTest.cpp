// The data provider against the loopback service and the real timeline cache in reader.sqlite.
#include <gtest/gtest.h>

#include "browser/microblog/DataProvider.h"
#include "browser/microblog/DataProviderManager.h"
#include "browser/microblog/MicroblogSettings.h"
#include "browser/microblog/SinaWeiboRequestCancel.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "tests/fakes/FakeMicroblogService.h"
#include "tests/support/KesuTest.h"

using namespace microblog;

namespace {

// Sorts what the provider reports so that tests can wait on it: post lists go to pages, and every
// other result type only raises others.
struct Recorder : DataProviderDelegate {
    void dataProviderDidReceiveData(DataProvider&, const DataProviderResult& data) override {
        if (auto posts = std::get_if<WeiboMessageList>(&data)) {
            pages.push_back(*posts);
        } else {
            ++others;
        }
    }
    void dataProviderDidFailWithError(DataProvider&, const std::string& text) override {
        failures.push_back(text);
    }
    bool respondsToDataProviderDidFavoriterWithInfo() const override { return true; }
    void dataProviderDidFavoriterWithInfo(DataProvider&, const std::shared_ptr<WeiboResponse>& info,
                                          bool create) override {
        // An answer that comes without a response object is recorded as unsuccessful instead of
        // being dereferenced.
        favourites.emplace_back(info ? info->isSuccessed : false, create);
    }
    std::vector<WeiboMessageList> pages;
    std::vector<std::string> failures;
    std::vector<std::pair<bool, bool>> favourites;
    int others = 0;
};

// Ascending run of post ids: ids(1001, 50) gives 1001 to 1050.
std::vector<long long> ids(long long first, int count) {
    std::vector<long long> list;
    for (int i = 0; i < count; ++i) list.push_back(first + i);
    return list;
}

// Builds a service answer by hand, newest post first: statuses(100, 3) lists 102, 101, 100. With
// wrapped set, each post sits inside a "status" object, the shape the favourites list is given
// here.
std::string statuses(long long first, int count, const char* key = "statuses", bool wrapped = false) {
    std::string body = std::string("{\"") + key + "\":[";
    for (int i = 0; i < count; ++i) {
        // The comma goes before each post but the first, so a count of zero or one still gives
        // valid JSON.
        if (i) body += ",";
        const std::string post = fakes::FakeMicroblogService::postJSON(first + count - 1 - i);
        body += wrapped ? "{\"status\":" + post + "}" : post;
    }
    return body + "]}";
}

// Posts for seeding the cache, in the same newest-first order: cachedPosts(1, 5) runs from 5 down
// to 1. Only the id and the text are set.
WeiboMessageList cachedPosts(long long first, int count) {
    WeiboMessageList list;
    for (int i = 0; i < count; ++i) {
        auto m = std::make_shared<WeiboMessage>();
        m->weibo_id = std::to_string(first + count - 1 - i);
        m->setText("cached");
        list.push_back(m);
    }
    return list;
}

// Taps the middle of the view through its window, converting the point from the view's own
// coordinates to the window's. The view must already be in a window, because the pointer is used
// unchecked.
void press(const platform::View& v) { v.window()->tap(v.convertPointToView(v.bounds().center(), nullptr)); }

// Gives an empty string for an empty list or a post without an id, so a comparison fails in the
// test instead of crashing it.
std::string firstId(const WeiboMessageList& posts) {
    return posts.empty() ? "" : posts.front()->weibo_id.value_or("");
}

class DataProviderTest : public KesuTest {
protected:
    // The settings are written before the provider exists, so it starts with the loopback address
    // and a signed-in account whatever it reads first.
    void SetUp() override {
        KesuTest::SetUp();
        auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->setString(fake.apiBase(), MicroblogSettings::kAPIBaseKey);
        defaults->setString("token", SinaWeiBoAccessToken);
        // One hour ahead is ample: the longest test here moves the clock by about a minute, so the
        // token does not expire midway.
        defaults->setObject(platform::WallClock::now().dateByAddingTimeInterval(3600), SinaExpireDate);
        defaults->setString("42", SinaWeiboUserId);
        provider = DataProvider::create();
        provider->setDelegate(recorder);
    }
    // The provider goes first so that it can queue no more work, then the cache finishes what is
    // queued while the base fixture's environment still stands.
    void TearDown() override {
        provider.reset();
        DataCache::sharedCacheManager()->waitUntilJobsFinished();
        KesuTest::TearDown();
    }
    std::shared_ptr<DataCache> cache() { return DataCache::sharedCacheManager(); }
    void settle() {
        cache()->waitUntilJobsFinished();
        runUntil([] { return false; }, 0.05);
    }
    // Counts all pages since the recorder was made or last cleared, so a test asks for 1, then 2,
    // then 3. False means the wait ran out, and callers assert on it.
    bool waitForPages(std::size_t n) {
        return runUntil([&] { return recorder->pages.size() >= n; });
    }
    // Rows of a timeline as stored in the database.
    std::size_t storedRows(const OptionalText& uid) {
        // The cache works through queued jobs, so a count taken before they finish could miss rows
        // still being written.
        cache()->waitUntilJobsFinished();
        // 1000 is far above the 100 rows that the fullest test expects. A null result counts as no
        // rows.
        auto rows = cache()->selectWeiBoWithUid(uid, 0, 1000);
        return rows ? rows->size() : 0;
    }

    // Members are destroyed in reverse order, so the service and the recorder, declared first,
    // outlive the provider that talks to them.
    fakes::FakeMicroblogService fake;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<DataProvider> provider;
};

// Follows one timeline through three sources. The service holds 1001 to 1050, so the refresh
// delivers 1050 to 1031, the second page starts at 1030 from the cache, and the preload then
// reaches below 1001.
TEST_F(DataProviderTest, HomeRefreshGivesTwentyAndCachesFiftyThenPagesComeFromTheCache) {
    cache()->appendWeibo(0, cachedPosts(1, 5), 100, "0", std::nullopt);  // stale posts the refresh replaces
    fake.setTimeline("statuses/friends_timeline.json", ids(1001, 50));
    provider->runWithUID("0");
    provider->userWeiboTimelineRefresh(0, std::nullopt, 100);
    ASSERT_TRUE(waitForPages(1));
    EXPECT_EQ(recorder->pages[0].size(), 20u);
    EXPECT_EQ(firstId(recorder->pages[0]), "1050");
    // Five stale rows were stored beforehand, so a refresh that did not clear them would leave 55.
    EXPECT_EQ(storedRows("0"), 50u) << "the old rows were cleared once, all 50 appended";
    EXPECT_EQ(cache()->lastMyWeibo()->SinaWeiBoMessageType, 100);
    ASSERT_EQ(fake.requestsFor("statuses/friends_timeline.json").size(), 1u);
    const auto sent = fake.requestsFor("statuses/friends_timeline.json")[0];
    EXPECT_EQ(sent.queryValue("count"), "50");
    EXPECT_EQ(sent.queryValue("page"), "1");

    // The second page is read from the cache: no request reaches the service.
    provider->userWeiboTimeline(0, std::nullopt, 0, 20, 2, 100);
    ASSERT_TRUE(waitForPages(2));
    EXPECT_EQ(recorder->pages[1].size(), 20u);
    EXPECT_EQ(firstId(recorder->pages[1]), "1030");
    EXPECT_EQ(fake.requestsFor("statuses/friends_timeline.json").size(), 1u);

    // A later service page (the preload asks for older posts) is appended: the refresh's clear is spent.
    fake.setTimeline("statuses/friends_timeline.json", ids(901, 100));
    provider->weiboTimelinePreload(0, 100);
    ASSERT_TRUE(waitForPages(3));
    // The oldest cached post is 1001, and the request asks from one below it, so that post is not
    // fetched a second time.
    EXPECT_EQ(fake.requestsFor("statuses/friends_timeline.json").back().queryValue("max_id"), "1000");
    // Fifty older posts join the fifty already stored. Had the preload cleared the timeline as the
    // refresh does, only the new ones would remain.
    EXPECT_EQ(storedRows("0"), 100u);
}

// Checks two rules for each message type: types 100 and 104 are stored in full and cut to twenty
// for the reader, while 101, 102, 103, 105 and 106 are delivered whole and not stored.
TEST_F(DataProviderTest, PostListsReachTheReaderWholeOrCutToTwentyByType) {
    struct Case {
        const char* name;
        int type;
        int posts;
        std::size_t delivered;
        bool cached;
    };
    // The counts sit around the limit of twenty: 20 user posts pass uncut and 30 are cut to 20,
    // while 21 hot reposts arrive whole because their type has no cut.
    const Case cases[] = {
        {"home, long", 100, 50, 20, true},         {"home, short", 100, 15, 15, true},
        {"own posts, long", 101, 25, 25, false},   {"own posts, short", 101, 15, 15, false},
        {"favourites, long", 102, 25, 25, false},  {"favourites, short", 102, 20, 20, false},
        {"hot reposts, long", 103, 21, 21, false}, {"user, long", 104, 30, 20, true},
        {"user, short", 104, 20, 20, true},        {"home check, long", 105, 30, 30, false},
        {"user check, long", 106, 21, 21, false},  {"hot reposts, short", 103, 20, 20, false},
        {"home check, short", 105, 3, 3, false},   {"user check, short", 106, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one provider and one cache, so the rows of the home timeline and of user
        // 7 are removed and the pages emptied. Otherwise waitForPages(1) would return at once on
        // the previous case's page.
        cache()->weibMessageClearCache(0);
        cache()->weibMessageClearCache(0, "7");
        recorder->pages.clear();
        // Every endpoint gets the same number of posts, so what differs between cases comes from
        // the type alone and not from the data.
        fake.setJSON("statuses/friends_timeline.json", statuses(100, c.posts));
        fake.setJSON("statuses/user_timeline.json", statuses(100, c.posts));
        fake.setJSON("statuses/hot/repost_daily.json", statuses(100, c.posts));
        fake.setJSON("favorites.json", statuses(100, c.posts, "favorites", true));
        // Types 100 to 104 are passed to the refresh call, while 105 and 106 have calls of their
        // own that take the newest known id. That id is 99, just below the first post, 100, so all
        // posts count as new.
        switch (c.type) {
            case 100:
                provider->userWeiboTimelineRefresh(0, std::nullopt, 100);
                break;
            case 101:
                provider->userWeiboTimelineRefresh(0, std::nullopt, 101);
                break;
            case 102:
                provider->userWeiboTimelineRefresh(0, std::nullopt, 102);
                break;
            case 103:
                provider->userWeiboTimelineRefresh(0, std::nullopt, 103);
                break;
            case 104:
                provider->userWeiboTimelineRefresh(0, "7", 104);
                break;
            case 105:
                provider->weiboNewMessage(0, "99");
                break;
            case 106:
                provider->userWeiboNewMessage(0, "99", "7");
                break;
        }
        ASSERT_TRUE(waitForPages(1));
        EXPECT_EQ(recorder->pages[0].size(), c.delivered);
        // Type 104 stores under the user's id and the home timeline under "0". For 30 user posts
        // the reader gets 20 and the cache keeps all 30.
        EXPECT_EQ(storedRows(c.type == 104 ? OptionalText("7") : OptionalText("0")),
                  c.cached ? static_cast<std::size_t>(c.posts) : 0u);
    }
}

// Three timelines share one cache, and only user 7 is refreshed. That user's five old rows give
// way to fifty new ones, where 55 would mean nothing was cleared.
TEST_F(DataProviderTest, AUserRefreshClearsOnlyThatUser) {
    cache()->appendWeibo(0, cachedPosts(1, 5), 100, "0", std::nullopt);
    cache()->appendWeibo(0, cachedPosts(1, 5), 104, "7", std::nullopt);
    // Six rows instead of five, so the count for user 8 cannot be mistaken for that of another
    // timeline.
    cache()->appendWeibo(0, cachedPosts(1, 6), 104, "8", std::nullopt);
    fake.setTimeline("statuses/user_timeline.json", ids(500, 50));
    provider->runWithUID("7");
    provider->userWeiboTimelineRefresh(0, "7", 104);
    ASSERT_TRUE(waitForPages(1));
    EXPECT_EQ(storedRows("7"), 50u);
    EXPECT_EQ(storedRows("8"), 6u);
    EXPECT_EQ(storedRows("0"), 5u);
    EXPECT_EQ(fake.requestsFor("statuses/user_timeline.json")[0].queryValue("uid"), "7");
}

TEST_F(DataProviderTest, CacheAnswersGoToTheBoundUserAndAnEmptyOneFetchesFromTheService) {
    // Another provider bound to another user reads its cache: this one ignores that answer.
    cache()->appendWeibo(0, cachedPosts(1, 3), 104, "8", std::nullopt);
    auto other = DataProvider::create();
    auto otherRecorder = std::make_shared<Recorder>();
    other->setDelegate(otherRecorder);
    other->runWithUID("8");
    provider->runWithUID("7");
    other->userWeiboTimeline(0, "8", 0, 20, 1, 104);
    // Waiting for the other provider's page makes sure the answer has gone out before this
    // provider makes its own request.
    ASSERT_TRUE(runUntil([&] { return !otherRecorder->pages.empty(); }));
    EXPECT_EQ(otherRecorder->pages[0].size(), 3u);

    // The bound user has nothing cached: 50 posts of page 1 are asked of the service.
    fake.setTimeline("statuses/user_timeline.json", ids(700, 30));
    // The caller wants a page of 20, but the request that fills the cache asks for 50, so that
    // later pages can be read locally.
    provider->userWeiboTimeline(0, "7", 0, 20, 1, 104);
    ASSERT_TRUE(waitForPages(1));
    // This also proves that the answer for user 8 was ignored: had it been taken, the first
    // recorded page would hold 3 posts.
    EXPECT_EQ(recorder->pages[0].size(), 20u);
    ASSERT_EQ(fake.requestsFor("statuses/user_timeline.json").size(), 1u);
    const auto sent = fake.requestsFor("statuses/user_timeline.json")[0];
    EXPECT_EQ(sent.queryValue("uid"), "7");
    EXPECT_EQ(sent.queryValue("count"), "50");
    EXPECT_EQ(sent.queryValue("page"), "1");
    EXPECT_EQ(storedRows("7"), 30u);
}

// Zero, negative and absent ids are refused before a request is made, and so is a call without an
// account token.
TEST_F(DataProviderTest, CallsWithoutAUsableIdOrAccountSendNothing) {
    provider->weiboNewMessage(0, "0");
    provider->weiboNewMessage(0, "-5");
    provider->weiboNewMessage(0, std::nullopt);
    provider->userWeiboNewMessage(0, "12", "0");
    provider->userWeiboNewMessage(0, "0", "7");
    provider->weiboFriendshipsCreate(0);
    // Removed only now, so the calls above are refused for their ids while the account is still
    // usable.
    platform::UserDefaults::standardUserDefaults()->removeObjectForKey(SinaWeiBoAccessToken);
    provider->weiboUserBasicInfo();
    // The condition is never true, so this runs the loop for the full 0.3 s and gives a stray
    // request time to reach the service.
    runUntil([] { return false; }, 0.3);
    EXPECT_TRUE(fake.requests().empty());
    // The type is set even when the call is refused: 106 comes from the user checks, and the two
    // calls after them leave it alone.
    EXPECT_EQ(provider->sinaWeiBoMessageType(), 106);
}

// The local list follows what the service says is true, not whether the call succeeded. Error
// 20704 on create still marks the post and 20705 on destroy still unmarks it, while another error
// on create leaves it unmarked.
TEST_F(DataProviderTest, FavouriteAnswersCorrectTheLocalList) {
    struct Case {
        const char* name;
        bool create;
        int status;
        const char* body;
        bool favouriteAfter;
    };
    const Case cases[] = {
        {"created", true, 200, R"({"id":77})", true},
        {"already a favourite", true, 400, R"({"error_code":20704,"error":"already"})", true},
        {"create refused", true, 400, R"({"error_code":20101,"error":"gone"})", false},
        {"removed", false, 200, R"({"id":77})", false},
        {"not a favourite", false, 400, R"({"error_code":20705,"error":"not"})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->favourites.clear();
        // The list starts in the opposite state to the one the call aims for, so a success or an
        // "already so" answer has to change it to pass.
        if (c.create) {
            DataProvider::removewWeiboIdFromFavoritesList(0, "77");
        } else {
            DataProvider::saveWeiboIdToFavoritesList(0, "77");
        }
        fake.setJSON(c.create ? "favorites/create.json" : "favorites/destroy.json", c.body, c.status);
        if (c.create) {
            provider->weiboFavoritesCreate(77);
        } else {
            provider->weiboFavoritesDestroy(77);
        }
        ASSERT_TRUE(runUntil([&] { return !recorder->favourites.empty(); }));
        // The delegate hears the plain outcome of the request. For "already a favourite" it gets
        // false for success although the post ends up in the list.
        EXPECT_EQ(recorder->favourites[0], std::make_pair(c.status == 200, c.create));
        EXPECT_EQ(DataProvider::hasFavoritedWeibo("77"), c.favouriteAfter);
    }
}

// Runs two manager jobs at once, one slow and one failing quickly, to show that the end of one
// empties its own slot and not the other's.
TEST_F(DataProviderTest, ManagerJobsFreeTheirOwnSlots) {
    auto manager = DataProviderManager::sharedInstance();
    auto slow = fakes::HTTPResponse::text(200, R"({"id":1})");
    // The delay keeps the follow job unfinished while the user info job fails and is cleaned up.
    slow.delay = 1.0;
    fake.setReply("friendships/create.json", slow);
    fake.setJSON("account/get_uid.json", R"({"error":"down","error_code":10001})", 500);
    manager->followOfficialTwitterAccount();
    manager->getAuthorizedUserInfo();
    // Kept for the comparison below, which must find this same provider in the slot and not a
    // replacement.
    auto follow = manager->providerFollowOfficialTwitterAccount();
    ASSERT_TRUE(runUntil([&] { return !manager->providerGetAuthorizedUserInfo(); }));
    EXPECT_EQ(manager->providerFollowOfficialTwitterAccount(), follow) << "the follow job keeps running";
    ASSERT_TRUE(runUntil([&] { return !manager->providerFollowOfficialTwitterAccount(); }));
    EXPECT_TRUE(DataProvider::isFollowedOruSinaWeibo());
    const auto sent = fake.requestsFor("friendships/create.json");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].body.find("uid=" + std::to_string(MicroblogSettings::kDefaultOfficialAccountId)),
              std::string::npos);

    // The post job stays until the next post replaces it.
    fake.setJSON("statuses/update.json", R"({"id":5})");
    manager->quitelyPostMsg();
    auto post = manager->providerQuitelyPostMsg();
    ASSERT_TRUE(runUntil([&] { return fake.requestsFor("statuses/update.json").size() == 1; }));
    // The wait above ends when the request arrives, not when its answer is handled. This extra
    // time would expose a slot that is emptied on completion.
    runUntil([] { return false; }, 0.2);
    EXPECT_EQ(manager->providerQuitelyPostMsg(), post);
    manager->quitelyPostMsg();
    EXPECT_NE(manager->providerQuitelyPostMsg(), post);
}

// Walks through both buttons of the time-out alert. The 20 s delay is checked from both sides:
// nothing at 19.5 s, the alert at 20 s.
TEST_F(DataProviderTest, TimeOutAlertAsksAgainOrCancelsOnTheVirtualClock) {
    struct AppDelegate : platform::ApplicationDelegate {
        std::shared_ptr<platform::Window> appWindow;
        std::shared_ptr<platform::Window> window() const override { return appWindow; }
    };
    auto app = std::make_shared<AppDelegate>();
    auto window = platform::Window::create({0, 0, 1024, 768});
    app->appWindow = window;
    platform::Application::sharedApplication()->setDelegate(app);
    window->makeKeyAndVisible();
    // Touches start switched off so that the cancel branch can be seen to switch them on again.
    window->setUserInteractionEnabled(false);
    auto slow = fakes::HTTPResponse::text(200, R"({"id":1})");
    // The answer is held back so that the post is still under way when the alert cancels it.
    slow.delay = 2.0;
    fake.setReply("statuses/update.json", slow);
    provider->weiboPublish(0, "hello", nullptr, std::nullopt);

    auto alert = SinaWeiboRequestCancel::create();
    alert->provider = provider;
    // This id decides what the keep-waiting button does: with it another alert is scheduled,
    // without it, as for bare below, nothing is.
    alert->messageID = std::string("progress-1");
    alert->scheduleAlertAfterDelay(20);
    advance(19.5);
    EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());
    advance(0.5);
    ASSERT_EQ(platform::AlertView::visibleAlerts().size(), 1u);
    auto shown = platform::AlertView::visibleAlerts()[0];
    EXPECT_EQ(shown->message(), "网络超时");
    EXPECT_EQ(shown->buttonTitleAtIndex(shown->cancelButtonIndex()), "取消");
    EXPECT_EQ(shown->buttonTitleAtIndex(shown->firstOtherButtonIndex()), "继续等待");

    // Keep waiting: asked once more, 20 s later.
    press(*shown->buttonAtIndex(shown->firstOtherButtonIndex()));
    // One second lets the pressed alert go away. With the 18.5 s that follow, the clock stands at
    // 19.5 s of the new delay.
    advance(1);
    EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());
    advance(18.5);
    EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());
    advance(0.5);
    ASSERT_EQ(platform::AlertView::visibleAlerts().size(), 1u);

    // Cancel: the request is dropped and the window takes touches again.
    shown = platform::AlertView::visibleAlerts()[0];
    press(*shown->buttonAtIndex(shown->cancelButtonIndex()));
    EXPECT_TRUE(window->isUserInteractionEnabled());
    EXPECT_FALSE(provider->weiboService()->weiboRequest());
    advance(1);
    // Longer than the 2 s the answer is held back, so a request that was not dropped would have
    // reported by now and raised others.
    runUntil([] { return false; }, 2.5);
    EXPECT_EQ(recorder->others, 0) << "a cancelled post reports nothing";
    EXPECT_FALSE(alert->isScheduled());

    // Without a progress message to wait for, keep waiting asks no more.
    auto bare = SinaWeiboRequestCancel::create();
    bare->provider = provider;
    // Called directly, it shows the alert at once without the 20 s delay.
    bare->handleRefreshTimeOut();
    ASSERT_EQ(platform::AlertView::visibleAlerts().size(), 1u);
    shown = platform::AlertView::visibleAlerts()[0];
    press(*shown->buttonAtIndex(shown->firstOtherButtonIndex()));
    EXPECT_FALSE(bare->isScheduled());
    advance(21);
    EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());
    window->setHidden(true);
    // The application object is shared between tests, so it must not keep this test's local
    // delegate.
    platform::Application::sharedApplication()->setDelegate(nullptr);
}

}  // namespace

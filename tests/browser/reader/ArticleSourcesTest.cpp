/*
 * Runs ArticleDataCache against a fake news server, the reader database and a fake microblog
 * provider, and records what its delegate hears. News requests go to the server and fall back to
 * stored articles, while posts are asked of the provider, whose answers the cache passes on.
 * Callbacks carry a type, 0 for news and 1 for posts. Answers to news requests arrive after the
 * call has returned, so the tests run the loop until something is recorded, or for a fixed time to
 * show that nothing comes.
 */
#include <any>
#include <vector>

#include "browser/reader/ArticleDataCache.h"
#include "tests/browser/reader/ReaderFixture.h"

using browser::ArticleDataCache;
using browser::RSSArticleList;

namespace {

// Keeps each callback in order with its type, so a test can check how many came as well as what
// they held.
struct CacheRecorder : browser::ArticleDataCacheDelegate {
    std::vector<std::pair<int, std::any>> answers;
    std::vector<std::pair<int, std::optional<platform::Error>>> failures;
    void ArticleDataCacheDidRecieveData(ArticleDataCache&, int type, const std::any& data) override {
        answers.emplace_back(type, data);
    }
    void ArticleDataCacheDidFailWithError(ArticleDataCache&, int type,
                                          const std::optional<platform::Error>& e) override {
        failures.emplace_back(type, e);
    }
    // Throws when there is no answer i or when it holds something other than a news list. The
    // reference points into answers and lasts only as long as that entry.
    const RSSArticleList& news(std::size_t i = 0) const {
        return std::any_cast<const RSSArticleList&>(answers.at(i).second);
    }
};

// The microblog client's provider as the article source sees it: records what it is asked.
struct FakeWeiboSource : browser::ReaderWeiboSource {
    // Held weakly, so the source does not keep its receiver alive; a test that locks it needs the
    // cache to exist still.
    std::weak_ptr<browser::ReaderWeiboSourceDelegate> delegate;
    // The number of stored posts to report, whatever type is asked for; a test sets it to steer
    // the choice between a cached page and a preload.
    int cached = 0;
    std::vector<std::string> calls;
    void setDelegate(std::weak_ptr<browser::ReaderWeiboSourceDelegate> d) override { delegate = d; }
    void runWithUID(const std::string& uid) override { calls.push_back("run " + uid); }
    int numberOfCachedWeiboMessages(int) override { return cached; }
    void userWeiboTimeline(int, const std::optional<std::string>& uid, std::int64_t, int count, int page,
                           int type) override {
        // Writes each call as one line of text so that tests can compare it whole; a missing user
        // id appears as "nil".
        calls.push_back("cache " + uid.value_or("nil") + " " + std::to_string(count) + " page " +
                        std::to_string(page) + " type " + std::to_string(type));
    }
    void userWeiboTimelingPreload(int, const std::optional<std::string>& uid, int type) override {
        calls.push_back("preload " + uid.value_or("nil") + " type " + std::to_string(type));
    }
    void userWeiboTimelineRefresh(int, const std::optional<std::string>& uid, int type) override {
        calls.push_back("refresh " + uid.value_or("nil") + " type " + std::to_string(type));
    }
    void cancelWeiBoOperation() override { calls.push_back("cancel"); }
};

}  // namespace

class ArticleSourcesTest : public ReaderFixture {
protected:
    // The channel must already exist on the server. A failed ASSERT here ends only this helper,
    // not the test that called it.
    void storeFirstPage() {
        // One fetch from the server stores the channel in the database.
        auto cache = ArticleDataCache::create();
        auto recorder = std::make_shared<CacheRecorder>();
        cache->setDelegate(recorder);
        cache->getRssArticles("c1", 20, 0, 0, 1);
        ASSERT_TRUE(runUntil([&] { return !recorder->answers.empty(); }));
        // The answer can arrive before the articles are written, so without this wait a later
        // offline read might find too few.
        browser::RSSDatabase::sharedInstance()->waitUntilIdle();
    }
};

// Whatever stops the server from giving a usable answer, the stored page is delivered as an
// ordinary answer and no failure is reported.
TEST_F(ArticleSourcesTest, ServerThenDatabaseWhenOfflineOrFailing) {
    using Fault = fakes::FakeReaderServer::Fault;
    server->addChannel("c1", 45);
    storeFirstPage();

    struct Case {
        const char* name;
        bool online;
        Fault fault;
        bool stopServer;
    } cases[] = {
        {"network off", false, Fault::None, false},
        {"response 7", true, Fault::ResponseSeven, false},
        {"not JSON", true, Fault::NotJson, false},
        {"server down", true, Fault::None, true},
    };
    for (const Case& c : cases) {
        platform::Reachability::setNetworkStatus(c.online ? platform::ReachableViaWiFi
                                                          : platform::NotReachable);
        // The row that stops the server has to stay last: it destroys the server object, and a
        // later row would call setFault through a null pointer.
        if (c.stopServer)
            server.reset();  // its port now refuses connections
        else
            server->setFault(c.fault);  // its port now refuses connections
        auto cache = ArticleDataCache::create();
        auto recorder = std::make_shared<CacheRecorder>();
        cache->setDelegate(recorder);
        cache->getRssArticles("c1", 20, 0, 0, 1);
        EXPECT_TRUE(recorder->answers.empty()) << "delivered inside the call";
        // Waiting for a failure too lets a wrong outcome show at once instead of after the time
        // limit.
        ASSERT_TRUE(runUntil([&] { return !recorder->answers.empty() || !recorder->failures.empty(); }))
            << c.name;
        ASSERT_EQ(recorder->answers.size(), 1u) << c.name;
        EXPECT_EQ(recorder->answers[0].first, 0);
        const auto& list = recorder->news();
        ASSERT_EQ(list.size(), 20u) << c.name;
        // The page runs from the highest id downwards, so 20 articles end 19 below the first.
        EXPECT_EQ(list.front()->contentid, 4503599627370496);
        EXPECT_EQ(list.back()->contentid, 4503599627370496 - 19);
        EXPECT_TRUE(recorder->failures.empty());
        // The finished request is let go, which leaves the cache ready for the next one.
        EXPECT_EQ(cache->request(), nullptr);
    }
}

TEST_F(ArticleSourcesTest, SecondRequestWinsAndReadFlagsComeFromTheMap) {
    server->addChannel("c1", 30);
    server->addChannel("c2", 30, 500);
    auto read = std::make_shared<browser::ModelRSSArticle>();
    // Channel c2 counts down from 500, so 498 is the third article of its page. That is why
    // list[2] is expected to be read and list[0] not.
    read->channel = "c2";
    read->contentid = 498;
    read->read = true;
    browser::RSSDatabase::sharedInstance()->saveArticleReadStatus(read);

    auto cache = ArticleDataCache::create();
    auto recorder = std::make_shared<CacheRecorder>();
    cache->setDelegate(recorder);
    cache->getRssArticles("c1", 20, 0, 0, 1);
    // Sent while the first request is still out, so it replaces it and only c2 may answer.
    cache->getRssArticles("c2", 5, 0, -7, 1);
    ASSERT_TRUE(runUntil([&] { return !recorder->answers.empty(); }));
    // The condition is never true, so the loop runs for the full time and a late answer for c1
    // would be caught by the count below.
    runUntil([] { return false; }, 0.3);
    ASSERT_EQ(recorder->answers.size(), 1u);
    const auto& list = recorder->news();
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0]->channel, "c2");
    EXPECT_FALSE(list[0]->read);
    EXPECT_TRUE(list[2]->read);
    // The negative maximum id went out as 0.
    const auto last = server->requests().back();
    EXPECT_EQ(last.queryValue("from"), "0");
    EXPECT_EQ(last.queryValue("sinceid"), "0");
}

TEST_F(ArticleSourcesTest, DestroyedCacheHearsNothing) {
    server->addChannel("c1", 10);
    auto recorder = std::make_shared<CacheRecorder>();
    {
        auto cache = ArticleDataCache::create();
        cache->setDelegate(recorder);
        cache->getRssArticles("c1", 20, 0, 0, 1);
    }
    // The first cache went away with a server request out; offline, the second one goes away while
    // its articles are due from the database.
    platform::Reachability::setNetworkStatus(platform::NotReachable);
    {
        auto cache = ArticleDataCache::create();
        cache->setDelegate(recorder);
        cache->getRssArticles("c1", 20, 0, 0, 1);
    }
    // The order matters: the loop first gives the network time, then the database finishes its
    // work, and the loop runs once more to deliver anything the database posted.
    runUntil([] { return false; }, 0.5);
    browser::RSSDatabase::sharedInstance()->waitUntilIdle();
    runUntil([] { return false; }, 0.1);
    EXPECT_TRUE(recorder->answers.empty());
    EXPECT_TRUE(recorder->failures.empty());
}

TEST_F(ArticleSourcesTest, MicroblogPagesCancellingAndFailures) {
    struct Case {
        // With nothing shown, page 1 is asked for even from an empty store. With 20 of 45 shown,
        // the next page is 20 / 20 + 1 = 2. Once all 45 are shown the store has no more to give,
        // and a preload is asked for instead.
        int shown, cached;
        std::string call;
    } cases[] = {
        {0, 0, "cache 42 20 page 1 type 100"},
        {20, 45, "cache 42 20 page 2 type 100"},
        {45, 45, "preload 42 type 100"},
    };
    for (const Case& c : cases) {
        auto source = std::make_shared<FakeWeiboSource>();
        source->cached = c.cached;
        auto cache = ArticleDataCache::create(source);
        cache->loadWeiboMessage(c.shown, "42", 100);
        ASSERT_FALSE(source->calls.empty());
        // Only the last call is compared; the cache may have made others before it.
        EXPECT_EQ(source->calls.back(), c.call) << c.shown << "/" << c.cached;
    }

    // The own timeline's user id "0" goes out as none.
    auto source = std::make_shared<FakeWeiboSource>();
    auto cache = ArticleDataCache::create(source);
    auto recorder = std::make_shared<CacheRecorder>();
    cache->setDelegate(recorder);
    cache->loadWeiboMessageFromLocal("0", 100, 3);
    EXPECT_EQ(source->calls.back(), "cache nil 20 page 3 type 100");

    // With a news fetch out, cancelRequest cancels only it.
    server->addChannel("c1", 5);
    cache->getRssArticles("c1", 20, 0, 0, 1);
    source->calls.clear();
    cache->cancelRequest();
    EXPECT_TRUE(source->calls.empty());
    EXPECT_EQ(cache->request(), nullptr);
    // No news request is left by now, so this second cancel reaches the provider.
    cache->cancelRequest();
    EXPECT_EQ(source->calls, (std::vector<std::string>{"cancel"}));
    runUntil([] { return false; }, 0.3);
    EXPECT_TRUE(recorder->answers.empty());

    // Plays the provider's part by calling the cache's side directly. A value becomes an error
    // with that text as its reason, while nullopt is still reported as a failure but without an
    // error.
    source->delegate.lock()->dataProviderDidFailWithError(platform::Value("expired token"));
    source->delegate.lock()->dataProviderDidFailWithError(std::nullopt);
    source->delegate.lock()->dataProviderDidReceiveData(std::any(std::string("posts")));
    ASSERT_EQ(recorder->failures.size(), 2u);
    ASSERT_TRUE(recorder->failures[0].second);
    EXPECT_EQ(recorder->failures[0].first, 1);
    EXPECT_EQ(recorder->failures[0].second->domain, "NSOSStatusErrorDomain");
    EXPECT_EQ(recorder->failures[0].second->code, -1);
    EXPECT_EQ(recorder->failures[0].second->userInfo["NSLocalizedFailureReasonErrorKey"].stringValue(),
              "expired token");
    EXPECT_FALSE(recorder->failures[1].second);
    ASSERT_EQ(recorder->answers.size(), 1u);
    EXPECT_EQ(recorder->answers[0].first, 1);
}

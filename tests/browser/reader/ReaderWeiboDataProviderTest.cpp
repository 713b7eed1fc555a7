// The article source's microblog timelines through the microblog client's provider, against the loopback
// service and the real timeline cache.
#include <gtest/gtest.h>

#include "browser/microblog/MicroblogSettings.h"
#include "browser/reader/ReaderWeiboDataProvider.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WallClock.h"
#include "tests/fakes/FakeMicroblogService.h"
#include "tests/support/KesuTest.h"

namespace {

// Keeps what the provider delivers in order of arrival. Data of another type than a message list
// is dropped, so a wait on pages ignores it.
struct Source : browser::ReaderWeiboSourceDelegate {
    void dataProviderDidReceiveData(const std::any& data) override {
        if (auto posts = std::any_cast<microblog::WeiboMessageList>(&data)) pages.push_back(*posts);
    }
    void dataProviderDidFailWithError(const std::optional<platform::Value>& failure) override {
        // A failure without a value is still recorded, as "": the count tells that one came, the
        // text whether it had a reason.
        failures.push_back(failure ? failure->stringValue() : "");
    }
    std::vector<microblog::WeiboMessageList> pages;
    std::vector<std::string> failures;
};

class ReaderWeiboDataProviderTest : public KesuTest {
protected:
    // The service address and token are stored before a test creates its provider. The fake is a
    // member, so its address exists by now.
    void SetUp() override {
        KesuTest::SetUp();
        auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->setString(fake.apiBase(), microblog::MicroblogSettings::kAPIBaseKey);
        defaults->setString("token", microblog::SinaWeiBoAccessToken);
    }
    fakes::FakeMicroblogService fake;
};

TEST_F(ReaderWeiboDataProviderTest, ColumnsGetTwentyPostsThenPagesFromTheCacheAndFailureTexts) {
    std::vector<long long> ids;
    for (long long id = 1; id <= 50; ++id) ids.push_back(id);
    fake.setTimeline("statuses/user_timeline.json", ids);
    auto delegate = std::make_shared<Source>();
    auto source = browser::ReaderWeiboDataProvider::create();
    source->setDelegate(delegate);
    source->runWithUID("88");
    EXPECT_EQ(source->numberOfCachedWeiboMessages(0), 0);
    // The service's 50 posts all go into the cache, but the delegate gets only the first 20,
    // newest first: ids 50 to 31.
    source->userWeiboTimelineRefresh(0, "88", 104);
    ASSERT_TRUE(runUntil([&] { return delegate->pages.size() == 1; }));
    EXPECT_EQ(delegate->pages[0].size(), 20u);
    EXPECT_EQ(delegate->pages[0].front()->weibo_id, "50");
    EXPECT_EQ(source->numberOfCachedWeiboMessages(0), 50);

    // Page 2 of 20 skips ids 50 to 31 and starts at 30. The request count stays 1, which shows
    // that the cache answered.
    source->userWeiboTimeline(0, "88", 0, 20, 2, 104);
    ASSERT_TRUE(runUntil([&] { return delegate->pages.size() == 2; }));
    EXPECT_EQ(delegate->pages[1].front()->weibo_id, "30");
    EXPECT_EQ(fake.requestsFor("statuses/user_timeline.json").size(), 1u);

    fake.setJSON("statuses/user_timeline.json", R"({"error":"expired","error_code":21327})", 400);
    source->userWeiboTimelineRefresh(0, "88", 104);
    ASSERT_TRUE(runUntil([&] { return !delegate->failures.empty(); }));
    EXPECT_FALSE(delegate->failures[0].empty());
    // Lets queued cache jobs end before the fixture is torn down.
    microblog::DataCache::sharedCacheManager()->waitUntilJobsFinished();
}

}  // namespace

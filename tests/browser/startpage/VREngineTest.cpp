// The video recommendation engine against a loopback service: reply framing, versions, items by type,
// requests in flight and while offline, and the cache files with their packaged defaults.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "browser/startpage/VREngine.h"
#include "browser/startpage/VRUrlRequest.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/Singletons.h"
#include "tests/browser/startpage/VideoRecommendFixture.h"
#include "tests/support/KesuTest.h"

using namespace browser;
using fakes::FakeVideoRecommendService;
using fakes::HTTPResponse;

namespace {

class VREngineTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        fresh();
    }
    // Process-wide objects as at a start: the cache folder, the service address and a new recorder.
    void fresh() {
        notes.reset();
        platform::Singletons::resetAll();
        useVideoRecommendCache(home());
        useVideoRecommendService(fake);
        notes = std::make_unique<NotificationRecorder>(std::vector<std::string>{
            VideoRecommandHotwordUpdateNotification, VideoRecommandRecommandUpdateNotification,
            VideoRecommandCommonUpdateNotification, VideoRecommandFocusUpdateNotification});
    }
    // Sends every request and waits until all have been handled.
    void refresh(const std::shared_ptr<VREngine>& engine) {
        engine->requestDataFromServer();
        ASSERT_TRUE(runUntil([&] { return inFlight(engine) == 0; }));
    }
    static std::size_t inFlight(const std::shared_ptr<VREngine>& engine) {
        return engine->hotwordProvider()->dataReqs().size() + engine->recommandProvider()->dataReqs().size() +
               engine->commonProvider()->dataReqs().size() + engine->focusProvider()->dataReqs().size();
    }

    FakeVideoRecommendService fake;
    std::unique_ptr<NotificationRecorder> notes;
};

std::vector<std::string> titles(const std::vector<VRDataItemHotword>& words) {
    std::vector<std::string> out;
    for (const auto& word : words) out.push_back(word.title.value_or("(none)"));
    return out;
}

TEST_F(VREngineTest, FirstStartCopiesThePackagedDefaultsAndPostsNothing) {
    auto engine = VREngine::sharedInstance();
    for (const char* file : {"vrdatacache_hotword.plist", "vrdatacache_recommand.plist",
                             "vrdatacache_common.plist", "vrdatacache_focus.plist"})
        EXPECT_TRUE(std::filesystem::is_regular_file(oruVideoPath(file))) << file;
    EXPECT_FALSE(engine->hotwords().empty());
    EXPECT_EQ(engine->recommands().size(), 5u);
    EXPECT_EQ(engine->focus().size(), 3u);
    EXPECT_EQ(engine->searchDomain(), "so.kesu.com");
    EXPECT_TRUE(notes->posted(VideoRecommandHotwordUpdateNotification).empty());
    EXPECT_TRUE(notes->posted(VideoRecommandFocusUpdateNotification).empty());
}

TEST_F(VREngineTest, AFolderStandingAtACachePathIsReplacedByTheDefault) {
    std::filesystem::create_directories(oruVideoPath("vrdatacache_hotword.plist") + "/inner");
    auto engine = VREngine::sharedInstance();
    EXPECT_TRUE(std::filesystem::is_regular_file(oruVideoPath("vrdatacache_hotword.plist")));
    EXPECT_FALSE(engine->hotwords().empty());
}

TEST_F(VREngineTest, OnlyAFramedObjectReplyOfANewVersionIsAcceptedStoredAndPosted) {
    const std::string good = R"({"ver":"7","data":["x","y"]})";
    struct Case {
        const char* name;
        HTTPResponse reply;
        bool accepted;
    } cases[] = {
        {"lower-case digest", HTTPResponse::text(200, FakeVideoRecommendService::frame(good)), true},
        {"upper-case digest", HTTPResponse::text(200, FakeVideoRecommendService::frame(good, true)), true},
        {"exactly 32 bytes", HTTPResponse::text(200, FakeVideoRecommendService::frame("").substr(0, 32)),
         false},
        {"wrong digest", HTTPResponse::text(200, std::string(32, '0') + good), false},
        {"not JSON", HTTPResponse::text(200, FakeVideoRecommendService::frame("{\"ver\":")), false},
        {"data not an array",
         HTTPResponse::text(200, FakeVideoRecommendService::frame(R"({"ver":"7","data":{}})")), false},
        {"ver not a string",
         HTTPResponse::text(200, FakeVideoRecommendService::frame(R"({"ver":7,"data":[]})")), false},
        {"error status", HTTPResponse::text(500, "Internal Server Error"), false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        std::filesystem::remove_all(browser::LMPluginStartView::cachePath() + "/OruVideo");
        fake.setRawReply("hotwords", c.reply);
        auto engine = VREngine::sharedInstance();
        auto before = titles(engine->hotwords());
        refresh(engine);
        auto stored = platform::PropertyList::readDictionaryFile(oruVideoPath("vrdatacache_hotword.plist"));
        ASSERT_TRUE(stored);
        if (c.accepted) {
            EXPECT_EQ(notes->posted(VideoRecommandHotwordUpdateNotification), std::vector<std::string>{"0"});
            EXPECT_EQ(titles(engine->hotwords()), (std::vector<std::string>{"x", "y"}));
            EXPECT_EQ((*stored)["ver"].stringValue(), "7");
        } else {
            EXPECT_TRUE(notes->posted(VideoRecommandHotwordUpdateNotification).empty());
            EXPECT_EQ(titles(engine->hotwords()), before);
            EXPECT_EQ((*stored)["ver"].stringValue(), "1");
        }
    }
}

TEST_F(VREngineTest, TheSameVersionStoresAndPostsNothingAndAFailurePostsMinusOne) {
    auto engine = VREngine::sharedInstance();
    fake.setReply("hotwords", R"({"ver":"1","data":["other"]})");
    refresh(engine);
    EXPECT_TRUE(notes->posted(VideoRecommandHotwordUpdateNotification).empty());
    EXPECT_NE(titles(engine->hotwords()), std::vector<std::string>{"other"});

    notes = std::make_unique<NotificationRecorder>(std::vector<std::string>{
        VideoRecommandHotwordUpdateNotification, VideoRecommandRecommandUpdateNotification,
        VideoRecommandCommonUpdateNotification, VideoRecommandFocusUpdateNotification});
    platform::UserDefaults::standardUserDefaults()->setObject(platform::Value("http://127.0.0.1:9"),
                                                              kVideoRecommendServiceURLKey);
    refresh(engine);
    for (const char* name :
         {VideoRecommandHotwordUpdateNotification, VideoRecommandRecommandUpdateNotification,
          VideoRecommandCommonUpdateNotification, VideoRecommandFocusUpdateNotification})
        EXPECT_EQ(notes->posted(name), std::vector<std::string>{"-1"}) << name;
    EXPECT_FALSE(engine->hotwords().empty());
}

TEST_F(VREngineTest, ItemsThatFailTheirTestAreSkippedByType) {
    fake.setReply("hotwords", R"({"ver":"2","data":["a",3,"b"]})");
    fake.setReply("recommand", R"({"ver":"2","data":{
        "dy":[{"url":"u1","title":"t1","info":"8.5"},{"title":"no url","info":"1"}],
        "zz":[{"url":"u2","title":"t2","info":"i2"},{"url":"u3","title":"t3","info":"5","finish":"1"}],
        "all":[{"url":"u4","title":"t4","info":"99"}],
        "ds":[{"url":"u5","title":"t5","info":"12"},{"url":"u6","title":"t6","info":"12","finish":1}]}})");
    fake.setReply("common", R"({"ver":"2"})");
    fake.setReply("focus", R"({"ver":"2","data":[{"url":"u","title":"t","cover":"c","desc":"d"},
        {"url":"u","title":"t","desc":"d"},"text"]})");
    auto engine = VREngine::sharedInstance();
    refresh(engine);

    EXPECT_EQ(titles(engine->hotwords()), (std::vector<std::string>{"a", "b"}));
    auto collections = engine->recommands();
    std::sort(collections.begin(), collections.end(),
              [](const auto& a, const auto& b) { return a.compare(b) < 0; });
    ASSERT_EQ(collections.size(), 4u);
    EXPECT_EQ(collections[0].categoryID, "all");
    EXPECT_EQ(collections[1].categoryID, "dy");
    EXPECT_EQ(collections[2].categoryID, "ds");
    EXPECT_EQ(collections[3].categoryID, "zz");
    EXPECT_EQ(collections[0].categoryName, "热榜");
    EXPECT_EQ(collections[3].categoryName, std::nullopt);
    EXPECT_EQ(collections[3].priority, 0);
    ASSERT_EQ(collections[1].contentItems.size(), 1u);
    EXPECT_EQ(collections[1].contentItems[0].infoHandled, "8.5分");
    ASSERT_EQ(collections[3].contentItems.size(), 1u) << "a text finish skips the item";
    EXPECT_EQ(collections[3].contentItems[0].infoHandled, std::nullopt);
    ASSERT_EQ(collections[2].contentItems.size(), 2u);
    EXPECT_EQ(collections[2].contentItems[0].infoHandled, "至12集");
    EXPECT_EQ(collections[2].contentItems[1].infoHandled, "12集全");
    EXPECT_TRUE(collections[2].contentItems[1].finished);
    EXPECT_EQ(engine->searchDomain(), VideoServiceSettings::kDefaultSearchDomain);
    ASSERT_EQ(engine->focus().size(), 1u);
    EXPECT_EQ(engine->focus()[0].coverURL, "c");
    EXPECT_EQ(engine->focus()[0].content, "d");
}

TEST_F(VREngineTest, TheCommonSettingsNameTheSearchDomain) {
    fake.setReply("common", R"({"ver":"3","so_domain":"video.example"})");
    auto engine = VREngine::sharedInstance();
    refresh(engine);
    EXPECT_EQ(engine->searchDomain(), "video.example");
    EXPECT_EQ(notes->posted(VideoRecommandCommonUpdateNotification), std::vector<std::string>{"0"});
}

TEST_F(VREngineTest, TwoQuickCallsSendOneRequestPerType) {
    auto engine = VREngine::sharedInstance();
    engine->requestDataFromServer();
    engine->requestDataFromServer();
    EXPECT_EQ(inFlight(engine), 4u);
    ASSERT_TRUE(runUntil([&] { return inFlight(engine) == 0; }));
    for (const char* type : {"hotwords", "recommand", "common", "focus"})
        EXPECT_EQ(fake.requestCount(type), 1u);
}

// An accepted reply is announced while its request is still in flight: a refresh asked for by an observer of
// the announcement sends nothing more, and the request is gone afterwards.
TEST_F(VREngineTest, AnAcceptedReplyIsAnnouncedBeforeItsRequestEnds) {
    fake.setReply("hotwords", R"({"ver":"5","data":["new"]})");
    auto engine = VREngine::sharedInstance();
    std::vector<bool> inProgress;
    auto token = platform::NotificationCenter::defaultCenter()->addObserver(
        VideoRecommandHotwordUpdateNotification, nullptr, [&](const platform::Notification&) {
            inProgress.push_back(engine->hotwordProvider()->requestIsInProgress("Hotword"));
            engine->hotwordProvider()->requestData();
        });
    refresh(engine);
    platform::NotificationCenter::defaultCenter()->removeObserver(token);
    EXPECT_EQ(inProgress, std::vector<bool>{true});
    runUntil([] { return false; }, 0.2);
    EXPECT_EQ(fake.requestCount("hotwords"), 1u);
    EXPECT_TRUE(engine->hotwordProvider()->dataReqs().empty());
}

TEST_F(VREngineTest, OfflineCallsWaitAndGoOutOnceWhenTheNetworkComesBack) {
    platform::Reachability::setNetworkStatus(platform::NotReachable);
    auto engine = VREngine::sharedInstance();
    engine->requestDataFromServer();
    engine->requestDataFromServer();
    EXPECT_EQ(inFlight(engine), 0u);
    EXPECT_TRUE(engine->hasPendingRequest());

    platform::Reachability::setNetworkStatus(platform::ReachableViaWiFi);
    ASSERT_TRUE(runUntil([&] { return fake.server().requestCount() == 4 && inFlight(engine) == 0; }));
    EXPECT_FALSE(engine->hasPendingRequest());
    platform::Reachability::setNetworkStatus(platform::ReachableViaWWAN);
    runUntil([] { return false; }, 0.2);
    EXPECT_EQ(fake.server().requestCount(), 4u);
    for (const char* type : {"hotwords", "recommand", "common", "focus"})
        EXPECT_EQ(fake.requestCount(type), 1u);
}

TEST_F(VREngineTest, TheDigestCheckIgnoresCaseAndNeedsThirtyTwoBytes) {
    std::string body = FakeVideoRecommendService::frame("{}", true);
    EXPECT_TRUE(VRUrlRequest::isDataValid(platform::Data::fromString(body)));
    EXPECT_FALSE(VRUrlRequest::isDataValid(platform::Data::fromString(body.substr(0, 31))));
    EXPECT_FALSE(VRUrlRequest::parseFramed(platform::Data::fromString(body.substr(0, 32))));
}

}  // namespace

// The channel service requests against a loopback fake: the request addresses, the catalogue refresh with
// its two picture chains, the version check, and picture replies that are not pictures.
#include <gtest/gtest.h>

#include "browser/shell/CipherHelper.h"
#include "browser/subscribe/StartViewDataCache.h"
#include "browser/subscribe/StartViewDataProvider.h"
#include "browser/tabs/LMPluginBridge.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "tests/fakes/FakeChannelService.h"
#include "tests/support/KesuTest.h"

using namespace browser;

namespace {

class ChannelServiceTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        service = std::make_unique<fakes::FakeChannelService>();
        LMPluginBridge::sharedInstance()->setReaderServerInfo({service->baseURL(), "3.1", "1"});
        platform::Device::currentDevice()->setModel("iPad Simulator");
        platform::Device::currentDevice()->setUniqueIdentifier("device-1");
        platform::Screen::mainScreen()->setSize({768, 1024});
        platform::Screen::mainScreen()->setScale(2);
    }
    void TearDown() override {
        StartViewDataCache::sharedCacheManager()->waitUntilIdle();
        service.reset();
        KesuTest::TearDown();
    }

    static std::shared_ptr<ChannelData> channel(const std::string& key, int type) {
        auto c = std::make_shared<ChannelData>();
        c->key = key;
        c->type = type;
        c->imageURL = key + ".jpg";
        return c;
    }

    std::vector<std::string> imageFiles() const {
        auto names = platform::FileManager::defaultManager()
                         ->contentsOfDirectoryAtPath(
                             StartViewDataCache::sharedCacheManager()->pathChannelImageFolder())
                         .value_or(std::vector<std::string>{});
        return names;
    }

    std::unique_ptr<fakes::FakeChannelService> service;
};

TEST_F(ChannelServiceTest, AddressesCarryTheLargerSideFirst) {
    std::string h = CipherHelper::encodeString("device-1");
    for (platform::Size size : {platform::Size{768, 1024}, platform::Size{1024, 768}}) {
        platform::Screen::mainScreen()->setSize(size);
        EXPECT_EQ(ChannelRequest::addressForFormat(ChannelRequestFullCommon::kFormat),
                  service->baseURL() + "/reader/channellist?ua=iPad_2048_1536_3.1&h=" + h);
    }
    EXPECT_EQ(ChannelRequest::addressForFormat(ChannelRequestVersion::kFormat),
              service->baseURL() + "/reader/checkupdate?ua=iPad_2048_1536_3.1&h=" + h);
}

TEST_F(ChannelServiceTest, TwoChainsFetchThePicturesAndReportOnceAfterTheLast) {
    auto store = StartViewDataCache::sharedCacheManager();
    // No channels: the given answer at once, no connection.
    std::vector<std::optional<bool>> answers;
    store->downloadImageForChannels(
        {}, nullptr, [&](std::optional<bool> r) { answers.push_back(r); }, true);
    EXPECT_EQ(answers, std::vector<std::optional<bool>>{true});
    EXPECT_EQ(service->server().requestCount(), 0u);

    answers.clear();
    service->failImage("/images/rss_l/b.jpg");
    service->htmlImage("/images/wb_ipad/c.jpg");
    store->downloadImageForChannels(
        {channel("a", 1), channel("b", 3), channel("c", 2)}, nullptr,
        [&](std::optional<bool> r) { answers.push_back(r); }, true);
    ASSERT_TRUE(runUntil([&] { return !answers.empty(); }, 10));
    EXPECT_EQ(answers, std::vector<std::optional<bool>>{false});
    EXPECT_EQ(service->server().requestCount(), 6u);
    for (const char* path : {"/images/rss_l/a.jpg", "/images/rss_ipad/a.jpg", "/images/rss_l/b.jpg",
                             "/images/rss_ipad/b.jpg", "/images/wb_l/c.jpg", "/images/wb_ipad/c.jpg"})
        EXPECT_EQ(service->server().requestCount(path), 1u) << path;
    EXPECT_EQ(imageFiles(), (std::vector<std::string>{"RSS_a_Large.jpg", "RSS_a_Thumb.jpg", "RSS_b_Thumb.jpg",
                                                      "WEIBO_c_Large.jpg"}));
    advance(1);
    EXPECT_EQ(answers.size(), 1u);
}

TEST_F(ChannelServiceTest, ARefreshFromTheServiceReplacesTheCatalogue) {
    auto provider = std::make_shared<StartViewDataProvider>();
    auto collection = provider->channelList(kChannelTypeAll);
    ASSERT_EQ(collection->version(), "1");

    // The version check: another text differs; the same text, or an empty reply, does not.
    for (auto [reply, expected] : {std::pair{"1", false}, std::pair{"2", true}, std::pair{"", false}}) {
        std::optional<bool> differs;
        service->setVersion(reply);
        provider->checkChannelListVersion([&](bool d) { differs = d; });
        ASSERT_TRUE(runUntil([&] { return differs.has_value(); }, 10)) << '"' << reply << '"';
        EXPECT_EQ(*differs, expected) << '"' << reply << '"';
    }

    // A reply with "response" 0 changes nothing and calls nobody back.
    std::vector<std::optional<bool>> answers;
    provider->refreshChannelList(kChannelTypeAll, [&](std::optional<bool> r) { answers.push_back(r); });
    ASSERT_TRUE(runUntil([&] { return service->server().requestCount("/reader/channellist") == 1; }, 10));
    advance(0.5);
    runUntil([] { return false; }, 0.3);
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(StartViewDataCache::sharedCacheManager()->channelList(kChannelTypeAll), collection);

    service->setCatalogue(R"({"response":1,"version":"2","category":[{"name":"新闻","entry":[
        {"channel":"tech.daily","type":1,"title":"Tech","image":"tech_daily.jpg"},
        {"channel":"new.one","type":2,"title":"New","image":"new_one.jpg"},
        {"channel":"news.world","type":1,"title":"World","image":"news_world.jpg"}]}]})");
    provider->refreshChannelList(kChannelTypeAll, [&](std::optional<bool> r) { answers.push_back(r); });
    ASSERT_TRUE(runUntil([&] { return answers.size() == 2; }, 10));
    EXPECT_EQ(answers, (std::vector<std::optional<bool>>{true, false}));
    auto fresh = StartViewDataCache::sharedCacheManager()->channelList(kChannelTypeAll);
    EXPECT_EQ(fresh->version(), "2");
    std::vector<std::string> keys;
    for (const auto& c : fresh->allSelectedChannels()) keys.push_back(c->key);
    EXPECT_EQ(keys, (std::vector<std::string>{"news.world", "tech.daily"}));
    EXPECT_EQ(imageFiles().size(), 6u);
    EXPECT_EQ(service->server().requestCount("/images/wb_ipad/new_one.jpg"), 1u);
}

}  // namespace

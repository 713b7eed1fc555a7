// The movie page's data against a loopback channel service: the checksum gate, accepted and refused
// lists, the cache file with its packaged default, requests in flight, and a disk read overtaken by a reply.
#include <gtest/gtest.h>

#include <filesystem>

#include "browser/moviepage/VideoChannelRequest.h"
#include "browser/moviepage/VideoDataCache.h"
#include "browser/moviepage/VideoDataProvider.h"
#include "browser/moviepage/VideoStartView.h"
#include "platform/base/Json.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Reachability.h"
#include "tests/browser/moviepage/MovieFixture.h"
#include "tests/support/KesuTest.h"

using namespace browser;

namespace {

// Each test gets its own cache folder and loopback service. The recorder is in place before a test
// creates its provider, so no code posted by that provider is missed.
class MovieDataTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        useMovieCache(home());
        useMovieService(fake);
        recorder = std::make_unique<UpdateRecorder>();
    }
    void TearDown() override {
        // The recorder's destructor removes its observer, so this happens before the base class
        // tears down.
        recorder.reset();
        KesuTest::TearDown();
    }
    // Waits until the provider has no request left and its last code was posted.
    void settle(const std::shared_ptr<VideoDataProvider>& provider) {
        // A failed ASSERT leaves only this helper, not the calling test, which then runs on with
        // its own checks.
        ASSERT_TRUE(runUntil([&] { return provider->dataReqs().empty(); }));
        // The condition is never true, so this simply keeps the loop running for 0.1 s and lets a
        // code posted after the last request arrive.
        runUntil([] { return false; }, 0.1);
    }
    // No data and an empty list both give an empty vector, so a test that must tell them apart
    // can't rely on this.
    static std::vector<std::string> names(const std::shared_ptr<VideoDataProvider>& provider) {
        std::vector<std::string> out;
        if (provider->getData())
            for (const auto& channel : *provider->getData()) out.push_back(channel.channel_name);
        return out;
    }
    // Reads the file afresh on each call and gives nothing while there is no readable dictionary,
    // which lets tests poll it until the cache has been written.
    static std::optional<platform::Value> stored() {
        return platform::PropertyList::readDictionaryFile(VideoDataCache::filePath());
    }

    fakes::FakeMovieChannelService fake;
    std::unique_ptr<UpdateRecorder> recorder;
};

TEST_F(MovieDataTest, AFreshInstallOfflineAnnouncesTheFailureThenThePackagedList) {
    platform::Reachability::setNetworkStatus(platform::NotReachable);
    auto provider = VideoDataProvider::create();
    provider->requestData();
    settle(provider);
    ASSERT_FALSE(recorder->codes.empty());
    // The failure may stand anywhere among the codes, but the last one must be "0", because the
    // packaged list is announced after it.
    EXPECT_NE(std::find(recorder->codes.begin(), recorder->codes.end(), "-1"), recorder->codes.end());
    EXPECT_EQ(recorder->codes.back(), "0");
    EXPECT_EQ(names(provider).size(), 8u);
    EXPECT_EQ(names(provider).front(), "精选");
    // With the network reported as unreachable, not even the checksum request may reach the
    // server.
    EXPECT_EQ(fake.server().requestCount(), 0u);
}

TEST_F(MovieDataTest, AChangedChecksumFetchesTheListAndAnEqualOneDoesNot) {
    fake.setChecksum("digest-1");
    fake.setList(movieList({2, 3}));
    auto provider = VideoDataProvider::create();
    provider->requestData();
    settle(provider);
    EXPECT_EQ(fake.listRequests(), 1u);
    EXPECT_EQ(names(provider), (std::vector<std::string>{"Channel 0", "Channel 1"}));
    ASSERT_TRUE(runUntil([] { return std::filesystem::exists(VideoDataCache::filePath()); }));
    // The provider can settle before the file is complete, so the test polls for the content as
    // well as for the file's existence.
    ASSERT_TRUE(runUntil([] { return stored() && (*stored())["entry"].size() == 2; }));
    EXPECT_EQ((*stored())["entry"].at(1)["category"].stringValue(), "Channel 1");

    // Dropping the first round's codes leaves just those of the second request to compare.
    recorder->codes.clear();
    provider->requestData();
    settle(provider);
    EXPECT_EQ(fake.checksumRequests(), 2u);
    EXPECT_EQ(fake.listRequests(), 1u) << "an equal checksum sends no list request";
    // The round without a list request still announces success, with exactly two codes.
    EXPECT_EQ(recorder->codes, (std::vector<std::string>{"0", "0"}));
}

// Starts from a good two-channel list, then offers six bad replies in turn. After each one both
// the list in memory and the file must still hold the two channels.
TEST_F(MovieDataTest, ARefusedListKeepsTheFileAndTheList) {
    fake.setChecksum("digest-1");
    fake.setList(movieList({2, 3}));
    auto provider = VideoDataProvider::create();
    provider->requestData();
    settle(provider);
    ASSERT_TRUE(runUntil([] { return stored().has_value(); }));
    struct Case {
        const char* name;
        std::string body;
    } cases[] = {
        {"response 2", R"({"response":2,"entry":[]})"},
        {"no response", R"({"entry":[]})"},
        {"not JSON", "<html>error</html>"},
        {"a top-level array", R"([{"response":1}])"},
        {"entry not an array", R"({"response":1,"entry":{}})"},
        {"a channel that is not an object", R"({"response":1,"entry":["x"]})"},
    };
    int round = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round needs a new checksum, here "digest-2" to "digest-7"; with an unchanged one
        // the list would not be requested and the bad body never tried.
        fake.setChecksum("digest-" + std::to_string(round++));
        fake.setList(c.body);
        provider->requestData();
        settle(provider);
        EXPECT_EQ(names(provider), (std::vector<std::string>{"Channel 0", "Channel 1"}));
        auto file = stored();
        ASSERT_TRUE(file);
        EXPECT_EQ((*file)["entry"].size(), 2u);
        // A refused list still ends with code "0", so the code alone doesn't tell whether the data
        // changed.
        EXPECT_EQ(recorder->codes.back(), "0");
    }
}

// A missing "entry" counts as an empty list and replaces the old channels, while an "entry" of the
// wrong type is refused, as the test above shows.
TEST_F(MovieDataTest, AListReplyWithoutEntryIsAcceptedAsAnEmptyList) {
    fake.setChecksum("digest-1");
    fake.setList(movieList({2, 3}));
    auto provider = VideoDataProvider::create();
    provider->requestData();
    settle(provider);
    ASSERT_EQ(names(provider).size(), 2u);
    fake.setChecksum("digest-2");
    fake.setList(R"({"response":1,"note":"empty"})");
    provider->requestData();
    settle(provider);
    EXPECT_TRUE(names(provider).empty());
    // The file of the first round already exists, so its presence proves nothing; the "note" key
    // marks the second reply.
    ASSERT_TRUE(runUntil([] { return stored() && (*stored())["note"].stringValue() == "empty"; }));
    EXPECT_EQ(recorder->codes.back(), "0");
}

TEST_F(MovieDataTest, OneRequestOfEachKindAtATimeAndOnePerPage) {
    // The 0.3 s delay keeps the first checksum request in flight while the second call is made.
    fake.setChecksum("digest-1", 0.3);
    fake.setList(movieList({1}));
    auto provider = VideoDataProvider::create();
    provider->requestData();
    provider->requestData();
    EXPECT_EQ(provider->dataReqs().size(), 1u);
    settle(provider);
    EXPECT_EQ(fake.checksumRequests(), 1u);
    // The list request is called directly here, without the checksum before it, and a second call
    // is dropped in the same way.
    provider->videoDataRequest();
    provider->videoDataRequest();
    EXPECT_EQ(provider->dataReqs().size(), 1u);
    settle(provider);

    auto first = std::static_pointer_cast<VideoStartView>(LMPluginVideo::view(platform::URL(), ""));
    auto second = std::static_pointer_cast<VideoStartView>(LMPluginVideo::view(platform::URL(), ""));
    ASSERT_NE(first->dataProvider(), second->dataProvider());
    // One checksum request came from the provider above, and each of the two pages adds one
    // through its own provider, which makes 3. The limit of one at a time holds per provider, not
    // across pages.
    ASSERT_TRUE(runUntil([&] { return fake.checksumRequests() == 3; }));
}

TEST_F(MovieDataTest, AnItemWithoutSourceStillCounts) {
    fake.setChecksum("d");
    // This reply also differs in its types: "response" is the string "1" and "id" the number 0.
    // Both are accepted, and the id comes out as the string "0". The absent "src" leaves the
    // description unset instead of empty.
    fake.setList(
        R"({"response":"1","entry":[{"id":0,"category":"F","item":[{"link":"l","title":"t","img":"i"}]}]})");
    auto provider = VideoDataProvider::create();
    provider->requestData();
    settle(provider);
    ASSERT_EQ(names(provider), std::vector<std::string>{"F"});
    const auto& item = provider->getData()->front().contentItems.at(0);
    EXPECT_EQ(item.desc, std::nullopt);
    EXPECT_EQ(item.url, "l");
    EXPECT_EQ(provider->getData()->front().channel_id, "0");
}

TEST_F(MovieDataTest, ADiskReadOvertakenByAReplyKeepsTheReply) {
    auto cache = std::make_shared<VideoDataCache>();
    cache->loadData();  // reads the packaged default in the background
    auto reply = platform::Json::parse(movieList({1, 1, 1}));
    // Saved before the loop runs again, so the reply is in place by the time the background read
    // delivers its result.
    ASSERT_TRUE(cache->saveData(reply));
    ASSERT_EQ(cache->getData()->size(), 3u);
    // Gives the disk read 0.3 s to finish. The packaged list has 8 channels and the reply 3, so
    // the size shows which of them won.
    runUntil([] { return false; }, 0.3);
    EXPECT_EQ(cache->getData()->size(), 3u) << "the packaged list must not replace the newer reply";
}

TEST_F(MovieDataTest, TheChecksumIsTheWholeBodyAndATimeOutIsFifteenSeconds) {
    EXPECT_EQ(BaseUrlRequest::kTimeout, 15);
    fake.setChecksum("abc\n");
    auto provider = VideoDataProvider::create();
    // Only the checksum is asked for here; the list request that follows is started by its reply.
    // That is why the first request the server saw must be the checksum one.
    provider->md5Reqest();
    ASSERT_TRUE(runUntil([&] { return fake.listRequests() == 1; }));
    EXPECT_EQ(fake.server().requests().front().target, "/get_dianying/checksum");
}

}  // namespace

// The video search list: engine rows, suggestions fetched from a loopback service (digest framing, "err",
// "kw" of late replies), the addresses rows make, and the suggestion cell's fade.
#include <gtest/gtest.h>

#include <filesystem>

#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/startpage/SearchResultListView.h"
#include "browser/startpage/SuggestionsCell.h"
#include "browser/startpage/VREngine.h"
#include "browser/tabs/LMPluginBridge.h"
#include "browser/webvideo/LMVEXOHelper.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "tests/browser/startpage/VideoRecommendFixture.h"
#include "tests/support/KesuTest.h"
#include "tests/support/ThreadsNamed.h"

using namespace browser;
using fakes::FakeVideoRecommendService;
using fakes::HTTPResponse;

namespace {

struct OpenRecorder : SearchResultListViewDelegate {
    std::vector<std::string> opened;
    void resultListViewOpenURL(SearchResultListView&, const std::string& address) override {
        opened.push_back(address);
    }
};

class VideoSuggestionsTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        useVideoRecommendCache(home());
        useVideoRecommendService(fake);
        platform::UserDefaults::standardUserDefaults()->setBool(true, kUserAgreeUserExperienceProgramKey);
    }
    std::shared_ptr<SearchResultListView> makeList() {
        auto list = SearchResultListView::create(platform::Rect(0, 0, 600, 200));
        list->setDelegate(recorder);
        return list;
    }
    static HTTPResponse reply(const std::string& json, bool upperCase = false, double delay = 0) {
        auto response = HTTPResponse::text(200, FakeVideoRecommendService::frame(json, upperCase));
        response.delay = delay;
        return response;
    }
    static long long searchCount() {
        auto stats = ModuleOperationStatistics::getInstance();
        std::string name = ModuleOperationStatistics::getOperationFullName(51, 0, 0);
        return stats
            ->rootStatisticsDict()[ModuleOperationStatistics::todayKey()][name.substr(0, 3)]
                                  [name.substr(3, 2)][name.substr(5, 2)]
            .integerValue();
    }
    void choose(SearchResultListView& list, long row) {
        list.tableViewDidSelectRowAtIndexPath(*list.tableView(),
                                              platform::IndexPath::indexPathForRow(row, 0));
    }

    FakeVideoRecommendService fake;
    std::shared_ptr<OpenRecorder> recorder = std::make_shared<OpenRecorder>();
};

TEST_F(VideoSuggestionsTest, SuggestionsFollowTheTextAndACaseOnlyChangeStartsNothing) {
    fake.setSuggestion("abc", reply(R"({"err":0,"kw":"abc","data":["abc one","abc two"]})"));
    auto list = makeList();
    list->setSearchKey("abc");
    ASSERT_TRUE(runUntil([&] { return list->suggestions().size() == 2; }));
    list->setSearchKey("ABC");
    EXPECT_EQ(list->suggestions().size(), 2u);
    EXPECT_EQ(fake.server().requestCount(), 1u);
    EXPECT_EQ(fake.server().lastRequest()->target, "/ib/suggest/?kw=abc&ie=utf8");
    EXPECT_EQ(list->tableViewNumberOfRowsInSection(*list->tableView(), 0), 3);

    list->setSearchKey("");
    EXPECT_TRUE(list->suggestions().empty());
    runUntil([] { return false; }, 0.1);
    EXPECT_EQ(fake.server().requestCount(), 1u) << "an empty text fetches nothing";
    auto cell = std::static_pointer_cast<SuggestionsCell>(
        list->tableViewCellForRowAtIndexPath(*list->tableView(), platform::IndexPath::indexPathForRow(0, 0)));
    EXPECT_EQ(cell->textLabel()->text(), "Oru影视搜索");
    EXPECT_EQ(cell->detailTextLabel()->text(), "");
}

TEST_F(VideoSuggestionsTest, TheKeywordIsSentEscapedAsAQueryValue) {
    fake.setSuggestion("a&b #c/=", reply(R"({"err":0,"data":["found"]})"));
    auto list = makeList();
    list->setSearchKey("a&b #c/=");
    ASSERT_TRUE(runUntil([&] { return list->suggestions().size() == 1; }));
    EXPECT_EQ(fake.server().lastRequest()->queryValue("kw"), "a&b #c/=");
    EXPECT_EQ(fake.server().lastRequest()->queryValue("ie"), "utf8");
}

TEST_F(VideoSuggestionsTest, OnlyAFramedReplyForTheCurrentTextWithoutErrorReplacesTheSuggestions) {
    struct Case {
        const char* name;
        std::string body;
        bool accepted;
    } cases[] = {
        {"upper-case digest", FakeVideoRecommendService::frame(R"({"err":0,"kw":"ab","data":["new"]})", true),
         true},
        {"missing kw and err", FakeVideoRecommendService::frame(R"({"data":["new"]})"), true},
        {"kw differing in case only", FakeVideoRecommendService::frame(R"({"kw":"AB","data":["new"]})"),
         true},
        {"exactly 32 bytes", FakeVideoRecommendService::frame("").substr(0, 32), false},
        {"wrong digest", std::string(32, 'a') + R"({"data":["new"]})", false},
        {"err 1", FakeVideoRecommendService::frame(R"({"err":1,"kw":"ab","data":["new"]})"), false},
        {"an older text", FakeVideoRecommendService::frame(R"({"err":0,"kw":"a","data":["new"]})"), false},
        {"data not an array", FakeVideoRecommendService::frame(R"({"err":0,"kw":"ab","data":"new"})"), false},
    };
    auto list = makeList();
    list->setSearchKey("ab");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list->handleSuggestionReply(
            platform::Data::fromString(FakeVideoRecommendService::frame(R"({"data":["old"]})")));
        list->handleSuggestionReply(platform::Data::fromString(c.body));
        EXPECT_EQ(list->suggestions(), std::vector<std::string>{c.accepted ? "new" : "old"});
    }
}

// Each text fetches on a thread of its own, and the reply waits for the main thread: once the threads have
// ended, the list is as it was until the main thread turns.
TEST_F(VideoSuggestionsTest, EachTextFetchesOnAThreadOfItsOwnAndTheReplyWaitsForTheMainThread) {
    fake.setSuggestion("x", reply(R"({"err":0,"kw":"x","data":["for x"]})", false, 0.5));
    fake.setSuggestion("xy", reply(R"({"err":0,"kw":"xy","data":["for xy"]})", false, 0.5));
    auto list = makeList();
    list->setSearchKey("x");
    list->setSearchKey("xy");
    ASSERT_TRUE(fake.server().waitForRequestCount(2, 5));
    EXPECT_EQ(kesu_test::threadsNamed("suggestions"), 2u);
    ASSERT_TRUE(kesu_test::waitUntilNoThreadNamed("suggestions"));
    EXPECT_TRUE(list->suggestions().empty()) << "nothing changes off the main thread";
    ASSERT_TRUE(runUntil([&] { return !list->suggestions().empty(); }));
    EXPECT_EQ(list->suggestions(), std::vector<std::string>{"for xy"});
}

TEST_F(VideoSuggestionsTest, ALateReplyForAnEarlierTextIsDropped) {
    fake.setSuggestion("a", reply(R"({"err":0,"kw":"a","data":["for a"]})", false, 0.3));
    fake.setSuggestion("ab", reply(R"({"err":0,"kw":"ab","data":["for ab"]})"));
    auto list = makeList();
    list->setSearchKey("a");
    ASSERT_TRUE(fake.server().waitForRequestCount(1, 5));
    list->setSearchKey("ab");
    ASSERT_TRUE(runUntil([&] { return !list->suggestions().empty(); }));
    runUntil([] { return false; }, 0.6);
    EXPECT_EQ(list->suggestions(), std::vector<std::string>{"for ab"});
}

TEST_F(VideoSuggestionsTest, RowsMakeSearchAddressesAndOnlyEngineRowsAreCounted) {
    writeVideoRecommendCache("vrdatacache_common.plist", R"({"ver":"1","so_domain":"so.video.example"})");
    fake.setSuggestion("a&b #c", reply(R"({"data":["x y"]})"));
    auto list = makeList();
    ASSERT_EQ(list->searchEngines().size(), 1u) << "the video component's search is off";
    list->setSearchKey("a&b #c");
    ASSERT_TRUE(runUntil([&] { return list->suggestions().size() == 1; }));
    choose(*list, 1);
    EXPECT_EQ(searchCount(), 0);
    choose(*list, 0);
    EXPECT_EQ(searchCount(), 1);
    EXPECT_EQ(recorder->opened,
              (std::vector<std::string>{"http://so.video.example/index.php?kw=x%20y",
                                        "http://so.video.example/index.php?kw=a%26b%20%23c"}));
}

TEST_F(VideoSuggestionsTest, TheVideoComponentsEngineRowUsesTheHostsSearch) {
    platform::Value config = platform::Value::dictionary({{"enabled", true}, {"video_page_enable", true}});
    std::filesystem::create_directories(std::filesystem::path(LMVEXOHelper::configPath()).parent_path());
    ASSERT_TRUE(platform::PropertyList::writeFile(config, LMVEXOHelper::configPath()));
    LMVEXOHelper::sharedInstance()->initConfig();
    auto list = makeList();
    ASSERT_EQ(list->searchEngines().size(), 2u);
    EXPECT_EQ(list->searchEngines()[1].name, LMPluginBridge::vexoName());
    list->setSearchKey("");
    list->setSearchKey("film");
    choose(*list, 1);
    ASSERT_EQ(recorder->opened.size(), 1u);
    EXPECT_EQ(recorder->opened[0], LMPluginBridge::sharedInstance()->urlForKeyword("film"));
    EXPECT_EQ(searchCount(), 1);
}

TEST_F(VideoSuggestionsTest, TheFadeShowsOnlyOverATextPastTheEdge) {
    for (bool longText : {false, true}) {
        auto cell = SuggestionsCell::create("Cell");
        cell->setFrame(platform::Rect(0, 0, 400, 53));
        cell->setText(longText ? std::string(60, 'W') : std::string("short"));
        cell->setDetailText(std::nullopt);
        cell->layoutIfNeeded();
        EXPECT_EQ(cell->maskView()->isHidden(), !longText);
        EXPECT_EQ(cell->maskView()->frame(), platform::Rect(348, 0, 52, 53));
        EXPECT_EQ(cell->textLabel()->frame().y(), 0);
        EXPECT_EQ(cell->imageView()->frame(), platform::Rect(10, 16, 20, 20));
    }
}

}  // namespace

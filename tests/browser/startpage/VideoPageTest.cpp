// The start page's video page in the browser's window: search addresses and what the taps open, the hot
// words' colours and rotation, editing with the suggestion list, and the layout by orientation.
#include <gtest/gtest.h>

#include "browser/shell/LMCoverButton.h"
#include "browser/startpage/ChannelView.h"
#include "browser/startpage/CoverView.h"
#include "browser/startpage/ExtendPageControl.h"
#include "browser/startpage/LMPluginStartView.h"
#include "browser/startpage/VREngine.h"
#include "browser/startpage/VideoRecommandView.h"
#include "browser/startpage/VideoShowView.h"
#include "browser/tabs/LMPluginBridge.h"
#include "browser/tabs/LMWeb.h"
#include "browser/tabs/LMWebHost.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "tests/browser/startpage/StartPageFixture.h"
#include "tests/browser/startpage/VideoRecommendFixture.h"
#include "tests/support/KesuTest.h"

using namespace browser;

namespace {

class VideoPageTest : public StartPageFixture {
protected:
    void SetUp() override {
        StartPageFixture::SetUp();
        useVideoRecommendService(fake);
        openWindow();
        advance(0.2);  // the plug-ins load
        web = LMWebHost::sharedInstance()->visibleWeb();
        ASSERT_TRUE(web);
    }
    void TearDown() override {
        if (page) page->removeFromSuperview();
        page.reset();
        StartPageFixture::TearDown();
    }
    // A fresh engine over the given hot words and search domain, and a page in the window.
    void makePage(const std::string& hotwords, const std::string& domain = "so.video.example",
                  platform::Rect frame = platform::Rect(0, 0, 768, 924)) {
        writeVideoRecommendCache("vrdatacache_hotword.plist", R"({"ver":"1","data":)" + hotwords + "}");
        writeVideoRecommendCache("vrdatacache_common.plist", R"({"ver":"1","so_domain":")" + domain + "\"}");
        // The service answers with the same versions, so the caches stay as written.
        fake.setReply("hotwords", R"({"ver":"1","data":)" + hotwords + "}");
        fake.setReply("common", R"({"ver":"1","so_domain":")" + domain + "\"}");
        platform::Singletons::set<VREngine>(std::make_shared<VREngine>());
        page = VideoRecommandView::create(frame);
        window->addSubview(page);
        page->layoutIfNeeded();
    }
    std::string opened() const { return web->addressBarURL() ? web->addressBarURL()->absoluteString() : ""; }
    static std::vector<std::string> words(const VideoRecommandView& view) {
        std::vector<std::string> out;
        for (const auto& attr : view.textAttriArray()) out.push_back(attr.text);
        return out;
    }

    fakes::FakeVideoRecommendService fake;
    std::shared_ptr<VideoRecommandView> page;
    std::shared_ptr<LMWeb> web;
};

TEST_F(VideoPageTest, TheSearchButtonSearchesTheTextOrTheHotWordPlaceholderOrOpensTheSite) {
    struct Case {
        const char* name;
        std::string hotwords, domain, text, expected;
    } cases[] = {
        {"typed text", "[]", "so.video.example", "film", "http://so.video.example/index.php?kw=film"},
        {"text escaped once", "[]", "so.video.example", "a&b #c",
         "http://so.video.example/index.php?kw=a%26b%20%23c"},
        {"hot-word placeholder", R"(["山海"])", "so.video.example", "",
         "http://so.video.example/index.php?kw=%E5%B1%B1%E6%B5%B7"},
        {"default placeholder", "[]", "so.video.example", "", "http://so.video.example"},
        {"domain with a scheme", "[]", "https://s.example", "film", "https://s.example/index.php?kw=film"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (page) page->removeFromSuperview();
        makePage(c.hotwords, c.domain);
        page->searchField()->setText(c.text);
        page->searchButtonIsClicked();
        EXPECT_EQ(opened(), c.expected);
    }
    EXPECT_EQ(usage(51, 0, 0), 5);
}

TEST_F(VideoPageTest, TapsOpenTheirAddressesInTheVisibleTab) {
    makePage(R"(["山海","星河"])");
    page->titileOnClick();
    EXPECT_EQ(opened(), "http://so.video.example");
    page->gotoTop();
    EXPECT_EQ(opened(), VideoServiceSettings::rankingPageURL());
    page->click(*page->horizonalView(), 1);
    EXPECT_EQ(opened(), "http://so.video.example/index.php?kw=%E6%98%9F%E6%B2%B3");
    page->click(*page->horizonalView(), 2);
    EXPECT_EQ(opened(), "http://so.video.example/index.php?kw=%E6%98%9F%E6%B2%B3") << "beyond the list";
    page->openURL(std::string("http://v.example/播放"));
    EXPECT_EQ(opened(), "http://v.example/%E6%92%AD%E6%94%BE");
    EXPECT_TRUE(page->textFieldShouldReturn(*page->searchField()));
    EXPECT_EQ(opened(), "http://so.video.example/index.php?kw=%E5%B1%B1%E6%B5%B7");
}

TEST_F(VideoPageTest, ARowACoverAndThePlayButtonOpenTheirVideosInTheVisibleTab) {
    const std::string lists =
        R"({"ver":"1","data":{"all":[{"url":"http://v.example/a0","title":"a0","info":"1"},)"
        R"({"url":"http://v.example/a1","title":"a1","info":"2"}]}})";
    std::string covers = R"({"ver":"1","data":[)";
    for (int i = 0; i < 3; ++i)
        covers += std::string(i ? "," : "") + R"({"url":"http://v.example/c)" + std::to_string(i) +
                  R"(","title":"C","cover":"http://127.0.0.1:9/c.jpg","desc":"d"})";
    covers += "]}";
    writeVideoRecommendCache("vrdatacache_recommand.plist", lists);
    writeVideoRecommendCache("vrdatacache_focus.plist", covers);
    fake.setReply("recommand", lists);
    fake.setReply("focus", covers);
    makePage("[]");
    const std::size_t tabs = LMWebHost::sharedInstance()->webs().size();

    auto channel = page->videoShow()->channelView();
    auto& table = *channel->myTableView();
    const auto second = platform::IndexPath::indexPathForRow(1, 0);
    table.selectRowAtIndexPath(second, false, platform::TableViewScrollPosition::None);
    channel->tableViewDidSelectRowAtIndexPath(table, second);
    EXPECT_EQ(opened(), "http://v.example/a1");
    EXPECT_FALSE(table.indexPathForSelectedRow()) << "the row is deselected";

    // Cover k is the button after the copy of the last cover.
    auto carousel = page->videoShow()->coverView();
    ASSERT_EQ(carousel->imageButtonsArray().size(), 5u);
    carousel->imageButtonsArray()[2]->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_EQ(opened(), "http://v.example/c1");
    carousel->pageView()->setSelectedIndex(2);
    carousel->playButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_EQ(opened(), "http://v.example/c2");
    EXPECT_EQ(LMWebHost::sharedInstance()->webs().size(), tabs) << "no tab is added";
}

TEST_F(VideoPageTest, NeighbouringHotWordsNeverShareAColour) {
    VideoRecommandView::setColorSource([] { return 1u; });
    makePage(R"(["a","b","c","d"])");
    const auto& list = page->textAttriArray();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].color, platform::Color::rgb255(217, 51, 51));
    EXPECT_EQ(list[1].color, platform::Color::rgb255(255, 125, 0));
    EXPECT_EQ(list[2].color, platform::Color::rgb255(217, 51, 51));
    EXPECT_EQ(list[3].color, platform::Color::rgb255(255, 125, 0));
    for (std::size_t i = 1; i < list.size(); ++i) EXPECT_NE(list[i].color, list[i - 1].color) << i;
    EXPECT_EQ(page->searchField()->placeholder(), "a");
}

TEST_F(VideoPageTest, ATickRotatesTheListToTheFirstWordNotShownAndTheSixthRefreshes) {
    const std::string wide = "长长长长长长长长长长长";
    makePage("[\"" + wide + "0\",\"" + wide + "1\",\"" + wide + "2\",\"" + wide + "3\"]");
    ASSERT_EQ(page->showHotwordRange(), (TextRange{0, 2}));
    page->onShow();
    // What showing the page asked of the service is answered first, so an answer coming late cannot put the
    // list back after the tick.
    ASSERT_TRUE(runUntil([&] { return VREngine::sharedInstance()->hotwordProvider()->dataReqs().empty(); }));
    advance(VideoRecommandView::kHotwordSeconds);
    EXPECT_EQ(words(*page), (std::vector<std::string>{wide + "2", wide + "3", wide + "0", wide + "1"}));
    EXPECT_EQ(page->horizonalView()->textButtons()[0]->tag(), 0);

    // The ticks of every video page count towards the refresh, so it comes within six ticks of this one.
    ASSERT_TRUE(runUntil([&] { return VREngine::sharedInstance()->hotwordProvider()->dataReqs().empty(); }));
    std::size_t before = fake.requestCount("hotwords");
    bool refreshed = false;
    for (int tick = 0; tick < VideoRecommandView::kRefreshEveryTicks && !refreshed; ++tick) {
        advance(VideoRecommandView::kHotwordSeconds);
        refreshed = runUntil([&] { return fake.requestCount("hotwords") > before; }, 1);
    }
    EXPECT_TRUE(refreshed);
}

TEST_F(VideoPageTest, WhenAllHotWordsShowATickKeepsTheirOrder) {
    makePage(R"(["a","b","c"])");
    ASSERT_EQ(page->showHotwordRange(), (TextRange{0, 3}));
    page->onShow();
    advance(VideoRecommandView::kHotwordSeconds);
    EXPECT_EQ(words(*page), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(VideoPageTest, EditingSlidesThePageUpWithTheListUnderTheField) {
    platform::Application::sharedApplication()->setStatusBarOrientation(
        platform::InterfaceOrientation::LandscapeLeft);
    makePage(R"(["山海"])", "so.video.example", platform::Rect(0, 0, 1024, 668));
    ASSERT_TRUE(page->searchField()->becomeFirstResponder());
    EXPECT_EQ(page->searchField()->placeholder(), kVideoSearchPlaceholder);
    ASSERT_TRUE(page->searchResultListView());
    page->layoutIfNeeded();
    EXPECT_EQ(page->frame().y(), -110);
    const platform::Rect background = page->bgSearchField()->frame();
    EXPECT_EQ(background, platform::Rect(58, 130, 743, 61));
    EXPECT_EQ(page->searchResultListView()->frame(), platform::Rect(60, background.maxY(), 743, 200));
    EXPECT_EQ(page->videoShow()->frame(), platform::Rect(60, 240, 904, 310));
    EXPECT_EQ(page->searchButton()->frame(), platform::Rect(809, 130, 165, 61));
    // The cover over the main view lets touches through to the list, the search button and the field, in
    // that order, also in landscape where the cover lies in a rotated space.
    auto cover = LMPluginBridge::sharedInstance()->currentCoverView();
    ASSERT_TRUE(cover);
    std::vector<std::string> holes;
    for (const platform::View* view : {static_cast<platform::View*>(page->searchResultListView().get()),
                                       static_cast<platform::View*>(page->searchButton().get()),
                                       static_cast<platform::View*>(page->searchField().get())}) {
        const platform::Rect frame = view->frame();
        holes.push_back(platform::stringFromRect(page->convertRectToView(frame, cover.get())));
        for (const platform::Point p : {platform::Point(frame.x() + 1, frame.y() + 1),
                                        platform::Point(frame.maxX() - 1, frame.maxY() - 1)})
            EXPECT_FALSE(cover->pointInside(page->convertPointToView(p, cover.get()), nullptr))
                << platform::stringFromRect(frame);
    }
    EXPECT_EQ(cover->holeRects(), holes);

    // A tap on the cover ends editing.
    cover->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_FALSE(page->searchField()->isEditing());
    EXPECT_FALSE(page->searchResultListView());
    EXPECT_EQ(page->searchField()->placeholder(), "山海");
    advance(0.3);
    EXPECT_EQ(page->frame().y(), 0);
}

TEST_F(VideoPageTest, PortraitLayoutAndAFailedHotWordRequestAsksAgainOnShow) {
    platform::Application::sharedApplication()->setStatusBarOrientation(
        platform::InterfaceOrientation::Portrait);
    makePage("[]");
    EXPECT_EQ(page->searchField()->frame(), platform::Rect(50, 120, 515, 61));
    EXPECT_EQ(page->videoShow()->frame(), platform::Rect(40, 220, 688, 640));
    EXPECT_EQ(page->horizonalView()->frame(), platform::Rect(42, 175, 525, 30));
    // The ranking button is centred under the search button; the title is centred on the page.
    EXPECT_EQ(page->topView()->frame(), platform::Rect(618, 175, 75, 30));
    const platform::Size title = page->titleView()->frame().size;
    EXPECT_EQ(page->titleView()->frame().origin, platform::Point((768 - title.width) / 2, 40));

    ASSERT_TRUE(runUntil([&] { return VREngine::sharedInstance()->hotwordProvider()->dataReqs().empty(); }));
    std::size_t before = fake.requestCount("hotwords");
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        VideoRecommandHotwordUpdateNotification, std::make_shared<std::string>("-1"));
    EXPECT_EQ(page->serverErrCode(), -1);
    page->onShow();
    ASSERT_TRUE(runUntil([&] { return fake.requestCount("hotwords") == before + 1; }));
    // A later successful request clears the code: showing the page again asks for nothing.
    ASSERT_TRUE(runUntil([&] { return VREngine::sharedInstance()->hotwordProvider()->dataReqs().empty(); }));
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        VideoRecommandHotwordUpdateNotification, std::make_shared<std::string>("0"));
    EXPECT_EQ(page->serverErrCode(), 0);
    page->onShow();
    EXPECT_TRUE(VREngine::sharedInstance()->hotwordProvider()->dataReqs().empty());
    ASSERT_TRUE(runUntil([&] { return VREngine::sharedInstance()->hotwordProvider()->dataReqs().empty(); }));
    EXPECT_EQ(fake.requestCount("hotwords"), before + 1);
}

// Without the browser's main view the page still slides up while the field is edited, but the suggestion
// list stays out of the page and no cover is laid over anything.
class VideoPageWithoutMainViewTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        useVideoRecommendCache(home());
        useVideoRecommendService(fake);
    }
    fakes::FakeVideoRecommendService fake;
};

TEST_F(VideoPageWithoutMainViewTest, EditingSlidesThePageUpWithTheListKeptOutOfIt) {
    ASSERT_FALSE(LMPluginBridge::sharedInstance()->mainView());
    auto window = platform::Window::create(platform::Rect(0, 0, 768, 1024));
    window->makeKeyAndVisible();
    auto page = VideoRecommandView::create(platform::Rect(0, 0, 768, 924));
    window->addSubview(page);
    page->layoutIfNeeded();
    ASSERT_TRUE(page->searchField()->becomeFirstResponder());
    ASSERT_TRUE(page->searchResultListView());
    EXPECT_FALSE(page->searchResultListView()->superview());
    EXPECT_FALSE(LMPluginBridge::sharedInstance()->currentCoverView());
    advance(VideoRecommandView::kEditSeconds);
    page->layoutIfNeeded();
    EXPECT_EQ(page->frame().y(), VideoRecommandView::kEditShift);

    page->cancelEditState();
    EXPECT_FALSE(page->searchField()->isEditing());
    EXPECT_FALSE(page->searchResultListView());
    advance(VideoRecommandView::kEditSeconds);
    page->layoutIfNeeded();
    EXPECT_EQ(page->frame().y(), 0);
    page->removeFromSuperview();
}

}  // namespace

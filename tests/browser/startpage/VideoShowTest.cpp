// The video show area: the ranked lists by category and the cover carousel, fed from the engine's caches.
#include <gtest/gtest.h>

#include "browser/shell/utilities/RTAttributedLabel.h"
#include "browser/startpage/ChannelCategoryItemCell.h"
#include "browser/startpage/ChannelView.h"
#include "browser/startpage/CoverView.h"
#include "browser/startpage/ExtendPageControl.h"
#include "browser/startpage/SVExtendSegControl.h"
#include "browser/startpage/VREngine.h"
#include "browser/startpage/VideoShowView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "tests/browser/startpage/VideoRecommendFixture.h"
#include "tests/support/KesuTest.h"

using namespace browser;

namespace {

class VideoShowTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        useVideoRecommendCache(home());
        useVideoRecommendService(fake);
    }
    static std::string items(const std::string& prefix, int n, const std::string& extra = "") {
        std::string out = "[";
        for (int i = 0; i < n; ++i) {
            if (i) out += ",";
            out += R"({"url":"http://v.example/)" + prefix + std::to_string(i) + R"(","title":")" + prefix +
                   std::to_string(i) + R"(","info":"12")" + extra + "}";
        }
        return out + "]";
    }
    static void postFocus(const std::string& code) {
        platform::NotificationCenter::defaultCenter()->postNotificationName(
            VideoRecommandFocusUpdateNotification, std::make_shared<std::string>(code));
    }
    static std::vector<std::string> rowTitles(ChannelView& view) {
        std::vector<std::string> titles;
        auto& table = *view.myTableView();
        for (long row = 0; row < view.tableViewNumberOfRowsInSection(table, 0); ++row) {
            auto cell = std::static_pointer_cast<ChannelCategoryItemCell>(
                view.tableViewCellForRowAtIndexPath(table, platform::IndexPath::indexPathForRow(row, 0)));
            titles.push_back(cell->numberLabel()->text() + " " + cell->titleLabel()->text());
        }
        return titles;
    }

    fakes::FakeVideoRecommendService fake;
};

TEST_F(VideoShowTest, ACategoryShowsSevenRowsWithTheFirstThreeNumbersInRed) {
    writeVideoRecommendCache("vrdatacache_recommand.plist", R"({"ver":"1","data":{"dy":)" + items("d", 2) +
                                                                R"(,"all":)" + items("a", 12) + "}}");
    auto view = ChannelView::create(platform::Rect(0, 0, 380, 310));
    ASSERT_EQ(view->currentCategoryId(), "all");
    auto titles = rowTitles(*view);
    ASSERT_EQ(titles.size(), 7u);
    EXPECT_EQ(titles.front(), "1 a0");
    EXPECT_EQ(titles.back(), "7 a6");
    auto& table = *view->myTableView();
    for (long row : {0L, 2L, 3L}) {
        auto cell = std::static_pointer_cast<ChannelCategoryItemCell>(
            view->tableViewCellForRowAtIndexPath(table, platform::IndexPath::indexPathForRow(row, 0)));
        EXPECT_EQ(cell->numberLabel()->textColor(),
                  row < 3 ? platform::Color::rgb255(217, 51, 51) : platform::Color::rgb255(53, 57, 68))
            << row;
    }
    EXPECT_EQ(view->segView()->numberOfItems(), 2);
    EXPECT_EQ(view->segView()->contolView()[1]->button->titleForState(platform::ControlStateNormal), "电影");
    EXPECT_EQ(view->getTitle("all", 12), "加载错误");
    EXPECT_EQ(view->getTitle("zz", 0), "加载错误");
}

TEST_F(VideoShowTest, TheInfoTextHighlightsTheScoreOrTheEpisodeOfUnfinishedSeries) {
    writeVideoRecommendCache("vrdatacache_recommand.plist", R"({"ver":"1","data":{
        "dy":[{"url":"u","title":"t","info":"8.5"}],
        "ds":[{"url":"u","title":"t","info":"12"},{"url":"u","title":"t","info":"12","finish":1}],
        "zy":[{"url":"u","title":"t","info":"第3期"}],
        "zz":[{"url":"u","title":"t","info":"x"}]}})");
    auto view = ChannelView::create(platform::Rect(0, 0, 380, 310));
    const auto blue = platform::Color::rgb255(5, 141, 233), grey = platform::Color::rgb255(179, 180, 184);
    struct Case {
        const char* category;
        long index;
        std::string text;
        std::size_t highlightFrom, highlightLength;
    } cases[] = {
        {"dy", 0, "8.5分", 0, 3},
        {"ds", 0, "至12集", 1, 2},
        {"ds", 1, "12集全", 0, 0},
        {"zy", 0, "第3期", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.category) + " " + std::to_string(c.index));
        auto text = view->getAttributionText(c.category, c.index);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->string(), c.text);
        for (std::size_t i = 0; i < text->length(); ++i) {
            bool lit = i >= c.highlightFrom && i < c.highlightFrom + c.highlightLength;
            EXPECT_EQ(text->attributesAtIndex(i).foregroundColor, lit ? blue : grey) << i;
            EXPECT_EQ(text->attributesAtIndex(i).font->pointSize(), 12);
        }
    }
    EXPECT_FALSE(view->getAttributionText("zz", 0)) << "a category without a display form has no text";
    EXPECT_FALSE(view->getAttributionText("dy", 1));
}

TEST_F(VideoShowTest, WithoutDataTheTableIsEmptyAndAnUpdateReturnsToTheFirstCategory) {
    writeVideoRecommendCache("vrdatacache_recommand.plist", R"({"ver":"1","data":{}})");
    auto view = ChannelView::create(platform::Rect(0, 0, 380, 310));
    EXPECT_EQ(view->currentCategoryId(), std::nullopt);
    EXPECT_EQ(view->tableViewNumberOfRowsInSection(*view->myTableView(), 0), 0);
    EXPECT_EQ(view->segView()->numberOfItems(), 5) << "the segments keep their titles";

    fake.setReply("recommand", R"({"ver":"2","data":{"all":)" + items("a", 3) + R"(,"dy":)" + items("d", 2) +
                                   R"(,"ds":)" + items("s", 4) + "}}");
    auto engine = VREngine::sharedInstance();
    engine->recommandProvider()->requestData();
    ASSERT_TRUE(runUntil([&] { return view->currentCategoryId().has_value(); }));
    view->segView()->setSelectedIndex(2);
    EXPECT_EQ(view->currentCategoryId(), "ds");
    EXPECT_EQ(rowTitles(*view).size(), 4u);
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        VideoRecommandRecommandUpdateNotification, std::make_shared<std::string>("-1"));
    EXPECT_EQ(view->segView()->selectedIndex(), 0);
    EXPECT_EQ(view->currentCategoryId(), "all");
    EXPECT_EQ(rowTitles(*view).front(), "1 a0");
}

TEST_F(VideoShowTest, TheFirstSegmentShowsWhenBuiltAndATappedSegmentShowsItsRows) {
    writeVideoRecommendCache("vrdatacache_recommand.plist", R"({"ver":"1","data":{"ds":)" + items("s", 4) +
                                                                R"(,"all":)" + items("a", 3) + R"(,"dy":)" +
                                                                items("d", 2) + "}}");
    auto view = ChannelView::create(platform::Rect(0, 0, 380, 310));
    view->layoutIfNeeded();
    auto& table = *view->myTableView();
    // The rows the table shows, as a person sees them.
    auto shown = [&] {
        table.layoutIfNeeded();
        std::vector<std::string> titles;
        for (long row = 0; row < table.numberOfRowsInSection(0); ++row) {
            auto cell = std::dynamic_pointer_cast<ChannelCategoryItemCell>(
                table.cellForRowAtIndexPath(platform::IndexPath::indexPathForRow(row, 0)));
            titles.push_back(cell ? cell->titleLabel()->text() : "(no cell)");
        }
        return titles;
    };
    EXPECT_EQ(view->segView()->selectedIndex(), 0);
    EXPECT_EQ(view->currentCategoryId(), "all");
    EXPECT_EQ(shown(), (std::vector<std::string>{"a0", "a1", "a2"}));

    view->segView()->contolView()[2]->button->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_EQ(view->segView()->selectedIndex(), 2);
    EXPECT_EQ(view->currentCategoryId(), "ds");
    EXPECT_EQ(shown(), (std::vector<std::string>{"s0", "s1", "s2", "s3"}));
}

std::string focusJSON(int n, bool titled = true) {
    std::string out = R"({"ver":"1","data":[)";
    for (int i = 0; i < n; ++i) {
        if (i) out += ",";
        out += R"({"url":"http://v.example/c)" + std::to_string(i) + R"(","title":")" +
               (titled ? "C" + std::to_string(i) : "") + R"(","cover":"http://127.0.0.1:9/)" +
               std::to_string(i) + R"(.jpg","desc":"desc )" + std::to_string(i) + "\"}";
    }
    return out + "]}";
}

TEST_F(VideoShowTest, TheCarouselWrapsAroundThroughItsCopies) {
    writeVideoRecommendCache("vrdatacache_focus.plist", focusJSON(3));
    auto view = CoverView::create(platform::Rect(0, 0, 640, 310));
    view->layoutIfNeeded();
    auto& scroll = *view->scrollView();
    ASSERT_EQ(view->imageButtonsArray().size(), 5u);
    EXPECT_EQ(scroll.contentSize(), (platform::Size{3200, 310}));
    EXPECT_EQ(scroll.contentOffset().x, 640);
    EXPECT_EQ(view->descriptionLable()->attributedText().string(), "《C0》  desc 0");
    EXPECT_EQ(view->imageButtonsArray()[0]->titleForState(platform::ControlStateNormal),
              "http://v.example/c2");

    struct Swipe {
        double landOn;
        double jumpsTo;
        int cover;
    } swipes[] = {{0, 1920, 2}, {2560, 640, 0}, {1280, 1280, 1}};
    for (const auto& s : swipes) {
        scroll.setContentOffset(platform::Point{s.landOn, 0}, false);
        view->scrollViewDidEndDecelerating(scroll);
        EXPECT_EQ(scroll.contentOffset().x, s.jumpsTo) << s.landOn;
        EXPECT_EQ(view->pageView()->selectedIndex(), s.cover) << s.landOn;
        EXPECT_EQ(view->descriptionLable()->attributedText().string(),
                  "《C" + std::to_string(s.cover) + "》  desc " + std::to_string(s.cover));
    }
    // The automatic change goes from the last cover back to the first; the arrows wrap too.
    view->leftArrowClicked();
    view->leftArrowClicked();
    EXPECT_EQ(view->pageView()->selectedIndex(), 2);
    advance(10);
    EXPECT_EQ(view->pageView()->selectedIndex(), 0);
    EXPECT_EQ(scroll.contentOffset().x, 640);
    view->onHide();
    for (int change = 1; change <= 3; ++change) advance(10);
    EXPECT_EQ(view->pageView()->selectedIndex(), 0);
    view->onShow();
    advance(10);
    EXPECT_EQ(view->pageView()->selectedIndex(), 1);
}

TEST_F(VideoShowTest, ASingleCoverIsOnePageThatThePlayButtonOpens) {
    writeVideoRecommendCache("vrdatacache_focus.plist", focusJSON(1, false));
    auto view = CoverView::create(platform::Rect(0, 0, 640, 310));
    view->layoutIfNeeded();
    ASSERT_EQ(view->imageButtonsArray().size(), 1u);
    EXPECT_EQ(view->scrollView()->contentOffset().x, 0);
    EXPECT_EQ(view->getCurrentCoverButton(), view->imageButtonsArray()[0]);
    advance(10);
    EXPECT_EQ(view->pageView()->selectedIndex(), 0);
    EXPECT_TRUE(view->isTimerArmed());
    // No title: two blanks and the description, nothing in yellow.
    auto text = view->descriptionLable()->attributedText();
    EXPECT_EQ(text.string(), "  desc 0");
    EXPECT_EQ(text.attributesAtIndex(0).foregroundColor, platform::Color::colorWithWhite(1));
    EXPECT_EQ(view->pageView()->preferSize(platform::Size{37, 30}), (platform::Size{37, 30}));
}

TEST_F(VideoShowTest, TheTitlePartOfTheDescriptionIsYellow) {
    writeVideoRecommendCache("vrdatacache_focus.plist", focusJSON(2));
    auto view = CoverView::create(platform::Rect(0, 0, 640, 310));
    auto text = view->descriptionLable()->attributedText();
    ASSERT_EQ(text.string(), "《C0》  desc 0");
    EXPECT_EQ(text.attributesAtIndex(0).foregroundColor, platform::Color::rgba(1, 1, 0));
    EXPECT_EQ(text.attributesAtIndex(3).foregroundColor, platform::Color::rgba(1, 1, 0));
    EXPECT_EQ(text.attributesAtIndex(4).foregroundColor, platform::Color::colorWithWhite(1));
    EXPECT_TRUE(text.attributesAtIndex(0).font->isBold());
}

TEST_F(VideoShowTest, EveryFourthChangeBeforeAnyFocusNotificationAsksAgain) {
    writeVideoRecommendCache("vrdatacache_focus.plist", focusJSON(2));
    auto engine = VREngine::sharedInstance();
    auto view = CoverView::create(platform::Rect(0, 0, 640, 310));
    for (int change = 1; change <= 3; ++change) advance(10);
    EXPECT_EQ(CoverView::changeCount(), 3);
    EXPECT_EQ(fake.server().requestCount(), 0u);
    advance(10);
    ASSERT_TRUE(runUntil([&] { return fake.server().requestCount() == 4; }));
    EXPECT_EQ(CoverView::changeCount(), 0);
    ASSERT_TRUE(runUntil([&] { return engine->focusProvider()->dataReqs().empty(); }));

    postFocus("-1");
    for (int change = 1; change <= 4; ++change) advance(10);
    runUntil([] { return false; }, 0.1);
    EXPECT_EQ(fake.server().requestCount(), 4u) << "after a focus notification the carousel stops asking";
}

TEST_F(VideoShowTest, TheShowAreaSplitsByOrientation) {
    auto app = platform::Application::sharedApplication();
    auto view = VideoShowView::create(platform::Rect(0, 0, 904, 310));
    app->setStatusBarOrientation(platform::InterfaceOrientation::LandscapeLeft);
    view->setNeedsLayout();
    view->layoutIfNeeded();
    EXPECT_EQ(view->coverView()->frame(), platform::Rect(0, 0, 640, 310));
    EXPECT_EQ(view->channelView()->frame(), platform::Rect(645, 0, 259, 310));
    app->setStatusBarOrientation(platform::InterfaceOrientation::PortraitUpsideDown);
    view->setFrame(platform::Rect(0, 0, 688, 640));
    view->layoutIfNeeded();
    EXPECT_EQ(view->coverView()->frame(), platform::Rect(0, 0, 688, 313));
    EXPECT_EQ(view->channelView()->frame(), platform::Rect(0, 327, 688, 313));
}

}  // namespace

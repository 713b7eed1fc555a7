// The movie page's views: poster rows by orientation, the split into two rows, the tab strip's fitting and
// arrows, the tab selection across refreshes, and a poster tap opening exactly one tab.
#include <gtest/gtest.h>

#include "browser/moviepage/TabBarView.h"
#include "browser/moviepage/VideoItemView.h"
#include "browser/moviepage/VideoListView.h"
#include "browser/moviepage/VideoScrollView.h"
#include "browser/moviepage/VideoStartView.h"
#include "browser/shell/utilities/UIWindowMessage.h"
#include "browser/tabs/LMTabHost.h"
#include "browser/tabs/LMWebHost.h"
#include "platform/base/Json.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PageControl.h"
#include "tests/browser/moviepage/MovieFixture.h"
#include "tests/browser/tabs/BrowserFixture.h"
#include "tests/support/KesuTest.h"

using namespace browser;

namespace {

// Numbers start at 1, so items(7) gives v1 to v7, and the same name ends the link.
std::vector<ContentItem> items(int n, const std::string& prefix = "v") {
    std::vector<ContentItem> out;
    for (int i = 0; i < n; ++i) {
        std::string name = prefix + std::to_string(i + 1);
        out.push_back(ContentItem{"http://v.example/" + name, name, "s", std::nullopt});
    }
    return out;
}

// An item without a title gives an empty string, so the positions still match the list.
std::vector<std::string> titles(const std::vector<ContentItem>& list) {
    std::vector<std::string> out;
    for (const auto& item : list) out.push_back(item.title.value_or(""));
    return out;
}

class MoviePageTest : public KesuTest {
protected:
    // The folder and the service address are set before a test creates a page, because a new page
    // requests its data by itself.
    void SetUp() override {
        KesuTest::SetUp();
        useMovieCache(home());
        useMovieService(fake);
    }
    fakes::FakeMovieChannelService fake;
};

// Four items give no split at all. Seven give 4 and 3; nine give 4 and 4, and the ninth is
// dropped.
TEST_F(MoviePageTest, ThePortraitSplitTakesFourAndUpToFourMore) {
    EXPECT_FALSE(VideoScrollView::makeSmallArrayForBigArray(items(4)));
    auto seven = VideoScrollView::makeSmallArrayForBigArray(items(7));
    ASSERT_TRUE(seven);
    EXPECT_EQ(titles(seven->first), (std::vector<std::string>{"v1", "v2", "v3", "v4"}));
    EXPECT_EQ(titles(seven->second), (std::vector<std::string>{"v5", "v6", "v7"}));
    auto nine = VideoScrollView::makeSmallArrayForBigArray(items(9));
    EXPECT_EQ(titles(nine->second), (std::vector<std::string>{"v5", "v6", "v7", "v8"}));
}

TEST_F(MoviePageTest, SevenPostersPageInLandscapeAndTakeTwoRowsInPortrait) {
    auto land = VideoScrollView::create(platform::Rect(0, 0, 1024, 320));
    land->setVideoArray(items(7));
    // A page holds five large posters, so seven need two pages.
    EXPECT_EQ(land->countPage(), 2);
    // The 1024 points lose 50 on each side, which leaves 924. That is also the page width, hence
    // the offset of 924 after one step.
    EXPECT_EQ(land->scrollView()->frame(), platform::Rect(50, 26, 924, 260));
    EXPECT_FALSE(land->nextButton()->isHidden());
    EXPECT_TRUE(land->previousButton()->isHidden());
    EXPECT_TRUE(land->lowerRow()->isHidden());
    // Landscape doesn't split the list: the upper row holds all seven posters and scrolls.
    EXPECT_EQ(land->upperRow()->videoArray().size(), 7u);
    // On the last of two pages the arrows swap: next goes and previous appears.
    land->nextPage();
    EXPECT_TRUE(land->nextButton()->isHidden());
    EXPECT_FALSE(land->previousButton()->isHidden());
    EXPECT_EQ(land->scrollView()->contentOffset().x, 924);
    EXPECT_EQ(land->pageControl()->currentPage(), 1);

    auto portrait = VideoScrollView::create(platform::Rect(0, 0, 768, 570));
    // The same seven posters in portrait use both rows, so there is nothing to page and the next
    // arrow stays hidden.
    portrait->setVideoArray(items(7));
    EXPECT_EQ(titles(portrait->upperRow()->videoArray()), (std::vector<std::string>{"v1", "v2", "v3", "v4"}));
    EXPECT_EQ(titles(portrait->lowerRow()->videoArray()), (std::vector<std::string>{"v5", "v6", "v7"}));
    EXPECT_FALSE(portrait->lowerRow()->isHidden());
    EXPECT_TRUE(portrait->nextButton()->isHidden());

    auto five = VideoScrollView::create(platform::Rect(0, 0, 768, 570));
    // Five posters are not split in portrait: they all stay in the upper row, although only four
    // can be seen there.
    five->setVideoArray(items(5));
    EXPECT_EQ(five->countPage(), 1);
    EXPECT_EQ(five->upperRow()->videoArray().size(), 5u);
    EXPECT_TRUE(five->upperRow()->itemView(4)->isHidden())
        << "the fifth large poster has no place in portrait";
}

// Type 0 is the row of large posters and type 1 the row of small ones. No list is set, so the
// places come from type, orientation and widths alone. The first case is two pages of 924 in a row
// 1848 wide.
TEST_F(MoviePageTest, PostersArePlacedByTypeAndOrientation) {
    struct Case {
        int type;
        bool land;
        double width;
        int showWidth;
        double x0, step, w, h;
    } cases[] = {
        {0, true, 1848, 924, 11, 185, 162, 260},
        {1, true, 1024, 0, 40, 164, 124, 163},
        {0, false, 768, 0, 25.5, 185, 162, 260},
        {1, false, 768, 0, 14, 154, 124, 163},
    };
    for (const auto& c : cases) {
        auto row = VideoListView::create(platform::Rect(0, 0, c.width, 260), c.type);
        row->setShowWidth(c.showWidth);
        row->setIsLand(c.land);
        row->layoutIfNeeded();
        // Two posters pin down both the start and the step. For large posters in portrait, index 3
        // starts at 25.5 + 3 * 185 = 580.5.
        for (int i : {0, 3})
            EXPECT_EQ(row->itemView(i)->frame(), platform::Rect(c.x0 + c.step * i, 0, c.w, c.h))
                << c.type << " " << c.land << " " << i;
        // Views the layout does not place stay out of sight.
        const int placed = c.type == 0 ? (c.land ? 10 : 4) : (c.land ? 6 : 5);
        // The loop ends at the first index without a view, so it covers whatever number of views
        // the row created.
        for (int i = placed; row->itemView(i); ++i)
            EXPECT_TRUE(row->itemView(i)->isHidden()) << c.type << " " << c.land << " " << i;
        // The last placed poster must be visible; together with the loop above this fixes the
        // number of places exactly.
        EXPECT_FALSE(row->itemView(placed - 1)->isHidden());
    }
}

// The row reuses its poster views, so without clearing, views 2 to 5 would keep the titles and
// links of the old list and a tap could open an old address.
TEST_F(MoviePageTest, AShorterListClearsThePostersBeyondIt) {
    auto row = VideoListView::create(platform::Rect(0, 0, 1024, 170), 1);
    row->setVideoArray(items(6, "old"));
    row->setVideoArray(items(2, "new"));
    EXPECT_EQ(row->itemView(1)->videoTitle()->text(), "new2");
    for (int i = 2; i < 6; ++i) {
        EXPECT_EQ(row->itemView(i)->videoLink(), "") << i;
        EXPECT_EQ(row->itemView(i)->videoTitle()->text(), "") << i;
    }
}

TEST_F(MoviePageTest, TheTabStripCentresWhatFitsAndShiftsWhatDoesNot) {
    auto strip = TabBarView::create(platform::Rect(0, 0, 1024, 40));
    strip->setTabBarItemArray({"a", "b", "c"});
    EXPECT_TRUE(strip->leftArrow()->isHidden());
    EXPECT_TRUE(strip->rightArrow()->isHidden());
    // Three buttons of 100 with two gaps of 20 make 340, which leaves 342 on either side. Button 1
    // therefore starts at 120 within the content view.
    EXPECT_EQ(strip->contentView()->frame().x(), (1024 - 340) / 2.0);
    EXPECT_EQ(strip->button(1)->frame(), platform::Rect(120, 5, 100, 30));

    auto narrow = TabBarView::create(platform::Rect(0, 0, 768, 40));
    narrow->setTabBarItemArray({"1", "2", "3", "4", "5", "6", "7", "8"});
    EXPECT_FALSE(narrow->leftArrow()->isHidden());
    // Eight tabs need 870 points where 768 are available, so the arrows show.
    EXPECT_EQ(narrow->contentView()->frame().width(), 870);
    narrow->shiftLeft();
    advance(0.3);
    // The strip moves only as far as its overhang, 768 - 870 = -102, which brings the last tab to
    // the right edge. A second shift changes nothing, and the way back stops at 0 in the same
    // manner.
    EXPECT_EQ(narrow->contentView()->frame().x(), -102);
    narrow->shiftLeft();
    advance(0.3);
    EXPECT_EQ(narrow->contentView()->frame().x(), -102);
    narrow->shiftRight();
    advance(0.3);
    EXPECT_EQ(narrow->contentView()->frame().x(), 0);
    narrow->shiftRight();
    EXPECT_EQ(narrow->contentView()->frame().x(), 0);

    // A shorter list hides the buttons beyond it; a longer one shows them again.
    narrow->setTabBarItemArray({"x", "y"});
    EXPECT_FALSE(narrow->button(1)->isHidden());
    for (int i = 2; i < 8; ++i) EXPECT_TRUE(narrow->button(i)->isHidden()) << i;
    narrow->setTabBarItemArray({"x", "y", "z"});
    EXPECT_FALSE(narrow->button(2)->isHidden());
    EXPECT_TRUE(narrow->button(3)->isHidden());
}

// The selection belongs to the title, not to the position. "c" moves from index 2 to 0, so button
// 2 has to lose its selected state and the selection view has to follow.
TEST_F(MoviePageTest, ARefreshThatMovesTheChosenChannelLeavesOneTabSelected) {
    auto strip = TabBarView::create(platform::Rect(0, 0, 1024, 40));
    strip->setSelTitle("c");
    strip->setTabBarItemArray({"a", "b", "c"});
    ASSERT_TRUE(strip->button(2)->isSelected());
    // The fresh list names the chosen channel first.
    strip->setTabBarItemArray({"c", "a", "b"});
    std::vector<bool> selected;
    for (int i = 0; i < 3; ++i) selected.push_back(strip->button(i)->isSelected());
    EXPECT_EQ(selected, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(strip->selectionView()->frame(), strip->button(0)->frame());
}

TEST_F(MoviePageTest, TheChosenTabSurvivesARefreshAndTheFeaturedChannelFillsTheLargeRow) {
    fake.setChecksum("d1");
    // The four counts are all different, so the size of a row tells which channel fills it: 6 is
    // Channel 0, and 2, 3 and 4 are Channels 1 to 3.
    fake.setList(movieList({6, 2, 3, 4}));
    auto page = VideoStartView::create(platform::Rect(0, 0, 1024, 700));
    ASSERT_TRUE(
        runUntil([&] { return fake.listRequests() == 1 && page->dataProvider()->dataReqs().empty(); }));
    // The request list can empty before the last update has been posted, so the loop runs a little
    // longer.
    runUntil([] { return false; }, 0.1);
    EXPECT_EQ(page->searchBar()->title()->text(), "Channel 0");
    // Channel 0 goes to the large row and gives the search bar its title; it is left out of the
    // tab strip, which starts at Channel 1.
    EXPECT_EQ(page->scrollView()->upperRow()->videoArray().size(), 6u);
    EXPECT_EQ(page->tabBar()->tabBarItemArray(),
              (std::vector<std::string>{"Channel 1", "Channel 2", "Channel 3"}));
    EXPECT_EQ(page->tabBar()->selTitle(), "Channel 1");
    EXPECT_EQ(page->listView()->videoArray().size(), 2u);

    // Strip index 2 is Channel 3, since the strip leaves out Channel 0; that channel has four
    // posters.
    page->tabBar()->itemButtonPressed(*page->tabBar()->button(2));
    EXPECT_EQ(page->listView()->videoArray().size(), 4u);
    // Runs the refresh by hand, without a notification. The chosen tab and its list must not fall
    // back to Channel 1.
    page->updateVideoData(nullptr);
    EXPECT_EQ(page->tabBar()->selTitle(), "Channel 3");
    EXPECT_EQ(page->listView()->videoArray().size(), 4u);
    // The ampersand has to be escaped as %26, or it would end the kw value after "a b".
    EXPECT_EQ(VideoStartView::searchAddress("a b&c"), "http://so.kesu.com/index.php?kw=a%20b%26c");
}

// These tests need a real window, for taps and for the toast, so it is opened before the movie
// page settings are made.
class MoviePageWindowTest : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        openWindow();
        advance(0.2);
        useMovieCache(home());
        useMovieService(fake);
        platform::UserDefaults::standardUserDefaults()->setBool(true, "userAgreeUserExperienceProgram");
    }
    fakes::FakeMovieChannelService fake;
};

// Both pages are alive and in the window, one of them hidden. If each of them answered the tap,
// two tabs would open, and the count of exactly one more would catch it.
TEST_F(MoviePageWindowTest, ATapOnAPosterOpensOneTabAfterTheCurrentOneEvenWithTwoPages) {
    fake.setChecksum("d1");
    fake.setList(movieList({5, 3}));
    auto first = std::static_pointer_cast<VideoStartView>(LMPluginVideo::view(platform::URL(), ""));
    auto second = std::static_pointer_cast<VideoStartView>(LMPluginVideo::view(platform::URL(), ""));
    window->addSubview(first);
    window->addSubview(second);
    second->setHidden(true);
    // Waits for both pages, so that the second one is filled and able to react as well when the
    // first is tapped.
    ASSERT_TRUE(runUntil([&] {
        return first->listView()->itemView(0)->videoLink() == "http://v.example/c1-0" &&
               second->listView()->itemView(0)->videoLink() == "http://v.example/c1-0";
    }));
    // The poster needs its final frame before its centre is turned into a tap point.
    first->layoutIfNeeded();
    auto tabs = LMTabHost::sharedInstance();
    std::size_t before = tabs->getTabItems(false).size();
    // The small row shows the first channel of the strip, Channel 1, so its first poster is c1-0.
    auto poster = first->listView()->itemView(0);
    window->tap(poster->convertPointToView(poster->bounds().center(), nullptr));
    EXPECT_EQ(tabs->getTabItems(false).size(), before + 1);
    auto web = LMWebHost::sharedInstance()->visibleWeb();
    ASSERT_TRUE(web && web->addressBarURL());
    EXPECT_EQ(web->addressBarURL()->absoluteString(), "http://v.example/c1-0");
}

TEST_F(MoviePageWindowTest, AFailedRequestShowsTheNetworkToastOnlyOnAPageInAWindow) {
    platform::Reachability::setNetworkStatus(platform::NotReachable);
    // A page outside any window fails the same way but shows nothing.
    auto hidden = VideoStartView::create(platform::Rect(0, 0, 768, 900));
    // The failed request leaves the list like a finished one, so an empty list marks the end here
    // too.
    ASSERT_TRUE(runUntil([&] { return hidden->dataProvider()->dataReqs().empty(); }));
    runUntil([] { return false; }, 0.1);
    EXPECT_FALSE(UIWindowMessage::currentEntry());

    auto page = VideoStartView::create(platform::Rect(0, 0, 768, 900));
    // Added right after creation, before the loop runs, so the page is already in the window when
    // its failure is announced.
    window->addSubview(page);
    ASSERT_TRUE(runUntil([&] { return page->dataProvider()->dataReqs().empty(); }));
    runUntil([] { return false; }, 0.1);
    auto toast = UIWindowMessage::currentEntry();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->delay, 2);
    auto label = std::dynamic_pointer_cast<platform::Label>(toast->messageView->viewWithTag(100));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "无法连接网络");
    // The page outside the window still exists at this point, yet only one toast is queued.
    EXPECT_EQ(UIWindowMessage::queuedCount(), 1u);
    // The packaged list still fills the page after the failure.
    EXPECT_EQ(page->searchBar()->title()->text(), "精选");
    page->removeFromSuperview();
}

}  // namespace

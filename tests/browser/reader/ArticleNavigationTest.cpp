// A reader tab between its pages and its articles: a tapped cell zooms into its article, which is marked
// read; articles drag to their neighbours; back zooms into the cell of the article last shown; return
// notifications from other tabs and touches in the bottom strip change nothing.
#include <gtest/gtest.h>

#include <stdexcept>

#include "browser/microblog/DataProvider.h"
#include "browser/reader/RSSDatabase.h"
#include "browser/reader/detail/RSSPageView.h"
#include "browser/reader/views/RSSImageStoryNavigationImageView.h"
#include "browser/reader/views/RSSItemImageView.h"
#include "browser/reader/views/RSSThumbnailPageCell.h"
#include "browser/reader/views/RSSThumbnailPageView.h"
#include "browser/reader/views/RSSThumbnailTitleView.h"
#include "browser/reader/views/ReaderDetailContainerView.h"
#include "browser/reader/views/ThumbnailContainerView.h"
#include "browser/subscribe/ChannelData.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SQLiteDatabase.h"
#include "platform/ui/PopoverController.h"
#include "tests/browser/reader/ReaderTestSupport.h"

using namespace browser;

namespace {

class ArticleNavigationTest : public ReaderControllerFixture {
protected:
    std::shared_ptr<ReaderController> loaded() {
        server->addChannel("c1", 40);
        auto c = open("c1", 1, {0.1});
        EXPECT_TRUE(runUntil([&] { return c->rssThumbnailContainerView() != nullptr; }, 15));
        window->layoutIfNeeded();
        return c;
    }
    static std::shared_ptr<ThumbnailPageCell> cellAt(ReaderController& c, size_t i) {
        auto page = c.rssThumbnailContainerView()->transitionView()->rssThumbnailPageView();
        return i < page->cellViews().size() ? page->cellViews()[i] : nullptr;
    }
    platform::Rect inView(ReaderController& c, platform::View& v) {
        return v.convertRectToView(v.bounds(), c.view().get());
    }
    // Opens the cell's article and lets the zoom and the next turn run.
    void openCell(ReaderController& c, ThumbnailPageCell& cell) {
        ASSERT_TRUE(c.selectThumbnailPageCell(cell));
        advance(0.21);
        platform::RunLoop::main().runPending();
    }
    static int readFlagInDatabase(const Article& article) {
        RSSDatabase::sharedInstance()->waitUntilIdle();
        auto db = platform::SQLiteDatabase::open(RSSDatabase::getRssDBFile(), false);
        auto st = db->prepare("SELECT readStauts FROM tb_RssArticle WHERE channel=?1 AND contentid=?2");
        st->bind(1, std::string_view(article.channel));
        st->bind(2, article.contentid);
        return st->step() == 100 ? static_cast<int>(st->columnInt64(0)) : -1;
    }
};

TEST_F(ArticleNavigationTest, ATappedCellZoomsIntoItsArticleWhichIsMarkedRead) {
    auto c = loaded();
    auto cell = cellAt(*c, 1);
    ASSERT_TRUE(cell);
    auto article = cell->article();
    const platform::Rect from = inView(*c, *cell);
    ASSERT_TRUE(c->selectThumbnailPageCell(*cell));
    // The picture of the cell grows to the page over the hidden article page.
    ASSERT_TRUE(c->zoomTransitionView());
    EXPECT_EQ(c->zoomTransitionView()->frame(), c->view()->bounds());
    EXPECT_NE(from, c->view()->bounds());
    EXPECT_TRUE(c->readerDetailContainerView()->isHidden());
    EXPECT_EQ(c->readerDetailContainerView()->article(), article);
    // A second tap while it opens is ignored.
    EXPECT_FALSE(c->selectThumbnailPageCell(*cellAt(*c, 0)));
    advance(0.21);
    EXPECT_FALSE(c->zoomTransitionView());
    EXPECT_FALSE(c->readerDetailContainerView()->isHidden());
    EXPECT_EQ(c->readerDetailContainerView()->frame(), c->view()->bounds());
    EXPECT_TRUE(article->read);
    // The page goes on the next turn.
    platform::RunLoop::main().runPending();
    EXPECT_FALSE(c->rssThumbnailContainerView());
    EXPECT_EQ(readFlagInDatabase(*article), 1);
    EXPECT_EQ(delegate->exits, 0);
}

// A cell whose drawing fails while its picture is taken for the zoom.
class FailingCell : public ThumbnailPageCell {
public:
    void drawRect(const platform::Rect&) override { throw std::runtime_error("the cell cannot draw"); }
};

TEST_F(ArticleNavigationTest, AFailureWhileOpeningATappedCellIsDroppedAndTheTabStays) {
    auto c = loaded();
    auto container = c->rssThumbnailContainerView();
    auto cell = platform::View::make<FailingCell>({10, 10, 100, 100});
    cell->setArticle(cellAt(*c, 0)->article());
    c->view()->addSubview(cell);
    EXPECT_NO_THROW(c->rssThumbnailContainerViewDidSelectCell(*container, *cell));
    EXPECT_EQ(c->rssThumbnailContainerView(), container);
    EXPECT_EQ(delegate->exits, 0);
}

TEST_F(ArticleNavigationTest, BackLandsOnTheGroupOfTheLastArticleAndZoomsIntoItsCell) {
    auto c = loaded();
    const auto firstGroup = c->rssThumbnailContainerView()->articleGroup();
    // The last cell of the first page, then a drag to the next article, which lies on the second page.
    auto cell = cellAt(*c, firstGroup->articles().size() - 1);
    openCell(*c, *cell);
    auto detail = c->readerDetailContainerView();
    detail->setContentOffset({600, 0});
    detail->reposition();
    advance(0.21);
    auto shown = detail->article();
    ASSERT_NE(shown, cell->article());
    EXPECT_TRUE(shown->read);
    const auto group = c->findGroupForArticle(*shown);
    ASSERT_NE(group, firstGroup);

    c->onBack();
    ASSERT_TRUE(c->rssThumbnailContainerView());
    EXPECT_EQ(c->rssThumbnailContainerView()->articleGroup(), group);
    // The article page stays in front during the pause before the zoom.
    EXPECT_EQ(c->view()->subviews().back(), detail);
    // A second back during the pause makes the page again; the zoom still runs once.
    auto firstPage = c->rssThumbnailContainerView();
    c->onBack();
    ASSERT_TRUE(c->rssThumbnailContainerView());
    EXPECT_NE(c->rssThumbnailContainerView(), firstPage);
    EXPECT_FALSE(firstPage->superview());
    EXPECT_EQ(c->rssThumbnailContainerView()->articleGroup(), group);
    EXPECT_EQ(c->view()->subviews().back(), detail);
    advance(0.2);
    platform::RunLoop::main().runPending();
    EXPECT_FALSE(c->readerDetailContainerView());
    ASSERT_TRUE(c->zoomTransitionView());
    auto target = c->rssThumbnailContainerView()->findCellForArticle(*shown);
    ASSERT_TRUE(target);
    EXPECT_EQ(c->zoomTransitionView()->frame(), inView(*c, *target));
    advance(0.21);
    EXPECT_FALSE(c->zoomTransitionView());
    EXPECT_EQ(delegate->exits, 0);
    // Back from a page leaves the reader.
    c->onBack();
    EXPECT_EQ(delegate->exits, 1);
}

TEST_F(ArticleNavigationTest, ZoomsInProgressAndTheTapsAndBacksThatMeetThem) {
    auto c = loaded();
    // A back while the article opens is ignored: the article page comes up and the reader stays.
    ASSERT_TRUE(c->selectThumbnailPageCell(*cellAt(*c, 0)));
    c->onBack();
    advance(0.21);
    platform::RunLoop::main().runPending();
    advance(0.21);
    platform::RunLoop::main().runPending();
    ASSERT_TRUE(c->readerDetailContainerView());
    EXPECT_FALSE(c->readerDetailContainerView()->isHidden());
    EXPECT_EQ(delegate->exits, 0);

    // A tap on a cell while the article page closes opens that cell's article.
    c->onBack();
    advance(0.2);
    platform::RunLoop::main().runPending();
    ASSERT_TRUE(c->zoomTransitionView());
    ASSERT_FALSE(c->readerDetailContainerView());
    auto cell = cellAt(*c, 1);
    ASSERT_TRUE(cell);
    ASSERT_TRUE(c->selectThumbnailPageCell(*cell));
    advance(0.21);
    platform::RunLoop::main().runPending();
    ASSERT_TRUE(c->readerDetailContainerView());
    EXPECT_EQ(c->readerDetailContainerView()->article(), cell->article());
    EXPECT_FALSE(c->zoomTransitionView());
    EXPECT_EQ(delegate->exits, 0);
}

TEST_F(ArticleNavigationTest, AnArticleWithoutACellZoomsToAZeroRectangle) {
    auto c = loaded();
    openCell(*c, *cellAt(*c, 0));
    c->onBack();
    // An article of a later page is not on the page that came back.
    auto elsewhere = c->lastArticle();
    ASSERT_FALSE(c->rssThumbnailContainerView()->findCellForArticle(*elsewhere));
    c->delayedZoomin(elsewhere);
    ASSERT_TRUE(c->zoomTransitionView());
    EXPECT_EQ(c->zoomTransitionView()->frame(), platform::Rect{});
    advance(0.21);
    platform::RunLoop::main().runPending();
    EXPECT_FALSE(c->zoomTransitionView());
    EXPECT_TRUE(c->rssThumbnailContainerView());
    EXPECT_EQ(delegate->exits, 0);
}

TEST_F(ArticleNavigationTest, ReturnNotificationsCountOnlyFromThisTabsArticlePage) {
    auto c = loaded();
    openCell(*c, *cellAt(*c, 0));
    auto center = platform::NotificationCenter::defaultCenter();
    auto stranger = platform::View::create();
    for (const char* name : {RSS_onClick_detailView_backDetailView, KSReturnThumbnailViewNotification}) {
        center->postNotificationName(name, stranger);
        center->postNotificationName(name);
    }
    EXPECT_TRUE(c->readerDetailContainerView());
    EXPECT_FALSE(c->rssThumbnailContainerView());
    auto inside = c->readerDetailContainerView()->transitionView()->detailView();
    ASSERT_TRUE(inside);
    center->postNotificationName(RSS_onClick_detailView_backDetailView, inside);
    EXPECT_TRUE(c->rssThumbnailContainerView());
}

TEST_F(ArticleNavigationTest, ATileInThisTabsChannelPopoverSwitchesToItsChannel) {
    auto c = loaded();
    auto tileFor = [](const std::string& key) {
        auto channel = std::make_shared<ChannelData>();
        channel->key = key;
        channel->title = "Channel " + key;
        channel->type = 1;
        auto tile = RSSItemImageView::create({0, 0, 95, 100});
        tile->setItemImageView(channel);
        return tile;
    };
    // A tile outside this tab's popover switches nothing.
    auto stray = tileFor("c8");
    stray->touchesBegan({}, nullptr);
    EXPECT_TRUE(delegate->switches.empty());

    auto title = c->rssThumbnailContainerView()->titleView();
    title->onShowMyChannel();
    auto popover = title->popoverController();
    ASSERT_TRUE(popover);
    auto tile = tileFor("c9");
    popover->contentViewController()->view()->addSubview(tile);
    tile->touchesBegan({}, nullptr);
    ASSERT_EQ(delegate->switches.size(), 1u);
    EXPECT_EQ(delegate->switches[0]["channel"].stringValue(), "c9");
    EXPECT_EQ(delegate->switches[0]["title"].stringValue(), "Channel c9");
    EXPECT_FALSE(title->popoverController());
}

TEST_F(ArticleNavigationTest, TouchesInTheBottomStripStartNoPaging) {
    auto c = loaded();
    const double h = c->view()->bounds().size.height;
    struct Case {
        double y;
        bool received;
    };
    for (const Case& k : {Case{h - 47, true}, Case{h - 46, false}, Case{h - 1, false}, Case{100, true}}) {
        SCOPED_TRACE(k.y);
        window->injectTouch(7, platform::TouchPhase::Began, {300, k.y});
        auto container = c->rssThumbnailContainerView();
        for (double x = 280; x >= 100; x -= 10) window->injectTouch(7, platform::TouchPhase::Moved, {x, k.y});
        EXPECT_EQ(container->contentOffset().x != 0 || container->isAnimating(), k.received);
        window->injectTouch(7, platform::TouchPhase::Cancelled, {100, k.y});
        advance(0.5);
    }
}

TEST_F(ArticleNavigationTest, ReleaseSpeedTurnsOrRepositions) {
    struct Case {
        std::string name;
        double step, seconds;  // each of 4 moves to the left
        bool turns;
    };
    const Case cases[] = {
        {"a slow short drag repositions", 10, 0.1, false},
        {"a 400 points per second flick turns", 20, 0.05, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        closeAll();
        server = std::make_unique<fakes::FakeReaderServer>();
        browser::LMPluginBridge::sharedInstance()->setReaderServerInfo({server->baseURL(), "3.1", "1"});
        auto c = loaded();
        auto container = c->rssThumbnailContainerView();
        const auto first = container->articleGroup();
        double x = 600;
        window->injectTouch(3, platform::TouchPhase::Began, {x, 500});
        for (int i = 0; i < 4; ++i) {
            advance(k.seconds);
            x -= k.step;
            window->injectTouch(3, platform::TouchPhase::Moved, {x, 500});
        }
        window->injectTouch(3, platform::TouchPhase::Ended, {x, 500});
        advance(0.3);
        EXPECT_EQ(container->articleGroup(), k.turns ? c->nextGroup(*first) : first);
        EXPECT_EQ(container->transitionView()->frame().origin.x, 0);
    }
}

TEST_F(ArticleNavigationTest, PageControlJumpsAnimateInThePagesDirection) {
    auto c = loaded();
    ASSERT_GE(c->ArticleGroups().size(), 6u);
    auto container = c->rssThumbnailContainerView();
    auto control = container->pageControl();
    c->pageControlDidSelectedPage(*control, 2);
    EXPECT_TRUE(container->rightTransitionView());
    EXPECT_FALSE(c->panGestureRecognizer()->isEnabled());
    advance(0.31);
    EXPECT_TRUE(c->panGestureRecognizer()->isEnabled());
    EXPECT_EQ(container->articleGroup(), c->ArticleGroups()[2]);
    c->pageControlDidSelectedPage(*control, 5);
    EXPECT_TRUE(container->rightTransitionView());
    EXPECT_FALSE(container->leftTransitionView());
    advance(0.31);
    EXPECT_EQ(container->articleGroup(), c->ArticleGroups()[5]);
    c->pageControlDidSelectedPage(*control, 1);
    EXPECT_TRUE(container->leftTransitionView());
    advance(0.31);
    EXPECT_EQ(container->articleGroup(), c->ArticleGroups()[1]);
    // The shown page and a page past the end do nothing.
    for (int page : {1, static_cast<int>(c->ArticleGroups().size())}) {
        c->pageControlDidSelectedPage(*control, page);
        EXPECT_FALSE(container->isAnimating());
        EXPECT_TRUE(c->panGestureRecognizer()->isEnabled());
    }
    EXPECT_EQ(control->currentPage(), 1);
}

TEST_F(ArticleNavigationTest, ADragFollowsFromItsSecondMoveAndLeavesARunningTurnAlone) {
    auto c = loaded();
    auto container = c->rssThumbnailContainerView();
    const auto first = container->articleGroup();
    // The move that makes the recogniser begin does not drag the page; the next one does.
    window->injectTouch(4, platform::TouchPhase::Began, {600, 500});
    window->injectTouch(4, platform::TouchPhase::Moved, {560, 500});
    EXPECT_EQ(container->contentOffset().x, 0);
    window->injectTouch(4, platform::TouchPhase::Moved, {540, 500});
    EXPECT_EQ(container->contentOffset().x, 60);
    // A quick flick starts the turn to the next page.
    for (double x = 500; x >= 380; x -= 40) {
        advance(0.02);
        window->injectTouch(4, platform::TouchPhase::Moved, {x, 500});
    }
    window->injectTouch(4, platform::TouchPhase::Ended, {380, 500});
    ASSERT_TRUE(container->isAnimating());
    // A second finger drags the other way on the title bar while the page turns: the turn still ends on
    // the next page.
    window->injectTouch(5, platform::TouchPhase::Began, {300, 40});
    for (double x = 340; x <= 500; x += 40) window->injectTouch(5, platform::TouchPhase::Moved, {x, 40});
    advance(0.3);
    ASSERT_TRUE(container->transitionView());
    EXPECT_EQ(container->articleGroup(), c->nextGroup(*first));
    window->injectTouch(5, platform::TouchPhase::Cancelled, {500, 40});
    advance(0.3);
}

TEST_F(ArticleNavigationTest, AFirstPageAfterAUserChangeReplacesTheArticlePage) {
    auto c = open("0", 2, {0.1});
    answer(*c, 1, std::any(posts(10)));
    ASSERT_TRUE(c->rssThumbnailContainerView());
    window->layoutIfNeeded();
    auto cell = cellAt(*c, 0);
    ASSERT_TRUE(cell);
    openCell(*c, *cell);
    auto detail = c->readerDetailContainerView();
    ASSERT_TRUE(detail);
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        microblog::WeiboLoginUserChangedNotification);
    ASSERT_TRUE(c->isRefreshPending());
    answer(*c, 1, std::any(posts(10, 9000)));
    EXPECT_FALSE(c->readerDetailContainerView());
    EXPECT_FALSE(detail->superview());
    ASSERT_TRUE(c->rssThumbnailContainerView());
    EXPECT_EQ(c->rssThumbnailContainerView()->articleGroup(), c->firstGroup());
    EXPECT_EQ(c->view()->subviews().back(), c->rssThumbnailContainerView());
    // Back now leaves the reader from its first page.
    c->onBack();
    EXPECT_EQ(delegate->exits, 1);
}

}  // namespace

// The reader start grid: which tiles it holds, the layout table in both orientations, paging and its
// carry-over, the last page, trimming, removals and the parents-control switch.
#include <gtest/gtest.h>

#include <cmath>

#include "browser/settings/LMParentControlSettingsSection.h"
#include "browser/shell/utilities/BusyViewController.h"
#include "browser/shell/utilities/GlobalDictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayerAnimation.h"
#include "tests/browser/reader/startpage/StartPageFixture.h"

using namespace browser;

namespace {

class ReaderGridTest : public StartPageFixture {};

std::vector<std::string> keys(const ReaderView& grid) {
    std::vector<std::string> out;
    for (const auto& tile : grid.columns()) out.push_back(tile->channel() ? tile->channel()->key : "+");
    return out;
}

unsigned pages(const ReaderView& grid) {
    return static_cast<unsigned>(
        std::lround(grid.scrollView()->contentSize().height / grid.scrollView()->frame().size.height));
}

TEST_F(ReaderGridTest, TilesAreTheMyMicroblogTileTheSelectionAndTheAddTile) {
    catalogue(0);
    auto empty = startView(1024, 700);
    EXPECT_EQ(keys(*empty), (std::vector<std::string>{"0", "+"}));
    EXPECT_TRUE(dynamic_cast<MyWeiboColumnView*>(empty->columns()[0].get()));
    EXPECT_EQ(empty->columns()[1]->type(), kColumnTypeAdd);
    EXPECT_TRUE(empty->columns()[1]->getChannelInfo().dictionaryValue()->empty());

    catalogue(61);
    auto full = startView(1024, 700);
    ASSERT_EQ(full->columns().size(), 63u);
    EXPECT_EQ(full->columns()[1]->channel()->key, "c1");
    const auto info = full->columns()[1]->getChannelInfo();
    EXPECT_EQ(info["title"].stringValue(), "Channel 1");
    EXPECT_EQ(info["channel"].stringValue(), "c1");
    EXPECT_TRUE(info["icon"].isString());
    EXPECT_EQ(full->columns()[61]->channel()->key, "c61");
    EXPECT_EQ(full->columns().back(), full->addColumn());
    for (std::size_t i = 0; i < full->columns().size(); ++i) EXPECT_EQ(full->columns()[i]->tag(), long(i));
    EXPECT_EQ(pages(*full), 7u);
    full->setFrame(platform::Rect(0, 0, 768, 960));
    full->layoutIfNeeded();
    EXPECT_EQ(pages(*full), 8u);
}

TEST_F(ReaderGridTest, ParentsModeHidesClassesAbove16AndSwitchingRebuildsAtOnce) {
    auto collection = catalogue(1);
    collection->addChannel("kids", 1, "Kids", "", "", "News", true, "k", 16);
    collection->addChannel("adult", 1, "Adult", "", "", "News", true, "a", 17);
    auto grid = startView(1024, 700);
    EXPECT_EQ(keys(*grid), (std::vector<std::string>{"0", "c1", "kids", "adult", "+"}));

    // The settings row's switch turned on: the open grid follows without reopening.
    auto section = std::make_shared<LMParentControlSettingsSection>();
    auto row = std::dynamic_pointer_cast<ReaderSwitchableCell>(section->createCellForRow(0));
    ASSERT_TRUE(row);
    row->switchControl()->setOn(true);
    row->switchControl()->sendActionsForControlEvents(platform::ControlEventValueChanged);
    EXPECT_TRUE(grid->isParentsModeOn());
    EXPECT_EQ(keys(*grid), (std::vector<std::string>{"0", "c1", "kids", "+"}));

    // A grid made in parents mode starts that way.
    EXPECT_EQ(keys(*startView(1024, 700)), (std::vector<std::string>{"0", "c1", "kids", "+"}));
}

TEST_F(ReaderGridTest, LayoutTable) {
    struct Case {
        bool landscape, ipad1;
        int columns, lines;
        float width, height, xSpace, ySpace, xMargin, scrollWidth, pageHeight;
    };
    const Case cases[] = {
        {true, false, 3, 3, 236, 154, 30, 128.0f / 3.0f, 128, 1024, 590},
        {true, true, 3, 3, 248, 153, 9, 25, 130, 1018, 534},
        {false, false, 2, 4, 236, 154, 30, 57.5f, 134, 770, 846},
        {false, true, 2, 4, 248, 153, 9, 25, 140, 773, 712},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.landscape) + std::to_string(c.ipad1));
        auto layout = ReaderGridLayout::forOrientation(c.landscape, c.ipad1);
        EXPECT_EQ(layout.columnsPerLine, c.columns);
        EXPECT_EQ(int(layout.linesPerPage), c.lines);
        EXPECT_EQ(layout.columnWidth, c.width);
        EXPECT_EQ(layout.columnHeight, c.height);
        EXPECT_EQ(layout.xSpace, c.xSpace);
        EXPECT_EQ(layout.ySpace, c.ySpace);
        EXPECT_EQ(layout.xMargin, c.xMargin);
        EXPECT_EQ(layout.yMargin, 80);
        EXPECT_FLOAT_EQ(layout.width(), c.scrollWidth);
        EXPECT_NEAR(layout.pageHeight(), c.pageHeight, 0.001);
    }
}

TEST_F(ReaderGridTest, TilesArePlacedByTheTableAndCentresRecordedPerOrientation) {
    catalogue(9);
    auto grid = startView(1024, 700);
    const auto& tiles = grid->columns();
    // Landscape: the fourth tile starts the second line; the tenth the second page.
    EXPECT_EQ(tiles[0]->frame(), platform::Rect(128, 0, 236, 154));
    EXPECT_EQ(tiles[2]->frame(), platform::Rect(128 + 2 * 266, 0, 236, 154));
    EXPECT_NEAR(tiles[3]->frame().origin.y, 154 + 128.0 / 3, 0.001);
    EXPECT_NEAR(tiles[9]->frame().origin.y, 590, 0.001);
    EXPECT_EQ(grid->scrollView()->frame(), platform::Rect(0, 80, 1024, 590));
    EXPECT_EQ(grid->landscapeCentres().size(), tiles.size());
    EXPECT_TRUE(grid->portraitCentres().empty());
    EXPECT_EQ(grid->accountButton()->frame().origin, platform::Point(717, 30));
    EXPECT_EQ(grid->addChannelBtn()->frame().origin, platform::Point(817, 30));

    grid->setFrame(platform::Rect(0, 0, 768, 960));
    grid->layoutIfNeeded();
    EXPECT_EQ(tiles[1]->frame(), platform::Rect(134 + 266, 0, 236, 154));
    EXPECT_EQ(tiles[2]->frame(), platform::Rect(134, 211.5, 236, 154));
    EXPECT_TRUE(grid->landscapeCentres().empty());
    EXPECT_EQ(grid->portraitCentres().size(), tiles.size());
    EXPECT_EQ(grid->accountButton()->frame().origin, platform::Point(458, 30));
}

// The tile pages bounce, except on systems before 5.0.
TEST_F(ReaderGridTest, PagesDoNotBounceOnSystemsBeforeFive) {
    catalogue(2);
    auto device = platform::Device::currentDevice();
    const std::string version = device->systemVersion();
    for (const auto& [system, bounces] : {std::pair{"4.3.5", false}, std::pair{"5.0", true}, std::pair{"6.1", true}}) {
        device->setSystemVersion(system);
        auto grid = startView(1024, 700);
        EXPECT_EQ(grid->scrollView()->bounces(), bounces) << system;
        EXPECT_TRUE(grid->scrollView()->alwaysBounceVertical()) << system;
    }
    device->setSystemVersion(version);
}

TEST_F(ReaderGridTest, CurrentPageCarriesOverAChangeOfTilesPerPage) {
    catalogue(40);
    auto grid = startView(768, 960);  // 8 per page
    grid->scrollToNextPage(false);
    grid->scrollToNextPage(false);
    EXPECT_EQ(grid->currentPage(), 3u);
    EXPECT_EQ(grid->slideIcon()->index(), 2u);
    grid->setFrame(platform::Rect(0, 0, 1024, 700));  // 9 per page
    grid->layoutIfNeeded();
    EXPECT_EQ(grid->currentPage(), 2u);  // ((3 - 1) * 8) / 9 + 1
    EXPECT_EQ(grid->scrollView()->contentOffset().y, 590);
    EXPECT_EQ(grid->slideIcon()->pageCountLabel()->text(), "2/5");

    grid->scrollToPreviousPage(false);
    grid->scrollToPreviousPage(false);
    EXPECT_EQ(grid->currentPage(), 1u);
}

TEST_F(ReaderGridTest, LastPageIsTheNewestChannelsEvenWhenTheAddTileIsAlone) {
    struct Case {
        int channels;
        unsigned page;
    };
    // Landscape, 9 per page: 7 channels + 2 → the add tile ends page 1; 8 channels → the add tile alone on
    // page 2 → page 1; 9 channels → page 2.
    for (const Case c : {Case{7, 1}, Case{8, 1}, Case{9, 2}, Case{16, 2}, Case{17, 2}}) {
        SCOPED_TRACE(c.channels);
        StartViewDataCache::sharedCacheManager()->initChannelList();
        catalogue(c.channels);
        auto grid = startView(1024, 700);
        grid->scrollToLastPage(false);
        EXPECT_EQ(grid->currentPage(), c.page);
        EXPECT_EQ(grid->scrollView()->contentOffset().y, 590.0 * (c.page - 1));
    }
}

TEST_F(ReaderGridTest, UnselectingTheLastTileOfTheLastPageTrimsAPageAndMovesBack) {
    auto collection = catalogue(9);
    auto grid = startView(1024, 700);  // 11 tiles: page 2 holds c9 and the add tile
    grid->scrollToNextPage(false);
    ASSERT_EQ(grid->currentPage(), 2u);
    // Two channels go: 9 tiles remain, one page.
    collection->channelForKey("c9")->doUnselect();
    collection->channelForKey("c8")->doUnselect();
    advance(0.5);
    EXPECT_EQ(grid->columns().size(), 9u);
    grid->layoutIfNeeded();
    EXPECT_EQ(pages(*grid), 1u);
    EXPECT_EQ(grid->currentPage(), 1u);
    EXPECT_EQ(grid->scrollView()->contentOffset().y, 0);
}

TEST_F(ReaderGridTest, RemovalWithoutRecordedCentresRemovesAtOnce) {
    catalogue(3);
    auto view = std::dynamic_pointer_cast<AggregatorReaderView>(LMPluginReader::readerStartView());
    // Never laid out: nothing recorded.
    ASSERT_TRUE(view->landscapeCentres().empty() && view->portraitCentres().empty());
    auto tile = view->columns()[2];
    view->removeColumnView(tile);
    EXPECT_EQ(view->columns().size(), 4u);
    EXPECT_FALSE(tile->superview());
    EXPECT_EQ(view->columns()[2]->channel()->key, "c3");
    EXPECT_EQ(view->columns()[2]->tag(), 2);
}

TEST_F(ReaderGridTest, SubscribingAppendsBeforeTheAddTileAndShowsItsPage) {
    auto collection = catalogue(7);
    auto grid = startView(1024, 700);
    collection->addChannel("new", 1, "New", "", "", "News", false, "n", 3);
    collection->channelForKey("new")->doSelect();
    EXPECT_EQ(grid->columns()[8]->channel()->key, "new");
    EXPECT_EQ(grid->columns().back(), grid->addColumn());
    // 10 tiles in 9 per page: the add tile is alone on page 2, so page 1 shows.
    EXPECT_EQ(grid->currentPage(), 1u);
}

TEST_F(ReaderGridTest, TakesTheReaderBackgroundAndSharesTheMicroblogLooks) {
    catalogue(0);
    GlobalDictionary::removeAllObjects();
    auto plain = startView(1024, 700);
    EXPECT_FALSE(plain->backgroundColor()) << "no reader tab has stored its background yet";
    EXPECT_TRUE(
        GlobalDictionary::objectForKey<platform::Color>("GlobalDictionaryKeyReaderBackGroundPatternColor"));
    auto dashes =
        GlobalDictionary::objectForKey<platform::Image>("GlobalDictionaryKeyReaderHorizontalDashLineImage");
    ASSERT_TRUE(dashes);
    EXPECT_EQ(dashes->size(), platform::Size(6, 1));
    auto upright =
        GlobalDictionary::objectForKey<platform::Image>("GlobalDictionaryKeyReaderVerticalDashLineImage");
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->size(), platform::Size(1, 6));

    GlobalDictionary::setObject(std::make_shared<platform::Color>(0.2, 0.4, 0.6),
                                "GlobalDictionaryKeyRSSReaderBackGroundPatternColor");
    auto grid = startView(1024, 700);
    ASSERT_TRUE(grid->backgroundColor());
    EXPECT_EQ(*grid->backgroundColor(), platform::Color(0.2, 0.4, 0.6));
}

// A start page that goes away (the tab moves on) stops observing: a later subscription or a tap in a
// channel picker must not reach it.
TEST_F(ReaderGridTest, AGridThatGoesAwayLeavesNoObserverBehind) {
    catalogue(2);
    auto center = platform::NotificationCenter::defaultCenter();
    auto shown = startView(1024, 700);  // the first start view also starts the once-a-process version check
    const std::size_t before = center->observerCount();
    {
        auto grid = startView(1024, 700);
        std::weak_ptr<AggregatorReaderView> gone = grid;
        grid.reset();
        ASSERT_TRUE(gone.expired());
    }
    EXPECT_EQ(center->observerCount(), before);
}

}  // namespace

TEST_F(ReaderGridTest, BusyPanelGestureSwitchAndFlipContainer) {
    catalogue(2);
    auto host = platform::View::create(platform::Rect(0, 0, 1024, 748));
    auto grid = std::dynamic_pointer_cast<AggregatorReaderView>(LMPluginReader::readerStartView());
    host->addSubview(grid);
    grid->setFrame(platform::Rect(0, 20, 1024, 700));
    grid->layoutIfNeeded();
    EXPECT_TRUE(grid->canmovePages());
    EXPECT_EQ(grid->rectForCurrent(), platform::Rect(0, 20, 1024, 748));
    // Every layout puts the busy panel over the grid's place in its host; a failed request takes it away.
    auto busy = grid->busyVController();
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->busyView()->frame(), platform::Rect(0, 20, 1024, 748));
    busy->showOnView(grid, grid->rectForCurrent(), "");
    ASSERT_TRUE(busy->busyView()->superview());
    grid->dataProviderDidFailWithError();
    EXPECT_FALSE(busy->busyView()->superview());

    grid->enableGestureRecognizer(false);
    EXPECT_FALSE(grid->longPress()->isEnabled());
    grid->enableGestureRecognizer(true);
    EXPECT_TRUE(grid->longPress()->isEnabled());

    // A flip puts the view centred into a container over the grid; the group is kept at its end under the
    // status, and only "flipOutAuth" takes the container away.
    struct Case {
        const char* status;
        bool containerStays;
    };
    for (const Case c : {Case{"flipInAuth", true}, Case{"flipOutAuth", false}}) {
        auto card = platform::View::create(platform::Rect(0, 0, 200, 100));
        card->setTag(301);
        grid->animateView(card, 90, 0, c.status);
        auto container = grid->viewWithTag(300);
        ASSERT_TRUE(container) << c.status;
        EXPECT_EQ(container->frame(), grid->bounds()) << c.status;
        EXPECT_EQ(card->superview(), container) << c.status;
        EXPECT_EQ(card->center(), platform::Point(512, 350)) << c.status;
        EXPECT_DOUBLE_EQ(card->layer().transform().m34(), -0.0002) << c.status;
        auto group = card->layer().animationForKey(c.status);
        ASSERT_TRUE(group) << c.status;
        EXPECT_EQ(group->valueForKey("state"), std::optional<std::string>(c.status));
        EXPECT_EQ(group->duration(), 0.5);
        EXPECT_FALSE(group->isRemovedOnCompletion());
        EXPECT_EQ(group->fillMode(), platform::FillMode::Forwards);
        card->setCenter(platform::Point(10, 10));
        grid->adjustWeiBoViewPosition();
        EXPECT_EQ(card->center(), platform::Point(512, 350)) << c.status;
        grid->animationDidStop(*group, true);
        EXPECT_EQ(grid->viewWithTag(300) != nullptr, c.containerStays) << c.status;
        card->removeFromSuperview();
    }
}

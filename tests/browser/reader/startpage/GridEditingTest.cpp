// Editing the reader start grid on screen: a long press on a tile enters edit mode, delete buttons
// unsubscribe, a dragged tile swaps places and flips pages near the edges, a drop past the add tile makes it
// the last channel, and every move writes the order into the selection file.
#include <gtest/gtest.h>
#include <unistd.h>

#include "browser/microblog/DataCache.h"
#include "browser/microblog/WeiboModels.h"
#include "browser/subscribe/StartViewDataCache.h"
#include "browser/tabs/LMPluginBridge.h"
#include "platform/base/URL.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "tests/browser/reader/startpage/StartPageFixture.h"

using namespace browser;

namespace {

// Plays finger scripts against a start grid in a real window and reads the outcome in two places:
// the order of the grid's tiles and the keys saved in the selection file. A typical case fills the
// channel catalogue, shows the grid, enters edit mode with a long press, computes window points
// from tile frames, sends touches there and advances time so animations and timers can finish. The
// catalogue has to be filled before the grid is shown, and the points have to be taken after
// layout. Tiles count from 0, with the my-microblog tile first and the add tile last; pages count
// from 1.
class GridEditingTest : public StartPageFixture {
protected:
    // The window has to exist before a point can be converted, because both onScreen overloads
    // convert into it. The forced layout gives the tiles their frames; the defaults are portrait,
    // in which the grid has two tiles to a line.
    std::shared_ptr<AggregatorReaderView> shown(double width = 768, double height = 1024) {
        openWindow();
        auto view = startView(width, height);
        window->addSubview(view);
        view->layoutIfNeeded();
        return view;
    }
    // The point is a snapshot of the view's centre. After a reorder, a deletion or a page flip the
    // same point may lie on another tile, so take it again unless the test wants the old place.
    platform::Point onScreen(const platform::View& view) const {
        auto r = view.convertRectToView(view.bounds(), window.get());
        return {r.midX(), r.midY()};
    }
    // Takes a point in the scroll view's content, not in its visible part: a y beyond the first
    // page's height lands on screen only while the matching page is showing.
    platform::Point onScreen(const ReaderView& grid, platform::Point inScroll) const {
        return grid.scrollView()->convertPointToView(inScroll, window.get());
    }
    // Builds a one-line script such as "down 120 300" and performs it at once. Fractions of a
    // point are cut off. A failed ASSERT leaves only this helper, not the calling test, which then
    // runs on without the touch.
    void touch(const std::string& verb, platform::Point p) {
        std::string error;
        auto commands = platform::parseTouchScript(verb + " " + std::to_string(static_cast<int>(p.x)) + " " +
                                                       std::to_string(static_cast<int>(p.y)) + "\n",
                                                   &error);
        ASSERT_TRUE(commands) << error;
        platform::HeadlessRunner::perform(*commands);
    }
    // The hold of 0.6 s outlasts the 0.5 s a long press needs, and the 0.4 s after release
    // outlasts the 0.3 s shrink, so on return the tiles are at their final scale and their delete
    // buttons can be tapped.
    void longPress(platform::Point p) {
        touch("down", p);
        advance(0.6);
        touch("up", p);
        advance(0.4);
    }
    // The keys in the selection file.
    std::vector<std::string> savedSelection() {
        // Pending cache work has to finish first, or the file could still hold the order from
        // before the last move.
        StartViewDataCache::sharedCacheManager()->waitUntilIdle();
        auto list = platform::PropertyList::readFile(StartViewDataCache::selectionListPath());
        std::vector<std::string> keys;
        // A file that can't be read gives an empty list, the same as an empty selection; compare
        // with a list that has keys to prove a write.
        if (!list) return keys;
        if (const auto* array = (*list)["selection"].arrayValue())
            for (const auto& key : *array) keys.push_back(key.stringValue());
        return keys;
    }
    // A tile without a channel is written as "+", so the add tile's place is checked along with
    // the order of the channels.
    static std::vector<std::string> tileKeys(const ReaderView& grid) {
        std::vector<std::string> out;
        for (const auto& tile : grid.columns()) out.push_back(tile->channel() ? tile->channel()->key : "+");
        return out;
    }
};

TEST_F(GridEditingTest, LongPressOnATileEntersEditModeButNotBetweenTiles) {
    // The grid becomes "0", c1, c2, c3, t4, t5, t6 and the add tile, which puts the three special
    // types at positions 4 to 6.
    auto collection = catalogue(3);
    for (int type : {4, 5, 6})
        collection->addChannel("t" + std::to_string(type), type, "Type " + std::to_string(type), "", "", "News",
                               true, "t", 3);
    auto grid = shown();
    // Between the first two tiles of the first line.
    const auto gap = grid->columns()[0]->frame();
    // 15 points right of the first tile's edge and 70 below its top: level with the tiles but on
    // neither of them.
    longPress(onScreen(*grid, {gap.origin.x + gap.size.width + 15, gap.origin.y + 70}));
    EXPECT_FALSE(grid->isEdited());

    longPress(onScreen(*grid->columns()[1]));
    ASSERT_TRUE(grid->isEdited());
    // Channel tiles shrink and show their delete buttons; the my-microblog tile and tiles of types 4 to 7
    // do not.
    EXPECT_EQ(grid->columns()[1]->contentView()->transform(), platform::AffineTransform::scale(0.92, 0.92));
    EXPECT_FALSE(grid->columns()[1]->deleteButton()->isHidden());
    // Position 0 is the my-microblog tile, the rest are the types 4, 5 and 6 added above; the long
    // press on c1 must leave all four at full size.
    for (std::size_t position : {0, 4, 5, 6}) {
        const auto& tile = grid->columns()[position];
        SCOPED_TRACE(tile->channel()->key);
        EXPECT_FALSE(tile->isContentScaled());
        EXPECT_TRUE(tile->deleteButton()->isHidden());
    }
    EXPECT_FALSE(grid->addColumn()->isContentScaled());
}

// Edit mode is left while the shrink is still running. The end of that animation must not bring up
// a delete button on a grid that is no longer being edited.
TEST_F(GridEditingTest, LeftBeforeTheTilesHaveShrunkEditModeLeavesNoDeleteButtonBehind) {
    catalogue(3);
    auto grid = shown();
    const auto p = onScreen(*grid->columns()[1]);
    // The steps are spelled out because longPress waits another 0.4 s after release, by which time
    // the shrink would be over and the case missed.
    touch("down", p);
    advance(0.55);  // the long press began edit mode at 0.5 s; the tiles take 0.3 s to shrink
    touch("up", p);
    ASSERT_TRUE(grid->isEdited());
    touch("tap", onScreen(*grid->titleLabel()));
    ASSERT_FALSE(grid->isEdited());
    // The shrink began at 0.5 s and would end at about 0.8 s; waiting from 0.55 s to 1.05 s passes
    // that moment, so a late button would be seen.
    advance(0.5);
    for (const auto& tile : grid->columns()) {
        if (!tile->deleteButton()) continue;
        SCOPED_TRACE(tile->tag());
        EXPECT_FALSE(tile->isContentScaled());
        EXPECT_TRUE(tile->deleteButton()->isHidden());
    }
}

TEST_F(GridEditingTest, TheAddTileEntersEditModeWhileAnotherTileExists) {
    // With no catalogue channels the grid holds just the my-microblog tile and the add tile.
    // Entering by long press therefore doesn't depend on a tile that can be deleted.
    catalogue(0);
    auto grid = shown();
    longPress(onScreen(*grid->addColumn()));
    EXPECT_TRUE(grid->isEdited());
}

TEST_F(GridEditingTest, DeleteButtonUnselectsAndKeepsEditModeATapElsewhereEndsIt) {
    auto collection = catalogue(3);
    auto grid = shown();
    longPress(onScreen(*grid->columns()[2]));
    ASSERT_TRUE(grid->isEdited());
    // Keeps hold of c2's tile itself, since position 2 belongs to c3 once c2 is gone.
    auto victim = grid->columns()[2];
    touch("tap", onScreen(*victim->deleteButton()));
    advance(0.5);
    EXPECT_TRUE(grid->isEdited());
    // Deleting a tile clears the channel's selected flag; the channel itself stays in the
    // collection and can still be looked up.
    EXPECT_FALSE(collection->channelForKey("c2")->isSelected);
    EXPECT_EQ(tileKeys(*grid), (std::vector<std::string>{"0", "c1", "c3", "+"}));
    // The file lists channel keys only: neither the my-microblog tile's "0" nor the add tile is
    // written.
    EXPECT_EQ(savedSelection(), (std::vector<std::string>{"c1", "c3"}));

    // The title bar is outside every tile.
    touch("tap", onScreen(*grid->titleLabel()));
    advance(0.5);
    EXPECT_FALSE(grid->isEdited());
    EXPECT_FALSE(grid->columns()[1]->isContentScaled());
}

TEST_F(GridEditingTest, DraggedTileSwapsIntoTheTileItIsInsideAndTheOrderIsWritten) {
    catalogue(4);
    auto grid = shown();
    longPress(onScreen(*grid->columns()[2]));
    ASSERT_TRUE(grid->isEdited());
    // c4 (position 4) onto c2 (position 2).
    const auto from = onScreen(*grid->columns()[4]);
    // With two tiles to a line, positions 4 and 2 are both in the first column, one line apart, so
    // the middle step below falls between their two lines.
    const auto to = onScreen(*grid->columns()[2]);
    // In edit mode a drag starts from a plain touch down and move, with no second hold.
    touch("down", from);
    touch("move", {(from.x + to.x) / 2, (from.y + to.y) / 2});
    touch("move", to);
    touch("up", to);
    advance(0.5);
    // The dragged tile is inserted, not exchanged: c4 takes position 2, and c2 and c3 each move
    // back by one.
    EXPECT_EQ(tileKeys(*grid), (std::vector<std::string>{"0", "c1", "c4", "c2", "c3", "+"}));
    EXPECT_EQ(savedSelection(), (std::vector<std::string>{"c1", "c4", "c2", "c3"}));
}

TEST_F(GridEditingTest, PositionsZeroOneAndTheAddTileNeitherMoveNorGetPushed) {
    catalogue(3);
    auto grid = shown();
    longPress(onScreen(*grid->columns()[2]));
    ASSERT_TRUE(grid->isEdited());
    // c1 at position 1 cannot be picked up.
    const auto c1 = onScreen(*grid->columns()[1]);
    touch("down", c1);
    touch("move", onScreen(*grid->columns()[3]));
    touch("up", onScreen(*grid->columns()[3]));
    advance(0.5);
    EXPECT_EQ(tileKeys(*grid), (std::vector<std::string>{"0", "c1", "c2", "c3", "+"}));
    // c3 dropped on c1: nothing is pushed aside.
    longPress(onScreen(*grid->columns()[2]));
    const auto c3 = onScreen(*grid->columns()[3]);
    touch("down", c3);
    // The finger passes over position 1 and ends on position 0, so one drag tries both fixed
    // places.
    touch("move", onScreen(*grid->columns()[1]));
    touch("move", onScreen(*grid->columns()[0]));
    touch("up", onScreen(*grid->columns()[0]));
    advance(0.5);
    // Only the fixed places are checked here: 0, 1 and the last. Where c2 and c3 end up between
    // them is left open.
    EXPECT_EQ(grid->columns()[0]->channel()->key, "0");
    EXPECT_EQ(grid->columns()[1]->channel()->key, "c1");
    EXPECT_EQ(grid->columns().back(), grid->addColumn());
}

TEST_F(GridEditingTest, DropInPlaceAfterAMoveStillWritesAndDropPastTheAddTileMakesItLast) {
    catalogue(4);
    auto grid = shown();
    ::unlink(StartViewDataCache::selectionListPath().c_str());
    // The selection file was removed just before, so any keys read after the drop must have been
    // written by it; the order alone could not show that, being unchanged.
    longPress(onScreen(*grid->columns()[2]));
    const auto c2 = onScreen(*grid->columns()[2]);
    touch("down", c2);
    // Moves 40 right and 30 down and then straight back: a real drag that ends where it began.
    touch("move", {c2.x + 40, c2.y + 30});
    touch("move", c2);
    touch("up", c2);
    advance(0.5);
    EXPECT_EQ(savedSelection(), (std::vector<std::string>{"c1", "c2", "c3", "c4"}));

    // The add tile is at position 5 (third line, second column): below it is past it.
    longPress(onScreen(*grid->columns()[2]));
    const auto add = grid->addColumn()->frame();
    // A point 140 below the add tile's bottom edge and 60 in from its left, which no tile covers.
    const auto below = onScreen(*grid, {add.origin.x + 60, add.origin.y + add.size.height + 140});
    // The old point still fits: the first drop put c2 back at position 2.
    touch("down", c2);
    touch("move", below);
    touch("up", below);
    advance(0.5);
    // Past the end means last among the channels: c3 and c4 move forward by one, c2 takes position
    // 4 and the add tile stays behind it at 5.
    EXPECT_EQ(tileKeys(*grid), (std::vector<std::string>{"0", "c1", "c3", "c4", "c2", "+"}));
    EXPECT_EQ(savedSelection(), (std::vector<std::string>{"c1", "c3", "c4", "c2"}));
}

TEST_F(GridEditingTest, HeldNearTheBottomEdgeThePageFlipsAfterASecondEvenAfterLiftOff) {
    catalogue(15);  // 17 tiles, three portrait pages
    auto grid = shown();
    longPress(onScreen(*grid->columns()[2]));
    ASSERT_TRUE(grid->isEdited());
    const auto c2 = onScreen(*grid->columns()[2]);
    // 20 points above y = 846 in the content, while the first page is showing.
    const auto nearBottom = onScreen(*grid, {400, 846 - 20});
    touch("down", c2);
    touch("move", nearBottom);
    EXPECT_TRUE(grid->hasPageTimer());
    // Lifting the finger doesn't stop the page timer. The page is still 1 after 0.5 s and is 2
    // after 1.1 s in all, which brackets the one-second delay.
    touch("up", nearBottom);
    advance(0.5);
    EXPECT_EQ(grid->currentPage(), 1u);
    advance(0.6);
    EXPECT_EQ(grid->currentPage(), 2u);
    EXPECT_FALSE(grid->hasPageTimer());
}

TEST_F(GridEditingTest, HeldNearTheTopEdgeThePageAboveShowsAndTheLastPageGoesNoFurther) {
    catalogue(20);  // 22 tiles, three portrait pages
    auto grid = shown();
    // Page height taken from the scroll view, so the heights used below follow the layout.
    const double page = grid->scrollView()->frame().size.height;
    // Two steps take the grid from page 1 to page 3. 17 and 22 tiles both fill three pages, which
    // means eight to a page, so positions 16 and up lie on the third.
    grid->scrollToNextPage(false);
    grid->scrollToNextPage(false);
    ASSERT_EQ(grid->currentPage(), 3u);
    // Drags a tile of the third page to a height in the scroll view, lifts the finger and waits out the timer.
    auto dragTo = [&](std::size_t position, double y) {
        longPress(onScreen(*grid->columns()[position]));
        ASSERT_TRUE(grid->isEdited());
        const auto from = onScreen(*grid->columns()[position]);
        // The content height is converted at the moment of the drag and is on screen only while
        // page 3 shows; the check between the two drags makes sure it still does.
        const auto to = onScreen(*grid, {400, y});
        touch("down", from);
        touch("move", to);
        EXPECT_TRUE(grid->hasPageTimer());
        touch("up", to);
        // Just over the timer's one second, counted from the move, so the flip is due whether or
        // not there is a page to go to.
        advance(1.1);
        EXPECT_FALSE(grid->hasPageTimer());
    };
    // 20 points above the bottom of page 3. The timer starts here as well, but when it fires the
    // page stays at 3.
    dragTo(16, 3 * page - 20);
    EXPECT_EQ(grid->currentPage(), 3u) << "there is no page below the last";
    // 20 points below the top of page 3, so the flip goes up to page 2.
    dragTo(17, 2 * page + 20);
    EXPECT_EQ(grid->currentPage(), 2u);
}

TEST_F(GridEditingTest, TheEditButtonFollowsEditModeAndGoesOffWithTheLastEditableTile) {
    catalogue(1);
    auto grid = shown();
    // c1 is the one editable tile, and it alone keeps the button enabled.
    auto button = grid->editChannelBtn();
    EXPECT_TRUE(button->isEnabled());
    // The same call switches edit mode on and off; title and colour have to change with each
    // switch.
    grid->doEditDone(button.get());
    ASSERT_TRUE(grid->isEdited());
    EXPECT_EQ(button->titleForState(platform::ControlStateNormal), "完成");
    EXPECT_EQ(button->titleColorForState(platform::ControlStateNormal), platform::Color::whiteColor());
    grid->doEditDone(button.get());
    ASSERT_FALSE(grid->isEdited());
    EXPECT_EQ(button->titleForState(platform::ControlStateNormal), "编辑");
    EXPECT_EQ(button->titleColorForState(platform::ControlStateNormal), platform::Color::rgb255(87, 91, 95));
    advance(0.5);  // the tiles take touches again once they have grown back

    // Deleting the last editable tile ends edit mode and turns the button off.
    longPress(onScreen(*grid->columns()[1]));
    ASSERT_TRUE(grid->isEdited());
    touch("tap", onScreen(*grid->columns()[1]->deleteButton()));
    advance(0.5);
    // The my-microblog tile is still there but can't be deleted, so nothing is left to edit and
    // the mode ends by itself.
    EXPECT_EQ(tileKeys(*grid), (std::vector<std::string>{"0", "+"}));
    EXPECT_FALSE(grid->isEdited());
    EXPECT_FALSE(button->isEnabled());
}

TEST_F(GridEditingTest, DeletingAMicroblogUsersChannelDropsThatUsersCachedPosts) {
    auto collection = catalogue(2);
    // The channel's key is the user's id, the same "12345" under which the post is cached below;
    // that match is how the deletion finds the posts.
    collection->addChannel("12345", kChannelTypeMicroblog, "Famous", "", "", "News", true, "f", 3);
    auto post = std::make_shared<microblog::WeiboMessage>();
    post->weibo_id = "7";
    auto cache = microblog::DataCache::sharedCacheManager();
    ASSERT_TRUE(cache->appendWeibo(0, {post}, microblog::WeiboMessage::kUserTimeline, "12345", std::nullopt));
    // The append finishes as a background job; without the wait the next line could look too
    // early.
    cache->waitUntilJobsFinished();
    // Proves the post was there, so its absence at the end can only come from the deletion.
    ASSERT_TRUE(cache->lastWeiboForUID("12345"));
    auto grid = shown();
    auto famous = grid->columns()[3];
    ASSERT_EQ(famous->channel()->key, "12345");
    // Edit mode covers the whole grid: holding c1 also gives the microblog user's tile, at
    // position 3, its delete button.
    longPress(onScreen(*grid->columns()[1]));
    ASSERT_TRUE(grid->isEdited());
    touch("tap", onScreen(*famous->deleteButton()));
    advance(0.5);
    EXPECT_FALSE(collection->channelForKey("12345")->isSelected);
    EXPECT_FALSE(cache->lastWeiboForUID("12345"));
}

TEST_F(GridEditingTest, ParentsModeSaveKeepsHiddenSubscriptions) {
    auto collection = catalogue(3);
    collection->addChannel("hidden", 1, "Hidden", "", "", "News", false, "h", 17);
    collection->selectChannel("hidden");  // selection: c1 c2 c3 hidden
    // Selecting "hidden" put it last. Clearing and adding again places it between c1 and c2, where
    // a save that only looked at the visible tiles would lose it or move it.
    collection->clearSelectedChannels();
    for (const char* key : {"c1", "hidden", "c2", "c3"}) collection->addSelectedChannel(key);
    // Set before the grid is made, so its tiles are built without the hidden channel.
    platform::UserDefaults::standardUserDefaults()->setBool(true, "parentsControlModeState");
    auto grid = shown();
    ASSERT_EQ(tileKeys(*grid), (std::vector<std::string>{"0", "c1", "c2", "c3", "+"}));
    longPress(onScreen(*grid->columns()[2]));
    const auto from = onScreen(*grid->columns()[3]);
    const auto to = onScreen(*grid->columns()[2]);
    touch("down", from);
    touch("move", to);
    touch("up", to);
    advance(0.5);
    // The visible tiles show only c1, c3, c2; the save has to merge the hidden key back into that
    // order.
    EXPECT_EQ(tileKeys(*grid), (std::vector<std::string>{"0", "c1", "c3", "c2", "+"}));
    // "hidden" followed c1 before and still does.
    EXPECT_EQ(savedSelection(), (std::vector<std::string>{"c1", "hidden", "c3", "c2"}));
}

TEST_F(GridEditingTest, ADeleteStateEndsOnlyAwayFromTheTilesAndTheLastRemovedPlace) {
    catalogue(4);
    auto grid = shown();
    // The tile and its two points are taken while it is still in the grid, as its place is tested
    // after the removal.
    auto removed = grid->columns()[3];
    const platform::Point removedPlace = onScreen(*removed);
    const platform::Point onTile = onScreen(*grid->columns()[2]);
    // Below the last line of tiles, inside the grid.
    const platform::Rect last = grid->columns().back()->frame();
    const platform::Point empty = onScreen(*grid, {last.midX(), last.origin.y + last.size.height + 20});
    // The tile's top left corner, to show that the edges of a tile count as part of it.
    const platform::Point edge = onScreen(*grid, {removed->frame().origin.x, removed->frame().origin.y});
    struct Case {
        const char* where;
        platform::Point point;
        bool exits;
    };
    const Case before[] = {
        {"a tile", onTile, false}, {"a tile's corner", edge, false}, {"no tile", empty, true}};
    for (const auto& c : before) EXPECT_EQ(grid->canExitDeleteState(c.point), c.exits) << c.where;

    // The removed tile's place stays guarded (edges included) until the touch ends.
    grid->removeTile(removed);
    ASSERT_GT(grid->deleteViewFrame().size.width, 0);
    // If another tile covered the corner, the point would be refused because of that tile and the
    // guard would go untested.
    for (const auto& tile : grid->columns())
        ASSERT_FALSE(tile->frame().containsPoint(removed->frame().origin)) << "nothing laid out yet";
    EXPECT_FALSE(grid->canExitDeleteState(removedPlace));
    EXPECT_FALSE(grid->canExitDeleteState(edge));
    // An end of touch without any touches is enough to lift the guard; the place then counts as
    // empty.
    grid->touchesEnded({}, nullptr);
    EXPECT_TRUE(grid->canExitDeleteState(removedPlace));

    grid->gotoEdit();
    ASSERT_TRUE(grid->isEdited());
    grid->exitDeleteState();
    EXPECT_FALSE(grid->isEdited());
    // Leaving a second time must do nothing.
    grid->exitDeleteState();
    EXPECT_FALSE(grid->isEdited());
}

TEST_F(GridEditingTest, AfterADragEndsEditModeATapOnATileOpensItAgain) {
    catalogue(4);
    auto grid = shown();
    longPress(onScreen(*grid->columns()[2]));
    const auto from = onScreen(*grid->columns()[4]);
    const auto to = onScreen(*grid->columns()[3]);
    touch("down", from);
    touch("move", to);
    touch("up", to);
    advance(0.5);
    // The tile's own touch-up ended edit mode; the outside-tap recogniser must not outlive it.
    ASSERT_FALSE(grid->isEdited());
    EXPECT_FALSE(grid->editModeTap());
    auto tile = grid->columns()[1];
    // The address is built from key, title and type, and has to equal the one the tile opens, or
    // the tab is not found.
    auto url = *platform::URL::URLWithString(AggregatorReaderView::channelAddress("c1", "Channel 1", 1));
    touch("tap", onScreen(*tile));
    EXPECT_TRUE(runUntil([&] { return LMPluginBridge::sharedInstance()->tabWithUrl(url).has_value(); }, 10));
}

}  // namespace

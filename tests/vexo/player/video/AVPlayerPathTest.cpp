// The player over the platform's asset player, its screen, and the play-list picker of the common screen.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/AssetPlayer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "tests/vexo/player/MediaFixtures.h"
#include "tests/vexo/player/PlayerScreenFixture.h"
#include "vexo/foundation/UserDefaultsAdditions.h"
#include "vexo/player/common/VXArcControl.h"
#include "vexo/player/common/VXPlayerProgressView.h"
#include "vexo/player/common/VXSingleHandPlayerView.h"
#include "vexo/player/video/VXAVPlayer.h"
#include "vexo/player/video/VXAVPlayerView.h"
#include "vexo/player/video/VXAVPlayerViewController.h"
#include "vexo/player/video/VXVideoListViewController.h"
#include "vexo/recordmanager/VXMediaRecord.h"

namespace {

using vexo::VXAVPlayer;
using vexo::VXAVPlayerViewController;
using vexo::VXMediaRecord;
using vexo::VXPlayEntry;

// Gives the tests a tablet device, clips made on the spot and a shown player screen. Times are
// waited for rather than assumed, because an item's length arrives some while after its load.
class AVPlayerPathTest : public PlayerScreenTest {
protected:
    void SetUp() override {
        PlayerScreenTest::SetUp();
        // The picker test expects a popover, so the tests run with the tablet idiom. Screens are
        // made later, in the test bodies, and so find it already set.
        platform::Device::currentDevice()->setUserInterfaceIdiom(platform::UserInterfaceIdiom::Pad);
    }
    // Clips of the given lengths as file records, and the screen showing them from `index`.
    std::shared_ptr<VXAVPlayerViewController> open(const std::vector<double>& seconds, int index = 0) {
        // Entry i is named "clip" plus i, so the tests can tell from a name or an address which
        // entry is meant: index 2 is clip2.mp4.
        std::vector<VXPlayEntry> list;
        for (size_t i = 0; i < seconds.size(); ++i) {
            const std::string name = "clip" + std::to_string(i) + ".mp4";
            const std::string path = player_test::Clip(media, name, "160x120", seconds[i], false);
            // An empty path means the clip was not made. ASSERT_ cannot be used in a function that
            // returns a value, so the failure is noted and the entry is still added, which keeps
            // the indexes in step.
            EXPECT_FALSE(path.empty()) << "ffmpeg made " << name;
            list.push_back(VXMediaRecord::fileRecordWithFileName(name, path));
        }
        auto screen = VXAVPlayerViewController::create();
        screen->setList(list, index);
        // The block counts and does nothing else, so a test can see how often the screen asked to
        // leave. It is set before the screen is shown, so that no request is missed.
        screen->setDidDismissBlock([this] { ++dismissals; });
        show(screen);
        return screen;
    }
    // Until the loaded item knows its length.
    bool loaded(VXAVPlayer& player) {
        // The limit of 20 keeps a clip that fails to load from hanging the run. Callers assert the
        // result, since total times and the item's end mean nothing without a length.
        return runUntil([&] { return player.duration() > 0; }, 20);
    }

    player_test::FixtureFolder media;
    int dismissals = 0;
};

// Walks the player object through its states without a screen: 0 when fresh, 1 after play, 2 after
// pause and 4 after stop. The first object has no media, the second goes through a whole load.
TEST_F(AVPlayerPathTest, TheObjectLoadsPlaysStopsAndCloses) {
    const std::string clip = player_test::Clip(media, "a.mp4", "160x120", 20, false);
    ASSERT_FALSE(clip.empty());
    VXAVPlayer player;
    // Without a player only the state changes.
    player.play();
    player.seekTime(3);
    EXPECT_EQ(player.state(), 1);
    EXPECT_EQ(player.duration(), 0);
    // NaN compares unequal to everything, itself included, so the empty time has to be tested with
    // isnan and not with an equality.
    EXPECT_TRUE(std::isnan(player.currentTime())) << "an empty time value";
    player.pause();
    EXPECT_EQ(player.state(), 2);

    VXAVPlayer fresh;
    // The last argument is the starting position. It can be read back at once as 12.5, although
    // the length is still 0 at that point.
    ASSERT_TRUE(fresh.loadMediaFile(platform::URL::fileURLWithPath(clip), true, 12.5));
    ASSERT_TRUE(fresh.player());
    EXPECT_EQ(fresh.state(), 0) << "a load leaves the state";
    EXPECT_EQ(fresh.player()->rate(), 0) << "and does not play";
    EXPECT_DOUBLE_EQ(fresh.currentTime(), 12.5);
    EXPECT_EQ(fresh.duration(), 0) << "the length is not known yet";
    EXPECT_EQ(fresh.url(), platform::URL::fileURLWithPath(clip).absoluteString());
    ASSERT_TRUE(loaded(fresh));
    EXPECT_NEAR(fresh.duration(), 20, 0.1);

    fresh.play();
    EXPECT_EQ(fresh.state(), 1);
    EXPECT_EQ(fresh.player()->rate(), 1);
    // Kept to compare identity after stop() and to read the rate of the very player that was
    // playing, not of a replacement.
    auto kept = fresh.player();
    fresh.stop();
    EXPECT_EQ(fresh.state(), 4);
    EXPECT_EQ(fresh.player(), kept) << "stop keeps the item";
    EXPECT_EQ(kept->rate(), 0);
    // Seeking still works in state 4, because stop() left the item in place. After close() the
    // same question about the time gives NaN.
    fresh.seekTime(4);
    EXPECT_DOUBLE_EQ(fresh.currentTime(), 4);

    fresh.close();
    // The state was already 4 from stop(), so this shows that close() does not change it. The move
    // from 1 to 4 is covered by the test that takes the screen away.
    EXPECT_EQ(fresh.state(), 4);
    EXPECT_EQ(fresh.player(), nullptr) << "close drops the player";
    EXPECT_EQ(fresh.duration(), 0);
    EXPECT_TRUE(std::isnan(fresh.currentTime())) << "an empty time value";
}

TEST_F(AVPlayerPathTest, TheScreenPlaysTheEntryBehindItsControlsAndLeavesAtTheEnd) {
    // Two seconds are long enough to look at the middle of playback and short enough to wait for
    // the end.
    auto screen = open({2});
    auto player = screen->AVPlayer();
    ASSERT_TRUE(player->player()) << "the entry was loaded on appearance";
    EXPECT_EQ(screen->player(), player);
    EXPECT_EQ(player->state(), 1);
    EXPECT_EQ(player->player()->rate(), 1) << "and plays";
    auto overlay = screen->AVPlayerView();
    ASSERT_EQ(screen->view(), overlay);
    auto playback = overlay->playbackView();
    EXPECT_EQ(playback->player(), player->player()) << "the picture is handed to the view";
    EXPECT_EQ(overlay->subviews().front(), playback) << "behind the controls";
    EXPECT_FALSE(playback->isUserInteractionEnabled());
    overlay->setFrame({0, 0, 800, 600});
    // Read straight after setFrame with no layout call between, so the playback view has to follow
    // the size at once.
    EXPECT_EQ(playback->frame(), platform::Rect(0, 0, 800, 600)) << "follows the view's size";

    ASSERT_TRUE(loaded(*player));
    // At 1.0 of 2 seconds the overlay has had time to take over the length while the end is still
    // ahead. That is why the dismissal count must still be 0 here and reach 1 only afterwards.
    ASSERT_TRUE(advanceUntil([&] { return player->currentTime() >= 1.0; }));
    EXPECT_NEAR(overlay->totalTime(), 2, 0.1);
    EXPECT_EQ(dismissals, 0);
    EXPECT_TRUE(advanceUntil([&] { return dismissals == 1; })) << "the item's end leaves through the dismiss block";
}

TEST_F(AVPlayerPathTest, LeavingClosesThePlayerAndZeroesTheTimes) {
    // The test stops at about 2 seconds and then advances one more, which leaves some 2 of the 5
    // seconds. The times are therefore cleared by leaving and not by the item's end.
    auto screen = open({5});
    auto player = screen->AVPlayer();
    ASSERT_TRUE(loaded(*player));
    ASSERT_TRUE(advanceUntil([&] { return player->currentTime() >= 2.0; }));
    // The overlay follows the player only while its controls show; a slow decoder may have let them hide.
    auto overlay = screen->AVPlayerView();
    overlay->setControlViewHidden(false);
    screen->resetHiddenControlViewTimer();
    advance(1.0);
    EXPECT_GT(overlay->totalTime(), 0);
    EXPECT_GT(overlay->currentElapsedTime(), 0);
    // Taking the root controller out of the window makes the screen disappear, and the pending
    // work then runs before the checks. The local pointers keep the player and the overlay
    // readable after the window has let go.
    window->setRootViewController(nullptr);
    platform::RunLoop::current().runPending();
    EXPECT_EQ(player->player(), nullptr);
    EXPECT_EQ(player->state(), 4);
    EXPECT_EQ(overlay->totalTime(), 0);
    EXPECT_EQ(overlay->currentElapsedTime(), 0);
    EXPECT_EQ(overlay->playbackView()->player(), nullptr);
}

TEST_F(AVPlayerPathTest, TheListScreenTurnsToPortraitOnlyAndLeavesChoicesToItsScreen) {
    auto list = vexo::VXVideoListViewController::create();
    using O = platform::InterfaceOrientation;
    for (O o : {O::PortraitUpsideDown, O::LandscapeRight, O::LandscapeLeft})
        EXPECT_FALSE(list->shouldAutorotateToInterfaceOrientation(o));
    EXPECT_TRUE(list->shouldAutorotateToInterfaceOrientation(O::Portrait));
    // Calls the delegate method directly with row 2. The index staying at 0 shows that this class
    // does not record the choice itself; the screen that owns the list acts on it, as the picker
    // test shows.
    list->tableViewDidSelectRowAtIndexPath(*list->tableView(), platform::IndexPath::indexPathForRow(2, 0));
    EXPECT_EQ(list->selectedIndex(), 0u);
}

TEST_F(AVPlayerPathTest, ThePickerPlaysTheChosenEntry) {
    auto screen = open({4, 4, 4});
    ASSERT_TRUE(screen->isTableViewMovieListHidden());
    screen->showTableViewMovieList();
    ASSERT_FALSE(screen->isTableViewMovieListHidden());
    auto popover = screen->videoListPopover();
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->popoverContentSize().width, 480);
    EXPECT_EQ(popover->popoverArrowDirection(), platform::PopoverArrowDirectionUp);

    auto table = screen->videoListViewController()->tableView();
    auto source = table->dataSource();
    ASSERT_TRUE(source);
    // The rows are asked from the data source itself, so the checks do not depend on which cells
    // the popover has laid out.
    ASSERT_EQ(source->tableViewNumberOfRowsInSection(*table, 0), 3);
    auto cell = source->tableViewCellForRowAtIndexPath(*table, platform::IndexPath::indexPathForRow(1, 0));
    EXPECT_EQ(cell->textLabel()->text(), "clip1.mp4");
    EXPECT_EQ(cell->reuseIdentifier(), "Cell");
    EXPECT_EQ(cell->accessoryType(), platform::TableViewCellAccessoryType::DisclosureIndicator);

    // Taken before the choice, so the test can show that a new platform player was made and not
    // merely the old one rewound.
    auto first = screen->AVPlayer()->player();
    // The choice goes through the table's delegate, the path a tap on the row takes. Pending work
    // has to run before the list counts as hidden and the new entry as playing.
    table->tableDelegate()->tableViewDidSelectRowAtIndexPath(*table,
                                                             platform::IndexPath::indexPathForRow(2, 0));
    platform::RunLoop::current().runPending();
    EXPECT_TRUE(screen->isTableViewMovieListHidden());
    EXPECT_EQ(screen->currentPlayingIndex(), 2);
    auto now = screen->AVPlayer()->player();
    ASSERT_TRUE(now);
    EXPECT_NE(now, first);
    EXPECT_NE(screen->AVPlayer()->url().find("clip2.mp4"), std::string::npos);
    EXPECT_EQ(screen->AVPlayer()->state(), 1);
    // The view holds its own reference to a platform player, so a new entry has to be handed over
    // again, or the picture would stay with the old one.
    EXPECT_EQ(screen->AVPlayerView()->playbackView()->player(), now);
}

// With the one-hand default on, the control sits in the screen's bottom-right corner and drives playback.
TEST_F(AVPlayerPathTest, TheOneHandControlDrivesThePlayer) {
    // Stored before open() makes and shows the screen, so the value is in place when the screen
    // sets up its controls.
    vexo::UserDefaultsAdditions::saveObject(platform::Value(1), vexo::kSingleHandKey);
    // Thirty seconds leave room for two taps and a seek without reaching the end, which would send
    // the screen to its dismiss block.
    auto screen = open({30});
    auto panel = screen->singleHandPlayerView();
    ASSERT_TRUE(panel);
    auto overlay = screen->AVPlayerView();
    EXPECT_EQ(panel->superview(), overlay);
    EXPECT_EQ(panel->frame().maxX(), overlay->bounds().width());
    EXPECT_EQ(panel->frame().maxY(), overlay->bounds().height());
    auto player = screen->AVPlayer();
    ASSERT_TRUE(loaded(*player));

    std::shared_ptr<platform::Button> playPause;
    // The button is found by its tag. If nothing has tag 1, or the item is no Button, the pointer
    // stays null and the assertion below stops the test before the tap uses it.
    for (auto& item : panel->arcMenu()->subItems())
        if (item->tag() == 1) playPause = std::dynamic_pointer_cast<platform::Button>(item);
    ASSERT_TRUE(playPause);
    // Sends a touch through the window, so hit testing decides who gets it. The point is worked
    // out afresh at every tap, and both phases carry the id 4 so that they count as one finger.
    auto tap = [&] {
        const platform::Point at = playPause->convertPointToView(playPause->bounds().center(), window.get());
        window->injectTouch(4, platform::TouchPhase::Began, at);
        window->injectTouch(4, platform::TouchPhase::Ended, at);
    };
    tap();
    EXPECT_EQ(player->state(), 2) << "the playing button pauses";
    EXPECT_EQ(player->player()->rate(), 0);
    tap();
    EXPECT_EQ(player->state(), 1);
    EXPECT_EQ(player->player()->rate(), 1);

    // The play ring seeks to a fraction of the length.
    panel->arcProgressView()->sectorProgressView()->setProgress(0.5f);
    // The ring's 0.5 is not half of the clip: 30 * 0.477 is 14.31 seconds. The tolerance of 0.2 is
    // tight enough to reject a plain 15.
    EXPECT_NEAR(player->currentTime(), 30 * 0.477, 0.2);
    advance(1.0);
    EXPECT_NEAR(panel->arcProgressView()->sectorProgressView()->totalTime(), 30, 0.1);
}

}  // namespace

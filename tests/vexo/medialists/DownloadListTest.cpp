// The download list over the real download model and the recording engine, and through it the base
// screen's modes, sorting, edit mode, deletion and playing.
#include <filesystem>
#include <fstream>
#include <functional>

#include "kit/ProgressOverlay.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "tests/vexo/medialists/MediaListsFixture.h"
#include "vexo/foundation/VXText.h"
#include "vexo/medialists/VXDownloadCells.h"
#include "vexo/medialists/VXDownloadViewController.h"
#include "vexo/medialists/VXFileManagerToolbarItems.h"
#include "vexo/netmodule/VXDiskNotEnoughAlertView.h"
#include "vexo/netmodule/VXURLInputView.h"
#include "vexo/player/VXFFmpegPlayerViewController.h"
#include "vexo/player/VXPlayerMediaRecordsViewController.h"
#include "vexo/uikit/MBTabBarItem.h"
#include "vexo/uikit/VXLayout.h"

namespace {

using namespace vexo;
using namespace vexo::testing;

class DownloadListTest : public MediaListsTest {
protected:
    std::shared_ptr<VXDownloadViewController> showScreen() {
        screen = VXDownloadViewController::create();
        host(screen);
        advance(1.0);  // the first refresh sets the model on a background queue
        modelArrives();
        return screen;
    }
    // The model set in the background, then the reload on the main thread.
    void modelArrives() {
        platform::OperationQueue::globalQueue()->waitUntilAllOperationsAreFinished();
        advance(0);
    }
    std::vector<std::string> shownNames() {
        std::vector<std::string> names;
        for (const auto& r : screen->tableView()->items()) names.push_back(r->name().value_or(""));
        return names;
    }
    std::shared_ptr<platform::View> leftItem(std::size_t index) {
        auto toolbar = VXFileManagerToolbarItems::toolbarOf(screen->navigationItem()->leftBarButtonItem());
        return toolbar && toolbar->items().size() > index ? toolbar->items()[index]->customView() : nullptr;
    }
    std::shared_ptr<platform::View> rightItem(std::size_t index) {
        auto item = screen->navigationItem()->rightBarButtonItem();
        auto toolbar = VXFileManagerToolbarItems::toolbarOf(item);
        if (!toolbar) return item ? item->customView() : nullptr;
        return toolbar->items().size() > index ? toolbar->items()[index]->customView() : nullptr;
    }
    bool playerOnTop() {
        return std::dynamic_pointer_cast<VXPlayerMediaRecordsViewController>(nav->topViewController()) !=
               nullptr;
    }
    // Selects every shown item, deletes them under the overlay and waits for the end.
    void deleteSelection() {
        screen->clearAll();
        ASSERT_TRUE(clickAlert(0));
        ASSERT_TRUE(screen->hudProgress());
        ASSERT_TRUE(runUntil([&] { return !screen->hudProgress()->isExecuting(); }));
        advance(0);
    }
    std::shared_ptr<VXDownloadViewController> screen;
};

TEST_F(DownloadListTest, EmptyListShowsTheOpenAddressPanelUntilATaskExists) {
    showScreen();
    ASSERT_TRUE(screen->recordManagerModel());
    ASSERT_TRUE(screen->openURLView());
    EXPECT_TRUE(screen->openURLView()->window());
    EXPECT_FALSE(screen->activityView()) << "the busy indicator goes with the model";
    std::filesystem::create_directories(home() + "/shots");
    EXPECT_TRUE(window->writeSnapshotPNG(snapshotPath("download-empty.png")));
    addTask("a.mp4", 3);
    screen->reloadData();
    EXPECT_FALSE(screen->openURLView());
}

// The first refresh leaves the model to a background queue: the list fills on a later turn of the main loop.
TEST_F(DownloadListTest, TheModelIsSetInTheBackgroundAndTheListFillsAfterwards) {
    addTask("a.mp4", 3);
    screen = VXDownloadViewController::create();
    host(screen);
    // The model is set on the default-priority background queue: held there, the list stays empty however
    // long the main thread runs.
    auto queue = platform::OperationQueue::globalQueue(platform::OperationQueue::Priority::normal);
    queue->setSuspended(true);
    std::shared_ptr<void> resume(nullptr, [queue](void*) { queue->setSuspended(false); });
    screen->refresh();
    runUntil([] { return false; }, 0.2);
    EXPECT_FALSE(screen->recordManagerModel());
    EXPECT_TRUE(screen->tableView()->items().empty());
    EXPECT_FALSE(screen->openURLView());
    resume.reset();
    modelArrives();
    EXPECT_TRUE(screen->recordManagerModel());
    EXPECT_EQ(shownNames(), std::vector<std::string>{"a.mp4"});
    EXPECT_FALSE(screen->activityView());
}

TEST_F(DownloadListTest, TypedLinkBecomesATaskThatPlaysAndADiskShortLinkOpensThePanel) {
    showScreen();
    tapView(rightItem(1));  // "打开"
    ASSERT_TRUE(VXURLInputView::isShown());
    auto panel = VXURLInputView::sharedVXURLInputView();
    panel->urlInputField()->insertText("vexo://1000|00112233445566778899AABBCCDDEEFF00112233|film.mkv|\n");
    tapView(panel->viewWithTag(VXURLInputView::kTagConfirm));
    advance(1.0);
    EXPECT_TRUE(playerOnTop()) << "the player screen is pushed";
    nav->popToRootViewControllerAnimated(false);
    advance(0.5);
    EXPECT_EQ(shownNames(), std::vector<std::string>{"film.mkv"}) << "the list shows the new task on return";
    EXPECT_FALSE(screen->openURLView());
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        OpenInputURL, std::make_shared<std::string>(
                          "vexo://999999999999999999|00112233445566778899AABBCCDDEEFF00112244|big.mkv|"));
    EXPECT_TRUE(VXDiskNotEnoughAlertView::isShow());
    EXPECT_FALSE(playerOnTop());
    EXPECT_EQ(shownNames().size(), 1u);
    // A second failure makes no second panel.
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        OpenInputURL, std::make_shared<std::string>(
                          "vexo://999999999999999999|00112233445566778899AABBCCDDEEFF00112244|big.mkv|"));
    EXPECT_TRUE(window->writeSnapshotPNG(snapshotPath("download-disk-full.png")));
    EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());
}

TEST_F(DownloadListTest, BadgeCountsTheDownloadingTasks) {
    platform::UserDefaults::standardUserDefaults()->setInteger(3, "maxDownloadNum");
    showScreen();
    auto model = downloads();
    std::vector<std::shared_ptr<ScriptedTask>> tasks;
    for (int i = 0; i < 4; ++i) tasks.push_back(addTask("t" + std::to_string(i) + ".mp4", 3));
    for (int i = 0; i < 3; ++i) model->startDownload(tasks[static_cast<std::size_t>(i)], false);
    advance(1.0);
    EXPECT_EQ(screen->downloadTabBarItem()->badgeValue(), "3");
    for (int i = 0; i < 3; ++i) model->stopDownload(tasks[static_cast<std::size_t>(i)]);
    advance(1.0);
    EXPECT_EQ(screen->downloadTabBarItem()->badgeValue(), "");
}

TEST_F(DownloadListTest, EditModeFreezesProgressAndTheGridTakesTheRefreshAfterASwitch) {
    auto task = addTask("a.mp4", 4, 0.1f, 100 * 1024);
    showScreen();
    ASSERT_EQ(screen->tableviewCellArray().size(), 1u);
    auto cell = screen->tableviewCellArray()[0];
    screen->setEditingAction();
    EXPECT_FALSE(screen->shouldRefresh());
    task->setDownloadProgress(0.6f);
    advance(2.0);
    EXPECT_EQ(cell->cellAccessoryView()->progressLabel()->text(), "10.00%") << "frozen while editing";
    screen->setEditingAction();
    advance(1.0);
    ASSERT_FALSE(screen->tableviewCellArray().empty());
    EXPECT_EQ(screen->tableviewCellArray()[0]->cellAccessoryView()->progressLabel()->text(), "60.00%");

    screen->snapshotAction();
    advance(1.0);
    EXPECT_FALSE(screen->tableView()->superview()) << "the list left the screen";
    EXPECT_TRUE(screen->gridView()->window());
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults()->integerForKey("DownloadDisplayMode"), 2);
    ASSERT_EQ(screen->gridviewCellArray().size(), 1u);
    auto tile = screen->gridviewCellArray()[0];
    task->setDownloadProgress(0.5f);
    advance(1.0);
    EXPECT_DOUBLE_EQ(tile->progressView()->frame().width(), VXLayout::fileDownloadProgressWidth() / 2);
    EXPECT_TRUE(window->writeSnapshotPNG(snapshotPath("download-grid.png")));
}

// A tile whose task finishes loses its start/stop button with its state image: no hidden button is left
// over the thumbnail to take the taps meant for the tile.
TEST_F(DownloadListTest, AFinishedTileTakesTapsWhereItsStateButtonWas) {
    auto task = addTask("a.mp4", 4, 0.5f, 100 * 1024);
    platform::UserDefaults::standardUserDefaults()->setInteger(2, "DownloadDisplayMode");
    showScreen();
    ASSERT_EQ(screen->gridviewCellArray().size(), 1u);
    auto tile = screen->gridviewCellArray()[0];
    ASSERT_TRUE(tile->statusButton());
    const platform::Rect spot =
        tile->statusButton()->convertRectToView(tile->statusButton()->bounds(), window.get());
    task->setStatus(5);
    advance(1.0);
    ASSERT_FALSE(tile->statusImageView());
    screen->setEditingAction();
    window->tap({spot.midX(), spot.midY()});
    advance(0);
    EXPECT_EQ(screen->selectedIndexes(), (std::set<long>{0}));
}

TEST_F(DownloadListTest, StoredModeAndSortOrder) {
    platform::UserDefaults::standardUserDefaults()->setInteger(2, "DownloadDisplayMode");
    addTask("b.mp4", 3);
    addTask("a.mp4", 3);
    addTask("c.mp4", 3);
    showScreen();
    EXPECT_EQ(screen->currentDisplayMode(), 2);
    EXPECT_TRUE(screen->gridView()->window());
    EXPECT_FALSE(screen->tableView()->superview());
    const auto first = [&] {
        std::vector<std::string> names;
        for (const auto& r : screen->gridView()->items()) names.push_back(r->name().value_or(""));
        return names;
    };
    const auto initial = first();
    EXPECT_EQ(initial, (std::vector<std::string>{"c.mp4", "b.mp4", "a.mp4"}))
        << "no stored order: descending";
    tapView(leftItem(0));
    EXPECT_EQ(first(), (std::vector<std::string>{"a.mp4", "b.mp4", "c.mp4"}));
    EXPECT_TRUE(platform::UserDefaults::standardUserDefaults()->boolForKey("DownloadSort"));
    tapView(leftItem(0));
    EXPECT_EQ(first(), initial);
    EXPECT_FALSE(platform::UserDefaults::standardUserDefaults()->boolForKey("DownloadSort"));
}

TEST_F(DownloadListTest, SelectAllToggles) {
    showScreen();
    // On an empty model: nothing to select, yet the next press takes the deselect-all path.
    screen->setEditingAction();
    EXPECT_FALSE(screen->isSelectAllButtonEnabled());
    screen->selectAll();
    EXPECT_TRUE(screen->isAllSelected());
    EXPECT_FALSE(screen->isDeleteButtonEnabled());
    screen->selectAll();
    EXPECT_FALSE(screen->isAllSelected());
    screen->setEditingAction();

    addTask("a.mp4", 3);
    addTask("b.mp4", 3);
    screen->reloadData();
    screen->setEditingAction();
    for (long row : {0L, 1L}) {
        auto cell = screen->tableView()->cellForRowAtIndexPath({0, row});
        tapView(cell);
    }
    EXPECT_EQ(screen->selectedIndexes().size(), 2u);
    EXPECT_TRUE(screen->isAllSelected()) << "selecting every item by hand";
    EXPECT_TRUE(screen->isDeleteButtonEnabled());
    screen->selectAll();
    EXPECT_TRUE(screen->selectedIndexes().empty());
    EXPECT_TRUE(screen->tableView()->indexPathsForSelectedRows().empty());
    EXPECT_FALSE(screen->isDeleteButtonEnabled());
}

TEST_F(DownloadListTest, DeletingTheSelectionUnderTheOverlay) {
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) addTask(name, 3);
    showScreen();
    screen->snapshotAction();
    advance(0.6);
    screen->setEditingAction();
    screen->clearAll();
    EXPECT_EQ(frontAlertMessage(), VXText::localString("NotSelectItem"));
    clickAlert(0);

    screen->gridView()->selectItemAtIndex(1, false, kit::GridViewScrollPosition::None);
    screen->gridViewDidSelectItemAtIndex(*screen->gridView(), 1);
    screen->clearAll();
    EXPECT_FALSE(window->isUserInteractionEnabled()) << "no touches while the confirmation shows";
    ASSERT_TRUE(clickAlert(0));
    ASSERT_TRUE(runUntil([&] { return !screen->hudProgress()->isExecuting(); }));
    advance(0);
    EXPECT_FLOAT_EQ(screen->hudProgress()->progress(), 1.0f);
    EXPECT_TRUE(window->isUserInteractionEnabled());
    EXPECT_EQ(downloads()->count(), 2);
    EXPECT_TRUE(screen->isEditingList()) << "records are left: still editing";
    EXPECT_TRUE(screen->selectedIndexes().empty());

    screen->selectAll();
    deleteSelection();
    EXPECT_EQ(downloads()->count(), 0);
    EXPECT_FALSE(screen->isEditingList()) << "nothing left: edit mode ends";
    EXPECT_FALSE(screen->isEditButtonEnabled());
    EXPECT_FALSE(screen->isAllSelected());

    // Cancel gives the touches back and deletes nothing.
    addTask("d.mp4", 3);
    screen->reloadData();
    screen->setEditingAction();
    screen->selectAll();
    screen->clearAll();
    ASSERT_TRUE(clickAlert(1));
    EXPECT_TRUE(window->isUserInteractionEnabled());
    EXPECT_EQ(downloads()->count(), 1);
}

TEST_F(DownloadListTest, TapRulesForPlayerTextFilesAndSeeds) {
    showScreen();
    auto text = VXMediaRecord::fileRecordWithFileName("a.txt", home() + "/a.txt");
    auto bare = VXMediaRecord::fileRecordWithFileName("btxt", home() + "/btxt");
    for (const auto& [path, body] :
         {std::pair{home() + "/a.txt", "hello"}, std::pair{home() + "/btxt", "plain"}}) {
        std::ofstream(path) << body;
    }
    for (const auto& [record, body] : {std::pair{text, "hello"}, std::pair{bare, "plain"}}) {
        screen->playMovieWithRecord(record);
        advance(0.5);
        auto viewer = std::dynamic_pointer_cast<platform::TextView>(nav->topViewController()->view());
        ASSERT_TRUE(viewer) << "opens in the text viewer";
        EXPECT_EQ(viewer->text(), body);
        EXPECT_FALSE(viewer->isEditable());
        nav->popViewControllerAnimated(false);
        advance(0.5);
    }

    auto film = VXMediaRecord::fileRecordWithFileName("film.mkv", home() + "/film.mkv");
    screen->playMovieWithRecord(film);
    advance(0.5);
    ASSERT_TRUE(playerOnTop());
    const auto depth = nav->viewControllers().size();
    screen->playMovieWithRecord(film);
    advance(0.5);
    EXPECT_EQ(nav->viewControllers().size(), depth) << "nothing while a player is on top";
    nav->popToRootViewControllerAnimated(false);
    advance(0.5);

    // A seed whose task cannot be made: the failure alert, nothing pushed, never in history.
    engine.answer = -5;
    auto seed = VXMediaRecord::fileRecordWithFileName("s.zefa", home() + "/s.zefa");
    seed->setUrl("vexo://1000|00112233445566778899AABBCCDDEEFF00112233|s.mkv|");
    addTask("x.mp4", 3);
    downloads()->addRecord(seed);
    screen->reloadData();
    const auto row = [&] {
        const auto& items = screen->tableView()->items();
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i] == seed) return static_cast<long>(i);
        return -1L;
    }();
    ASSERT_GE(row, 0);
    screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), {0, row});
    EXPECT_EQ(frontAlertMessage(), VXText::localString("OpenSeedFileFailed"));
    EXPECT_FALSE(playerOnTop());
    EXPECT_TRUE(downloads()->listOfType(VXRecordManagerModel::kListHistory).empty());
}

// The player pushed from the list has no dismiss block of a host: its own back button and the end of the
// clip take it off the navigation stack, back to the list.
TEST_F(DownloadListTest, ThePlayerPushedFromTheListLeavesByItsBackButtonAndAtTheClipsEnd) {
    showScreen();
    const std::vector<std::pair<const char*, std::function<void(VXFFmpegPlayerViewController&)>>> ways = {
        {"back button", [](VXFFmpegPlayerViewController& p) { p.doneButtonTouchUpInside(); }},
        {"clip's end", [](VXFFmpegPlayerViewController& p) { p.playbackDidFinish(); }},
    };
    for (const auto& [way, leave] : ways) {
        SCOPED_TRACE(way);
        screen->playMovieWithRecord(VXMediaRecord::fileRecordWithFileName("film.mkv", home() + "/film.mkv"));
        advance(0.5);
        auto player = std::dynamic_pointer_cast<VXFFmpegPlayerViewController>(nav->topViewController());
        ASSERT_TRUE(player);
        EXPECT_FALSE(player->didDismissBlock());
        leave(*player);
        advance(1.0);
        EXPECT_EQ(nav->topViewController(), screen) << "back on the list";
    }
}

TEST_F(DownloadListTest, DeleteTestFilesRemovesEveryTaskEveryFiveSeconds) {
    addTask("a.mp4", 3);
    showScreen();
    platform::NotificationCenter::defaultCenter()->postNotificationName("DeleteTestFiles");
    advance(4.9);
    EXPECT_EQ(downloads()->count(), 1);
    advance(0.1);
    EXPECT_EQ(downloads()->count(), 0);
    addTask("b.mp4", 3);
    advance(4.9);
    EXPECT_EQ(downloads()->count(), 1);
    advance(0.1);
    EXPECT_EQ(downloads()->count(), 0) << "a task added later goes at the next turn";
}

}  // namespace

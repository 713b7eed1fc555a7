// The download list and its small views: the size, speed and time texts, the rows by state, the list's
// edit mode, the progress bar, the badge and the tool bar's video list button.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "browser/addressbar/LMToolBar.h"
#include "browser/popover/PVPopoverController.h"
#include "browser/settings/LMSettingGridViewManager.h"
#include "browser/shell/LMMainView.h"
#include "browser/webvideo/LMCustomBadge.h"
#include "browser/webvideo/LMMoviewPlayerViewController.h"
#include "browser/webvideo/LMPlayVideoEngine.h"
#include "browser/webvideo/LMToolBarVideoDownloadItem.h"
#include "browser/webvideo/LMVideoDownloadAnimationButton.h"
#include "browser/webvideo/LMVideoDownloadProgressView.h"
#include "browser/webvideo/LMVideoDownloadVideoListTableViewCell.h"
#include "browser/webvideo/LMWebVideoDownloadViewController.h"
#include "browser/webvideo/StringFormatter.h"
#include "platform/foundation/Bundle.h"
#include "platform/media/MoviePlayerController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "tests/browser/webvideo/DownloadFixture.h"
#include "tests/platform/media/MediaFixtures.h"

namespace {

using namespace browser;

// Builds the rows, the bar, the badge and the list controller from items put straight into a
// state, and compares what they show with exact texts, pictures, frames and, once, drawn pixels.
// The formatters need no fixture and are tested as plain functions. The other tests mostly make
// items with item(), and those that check a single row lay it out with cellFor(). Where the list
// itself is shown, a test first waits for the inserts to reach the manager; where it is opened
// from the tool bar, the test taps at window coordinates and moves the clock on before it looks.
std::string localized(const char* key) { return platform::Bundle::mainBundle()->localizedStringForKey(key); }

TEST(DownloadTextsTest, SizesSpeedsAndTimes) {
    struct Case {
        std::string (*format)(std::int64_t);
        std::int64_t value;
        const char* text;
    };
    // Units step by 1024: 1572864 / 1048576 = 1.5 MB, while 1000 bytes stay below the first step
    // and read "0 KB". Speeds drop the fraction, so 1500 / 1024 = 1.46 reads "1KB/S", and they do
    // have a byte form. Times leave out parts that are zero: 3725 = 3600 + 2 * 60 + 5 shows all
    // three, 60 just the minute. Exactly 86400 s is still given in hours; 90000 s gets the "more
    // than 24 hours" text.
    const std::vector<Case> cases = {
        {StringFormatter::formatTotalSize2, 1572864, "1.5 MB"},
        {StringFormatter::formatTotalSize2, 1000, "0 KB"},
        {StringFormatter::formatTotalSize2, 2048, "2.0 KB"},
        {StringFormatter::formatTotalSize2, 1073741824, "1.0 GB"},
        {StringFormatter::formatTotalSize2, 3221225472LL, "3.0 GB"},
        {StringFormatter::formatTotalSize, 1536, "1.5 KB"},
        {StringFormatter::formatTotalSize, 0, "0 KB"},
        {StringFormatter::formatDownloadSpeed, 1500, "1KB/S"},
        {StringFormatter::formatDownloadSpeed, 1048576, "1MB/S"},
        {StringFormatter::formatDownloadSpeed, 0, "0KB/S"},
        {StringFormatter::formatDownloadSpeed, 900, "900B/S"},
        {StringFormatter::formatTimeRemaining, 3725, "1小时2分5秒"},
        {StringFormatter::formatTimeRemaining, 60, "1分"},
        {StringFormatter::formatTimeRemaining, 86400, "24小时"},
        {StringFormatter::formatTimeRemaining, 90000, "大于24小时"},
        {StringFormatter::formatTimeRemaining, 0, "0秒"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.format(c.value), c.text);
    }
    // The received part is cut to whole units (1.5 becomes 1), the total keeps one decimal, and
    // the unit is written once at the end.
    EXPECT_EQ(StringFormatter::formatDownloadRate(1572864, 3145728), "1/3.0MB");
    // Without a size there is no text at all, which callers have to tell apart from an empty one.
    EXPECT_EQ(StringFormatter::formatDownloadRate(0, 0), std::nullopt);
}

class DownloadListTest : public DownloadFixture {
protected:
    std::shared_ptr<VDData> item(const std::string& name, int status) {
        // The item goes through the manager, so it also turns up in the list, but its row is
        // inserted later: a test that counts rows has to wait for videoDatas() first.
        auto made = LMVideoDownloadDataManager::sharedInstance()->createVDDataWithDownloadUrl(
            "http://127.0.0.1:1/" + name + ".mp4", name);
        // Setting the state directly brings about the look of a state without a transfer that
        // leads to it.
        made->setDownloadStatus(status);
        return made;
    }
    static std::shared_ptr<LMVideoDownloadVideoListTableViewCell> cellFor(const std::shared_ptr<VDData>& data,
                                                                          bool editing = false) {
        auto cell = LMVideoDownloadVideoListTableViewCell::create("Cell");
        cell->setFrame(platform::Rect(0, 0, 540, 63));
        // Edit mode comes before the data, because the room for the name, and so the way it is
        // shortened, depends on it.
        cell->setEditing(editing);
        cell->setVddata(data);
        // Lays the row out at once, so that the frames can be compared without a window or a turn
        // of the loop.
        cell->layoutIfNeeded();
        return cell;
    }
};

TEST_F(DownloadListTest, RowsShowTheirStateTextPictureAndButton) {
    struct Case {
        int status;
        std::string text;
        const char* picture;
        const char* button;  // normal picture; null when hidden
    };
    // The three failures share one status picture and differ in text; the server error alone
    // offers the "continue" button. A finished row shows its size, 0 here as nothing was received,
    // in place of a state.
    const std::vector<Case> cases = {
        {1, localized("KLVideo_Download_Wait"), "qianjin.png", "download_pause.png"},
        {3, "0 KB", "chenggong.png", nullptr},
        {4, localized("KLVideo_Download_Pause"), "zanting.png", "download_play.png"},
        {5, localized("KLVideo_Download_ServerError"), "shibai.png", "download_continue.png"},
        {7, localized("KLVideo_Download_NetWorkError"), "shibai.png", "download_play.png"},
        {8, localized("KLVideo_Download_LiveNotDownload"), "shibai.png", "download_play.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // The items of all cases live in the same manager, so the state number in the name keeps
        // the names apart.
        auto cell = cellFor(item("row" + std::to_string(c.status), c.status));
        EXPECT_EQ(cell->downloadStatusLabel()->text(), c.text);
        EXPECT_EQ(cell->statusIconImageView()->image(), platform::Image::imageNamed(c.picture));
        EXPECT_EQ(cell->downloadButton()->isHidden(), c.button == nullptr);
        // Worked out: the middle of 256 to 540 is 398, less half the button's width of 31 gives
        // 382.5; (63 - 30) / 2 gives 16.5.
        if (c.button) {
            EXPECT_EQ(cell->downloadButton()->imageForState(platform::ControlStateNormal),
                      platform::Image::imageNamed(c.button));
            // From the first layout on, centred between the bar's end (x 256) and the row's (540).
            EXPECT_EQ(cell->downloadButton()->frame(), platform::Rect(382.5, 16.5, 31, 30));
        }
        // Comparing two truth values checks both directions: the finished row must have the arrow
        // and the other rows must not. The bar below works the other way round.
        EXPECT_EQ(cell->accessoryType() == platform::TableViewCellAccessoryType::DisclosureIndicator,
                  c.status == 3);
        EXPECT_EQ(cell->progressView()->isHidden(), c.status == 3);
    }
    // A downloading item that has received nothing yet shows the zero forms of both formatters,
    // the remaining time first and the speed in brackets.
    auto downloading = item("speed", 2);
    auto cell = cellFor(downloading);
    EXPECT_EQ(cell->downloadStatusLabel()->text(), "0秒(0KB/S)");
}

TEST_F(DownloadListTest, LongNamesAreShortened) {
    struct Case {
        std::string name;
        bool editing;
        std::string shown;
    };
    // Lengths are counted in characters, not bytes: the Chinese name has 17, as the second case
    // does, so it keeps its first 10 and last 6 and loses just the eleventh.
    const std::vector<Case> cases = {
        {"abcdefghijklmnop", false, "abcdefghijklmnop"},      // 16: whole
        {"abcdefghijklmnopq", false, "abcdefghij...lmnopq"},  // 17: 10 + ... + 6
        {"abcdefghijkl", true, "abcdefghijkl"},               // 12 in edit mode: whole
        {"abcdefghijklm", true, "abcdef...hijklm"},           // 13 in edit mode: 6 + ... + 6
        {"一二三四五六七八九十甲乙丙丁戊己庚", false, "一二三四五六七八九十...乙丙丁戊己庚"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made without the manager, so the name is set as it stands and no folder or number suffix
        // comes into play.
        auto data = VDData::initWithDownloadUrl("http://127.0.0.1:1/v.mp4");
        data->setDisplayName(c.name);
        EXPECT_EQ(cellFor(data, c.editing)->displayName(), c.shown);
    }
}

TEST_F(DownloadListTest, ProgressBarAndBadgeGeometry) {
    auto bar = LMVideoDownloadProgressView::create(platform::Rect(10, 20, 210, 30));
    EXPECT_EQ(bar->frame(), platform::Rect(10, 20, 210, 6)) << "always 6 high";
    // 210 * 0.5 = 105 is exact; the second case below, 100 * 0.333 = 33.3, gives 34, which shows
    // that the width is rounded up.
    bar->setProgress(0.5f);
    bar->layoutIfNeeded();
    EXPECT_EQ(bar->trackView()->frame().width(), 105);
    bar->setFrame(platform::Rect(0, 0, 100, 50));
    bar->setProgress(0.333f);
    bar->layoutIfNeeded();
    EXPECT_EQ(bar->trackView()->frame().width(), 34);

    auto button = LMVideoDownloadAnimationButton::buttonWithAnimationImages(
        {platform::Image::imageNamed("download_1.png")});
    ASSERT_TRUE(button);
    EXPECT_EQ(button->frame().size, (platform::Size{34, 34}));
    // Without pictures there is no button, so callers have to expect null.
    EXPECT_FALSE(LMVideoDownloadAnimationButton::buttonWithAnimationImages({}));
    // Zero and a negative number both hide the badge, so no "0" or "-3" is ever shown.
    for (int hidden : {0, -3}) {
        button->setBadgeNumber(hidden);
        EXPECT_TRUE(button->badge()->isHidden());
    }
    button->setBadgeNumber(12);
    EXPECT_FALSE(button->badge()->isHidden());
    EXPECT_EQ(button->badge()->textLabel()->text(), "12");
    // The badge follows the width of its text with 5 points to spare, so longer numbers widen it.
    EXPECT_EQ(button->badge()->frame().width(), button->badge()->textLabel()->frame().width() + 5);

    // A delayed dismissal stops the pictures and takes the button away once the time has passed.
    auto holder = platform::View::create(platform::Rect(0, 0, 100, 100));
    holder->addSubview(button);
    button->startAnimating();
    // The clock is read on both sides of the 2 seconds: at 1.5 the button is still in its holder,
    // at 2.5 it has left. The local pointer keeps it alive, so its animation can be asked about
    // after that.
    button->dismissAfterDelay(2);
    advance(1.5);
    EXPECT_EQ(button->superview(), holder);
    advance(1);
    EXPECT_FALSE(button->superview());
    EXPECT_FALSE(button->isAnimating());
}

TEST_F(DownloadListTest, ToolBarButtonCountsAndAnimatesAndOpensTheList) {
    openWindow();
    auto toolbar = controller->mainView()->topContainer()->toolbar();
    auto barItem = toolbar->downloadItem();
    ASSERT_TRUE(barItem);
    EXPECT_EQ(barItem->style(), 2);
    EXPECT_TRUE(barItem->pressedImage());
    EXPECT_TRUE(barItem->disabledImage());
    auto button = std::dynamic_pointer_cast<LMVideoDownloadAnimationButton>(barItem->customView());
    ASSERT_TRUE(button);
    EXPECT_EQ(button->superview().get(), toolbar.get());

    auto manager = LMVideoDownloadDataManager::sharedInstance();
    auto a = item("a", 1), b = item("b", 1);
    ASSERT_TRUE(runUntil([&] { return manager->videoDatas().size() == 2; }));
    // Asks for the change message by hand, so the count is taken now that both items are in the
    // list. Two waiting items give "2", but waiting alone does not animate.
    a->notifyDataChange();
    EXPECT_FALSE(button->badge()->isHidden());
    EXPECT_EQ(button->badge()->textLabel()->text(), "2");
    EXPECT_FALSE(button->isAnimating());
    // One running download is enough to start the pictures.
    a->setDownloadStatus(VDStatusDownloading);
    EXPECT_TRUE(button->isAnimating());
    // With one item finished and the other paused, nothing waits or runs, which must both stop the
    // pictures and hide the badge.
    a->setDownloadStatus(VDStatusFinished);
    b->setDownloadStatus(VDStatusPaused);
    EXPECT_FALSE(button->isAnimating());
    EXPECT_TRUE(button->badge()->isHidden());

    // The tap point is computed from the button's frame, so the bar must be laid out first.
    toolbar->layoutIfNeeded();
    auto frame = button->frame();
    // The frame is in the tool bar's coordinates and a tap takes the window's, hence the
    // conversion of its centre.
    window->tap(toolbar->convertPointToView(
        platform::Point{frame.x() + frame.width() / 2, frame.y() + frame.height() / 2}, window.get()));
    advance(1);
    auto popover = LMSettingGridViewManager::sharedInstance()->manager()->popoverController();
    ASSERT_TRUE(popover);
    auto navigation =
        std::dynamic_pointer_cast<platform::NavigationController>(popover->contentViewController());
    ASSERT_TRUE(navigation);
    auto list = std::dynamic_pointer_cast<LMWebVideoDownloadViewController>(navigation->topViewController());
    ASSERT_TRUE(list);
    // The list shows all items, also the finished and the paused one that the badge no longer
    // counts.
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 2);
}

// A finished row played from the tool bar's list: the player covers the list, which closes with it, so once
// the player is gone the page shows and the tool bar's button opens the list again (a tap on one of its rows
// then reaches the list, not the page).
TEST_F(DownloadListTest, AfterARowsPlayerTheToolBarButtonOpensTheList) {
    openWindow();
    auto manager = LMVideoDownloadDataManager::sharedInstance();
    auto finished = item("finished", VDStatusFinished);
    // The item was set to finished without a download, so a real movie is put where the player
    // looks for it, 0.mp4 in the item's folder. Without it the wait for the player to be prepared
    // would run out.
    std::filesystem::create_directories(finished->documentRoot());
    ASSERT_TRUE(mediatest::makeMovie(finished->documentRoot() + "/0.mp4", 2));
    ASSERT_TRUE(runUntil([&] { return manager->videoDatas().size() == 1; }));
    auto toolbar = controller->mainView()->topContainer()->toolbar();
    toolbar->layoutIfNeeded();
    auto button = toolbar->downloadItem()->customView();
    // Worked out once and used for both taps, so the test also relies on the button being in the
    // same place after the player has gone.
    platform::Point buttonCentre =
        toolbar->convertPointToView(platform::Point{button->frame().x() + button->frame().width() / 2,
                                                    button->frame().y() + button->frame().height() / 2},
                                    window.get());
    // Looks the popover up afresh on each call, because it may be replaced or closed between the
    // steps. The result is null when there is no popover, when it is hidden, or when something
    // other than the list is on top.
    auto shownList = [&]() -> std::shared_ptr<LMWebVideoDownloadViewController> {
        auto popover = LMSettingGridViewManager::sharedInstance()->manager()->popoverController();
        if (!popover || !popover->isPopoverVisible()) return nullptr;
        auto navigation =
            std::dynamic_pointer_cast<platform::NavigationController>(popover->contentViewController());
        return navigation ? std::dynamic_pointer_cast<LMWebVideoDownloadViewController>(
                                navigation->topViewController())
                          : nullptr;
    };
    window->tap(buttonCentre);
    advance(1);
    auto list = shownList();
    ASSERT_TRUE(list);
    // The cells exist after a layout, and the row to tap is taken from them.
    window->layoutIfNeeded();
    auto row = list->tableView()->visibleCells().at(0);
    window->tap(row->convertPointToView(
        platform::Point{row->bounds().width() / 2, row->bounds().height() / 2}, window.get()));
    advance(1);
    auto screen = LMPlayVideoEngine::sharedInstance()->playerScreen();
    ASSERT_TRUE(screen);
    // The page's controller presents the player, not the list, so the player does not depend on
    // the popover that closes here.
    EXPECT_EQ(controller->presentedViewController(), screen);
    EXPECT_FALSE(shownList()) << "the list stays open under the player";

    // Waits for the movie to load, so that going back is tried on a player that is ready and not
    // on one still opening its file.
    ASSERT_TRUE(runUntil([&] { return screen->moviePlayer()->isPreparedToPlay(); }, 10));
    screen->back();
    // Every check of the condition also moves the clock on by half a second, so the dismissal can
    // run its course while the loop is being waited on.
    ASSERT_TRUE(runUntil(
        [&] {
            advance(0.5);
            return !controller->presentedViewController();
        },
        10));
    // Checked before the second tap: a list that had come back by itself would make the last check
    // pass without the button doing anything.
    EXPECT_FALSE(shownList()) << "the list came back with the page";
    window->tap(buttonCentre);
    advance(1);
    EXPECT_TRUE(shownList()) << "the tool bar's button did not open the list";
}

TEST_F(DownloadListTest, OpenedListRendersItsRowsOnTheScreen) {
    openWindow();
    auto manager = LMVideoDownloadDataManager::sharedInstance();
    auto waiting = item("waiting", VDStatusWaiting);
    auto paused = item("half done", VDStatusPaused);
    // Half progress on a paused item gives a bar with a filled and an empty half that no transfer
    // changes while the picture is taken.
    paused->setProgress(0.5f);
    auto finished = item("finished", VDStatusFinished);
    ASSERT_TRUE(runUntil([&] { return manager->videoDatas().size() == 3; }));
    auto toolbar = controller->mainView()->topContainer()->toolbar();
    toolbar->layoutIfNeeded();
    auto button = toolbar->downloadItem()->customView();
    auto frame = button->frame();
    window->tap(toolbar->convertPointToView(
        platform::Point{frame.x() + frame.width() / 2, frame.y() + frame.height() / 2}, window.get()));
    advance(1);
    auto popover = LMSettingGridViewManager::sharedInstance()->manager()->popoverController();
    ASSERT_TRUE(popover);
    auto navigation =
        std::dynamic_pointer_cast<platform::NavigationController>(popover->contentViewController());
    auto list = std::dynamic_pointer_cast<LMWebVideoDownloadViewController>(navigation->topViewController());
    ASSERT_TRUE(list);
    // The snapshot draws what has been laid out, so both the window and the table are brought up
    // to date first.
    window->layoutIfNeeded();
    list->tableView()->layoutIfNeeded();

    std::filesystem::create_directories(KESU_WEBVIDEO_SNAPSHOT_DIR);
    std::string png = std::string(KESU_WEBVIDEO_SNAPSHOT_DIR) + "/download-list.png";
    ASSERT_TRUE(window->writeSnapshotPNG(png));
    // The picture is read back from the written file, so the checks below see drawn pixels and not
    // the properties of views.
    auto image = platform::Image::imageWithContentsOfFile(png);
    ASSERT_TRUE(image);
    // The lookups below use screen points as pixel positions, which works at one pixel to a point;
    // a snapshot at another scale would fail here first.
    EXPECT_EQ(image->pixelWidth(), 768);
    EXPECT_EQ(image->pixelHeight(), 1024);
    // The half-done row's bar is drawn: blue in its filled half, not in the empty one.
    std::shared_ptr<LMVideoDownloadVideoListTableViewCell> halfRow;
    // The row is found by its item, not by its index, so the test does not depend on the order of
    // the list.
    for (const auto& cell : list->tableView()->visibleCells())
        if (auto row = std::dynamic_pointer_cast<LMVideoDownloadVideoListTableViewCell>(cell))
            if (row->vddata() == paused) halfRow = row;
    ASSERT_TRUE(halfRow);
    auto bar = halfRow->progressView();
    // With no target view the bar's rectangle comes out in window coordinates, the ones the
    // snapshot is drawn in.
    platform::Rect onScreen = bar->convertRectToView(bar->bounds(), nullptr);
    // On a bar narrower than this the two samples would lie too close to the edge between the
    // halves to tell them apart.
    ASSERT_GT(onScreen.width(), 20);
    // Samples the bar at a share of its width and half its height. 0.25 and 0.75 are the middles
    // of the filled and the empty half, well away from the edge at 0.5.
    auto at = [&](double fraction) {
        return image->pixelAt(static_cast<int>(onScreen.x() + onScreen.width() * fraction),
                              static_cast<int>(onScreen.y() + onScreen.height() / 2));
    };
    // Blue is measured against red and with a margin, so a grey or white pixel, where the two are
    // about equal, does not count as filled.
    EXPECT_GT(at(0.25).blue(), at(0.25).red() + 0.3) << "the filled part";
    EXPECT_LT(at(0.75).blue(), at(0.75).red() + 0.2) << "the empty part";
}

TEST_F(DownloadListTest, TheTitleBarPictureGoesWhereTheSystemsMajorVersionTakesIt) {
    auto device = platform::Device::currentDevice();
    // The device object is shared with the other tests, so its version is put back at the end. The
    // loop uses EXPECT checks because a failed ASSERT would return before that.
    const std::string kept = device->systemVersion();
    struct Case {
        const char* version;
        bool barPicture;  // else the bar's layer shows it
    };
    // The whole number before the dot decides, and "5" shows that a version without a dot is read
    // too. From 5 on the bar takes the picture; 4.3 has to use the layer.
    for (const Case& c : std::vector<Case>{{"6.1", true}, {"5", true}, {"4.3", false}}) {
        SCOPED_TRACE(c.version);
        device->setSystemVersion(c.version);
        auto list = LMWebVideoDownloadViewController::initWithStyle();
        auto navigation = platform::NavigationController::create(list);
        navigation->view()->setFrame(platform::Rect(0, 0, 540, 600));
        // Called by hand, since this navigation controller is never put into a window that would
        // report the appearance.
        list->viewDidAppear(false);
        auto bar = navigation->navigationBar();
        EXPECT_EQ(bar->frame(), platform::Rect(0, 0, list->view()->bounds().width(), 44));
        EXPECT_EQ(bar->backgroundImageForBarMetrics(platform::BarMetrics::Default) != nullptr, c.barPicture);
        if (!c.barPicture) {
            EXPECT_TRUE(bar->layer().contents());
        }
    }
    device->setSystemVersion(kept);
}

TEST_F(DownloadListTest, EditModeDeletesRowsAndEndsWithTheLastOne) {
    openWindow();
    auto manager = LMVideoDownloadDataManager::sharedInstance();
    // Newest first puts the later, paused item at row 0 and the finished one at row 1; the index
    // paths below count on that.
    auto finished = item("finished", VDStatusFinished);
    auto paused = item("paused", VDStatusPaused);
    ASSERT_TRUE(runUntil([&] { return manager->videoDatas().size() == 2; }));
    auto list = LMWebVideoDownloadViewController::initWithStyle();
    auto navigation = platform::NavigationController::create(list);
    navigation->view()->setFrame(platform::Rect(0, 0, 540, 600));
    window->addSubview(navigation->view());
    list->viewDidAppear(false);
    navigation->view()->layoutIfNeeded();
    auto table = list->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 2);
    EXPECT_TRUE(list->navigationItem()->rightBarButtonItem()->isEnabled());

    // A finished row plays the file.
    list->tableViewDidSelectRowAtIndexPath(*table, platform::IndexPath{0, 1});
    auto screen = LMPlayVideoEngine::sharedInstance()->playerScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->moviePlayer()->contentURL(), "file://" + finished->documentRoot() + "/0.mp4");

    // A paused row starts again.
    list->tableViewDidSelectRowAtIndexPath(*table, platform::IndexPath{0, 0});
    EXPECT_EQ(paused->downloadStatus(), VDStatusDownloading);

    // Entering edit mode swaps both bar buttons: clear-all on the left, done in place of edit on
    // the right.
    list->onEditBtn();
    EXPECT_TRUE(table->isEditing());
    EXPECT_EQ(list->navigationItem()->leftBarButtonItem(), list->clearAllBtn());
    EXPECT_EQ(list->navigationItem()->rightBarButtonItem(), list->doneBtn());
    list->tableViewCommitEditingStyleForRowAtIndexPath(*table, platform::TableViewCellEditingStyle::Delete,
                                                       platform::IndexPath{0, 0});
    // The item leaves the list after the store has deleted its row, so the count is waited for.
    // One item is left, and edit mode has to stay on.
    ASSERT_TRUE(runUntil([&] { return manager->videoDatas().size() == 1; }));
    EXPECT_TRUE(table->isEditing());
    // The same index path again: with row 0 gone, the finished item has moved up into its place.
    list->tableViewCommitEditingStyleForRowAtIndexPath(*table, platform::TableViewCellEditingStyle::Delete,
                                                       platform::IndexPath{0, 0});
    ASSERT_TRUE(runUntil([&] { return manager->videoDatas().empty(); }));
    EXPECT_FALSE(table->isEditing()) << "the last row's deletion leaves edit mode";
    EXPECT_EQ(list->navigationItem()->rightBarButtonItem(), list->editBtn());
    // With no items left there is nothing to edit, so the button is back but disabled.
    EXPECT_FALSE(list->editBtn()->isEnabled());
    EXPECT_EQ(table->numberOfRowsInSection(0), 0);
    list->onClearBtn();
    EXPECT_FALSE(list->deleteAllAlert()) << "no alert without items";
}

}  // namespace

// The download and media cells: state images and colours by status and speed, the detail texts, reuse,
// the tap flags, the bars, the placeholders and the thumbnail that arrives with the parse.
#include <thread>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "tests/vexo/medialists/MediaListsFixture.h"
#include "vexo/files/VXGridViewCell.h"
#include "vexo/files/VXRecordText.h"
#include "vexo/files/VXTableViewCellFileManager.h"
#include "vexo/files/VXVideoRecord.h"
#include "vexo/foundation/VXText.h"
#include "vexo/medialists/VXDownloadCells.h"
#include "vexo/uikit/VXImage.h"
#include "vexo/uikit/VXLayout.h"

namespace {

using namespace vexo;
using namespace vexo::testing;
using platform::Color;

class CellsTest : public MediaListsTest {};

TEST_F(CellsTest, ListStateViewFollowsStatusAndSpeed) {
    struct Case {
        int status;
        std::uint32_t speed;
        std::string text;
        Color colour;
        VXImage::ImagePtr state;
        VXImage::ImagePtr bar;
    };
    const std::vector<Case> cases = {
        {4, 81920, "50.00%", Color::greenColor(), VXImage::buttonListDownloadFast(),
         VXImage::buttonListProgressFast()},
        {4, 81919, "50.00%", Color::redColor(), VXImage::buttonListDownloadSlow(),
         VXImage::buttonListProgressSlow()},
        {2, 81920, "等待...", Color::orangeColor(), VXImage::buttonListDownloadPause(),
         VXImage::buttonListPorgressPause()},
        {3, 81920, "50.00%", Color::grayColor(), VXImage::buttonListDownloadStop(),
         VXImage::buttonListPorgressStop()},
        // Downloading for playback is drawn as any other status.
        {6, 81920, "50.00%", Color::grayColor(), VXImage::buttonListDownloadStop(),
         VXImage::buttonListPorgressStop()},
    };
    std::vector<Color> drawnBars;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " at " + std::to_string(c.speed));
        auto task = addTask("t" + std::to_string(c.status) + "_" + std::to_string(c.speed) + ".mp4", c.status,
                            0.5f, c.speed);
        auto cell = VXTableViewCellDownload::create("CellDownload");
        cell->setDownloadRecord(task);
        auto state = cell->cellAccessoryView();
        ASSERT_TRUE(state);
        EXPECT_EQ(cell->accessoryView(), state);
        EXPECT_EQ(state->progressLabel()->text(), c.text);
        EXPECT_EQ(state->progressLabel()->textColor(), c.colour);
        EXPECT_EQ(state->statusView()->image(), c.state);
        EXPECT_EQ(state->progressImageView()->image(), c.bar);
        // Half the progress draws half the button's width.
        EXPECT_DOUBLE_EQ(state->progressImageView()->frame().width(), state->button()->frame().width() / 2);
        EXPECT_EQ(cell->isButtonPressed(), c.status == 4 || c.status == 2);
        // What the cell shows: the bar's colour in the middle of its drawn half.
        cell->setFrame(platform::Rect(0, 0, 768, 90));
        cell->layoutIfNeeded();
        auto picture = cell->snapshotImage();
        ASSERT_TRUE(picture);
        const platform::Rect bar =
            state->progressImageView()->convertRectToView(state->progressImageView()->bounds(), cell.get());
        drawnBars.push_back(picture->pixelAt(static_cast<int>(bar.midX()), static_cast<int>(bar.midY())));
        EXPECT_GT(drawnBars.back().alpha(), 0.5) << "the bar is drawn inside the cell";
    }
    // Fast, slow, waiting and stopped bars are told apart by colour; playback downloads look stopped.
    ASSERT_EQ(drawnBars.size(), 5u);
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = i + 1; j < 4; ++j) EXPECT_NE(drawnBars[i], drawnBars[j]) << i << " and " << j;
    EXPECT_EQ(drawnBars[4], drawnBars[3]);
}

TEST_F(CellsTest, ListDetailTextsAndReuseOfAFinishedCell) {
    auto finished = addTask("done.mp4", 5, 1, 0, 0);
    finished->setDuration("3725");
    auto cell = VXTableViewCellDownload::create("CellDownload");
    cell->setDownloadRecord(finished);
    EXPECT_EQ(cell->detailTextLabel()->text(), "01:02:05|未知大小");
    EXPECT_FALSE(cell->accessoryView());
    EXPECT_FALSE(cell->cellAccessoryView());

    auto running = addTask("run.mp4", 4, 0.25f, 200 * 1024, 3 * 1048576);
    cell->setDownloadRecord(running);
    ASSERT_TRUE(cell->accessoryView()) << "a reused finished cell shows its state view again";
    EXPECT_EQ(cell->detailTextLabel()->text(), VXText::localString("UnkownTime") + " | 3MB");
    cell->refreshProgerss();
    EXPECT_EQ(cell->speedLabel()->text(), VXText::localString("DownloadSpeed") + " : 200KB/s");
    running->setStatus(3);
    cell->refreshProgerss();
    EXPECT_EQ(cell->speedLabel()->text(), "");
    EXPECT_FALSE(cell->isButtonPressed());
    // A task that finishes while shown loses its state view at the next refresh.
    running->setStatus(5);
    cell->refreshProgerss();
    EXPECT_FALSE(cell->accessoryView());
}

TEST_F(CellsTest, TapsStartAndStopOnceAndNeverInTheGridsEditMode) {
    auto task = addTask("a.mp4", 3);
    auto cell = VXTableViewCellDownload::create("CellDownload");
    cell->setDownloadRecord(task);
    // A tap that arrives while another is being handled is ignored.
    VXTableViewCellDownload::tapInProgress() = true;
    cell->downloadButtonPressed();
    EXPECT_EQ(task->starts, 0);
    VXTableViewCellDownload::tapInProgress() = false;
    cell->downloadButtonPressed();
    EXPECT_EQ(task->starts, 1);
    EXPECT_TRUE(cell->isButtonPressed());
    cell->downloadButtonPressed();
    EXPECT_EQ(task->stops, 1);
    EXPECT_FALSE(cell->isButtonPressed());
    EXPECT_FALSE(VXTableViewCellDownload::tapInProgress());

    auto tile = VXDownloadGridViewCell::create(
        platform::Rect(0, 0, VXLayout::fileGridViewImageWidth(), VXLayout::fileGridViewImageHeight()),
        "CellIdentifier");
    auto other = addTask("b.mp4", 3, 0.5f);
    tile->setRecord(other);
    ASSERT_TRUE(tile->statusImageView());
    EXPECT_DOUBLE_EQ(tile->progressView()->frame().width(), VXLayout::fileDownloadProgressWidth() / 2);
    tile->setEditing(true, false);
    tile->buttonPressed();
    EXPECT_EQ(other->starts, 0);
    tile->setEditing(false, false);
    tile->buttonPressed();
    EXPECT_EQ(other->starts, 1);
    // Status 3 is stopped: the stop image; 2 waits: the pause image; finished: no state image at all.
    other->setStatus(3);
    tile->refreshProgress();
    EXPECT_EQ(tile->statusImageView()->image(), VXImage::buttonSnapDownloadStop());
    EXPECT_FALSE(tile->isButtonPressed());
    other->setStatus(2);
    tile->refreshProgress();
    EXPECT_EQ(tile->statusImageView()->image(), VXImage::buttonSnapDownloadPause());
    other->setStatus(5);
    tile->refreshProgress();
    EXPECT_FALSE(tile->statusImageView());
}

TEST_F(CellsTest, GridTileDrawsItsBarToTheProgress) {
    auto task = addTask("p.mp4", 4, 0.5f, 100 * 1024);
    auto tile = VXDownloadGridViewCell::create(
        platform::Rect(0, 0, VXLayout::fileGridViewImageWidth(), VXLayout::fileGridViewImageHeight()),
        "CellIdentifier");
    tile->setRecord(task);
    tile->layoutIfNeeded();
    auto picture = tile->snapshotImage();
    ASSERT_TRUE(picture);
    const platform::Rect bar =
        tile->progressView()->convertRectToView(tile->progressView()->bounds(), tile.get());
    ASSERT_DOUBLE_EQ(bar.width(), VXLayout::fileDownloadProgressWidth() / 2);
    const int y = static_cast<int>(bar.midY());
    // The bar's picture fills its half; a little past its end the tile shows something else.
    const platform::Color inside = picture->pixelAt(static_cast<int>(bar.x() + bar.width() / 4), y);
    const platform::Color past = picture->pixelAt(static_cast<int>(bar.maxX() + 6), y);
    EXPECT_GT(inside.alpha(), 0.5) << "the bar is drawn";
    EXPECT_NE(inside, past);
}

// A tile shown for a finished task has no state image; its refresh never makes one, whatever the status.
TEST_F(CellsTest, AFinishedTileKeepsNoStateImageOnRefresh) {
    auto task = addTask("f.mp4", 5, 1.0f, 0);
    auto tile = VXDownloadGridViewCell::create(
        platform::Rect(0, 0, VXLayout::fileGridViewImageWidth(), VXLayout::fileGridViewImageHeight()),
        "CellIdentifier");
    tile->setRecord(task);
    ASSERT_FALSE(tile->statusImageView());
    for (int status : {4, 2, 3}) {
        task->setStatus(status);
        tile->refreshProgress();
        EXPECT_FALSE(tile->statusImageView()) << "status " << status;
    }
}

TEST_F(CellsTest, SizeTextSwitchesToGigabytesAt1024MiB) {
    const std::string label = VXText::localString("FileSize");
    EXPECT_EQ(VXRecordText::sizeText(static_cast<std::int64_t>(1023.99 * 1048576)), label + ":1023.99M");
    EXPECT_EQ(VXRecordText::sizeText(1024LL * 1048576), label + ":1.00G");
    EXPECT_EQ(VXRecordText::sizeText(0), label + ":0.00M");
}

TEST_F(CellsTest, GridCellShowsPlaceholdersAndFlipsInTheThumbnailWhenTheParseEnds) {
    auto cell = VXVideoGridViewCell::create(platform::Rect(0, 0, 200, 200), "CellIdentifier");
    auto video = VXMediaRecord::fileRecordWithFileName("film.mp4", home() + "/film.mp4");
    video->setDuration("61");
    cell->setRecord(video);
    EXPECT_EQ(cell->image(), VXImage::movie());
    EXPECT_TRUE(cell->isWatchingParse());
    EXPECT_EQ(cell->duration(), "00:01:01");

    // Reused for audio: the music placeholder and no duration.
    auto audio = VXMediaRecord::fileRecordWithFileName("song.mp3", home() + "/song.mp3");
    audio->setDuration("200");
    cell->setRecord(audio);
    EXPECT_EQ(cell->image(), VXImage::music());
    EXPECT_EQ(cell->duration(), "");
    EXPECT_FALSE(cell->isWatchingParse());

    // Not parsed yet: no duration is known. The parse brings the thumbnail and the duration together.
    video->setDuration(std::nullopt);
    cell->setRecord(video);
    EXPECT_EQ(cell->duration(), VXText::localString("UnkownTime"));
    auto thumbnail = platform::Image::blank(160, 120);
    video->setShortcutImage(thumbnail);
    video->setDuration("61");
    // The parse thread posts; the cell takes it on the main thread, once.
    std::thread parser([&] {
        platform::NotificationCenter::defaultCenter()->postNotificationName(VXNoti_DidFinishVideoInfoParse,
                                                                            video);
    });
    parser.join();
    ASSERT_TRUE(runUntil([&] { return cell->image() == thumbnail; }));
    EXPECT_FALSE(cell->isWatchingParse());
    EXPECT_TRUE(cell->imageView()->superview());
    // The grid is not reloaded for a parse: the cell shows the duration it now knows.
    EXPECT_EQ(cell->duration(), "00:01:01");

    // The layout: a 4:3 picture, the name 5 points below it.
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->imageView()->frame(), platform::Rect(0, 0, 200, 150));
    EXPECT_EQ(cell->nameLabel()->frame().y(), 155);
}

// The delete mark: centred on the cell while it is selected in editing mode, and nowhere else.
TEST_F(CellsTest, GridCellShowsTheDeleteMarkOnlyWhileSelectedInEditing) {
    auto cell = VXVideoGridViewCell::create(platform::Rect(0, 0, 200, 200), "CellIdentifier");
    cell->layoutIfNeeded();
    cell->setFrame(platform::Rect(0, 0, 160, 240));  // a size of its own before the first selection
    auto markShown = [&] { return cell->deleteMark()->superview() == cell->contentView(); };

    cell->setSelected(true, false);
    EXPECT_FALSE(markShown()) << "outside editing";
    EXPECT_FALSE(cell->isSelected());

    cell->setEditing(true, false);
    cell->setSelected(true, false);
    EXPECT_TRUE(cell->isSelected());
    ASSERT_TRUE(markShown());
    EXPECT_EQ(cell->deleteMark()->center(),
              platform::Point(cell->contentView()->bounds().midX(), cell->contentView()->bounds().midY()));
    cell->setSelected(false, false);
    EXPECT_FALSE(markShown());

    cell->setSelected(true, false);
    cell->setEditing(false, false);
    EXPECT_FALSE(markShown()) << "leaving editing takes the mark away";
    EXPECT_FALSE(cell->isSelected());
}

// A list cell showing a video whose parse is pending takes the parsed facts and the thumbnail when the parse
// ends, on the main thread.
TEST_F(CellsTest, ListCellShowsTheParsedFactsWhenTheParseEnds) {
    auto video = VXVideoRecord::fileRecordWithFileName("clip.mkv", home() + "/clip.mkv");
    video->setCategoryID("0");  // its parse is queued already: the test plays the parse's part
    auto cell = VXTableViewCellFileManager::tableViewCellWithReuseIdentifier("CellFile", video);
    cell->setVideoRecord(video);
    ASSERT_TRUE(cell->isWatchingParse());
    EXPECT_EQ(cell->labelTime()->text(), VXText::localString("UnkownTime"));
    video->setDuration("75");
    video->setBitrate("900kbps");
    video->setResolution("1280x720");
    video->setShortcutImage(platform::Image::blank(160, 120));
    std::thread parser([&] {
        platform::NotificationCenter::defaultCenter()->postNotificationName(VXNoti_DidFinishVideoInfoParse,
                                                                            video);
    });
    parser.join();
    ASSERT_TRUE(runUntil([&] { return !cell->isWatchingParse(); }));
    EXPECT_EQ(cell->labelTime()->text(), VXText::localString("Duration") + ":00:01:15");
    EXPECT_EQ(cell->labelBitrate()->text(), VXText::localString("Bitrate") + ":900kbps");
    EXPECT_EQ(cell->labelResolution()->text(), VXText::localString("Resolution") + ":1280x720");
    EXPECT_NE(cell->imageView()->image(), VXImage::movie()) << "the thumbnail replaces the placeholder";
}

TEST_F(CellsTest, ListCellAttributesForVideosAudioAndHistory) {
    auto video = VXMediaRecord::fileRecordWithFileName("clip.mkv", home() + "/clip.mkv");
    video->setDuration("90");
    video->setBitrate("800kbps");
    auto cell = VXTableViewCellFileManager::tableViewCellWithReuseIdentifier("CellFile", video);
    cell->setVideoRecord(video);
    EXPECT_EQ(cell->labelFileSize()->text(), VXText::localString("FileSize") + ":0.00M") << "no file: size 0";
    EXPECT_EQ(cell->labelTime()->text(), VXText::localString("Duration") + ":00:01:30");
    EXPECT_EQ(cell->labelBitrate()->text(), VXText::localString("Bitrate") + ":800kbps");
    EXPECT_EQ(cell->labelResolution()->text(),
              VXText::localString("Resolution") + ":" + VXText::localString("Loading"));
    EXPECT_TRUE(cell->labelResolution()->superview()) << "tablets show the resolution";
    EXPECT_TRUE(cell->isWatchingParse());

    auto audio = VXMediaRecord::fileRecordWithFileName("song.mp3", home() + "/song.mp3");
    audio->setFileLen(5 * 1048576);
    audio->setPlaybackProgress(30);
    cell->setHistoryRecord(audio);
    EXPECT_EQ(cell->labelFileSize()->text(), VXText::localString("FileSize") + ":5.00M");
    EXPECT_EQ(cell->labelTime()->text(), "");
    EXPECT_EQ(cell->labelBitrate()->text(), "");
    EXPECT_EQ(cell->labelResolution()->text(), "");
    EXPECT_EQ(cell->imageView()->image(), VXImage::music());
    EXPECT_FALSE(cell->isWatchingParse());
}

}  // namespace

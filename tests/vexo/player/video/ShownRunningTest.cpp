// Leaves pictures of the one-hand control and a log of what it reported in build/.../video/snapshots/:
// right-handed, at the left edge with its buttons turned, with a piece map at play progress 0.3 and volume
// 0.5, mid-drag with the time callout; drags of both rings and a tap on each button are logged with their
// values. Then a clip plays on the asset-player screen and the picker plays the chosen of three entries.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

#include "platform/media/AssetPlayer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/TableView.h"
#include "tests/vexo/player/MediaFixtures.h"
#include "tests/vexo/player/PlayerScreenFixture.h"
#include "vexo/player/common/VXArcControl.h"
#include "vexo/player/common/VXPlayerCurrentTimeView.h"
#include "vexo/player/common/VXPlayerDownloadMapView.h"
#include "vexo/player/common/VXPlayerProgressView.h"
#include "vexo/player/common/VXSingleHandPlayerView.h"
#include "vexo/player/video/VXAVPlayer.h"
#include "vexo/player/video/VXAVPlayerView.h"
#include "vexo/player/video/VXAVPlayerViewController.h"
#include "vexo/player/video/VXVideoListViewController.h"
#include "vexo/recordmanager/VXMediaRecord.h"

namespace {

using vexo::VXSingleHandPlayerView;

constexpr double kPi = std::numbers::pi;

// The facade's answer for the playing task: 800 pieces, some runs complete, some single pieces.
int PieceMap(const std::string&, std::uint8_t* buffer, std::uint32_t* length) {
    // 100 bytes after the bit field's offset hold 800 bits, one for each piece. Everything starts
    // at zero, so a piece is missing unless its bit is set below.
    std::vector<std::uint8_t> record(vexo::VXPlayerDownloadMapView::kBitFieldOffset + 100, 0);
    const std::uint32_t pieces = 800;
    // Copied bytewise, as the offset need not be aligned for a 32-bit number. The count is in the
    // host's own byte order.
    std::memcpy(record.data() + vexo::VXPlayerDownloadMapView::kPieceCountOffset, &pieces, sizeof pieces);
    std::uint8_t* bits = record.data() + vexo::VXPlayerDownloadMapView::kBitFieldOffset;
    // Bytes 30 to 54 are full, which is one run of 200 pieces, 240 to 439. The next loop sets 14
    // bytes of three bits each, so 42 scattered pieces join them and 242 of 800 are complete.
    for (int i = 30; i < 55; ++i) bits[i] = 0xFF;
    for (int i = 60; i < 100; i += 3) bits[i] = 0x91;
    // A buffer that is too small gets -1 and stays untouched. On success the length is left as the
    // caller gave it.
    if (*length < record.size()) return -1;
    std::memcpy(buffer, record.data(), record.size());
    return 0;
}

// Turns the panel's callbacks into lines of text, one for each call. The test searches the log for
// exact strings such as "ring 2 0" and "button 4", so the wording and line ends must stay as they
// are.
class LoggingDelegate : public vexo::VXSingleHandPlayerViewDeletate {
public:
    std::ostringstream log;
    void singleHandPlayerViewButtonTouchUpinsde(VXSingleHandPlayerView&, int tag) override {
        log << "button " << tag << "\n";
    }
    void singleHandPlayerViewProgressControl(VXSingleHandPlayerView&, int ring, float progress) override {
        log << "ring " << ring << " " << progress << "\n";
    }
};

// Puts the piece map in place of the real query and supplies the folder for the pictures. The
// device is a tablet, as in the player tests.
class ShownRunningTest : public PlayerScreenTest {
protected:
    void SetUp() override {
        PlayerScreenTest::SetUp();
        platform::Device::currentDevice()->setUserInterfaceIdiom(platform::UserInterfaceIdiom::Pad);
        std::filesystem::create_directories(folder);
        // The query is set on the class and not on one view, so it reaches views made later. It
        // would also outlast this test, which is why TearDown puts the usual one back.
        vexo::VXPlayerDownloadMapView::setBitInfoQuery(&PieceMap);
    }
    void TearDown() override {
        vexo::VXPlayerDownloadMapView::resetBitInfoQuery();
        PlayerScreenTest::TearDown();
    }
    std::string file(const std::string& name) const { return (folder / name).string(); }

    // The folder comes from a macro that the build has to define. SetUp creates it, since neither
    // the pictures nor the log can be written into a missing folder.
    std::filesystem::path folder = KESU_ONEHAND_SNAPSHOT_DIR;
    player_test::FixtureFolder media;
};

TEST_F(ShownRunningTest, TheOneHandControlAndTheAssetPlayerScreen) {
    // Replaces the fixture's window with one of known size, because the touch points below are
    // computed from the corner at 1024, 768.
    window = platform::Window::create({0, 0, 1024, 768});
    window->setBackgroundColor(platform::Color(0.25, 0.3, 0.35, 1));
    window->makeKeyAndVisible();
    auto delegate = std::make_shared<LoggingDelegate>();
    auto panel = VXSingleHandPlayerView::create();
    // The panel's own width serves for both sides, so it becomes a square that ends exactly in the
    // bottom-right corner.
    const double w = panel->bounds().width();
    panel->setFrame({1024 - w, 768 - w, w, w});
    panel->setDelegate(delegate);
    window->addSubview(panel);
    // PieceMap ignores the hash, so the value matters only in that the panel has one to ask with.
    panel->setDownloadRecordHash(std::string("0123456789ABCDEF0123456789ABCDEF01234567"));
    panel->setTotalTime(5400);
    // 0.3 of 5400 seconds is 1620, which gives the picture its play progress.
    panel->setElapsedTime(5400 * 0.3);
    window->layoutIfNeeded();
    ASSERT_TRUE(window->writeSnapshotPNG(file("onehand-right.png")));
    EXPECT_FALSE(panel->arcProgressView()->sectorProgressView()->lastSegments().empty()) << "the piece map";

    // Drags of both rings and a tap on each button, in window points.
    const platform::Point corner{1024, 768};
    // Polar coordinates around the corner: angle 0 runs left along the bottom edge and a quarter
    // turn points straight up. Window y grows downwards, hence the subtraction. At 405 and kPi / 3
    // the point is about 821.5, 417.3.
    auto at = [&](double d, double angle) {
        return platform::Point{corner.x - d * std::cos(angle), corner.y - d * std::sin(angle)};
    };
    window->injectTouch(1, platform::TouchPhase::Began, at(405, 0.05));
    window->injectTouch(1, platform::TouchPhase::Moved, at(405, kPi / 5));
    window->injectTouch(1, platform::TouchPhase::Moved, at(405, kPi / 3));
    // Taken between Moved and Ended, while the finger is still down, because the time callout
    // belongs to the drag.
    ASSERT_TRUE(window->writeSnapshotPNG(file("onehand-drag.png")));
    EXPECT_TRUE(panel->arcProgressView()->sectorProgressView()->playerCurrentTimeView()->superview());
    window->injectTouch(1, platform::TouchPhase::Ended, at(405, kPi / 3));
    // The second drag runs at radius 150, up to nearly a quarter turn and back to angle 0. Its end
    // must be reported as exactly 0, which the stream prints as "0" and the search for "ring 2 0"
    // relies on.
    window->injectTouch(1, platform::TouchPhase::Began, at(150, 0.3));
    window->injectTouch(1, platform::TouchPhase::Moved, at(150, kPi / 2 - 0.01));
    window->injectTouch(1, platform::TouchPhase::Moved, at(150, 0.01));
    window->injectTouch(1, platform::TouchPhase::Ended, at(150, 0));
    // The order matters, since the log is searched for these taps as one unbroken run. Tag 5 comes
    // twice, so a second tap on the same button has to be reported too.
    for (long tag : {4, 1, 3, 2, 5, 5}) {
        for (auto& view : panel->arcMenu()->subviews()) {
            if (view->tag() != tag) continue;
            const platform::Point p = view->convertPointToView(view->bounds().center(), window.get());
            window->injectTouch(2, platform::TouchPhase::Began, p);
            window->injectTouch(2, platform::TouchPhase::Ended, p);
            break;
        }
    }
    // At the left edge, mirrored, with the ring buttons turned.
    // The panel turned a quarter so that its arc centres on the bottom-left corner.
    panel->setTransform(platform::AffineTransform::rotation(kPi / 2));
    // A square turned by a quarter keeps its bounding box, so the frame starts at -0.5. The half
    // point keeps the check below true despite rounding in the rotation.
    panel->setCenter({w / 2 - 0.5, 768 - w / 2});
    ASSERT_LE(panel->frame().x(), 0);
    panel->setButtonImagetransForm(true);
    ASSERT_TRUE(window->writeSnapshotPNG(file("onehand-left.png")));
    // The tags are tapped as 3, 4 but expected in the log as 4, 3. The earlier run has no 4
    // directly followed by 3, so that match can come only from the turned panel.
    for (long tag : {3, 4}) {
        for (auto& view : panel->arcMenu()->subviews()) {
            if (view->tag() != tag) continue;
            const platform::Point p = view->convertPointToView(view->bounds().center(), window.get());
            window->injectTouch(2, platform::TouchPhase::Began, p);
            window->injectTouch(2, platform::TouchPhase::Ended, p);
        }
    }
    // Written before the expectations, so the log is there to read even when one of them fails.
    // This opens the file afresh; the line at the test's end appends to it.
    std::ofstream(file("onehand-log.txt")) << delegate->log.str();
    const std::string log = delegate->log.str();
    EXPECT_NE(log.find("ring 1 "), std::string::npos);
    EXPECT_NE(log.find("ring 2 0\n"), std::string::npos) << log;
    EXPECT_NE(log.find("button 4\nbutton 1\nbutton 3\nbutton 2\nbutton 5\nbutton 5\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("button 4\nbutton 3\n"), std::string::npos)
        << "forward and backward swap at the left edge";
    window->setHidden(true);
    // The hand-made window is given up here. The picker's picture further down is taken from the
    // window that show() leaves in the same member.
    window.reset();

    // A clip on the asset-player screen, then the picker's third entry.
    std::vector<vexo::VXPlayEntry> list;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "entry" + std::to_string(i) + ".mp4";
        list.push_back(vexo::VXMediaRecord::fileRecordWithFileName(
            name, player_test::Clip(media, name, "320x240", 6, false)));
    }
    auto screen = vexo::VXAVPlayerViewController::create();
    screen->setList(list, 0);
    show(screen);
    auto player = screen->AVPlayer();
    ASSERT_TRUE(runUntil([&] { return player->duration() > 0; }, 20));
    // Time has to move on by itself, so this proves playback and not just a load. It runs before
    // the picker opens, so that the first entry is known to be playing.
    EXPECT_TRUE(advanceUntil([&] { return player->currentTime() > 0.5; })) << "the clip plays";
    screen->showTableViewMovieList();
    ASSERT_TRUE(window->writeSnapshotPNG(file("avscreen-picker.png")));
    auto table = screen->videoListViewController()->tableView();
    table->tableDelegate()->tableViewDidSelectRowAtIndexPath(*table,
                                                             platform::IndexPath::indexPathForRow(2, 0));
    advance(0.5);
    EXPECT_EQ(screen->currentPlayingIndex(), 2);
    // The pointer was taken while the first entry played, so the screen keeps one VXAVPlayer and
    // loads the chosen entry into it.
    EXPECT_NE(player->url().find("entry2.mp4"), std::string::npos);
    EXPECT_EQ(player->state(), 1);
    std::ofstream(file("onehand-log.txt"), std::ios::app) << "screen plays " << player->url() << "\n";
}

}  // namespace

// The player factory and the play list: which screen an entry opens, the errors of links that cannot be
// played, the URL and positions of the current record, and the moves through the list.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/foundation/FileManager.h"
#include "tests/vexo/player/PlayerScreenFixture.h"
#include "vexo/app/VexoPlayerDelegate.h"
#include "vexo/foundation/VXText.h"
#include "vexo/netmodule/VXHttpDownloadRecord.h"
#include "vexo/netmodule/VXLinkFormat.h"
#include "vexo/netmodule/VXP2PDownloadRecord.h"
#include "vexo/player/VXFFmpegPlayerViewController.h"
#include "vexo/player/VXPlayMovieViewController.h"
#include "vexo/uikit/RDProgressHUD.h"

namespace {

using namespace vexo;
using Screens = VXPlayerMediaRecordsViewController;

constexpr const char* kHash = "00112233445566778899AABBCCDDEEFF00112233";

std::shared_ptr<VXMediaRecord> localRecord(const std::string& name) {
    return VXMediaRecord::fileRecordWithFileName(name, "/media/" + name);
}

std::shared_ptr<VXP2PDownloadRecord> peerRecord(const std::string& name, int status) {
    auto record = VXP2PDownloadRecord::downloadRecordWithHash(kHash);
    record->setName(name);
    record->setFullPath("/downloads/" + name);
    record->setUrl("vexo://1000|" + std::string(kHash) + "|" + name + "|");
    record->setStatus(status);
    return record;
}

std::shared_ptr<VXHttpDownloadRecord> httpRecord(const std::string& name, int status) {
    auto record = std::make_shared<VXHttpDownloadRecord>();
    record->setName(name);
    record->setFullPath("/downloads/" + name);
    record->setUrl("http://example.test/" + name);
    record->setIsOrdinaryTask(true);
    record->setStatus(status);
    return record;
}

class PlayerFactoryTest : public PlayerScreenTest {
protected:
    // Whether the message panel shows the text now.
    static bool panelShows(const std::string& text) {
        auto panel = RDProgressHUD::sharedRDProgressHUD();
        return panel->superview() && !panel->isHidden() && panel->text() == text;
    }
    void showWindow() {
        window = platform::Window::create(platform::Screen::mainScreen()->bounds());
        window->makeKeyAndVisible();
    }
};

TEST_F(PlayerFactoryTest, ChoiceOfPlayer) {
    const struct {
        const char* what;
        std::shared_ptr<VXMediaRecord> record;
        bool television, softwareFirst;
        VXPlayerKind expected;
    } cases[] = {
        {"peer task, television", peerRecord("a.mkv", 4), true, false, VXPlayerKind::Television},
        {"http task, television", httpRecord("a.mp4", 4), true, false, VXPlayerKind::Television},
        {"local file, television", localRecord("a.avi"), true, false, VXPlayerKind::Television},
        {"network audio, television", peerRecord("a.mp3", 4), true, false, VXPlayerKind::Television},
        {"mp4", localRecord("a.mp4"), false, false, VXPlayerKind::SystemMovie},
        {"M4V upper case", localRecord("a.M4V"), false, false, VXPlayerKind::SystemMovie},
        {"mpv", localRecord("a.mpv"), false, false, VXPlayerKind::SystemMovie},
        {"mp4, software first", localRecord("a.mp4"), false, true, VXPlayerKind::FFmpeg},
        {"M4V, software first", localRecord("a.M4V"), false, true, VXPlayerKind::FFmpeg},
        {"local audio", localRecord("a.mp3"), false, false, VXPlayerKind::Audio},
        {"finished audio task", peerRecord("a.mp3", 5), false, false, VXPlayerKind::Audio},
        {"network audio", peerRecord("a.mp3", 4), false, false, VXPlayerKind::SystemMovie},
        {"mkv", localRecord("a.mkv"), false, false, VXPlayerKind::FFmpeg},
        {"mkv task", peerRecord("a.mkv", 6), false, false, VXPlayerKind::FFmpeg},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Screens::playerKindForRecord(*c.record, c.television, c.softwareFirst), c.expected)
            << c.what;
}

TEST_F(PlayerFactoryTest, FactoryReturnsTheChosenScreenSetUp) {
    bool dismissed = false;
    platform::Error error;
    auto screen = Screens::createPlayerViewControllerWithRecords(
        {VXPlayEntry(localRecord("a.mkv")), VXPlayEntry(localRecord("b.mp4"))}, 7, 3,
        [&] { dismissed = true; }, &error);
    ASSERT_TRUE(std::dynamic_pointer_cast<VXFFmpegPlayerViewController>(screen));
    EXPECT_EQ(screen->currentPlayingIndex(), 0) << "an index beyond the list starts at the first entry";
    EXPECT_EQ(screen->intOrientation(), 3);
    EXPECT_TRUE(screen->hidesBottomBarWhenPushed());
    screen->didDismissBlock()();
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(error.code, 0);

    setPreferences(false);
    auto movie = Screens::createPlayerViewControllerWithRecords(
        {VXPlayEntry(localRecord("a.mkv")), VXPlayEntry(localRecord("b.mp4"))}, -1 + 2);
    EXPECT_TRUE(std::dynamic_pointer_cast<VXPlayMovieViewController>(movie));
    EXPECT_EQ(movie->intOrientation(), 4);
    // A negative index, compared unsigned, starts at the first entry too.
    EXPECT_EQ(Screens::createPlayerViewControllerWithRecords({VXPlayEntry(localRecord("a.mkv"))}, -1)
                  ->currentPlayingIndex(),
              0);
    EXPECT_FALSE(Screens::createPlayerViewControllerWithRecords({}, 0));
    EXPECT_FALSE(Screens::createPlayerViewControllerWithRecord(nullptr));
    EXPECT_FALSE(Screens::createPlayerViewControllerWithRecord(localRecord("notes.txt")))
        << "a record that is neither a link nor media gives no screen";
}

// The host's entry hands each value to the factory's parameter of the same name and returns its answer.
TEST_F(PlayerFactoryTest, HostEntryForwardsToTheFactory) {
    bool dismissed = false;
    platform::Error error;
    auto screen = vexo::VexoPlayerDelegate::playViewControllerWithArray(
        {VXPlayEntry(localRecord("a.mkv")), VXPlayEntry(localRecord("b.mp4"))}, 1, 3, &error,
        [&] { dismissed = true; });
    ASSERT_TRUE(std::dynamic_pointer_cast<VXFFmpegPlayerViewController>(screen));
    EXPECT_EQ(screen->currentPlayingIndex(), 1);
    EXPECT_EQ(screen->intOrientation(), 3);
    screen->didDismissBlock()();
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(error.code, 0);

    EXPECT_FALSE(vexo::VexoPlayerDelegate::playViewControllerWithArray(
        {VXPlayEntry(std::string("ftp://x/readme"))}, 0, 4, &error, nullptr));
    EXPECT_EQ(error.domain, platform::URLErrorDomain);
    EXPECT_EQ(error.code, 2);
}

TEST_F(PlayerFactoryTest, UnsupportedLinksGiveNoScreen) {
    EXPECT_FALSE(
        Screens::createPlayerViewControllerWithRecords({VXPlayEntry(std::string("ftp://x/readme"))}, 0));
    platform::Error error;
    EXPECT_FALSE(Screens::createPlayerViewControllerWithRecords({VXPlayEntry(std::string("ftp://x/readme"))},
                                                                0, 4, nullptr, &error));
    EXPECT_EQ(error.domain, platform::URLErrorDomain);
    EXPECT_EQ(error.code, 2);
    EXPECT_EQ(error.localizedDescription(), "无效或者不支持的URL格式!");
}

TEST_F(PlayerFactoryTest, AnExistingFileBecomesAFileRecordOnce) {
    const std::string path = home() + "/clip one.mkv";
    std::ofstream(path) << "x";
    auto screen = Screens::createPlayerViewControllerWithRecords({VXPlayEntry(path)}, 0);
    ASSERT_TRUE(screen);
    auto record = screen->currentRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->name(), "clip one.mkv");
    EXPECT_EQ(screen->currentRecord(), record) << "the link's record is found in the task cache";
    EXPECT_TRUE(screen->detectIsLocalPlaying());
    EXPECT_EQ(screen->currentRecordURL()->path(), path);
}

TEST_F(PlayerFactoryTest, TaskErrorsShowOncePerCallAndNotAgainWithinThreeSeconds) {
    showWindow();
    engine().setCreateAnswer(-100);
    const std::string link = "vexo://1000|" + std::string(kHash) + "|film.mkv|";
    const std::string message = VXText::localString("ContainInvalidContent");

    EXPECT_FALSE(Screens::createPlayerViewControllerWithRecords({VXPlayEntry(link)}, 0));
    advance(0.1);
    EXPECT_TRUE(panelShows(message));
    RDProgressHUD::sharedRDProgressHUD()->hide();
    advance(2.5);

    EXPECT_FALSE(Screens::createPlayerViewControllerWithRecords({VXPlayEntry(link)}, 0));
    advance(0.1);
    EXPECT_FALSE(panelShows(message)) << "the same link failed 2.6 s ago";

    advance(3.5);
    EXPECT_FALSE(Screens::createPlayerViewControllerWithRecords({VXPlayEntry(link)}, 0));
    advance(0.1);
    EXPECT_TRUE(panelShows(message)) << "more than 3 s after the last failure";
}

TEST_F(PlayerFactoryTest, DiskFullComesFirstAndSilencesTheNextError) {
    showWindow();
    engine().setCreateAnswer(-100);
    platform::Error error;
    const std::string huge = "vexo://999999999999999999|" + std::string(kHash) + "|big.mkv|";
    EXPECT_FALSE(Screens::createPlayerViewControllerWithRecords({VXPlayEntry(huge)}, 0, 4, nullptr, &error));
    EXPECT_EQ(error.code, 1);
    EXPECT_EQ(error.localizedDescription(), "磁盘空间满!");
    EXPECT_FALSE(Screens::createTaskForObject(
        VXPlayEntry("vexo://1000|FFEEDDCCBBAA99887766554433221100FFEEDDCC|other.mkv|"), nullptr));
    advance(0.5);
    EXPECT_FALSE(panelShows(VXText::localString("ContainInvalidContent")));
}

TEST_F(PlayerFactoryTest, RecordURLs) {
    auto streaming = peerRecord("我的 影片.mkv", 4);
    const std::string server = "http://127.0.0.1:" + StringURLTransform::localProxyPort() + "/";
    streaming->setLocalURL(server + std::string(kHash) + "/我的 影片.mkv");
    auto screen = Screens::createPlayerViewControllerWithRecord(streaming);
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->detectIsLocalPlaying());
    EXPECT_EQ(screen->currentRecordURL()->absoluteString(),
              server + std::string(kHash) + "/%E6%88%91%E7%9A%84+%E5%BD%B1%E7%89%87.mkv");
    EXPECT_EQ(screen->currentRecordHash(), kHash);
    // The path is rejoined from its components: doubled and trailing slashes go, the scheme keeps its two.
    const std::pair<std::string, std::string> joined[] = {
        {server + std::string(kHash) + "//a b.mkv", server + std::string(kHash) + "/a+b.mkv"},
        {server + "dir name/", server + "dir+name"},
    };
    for (const auto& [local, url] : joined) {
        streaming->setLocalURL(local);
        const auto got = screen->currentRecordURL();
        ASSERT_TRUE(got) << local;
        EXPECT_EQ(got->absoluteString(), url) << local;
    }

    auto finished = peerRecord("done.mkv", 5);
    finished->setLocalURL(server + "x/done.mkv");
    screen = Screens::createPlayerViewControllerWithRecord(finished);
    EXPECT_TRUE(screen->detectIsLocalPlaying());
    EXPECT_TRUE(screen->currentRecordURL()->isFileURL());
    EXPECT_EQ(screen->currentRecordURL()->path(), "/downloads/done.mkv");

    auto speed = peerRecord("s.mkv", 4);
    speed->setIsOrdinaryTask(true);
    speed->setDownloadSpeed(51300);
    speed->setAcceleratedSpeed(2048);
    screen = Screens::createPlayerViewControllerWithRecord(speed);
    EXPECT_EQ(screen->currentRecordDownloadSpeedString(), "50KB/s");
    EXPECT_EQ(Screens::createPlayerViewControllerWithRecord(localRecord("a.mkv"))
                  ->currentRecordDownloadSpeedString(),
              std::nullopt);
}

TEST_F(PlayerFactoryTest, SavedPositionsFollowTheRecordsRule) {
    const struct {
        double time, duration;
        int stored;
    } cases[] = {{9.9, 100, 0}, {10.7, 100, 10}, {96.9, 100, 96}, {97.0, 100, 0}, {50, 0, 0}};
    for (const auto& c : cases) {
        auto record = localRecord("a.mkv");
        auto screen = Screens::createPlayerViewControllerWithRecord(record);
        screen->savePlaybackTime(c.time, c.duration);
        EXPECT_EQ(record->playbackProgress(), c.stored) << c.time << " of " << c.duration;
        EXPECT_TRUE(record->lastPlayDate());
    }
    auto record = localRecord("a.mkv");
    auto screen = Screens::createPlayerViewControllerWithRecord(record);
    screen->setCurrentRecordPlaybackProgress(42.9);
    EXPECT_EQ(screen->currentRecordPlaybackProgress(), 42);
    screen->setCurrentRecordDuration(61.5);
    EXPECT_DOUBLE_EQ(screen->currentRecordDuration(), 61.5);
}

TEST_F(PlayerFactoryTest, MovesStopAtTheEndsAndNamelessEntriesAreLeftOutOfTheNames) {
    auto nameless = localRecord("x.mkv");
    nameless->setName(std::nullopt);
    auto screen = Screens::createPlayerViewControllerWithRecords(
        {VXPlayEntry(localRecord("a.mkv")), VXPlayEntry(nameless),
         VXPlayEntry("vexo://1000|" + std::string(kHash) + "|linked.mkv|"), VXPlayEntry("/media/path/c.avi")},
        0);
    ASSERT_TRUE(screen);
    // The nameless record has no name in the list; a row still leads to its own entry.
    EXPECT_EQ(screen->videoNames(), (std::vector<std::string>{"a.mkv", "linked.mkv", "c.avi"}));
    EXPECT_EQ(screen->listIndexOfNameRow(1), 2);
    EXPECT_EQ(screen->listIndexOfNameRow(3), -1);
    screen->moveToPreivousVideo();
    EXPECT_EQ(screen->currentPlayingIndex(), 0);
    for (int i = 0; i < 5; ++i) screen->moveToNextVideo();
    EXPECT_EQ(screen->currentPlayingIndex(), 3);
    screen->moveToVideoAtIndex(4);
    EXPECT_EQ(screen->currentPlayingIndex(), 3);
    screen->moveToVideoAtIndex(1);
    EXPECT_EQ(screen->currentPlayingIndex(), 1);
    EXPECT_EQ(screen->vidoeCount(), 4);
}

}  // namespace

// The system movie player screen: a local mp4 opens in it, plays from the stored whole second and its Done
// pops it; a record that streams shows the buffering text with the speed until the player has loaded; a
// playback error brings the alert for the record's kind, with the screen as its delegate, and logs the
// player's error; once loaded the overlay never comes back; leaving saves the position and restarts the
// tasks that playback held.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "p2p/core/EngineSettings.h"
#include "p2p/core/Utility.h"
#include "p2p/httpserver/HttpServerMgr.h"
#include "platform/base/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/MoviePlayerController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationBar.h"
#include "tests/support/StdStreams.h"
#include "tests/vexo/player/MediaFixtures.h"
#include "tests/vexo/player/PlayerScreenFixture.h"
#include "tests/vexo/player/headless/PacedFileSource.h"
#include "vexo/foundation/VXText.h"
#include "vexo/netmodule/VXLinkFormat.h"
#include "vexo/netmodule/VXP2PDownloadRecord.h"
#include "vexo/player/VXPlayMovieViewController.h"

namespace {

using namespace vexo;
using player_test::FixtureFolder;

class MovieScreenTest : public PlayerScreenTest {
protected:
    void SetUp() override {
        PlayerScreenTest::SetUp();
        setPreferences(false);
    }
    // Pushes the screen the factory made for the record over a plain root screen.
    std::shared_ptr<VXPlayMovieViewController> push(const std::shared_ptr<VXMediaRecord>& record) {
        auto screen = std::dynamic_pointer_cast<VXPlayMovieViewController>(
            VXPlayerMediaRecordsViewController::createPlayerViewControllerWithRecord(record));
        if (!screen) return nullptr;
        navigation = show(platform::ViewController::create());
        navigation->pushViewController(screen, false);
        runUntil([] { return false; }, 0.1);
        return screen;
    }
    bool moviePlaying(VXPlayMovieViewController& screen) {
        return runUntil([&] {
            return screen.moviePlayer() &&
                   screen.moviePlayer()->playbackState() == platform::MPMoviePlaybackStatePlaying;
        });
    }
    static std::string alertText() {
        auto alerts = platform::AlertView::visibleAlerts();
        return alerts.empty() ? "" : alerts.back()->message();
    }

    FixtureFolder folder;
    std::shared_ptr<platform::NavigationController> navigation;
};

TEST_F(MovieScreenTest, ALocalMp4PlaysFromItsWholeSecondAndDonePopsIt) {
    const std::string clip = player_test::Clip(folder, "clip.mp4", "160x120", 30, false);
    auto record = VXMediaRecord::fileRecordWithFileName("clip.mp4", clip);
    record->setPlaybackProgress(12);
    auto screen = push(record);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(moviePlaying(*screen));
    EXPECT_EQ(screen->moviePlayer()->initialPlaybackTime(), 12);
    EXPECT_EQ(screen->moviePlayer()->controlStyle(), platform::MPMovieControlStyleFullscreen);
    EXPECT_EQ(screen->view()->convertRectToView(screen->view()->bounds(), nullptr), window->bounds())
        << "the player reaches up under the status bar";
    EXPECT_EQ(screen->loadingText(), "") << "a record on the device never shows the overlay";

    ASSERT_TRUE(advanceUntil([&] { return screen->moviePlayer()->currentPlaybackTime() >= 15; }));
    screen->moviePlayer()->exitByUser();
    ASSERT_TRUE(runUntil([&] { return navigation->topViewController() != screen; }));
    EXPECT_TRUE(alertText().empty()) << "Done brings no alert";
    EXPECT_FALSE(screen->wantsFullScreenLayout()) << "dropped on leaving";
    runUntil([] { return false; }, 0.1);
    EXPECT_GE(record->playbackProgress(), 14);
    EXPECT_NEAR(std::stod(record->duration().value_or("0")), 30, 1);
}

TEST_F(MovieScreenTest, AnEndOfPlaybackFromAnySenderPopsTheScreen) {
    const std::string clip = player_test::Clip(folder, "clip.mp4", "160x120", 10, false);
    auto screen = push(VXMediaRecord::fileRecordWithFileName("clip.mp4", clip));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(moviePlaying(*screen));
    const int sender = 0;  // not the screen's player
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        platform::MPMoviePlayerPlaybackDidFinishNotification, &sender,
        platform::Value::dictionary({{platform::MPMoviePlayerPlaybackDidFinishReasonUserInfoKey,
                                      platform::Value(static_cast<int>(platform::MPMovieFinishReasonPlaybackEnded))}}));
    EXPECT_TRUE(runUntil([&] { return navigation->topViewController() != screen; }));
    EXPECT_TRUE(alertText().empty());
}

TEST_F(MovieScreenTest, AStreamingRecordShowsTheSpeedUntilLoadedAndLeavingRestartsTheTasks) {
    const std::string clip = player_test::Clip(folder, "film.mp4", "160x120", 6, false);
    const size_t length = player_test::ReadFile(clip).size();
    const std::string link =
        "vexo://" + std::to_string(length) + "|0123456789ABCDEF0123456789ABCDEF01234567|film.mp4|";
    const auto plain = StringURLTransform::getHashFromURL(link);
    uint8_t hash[20];
    HexToHash(plain->c_str(), hash);
    PacedFileSource source(clip, hash, length * 2);
    EngineSettings settings;
    settings.listenBindAddress = htonl(0x7F000001u);
    SetEngineSettings(settings);
    CHttpServerMgr server;
    server.SetPort(0);
    server.SetTaskSource(&source);
    ASSERT_EQ(server.Start(), 0);
    std::string local = *StringURLTransform::urlVexo2Http(link);
    const std::string linkPort = ":" + StringURLTransform::localProxyPort() + "/";
    local.replace(local.find(linkPort), linkPort.size(), ":" + std::to_string(server.GetPort()) + "/");

    auto task = VXP2PDownloadRecord::downloadRecordWithHash(*plain);
    task->setUrl(link);
    task->setName("film.mp4");
    task->setFullPath(home() + "/film.mp4");
    task->setLocalURL(local);
    task->setStatus(kDownloadStatusStopped);
    task->setIsOrdinaryTask(true);
    task->setDownloadSpeed(64 * 1024);
    auto model = VXDownloadModel::sharedVXDownloadModel();
    model->addRecord(task);
    engine();
    model->startDownload(task, true);

    auto screen = push(task);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->loadingText(), VXText::localString("Buffering") + "(64KB/s)");
    ASSERT_TRUE(moviePlaying(*screen));
    advance(1);
    EXPECT_EQ(screen->loadingText(), "") << "the first load change hides the overlay for good";
    // Back from a screen pushed over it, the screen appears again: loaded once, no overlay comes back.
    navigation->pushViewController(platform::ViewController::create(), false);
    navigation->popViewControllerAnimated(false);
    ASSERT_EQ(navigation->topViewController(), screen);
    EXPECT_EQ(screen->loadingText(), "") << "appearing again brings no overlay";

    navigation->popViewControllerAnimated(false);
    runUntil([] { return false; }, 0.1);
    EXPECT_EQ(task->status(), kDownloadStatusStopped) << "the task playback held is set back";
    server.stop();
}

TEST_F(MovieScreenTest, APlaybackErrorBringsTheAlertForTheRecordsKindAndLogsTheError) {
    kesu_test::StdStreams streams;
    std::string error;
    platform::NotificationCenter::defaultCenter()->addObserver(
        platform::MPMoviePlayerPlaybackDidFinishNotification, nullptr,
        [&](const platform::Notification& n) { error = n.userInfo["error"].stringValue(); }, this);
    const std::string broken = home() + "/broken.mp4";
    std::ofstream(broken) << "not a movie";
    auto screen = push(VXMediaRecord::fileRecordWithFileName("broken.mp4", broken));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(runUntil([&] { return !alertText().empty(); }));
    EXPECT_EQ(alertText(), VXText::localString("VideoFileIsCorrupt"));
    EXPECT_EQ(platform::AlertView::visibleAlerts().back()->delegate().get(),
              static_cast<platform::AlertViewDelegate*>(screen.get()))
        << "the screen is the alert's delegate";
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
    ASSERT_FALSE(error.empty());
    EXPECT_NE(streams.err().find("error: " + error), std::string::npos) << streams.err();
    EXPECT_TRUE(runUntil([&] { return navigation->topViewController() != screen; }));
}

TEST_F(MovieScreenTest, NetworkMusicShowsItsNameAndAFailedConnectionTimesOut) {
    auto music = VXP2PDownloadRecord::downloadRecordWithHash("FFEEDDCCBBAA99887766554433221100FFEEDDCC");
    music->setName("song.mp3");
    music->setUrl("vexo://1000|FFEEDDCCBBAA99887766554433221100FFEEDDCC|song.mp3|");
    music->setFullPath(home() + "/song.mp3");
    music->setLocalURL("http://127.0.0.1:9/FFEEDDCCBBAA99887766554433221100FFEEDDCC/song.mp3");
    music->setStatus(kDownloadStatusDownloading);
    auto screen = std::dynamic_pointer_cast<VXPlayMovieViewController>(
        VXPlayerMediaRecordsViewController::createPlayerViewControllerWithRecord(music));
    ASSERT_TRUE(screen) << "network music plays in the system movie player";
    navigation = show(platform::ViewController::create());
    navigation->pushViewController(screen, false);
    EXPECT_FALSE(navigation->isNavigationBarHidden());
    EXPECT_EQ(screen->title(), "song.mp3");
    EXPECT_EQ(navigation->navigationBar()->barStyle(), platform::BarStyle::Black);
    EXPECT_TRUE(navigation->navigationBar()->isTranslucent());
    EXPECT_EQ(screen->view()->convertRectToView(screen->view()->bounds(), nullptr), window->bounds())
        << "the player lies under the translucent bar and the status bar";
    ASSERT_TRUE(runUntil([&] { return !alertText().empty(); }, 10));
    EXPECT_EQ(alertText(), "连接超时!");
    EXPECT_TRUE(runUntil([&] { return navigation->topViewController() != screen; }));
}

}  // namespace

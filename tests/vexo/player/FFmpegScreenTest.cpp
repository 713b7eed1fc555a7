// The FFmpeg player screen with the real player core: a local clip loads, plays from its stored position,
// pauses and closes saving the position; a link plays while the engine's local media server delivers it,
// showing the buffering text first, and its seeks reach the engine; player errors become messages; the
// application going inactive holds the item; the first picture fixes the orientation.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>

#include "p2p/core/EngineSettings.h"
#include "p2p/core/Utility.h"
#include "p2p/httpserver/HttpServerMgr.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "playercore/render/RegisterESRenderers.h"
#include "tests/vexo/player/MediaFixtures.h"
#include "tests/vexo/player/PlayerScreenFixture.h"
#include "tests/vexo/player/headless/PacedFileSource.h"
#include "vexo/foundation/VXText.h"
#include "vexo/netmodule/VXDownloadModel.h"
#include "vexo/netmodule/VXLinkFormat.h"
#include "vexo/netmodule/VXP2PDownloadRecord.h"
#include "vexo/player/VXFFmpegPlayer.h"
#include "vexo/player/VXFFmpegPlayerView.h"
#include "vexo/player/VXFFmpegPlayerViewController.h"
#include "vexo/player/VXVideoPlayer.h"
#include "vexo/uikit/RDProgressHUD.h"

namespace {

using namespace vexo;
using player_test::FixtureFolder;

class FFmpegScreenTest : public PlayerScreenTest {
protected:
    void SetUp() override {
        PlayerScreenTest::SetUp();
        ios_vexo_player::RegisterESRenderers();
    }
    void TearDown() override {
        if (screen) {
            screen->closeVideoWithExit(false);
            runUntil([&] { return screen->bCloseFinished(); }, 10);
        }
        screen.reset();
        PlayerScreenTest::TearDown();
    }
    std::shared_ptr<VXFFmpegPlayerViewController> open(const std::vector<VXPlayEntry>& list) {
        screen = std::dynamic_pointer_cast<VXFFmpegPlayerViewController>(
            VXPlayerMediaRecordsViewController::createPlayerViewControllerWithRecords(
                list, 0, 4, [this] { ++dismissals; }, nullptr));
        if (screen) show(screen);
        return screen;
    }
    bool playing(double from = 0.3) {
        return runUntil(
            [&] {
                return screen->loadVideoFinished() && screen->player()->state() == 1 &&
                       screen->player()->currentTime() > from;
            },
            20);
    }
    static bool panelShows(const std::string& text) {
        auto panel = RDProgressHUD::sharedRDProgressHUD();
        return panel->superview() && !panel->isHidden() && panel->text() == text;
    }

    FixtureFolder folder;
    std::shared_ptr<VXFFmpegPlayerViewController> screen;
    int dismissals = 0;
};

TEST_F(FFmpegScreenTest, LocalClipPlaysFromItsPositionPausesAndClosesSavingIt) {
    const std::string clip = player_test::Clip(folder, "clip.mp4", "160x120", 20, false);
    ASSERT_FALSE(clip.empty());
    auto record = VXMediaRecord::fileRecordWithFileName("clip.mp4", clip);
    record->setPlaybackProgress(12);
    ASSERT_TRUE(open({VXPlayEntry(record)}));
    EXPECT_EQ(screen->loadingText(), VXText::localString("Loading"));
    auto overlay = std::static_pointer_cast<VXPlayerView>(screen->view());
    EXPECT_EQ(overlay->currentElapsedTime(), 0) << "no position shows before the duration is known";

    ASSERT_TRUE(playing(12.2));
    // In a navigation controller whose bar is hidden the picture reaches up under the status bar.
    screen->navigationController()->setNavigationBarHidden(true);
    EXPECT_EQ(overlay->convertRectToView(overlay->bounds(), nullptr), window->bounds());
    EXPECT_NEAR(overlay->totalTime(), 20, 0.5);
    EXPECT_NEAR(screen->currentRecordDuration(), 20, 0.5);
    EXPECT_EQ(screen->loadingText(), "");
    EXPECT_TRUE(overlay->showsPlayingState());

    overlay->playButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_EQ(screen->player()->state(), 2);
    runUntil([&] { return !overlay->showsPlayingState(); }, 2);
    EXPECT_FALSE(overlay->showsPlayingState());

    int closes = 0;
    platform::NotificationCenter::defaultCenter()->addObserver(
        VXNoti_VideoCloseDidFinished, nullptr, [&](const platform::Notification&) { ++closes; });
    overlay->naviBar()->doneAction();
    EXPECT_TRUE(screen->bClose());
    ASSERT_TRUE(runUntil([&] { return screen->bCloseFinished() && dismissals == 1; }, 10));
    EXPECT_EQ(closes, 1);
    EXPECT_GE(record->playbackProgress(), 12);
    EXPECT_LT(record->playbackProgress(), 16);
    EXPECT_EQ(overlay->totalTime(), 0);
}

TEST_F(FFmpegScreenTest, TheCloseIsReportedAfterTheDoneButtonDismissedTheScreen) {
    const std::string clip = player_test::Clip(folder, "clip.mp4", "160x120", 10, false);
    screen = std::dynamic_pointer_cast<VXFFmpegPlayerViewController>(
        VXPlayerMediaRecordsViewController::createPlayerViewControllerWithRecord(
            VXMediaRecord::fileRecordWithFileName("clip.mp4", clip)));
    ASSERT_TRUE(screen);
    auto root = platform::ViewController::create();
    show(root);
    std::weak_ptr<platform::ViewController> weak = screen;
    screen->setDidDismissBlock([weak] {
        if (auto shown = weak.lock()) shown->dismissViewControllerAnimated(false);
    });
    root->presentViewController(screen, false);
    ASSERT_TRUE(playing());
    int closes = 0;
    platform::NotificationCenter::defaultCenter()->addObserver(
        VXNoti_VideoCloseDidFinished, nullptr, [&](const platform::Notification&) { ++closes; });
    screen->doneButtonTouchUpInside();
    ASSERT_TRUE(runUntil([&] { return !root->presentedViewController(); }, 5));
    EXPECT_TRUE(runUntil([&] { return closes == 1; }, 10));
    EXPECT_TRUE(screen->bCloseFinished());
}

TEST_F(FFmpegScreenTest, ControlsDoNotHideWhileBuffering) {
    const std::string clip = player_test::Clip(folder, "clip.mp4", "160x120", 10, false);
    ASSERT_TRUE(open({VXPlayEntry(VXMediaRecord::fileRecordWithFileName("clip.mp4", clip))}));
    ASSERT_TRUE(playing());
    auto overlay = std::static_pointer_cast<VXPlayerView>(screen->view());
    screen->waitNetworkData(nullptr);
    for (int i = 0; i < 3; ++i) advance(1);
    EXPECT_FALSE(overlay->controlViewHidden());
    screen->resumeFromWaitNetworkData(nullptr);
    runUntil([&] { return !screen->showLoadingWanted(); }, 2);
    for (int i = 0; i < 2; ++i) advance(1);
    EXPECT_TRUE(overlay->controlViewHidden());
}

TEST_F(FFmpegScreenTest, ALinkBuffersWithTheSpeedThenPlaysAndItsSeeksReachTheEngine) {
    const std::string clip = player_test::Clip(folder, "film.mp4", "320x240", 8);
    ASSERT_FALSE(clip.empty());
    const size_t length = player_test::ReadFile(clip).size();
    const std::string hashText = "0123456789ABCDEF0123456789ABCDEF01234567";
    const std::string link = "vexo://" + std::to_string(length) + "|" + hashText + "|film.mp4|";
    const auto plain = StringURLTransform::getHashFromURL(link);
    ASSERT_TRUE(plain);
    uint8_t hash[20];
    HexToHash(plain->c_str(), hash);
    PacedFileSource source(clip, hash, length / 3);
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

    // The download model holds the task for the link, as the engine would have made it.
    auto task = VXP2PDownloadRecord::downloadRecordWithHash(*plain);
    task->setUrl(link);
    task->setName("film.mp4");
    task->setFullPath(home() + "/film.mp4");
    task->setLocalURL(local);
    task->setStatus(kDownloadStatusPlaying);
    task->setDownloadSpeed(100 * 1024);
    VXDownloadModel::sharedVXDownloadModel()->addRecord(task);

    ASSERT_TRUE(open({VXPlayEntry(link)}));
    EXPECT_EQ(screen->currentRecord(), task);
    EXPECT_FALSE(screen->isLocalPlaying());
    advance(1);
    EXPECT_EQ(screen->loadingText().rfind(VXText::localString("Buffering") + "(100KB/s)...", 0), 0u)
        << screen->loadingText();
    EXPECT_EQ(screen->loadingText().back(), '%');

    ASSERT_TRUE(playing(0.5));
    advance(1);
    EXPECT_EQ(screen->loadingText(), "");

    screen->seekTime(1.0);
    EXPECT_TRUE(
        runUntil([&] { return !engine().callsStartingWith("SetDownloadPos " + *plain).empty(); }, 10));
    server.stop();
}

TEST_F(FFmpegScreenTest, PlayerErrorsBecomeMessagesAndTheScreenLeavesWithThem) {
    const std::string clip = player_test::Clip(folder, "clip.mp4", "160x120", 4, false);
    const struct {
        int code;
        std::string text;
    } cases[] = {{-7, "此文件格式暂时不支持 !"},
                 {-6, VXText::localString("FFmpegNoCodecError")},
                 {-5, VXText::localString("VideoFileIsCorrupt")},
                 {-3, VXText::localString("FFmpegLowMemory")},
                 {-42, VXText::localString("FFmpegError")}};
    for (const auto& c : cases) {
        dismissals = 0;
        ASSERT_TRUE(open({VXPlayEntry(VXMediaRecord::fileRecordWithFileName("clip.mp4", clip))})) << c.code;
        _EMSG message;
        message.code = c.code;
        // The report prints no diagnostic line of the screen's own (the player's threads may print theirs).
        testing::internal::CaptureStdout();
        screen->encounterError(&message);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed.find("[encounterError]"), std::string::npos) << c.code << ": " << printed;
        advance(1.4);
        EXPECT_FALSE(panelShows(c.text)) << c.code;
        EXPECT_FALSE(screen->bClose()) << c.code;
        advance(0.2);
        EXPECT_TRUE(panelShows(c.text)) << c.code;
        // The screen leaves with its message, as its done button leaves it.
        EXPECT_TRUE(screen->bClose()) << c.code;
        EXPECT_TRUE(runUntil([&] { return dismissals == 1; }, 10)) << c.code;
        // The panel fades out by itself; the steps let each stage schedule the next.
        for (int i = 0; i < 50; ++i) advance(0.1);
        screen.reset();
    }
}

TEST_F(FFmpegScreenTest, AnErrorAfterTheScreenWasLeftOrMovedOnOnlyShowsItsMessage) {
    const std::string clip = player_test::Clip(folder, "clip.mp4", "160x120", 4, false);
    const auto entry = [&] { return VXPlayEntry(VXMediaRecord::fileRecordWithFileName("clip.mp4", clip)); };
    ASSERT_TRUE(open({entry(), entry()}));
    ASSERT_TRUE(playing());
    _EMSG failed;
    failed.code = -5;
    // Another item was loaded before the message came: the new item goes on.
    screen->encounterError(&failed);
    screen->nextButtonTouchUpinside();
    advance(1.6);
    EXPECT_TRUE(panelShows(VXText::localString("VideoFileIsCorrupt")));
    EXPECT_FALSE(screen->bClose());
    EXPECT_TRUE(playing());
    EXPECT_EQ(dismissals, 0);
    for (int i = 0; i < 50; ++i) advance(0.1);

    // The person left first: the screen is dismissed once.
    screen->encounterError(&failed);
    screen->doneButtonTouchUpInside();
    advance(1.6);
    EXPECT_TRUE(panelShows(VXText::localString("VideoFileIsCorrupt")));
    EXPECT_TRUE(runUntil([&] { return screen->bCloseFinished(); }, 10));
    advance(1);
    EXPECT_EQ(dismissals, 1);
}

TEST_F(FFmpegScreenTest, AnOpenFailureAfterAPictureReportsNothing) {
    const std::string clip = player_test::Clip(folder, "clip.mp4", "160x120", 4, false);
    ASSERT_TRUE(open({VXPlayEntry(VXMediaRecord::fileRecordWithFileName("clip.mp4", clip))}));
    ASSERT_TRUE(playing());
    _EMSG openFailed;
    openFailed.code = -4;
    screen->encounterError(&openFailed);
    // No reload: a reload would mark the item as loading until the player opens it again.
    advance(0);
    EXPECT_TRUE(screen->loadVideoFinished());
    advance(2);
    EXPECT_FALSE(RDProgressHUD::sharedRDProgressHUD()->superview() &&
                 !RDProgressHUD::sharedRDProgressHUD()->isHidden());
    EXPECT_FALSE(screen->bClose());
}

// Files a person meets: one that is gone, one cut short (its index at the end lost) and one whose start is
// overwritten. Each is tried again once, then reported as damaged, and the screen leaves with the message.
TEST_F(FFmpegScreenTest, ADamagedFileIsReportedAndTheScreenLeaves) {
    const std::string clip = player_test::Clip(folder, "whole.mp4", "160x120", 4, false);
    ASSERT_FALSE(clip.empty());
    const auto bytes = player_test::ReadFile(clip);
    const auto write = [&](const std::string& name, std::vector<uint8_t> data) {
        std::ofstream(folder.Path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        return folder.Path(name);
    };
    std::vector<uint8_t> garbled = bytes;
    for (std::size_t i = 0; i < 4096 && i < garbled.size(); ++i)
        garbled[i] = static_cast<uint8_t>(i * 37 + 11);
    const struct {
        const char* name;
        std::string path;
    } cases[] = {{"gone", home() + "/gone.mkv"},
                 {"cut short", write("cut.mp4", {bytes.begin(), bytes.begin() + bytes.size() / 2})},
                 {"garbled start", write("garbled.mp4", garbled)}};
    const std::string text = VXText::localString("VideoFileIsCorrupt");
    for (const auto& c : cases) {
        dismissals = 0;
        ASSERT_TRUE(open({VXPlayEntry(VXMediaRecord::fileRecordWithFileName("damaged.mp4", c.path))}))
            << c.name;
        bool shown = false;
        for (int i = 0; i < 100 && !shown; ++i) {
            runUntil([] { return false; }, 0.05);
            advance(0.2);
            shown = panelShows(text);
        }
        EXPECT_TRUE(shown) << c.name;
        EXPECT_FALSE(screen->loadVideoFinished()) << c.name;
        EXPECT_TRUE(screen->bClose()) << c.name;
        EXPECT_TRUE(runUntil([&] { return dismissals == 1; }, 10)) << c.name;
        for (int i = 0; i < 50; ++i) advance(0.1);
        screen.reset();
    }
}

TEST_F(FFmpegScreenTest, InactiveDuringTheLoadHoldsTheItemUntilActive) {
    const std::string clip = player_test::Clip(folder, "clip.mp4", "160x120", 10);
    auto center = platform::NotificationCenter::defaultCenter();
    ASSERT_TRUE(open({VXPlayEntry(VXMediaRecord::fileRecordWithFileName("clip.mp4", clip))}));
    testing::internal::CaptureStdout();
    center->postNotificationName(platform::ApplicationWillResignActiveNotification);
    ASSERT_TRUE(runUntil([&] { return screen->loadVideoFinished(); }, 10));
    auto core = screen->videoPlayer()->player();
    ASSERT_TRUE(runUntil([&] { return screen->player()->state() == 2; }, 5));
    EXPECT_EQ(core->audioService(), nullptr);

    center->postNotificationName(platform::ApplicationDidBecomeActiveNotification);
    ASSERT_TRUE(runUntil([&] { return screen->player()->state() == 1; }, 5));
    EXPECT_NE(core->audioService(), nullptr);

    // Paused before going inactive: it stays paused.
    screen->pause();
    center->postNotificationName(platform::ApplicationWillResignActiveNotification);
    center->postNotificationName(platform::ApplicationDidBecomeActiveNotification);
    runUntil([] { return false; }, 0.5);
    EXPECT_EQ(screen->player()->state(), 2);

    // The background, the foreground, the engine's restart and a turn change nothing; each prints its line.
    center->postNotificationName(platform::ApplicationDidEnterBackgroundNotification);
    center->postNotificationName(platform::ApplicationWillEnterForegroundNotification);
    center->postNotificationName(VXNoti_ReinitP2PComplete);
    screen->willRotateToInterfaceOrientation(platform::InterfaceOrientation::LandscapeRight, 0.3);
    EXPECT_TRUE(screen->loadVideoFinished());
    EXPECT_FALSE(screen->bClose());
    const std::string lines = testing::internal::GetCapturedStdout();
    const std::string notice = "do nothing, aNoti:";
    const std::vector<std::string> expected = {
        "ResignActive\n",
        "player pause\n",
        "BecomeActive\n",
        "s_playerStateWhenResignActive:",
        notice + platform::ApplicationDidEnterBackgroundNotification + "\n",
        notice + platform::ApplicationWillEnterForegroundNotification + "\n",
        notice + VXNoti_ReinitP2PComplete + "\n",
        "willRotateToInterfaceOrientation:3",
    };
    for (const std::string& line : expected)
        EXPECT_NE(lines.find(line), std::string::npos) << "no line " << line;
}

TEST_F(FFmpegScreenTest, TheFirstPictureFixesTheOrientation) {
    const std::string clip = player_test::Clip(folder, "tall.mp4", "120x160", 4, false);
    ASSERT_TRUE(open({VXPlayEntry(VXMediaRecord::fileRecordWithFileName("tall.mp4", clip))}));
    EXPECT_EQ(screen->intOrientation(), 4);
    ASSERT_TRUE(runUntil([&] { return screen->intOrientation() == 1; }, 10)) << "a portrait picture";
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation::Portrait));
    EXPECT_FALSE(
        screen->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation::LandscapeLeft));
    screen->UISetOpenGLTexture(256, 256, 200, 200);
    EXPECT_EQ(screen->intOrientation(), 4) << "a square picture counts as landscape";
    EXPECT_TRUE(
        screen->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation::LandscapeRight));
}

// The player's thread reports a new picture size while the main thread waits for that thread (as the pause
// button waits for the player to pause): the report returns at once, and the screen turns for the picture
// on the main thread's next pass.
TEST_F(FFmpegScreenTest, ANewPictureSizeDoesNotWaitForTheMainThread) {
    const std::string clip = player_test::Clip(folder, "wide.mp4", "160x120", 10, false);
    ASSERT_TRUE(open({VXPlayEntry(VXMediaRecord::fileRecordWithFileName("wide.mp4", clip))}));
    ASSERT_TRUE(playing());
    screen->pause();  // no picture follows the size reported here
    ASSERT_EQ(screen->intOrientation(), 4);
    auto report = std::async(std::launch::async, [&] { screen->setPrepareTexture(256, 256, 120, 160); });
    EXPECT_EQ(report.wait_for(std::chrono::seconds(5)), std::future_status::ready)
        << "the player's thread would wait for a main thread that waits for it";
    ASSERT_TRUE(runUntil([&] { return screen->intOrientation() == 1; }, 10));
    report.wait();
}

TEST_F(FFmpegScreenTest, ASecondAppearanceGetsItsLoadReport) {
    const std::string clip = player_test::Clip(folder, "clip.mp4", "160x120", 10, false);
    ASSERT_TRUE(open({VXPlayEntry(VXMediaRecord::fileRecordWithFileName("clip.mp4", clip))}));
    ASSERT_TRUE(playing());
    screen->closeVideoWithExit(false);
    ASSERT_TRUE(runUntil([&] { return screen->bCloseFinished(); }, 10));
    // A screen presented over the player takes the player's and the overlay's delegates away.
    screen->presentViewController(platform::ViewController::create(), false);
    runUntil([] { return false; }, 0.2);
    EXPECT_FALSE(screen->refreshTimerRunning());
    screen->dismissViewControllerAnimated(false);
    ASSERT_TRUE(playing()) << "the reload after the second appearance reports its load";
}

TEST_F(FFmpegScreenTest, AccelerationIsSwitchedOffOnlyForTasksThatAreNotDownloading) {
    std::vector<VXPlayEntry> list;
    std::vector<std::shared_ptr<VXP2PDownloadRecord>> tasks;
    for (int status : {6, 4, 2}) {
        auto task = VXP2PDownloadRecord::downloadRecordWithHash("0123456789ABCDEF0123456789ABCDEF0123456" +
                                                                std::to_string(status));
        task->setName("t" + std::to_string(status) + ".mkv");
        task->setUrl("vexo://10|x|t.mkv|");
        task->setLocalURL("http://127.0.0.1:9/t.mkv");
        task->setFullPath("/downloads/t" + std::to_string(status) + ".mkv");
        task->setStatus(status);
        task->setCanAccelerate(true);
        task->setIsAccelerated(true);
        tasks.push_back(task);
        list.push_back(VXPlayEntry(std::static_pointer_cast<VXMediaRecord>(task)));
    }
    list.push_back(VXPlayEntry(VXMediaRecord::fileRecordWithFileName("l.mkv", "/media/l.mkv")));
    ASSERT_TRUE(open(list));
    screen->nextButtonTouchUpinside();
    EXPECT_FALSE(tasks[0]->isAccelerated()) << "status 6";
    screen->nextButtonTouchUpinside();
    EXPECT_TRUE(tasks[1]->isAccelerated()) << "status 4";
    screen->nextButtonTouchUpinside();
    EXPECT_TRUE(tasks[2]->isAccelerated()) << "status 2";
    EXPECT_EQ(screen->currentPlayingIndex(), 3);
}

TEST_F(FFmpegScreenTest, StepsLandBeforeTheEndAndNeverBelowZero) {
    setPreferences(true, 15);
    for (double seconds : {8.0, 2.0}) {
        const std::string clip = player_test::Clip(folder, "s.mp4", "160x120", seconds, false);
        ASSERT_TRUE(open({VXPlayEntry(VXMediaRecord::fileRecordWithFileName("s.mp4", clip))}));
        ASSERT_TRUE(playing(0.1));
        const double duration = screen->player()->duration();
        const double target = screen->playbackForward(true);
        if (seconds > 3)
            EXPECT_NEAR(target, duration - 3, 0.01);
        else
            EXPECT_EQ(target, 0) << "a clip shorter than 3 s";
        EXPECT_EQ(screen->playbackForward(false), 0);
        screen->closeVideoWithExit(false);
        ASSERT_TRUE(runUntil([&] { return screen->bCloseFinished(); }, 10));
        screen.reset();
        window.reset();
    }
}

}  // namespace

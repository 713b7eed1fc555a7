#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/NotificationCenter.h"
#include "platform/media/AssetPlayer.h"
#include "platform/media/MoviePlayerController.h"
#include "platform/media/PlayerView.h"
#include "platform/net/HTTPServer.h"
#include "tests/platform/media/MediaFixtures.h"
#include "tests/support/KesuTest.h"

using namespace platform;

namespace {

class MoviePlayerTest : public KesuTest {
protected:
    static void SetUpTestSuite() {
        folder = std::filesystem::temp_directory_path() / ("kesu-movie-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        movie = (folder / "clip.mp4").string();
        made = mediatest::makeMovie(movie, 1.5);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder); }
    void SetUp() override {
        KesuTest::SetUp();
        ASSERT_TRUE(made) << "ffmpeg could not make the fixture";
        NotificationCenter::defaultCenter()->addObserver("", nullptr, [this](const Notification& n) {
            if (n.name.rfind("MPMovie", 0) != 0) return;
            std::string entry = n.name;
            if (n.name == MPMoviePlayerPlaybackStateDidChangeNotification)
                entry += ":" + std::to_string(n.objectAs<MoviePlayerController>()->playbackState());
            if (n.name == MPMoviePlayerPlaybackDidFinishNotification)
                entry += ":" + std::to_string(
                                   n.userInfo[MPMoviePlayerPlaybackDidFinishReasonUserInfoKey].intValue());
            seen.push_back(entry);
            lastInfo = n.userInfo;
        });
    }
    bool finished() const {
        for (auto& s : seen)
            if (s.rfind(MPMoviePlayerPlaybackDidFinishNotification, 0) == 0) return true;
        return false;
    }
    static inline std::filesystem::path folder;
    static inline std::string movie;
    static inline bool made = false;
    std::vector<std::string> seen;
    Value lastInfo;
};

TEST_F(MoviePlayerTest, NotificationsComeInTheSystemPlayersOrder) {
    auto player = MoviePlayerController::create("file://" + movie);
    player->setShouldAutoplay(false);
    player->play();
    EXPECT_TRUE(runUntil([&] { return player->playbackState() == MPMoviePlaybackStatePlaying; }));
    EXPECT_NEAR(player->duration(), 1.5, 0.1);
    EXPECT_EQ(player->naturalSize().width, 160);
    EXPECT_EQ(player->naturalSize().height, 120);
    EXPECT_EQ(player->loadState(), MPMovieLoadStatePlayable | MPMovieLoadStatePlaythroughOK);
    EXPECT_EQ(player->movieSourceType(), MPMovieSourceTypeFile);
    advance(0.5);
    EXPECT_NEAR(player->currentPlaybackTime(), 0.5, 1e-9);
    advance(2.0);
    EXPECT_TRUE(runUntil([&] { return finished(); }));
    std::vector<std::string> expected = {
        MPMovieSourceTypeAvailableNotification,
        MPMovieMediaTypesAvailableNotification,
        MPMovieDurationAvailableNotification,
        MPMovieNaturalSizeAvailableNotification,
        MPMoviePlayerLoadStateDidChangeNotification,
        std::string(MPMoviePlayerPlaybackStateDidChangeNotification) + ":1",
        std::string(MPMoviePlayerPlaybackStateDidChangeNotification) + ":0",
        std::string(MPMoviePlayerPlaybackDidFinishNotification) + ":0",
    };
    EXPECT_EQ(seen, expected);
    EXPECT_NEAR(player->currentPlaybackTime(), player->duration(), 1e-9);
}

TEST_F(MoviePlayerTest, ProbesMediaServedOverLoopbackHTTP) {
    auto server = HTTPServer::create();
    server->setDocumentRoot(folder.string());
    ASSERT_TRUE(server->start());
    auto player = MoviePlayerController::create(
        "http://127.0.0.1:" + std::to_string(server->listeningPort()) + "/clip.mp4");
    player->prepareToPlay();
    EXPECT_TRUE(runUntil([&] { return player->isPreparedToPlay() || finished(); }, 20));
    EXPECT_TRUE(player->isPreparedToPlay()) << player->errorText();
    EXPECT_NEAR(player->duration(), 1.5, 0.1);
    EXPECT_EQ(player->playbackState(), MPMoviePlaybackStatePlaying) << "plays by itself once loaded";
    EXPECT_EQ(player->movieSourceType(), MPMovieSourceTypeStreaming);
    server->stop();
}

TEST_F(MoviePlayerTest, MissingFileFinishesWithAnError) {
    auto player = MoviePlayerController::create(home() + "/nothing.mp4");
    player->play();
    EXPECT_TRUE(runUntil([&] { return finished(); }));
    EXPECT_EQ(seen, std::vector<std::string>{std::string(MPMoviePlayerPlaybackDidFinishNotification) + ":1"});
    EXPECT_EQ(lastInfo[MPMoviePlayerPlaybackDidFinishReasonUserInfoKey].intValue(),
              MPMovieFinishReasonPlaybackError);
    EXPECT_FALSE(lastInfo["error"].stringValue().empty());
    EXPECT_EQ(player->loadState(), MPMovieLoadStateUnknown);
    player->play();  // a failed player stays stopped
    EXPECT_EQ(player->playbackState(), MPMoviePlaybackStateStopped);
}

TEST_F(MoviePlayerTest, InitialTimePauseSeekAndDone) {
    auto player = MoviePlayerController::create(movie);
    player->setInitialPlaybackTime(1.0);
    player->setControlStyle(MPMovieControlStyleFullscreen);
    player->play();
    EXPECT_TRUE(runUntil([&] { return player->playbackState() == MPMoviePlaybackStatePlaying; }));
    EXPECT_EQ(player->currentPlaybackTime(), 1.0);
    advance(0.2);
    player->pause();
    advance(5.0);
    EXPECT_NEAR(player->currentPlaybackTime(), 1.2, 1e-9);
    EXPECT_FALSE(finished());
    player->setCurrentPlaybackTime(0.25);
    player->play();
    advance(0.25);
    EXPECT_NEAR(player->currentPlaybackTime(), 0.5, 1e-9);
    player->setFullscreen(true, true);
    EXPECT_TRUE(player->isFullscreen());
    player->exitByUser();
    EXPECT_EQ(seen.back(), std::string(MPMoviePlayerPlaybackDidFinishNotification) + ":2");
    advance(5.0);  // the end timer was cancelled: no second finish
    EXPECT_EQ(
        std::count_if(seen.begin(), seen.end(),
                      [](auto& s) { return s.rfind(MPMoviePlayerPlaybackDidFinishNotification, 0) == 0; }),
        1);
    EXPECT_NE(std::find(seen.begin(), seen.end(), MPMoviePlayerDidEnterFullscreenNotification), seen.end());
}

TEST_F(MoviePlayerTest, AssetPlayerLoadsSeeksObservesAndEnds) {
    auto asset = URLAsset::create(movie);
    bool keysLoaded = false;
    asset->loadValuesAsynchronouslyForKeys({"duration", "playable"}, [&] { keysLoaded = true; });
    EXPECT_EQ(asset->statusOfValueForKey("duration"), AVKeyValueStatusLoading);
    EXPECT_TRUE(runUntil([&] { return keysLoaded; }));
    EXPECT_EQ(asset->statusOfValueForKey("duration"), AVKeyValueStatusLoaded);
    EXPECT_EQ(asset->statusOfValueForKey("lyrics"), AVKeyValueStatusFailed);

    auto item = PlayerItem::create(asset);
    auto player = AssetPlayer::create(item);
    auto view = PlayerView::create(Rect{0, 0, 64, 48});
    view->setPlayer(player);
    PlayerLayer* layer = &view->playerLayer();
    std::vector<std::string> changes;
    item->addObserver("status", [&] { changes.push_back("status"); });
    player->addObserver("rate", [&] { changes.push_back("rate"); });
    layer->addObserver("readyForDisplay", [&] { changes.push_back("ready"); });
    int ends = 0;
    NotificationCenter::defaultCenter()->addObserver(AVPlayerItemDidPlayToEndTimeNotification, item.get(),
                                                     [&](const Notification&) { ++ends; });
    EXPECT_TRUE(runUntil([&] { return item->status() != AVPlayerItemStatusUnknown; }));
    ASSERT_EQ(item->status(), AVPlayerItemStatusReadyToPlay);
    EXPECT_TRUE(layer->isReadyForDisplay());
    EXPECT_NEAR(item->duration(), 1.5, 0.1);
    ASSERT_EQ(item->loadedTimeRanges().size(), 1u);
    EXPECT_EQ(item->loadedTimeRanges()[0].duration, item->duration());

    std::vector<double> ticks;
    auto observer = player->addPeriodicTimeObserverForInterval(0.25, [&](double t) { ticks.push_back(t); });
    player->play();
    ticks.clear();
    advance(0.25);
    advance(0.25);
    EXPECT_EQ(ticks, (std::vector<double>{0.25, 0.5}));
    std::vector<int> seeks;
    player->seekToTime(1.0, 2.0, 2.0, [&](bool done) { seeks.push_back(done ? 1 : 0); });
    player->seekToTime(0.1, [&](bool done) { seeks.push_back(done ? 2 : 0); });
    EXPECT_TRUE(runUntil([&] { return seeks.size() == 2; }));
    EXPECT_EQ(seeks, (std::vector<int>{0, 2}));
    EXPECT_NEAR(player->currentTime(), 0.1, 1e-9);
    player->removeTimeObserver(observer);
    advance(5.0);
    EXPECT_TRUE(runUntil([&] { return ends == 1; }));
    EXPECT_EQ(player->rate(), 0);
    EXPECT_NEAR(player->currentTime(), item->duration(), 1e-9);
    EXPECT_EQ(changes, (std::vector<std::string>{"ready", "status", "rate", "rate"}));
    view->setVideoFillMode("Unknown");
    EXPECT_EQ(layer->videoGravity(), AVLayerVideoGravityResizeAspect);
    view->setVideoFillMode(AVLayerVideoGravityResizeAspectFill);
    EXPECT_EQ(layer->videoGravity(), AVLayerVideoGravityResizeAspectFill);
    view->setPlayer(nullptr);
    EXPECT_FALSE(layer->isReadyForDisplay());

    auto broken = AssetPlayer::createWithURL(home() + "/missing.mp4");
    EXPECT_TRUE(runUntil([&] { return broken->status() != AVPlayerStatusUnknown; }));
    EXPECT_EQ(broken->status(), AVPlayerStatusFailed);
    EXPECT_FALSE(broken->currentItem()->error().empty());
    EXPECT_TRUE(std::isnan(broken->currentItem()->duration()));
}

}  // namespace

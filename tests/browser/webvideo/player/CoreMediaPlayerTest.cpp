// The media player over the player core, on a clip made by ffmpeg: it loads, reports its duration, plays
// pictures and ends; one adaptor holds the core at a time and a missing file fails to load.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "browser/webvideo/player/TFCoreMediaPlayer.h"
#include "browser/webvideo/player/TFMoviePlayer.h"
#include "tests/browser/webvideo/player/PlayerFixture.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/Image.h"
#include "tests/support/KesuTest.h"

namespace player_test {
namespace {

class Listener : public browser::TFMediaPlayerListener {
public:
    int pictures = 0;
    int ends = 0;
    void mediaPlayerPictureChanged() override { ++pictures; }
    void mediaPlayerDidPlayToEnd() override { ++ends; }
};

class CoreMediaPlayerTest : public KesuTest {
protected:
    static void SetUpTestSuite() {
        // One clip per process: the cases run as programs of their own, side by side.
        s_clip = (std::filesystem::temp_directory_path() / ("tf-core-clip-" + std::to_string(getpid()) + ".mp4")).string();
        const std::string command =
            "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i color=c=red:s=64x36:r=25:d=1 "
            "-f lavfi -i sine=frequency=440:duration=1 -c:v libx264 -preset veryfast -pix_fmt yuv420p "
            "-c:a aac -shortest '" + s_clip + "'";
        if (std::system(command.c_str()) != 0) s_clip.clear();
    }
    static void TearDownTestSuite() {
        if (!s_clip.empty()) std::filesystem::remove(s_clip);
    }
    void SetUp() override {
        KesuTest::SetUp();
        // The core keeps real time; the audio unit pulls on the platform clock, so it runs real here too.
        platform::Clock::useRealClock();
        if (s_clip.empty()) GTEST_SKIP() << "ffmpeg could not make the clip";
    }
    // Loads a file and answers whether it was playable (false after 10 s without an answer).
    bool load(browser::TFCoreMediaPlayer& player, const std::string& path) {
        int answer = -1;
        player.loadAsset(path, [&answer](bool playable) { answer = playable ? 1 : 0; });
        runUntil([&] { return answer >= 0; }, 10);
        return answer == 1;
    }
    static std::string s_clip;
};

std::string CoreMediaPlayerTest::s_clip;

TEST_F(CoreMediaPlayerTest, PlaysAClipToItsEnd) {
    auto player = browser::TFCoreMediaPlayer::create();
    auto listener = std::make_shared<Listener>();
    ASSERT_TRUE(load(*player, s_clip));
    player->setListener(listener);
    EXPECT_EQ(player->status(), browser::TFMediaPlayer::StatusReadyToPlay);
    EXPECT_NEAR(player->itemDuration(), 1.0, 0.1);
    double start = 0, length = 0;
    ASSERT_TRUE(player->loadedTimeRange(start, length));
    EXPECT_NEAR(length, player->itemDuration(), 1e-9) << "a local file is loaded whole";
    player->play();
    EXPECT_EQ(player->rate(), 1);
    ASSERT_TRUE(runUntil([&] { return listener->ends > 0; }, 15));
    EXPECT_GT(listener->pictures, 0);
    EXPECT_TRUE(player->isReadyForDisplay());
    EXPECT_EQ(player->rate(), 0) << "the end stops the rate";
    auto picture = player->currentPicture();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pixelWidth(), 64);
}

TEST_F(CoreMediaPlayerTest, OneAdaptorHoldsTheCoreAtATime) {
    auto first = browser::TFCoreMediaPlayer::create();
    ASSERT_TRUE(load(*first, s_clip));
    EXPECT_TRUE(first->ownsCore());
    auto second = browser::TFCoreMediaPlayer::create();
    EXPECT_FALSE(load(*second, s_clip)) << "the core is in use";
    EXPECT_FALSE(second->ownsCore());
    first.reset();
    EXPECT_TRUE(load(*second, s_clip)) << "released with the adaptor that held it";
}

TEST_F(CoreMediaPlayerTest, AMoviePlayerSwitchingAddressesFreesTheCoreForTheNextOne) {
    auto window = platform::Window::create({0, 0, 1024, 768});
    window->makeKeyAndVisible();
    platform::Application::sharedApplication()->becomeActive();
    auto delegate = std::make_shared<RecordingPlayerDelegate>();
    auto player = browser::TFMoviePlayer::create("file://" + s_clip);
    player->setDelegate(delegate);
    player->addToSuperview(window, window->bounds());
    player->play();
    ASSERT_TRUE(runUntil([&] { return player->isPlaying(); }, 10));
    player->setURL("file://" + s_clip);
    player->play();
    ASSERT_TRUE(runUntil([&] { return player->isPlaying() || delegate->has("fail file://" + s_clip); }, 10));
    EXPECT_FALSE(delegate->has("fail file://" + s_clip));
    EXPECT_TRUE(player->isPlaying());
}

TEST_F(CoreMediaPlayerTest, AMissingFileFailsToLoad) {
    auto player = browser::TFCoreMediaPlayer::create();
    EXPECT_FALSE(load(*player, "/nonexistent/clip.mp4"));
    EXPECT_TRUE(std::isnan(player->currentTime()));
}

}  // namespace
}  // namespace player_test

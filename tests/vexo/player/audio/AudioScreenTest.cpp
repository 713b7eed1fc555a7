// The audio screen on the virtual clock, opened by the player factory for a local song, with its lyrics on
// a loopback lyric server: the highlight follows playback a second ahead and rests on the last line,
// seeks keep clear of the end, the screen leaves near the end, pausing freezes it, a failed lookup shows a
// message until the next appearance, and playback goes on in the background.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/ProgressOverlay.h"
#include "platform/base/TextEncoding.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/vexo/player/MediaFixtures.h"
#include "tests/vexo/player/PlayerScreenFixture.h"
#include "vexo/foundation/VXText.h"
#include "vexo/player/audio/VXAudioPlayerViewController.h"
#include "vexo/player/audio/VXAudioPlayer.h"
#include "vexo/player/audio/VXLyricView.h"
#include "vexo/player/common/VXPlayerControlView.h"
#include "vexo/player/common/VXSlider.h"

namespace {

using fakes::HTTPResponse;
using namespace vexo;

// Lines at 0, 5, 10 and 12 s under a title: display lines 1 to 4.
const char* const kLyric = "[ti:Song]\n[00:00.00]a\n[00:05.00]b\n[00:10.00]c\n[00:12.00]d\n";

class AudioScreenTest : public PlayerScreenTest {
protected:
    static void SetUpTestSuite() {
        media = new player_test::FixtureFolder();
        song = media->Make("song.mp3",
                           "-f lavfi -i sine=frequency=440:duration=20 -c:a libmp3lame -b:a 64k "
                           "-metadata artist=Singer -metadata title=Song");
        shortSong = media->Make("short.mp3",
                                "-f lavfi -i sine=frequency=440:duration=1.5 -c:a libmp3lame -b:a 64k "
                                "-metadata artist=Singer -metadata title=Short");
    }
    static void TearDownTestSuite() { delete media; }

    void SetUp() override {
        PlayerScreenTest::SetUp();
        platform::UserDefaults::standardUserDefaults()->setString(server.baseURL(),
                                                                  VXAudioLyrics::kLyricServerURLKey);
        answerLyric(kLyric);
    }
    void TearDown() override {
        if (screen && screen->lyrics()) screen->lyrics()->cancelDownload();
        server.stop();
        screen.reset();
        PlayerScreenTest::TearDown();
    }
    void answerLyric(const std::string& text) {
        server.route("/",
                     HTTPResponse::text(200, "<?xml version=\"1.0\" encoding=\"GBK\"?><VexoLrc><item url=\"" +
                                                 server.url("/lrc") + "\"/></VexoLrc>"));
        server.route("/lrc", HTTPResponse::text(200, text));
    }

    // The factory's screen for the song, pushed over a root screen; runs until the lookup has answered.
    void open(double storedPosition = 0, const std::string& file = song) {
        ASSERT_FALSE(file.empty());
        auto made = VXPlayerMediaRecordsViewController::createPlayerViewControllerWithRecords(
            {VXPlayEntry(file)}, 0, 4, [this] { ++dismissals; }, nullptr);
        screen = std::dynamic_pointer_cast<VXAudioPlayerViewController>(made);
        ASSERT_TRUE(screen) << "the factory makes the audio screen for a local song";
        screen->setCurrentRecordPlaybackProgress(storedPosition);
        navigation = show(platform::ViewController::create());
        navigation->pushViewController(screen, false);
        platform::RunLoop::current().runPending();
        ASSERT_TRUE(screen->audioPlayer());
        ASSERT_TRUE(runUntil([&] { return answered(); }, 10));
        platform::RunLoop::current().runPending();
    }
    bool answered() const {
        return screen->loadLyricFailure() || !screen->audioPlayerView()->lyricView()->subviews().empty();
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) advance(1.0);
    }
    double now() const { return screen->audioPlayer()->currentTime(); }
    // The display lines that have the highlighted look.
    std::vector<int> highlightedLines() const {
        std::vector<int> found;
        const auto& lines = screen->audioPlayerView()->lyricView()->subviews();
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (static_cast<platform::Label&>(*lines[i]).textColor() == platform::Color::blueColor())
                found.push_back(static_cast<int>(i));
        return found;
    }
    // The lyric view's top in the player view.
    double lyricTop() const {
        const auto& view = screen->audioPlayerView();
        return view->lyricView()->convertRectToView(view->lyricView()->bounds(), view.get()).origin.y;
    }
    double middle() const { return screen->audioPlayerView()->bounds().size.height / 2; }
    bool onTop() const { return navigation->topViewController() == screen; }

    static inline player_test::FixtureFolder* media = nullptr;
    static inline std::string song, shortSong;
    fakes::FakeHTTPServer server;
    std::shared_ptr<VXAudioPlayerViewController> screen;
    std::shared_ptr<platform::NavigationController> navigation;
    int dismissals = 0;
};

TEST_F(AudioScreenTest, TheSongPlaysAndTheHighlightFollowsItASecondAhead) {
    open();
    EXPECT_EQ(server.requests().front().query, "ar=%53%69%6E%67%65%72&ti=%53%6F%6E%67");
    EXPECT_EQ(screen->audioPlayer()->state(), 1);
    EXPECT_TRUE(screen->audioPlayer()->player()->isPlaying());
    EXPECT_FALSE(screen->loadingView()->isShowing());
    EXPECT_EQ(highlightedLines(), std::vector<int>{1});
    EXPECT_NEAR(screen->audioPlayerView()->totalTime(), 20, 0.2);

    std::vector<int> seen;
    for (int second = 1; second <= 15; ++second) {
        ticks(1);
        seen.push_back(screen->currentHighlightedLyricLineIndex());
    }
    // b (5 s) from 4 s, c (10 s) from 9 s, d (12 s) from 11 s; on the next tick the highlight goes past
    // the last line and on, one line a second.
    EXPECT_EQ(seen, (std::vector<int>{1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(highlightedLines().empty());
    EXPECT_DOUBLE_EQ(lyricTop(), middle());
    EXPECT_NEAR(screen->audioPlayerView()->currentElapsedTime(), 15, 1e-6);
}

TEST_F(AudioScreenTest, SeeksKeepThreeSecondsFromTheEndAndTheScreenLeavesNearIt) {
    open(19);
    const double end = screen->audioPlayer()->duration();
    ASSERT_NEAR(end, 20, 0.1);
    EXPECT_DOUBLE_EQ(now(), end - 3) << "a stored position near the end starts 3 s before it";
    EXPECT_EQ(screen->currentHighlightedLyricLineIndex(), 4);

    screen->seekTime(5);
    EXPECT_NEAR(now(), 5, 0.01);
    EXPECT_EQ(highlightedLines(), std::vector<int>{2}) << "a seek highlights the line of its time";
    screen->seekTime(end);
    EXPECT_DOUBLE_EQ(now(), end - 3);
    ticks(1);
    EXPECT_TRUE(onTop());
    ticks(1);
    EXPECT_FALSE(onTop()) << "gone once within a second of the end";
}

TEST_F(AudioScreenTest, ASongShorterThanTheEndMarginSeeksBeforeItsStartAndIsNotLeftEarly) {
    // Three lines at 0 s: the search finds the middle one for 0 s, the first one for a time before 0.
    answerLyric("[00:00.00]a\n[00:00.00]b\n[00:00.00]c\n");
    open(0, shortSong);
    ASSERT_LT(screen->audioPlayer()->duration(), 3);
    EXPECT_EQ(screen->currentHighlightedLyricLineIndex(), 1) << "the lyrics came at 0 s";
    screen->seekTime(1);
    EXPECT_EQ(now(), 0) << "the player goes no further back than its beginning";
    EXPECT_EQ(screen->currentHighlightedLyricLineIndex(), 0) << "the seek asked for duration - 3 s";
    // The screen leaves near the end only after its first three seconds.
    ticks(1);
    EXPECT_NEAR(now(), 1, 0.01);
    EXPECT_TRUE(onTop());
}

TEST_F(AudioScreenTest, WhilePausedNeitherTimeNorHighlightMoves) {
    open();
    // Past the last line the highlight steps on every tick while playing, whatever the time.
    ticks(13);
    ASSERT_EQ(screen->currentHighlightedLyricLineIndex(), 6);
    screen->pause();
    EXPECT_EQ(screen->audioPlayer()->state(), 2);
    const double elapsed = screen->audioPlayerView()->currentElapsedTime();
    ticks(5);
    EXPECT_EQ(screen->currentHighlightedLyricLineIndex(), 6);
    EXPECT_EQ(screen->audioPlayerView()->currentElapsedTime(), elapsed);
    EXPECT_NEAR(now(), 13, 0.01);
    screen->play();
    ticks(1);
    EXPECT_EQ(screen->currentHighlightedLyricLineIndex(), 7);
}

TEST_F(AudioScreenTest, LyricsWithoutTimedLinesNeverShowAHighlight) {
    answerLyric("[ti:Song]\nwords without time\n");
    open();
    EXPECT_EQ(screen->currentHighlightedLyricLineIndex(), kVXLyricNotFound);
    // Every line after the missing one answers time 0: the index steps on each second, wrapping past the
    // largest int32, and never reaches a line.
    ticks(6);
    EXPECT_EQ(screen->currentHighlightedLyricLineIndex(), -2147483647 - 1 + 5);
    EXPECT_TRUE(highlightedLines().empty());
    EXPECT_DOUBLE_EQ(lyricTop(), middle());
}

TEST_F(AudioScreenTest, AFailedLookupShowsAMessageUntilTheNextAppearance) {
    server.route("/", HTTPResponse::text(500, "error"));
    open();
    ASSERT_TRUE(screen->loadLyricFailure());
    auto message = screen->errorMessageLabel();
    ASSERT_TRUE(message && message->superview() == screen->view());
    EXPECT_EQ(screen->view()->subviews().back(), message);
    EXPECT_EQ(message->text(), VXText::localString("Failed 2 get lyric!"));
    EXPECT_EQ(message->textColor(), platform::Color::redColor());
    EXPECT_TRUE(message->font().isBold());
    EXPECT_EQ(message->font().pointSize(), 20);
    EXPECT_FALSE(screen->loadingView()->isShowing());
    ticks(2);
    EXPECT_NEAR(now(), 2, 0.01) << "the song plays on";

    platform::Device::currentDevice()->setOrientation(platform::DeviceOrientation::Portrait);
    advance(0.1);
    const platform::Rect bounds = screen->view()->bounds();
    EXPECT_EQ(message->center(), (platform::Point{bounds.size.width / 2, bounds.size.height / 2}));

    answerLyric(kLyric);
    auto cover = platform::ViewController::create();
    navigation->pushViewController(cover, false);
    platform::RunLoop::current().runPending();
    EXPECT_FALSE(message->superview()) << "leaving takes the message away";
    const std::size_t searches = server.requestCount("/");
    navigation->popViewControllerAnimated(false);
    platform::RunLoop::current().runPending();
    ASSERT_TRUE(runUntil([&] { return !screen->audioPlayerView()->lyricView()->subviews().empty(); }, 10));
    EXPECT_EQ(server.requestCount("/"), searches + 1) << "a second appearance looks up again";
    EXPECT_FALSE(screen->loadLyricFailure());
    EXPECT_FALSE(message->superview());
}

TEST_F(AudioScreenTest, PlaybackGoesOnInTheBackground) {
    open();
    auto app = platform::Application::sharedApplication();
    app->resignActive();
    app->enterBackground();
    platform::RunLoop::current().runPending();
    ticks(3);
    EXPECT_EQ(screen->audioPlayer()->state(), 1);
    EXPECT_TRUE(screen->audioPlayer()->player()->isPlaying());
    EXPECT_NEAR(now(), 3, 0.01);
    app->enterForeground();
    app->becomeActive();
    platform::RunLoop::current().runPending();
    EXPECT_TRUE(screen->audioPlayer()->player()->isPlaying());
}

// What is heard is the player's own volume scaled by the system output volume: the slider's level, muted
// and back.
TEST_F(AudioScreenTest, TheSongSoundsAtTheLevelTheVolumeSliderShows) {
    open();
    auto slider = screen->audioPlayerView()->controlPanelView()->volumeView()->volumeSlider();
    auto heard = [&] { return screen->audioPlayer()->player()->volume() * platform::SystemVolume::volume(); };
    for (float level : {0.5f, 0.8f}) {
        slider->setValue(level);
        slider->sendActionsForControlEvents(platform::ControlEventValueChanged);
        EXPECT_FLOAT_EQ(heard(), level);
    }
    auto sender = platform::Button::buttonWithType(platform::ButtonType::Custom);
    screen->muteButtonAction(*sender);
    EXPECT_FLOAT_EQ(heard(), 0);
    screen->muteButtonAction(*sender);
    EXPECT_FLOAT_EQ(heard(), 0.8f);
}

TEST_F(AudioScreenTest, LeavingSavesThePositionStopsAndClearsTheLines) {
    open();
    ticks(12);
    navigation->popViewControllerAnimated(false);
    platform::RunLoop::current().runPending();
    EXPECT_EQ(screen->audioPlayer()->state(), 4);
    EXPECT_FALSE(screen->audioPlayer()->player()->isPlaying());
    EXPECT_TRUE(screen->audioPlayerView()->lyricView()->subviews().empty());
    EXPECT_EQ(screen->currentRecordPlaybackProgress(), 12);
}

}  // namespace

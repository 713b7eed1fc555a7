/*
 * Plays short generated clips through the two player classes and checks state, time, picture,
 * sound and notifications. The fixture encodes the clips once for the suite, then gives each test
 * a recording audio sink and a log of movie notifications. Tests drive a player with play, seek
 * and stop, then wait in one of two ways: runUntil lets loading and decoding go on, while
 * advanceUntil also moves the clock that playback follows. Pictures are judged by their middle
 * pixel, red in the first second and blue in the second, so a colour tells which part of the clip
 * is showing. Sound is judged from the samples the sink kept.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>

#include "platform/foundation/NotificationCenter.h"
#include "platform/media/AssetPlayer.h"
#include "platform/media/AudioOutputUnit.h"
#include "platform/media/MoviePlayerController.h"
#include "platform/media/MovieControlsView.h"
#include "platform/media/PlayerView.h"
#include "platform/net/HTTPServer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "tests/platform/media/MediaFixtures.h"
#include "tests/support/KesuTest.h"

using namespace platform;

namespace {

// Keeps the left channel of everything played (16-bit stereo), across the unit's starts and stops.
class RecordingSink : public AudioSink {
public:
    // Accepts only 16-bit stereo, because write() reads the bytes as interleaved pairs of 16-bit
    // samples. The rate kept here turns sample counts into seconds in both measuring methods.
    bool open(const AudioStreamBasicDescription& format) override {
        rate = format.mSampleRate;
        return format.mChannelsPerFrame == 2 && format.mBitsPerChannel == 16;
    }
    // `length` is in bytes, so length / 2 is the number of samples, and a step of two picks the
    // left one of each pair. Eight bytes hold L R L R and add two samples; a last pair that is cut
    // short is left out.
    void write(const void* bytes, std::size_t length) override {
        std::lock_guard lock(mutex);
        auto* samples = static_cast<const std::int16_t*>(bytes);
        for (std::size_t i = 0; i + 1 < length / 2; i += 2) left.push_back(samples[i]);
    }
    // Keeps the samples, so that a test can measure the sound after playback has ended.
    void close() override {}
    // The pitch of the sounding parts (10 ms blocks louder than a whisper), from rising zero crossings.
    double toneFrequency() {
        std::lock_guard lock(mutex);
        // 10 ms of samples: 441 at 44100 Hz. Before a sink has been opened the rate is 0 and so is
        // the block; the loop condition tests for that, since a step of 0 would never end.
        const std::size_t block = static_cast<std::size_t>(rate / 100);
        long crossings = 0, sounding = 0;
        for (std::size_t b = 0; block && b + block <= left.size(); b += block) {
            int peak = 0;
            for (std::size_t i = b; i < b + block; ++i) peak = std::max(peak, std::abs(static_cast<int>(left[i])));
            // Silent blocks count neither as crossings nor as time, so gaps before, between or
            // after the sound don't lower the pitch.
            if (peak < 1000) continue;
            ++sounding;
            // Starts at the block's second sample, so that each comparison stays inside one block
            // and never reaches back into a skipped one.
            for (std::size_t i = b + 1; i < b + block; ++i)
                if (left[i - 1] < 0 && left[i] >= 0) ++crossings;
        }
        // Each sounding block stands for 0.01 s: 880 crossings in 200 blocks give 880 / 2.0 = 440
        // Hz. With no sounding block the result is 0.
        return sounding ? crossings / (sounding * 0.01) : 0;
    }
    // Estimates the length of the sound from single loud samples, scaled up by 1.5 for the quiet
    // parts of each wave. At 44100 Hz, 58800 loud samples give 58800 / 44100 * 1.5 = 2.0 s.
    double soundingSeconds() {
        std::lock_guard lock(mutex);
        long loud = std::count_if(left.begin(), left.end(), [](std::int16_t s) { return std::abs(s) > 1000; });
        return rate > 0 ? loud / rate * 1.5 : 0;  // a sine is above a quarter of its peak ~2/3 of the time
    }

private:
    std::mutex mutex;
    std::vector<std::int16_t> left;
    double rate = 0;
};

// The colour at the middle of a picture, as 0xRRGGBB.
std::uint32_t middlePixel(const std::shared_ptr<Image>& image) {
    // A missing picture gives a value above any 24-bit colour. Its low three bytes are all 0xFF,
    // so isRed() and isBlue() both refuse it and a wait on either simply goes on until a picture
    // comes.
    if (!image || !image->surface()) return 0xFFFFFFFF;
    cairo_surface_t* surface = image->surface();
    // Cairo requires a flush before the pixels are read directly, so that pending drawing has
    // reached memory.
    cairo_surface_flush(surface);
    int x = cairo_image_surface_get_width(surface) / 2, y = cairo_image_surface_get_height(surface) / 2;
    // The stride is in bytes and may include padding, so the row is found on the byte pointer
    // before the cast to 32-bit pixels. For a 160x120 picture this is row 60, and x is 80.
    auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    // The mask drops the top byte, which holds alpha or is unused, and leaves 0xRRGGBB.
    return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
}
// Wide limits rather than exact values, as lossy video coding and the conversion from YUV shift
// colours a little: 0xFD0000 passes as red, while black, white and purple pass as neither red nor
// blue.
bool isRed(std::uint32_t p) { return (p >> 16 & 0xFF) > 180 && (p >> 8 & 0xFF) < 80 && (p & 0xFF) < 80; }
bool isBlue(std::uint32_t p) { return (p >> 16 & 0xFF) < 80 && (p >> 8 & 0xFF) < 80 && (p & 0xFF) > 180; }

// Fixture shared by all the tests: the clips belong to the suite, while the sink and the
// notification log are new for each test.
class MoviePlayerTest : public KesuTest {
protected:
    static void SetUpTestSuite() {
        // The process id keeps test runs that go on at the same time out of each other's folder.
        folder = std::filesystem::temp_directory_path() / ("kesu-movie-" + std::to_string(::getpid()));
        // Made before the encoding, since makeRedThenBlueHLS() writes into its folder without
        // creating it.
        std::filesystem::create_directories(folder / "hls");
        movie = (folder / "clip.mp4").string();
        // Only remembered here; SetUp() asserts it, so that without the clips each test fails with
        // a clear message and its body doesn't run.
        made = mediatest::makeRedThenBlue(movie) && mediatest::makeRedThenBlueHLS((folder / "hls").string());
        std::ofstream(folder / "fake.mp4") << "this is no movie, only some text with an .mp4 name\n";
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder); }
    void SetUp() override {
        KesuTest::SetUp();
        ASSERT_TRUE(made) << "ffmpeg could not make the fixtures";
        sound = std::make_shared<RecordingSink>();
        // Set before a test creates its player, so that the player's sound goes to the recorder.
        AudioOutputUnit::setDefaultSink(sound);
        // Logs movie notifications in order of arrival. Two kinds get a number appended, the
        // playback state or the finish reason, such as ":1" for playing or ":2" for a finish by
        // the Done button. The state is read from the sender at the moment of delivery, so it is
        // the one that goes with that notification.
        NotificationCenter::defaultCenter()->addObserver("", nullptr, [this](const Notification& n) {
            if (n.name.rfind("MPMovie", 0) != 0) return;
            std::string entry = n.name;
            if (n.name == MPMoviePlayerPlaybackStateDidChangeNotification)
                entry += ":" + std::to_string(n.objectAs<MoviePlayerController>()->playbackState());
            if (n.name == MPMoviePlayerPlaybackDidFinishNotification)
                entry += ":" + std::to_string(
                                   n.userInfo[MPMoviePlayerPlaybackDidFinishReasonUserInfoKey].intValue());
            seen.push_back(entry);
            // Overwritten by each movie notification, so it describes the latest one only.
            lastInfo = n.userInfo;
        });
    }
    // Counts finishes whatever their reason: the entries end in ":0", ":1" or ":2", so only the
    // beginning is compared.
    int finishes() const {
        return static_cast<int>(std::count_if(seen.begin(), seen.end(), [](const std::string& s) {
            return s.rfind(MPMoviePlayerPlaybackDidFinishNotification, 0) == 0;
        }));
    }
    // The port is asked of the server, so the tests call start() before they build an address.
    std::string httpAddress(const std::shared_ptr<HTTPServer>& server, const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(server->listeningPort()) + path;
    }
    static inline std::filesystem::path folder;
    static inline std::string movie;
    static inline bool made = false;
    std::shared_ptr<RecordingSink> sound;
    std::vector<std::string> seen;
    Value lastInfo;
};

TEST_F(MoviePlayerTest, PlaysPictureAndSoundToTheEndWithTheSystemPlayersNotifications) {
    auto player = MoviePlayerController::create("file://" + movie);
    auto view = player->view();
    view->setFrame(Rect{0, 0, 320, 240});
    // With autoplay off, it is the call to play() that must start the movie.
    player->setShouldAutoplay(false);
    player->play();
    ASSERT_TRUE(runUntil([&] { return player->playbackState() == MPMoviePlaybackStatePlaying; }))
        << player->errorText();
    EXPECT_NEAR(player->duration(), 2.0, 0.1);
    EXPECT_EQ(player->naturalSize().width, 160);
    EXPECT_EQ(player->naturalSize().height, 120);
    EXPECT_EQ(player->loadState(), MPMovieLoadStatePlayable | MPMovieLoadStatePlaythroughOK);
    EXPECT_EQ(player->movieSourceType(), MPMovieSourceTypeFile);

    ASSERT_TRUE(runUntil([&] { return player->currentFrame() != nullptr; }));
    EXPECT_TRUE(isRed(middlePixel(player->currentFrame()))) << std::hex << middlePixel(player->currentFrame());
    EXPECT_TRUE(isRed(middlePixel(view->snapshotImage()))) << "the picture is drawn in the player's view";
    // 1.3 s is well past the change of colour at 1.0 s. The clock may get there before the decoder
    // does, which is why the blue picture is then waited for separately.
    ASSERT_TRUE(advanceUntil([&] { return player->currentPlaybackTime() >= 1.3; }));
    EXPECT_TRUE(runUntil([&] { return isBlue(middlePixel(player->currentFrame())); }))
        << "the second half of the clip is blue";
    EXPECT_TRUE(advanceUntil([&] { return finishes() > 0; }));
    // The exact order of a whole playback: the facts about the movie, the load state, playing (1),
    // stopped (0), and last the finish with reason 0, the end of the movie.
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
    // A slow machine may stall the decoding: the load state then says so, and again when it goes on.
    std::vector<std::string> steady;
    bool loadStateSeen = false;
    for (auto& s : seen) {
        // Drops just the repeats of the load state. Any other notification that is doubled, extra
        // or out of order still makes the comparison fail.
        if (s == MPMoviePlayerLoadStateDidChangeNotification) {
            if (loadStateSeen) continue;
            loadStateSeen = true;
        }
        steady.push_back(s);
    }
    EXPECT_EQ(steady, expected);
    EXPECT_NEAR(player->currentPlaybackTime(), player->duration(), 1e-9);
    EXPECT_NEAR(sound->toneFrequency(), 440, 15);
    EXPECT_GT(sound->soundingSeconds(), 1.2) << "the tone plays through";
}

TEST_F(MoviePlayerTest, InitialTimeSeekPauseAndTheDoneControl) {
    auto player = MoviePlayerController::create(movie);
    player->setInitialPlaybackTime(1.5);
    player->setControlStyle(MPMovieControlStyleFullscreen);
    player->view()->setFrame(Rect{0, 0, 320, 240});
    player->play();
    ASSERT_TRUE(runUntil([&] { return player->playbackState() == MPMoviePlaybackStatePlaying; }));
    // Exact, because runUntil doesn't move the playback clock: the movie is playing but still
    // stands at its initial time.
    EXPECT_EQ(player->currentPlaybackTime(), 1.5);
    ASSERT_TRUE(runUntil([&] { return player->currentFrame() != nullptr; }));
    EXPECT_TRUE(isBlue(middlePixel(player->currentFrame()))) << "the first picture is the one at 1.5 s";

    player->pause();
    player->setCurrentPlaybackTime(0.45);  // between key frames: decoded forward from the one at 0
    EXPECT_NEAR(player->currentPlaybackTime(), 0.45, 1e-9);
    EXPECT_TRUE(runUntil([&] { return isRed(middlePixel(player->currentFrame())); }));
    // Longer than the whole 2 s clip, so a player that ignored the pause would have finished by
    // now.
    advance(5.0);
    EXPECT_NEAR(player->currentPlaybackTime(), 0.45, 1e-9) << "a paused player stays where it was";
    EXPECT_EQ(finishes(), 0);
    player->play();
    EXPECT_TRUE(advanceUntil([&] { return player->currentPlaybackTime() >= 0.7; }));

    auto controls = player->controlsView();
    ASSERT_NE(controls, nullptr);
    EXPECT_TRUE(controls->barsShown());
    controls->doneButton()->sendActionsForControlEvents(ControlEventTouchUpInside);
    // The finish must be the last entry, with reason 2 for an exit by the user.
    EXPECT_EQ(seen.back(), std::string(MPMoviePlayerPlaybackDidFinishNotification) + ":2");
    EXPECT_EQ(player->playbackState(), MPMoviePlaybackStateStopped);
    advanceUntil([] { return false; }, 1.0);  // playing on would reach the end: nothing more may come
    EXPECT_EQ(finishes(), 1);
    player->setFullscreen(true, true);
    EXPECT_TRUE(player->isFullscreen());
    // Searches the whole log, so it doesn't matter whether other notifications follow this one.
    EXPECT_NE(std::find(seen.begin(), seen.end(), MPMoviePlayerDidEnterFullscreenNotification), seen.end());
}

TEST_F(MoviePlayerTest, AStoppedPlayerReadsTheBeginningAndPlaysFromThere) {
    auto player = MoviePlayerController::create(movie);
    player->play();
    ASSERT_TRUE(advanceUntil([&] { return player->currentPlaybackTime() >= 1.3; })) << player->errorText();
    ASSERT_TRUE(runUntil([&] { return isBlue(middlePixel(player->currentFrame())); }));
    player->stop();
    EXPECT_EQ(player->playbackState(), MPMoviePlaybackStateStopped);
    EXPECT_EQ(player->currentPlaybackTime(), 0);
    advance(1.0);
    EXPECT_EQ(player->currentPlaybackTime(), 0) << "a stopped player stays at the beginning";
    // stop() by itself reports no finish, unlike the Done button or the end of the movie.
    EXPECT_EQ(finishes(), 0);

    player->play();
    // Checked without waiting: the movie is already loaded, so play() must take effect at once.
    EXPECT_EQ(player->playbackState(), MPMoviePlaybackStatePlaying);
    EXPECT_LT(player->currentPlaybackTime(), 0.05);
    // Waits, since the blue picture from before the stop may remain until the first one is decoded
    // again.
    EXPECT_TRUE(runUntil([&] { return isRed(middlePixel(player->currentFrame())); }))
        << "playing again starts from the first picture";
    EXPECT_TRUE(advanceUntil([&] { return finishes() > 0; })) << "and plays to the end";
}

TEST_F(MoviePlayerTest, PlaysAFileAndAnHLSListServedOverLoopbackHTTP) {
    auto server = HTTPServer::create();
    server->setDocumentRoot(folder.string());
    ASSERT_TRUE(server->start());
    // The same clip as one file and as a segmented list; both must behave alike.
    for (const char* path : {"/clip.mp4", "/hls/index.m3u8"}) {
        SCOPED_TRACE(path);
        // The observer logs for the whole test, so the first player's entries must go before the
        // second is checked.
        seen.clear();
        auto player = MoviePlayerController::create(httpAddress(server, path));
        player->prepareToPlay();
        // A finish also ends the wait, so a load that fails shows its error text at once instead
        // of using up the time limit.
        ASSERT_TRUE(runUntil([&] { return player->isPreparedToPlay() || finishes(); }, 20)) << "loads";
        ASSERT_TRUE(player->isPreparedToPlay()) << player->errorText();
        EXPECT_NEAR(player->duration(), 2.0, 0.15);
        EXPECT_EQ(player->playbackState(), MPMoviePlaybackStatePlaying) << "plays by itself once loaded";
        EXPECT_EQ(player->movieSourceType(), MPMovieSourceTypeStreaming);
        ASSERT_TRUE(runUntil([&] { return player->currentFrame() != nullptr; }));
        EXPECT_TRUE(isRed(middlePixel(player->currentFrame())));
        EXPECT_TRUE(advanceUntil([&] { return finishes() > 0; }));
        EXPECT_EQ(seen.back(), std::string(MPMoviePlayerPlaybackDidFinishNotification) + ":0");
        EXPECT_TRUE(isBlue(middlePixel(player->currentFrame())));
    }
    // The sink has kept the sound of both players, so one measurement covers the file and the
    // list.
    EXPECT_NEAR(sound->toneFrequency(), 440, 15);
    server->stop();
}

// A player stopped and dropped at once, at any moment of loading an HLS list: closing must not crash the
// list's download threads, and must free the player's downloads.
TEST_F(MoviePlayerTest, AnHLSListStoppedAndClosedAtAnyMomentTearsDownCleanly) {
    // A point at which to tear the player down. `advanceClock` is set where the condition depends
    // on playback time, which would stand still under runUntil.
    struct Moment {
        const char* name;
        std::function<bool(MoviePlayerController&)> reached;
        bool advanceClock;
    };
    const Moment moments[] = {
        {"while loading", [](MoviePlayerController&) { return true; }, false},
        {"once loaded", [](MoviePlayerController& p) { return p.isPreparedToPlay(); }, false},
        {"at the first picture", [](MoviePlayerController& p) { return p.currentFrame() != nullptr; }, false},
        {"playing on", [](MoviePlayerController& p) { return p.currentPlaybackTime() > 0.6; }, true},
    };
    // One server for all: a closed player lets go of its connections, or the server would soon turn the
    // address away for holding too many.
    auto server = HTTPServer::create();
    server->setDocumentRoot(folder.string());
    ASSERT_TRUE(server->start());
    // 20 rounds of 4 moments make 80 players on one server; the repeats vary the timing between
    // the threads.
    for (int round = 0; round < 20; ++round) {
        for (const Moment& moment : moments) {
            SCOPED_TRACE(std::string(moment.name) + ", round " + std::to_string(round));
            auto player = MoviePlayerController::create(httpAddress(server, "/hls/index.m3u8"));
            player->play();
            auto reached = [&] { return moment.reached(*player); };
            ASSERT_TRUE(moment.advanceClock ? advanceUntil(reached) : runUntil(reached)) << player->errorText();
            player->stop();
            // Lets go of the test's only reference right after stop(), with no wait between, so
            // that teardown meets downloads still under way.
            player.reset();
        }
    }
    // The server and the media framework still serve a new player.
    auto player = MoviePlayerController::create(httpAddress(server, "/hls/index.m3u8"));
    player->play();
    EXPECT_TRUE(runUntil([&] { return player->currentFrame() != nullptr; })) << player->errorText();
    server->stop();
}

// A longer list played for a while, then left by "Done": the player screen goes away once its closing
// animation has run, stopping its player as it goes, while the list's downloads run on. Taking the
// player down then must not crash the HTTP source's threads.
TEST_F(MoviePlayerTest, AnHLSListLeftByDoneWhilePlayingTearsDownCleanly) {
    // 12 s in 2 s segments is far longer than the 5 s played at most, so Done is always pressed in
    // the middle of the movie.
    ASSERT_TRUE(mediatest::makeMovieHLS((folder / "long").string(), 12));
    auto server = HTTPServer::create();
    server->setDocumentRoot(folder.string());
    ASSERT_TRUE(server->start());
    for (int round = 0; round < 12; ++round) {
        for (double playedFor : {0.5, 2.5, 5.0}) {
            for (double closingFor : {0.0, 0.05, 0.4}) {
                SCOPED_TRACE("round " + std::to_string(round) + ", played " + std::to_string(playedFor) +
                             " s, closed after " + std::to_string(closingFor) + " s");
                seen.clear();
                auto player = MoviePlayerController::create(httpAddress(server, "/long/list.m3u8"));
                player->setControlStyle(MPMovieControlStyleFullscreen);
                player->view()->setFrame(Rect{0, 0, 320, 240});
                player->play();
                ASSERT_TRUE(advanceUntil([&] { return player->currentPlaybackTime() >= playedFor; }))
                    << player->errorText();
                player->controlsView()->doneButton()->sendActionsForControlEvents(ControlEventTouchUpInside);
                ASSERT_EQ(seen.back(), std::string(MPMoviePlayerPlaybackDidFinishNotification) + ":2");
                // The condition is never true, so this just lets `closingFor` seconds pass, as the
                // closing animation would, while the downloads go on.
                runUntil([] { return false; }, closingFor);
                player->stop();
                player.reset();
            }
        }
    }
    server->stop();
}

TEST_F(MoviePlayerTest, UnplayableContentFinishesWithAnErrorAndItsReason) {
    // Two ways to fail: a file that doesn't exist, and one that exists but holds only text.
    for (std::string address : {home() + "/nothing.mp4", (folder / "fake.mp4").string()}) {
        SCOPED_TRACE(address);
        seen.clear();
        auto player = MoviePlayerController::create(address);
        player->play();
        EXPECT_TRUE(runUntil([&] { return finishes() > 0; }));
        // Compares the whole log: a failed load reports the finish with reason 1 and nothing else,
        // neither facts about the movie nor a change of state.
        EXPECT_EQ(seen, std::vector<std::string>{std::string(MPMoviePlayerPlaybackDidFinishNotification) + ":1"});
        EXPECT_EQ(lastInfo[MPMoviePlayerPlaybackDidFinishReasonUserInfoKey].intValue(),
                  MPMovieFinishReasonPlaybackError);
        EXPECT_FALSE(lastInfo["error"].stringValue().empty());
        EXPECT_EQ(player->loadState(), MPMovieLoadStateUnknown);
        player->play();  // a failed player stays stopped
        EXPECT_EQ(player->playbackState(), MPMoviePlaybackStateStopped);
    }
}

TEST_F(MoviePlayerTest, AssetPlayerDecodesIntoItsLayerSeeksObservesAndEnds) {
    auto asset = URLAsset::create(movie);
    bool keysLoaded = false;
    asset->loadValuesAsynchronouslyForKeys({"duration", "playable"}, [&] { keysLoaded = true; });
    // Read straight after the request: loading is asynchronous, and the callback comes only later,
    // during runUntil.
    EXPECT_EQ(asset->statusOfValueForKey("duration"), AVKeyValueStatusLoading);
    EXPECT_TRUE(runUntil([&] { return keysLoaded; }));
    EXPECT_EQ(asset->statusOfValueForKey("duration"), AVKeyValueStatusLoaded);
    EXPECT_EQ(asset->statusOfValueForKey("lyrics"), AVKeyValueStatusFailed);

    auto item = PlayerItem::create(asset);
    auto player = AssetPlayer::create(item);
    auto view = PlayerView::create(Rect{0, 0, 64, 48});
    view->setPlayer(player);
    // Points into the view, so it is valid only as long as `view` lives.
    PlayerLayer* layer = &view->playerLayer();
    std::vector<std::string> changes;
    item->addObserver("status", [&] { changes.push_back("status"); });
    player->addObserver("rate", [&] { changes.push_back("rate"); });
    layer->addObserver("readyForDisplay", [&] { changes.push_back("ready"); });
    int ends = 0;
    // Registered for this item alone, so the end of another item wouldn't be counted.
    NotificationCenter::defaultCenter()->addObserver(AVPlayerItemDidPlayToEndTimeNotification, item.get(),
                                                     [&](const Notification&) { ++ends; });
    EXPECT_TRUE(runUntil([&] { return item->status() != AVPlayerItemStatusUnknown; }));
    ASSERT_EQ(item->status(), AVPlayerItemStatusReadyToPlay);
    EXPECT_NEAR(item->duration(), 2.0, 0.1);
    ASSERT_EQ(item->loadedTimeRanges().size(), 1u);
    EXPECT_EQ(item->loadedTimeRanges()[0].duration, item->duration()) << "a local file is there whole";
    EXPECT_TRUE(runUntil([&] { return layer->isReadyForDisplay(); })) << "the first picture shows unplayed";
    EXPECT_TRUE(isRed(middlePixel(layer->contents())));
    EXPECT_TRUE(isRed(middlePixel(view->snapshotImage())));

    std::vector<double> ticks;
    auto observer = player->addPeriodicTimeObserverForInterval(0.25, [&](double t) { ticks.push_back(t); });
    player->play();
    // Drops any tick reported when playback started, so that the two steps of 0.25 s below must
    // give exactly two.
    ticks.clear();
    advance(0.25);
    advance(0.25);
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_NEAR(ticks[1], 0.5, 0.3) << "the time follows the clock (waiting only for decoding)";
    std::vector<int> seeks;
    player->seekToTime(1.0, 2.0, 2.0, [&](bool done) { seeks.push_back(done ? 1 : 0); });
    // Replaces the seek still under way. The first one's callback gets false and adds 0, then this
    // one's gets true and adds 2, hence {0, 2}.
    player->seekToTime(1.5, [&](bool done) { seeks.push_back(done ? 2 : 0); });
    EXPECT_TRUE(runUntil([&] { return seeks.size() == 2; }));
    EXPECT_EQ(seeks, (std::vector<int>{0, 2}));
    EXPECT_NEAR(player->currentTime(), 1.5, 1e-9);
    EXPECT_TRUE(runUntil([&] { return isBlue(middlePixel(layer->contents())); })) << "the seek landed";
    player->removeTimeObserver(observer);
    EXPECT_TRUE(advanceUntil([&] { return ends == 1; }));
    EXPECT_EQ(player->rate(), 0);
    EXPECT_NEAR(player->currentTime(), item->duration(), 1e-9);
    // One rate change comes from play() and one from reaching the end; the two seeks add none.
    EXPECT_EQ(changes, (std::vector<std::string>{"status", "ready", "rate", "rate"}));
    EXPECT_NEAR(sound->toneFrequency(), 440, 15);
    // An unknown mode must leave the layer at aspect fit, and not fail or clear the setting.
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
    // An item that failed to load has no known length, which is reported as NaN; NaN equals
    // nothing, itself included, so it needs isnan.
    EXPECT_TRUE(std::isnan(broken->currentItem()->duration()));
}

}  // namespace

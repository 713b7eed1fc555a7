// Local media played through the function interface: pictures and sound against ffmpeg's decoding, the
// client events per kind of media, load errors, seeks and audio track switches.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

#include "PlaybackHarness.h"
#include "playercore/Core/AudioRenderer.h"
#include "playercore/Core/PlayerGraphManager.h"
#include "playercore/Core/VexoPlayer.h"

namespace playback_test {
namespace {

const char* const kVideo = "-f lavfi -i testsrc=size=96x64:rate=25:duration=2 ";
const char* const kH264 = "-c:v libx264 -preset veryfast -pix_fmt yuv420p ";

class LocalPlaybackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = new FixtureFolder();
        const std::string sine = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 ";
        s_av = s_folder->Make("av.mp4", std::string(kVideo) + sine + kH264 + "-c:a aac -ac 2 -b:a 64k -shortest");
        s_videoOnly = s_folder->Make("video.mp4", std::string(kVideo) + kH264);
        s_audioOnly = s_folder->Make("audio.m4a", sine + "-c:a aac -b:a 48k");
        s_tracks = s_folder->Make(
            "tracks.mkv", std::string("-f lavfi -i testsrc=size=64x48:rate=10:duration=12 ") +
                              "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=12 "
                              "-f lavfi -i sine=frequency=1000:sample_rate=22050:duration=12 "
                              "-f lavfi -i sine=frequency=1760:sample_rate=22050:duration=12 "
                              "-map 0 -map 1 -map 2 -map 3 -c:v libx264 -preset ultrafast -pix_fmt yuv420p "
                              "-c:a pcm_s16le");
        s_long = s_folder->Make("long.mp4", "-f lavfi -i testsrc=size=32x32:rate=10:duration=60 "
                                            "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 50 -b:v 20k");
        s_oneKeyFrame = s_folder->Make("onekey.mp4", "-f lavfi -i testsrc=size=32x32:rate=10:duration=20 "
                                                     "-c:v libx264 -preset ultrafast -pix_fmt yuv420p "
                                                     "-x264-params keyint=1000:scenecut=0 -b:v 20k");
        s_avi = s_folder->Make("plain.avi", "-f lavfi -i testsrc=size=32x32:rate=10:duration=1 -c:v mpeg4");
        // An AVI whose video carries a four-character code no decoder knows.
        std::vector<uint8_t> avi = ReadFile(s_avi);
        for (size_t i = 0; i + 4 <= avi.size(); ++i) {
            if (std::memcmp(&avi[i], "FMP4", 4) == 0) std::memcpy(&avi[i], "QQQQ", 4);
        }
        s_unknown = s_folder->Path("unknown.avi");
        std::ofstream(s_unknown, std::ios::binary).write(reinterpret_cast<const char*>(avi.data()),
                                                         static_cast<std::streamsize>(avi.size()));
        s_notMedia = s_folder->Path("notes.mp4");
        std::ofstream notes(s_notMedia);
        for (int i = 0; i < 200; ++i) notes << "this is a plain text line, not media\n";
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    void SetUp() override {
        for (const std::string* fixture :
             {&s_av, &s_videoOnly, &s_audioOnly, &s_tracks, &s_long, &s_oneKeyFrame, &s_avi}) {
            ASSERT_FALSE(fixture->empty()) << "ffmpeg could not make a fixture";
        }
    }

    static FixtureFolder* s_folder;
    static std::string s_av, s_videoOnly, s_audioOnly, s_tracks, s_long, s_oneKeyFrame, s_avi, s_unknown,
        s_notMedia;
};

FixtureFolder* LocalPlaybackTest::s_folder = nullptr;
std::string LocalPlaybackTest::s_av, LocalPlaybackTest::s_videoOnly, LocalPlaybackTest::s_audioOnly,
    LocalPlaybackTest::s_tracks, LocalPlaybackTest::s_long, LocalPlaybackTest::s_oneKeyFrame, LocalPlaybackTest::s_avi, LocalPlaybackTest::s_unknown,
    LocalPlaybackTest::s_notMedia;

TEST_F(LocalPlaybackTest, PicturesAndSoundMatchFfmpegDecoding) {
    PlayerHarness player;
    ASSERT_EQ(player.Created(), 0);
    ASSERT_TRUE(player.PlayToEnd(s_av));
    EXPECT_EQ(player.Pictures().Digests(), FfmpegFrameDigests(*s_folder, s_av));
    EXPECT_EQ(player.Pictures().LastPicture().pixelFormat, 0);  // planar YUV 4:2:0

    const AudioOutputFormat format = player.AudioFormat();
    EXPECT_EQ(format.sampleRate, 44100);
    EXPECT_EQ(format.channels, 2);
    std::vector<uint8_t> expected = FfmpegPcm(*s_folder, s_av, 2);
    ASSERT_GT(expected.size(), 100000u);
    // At the end less than one request of sound may stay unplayed.
    expected.resize(expected.size() - 1024 * 4);
    const std::vector<uint8_t> pulled = player.Pcm();
    EXPECT_NE(std::search(pulled.begin(), pulled.end(), expected.begin(), expected.end()), pulled.end())
        << "the decoded sound is not a contiguous part of what the output pulled";
    EXPECT_TRUE(player.CloseMedia());
}

TEST_F(LocalPlaybackTest, TransportStreamWithBPicturesShowsEveryPicture) {
    // MPEG-TS has no index: the duration scan reads the whole input and must return to the first key
    // picture, whose parameter sets the decoder needs before anything else can be shown.
    const std::string ts = s_folder->Make(
        "bframes.ts", std::string(kVideo) + "-f lavfi -i sine=frequency=440:duration=2 " + kH264 +
                          "-bf 3 -c:a aac -b:a 48k -f mpegts");
    ASSERT_FALSE(ts.empty());
    PlayerHarness player;
    ASSERT_EQ(player.Created(), 0);
    ASSERT_TRUE(player.PlayToEnd(ts));
    const std::vector<std::string> expected = FfmpegFrameDigests(*s_folder, ts);
    ASSERT_EQ(expected.size(), 50u);
    EXPECT_EQ(player.Pictures().Digests(), expected);
    EXPECT_TRUE(player.CloseMedia());
}

TEST_F(LocalPlaybackTest, EventSequencesFollowTheStreamsPresent) {
    struct Case {
        const char* name;
        const std::string* file;
        std::vector<int> sequence;
        bool pictures;
        int trackCount;
    };
    const int A = PLAYER_EVENT_CREATE_AUDIO_SERVICE, V = PLAYER_EVENT_IGNORED, Q = PLAYER_EVENT_PLATFORM_QUERY,
              L = PLAYER_EVENT_LOAD_FINISHED, T = PLAYER_EVENT_PREPARE_TEXTURE, F = PLAYER_EVENT_PLAYBACK_FINISHED,
              U = PLAYER_EVENT_UNLOAD_FINISHED;
    const Case cases[] = {
        {"audio and video", &s_av, {A, V, Q, L, T, F, U}, true, 1},
        {"video only", &s_videoOnly, {V, Q, L, T, F, U}, true, -1},
        {"audio only", &s_audioOnly, {A, Q, L, F, U}, false, 1},
        {"three audio tracks", &s_tracks, {A, V, Q, L, T, F, U}, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerHarness player;
        ASSERT_EQ(player.Created(), 0);
        ASSERT_TRUE(player.Load(*c.file));
        int tracks = -1;
        VexoPlayerGetParameter(PLAYER_PARAM_AUDIO_TRACK_COUNT, &tracks);
        EXPECT_EQ(tracks, c.trackCount);
        ASSERT_TRUE(player.WaitFor(PLAYER_EVENT_PLAYBACK_FINISHED));
        ASSERT_TRUE(player.CloseMedia());
        std::vector<int> sequence = player.Sequence();
        // The decoder fixes the picture size on its own thread, before or after the load is reported.
        auto texture = std::find(sequence.begin(), sequence.end(), T);
        auto loaded = std::find(sequence.begin(), sequence.end(), L);
        if (texture != sequence.end() && loaded != sequence.end() && texture < loaded) std::iter_swap(texture, loaded);
        EXPECT_EQ(sequence, c.sequence);
        EXPECT_EQ(player.CountOf(F), 1);
        EXPECT_EQ(player.CountOf(PLAYER_EVENT_RENDER_FRAME) > 0, c.pictures);
        EXPECT_EQ(player.CountOf(PLAYER_EVENT_ERROR), 0);
    }
}

TEST_F(LocalPlaybackTest, LoadErrorsAreReportedWithTheirCodes) {
    const struct {
        const char* name;
        std::string file;
        int code;
    } cases[] = {
        {"missing file", s_folder->Path("missing.mp4"), -4},
        {"a folder", s_folder->Path(""), -4},
        {"text that is not media", s_notMedia, -5},
        {"a codec no decoder knows", s_unknown, -6},
    };
    PlayerHarness player;
    ASSERT_EQ(player.Created(), 0);
    int errors = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(VexoPlayerOpen(c.file.c_str(), 0, 0), 0);
        ASSERT_TRUE(player.WaitFor(PLAYER_EVENT_ERROR, ++errors));
        EXPECT_EQ(static_cast<int>(player.LastData(PLAYER_EVENT_ERROR)), c.code);
        EXPECT_EQ(player.CountOf(PLAYER_EVENT_LOAD_FINISHED), 0);
        ASSERT_TRUE(player.CloseMedia());
    }
    // The same player then loads and plays a good file.
    ASSERT_TRUE(player.PlayToEnd(s_avi));
    EXPECT_EQ(player.Pictures().Digests(), FfmpegFrameDigests(*s_folder, s_avi));
}

TEST_F(LocalPlaybackTest, SeekAndOpenAtAPositionLandOnTheTarget) {
    // Key frames every 5 s, and a single key frame at the start: what lies between the key frame and the
    // target is decoded, not shown, and the first picture shown is the target's.
    struct Case {
        const std::string* file;
        double duration, seekTo, openAt;
    };
    const Case cases[] = {{&s_long, 60, 34.0, 12.5}, {&s_oneKeyFrame, 20, 15.0, 7.3}};
    const double timeBase = 1.0 / 10240;  // the mp4 muxer's time base at 10 frames per second
    const double frame = 0.1;
    for (const auto& c : cases) {
        SCOPED_TRACE(*c.file);
        PlayerHarness player;
        ASSERT_EQ(player.Created(), 0);
        ASSERT_TRUE(player.Load(*c.file, false));
        double duration = 0;
        VexoPlayerGetParameter(PLAYER_PARAM_DURATION, &duration);
        EXPECT_NEAR(duration, c.duration, 0.5);
        ASSERT_TRUE(player.Pictures().WaitForCount(1, PlayerHarness::kWaitMs));
        auto firstShownAfter = [&](size_t before) {
            EXPECT_TRUE(player.Pictures().WaitForCount(before + 1, PlayerHarness::kWaitMs));
            const std::vector<int64_t> shown = player.Pictures().TimeStamps();
            return shown.size() > before ? static_cast<double>(shown[before]) * timeBase : -1.0;
        };

        const size_t before = player.Pictures().Count();
        ASSERT_EQ(VexoPlayerSeek(c.seekTo), 0);
        double position = 0;
        VexoPlayerGetParameter(PLAYER_PARAM_CURRENT_TIME, &position);
        EXPECT_NEAR(position, c.seekTo, 0.01);
        const double shown = firstShownAfter(before);
        EXPECT_GE(shown, c.seekTo - 1e-6);
        EXPECT_LT(shown, c.seekTo + frame);
        // Playing on, the time never goes back before the target.
        VexoPlayerPlay();
        ASSERT_TRUE(player.Pictures().WaitForCount(before + 5, PlayerHarness::kWaitMs));
        VexoPlayerGetParameter(PLAYER_PARAM_CURRENT_TIME, &position);
        EXPECT_GE(position, c.seekTo - 1e-6);
        ASSERT_TRUE(player.CloseMedia());

        // Opening at a position lands the same way.
        player.Pictures().Clear();
        ASSERT_EQ(VexoPlayerOpen(c.file->c_str(), c.openAt, 0), 0);
        ASSERT_TRUE(player.WaitFor(PLAYER_EVENT_LOAD_FINISHED, 2));
        const double opened = firstShownAfter(0);
        EXPECT_GE(opened, c.openAt - 1e-6);
        EXPECT_LT(opened, c.openAt + frame);
        VexoPlayerPlay();
        ASSERT_TRUE(player.WaitFor(PLAYER_EVENT_PLAYBACK_FINISHED));
        EXPECT_EQ(player.CountOf(PLAYER_EVENT_PLAYBACK_FINISHED), 1);
        EXPECT_TRUE(player.CloseMedia());
    }
}

TEST_F(LocalPlaybackTest, PauseHoldsThePictureAndCloseThenReopenPlaysAgain) {
    PlayerHarness player;
    ASSERT_EQ(player.Created(), 0);
    ASSERT_TRUE(player.Load(s_videoOnly));
    ASSERT_TRUE(player.Pictures().WaitForCount(5, PlayerHarness::kWaitMs));
    ASSERT_EQ(VexoPlayerPause(), 0);
    int state = 0;
    VexoPlayerGetParameter(PLAYER_PARAM_STATE, &state);
    EXPECT_TRUE(state & PLAYER_STATE_PAUSED);
    ASSERT_TRUE(player.CloseMedia());
    VexoPlayerGetParameter(PLAYER_PARAM_STATE, &state);
    EXPECT_EQ(state, PLAYER_STATE_CLOSED);

    // Renderers that do not follow the clock may present the whole clip before the pause lands, so the
    // first playback may have finished already; the reopened one finishes exactly once more.
    const int finishedBefore = player.CountOf(PLAYER_EVENT_PLAYBACK_FINISHED);
    EXPECT_LE(finishedBefore, 1);
    player.Pictures().Clear();
    ASSERT_TRUE(player.Load(s_videoOnly));
    ASSERT_TRUE(player.WaitFor(PLAYER_EVENT_PLAYBACK_FINISHED, finishedBefore + 1));
    EXPECT_EQ(player.Pictures().Digests(), FfmpegFrameDigests(*s_folder, s_videoOnly));
    EXPECT_TRUE(player.CloseMedia());
    // Counted after the close, which has ended the renderer threads: no late second finish slips by.
    EXPECT_EQ(player.CountOf(PLAYER_EVENT_PLAYBACK_FINISHED), finishedBefore + 1);
}

TEST_F(LocalPlaybackTest, SwitchingTheAudioTrackChangesTheFrequency) {
    PlayerHarness player;
    ASSERT_EQ(player.Created(), 0);
    ASSERT_TRUE(player.Load(s_tracks));
    int current = -1;
    VexoPlayerGetParameter(PLAYER_PARAM_CURRENT_AUDIO_TRACK, &current);
    EXPECT_EQ(current, 2);  // the last track plays first
    const AudioOutputFormat format = player.AudioFormat();
    ASSERT_EQ(format.channels, 1);
    const size_t frame = 2;
    const size_t second = static_cast<size_t>(format.sampleRate) * frame;
    auto waitForSound = [&](size_t from, size_t bytes) {
        for (int i = 0; i < PlayerHarness::kWaitMs && !player.HasSound(from, bytes); ++i) usleep(1000);
        return player.HasSound(from, bytes);
    };
    // The output pulls silence until playback starts: a second of the first track's sound is heard first.
    ASSERT_TRUE(waitForSound(0, second));
    const size_t switchedAt = player.PcmSize();
    // A failed switch leaves playback paused; the switch that follows resumes it.
    EXPECT_EQ(VexoPlayerSwitchAudioTrack(3), -1);  // equal to the track count
    ASSERT_EQ(VexoPlayerSwitchAudioTrack(0), 0);
    EXPECT_EQ(player.CountOf(PLAYER_EVENT_SWITCH_AUDIO_TRACK), 1);
    VexoPlayerGetParameter(PLAYER_PARAM_CURRENT_AUDIO_TRACK, &current);
    EXPECT_EQ(current, 0);
    // A switch pauses playback, so how much silence the output pulls before the new track depends on
    // the machine: the new track is measured from its first sound after the switch was reported.
    const size_t mark = player.SwitchMark();
    ASSERT_NE(mark, std::string::npos);
    ASSERT_GE(mark, switchedAt);
    ASSERT_TRUE(waitForSound(mark, second + 8192 * frame));
    const std::vector<uint8_t> pcm = player.Pcm();
    const size_t resumed = player.FirstSound(mark) / frame;
    const double before = SineFrequency(pcm, switchedAt / frame - 4096, 4096, 1, format.sampleRate);
    const double first = SineFrequency(pcm, resumed, 4096, 1, format.sampleRate);
    const double after = SineFrequency(pcm, resumed + second / frame, 8192, 1, format.sampleRate);
    EXPECT_NEAR(before, 1760, 60);
    EXPECT_NEAR(first, 440, 30);  // nothing of the old track is heard after the switch
    EXPECT_NEAR(after, 440, 30);
    ASSERT_TRUE(player.WaitFor(PLAYER_EVENT_PLAYBACK_FINISHED));
    EXPECT_TRUE(player.CloseMedia());
}

TEST(HeavyStreamRuleTest, FollowsTheDeviceClassTable) {
    const struct {
        int deviceClass, width, height, bitRate, heavy;
    } cases[] = {
        {2, 1, 1, 1, 1},           {2, 0, 720, 5000000, 0},      {3, 640, 540, 1000000, 0},
        {3, 640, 540, 1000001, 1}, {3, 641, 540, 1000000, 1},    {4, 500, 1000, 1000000, 0},
        {5, 1280, 720, 1200000, 1},{7, 1280, 720, 900000, 0},    {8, 1280, 720, 1100000, 1},
        {11, 1280, 720, 2000000, 0}, {11, 1281, 720, 2000000, 1}, {6, 1920, 1080, 9000000, 0},
        {0, 1920, 1080, 9000000, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HeavyStreamRule(c.deviceClass, c.width, c.height, c.bitRate), c.heavy)
            << c.deviceClass << " " << c.width << "x" << c.height << " " << c.bitRate;
    }
}

// The audio output tells the player its latency through audio service command 3, so that sound leaves it
// that much ahead of the clock; the other commands leave the latency alone.
TEST_F(LocalPlaybackTest, AudioServiceCommandThreeHandsTheOutputLatencyToTheAudioRenderer) {
    PlayerHarness player;
    ASSERT_EQ(player.Created(), 0);
    auto* renderer =
        dynamic_cast<CAudioRenderer*>(VexoPlayerInstance()->GraphManager()->FindNode(CLSID_AudioRenderer));
    ASSERT_NE(renderer, nullptr);
    const struct {
        int command;
        int value;
        int latency;
    } steps[] = {{3, 250, 250}, {1, 400, 250}, {4, 400, 250}, {3, 0, 0}};
    for (const auto& step : steps) {
        EXPECT_EQ(VexoPlayerAudioService(step.command, step.value, 0, 0, nullptr), 0);
        EXPECT_EQ(renderer->OutputLatency(), step.latency) << "command " << step.command;
    }
}

TEST_F(LocalPlaybackTest, SwitchingTheAudioTrackWithNoMediaLoadedFailsAtOnce) {
    PlayerHarness player;
    ASSERT_EQ(player.Created(), 0);
    // Run aside: a switch that waits for a reading thread that never ran would hold the test for good.
    auto answer = std::make_shared<std::promise<int>>();
    std::future<int> result = answer->get_future();
    std::thread([answer] { answer->set_value(VexoPlayerSwitchAudioTrack(0)); }).detach();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(result.get(), -1);
}

}  // namespace
}  // namespace playback_test

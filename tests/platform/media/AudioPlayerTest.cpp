/*
 * Checks reading of audio file tags, playback on the test clock, and the level and outcome of what
 * is played. The fixture has ffmpeg make two songs once for the suite, one with tags and one
 * without, and each test then opens them or files of its own. Player tests create a player, attach
 * a delegate that logs events where order matters, move time with advance() and compare position
 * and events. Where the sound itself counts, a WAV sink is set as the default before the player is
 * created, and the file is read after playing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/media/AudioFile.h"
#include "platform/media/AudioOutputUnit.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/AudioSession.h"
#include "tests/platform/media/MediaFixtures.h"
#include "tests/support/KesuTest.h"

using namespace platform;

namespace {

// Tagged and untagged MP3 files, made once for the suite.
class AudioFileTest : public KesuTest {
protected:
    static void SetUpTestSuite() {
        // The process id keeps test runs that go on at the same time out of each other's files.
        folder = std::filesystem::temp_directory_path() / ("kesu-audio-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        // The space in the name makes the tests cover paths that need quoting in a shell and would
        // be escaped in a strict URL.
        tagged = (folder / "song one.mp3").string();
        plain = (folder / "plain.mp3").string();
        // The second song is written only if the first succeeded. Dropping the metadata and asking
        // for bit-exact output keeps tags of ffmpeg's own out of the plain file.
        made =
            mediatest::makeSong(tagged, 2.0,
                                "-metadata artist='周杰伦' -metadata title='晴天' -metadata album='叶惠美' "
                                "-metadata date=2003 -metadata track=3") &&
            mediatest::makeSong(plain, 2.0, "-map_metadata -1 -fflags +bitexact");
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder); }
    // A failed assertion here makes gtest skip the test body, so a machine without a working
    // ffmpeg gets one clear message per test.
    void SetUp() override {
        KesuTest::SetUp();
        ASSERT_TRUE(made) << "ffmpeg could not make the fixtures";
    }
    static inline std::filesystem::path folder;
    static inline std::string tagged, plain;
    static inline bool made = false;
};

TEST_F(AudioFileTest, InformationDictionaryCarriesTheTagsAFileHas) {
    std::string error;
    // Passed as a file URL with the space left unescaped; the untagged song below goes in as a
    // bare path. Both forms have to work.
    auto info = AudioFile::infoDictionary("file://" + tagged, &error);
    ASSERT_TRUE(info) << error;
    EXPECT_EQ((*info)[kAFInfoDictionary_Artist].stringValue(), "周杰伦");
    EXPECT_EQ((*info)[kAFInfoDictionary_Title].stringValue(), "晴天");
    EXPECT_EQ((*info)[kAFInfoDictionary_Album].stringValue(), "叶惠美");
    EXPECT_EQ((*info)[kAFInfoDictionary_Year].stringValue(), "2003");
    EXPECT_EQ((*info)[kAFInfoDictionary_TrackNumber].stringValue(), "3");
    // The duration is a string like the other values. The tolerance covers MP3's fixed-size frames
    // and encoder padding, which make a file slightly longer than its source.
    EXPECT_NEAR(std::stod((*info)[kAFInfoDictionary_ApproximateDurationInSeconds].stringValue()), 2.0, 0.2);

    // Without tags the keys are absent, so callers fall back to the file name.
    auto bare = AudioFile::infoDictionary(plain, &error);
    ASSERT_TRUE(bare) << error;
    EXPECT_EQ(bare->find(kAFInfoDictionary_Artist), nullptr);
    EXPECT_EQ(bare->find(kAFInfoDictionary_Title), nullptr);

    std::ofstream(home() + "/notes.txt") << "not audio at all";
    for (const std::string& bad : {home() + "/missing.mp3", home() + "/notes.txt",
                                   std::string("http://127.0.0.1:1/a.mp3"), std::string()}) {
        // Emptied on each pass, so that a message left by the previous file cannot satisfy the
        // check below.
        error.clear();
        EXPECT_FALSE(AudioFile::infoDictionary(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

// Turns the delegate calls into strings in order of arrival, so a test can compare a whole
// sequence at once. The flags of an ended interruption become part of the string, as in "end:1".
struct PlayerEvents : AudioPlayerDelegate {
    std::vector<std::string> events;
    void audioPlayerDidFinishPlaying(AudioPlayer&, bool ok) override {
        events.push_back(ok ? "finished" : "failed");
    }
    void audioPlayerBeginInterruption(AudioPlayer&) override { events.push_back("begin"); }
    void audioPlayerEndInterruption(AudioPlayer&, unsigned flags) override {
        events.push_back("end:" + std::to_string(flags));
    }
};

// Follows one player through play, interruption, seek, natural end and stop. The position must
// move with the clock while playing and stay put otherwise.
TEST_F(AudioFileTest, PlayerAdvancesOnTheClockPausesForInterruptionsAndRewindsAtTheEnd) {
    std::string error;
    auto player = AudioPlayer::create(tagged, &error);
    ASSERT_TRUE(player) << error;
    auto events = std::make_shared<PlayerEvents>();
    player->setDelegate(events);
    EXPECT_NEAR(player->duration(), 2.0, 0.2);
    EXPECT_EQ(player->numberOfChannels(), 1);
    EXPECT_FALSE(player->isPlaying());

    ASSERT_TRUE(player->play());
    advance(0.5);
    EXPECT_NEAR(player->currentTime(), 0.5, 1e-6);
    player->setVolume(3.0f);
    // Volumes above 1 are clamped, not refused.
    EXPECT_EQ(player->volume(), 1.0f);

    // A call comes in: the player pauses where it was; after the call it waits to be played again.
    AudioSession::sharedInstance()->beginInterruption();
    // Moves no time, but lets work the interruption has queued run before the checks.
    advance(0);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(player->play()) << "no playing while the session is interrupted";
    // Longer than the whole song: had the player kept running, it would have reached the end and
    // rewound.
    advance(5.0);
    EXPECT_NEAR(player->currentTime(), 0.5, 1e-6);
    AudioSession::sharedInstance()->endInterruption();
    advance(0);
    EXPECT_EQ(events->events, (std::vector<std::string>{"begin", "end:1"}));
    ASSERT_TRUE(player->play());

    // A seek during play moves the position at once and playing goes on from there: 1.5 + 0.25 =
    // 1.75. The next full second then passes the end at about 2.0.
    player->setCurrentTime(1.5);
    advance(0.25);
    EXPECT_NEAR(player->currentTime(), 1.75, 1e-6);
    advance(1.0);
    EXPECT_FALSE(player->isPlaying());
    // Reaching the end rewinds to the start, so the play() below begins at 0 and stands at 0.3
    // after 0.3 s.
    EXPECT_EQ(player->currentTime(), 0);
    EXPECT_EQ(events->events.back(), "finished");

    // Stopped players keep their place and finish nothing.
    ASSERT_TRUE(player->play());
    advance(0.3);
    player->stop();
    advance(5.0);
    EXPECT_NEAR(player->currentTime(), 0.3, 1e-6);
    // Still "begin", "end:1" and "finished": stop() adds no event, even after more time than the
    // song had left.
    EXPECT_EQ(events->events.size(), 3u);
}

// What the speakers get at half volume: a mono song plays on both channels at the level a stereo song of
// the same loudness plays each of its own.
TEST_F(AudioFileTest, MonoAndStereoSongsPlayAtTheLevelOfTheVolume) {
    // The stereo variant copies the one source channel to both sides, so both songs carry the same
    // signal and must come out equally loud.
    struct Case {
        const char* name;
        const char* channels;
    } cases[] = {{"mono", "-ac 1"}, {"stereo", "-af 'pan=stereo|c0=c0|c1=c0'"}};
    // ffmpeg's sine source is at an eighth of full scale.
    constexpr double kSourcePeak = 32768.0 / 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string song = (folder / (std::string(c.name) + ".wav")).string();
        ASSERT_EQ(std::system(
                      ("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=441:sample_rate=44100 "
                       "-t 1 -c:a pcm_s16le " +
                       std::string(c.channels) + " '" + song + "'")
                          .c_str()),
                  0);
        const std::string wav = home() + "/" + c.name + "-heard.wav";
        // Set before the player is created, since units take the default sink when they are made.
        AudioOutputUnit::setDefaultSink(std::make_shared<WAVFileSink>(wav));
        std::string error;
        auto player = AudioPlayer::create(song, &error);
        ASSERT_TRUE(player) << error;
        player->setVolume(0.5f);
        ASSERT_TRUE(player->play());
        advance(0.5);
        // Waits for more than 8 slices of 1024 stereo frames, about 0.19 s of sound; the 0.5 s
        // advanced is worth more than that. Enough periods of the 441 Hz tone are then in the file
        // to show its peak.
        ASSERT_TRUE(runUntil([&] { return std::filesystem::file_size(wav) > 44 + 8 * 1024 * 4; }));
        player->stop();
        std::ifstream in(wav, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        ASSERT_GT(bytes.size(), 44u);
        const auto* samples = reinterpret_cast<const std::int16_t*>(bytes.data() + 44);
        std::size_t count = (bytes.size() - 44) / 2;
        int peak[2] = {0, 0};
        // The samples are interleaved, so even indexes belong to the left channel and odd ones to
        // the right.
        for (std::size_t i = 0; i < count; ++i) peak[i % 2] = std::max(peak[i % 2], std::abs(samples[i]));
        // The source peaks at 4096, so half volume should give 2048; the tolerance is about 82.
        EXPECT_NEAR(peak[0], kSourcePeak / 2, kSourcePeak * 0.02);
        EXPECT_NEAR(peak[1], kSourcePeak / 2, kSourcePeak * 0.02);
    }
}

// A file that opens but cannot be decoded plays its length in silence and ends unsuccessfully; a playable
// one ends successfully.
TEST_F(AudioFileTest, AnUndecodableFileEndsUnsuccessfully) {
    const std::string undecodable = (folder / "unknown-coding.wav").string();
    ASSERT_TRUE(mediatest::makeUndecodableWav(undecodable));
    AudioOutputUnit::setDefaultSink(std::make_shared<WAVFileSink>(home() + "/heard.wav"));
    struct Case {
        std::string file;
        std::vector<std::string> events;
    } cases[] = {{undecodable, {"failed"}}, {plain, {"finished"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string error;
        auto player = AudioPlayer::create(c.file, &error);
        ASSERT_TRUE(player) << error;
        auto events = std::make_shared<PlayerEvents>();
        player->setDelegate(events);
        ASSERT_TRUE(player->play());
        // The half second past the duration makes sure the end falls inside this one step.
        advance(player->duration() + 0.5);
        EXPECT_EQ(events->events, c.events);
    }
}

// Unlike the undecodable file above, these inputs fail in create() itself, which returns null and
// fills in the error.
TEST_F(AudioFileTest, PlayerRefusesWhatItCannotPlay) {
    std::ofstream(home() + "/notes.txt") << "not audio at all";
    for (const std::string& bad :
         {home() + "/missing.mp3", home() + "/notes.txt", std::string("http://127.0.0.1:1/a.mp3")}) {
        std::string error;
        EXPECT_FALSE(AudioPlayer::create(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

}  // namespace

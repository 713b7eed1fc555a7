// The audio player object over the system's audio file player, on the virtual clock: loading plays at
// once without changing the state, the state follows the calls and interruptions, the end reaches the
// delegate, and bad loads answer NO with nothing playing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/media/AudioOutputUnit.h"
#include "platform/media/AudioSession.h"
#include "tests/platform/media/MediaFixtures.h"
#include "tests/support/KesuTest.h"
#include "tests/vexo/player/MediaFixtures.h"
#include "vexo/player/audio/VXAudioPlayer.h"

namespace {

using vexo::VXAudioPlayer;

// These tests load a short generated song into the audio player, move the virtual clock, and
// compare the player's state and position with the time that has passed. State and sound are
// separate: a load starts the sound but leaves the state at 0, while play, pause and stop set it
// to 1, 2 and 4. The delegates only count or collect what they are told. The song is made once and
// shared by the tests, which each create a player of their own.
struct Ends : vexo::VXPlayBackDelegate {
    int finished = 0;
    void playerPlaybackDidFinished(vexo::VXPlayerDelegate&) override { ++finished; }
};

class AudioPlayerTest : public KesuTest {
protected:
    // Encoding the song runs an external tool, so it is done once for the suite. It is a 440 Hz
    // tone of 6 s, and the times used in the tests rest on that length.
    static void SetUpTestSuite() {
        media = new player_test::FixtureFolder();
        song = media->Make("song.mp3", "-f lavfi -i sine=frequency=440:duration=6 -c:a libmp3lame -b:a 64k");
    }
    // The suite owns the folder through a plain pointer, so it is released here, after the last
    // test that reads from it.
    static void TearDownTestSuite() { delete media; }
    static platform::URL songURL() { return platform::URL::fileURLWithPath(song); }

    static inline player_test::FixtureFolder* media = nullptr;
    static inline std::string song;
};

TEST_F(AudioPlayerTest, ALocalLoadPlaysAtOnceAndTheStateFollowsTheCalls) {
    // An empty path means the song could not be made; stopping here keeps that apart from a
    // failure of the player.
    ASSERT_FALSE(song.empty());
    auto player = VXAudioPlayer::create();
    // The start time of 4 is passed to show that it has no effect: after 1.5 s the position is 1.5
    // and not 5.5.
    ASSERT_TRUE(player->loadMediaFile(songURL(), true, 4));
    EXPECT_EQ(player->state(), 0) << "a load leaves the state";
    ASSERT_TRUE(player->player() && player->player()->isPlaying());
    // The MP3 format works in whole frames and adds padding, so the length is only close to 6 s.
    EXPECT_NEAR(player->duration(), 6, 0.2);
    advance(1.5);
    EXPECT_NEAR(player->currentTime(), 1.5, 0.05) << "the start time is left to a seek";

    player->pause();
    EXPECT_EQ(player->state(), 2);
    // A second passes while paused and the position must not move with it.
    advance(1);
    EXPECT_NEAR(player->currentTime(), 1.5, 0.05);
    // The seek is made while paused, and playing goes on from there: 3 + 0.5 = 3.5.
    player->seekTime(3);
    player->play();
    EXPECT_EQ(player->state(), 1);
    advance(0.5);
    EXPECT_NEAR(player->currentTime(), 3.5, 0.05);
    player->stop();
    EXPECT_EQ(player->state(), 4);
    // Stopping silences the inner player but keeps it, so it can still be asked here; closing is
    // what lets it go.
    EXPECT_FALSE(player->player()->isPlaying());

    player->close();
    // The second close finds no inner player and must change nothing.
    player->close();
    EXPECT_EQ(player->state(), 4);
    EXPECT_FALSE(player->player());
    EXPECT_EQ(player->duration(), 0);
    EXPECT_EQ(player->currentTime(), 0);
    // Each of these calls reaches for the inner player, which close() has removed, so they have to
    // cope with its absence.
    player->play();
    player->seekTime(2);
    player->setVolume(0.5f);
    EXPECT_EQ(player->currentTime(), 0) << "without a player nothing happens";

    ASSERT_TRUE(player->loadMediaFile(songURL(), true, 0)) << "a load after close plays again";
    EXPECT_TRUE(player->player()->isPlaying());
}

TEST_F(AudioPlayerTest, AnInterruptionPausesAndResumes) {
    auto player = VXAudioPlayer::create();
    ASSERT_TRUE(player->loadMediaFile(songURL(), true, 0));
    // A load alone leaves the state at 0, so play() is needed for the resume to have a state of 1
    // to return to.
    player->play();
    auto session = platform::AudioSession::sharedInstance();
    session->beginInterruption();
    // The interruption is delivered through the run loop, so the pending work has to run before
    // the player has heard of it.
    platform::RunLoop::current().runPending();
    EXPECT_EQ(player->state(), 2);
    EXPECT_FALSE(player->player()->isPlaying());
    session->endInterruption();
    platform::RunLoop::current().runPending();
    EXPECT_EQ(player->state(), 1);
    EXPECT_TRUE(player->player()->isPlaying());
}

TEST_F(AudioPlayerTest, TheEndOfTheFileReachesTheDelegate) {
    auto player = VXAudioPlayer::create();
    auto ends = std::make_shared<Ends>();
    player->setDelegate(ends);
    ASSERT_TRUE(player->loadMediaFile(songURL(), true, 0));
    player->play();
    // 7 s is past the end of the 6 s song, and a count of exactly 1 also rules out a repeated
    // report.
    advance(7);
    EXPECT_EQ(ends->finished, 1);
    EXPECT_EQ(player->state(), 1) << "the end does not change the state";
}

// A file that opens but cannot be decoded: the delegate that takes decoding errors hears of it once, one
// that does not is left alone, and a playable song reports none.
TEST_F(AudioPlayerTest, ADecodingErrorReachesOnlyADelegateThatTakesIt) {
    // One delegate type covers both kinds: takes decides its answer when it is asked whether it
    // wants decoding errors, and errors keeps those that arrive.
    struct Errors : Ends {
        bool takes = true;
        std::vector<std::string> errors;
        bool respondsToPlayerDecodeError() const override { return takes; }
        void playerDecodeError(vexo::VXPlayerDelegate&, const std::string& error) override {
            errors.push_back(error);
        }
    };
    const std::string undecodable = media->Path("unknown-coding.wav");
    ASSERT_TRUE(mediatest::makeUndecodableWav(undecodable));
    platform::AudioOutputUnit::setDefaultSink(std::make_shared<platform::WAVFileSink>(home() + "/heard.wav"));
    struct Case {
        const char* name;
        std::string file;
        bool takes;
        std::size_t errors;
    } cases[] = {{"undecodable, taken", undecodable, true, 1},
                 {"undecodable, not taken", undecodable, false, 0},
                 {"playable", song, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto player = VXAudioPlayer::create();
        auto delegate = std::make_shared<Errors>();
        delegate->takes = c.takes;
        player->setDelegate(delegate);
        // The load succeeds for the undecodable file too, so its error can only come later, while
        // the sound is being produced in the half second below.
        ASSERT_TRUE(player->loadMediaFile(platform::URL::fileURLWithPath(c.file), true, 0))
            << "the file opens";
        advance(0.5);
        EXPECT_EQ(delegate->errors.size(), c.errors);
        player->close();
    }
}

TEST_F(AudioPlayerTest, BadLoadsAnswerNoAndNothingPlays) {
    auto player = VXAudioPlayer::create();
    ASSERT_TRUE(player->loadMediaFile(songURL(), true, 0));
    // A failed load does not fall back to the song loaded before it: the old player is dropped and
    // the duration returns to 0.
    EXPECT_FALSE(player->loadMediaFile(platform::URL::fileURLWithPath(media->Path("missing.mp3")), true, 0));
    EXPECT_FALSE(player->player()) << "the earlier player is gone";
    EXPECT_EQ(player->duration(), 0);

    // The file is the one that loaded at the top of the test and only the flag differs, so the
    // flag alone causes the refusal.
    EXPECT_FALSE(player->loadMediaFile(songURL(), false, 0)) << "only local files play";
    EXPECT_FALSE(player->player());
}

}  // namespace

// The system movie player screen: its cover until the player is prepared, how done and the end of
// playback close it (once), pausing in the background, and the rotation answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "browser/settings/LMSettingManagerLockScreen.h"
#include "browser/webvideo/LMMoviewPlayerViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/MoviePlayerController.h"
#include "tests/browser/tabs/BrowserFixture.h"
#include "tests/platform/media/MediaFixtures.h"

using namespace browser;
using platform::MPMoviePlaybackState;

namespace {

// Presents the movie player screen over the browser's controller with a short generated clip and
// follows it until it closes. The clip is made once for the suite and shared through static
// members, while each test counts finish notifications in its own counter. Closing is judged by
// that count together with whether the controller still presents a screen. The tests advance time
// after a close so that the dismissal can complete and a second finish would show up.
class MoviePlayerScreenTest : public BrowserFixture {
protected:
    static void SetUpTestSuite() {
        // The process id keeps runs going on at the same time from sharing, or deleting, each
        // other's folder.
        folder = std::filesystem::temp_directory_path() / ("kesu-moviescreen-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        clip = (folder / "clip.mp4").string();
        // The result is only stored here; SetUp asserts it, so each test reports a missing clip
        // instead of failing obscurely later.
        made = mediatest::makeMovie(clip, 2);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder); }
    void SetUp() override {
        BrowserFixture::SetUp();
        ASSERT_TRUE(made) << "ffmpeg could not make the clip";
        openWindow();
        // The callback captures this fixture, so it is registered with the fixture as owner and
        // TearDown removes it by that owner before the fixture goes away.
        platform::NotificationCenter::defaultCenter()->addObserver(
            platform::MPMoviePlayerPlaybackDidFinishNotification, nullptr,
            [this](const platform::Notification&) { ++finishes; }, this);
    }
    void TearDown() override {
        platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
        BrowserFixture::TearDown();
    }
    std::shared_ptr<LMMoviewPlayerViewController> present(const std::string& url) {
        auto screen = LMMoviewPlayerViewController::initWithContentURL(url);
        controller->presentModalViewController(screen, true);
        return screen;
    }
    bool presented() const { return controller->presentedViewController() != nullptr; }
    bool waitPrepared(const std::shared_ptr<LMMoviewPlayerViewController>& screen) {
        return runUntil([&] { return screen->moviePlayer()->isPreparedToPlay(); }, 10);
    }

    static inline std::filesystem::path folder;
    static inline std::string clip;
    static inline bool made = false;
    int finishes = 0;
};

TEST_F(MoviePlayerScreenTest, CoverUntilPreparedThenTheClipsEndCloses) {
    auto screen = present("file://" + clip);
    EXPECT_TRUE(screen->wantsFullScreenLayout());
    ASSERT_TRUE(presented());
    EXPECT_TRUE(screen->isCoverShown());
    EXPECT_EQ(screen->moviePlayer()->controlStyle(), platform::MPMovieControlStyleFullscreen);
    ASSERT_TRUE(waitPrepared(screen));
    EXPECT_FALSE(screen->isCoverShown());
    EXPECT_EQ(screen->moviePlayer()->playbackState(), platform::MPMoviePlaybackStatePlaying);
    EXPECT_TRUE(advanceUntil([&] { return finishes == 1; }));
    // Extra time after the first finish, so that a second notification would raise the count and
    // fail the next check.
    advance(1);
    EXPECT_EQ(finishes, 1);
    EXPECT_FALSE(presented());
    EXPECT_FALSE(screen->wantsFullScreenLayout());
}

TEST_F(MoviePlayerScreenTest, DoneClosesAtOnceBeforePlayingAndThroughTheFinishWhilePlaying) {
    // Not prepared yet (stopped): closes at once, no finish.
    auto early = present("file://" + clip);
    // The player is still stopped, so there is no playback to finish and the count stays 0. That
    // is why the second half of the test expects exactly 1.
    early->back();
    EXPECT_EQ(finishes, 0);
    advance(1);
    EXPECT_FALSE(presented());
    early.reset();  // released by its presenter, the screen stops its player

    auto playing = present("file://" + clip);
    ASSERT_TRUE(waitPrepared(playing));
    ASSERT_EQ(playing->moviePlayer()->playbackState(), platform::MPMoviePlaybackStatePlaying);
    // While playing, done stops the player and the screen closes through the resulting finish
    // notification.
    playing->back();
    advance(1);
    EXPECT_EQ(finishes, 1);
    EXPECT_FALSE(presented());
    EXPECT_EQ(playing->moviePlayer()->playbackState(), platform::MPMoviePlaybackStateStopped);
    // The screen closed once: a later finish (the clip's end time) does not take another screen away.
    auto other = platform::ViewController::create();
    controller->presentModalViewController(other, false);
    // Calls the finish handler by hand on the screen that has already closed. If it dismissed
    // again, it would take down the unrelated screen now presented by the same controller.
    playing->onPlaybackDidFinishNotification();
    advance(3);
    EXPECT_EQ(controller->presentedViewController(), other);
}

TEST_F(MoviePlayerScreenTest, AnUnplayableAddressCloses) {
    // The returned pointer is dropped, so the presenting controller alone keeps this screen alive.
    // Failing to load also ends in a finish notification, which closes the screen.
    present("file://" + (folder / "missing.mp4").string());
    EXPECT_TRUE(runUntil([&] { return finishes == 1; }, 10));
    advance(1);
    EXPECT_FALSE(presented());
}

TEST_F(MoviePlayerScreenTest, BackgroundPausesPlayingOrSeekingOnly) {
    auto screen = present("file://" + clip);
    ASSERT_TRUE(waitPrepared(screen));
    auto player = screen->moviePlayer();
    auto center = platform::NotificationCenter::defaultCenter();
    // Puts the player in a seeking state, so the pause is checked for seeking as well as plain
    // playback.
    player->beginSeekingForward();
    center->postNotificationName(platform::ApplicationDidEnterBackgroundNotification);
    EXPECT_EQ(player->playbackState(), platform::MPMoviePlaybackStatePaused);
    center->postNotificationName(platform::ApplicationWillEnterForegroundNotification);
    // Returning to the foreground does not resume playback; the player stays paused.
    EXPECT_EQ(player->playbackState(), platform::MPMoviePlaybackStatePaused);
    player->stop();
    center->postNotificationName(platform::ApplicationDidEnterBackgroundNotification);
    // A stopped player must stay stopped: turning it into a paused one would be a change of state
    // nobody asked for.
    EXPECT_EQ(player->playbackState(), platform::MPMoviePlaybackStateStopped);
}

TEST_F(MoviePlayerScreenTest, FirstRotationQuestionIsYesThenTheLockDecides) {
    // Never presented, so nothing has asked it about rotation before the test does. The first
    // question is answered yes even with rotation locked, and the same question asked again gets
    // the lock's no.
    auto screen = LMMoviewPlayerViewController::initWithContentURL("file://" + clip);
    LMSettingManagerLockScreen::sharedInstance()->setAllowsRotating(false);
    EXPECT_TRUE(
        screen->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation::LandscapeLeft));
    EXPECT_FALSE(
        screen->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation::LandscapeLeft));
    LMSettingManagerLockScreen::sharedInstance()->setAllowsRotating(true);
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation::Portrait));
}

}  // namespace

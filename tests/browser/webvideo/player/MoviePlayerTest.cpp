// The movie player's states, seeks, skips, durations and the controls' fade-out, driven through a scripted
// media player.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "browser/webvideo/player/TFMoviePlayerControlView.h"
#include "browser/webvideo/player/TFMoviePlayerView.h"
#include "browser/webvideo/player/TFPlayerLayer.h"
#include "browser/webvideo/player/TFScrubber.h"
#include "platform/media/AssetPlayer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayerAnimation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "tests/browser/webvideo/player/PlayerFixture.h"

namespace player_test {
namespace {

using browser::TFMoviePlayer;
// Stands for an unknown duration in the case tables. It is unequal to itself, so a result expected
// to be NaN has to be tested with isnan and not with EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class MoviePlayerTest : public PlayerFixture {};

// play() before the load has finished only arms autostartWhenReady. The decision falls when
// finishLoad(true) reports the asset playable: the armed player then starts if its view is in a
// window and the application is active.
TEST_F(MoviePlayerTest, PlayBeforeReadyStartsByItselfOnlyInAWindowWhileActive) {
    const struct {
        bool inWindow;
        bool active;
        bool starts;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "in window " << c.inWindow << ", active " << c.active);
        auto app = platform::Application::sharedApplication();
        // The state is set in both directions on each row, so no row depends on what the row
        // before it left behind.
        if (c.active)
            app->becomeActive();
        else
            app->resignActive();
        auto player = makePlayer(c.inWindow);
        player->play();
        // The flag is armed in all three rows, whatever the window and the application state.
        // These two count later, when the load answers.
        EXPECT_TRUE(player->autostartWhenReady());
        players->last().finishLoad(true);
        advance(0);
        EXPECT_EQ(player->isPlaying(), c.starts);
        // A start uses the flag up. A refused start leaves it set, so the wish to play is not
        // lost.
        EXPECT_EQ(player->autostartWhenReady(), !c.starts);
        EXPECT_EQ(delegate->has("start file:///clip.mp4"), c.starts);
        // The delegate outlives the row. Without the clear, the start message of the first row
        // would still be found in the two rows that expect none.
        delegate->log.clear();
        player->view()->removeFromSuperview();
    }
}

// Follows one player through a fresh start, a resume and a restart. The seek list is the evidence:
// {7} after the start, still one entry after the resume, {7, 7} after the restart.
TEST_F(MoviePlayerTest, FreshStartSeeksToTheInitialTimeThenResumesAndRestartsAfterTheEnd) {
    auto player = makePlayer();
    player->setInitialPlaybackTime(7);
    players->last().finishLoad(true);
    auto& media = players->last();
    player->play();
    // The seek is issued inside play() itself, before any time passes. Its completion, and with it
    // the start message, arrives at the advance(0) below.
    ASSERT_EQ(media.seeks, std::vector<double>{7});
    EXPECT_TRUE(std::isinf(media.seekTolerances[0])) << "1000 s of tolerance means any";
    EXPECT_FALSE(delegate->has("start file:///clip.mp4")) << "the start message waits for the seek";
    advance(0);
    EXPECT_TRUE(delegate->has("start file:///clip.mp4"));
    EXPECT_TRUE(player->isPlaying());

    player->pause();
    player->play();
    EXPECT_EQ(media.seeks.size(), 1u) << "a resume does not seek";
    EXPECT_GT(delegate->indexOf("resume"), delegate->indexOf("pause"));

    // Reaching the end stops playing, brings the controls up and makes the next play() a fresh
    // start again, which is why that one seeks and the resume above did not.
    media.playToEnd();
    EXPECT_TRUE(delegate->has("finish file:///clip.mp4"));
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(player->view()->controlsVisible());
    player->play();
    EXPECT_EQ(media.seeks, (std::vector<double>{7, 7})) << "after the end play starts again at the initial time";
}

// The target is the request held between 0 and the duration: with 100 s, -5 gives 0 and 150 gives
// 100. With an unknown duration there is no upper limit, so 150 stays 150, while -5 is still
// raised to 0.
TEST_F(MoviePlayerTest, SeeksAreClampedToTheKnownDuration) {
    const struct {
        double duration;
        double request;
        double target;
    } cases[] = {{100, -5, 0}, {100, 50, 50}, {100, 100, 100}, {100, 150, 100}, {kNaN, 150, 150}, {kNaN, -5, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "duration " << c.duration << ", request " << c.request);
        auto player = makePlayer();
        players->last().finishLoad(true);
        // Item and asset get the same value, because the player may fall back from the item's
        // duration to the asset's. Setting one alone could let the other decide the limit.
        players->last().itemDurationValue = c.duration;
        players->last().assetDurationValue = c.duration;
        player->setCurrentPlaybackTime(c.request);
        // An assertion that ends the test, since back() on an empty vector is undefined.
        ASSERT_FALSE(players->last().seeks.empty());
        EXPECT_EQ(players->last().seeks.back(), c.target);
        player->view()->removeFromSuperview();
    }
}

// From 20 s the first jump adds 10 and gives 30. The steps then grow by one each second: 30 + 5 =
// 35, 35 + 6 = 41, 41 + 7 = 48. Three seconds therefore hold four seeks, one at the press and
// three from the timer.
TEST_F(MoviePlayerTest, SkippingForwardJumpsTenThenFiveSixSevenAndRestoresTheRate) {
    auto player = makePlayer();
    startPlaying(*player);
    auto& media = players->last();
    media.time = 20;
    // Drops whatever seeks the start made, so that the list compared below holds the skip's own.
    media.seeks.clear();
    player->moviePlayerControlDidPerformAction(nullptr, browser::TFMoviePlayerControlActionBeginSkippingForwards);
    EXPECT_TRUE(player->scrubbing());
    // The picture is held while skipping. The rate it had before must be remembered, as the end of
    // the skip puts it back to 1.
    EXPECT_EQ(media.rateValue, 0);
    // Time passes in quarter seconds, so a faster skip timer would step more often.
    for (int quarter = 0; quarter < 12; ++quarter) advance(0.25);
    EXPECT_EQ(media.seeks, (std::vector<double>{30, 35, 41, 48}));
    player->moviePlayerControlDidPerformAction(nullptr, browser::TFMoviePlayerControlActionEndSkipping);
    EXPECT_EQ(media.rateValue, 1) << "the rate saved at the start comes back";
    EXPECT_FALSE(player->scrubbing());
    // The position reached by skipping has to survive the next play(), so the pending seek to the
    // initial time is cancelled.
    EXPECT_FALSE(player->seekToInitialPlaybackTimeBeforePlay());
    // Three more seconds would bring three more steps if the timer were still running.
    for (int second = 0; second < 3; ++second) advance(1);
    EXPECT_EQ(media.seeks.size(), 4u) << "the skip timer stopped";
    EXPECT_TRUE(delegate->has("begin scrub") && delegate->has("end scrub"));
}

// The scrub takes the place of the fresh start: although play() was never called before it, the
// later play() reports a resume, sends no start message and does not seek to 7.
TEST_F(MoviePlayerTest, APausedPlayerThatWasScrubbedStaysPausedAndResumesWhereTheScrubLeftIt) {
    auto player = makePlayer();
    // An initial time different from the scrub target makes a wrong seek visible, as a 7 in the
    // list.
    player->setInitialPlaybackTime(7);
    players->last().finishLoad(true);
    auto& media = players->last();
    // Long enough for the periodic time observer to report once. Until then the scrubber does not
    // have the duration as its maximum.
    advance(0.6);
    auto scrubber = player->view()->controlsView()->scrubberControl();
    ASSERT_EQ(scrubber->maximumValue(), 100) << "the time observer gave the scrubber the duration";
    player->moviePlayerControlDidPerformAction(scrubber.get(), browser::TFMoviePlayerControlActionBeginScrubbing);
    scrubber->setValue(40);
    // The same action with the view as sender. The value is already 40 here, so a player that
    // ignored the sender would seek now.
    player->moviePlayerControlDidPerformAction(player->view().get(),
                                               browser::TFMoviePlayerControlActionScrubbingValueChanged);
    EXPECT_TRUE(media.seeks.empty()) << "only the scrubber's value changes seek";
    player->moviePlayerControlDidPerformAction(scrubber.get(),
                                               browser::TFMoviePlayerControlActionScrubbingValueChanged);
    player->moviePlayerControlDidPerformAction(scrubber.get(), browser::TFMoviePlayerControlActionEndScrubbing);
    EXPECT_EQ(media.rateValue, 0) << "a paused player stays paused";
    EXPECT_FALSE(player->scrubbing());
    player->play();
    advance(0);
    EXPECT_EQ(media.seeks, std::vector<double>{40}) << "no seek back to the initial time";
    EXPECT_TRUE(delegate->has("resume"));
    EXPECT_FALSE(delegate->has("start file:///clip.mp4"));
    EXPECT_TRUE(player->isPlaying());
}

// The item's duration is preferred, but one as short as 1.5 s gives way to the asset's 80, while
// 90 wins over 80. With no usable asset duration the item's value is passed through, NaN or 0, and
// both count as a live stream.
TEST_F(MoviePlayerTest, DurationFallsBackToTheAssetAndUnknownOrEmptyIsLive) {
    const struct {
        double item;
        double asset;
        double duration;
        bool live;
    } cases[] = {{1.5, 80, 80, false}, {90, 80, 90, false}, {kNaN, kNaN, kNaN, true}, {0, kNaN, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "item " << c.item << ", asset " << c.asset);
        auto player = makePlayer();
        players->last().finishLoad(true);
        players->last().itemDurationValue = c.item;
        players->last().assetDurationValue = c.asset;
        // NaN needs a branch of its own, since EXPECT_EQ would fail even when both sides are NaN.
        if (std::isnan(c.duration))
            EXPECT_TRUE(std::isnan(player->duration()));
        else
            EXPECT_EQ(player->duration(), c.duration);
        EXPECT_EQ(player->isPlayingLivestream(), c.live);
        player->view()->removeFromSuperview();
    }
}

// Reports are compared by their place in the delegate's log: the rate 0 of the new player has to
// stand before the rate 1 that play() causes.
TEST_F(MoviePlayerTest, ANewPlayerReportsItsStatusAndRateFromTheStart) {
    auto player = makePlayer();
    players->last().finishLoad(true);
    EXPECT_TRUE(delegate->has("status 1"));
    EXPECT_TRUE(delegate->has("rate 0")) << "the first rate report comes when the player is made";
    player->play();
    advance(0);
    EXPECT_GT(delegate->indexOf("rate 1"), delegate->indexOf("rate 0"));
}

// A timer that runs while playing copies the loaded range to the scrubber. The test changes the
// loaded length and looks at whether the scrubber follows.
TEST_F(MoviePlayerTest, PlayingPushesThePlayableRangeToTheScrubberEverySecondUntilPaused) {
    auto player = makePlayer();
    startPlaying(*player);
    auto& media = players->last();
    auto scrubber = player->view()->controlsView()->scrubberControl();
    media.loadedLength = 40;
    // Four quarters make the one second after which a push is due.
    for (int quarter = 0; quarter < 4; ++quarter) advance(0.25);
    EXPECT_EQ(scrubber->playableValue(), 40);
    player->pause();
    media.loadedLength = 60;
    // Three seconds would hold three pushes. One that still ran would change the value from 40 to
    // 60.
    for (int quarter = 0; quarter < 12; ++quarter) advance(0.25);
    EXPECT_EQ(scrubber->playableValue(), 40) << "a pause stops the pushes";
}

// The show and hide hooks hear the animation's length.
TEST_F(MoviePlayerTest, TheControlHooksHearTheAnimationLength) {
    // Overrides both hooks to record their order and argument. std::to_string prints six decimals,
    // so a length of 0.33 s is written as 0.330000.
    struct HookedPlayer : TFMoviePlayer {
        std::vector<std::string> calls;
        void moviePlayerWillShowControlsWithDuration(double d) override { calls.push_back("show " + std::to_string(d)); }
        void moviePlayerWillHideControlsWithDuration(double d) override { calls.push_back("hide " + std::to_string(d)); }
    };
    auto player = std::make_shared<HookedPlayer>();
    player->setURL("file:///clip.mp4");
    player->view()->setControlsVisible(true, true);
    player->view()->setControlsVisible(false, true);
    EXPECT_EQ(player->calls, (std::vector<std::string>{"show 0.330000", "hide 0.330000"}));
}

// After a failed load the player keeps no media player, so code that calls player() must expect
// null.
TEST_F(MoviePlayerTest, ALoadThatFailsTellsTheDelegateAndKeepsThePlaceholder) {
    auto player = makePlayer();
    players->last().finishLoad(false);
    EXPECT_TRUE(delegate->has("fail file:///clip.mp4"));
    EXPECT_EQ(player->player(), nullptr);
    EXPECT_TRUE(player->view()->placeholderShown());
}

// The five seconds count from the end of the show animation, not from its beginning. A paused
// player and a picture on an external screen both keep the controls up.
TEST_F(MoviePlayerTest, ControlsFadeFiveSecondsAfterTheLastRestartOnlyWhilePlayingOnTheDevice) {
    auto player = makePlayer();
    startPlaying(*player);
    auto view = player->view();
    ASSERT_TRUE(view->controlsVisible());
    // This step lets the 0.33 s show animation end, which starts the countdown. The next one
    // reaches 5.2 s in total, just before the fade is due, and the 0.3 s after it reaches 5.5 s,
    // just past it.
    advance(0.4);
    advance(4.8);
    EXPECT_TRUE(view->controlsVisible());
    advance(0.3);
    EXPECT_FALSE(view->controlsVisible()) << "5 s after the show finished";

    // Time passes in steps so that a fade-out due meanwhile would run.
    auto wait = [this] {
        // Forty half seconds are 20 s, four times the delay.
        for (int step = 0; step < 40; ++step) advance(0.5);
    };
    view->setControlsVisible(true, true);
    player->pause();
    wait();
    EXPECT_TRUE(view->controlsVisible()) << "never while paused";

    // Playing again rules out the pause as the reason, leaving the external screen as the one
    // thing that keeps the controls.
    player->play();
    platform::Screen::connectExternalScreen(std::make_shared<platform::Screen>(platform::Size{1280, 720}));
    EXPECT_EQ(view->screenState(), browser::TFMoviePlayerScreenStateExternal);
    EXPECT_EQ(view->playerLayerView()->superview(), view->externalWindow());
    view->setControlsVisible(true, true);
    wait();
    EXPECT_TRUE(view->controlsVisible()) << "never while the picture is on another screen";
}

// One tap and two quick taps share the same spot on the picture, so the pauses between the taps
// decide which gesture is seen.
TEST_F(MoviePlayerTest, TapsToggleTheControlsExceptOnTheBarsAndDoubleTapsCycleTheFit) {
    auto player = makePlayer();
    startPlaying(*player);
    players->last().presentPicture(platform::Color::redColor());
    auto view = player->view();
    advance(1);
    ASSERT_TRUE(view->controlsVisible());
    // The bar's frame is read next and is valid only once the layout has run.
    window->layoutIfNeeded();
    const platform::Rect bottomBar = view->controlsView()->bottomControlsView()->frame();
    window->tap({900, bottomBar.minY() + 5});
    // Gives a single tap time to be told from a double tap, and a fade time to finish, before the
    // state is read.
    advance(1);
    EXPECT_TRUE(view->controlsVisible()) << "a tap on a bar does not hide the controls";
    window->tap({512, 384});
    advance(1);
    EXPECT_FALSE(view->controlsVisible());

    // Three double taps go once round the cycle and end at the aspect fit.
    const char* expected[] = {platform::AVLayerVideoGravityResizeAspectFill, platform::AVLayerVideoGravityResize,
                              platform::AVLayerVideoGravityResizeAspect};
    for (const char* gravity : expected) {
        window->tap({512, 384});
        // A gap of 0.05 s joins the two taps into one double tap. The full second afterwards keeps
        // the next pair apart from this one.
        advance(0.05);
        window->tap({512, 384});
        advance(1);
        EXPECT_EQ(view->playerLayer().videoGravity(), gravity);
    }
}

// Locked, a tap on the picture shows only the big lock button, standing on the hidden bottom bar's top edge.
// A tap on it unlocks and is the button's alone: the overlay fades out with the bars back, not shown again by
// the picture's tap, and the next tap on the picture shows the full controls.
TEST_F(MoviePlayerTest, ATapOnTheBigLockButtonUnlocksAndFadesTheOverlayOut) {
    auto player = makePlayer();
    player->view()->setControlStyle(browser::TFMoviePlayerControlStyleFullscreen);
    startPlaying(*player);
    players->last().presentPicture(platform::Color::redColor());
    auto view = player->view();
    auto controls = view->controlsView();
    // The picture's single tap waits for its double tap to fail, and the overlay then fades: time passes in
    // steps.
    auto settle = [this] {
        // Two seconds in all.
        for (int i = 0; i < 20; ++i) advance(0.1);
    };
    advance(1);
    ASSERT_TRUE(view->controlsVisible());
    // Locking by the small control also hides the controls, which the tap on the picture below
    // needs as its starting point.
    controls->lockControl()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    settle();
    ASSERT_FALSE(view->controlsVisible());
    window->tap({512, 300});
    settle();
    ASSERT_TRUE(view->controlsVisible());
    auto bigLock = controls->bigLockControl();
    ASSERT_FALSE(bigLock->isHidden());
    ASSERT_TRUE(controls->bottomControlsView()->isHidden());

    window->layoutIfNeeded();
    const platform::Rect frame = bigLock->frame();
    // The button's frame is in the coordinates of the controls view, while tap() takes a point in
    // the window. Converting to a null view gives window coordinates.
    window->tap(controls->convertPointToView({frame.midX(), frame.midY()}, nullptr));
    settle();
    EXPECT_TRUE(bigLock->isHidden()) << "the tap reached the big lock button";
    EXPECT_FALSE(controls->bottomControlsView()->isHidden());
    EXPECT_FALSE(view->controlsVisible()) << "the overlay fades out";
    window->tap({512, 300});
    settle();
    EXPECT_TRUE(view->controlsVisible());
    EXPECT_FALSE(controls->topControlsView()->isHidden());
}

// Playing alone does not reveal the picture view: its alpha stays 0 until the first picture
// arrives.
TEST_F(MoviePlayerTest, FirstPictureFadesThePictureIn) {
    auto player = makePlayer();
    startPlaying(*player);
    auto view = player->view();
    EXPECT_EQ(view->playerLayerView()->alpha(), 0);
    players->last().presentPicture(platform::Color::greenColor());
    EXPECT_EQ(view->playerLayerView()->alpha(), 1);
    // The alpha reads 1 at once, because the fade lives in the layer's animation. Without this
    // check a sudden appearance would pass as well.
    EXPECT_NE(view->playerLayerView()->layer().animationForKey("opacity"), nullptr);
}

// The player is made directly and gets no delegate, and the sender is null too. Getting through
// the loop without a crash is the main point, and none of the actions may start playback.
TEST_F(MoviePlayerTest, ActionsWithoutADelegateDoNothing) {
    auto player = browser::TFMoviePlayer::create("file:///clip.mp4");
    for (int action : {15, 18, 19, 20, 21, 99}) player->moviePlayerControlDidPerformAction(nullptr, action);
    EXPECT_FALSE(player->isPlaying());
}

}  // namespace
}  // namespace player_test

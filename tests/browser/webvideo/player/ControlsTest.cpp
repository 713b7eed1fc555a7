// The controls overlay: time texts, episode buttons, the default layout's frames, the scrubber's speeds,
// bubble and playable bar, and the volume control.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "browser/webvideo/player/LMRelativeVideoView.h"
#include "browser/webvideo/player/TFMoviePlayerControlView.h"
#include "browser/webvideo/player/TFMoviePlayerLayout.h"
#include "browser/webvideo/player/TFMoviePlayerView.h"
#include "browser/webvideo/player/TFScrubber.h"
#include "browser/webvideo/player/TFVolumeControl.h"
#include "platform/media/AudioSession.h"
#include "platform/media/SystemVolumeOverlay.h"
#include "platform/media/VolumeView.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Touch.h"
#include "tests/browser/webvideo/player/PlayerFixture.h"

namespace player_test {
namespace {

using browser::TFMoviePlayerControlView;
using platform::Rect;

class ControlsTest : public PlayerFixture {
protected:
    // A full-screen player of `width` x 768 laid out once, its item loaded with `duration`.
    std::shared_ptr<browser::TFMoviePlayer> fullScreenPlayer(double width, double duration = 100) {
        auto player = browser::TFMoviePlayer::create("file:///clip.mp4");
        player->addToSuperview(window, {0, 0, width, 768});
        player->view()->setControlStyle(browser::TFMoviePlayerControlStyleFullscreen);
        players->last().finishLoad(true, duration);
        auto controls = player->view()->controlsView();
        controls->setAlpha(1);
        controls->layoutIfNeeded();
        controls->setNeedsLayout();
        controls->layoutIfNeeded();
        return player;
    }
};

TEST(TimeTextTest, TruncatesToWholeSecondsAndSwitchesToHoursFromSixtyMinutes) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "0:00"},       {59.9, "0:59"},      {61, "1:01"},      {3599.5, "59:59"},
                 {7322, "2:02:02"}, {36125, "10:02:05"}, {-0.5, "0:00"},    {3725, "1:02:05"},
                 {3600, "1:00:00"}};
    for (const auto& c : cases) EXPECT_EQ(browser::TFFormattedTime(c.seconds), c.text) << c.seconds;
    EXPECT_EQ(browser::TFFormattedRemainingTime(10.8, 100.2), "1:29");
    EXPECT_EQ(browser::TFFormattedRemainingTime(100, 90), "0:00");
    EXPECT_EQ(browser::TFFormattedRemainingTime(10.2, 100.9), "1:30") << "the difference is truncated, not rounded";
}

TEST_F(ControlsTest, EpisodeButtonsFollowIndexAndCount) {
    auto controls = TFMoviePlayerControlView::create({0, 0, 1024, 768});
    const struct {
        long index, count;
        bool previous, next;
    } cases[] = {{0, 1, false, false}, {0, 3, false, true}, {2, 3, true, false}, {5, 3, true, false}, {0, 0, false, false}};
    for (const auto& c : cases) {
        controls->setStateForCurrentIndex(c.index, c.count);
        EXPECT_EQ(controls->rewindControl()->isEnabled(), c.previous) << c.index << " of " << c.count;
        EXPECT_EQ(controls->forwardControl()->isEnabled(), c.next) << c.index << " of " << c.count;
    }
}

TEST_F(ControlsTest, FullScreenLayoutOnATabletScreen) {
    auto player = fullScreenPlayer(1024);
    auto c = player->view()->controlsView();
    EXPECT_EQ(c->topControlsView()->frame(), Rect(0, 20, 1024, 40));
    EXPECT_EQ(c->bottomControlsView()->frame(), Rect(0, 668, 1024, 100));
    EXPECT_EQ(c->backControl()->frame().minX(), 8);
    EXPECT_EQ(c->downloadControl()->frame().maxX(), 1004);
    EXPECT_EQ(c->currentTimeLabel()->frame().minX(), 20);
    EXPECT_EQ(c->remainingTimeLabel()->frame().minX(), 949);
    EXPECT_EQ(c->scrubberControl()->frame().minX(), 83);
    EXPECT_EQ(c->scrubberControl()->frame().maxX(), 941);
    EXPECT_EQ(c->playPauseControl()->frame().minX(), 485);
    EXPECT_EQ(c->rewindControl()->frame().minX(), 419);
    EXPECT_EQ(c->forwardControl()->frame().minX(), 551);
    EXPECT_FALSE(c->rewindControl()->isHidden());
    EXPECT_EQ(c->volumeControl()->frame().minX(), 824);
    EXPECT_EQ(c->scaleControl()->frame().origin, platform::Point(20, c->rewindControl()->frame().minY() + 5));
    EXPECT_EQ(c->volumeControl()->frame().width(), 170);
}

TEST_F(ControlsTest, SkipButtonsNeedMoreThan420PointsAndAStreamThatIsNotLive) {
    const struct {
        double width;
        double duration;
        bool hidden;
    } cases[] = {{420, 100, true}, {421, 100, false}, {1024, std::numeric_limits<double>::quiet_NaN(), true}};
    for (const auto& c : cases) {
        auto player = fullScreenPlayer(c.width, c.duration);
        auto controls = player->view()->controlsView();
        EXPECT_EQ(controls->rewindControl()->isHidden(), c.hidden) << c.width << " " << c.duration;
        EXPECT_EQ(controls->forwardControl()->isHidden(), c.hidden) << c.width << " " << c.duration;
        player->view()->removeFromSuperview();
    }
}

TEST_F(ControlsTest, TopBarSitsAtTheTopForHeightsWithoutStatusBar) {
    const struct {
        double height;
        double y;
    } cases[] = {{748, 0}, {1004, 0}, {768, 20}, {1024, 20}, {500, 20}};
    for (const auto& c : cases) {
        auto player = browser::TFMoviePlayer::create("file:///clip.mp4");
        player->addToSuperview(window, {0, 0, 1024, c.height});
        player->view()->setControlStyle(browser::TFMoviePlayerControlStyleFullscreen);
        auto controls = player->view()->controlsView();
        controls->setAlpha(1);
        controls->layoutIfNeeded();
        EXPECT_EQ(controls->topControlsView()->frame().minY(), c.y) << c.height;
        player->view()->removeFromSuperview();
    }
}

TEST_F(ControlsTest, ALongTitleIsClampedBetweenThePickAndDownloadButtons) {
    auto player = fullScreenPlayer(1024);
    auto c = player->view()->controlsView();
    c->setTitle(std::string(200, 'W'));
    c->setNeedsLayout();
    c->layoutIfNeeded();
    EXPECT_EQ(c->titleLabel()->frame().minX(), c->pickControl()->frame().maxX() + 5);
    EXPECT_EQ(c->titleLabel()->frame().maxX(), c->downloadControl()->frame().minX() - 10);
    c->setTitle("Short");
    c->setNeedsLayout();
    c->layoutIfNeeded();
    EXPECT_NEAR(c->titleLabel()->frame().midX(), 512, 1);
}

TEST_F(ControlsTest, ATouchBetweenTheBarsReachesTheOverlayOnlyWhileTheRelatedPanelShows) {
    auto player = fullScreenPlayer(1024);
    auto c = player->view()->controlsView();
    EXPECT_FALSE(c->pointInside({512, 384}, nullptr));
    c->setRelativeData({}, {});
    EXPECT_TRUE(c->pointInside({512, 384}, nullptr));
    c->setNeedsLayout();
    c->layoutIfNeeded();
    EXPECT_EQ(c->relativeVideoView()->frame(), Rect(0, 60, 1024, 768 - 60 - 100)) << "the space between the bars";
    c->setRelativeView(true, false);
    EXPECT_FALSE(c->pointInside({512, 384}, nullptr)) << "a hidden panel takes no touch where it lay";
}

TEST_F(ControlsTest, TheInlinePlayButtonHasOnlyANormalImage) {
    auto c = TFMoviePlayerControlView::create({0, 0, 1024, 768});
    c->setControlStyle(browser::TFMoviePlayerControlStyleFullscreen);
    c->updateButtonsWithPlaybackStatus(false);
    auto button = c->playPauseControl();
    ASSERT_NE(button->imageForState(platform::ControlStateHighlighted), button->imageForState(platform::ControlStateNormal));
    c->setControlStyle(browser::TFMoviePlayerControlStyleInline);
    c->updateButtonsWithPlaybackStatus(false);
    ASSERT_NE(button->imageForState(platform::ControlStateNormal), nullptr);
    // The states without an image of their own show the normal one.
    EXPECT_EQ(button->imageForState(platform::ControlStateHighlighted), button->imageForState(platform::ControlStateNormal));
    EXPECT_EQ(button->imageForState(platform::ControlStateDisabled), button->imageForState(platform::ControlStateNormal));
}

class RecordingActions : public browser::TFMoviePlayerControlActionDelegate {
public:
    std::vector<int> actions;
    void moviePlayerControlDidPerformAction(platform::View*, int action) override { actions.push_back(action); }
};

// Each control, tapped where the full-screen layout shows it, sends its one action.
TEST_F(ControlsTest, EveryControlOfTheFullScreenOverlaySendsItsActionWhereItIsShown) {
    auto player = fullScreenPlayer(1024);
    player->view()->setControlsVisible(true, false);
    auto c = player->view()->controlsView();
    c->setStateForCurrentIndex(1, 3);
    c->bigLockControl()->setHidden(false);
    c->layoutIfNeeded();
    auto recorder = std::make_shared<RecordingActions>();
    c->setDelegate(recorder);
    const struct {
        std::shared_ptr<platform::View> control;
        int action;
        const char* name;
    } cases[] = {{c->playPauseControl(), 1, "play/pause"},        {c->backControl(), 15, "back"},
                 {c->scaleControl(), 16, "scale"},                {c->lockControl(), 17, "lock"},
                 {c->bigLockControl(), 17, "big lock"},           {c->pickControl(), 18, "pick"},
                 {c->forwardControl(), 19, "next"},               {c->rewindControl(), 20, "previous"},
                 {c->downloadControl(), 21, "download"},          {c->volumeControl()->volumeBtn(), 9, "mute"}};
    for (const auto& k : cases) {
        recorder->actions.clear();
        const Rect b = k.control->bounds();
        window->tap(k.control->convertPointToView({b.midX(), b.midY()}, nullptr));
        advance(0.5);
        EXPECT_EQ(recorder->actions, std::vector<int>{k.action}) << k.name;
    }

    recorder->actions.clear();
    auto scrubber = c->scrubberControl();
    const Rect thumb = scrubber->thumbRectForBounds(scrubber->bounds(), scrubber->trackRectForBounds(scrubber->bounds()),
                                                    scrubber->value());
    const platform::Point start = scrubber->convertPointToView(thumb.center(), nullptr);
    window->injectTouch(1, platform::TouchPhase::Began, start);
    window->injectTouch(1, platform::TouchPhase::Moved, {start.x + 60, start.y});
    window->injectTouch(1, platform::TouchPhase::Ended, {start.x + 60, start.y});
    ASSERT_GE(recorder->actions.size(), 3u);
    EXPECT_EQ(recorder->actions.front(), 5) << "touch down begins the scrub";
    EXPECT_EQ(recorder->actions[1], 6) << "a move changes the value";
    EXPECT_EQ(recorder->actions.back(), 7) << "touch up ends the scrub";
}

TEST_F(ControlsTest, InlineLayoutFillsTheBarBetweenPlayPauseAndVolume) {
    auto player = browser::TFMoviePlayer::create("file:///clip.mp4");
    player->addToSuperview(window, {0, 0, 1024, 768});
    players->last().finishLoad(true);
    auto c = player->view()->controlsView();
    c->setStateForCurrentIndex(1, 3);
    c->setAlpha(1);
    c->layoutIfNeeded();
    EXPECT_EQ(c->bottomControlsView()->frame(), Rect(0, 728, 1024, 40));
    EXPECT_EQ(c->playPauseControl()->frame(), Rect(0, 0, 50, 40));
    EXPECT_EQ(c->volumeControl()->frame(), Rect(974, 728, 50, 40));
    EXPECT_EQ(c->currentTimeLabel()->frame(), Rect(50, 0, 55, 40));
    EXPECT_EQ(c->remainingTimeLabel()->frame(), Rect(914, 0, 60, 40));
    EXPECT_EQ(c->scrubberControl()->frame(), Rect(105, 0, 809, 40));
    EXPECT_TRUE(c->rewindControl()->isHidden());
    EXPECT_TRUE(c->forwardControl()->isHidden());
}

TEST_F(ControlsTest, TheTimeLabelsFollowTheThumbOnlyWithTheInlineTimeDisplay) {
    auto player = fullScreenPlayer(1024, 600);
    auto c = player->view()->controlsView();
    auto scrubber = c->scrubberControl();
    const struct {
        int display;
        bool popup;
        const char* current;
        const char* remaining;
    } cases[] = {{browser::TFMoviePlayerControlScrubbingTimeDisplayInline, false, "5:00", "5:00"},
                 {browser::TFMoviePlayerControlScrubbingTimeDisplayPopup, true, "1:00", "9:00"}};
    for (const auto& k : cases) {
        c->setScrubbingTimeDisplay(k.display);
        EXPECT_EQ(scrubber->showPopupDuringScrubbing(), k.popup) << k.display;
        c->updateScrubberWithCurrentTime(60, 600);
        scrubber->setValue(300);
        scrubber->sendActionsForControlEvents(platform::ControlEventValueChanged);
        EXPECT_EQ(c->currentTimeLabel()->text(), k.current) << k.display;
        EXPECT_EQ(c->remainingTimeLabel()->text(), k.remaining) << k.display;
    }
    scrubber->setShowPopupDuringScrubbing(false);
    c->setScrubbingTimeDisplay(browser::TFMoviePlayerControlScrubbingTimeDisplayPopup);
    EXPECT_FALSE(scrubber->showPopupDuringScrubbing()) << "the same display again leaves the scrubber alone";
}

class ScrubberTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        scrubber = browser::TFScrubber::create({100, 400, 500, 20});
        scrubber->setMaximumValue(600);
        scrubber->setValue(300);
        window->addSubview(scrubber);
    }
    platform::Point thumbCentre() const {
        const Rect thumb = scrubber->thumbRectForBounds(scrubber->bounds(),
                                                        scrubber->trackRectForBounds(scrubber->bounds()),
                                                        scrubber->value());
        return scrubber->convertPointToView(thumb.center(), window.get());
    }
    std::shared_ptr<browser::TFScrubber> scrubber;
};

TEST_F(ScrubberTest, AFingerFarAboveTheSliderMovesTheThumbAtAQuarterSpeed) {
    const platform::Point start = thumbCentre();
    window->injectTouch(1, platform::TouchPhase::Began, start);
    EXPECT_EQ(scrubber->valuePopupView()->alpha(), 1) << "a drag begun on the thumb shows the bubble";
    window->injectTouch(1, platform::TouchPhase::Moved, {start.x, start.y - 120});
    window->injectTouch(1, platform::TouchPhase::Moved, {start.x + 100, start.y - 120});
    EXPECT_NEAR(scrubber->value(), 330, 1e-3);
    EXPECT_FLOAT_EQ(scrubber->scrubbingSpeed(), 0.25f);
    window->injectTouch(1, platform::TouchPhase::Ended, {start.x + 100, start.y - 120});
    EXPECT_FLOAT_EQ(scrubber->scrubbingSpeed(), 1.0f);
    EXPECT_EQ(scrubber->valuePopupView()->alpha(), 0);
}

// Coming back toward the slider, the thumb closes the gap to where the finger would have put it at full
// speed, in proportion to how near the finger is.
TEST_F(ScrubberTest, AFingerComingBackTowardTheSliderCatchesUp) {
    const platform::Point start = thumbCentre();
    window->injectTouch(1, platform::TouchPhase::Began, start);
    window->injectTouch(1, platform::TouchPhase::Moved, {start.x, start.y - 120});
    window->injectTouch(1, platform::TouchPhase::Moved, {start.x + 100, start.y - 120});
    ASSERT_NEAR(scrubber->value(), 330, 1e-3);
    ASSERT_NEAR(scrubber->realPositionValue(), 420, 1e-3);
    window->injectTouch(1, platform::TouchPhase::Moved, {start.x + 100, start.y - 60});
    EXPECT_NEAR(scrubber->value(), 330 + 90.0 / 61, 1e-3);
    EXPECT_FLOAT_EQ(scrubber->scrubbingSpeed(), 0.5f);
    window->injectTouch(1, platform::TouchPhase::Ended, {start.x + 100, start.y - 60});
}

TEST_F(ScrubberTest, ADragBegunFarFromTheThumbShowsNoBubble) {
    const platform::Point far{scrubber->frame().minX() + 10, thumbCentre().y};
    window->injectTouch(1, platform::TouchPhase::Began, far);
    window->injectTouch(1, platform::TouchPhase::Moved, {far.x + 50, far.y});
    EXPECT_EQ(scrubber->valuePopupView()->alpha(), 0);
    window->injectTouch(1, platform::TouchPhase::Ended, {far.x + 50, far.y});
}

// The platform slider takes a touch-down up to 10 points off its thumb; every such drag shows the bubble,
// since the scrubber's own bubble zone reaches 20 points around the thumb.
TEST_F(ScrubberTest, EveryDragTheSliderTakesShowsTheBubble) {
    struct Case {
        const char* name;
        double dx, dy;  // from the thumb's centre
    };
    const Rect thumb = scrubber->thumbRectForBounds(
        scrubber->bounds(), scrubber->trackRectForBounds(scrubber->bounds()), scrubber->value());
    const double halfW = thumb.width() / 2, halfH = thumb.height() / 2;
    for (const Case& c : {Case{"centre", 0, 0}, Case{"8 right of the edge", halfW + 8, 0},
                          Case{"8 left of the edge", -halfW - 8, 0},
                          Case{"8 below the edge", 0, halfH + 8}}) {
        SCOPED_TRACE(c.name);
        const platform::Point start = thumbCentre();
        const platform::Point at{start.x + c.dx, start.y + c.dy};
        window->injectTouch(1, platform::TouchPhase::Began, at);
        EXPECT_TRUE(scrubber->isTracking());
        EXPECT_EQ(scrubber->valuePopupView()->alpha(), 1);
        window->injectTouch(1, platform::TouchPhase::Ended, at);
        EXPECT_EQ(scrubber->valuePopupView()->alpha(), 0);
    }
}

// A scrubber over a platform slider that takes a touch-down anywhere on it. The platform slider's own
// thumb check is the first thumb query of a touch-down; this answers it with the whole scrubber, so the
// scrubber's 20-point bubble zone is the only thing deciding.
class FarTouchScrubber : public browser::TFScrubber {
public:
    bool beginTrackingWithTouch(platform::Touch& touch, platform::Event* event) override {
        platformCheckPending_ = true;
        return TFScrubber::beginTrackingWithTouch(touch, event);
    }
    Rect thumbRectForBounds(const Rect& bounds, const Rect& track, double value) const override {
        if (platformCheckPending_) {
            platformCheckPending_ = false;
            return bounds.insetBy(-10, -10);
        }
        return TFScrubber::thumbRectForBounds(bounds, track, value);
    }

private:
    mutable bool platformCheckPending_ = false;
};

TEST_F(ScrubberTest, ADragTakenFurtherThanTwentyPointsFromTheThumbShowsNoBubbleWhileItLasts) {
    auto far = platform::View::make<FarTouchScrubber>({100, 400, 500, 20});
    far->setMaximumValue(600);
    far->setValue(300);
    scrubber->removeFromSuperview();
    window->addSubview(far);
    const Rect thumb =
        far->thumbRectForBounds(far->bounds(), far->trackRectForBounds(far->bounds()), far->value());
    const platform::Point centre = far->convertPointToView(thumb.center(), window.get());
    struct Case {
        double pastTheEdge;  // points right of the thumb's right edge
        bool bubble;
    };
    for (const Case& c : {Case{15, true}, Case{19, true}, Case{21, false}, Case{150, false}}) {
        SCOPED_TRACE(c.pastTheEdge);
        const platform::Point at{centre.x + thumb.width() / 2 + c.pastTheEdge, centre.y};
        window->injectTouch(1, platform::TouchPhase::Began, at);
        ASSERT_TRUE(far->isTracking()) << "the fake slider takes the touch";
        EXPECT_EQ(far->valuePopupView()->alpha(), c.bubble ? 1 : 0);
        window->injectTouch(1, platform::TouchPhase::Moved, {at.x + 40, at.y});
        EXPECT_EQ(far->valuePopupView()->alpha(), c.bubble ? 1 : 0);
        window->injectTouch(1, platform::TouchPhase::Ended, {at.x + 40, at.y});
        far->setValue(300);
    }
}

TEST_F(ScrubberTest, ADragFromTheStartShowsTheStartTimeInTheBubble) {
    scrubber->setValue(0);
    const platform::Point start = thumbCentre();
    window->injectTouch(1, platform::TouchPhase::Began, start);
    EXPECT_EQ(scrubber->valuePopupView()->text(), "0:00");
    window->injectTouch(1, platform::TouchPhase::Ended, start);
}

TEST_F(ScrubberTest, PlayableBarHidesAtZeroAndStopsAtTheScrubbersWidth) {
    scrubber->setPlayableValue(300);
    EXPECT_NEAR(scrubber->playableView()->frame().width(), 250, 1);
    scrubber->setPlayableValue(0);
    EXPECT_EQ(scrubber->playableView()->frame(), Rect());
    scrubber->setPlayableValue(6000);
    EXPECT_LE(scrubber->playableView()->frame().maxX(), 500);
    EXPECT_GE(scrubber->playableView()->frame().width(), 499);
}

TEST_F(ScrubberTest, TheBubbleStandsFortyPointsUpAndWidenedBy25EachSide) {
    scrubber->positionAndUpdatePopupView();
    const Rect thumb = scrubber->thumbRectForBounds(scrubber->bounds(), scrubber->trackRectForBounds(scrubber->bounds()),
                                                    scrubber->value());
    const Rect bubble = scrubber->valuePopupView()->frame();
    EXPECT_EQ(bubble.width(), thumb.width() + 50);
    EXPECT_EQ(bubble.height(), 35);
    EXPECT_EQ(bubble.midY(), thumb.midY() - 40);
    EXPECT_EQ(scrubber->valuePopupView()->text(), "5:00");
}

class VolumeTest : public PlayerFixture {};

TEST_F(VolumeTest, MuteAndUnmute) {
    platform::SystemVolume::setVolume(0.6f);
    auto control = browser::TFVolumeControl::create({0, 0, 170, 35});
    control->onVolumeBtnPressed();
    EXPECT_FLOAT_EQ(platform::SystemVolume::volume(), 0);
    EXPECT_TRUE(control->isMuted());
    control->onVolumeBtnPressed();
    EXPECT_FLOAT_EQ(platform::SystemVolume::volume(), 0.6f);
    EXPECT_FALSE(control->isMuted());

    platform::SystemVolume::setVolume(0);
    auto silent = browser::TFVolumeControl::create({0, 0, 170, 35});
    EXPECT_TRUE(silent->isMuted());
    silent->onVolumeBtnPressed();
    EXPECT_FLOAT_EQ(platform::SystemVolume::volume(), 0.5f) << "unmuting from silence";
}

TEST_F(VolumeTest, ADragPastTheEndGivesFullVolume) {
    platform::SystemVolume::setVolume(0.2f);
    auto control = browser::TFVolumeControl::create({0, 0, 170, 35});
    control->layoutIfNeeded();
    int changes = 0;
    control->addTarget(nullptr, [&changes](platform::Control&, platform::Event*) { ++changes; },
                       platform::ControlEventValueChanged);
    control->handleTouchesBeganAtPoint({10, 10});
    control->handleTouchesMovedToPoint({400, 10});
    EXPECT_FLOAT_EQ(platform::SystemVolume::volume(), 1);
    EXPECT_TRUE(control->touchesMoved());
    EXPECT_EQ(changes, 1);
}

TEST_F(VolumeTest, HardwareChangesMoveTheSliderAndTheImageFollowsTheRememberedVolume) {
    platform::SystemVolume::setVolume(0);
    auto control = browser::TFVolumeControl::create({0, 0, 170, 35});
    platform::SystemVolume::setVolume(0.4f);
    advance(0);
    EXPECT_FALSE(control->isMuted()) << "a raise from silence shows the speaker";
    EXPECT_FLOAT_EQ(static_cast<float>(control->slider()->value()), 0.4f);

    platform::SystemVolume::setVolume(0.6f);
    advance(0);
    control->onVolumeBtnPressed();
    platform::SystemVolume::setVolume(0.3f);
    advance(0);
    EXPECT_FLOAT_EQ(static_cast<float>(control->slider()->value()), 0.3f);
    EXPECT_TRUE(control->isMuted()) << "after a mute a hardware raise keeps the mute image";
}

TEST_F(VolumeTest, ASmallControlTakesTouchesInA44PointSquareAndOnItsSlider) {
    auto control = browser::TFVolumeControl::create({0, 0, 30, 30});
    control->layoutIfNeeded();
    EXPECT_EQ(control->sliderView()->frame().minX(), 31 + 10) << "laid out 10 points right of the button";
    EXPECT_TRUE(control->pointInside({-6, 15}, nullptr));
    EXPECT_TRUE(control->pointInside({36, 36}, nullptr));
    EXPECT_FALSE(control->pointInside({-8, 15}, nullptr));
    EXPECT_TRUE(control->pointInside({control->sliderView()->frame().midX(), control->sliderView()->frame().midY()},
                                      nullptr));
}

TEST_F(VolumeTest, AHiddenVolumeViewInTheFirstWindowKeepsTheSystemOverlayAwayUntilTheEnd) {
    platform::SystemVolume::setVolume(0.5);
    browser::TFVolumeControl::beginPreventingSystemVolumePopup();
    browser::TFVolumeControl::beginPreventingSystemVolumePopup();
    auto blocker = browser::TFVolumeControl::systemVolumePopupBlocker();
    ASSERT_TRUE(std::dynamic_pointer_cast<platform::VolumeView>(blocker));
    EXPECT_EQ(blocker->superview(), window);
    EXPECT_EQ(std::count(window->subviews().begin(), window->subviews().end(), blocker), 1);
    EXPECT_EQ(blocker->frame(), (Rect{-2000, -2000, 0, 0}));
    EXPECT_DOUBLE_EQ(blocker->alpha(), 0.1);
    EXPECT_FALSE(blocker->isUserInteractionEnabled());

    platform::SystemVolumeOverlay::volumeButtonPressed(true);
    EXPECT_FLOAT_EQ(platform::SystemVolume::volume(), 0.5f + platform::SystemVolumeOverlay::kStep);
    EXPECT_FALSE(platform::SystemVolumeOverlay::shownOverlay());

    browser::TFVolumeControl::endPreventingSystemVolumePopup();
    EXPECT_FALSE(blocker->superview());
    platform::SystemVolumeOverlay::volumeButtonPressed(true);
    auto overlay = platform::SystemVolumeOverlay::shownOverlay();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->window(), window);
    // A second begin puts the same view back.
    browser::TFVolumeControl::beginPreventingSystemVolumePopup();
    EXPECT_EQ(browser::TFVolumeControl::systemVolumePopupBlocker(), blocker);
    EXPECT_EQ(blocker->superview(), window);
}

}  // namespace
}  // namespace player_test

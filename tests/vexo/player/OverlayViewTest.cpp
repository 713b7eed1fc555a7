// The overlay: the transport bar, the side panel and the overlay view that lays them out, slides them and
// passes the screen's state on.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "tests/vexo/player/OverlayFixture.h"
#include "vexo/player/VXPlayerView.h"
#include "vexo/player/common/VXMPVolumeView.h"
#include "vexo/player/common/VXPlayerControlView.h"
#include "vexo/player/common/VXPlayerLeftView.h"
#include "vexo/player/common/VXPlayerNavigationBar.h"
#include "vexo/player/common/VXSlider.h"
#include "vexo/uikit/VXImage.h"

namespace {

using platform::ControlEventTouchUpInside;
using platform::Rect;
using vexo::VXImage;
using vexo::VXPlayerControlView;
using vexo::VXPlayerLeftView;
using vexo::VXPlayerView;

void tapButton(platform::Button& button) { button.sendActionsForControlEvents(ControlEventTouchUpInside); }

TEST_F(OverlayTest, BarAndPanelTakeTheirIdiomsSizeWhateverTheRectangle) {
    const struct {
        bool pad;
        platform::Size bar, panel;
        double scale;
    } cases[] = {{true, {374, 90}, {78, 160}, 1.0}, {false, {320, 90}, {40, 80}, 0.6}};
    for (const auto& c : cases) {
        device(c.pad, {768, 1024}, 1);
        auto bar = VXPlayerControlView::create({12, 34, 999, 5});
        EXPECT_EQ(bar->frame(), Rect(12, 34, c.bar.width, c.bar.height)) << c.pad;
        auto panel = VXPlayerLeftView::create();
        EXPECT_EQ(panel->sizeThatFits({500, 500}), c.panel) << c.pad;
        EXPECT_DOUBLE_EQ(panel->transform().a, c.scale) << c.pad;
        EXPECT_DOUBLE_EQ(panel->transform().d, c.scale) << c.pad;
        EXPECT_EQ(VXPlayerView::controlPanelBottomOffsetY(), c.pad ? 65 : 25);
    }
}

TEST_F(OverlayTest, TheTransportBarLaysOutAroundPlayAndReportsItsButtons) {
    auto bar = place(VXPlayerControlView::create());
    bar->setDelegate(delegate);
    bar->setNextAndPreviousButtonHidden(false);
    bar->layoutIfNeeded();
    const Rect play = bar->playOrPauseButton()->frame();
    EXPECT_DOUBLE_EQ(play.midX(), 187);
    EXPECT_DOUBLE_EQ(play.y(), (45 - play.height()) / 2);
    EXPECT_DOUBLE_EQ(bar->backwardButton()->frame().maxX(), play.minX() - 20);
    EXPECT_DOUBLE_EQ(bar->forwardButton()->frame().minX(), play.maxX() + 20);
    EXPECT_DOUBLE_EQ(bar->previousButton()->frame().maxX(), bar->backwardButton()->frame().minX() - 20);
    EXPECT_DOUBLE_EQ(bar->nextButton()->frame().minX(), bar->forwardButton()->frame().maxX() + 20);
    EXPECT_EQ(bar->volumeView()->frame(), Rect(36, 45 + 12.5, 374 - 72, 20));

    for (auto& button : {bar->backwardButton(), bar->playOrPauseButton(), bar->forwardButton(),
                         bar->previousButton(), bar->nextButton(), bar->smartPlayerButton()})
        tapButton(*button);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"backward", "pauseOrPlay", "forward", "previous",
                                                         "next", "smartPlayer"}));

    delegate->calls.clear();
    bar->setControlLocked(true);
    tapButton(*bar->playOrPauseButton());
    tapButton(*bar->nextButton());
    EXPECT_EQ(delegate->calls, std::vector<std::string>(2, "controlLocked"));

    delegate->calls.clear();
    bar->setControlLocked(false);
    bar->setSmartPlayerButtonHidden(true);
    EXPECT_EQ(bar->buttons().size(), 3u) << "the television button is left out";
    EXPECT_FALSE(bar->smartPlayerButton()->superview());
    bar->buttonActions(*bar->smartPlayerButton());
    EXPECT_TRUE(delegate->calls.empty());

    bar->setButtonForPlayState(false);
    EXPECT_EQ(bar->playOrPauseButton()->imageForState(platform::ControlStateNormal),
              VXImage::playControlPlay(false));
    bar->setButtonForPlayState(true);
    EXPECT_EQ(bar->playOrPauseButton()->imageForState(platform::ControlStateHighlighted),
              VXImage::playControlPause(true));
}

TEST_F(OverlayTest, TheVolumeMovesSilentlyFromOutsideAndReportsATap) {
    auto bar = place(VXPlayerControlView::create());
    bar->setDelegate(delegate);
    bar->layoutIfNeeded();
    bar->setCurrentVolume(0.4f);
    EXPECT_FLOAT_EQ(bar->currentVolume(), 0.4f);
    EXPECT_TRUE(delegate->calls.empty());
    // A tap three quarters along the volume track.
    const Rect track = bar->volumeView()->frame();
    tap({track.x() + track.width() * 0.75, track.midY()});
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"volume"});
    EXPECT_NEAR(delegate->volume, 0.75f, 1e-6);
}

TEST_F(OverlayTest, EnablingFromAWorkerWaitsForTheMainThread) {
    auto bar = VXPlayerControlView::create();
    std::atomic<bool> done{false}, disabledOnReturn{false};
    std::thread worker([&] {
        bar->enableControl(false);
        disabledOnReturn = !bar->backwardButton()->isEnabled() && !bar->forwardButton()->isEnabled() &&
                           !bar->playOrPauseButton()->isEnabled() && !bar->smartPlayerButton()->isEnabled();
        done = true;
    });
    EXPECT_TRUE(runUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(disabledOnReturn);
    EXPECT_TRUE(bar->previousButton()->isEnabled() && bar->nextButton()->isEnabled());
}

TEST_F(OverlayTest, TheSidePanelShowsMuteAndModeAndKeepsLockAndModeWhileLocked) {
    auto panel = place(VXPlayerLeftView::create());
    panel->setDelegate(delegate);
    const auto soundImage = [&] { return panel->soundButton()->imageForState(platform::ControlStateNormal); };
    const struct {
        float volume;
        bool muted;
    } volumes[] = {{0.000005f, true}, {0.5f, false}, {-0.5f, false}};
    for (const auto& v : volumes) {
        panel->setCurrentVolume(v.volume);
        EXPECT_EQ(soundImage(), VXImage::soundMute(v.muted, false)) << v.volume;
    }
    panel->setMute(true);
    panel->setCurrentVolume(-0.5f);
    EXPECT_EQ(soundImage(), VXImage::soundMute(true, false)) << "a lower value changes nothing";

    panel->setScaleModeButton(2);
    EXPECT_EQ(panel->scaleModeButton()->imageForState(platform::ControlStateNormal),
              VXImage::playControlScaleMode(2, false));
    panel->setScaleModeButton(7);
    EXPECT_FALSE(panel->scaleModeButton()->imageForState(platform::ControlStateNormal));

    panel->setControlLocked(true);
    panel->buttonActions(*panel->soundButton());
    panel->buttonActions(*panel->scaleModeButton());
    panel->buttonActions(*panel->btnLock());
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{"controlLocked", "changeContentMode", "lockOrientation"}));
    EXPECT_FALSE(panel->btnLock()->superview()) << "the lock button is not placed";

    panel->setScaleModeButtonHidden(true);
    panel->layoutSubviews();
    const Rect sound = panel->soundButton()->frame();
    EXPECT_DOUBLE_EQ(sound.y(), (160 - sound.height()) / 2 - 8) << "centred, then raised 8 points";
}

class OverlayViewTest : public OverlayTest {
protected:
    std::shared_ptr<VXPlayerView> open(const Rect& frame) {
        auto view = place(VXPlayerView::create(frame));
        view->setDelegate(delegate);
        view->layoutIfNeeded();
        return view;
    }
};

TEST_F(OverlayViewTest, APhoneInLandscapeShowsAndHidesTheThreeGroups) {
    device(false, {320, 480}, 3);
    auto view = open({0, 0, 480, 320});
    auto panel = view->controlPanelView();
    auto column = view->leftCtlView();
    // The panel reports 320 × 90 and the column 40 × 80 (drawn at 0.6 of that).
    EXPECT_EQ(panel->frame(), Rect(80, 320 - 90 - 25, 320, 90));
    EXPECT_DOUBLE_EQ(view->naviBar()->frame().y(), 20);
    EXPECT_EQ(column->frame().center(), (platform::Point{460, 160}));

    view->setControlViewHidden(true);
    advance(1);
    EXPECT_TRUE(view->controlViewHidden());
    EXPECT_EQ(panel->frame(), Rect(80, 320 + 90, 320, 90));
    EXPECT_DOUBLE_EQ(view->naviBar()->frame().y(), -44);
    EXPECT_EQ(column->frame().center(), (platform::Point{540, 160}));

    view->setNeedsLayout();
    view->layoutIfNeeded();
    EXPECT_EQ(panel->frame(), Rect(80, 320 + 90, 320, 90)) << "a layout while hidden keeps the panel below";
    EXPECT_EQ(column->frame().center(), (platform::Point{540, 160})) << "and the column beyond the edge";

    view->setControlViewHidden(false);
    advance(1);
    EXPECT_EQ(panel->frame(), Rect(80, 205, 320, 90));
    EXPECT_DOUBLE_EQ(view->naviBar()->frame().y(), 20);
    EXPECT_EQ(column->frame().center(), (platform::Point{460, 160}));
}

TEST_F(OverlayViewTest, TheSameStateTwiceMovesNothing) {
    auto view = open({0, 0, 1024, 768});
    auto panel = view->controlPanelView();
    EXPECT_EQ(panel->frame(), Rect(325, 768 - 90 - 65, 374, 90));
    EXPECT_EQ(view->leftCtlView()->frame(), Rect(1024 - 78, (768 - 160) / 2.0, 78, 160));
    panel->setFrame({1, 2, 374, 90});
    view->setControlViewHidden(false);
    advance(1);
    EXPECT_EQ(panel->frame(), Rect(1, 2, 374, 90));
}

TEST_F(OverlayViewTest, TheScreensStateIsPassedOn) {
    auto view = open({0, 0, 1024, 768});
    EXPECT_EQ(view->delegate(), delegate);
    EXPECT_DOUBLE_EQ(view->naviBar()->progressView()->frame().width(), 896);
    view->setNextAndPreviousButtonHidden(false);
    view->setNextButtonEnabled(0);
    EXPECT_FALSE(view->nextButton()->isEnabled());
    view->setNextButtonEnabled(1);
    EXPECT_TRUE(view->nextButton()->isEnabled());

    view->setCurrentVolume(0.000001f);
    EXPECT_FLOAT_EQ(view->currentVolume(), 0.000001f);
    EXPECT_TRUE(view->leftCtlView()->isMute()) << "the volume reaches the panel, then the column";

    view->enableControl(false);
    EXPECT_FALSE(view->playButton()->isEnabled());
    EXPECT_FALSE(view->naviBar()->progressView()->slider()->isEnabled());

    view->controlPanelView()->setControlLocked(false);
    view->setControlLocked(true);
    tapButton(*view->playButton());
    view->naviBar()->doneAction();
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"pauseOrPlay", "done"}))
        << "the overlay's lock does nothing";

    view->showVideoInfo("first");
    view->showVideoInfo("second.mkv");
    auto label = view->videoInfoLabel();
    EXPECT_EQ(label->text(), "second.mkv");
    EXPECT_EQ(std::count(view->subviews().begin(), view->subviews().end(), label), 1);
    EXPECT_EQ(view->subviews().back(), label) << "above the controls";
    EXPECT_EQ(label->frame().origin, (platform::Point{0, 0}));
    view->hideVideoInfo();
    EXPECT_TRUE(view->videoInfoHidden());
    EXPECT_FALSE(view->contentView()) << "the base view has no picture";
}

}  // namespace

// The common player screen over a scripted player: the tick that hides the controls and the information
// panel, the touch toggle, steps and progress seeks, volume and mute against the system volume, the
// previous and next buttons, the application's state changes, the one-hand codes, and which player screens
// a tab bar lets decide their own rotation.
#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "tests/vexo/player/PlayerScreenFixture.h"
#include "tests/vexo/player/ScriptedScreen.h"
#include "vexo/multiscreen/NScreenControlView.h"
#include "vexo/player/VXFFmpegPlayerViewController.h"
#include "vexo/player/VXPlayerDelegate.h"
#include "vexo/player/VXPlayerView.h"
#include "vexo/player/VXPlayerViewController.h"
#include "vexo/player/audio/VXAudioPlayerViewController.h"
#include "vexo/player/common/VXPlayerNavigationBar.h"
#include "vexo/player/common/VXPlayerSlider.h"
#include "vexo/player/video/VXAVPlayerViewController.h"
#include "vexo/player/video/VXVideoListViewController.h"
#include "vexo/recordmanager/VXMediaRecord.h"
#include "vexo/uikit/MBTabBarController.h"

namespace {

using namespace vexo;
using player_test::ScriptedScreen;

class CommonScreenTest : public PlayerScreenTest {
protected:
    std::shared_ptr<ScriptedScreen> open(int entries = 1, int index = 0) {
        std::vector<VXPlayEntry> list;
        for (int i = 0; i < entries; ++i)
            list.push_back(VXMediaRecord::fileRecordWithFileName("c" + std::to_string(i) + ".mkv",
                                                                 "/media/c" + std::to_string(i) + ".mkv"));
        auto screen = platform::ViewController::make<ScriptedScreen>();
        screen->setList(list, index);
        screen->setDidDismissBlock([this] { ++dismissals; });
        show(screen);
        overlay = std::static_pointer_cast<VXPlayerView>(screen->view());
        return screen;
    }
    // Whole seconds of ticks.
    void ticks(int n) {
        for (int i = 0; i < n; ++i) advance(1.0);
    }
    std::shared_ptr<VXPlayerView> overlay;
    int dismissals = 0;
};

TEST_F(CommonScreenTest, ControlsHideTwoTicksAfterAppearingAndSevenAfterAControl) {
    auto screen = open();
    screen->play();
    ASSERT_FALSE(overlay->controlViewHidden());
    ticks(1);
    EXPECT_FALSE(overlay->controlViewHidden());
    ticks(1);
    EXPECT_TRUE(overlay->controlViewHidden());

    screen->touchesEnded({}, nullptr);
    EXPECT_FALSE(overlay->controlViewHidden()) << "a touch shows the controls";
    ticks(6);
    EXPECT_FALSE(overlay->controlViewHidden());
    ticks(1);
    EXPECT_TRUE(overlay->controlViewHidden());

    screen->touchesEnded({}, nullptr);
    screen->videoInfoButtonTouchUpInside();
    EXPECT_FALSE(overlay->videoInfoHidden());
    EXPECT_EQ(overlay->videoInfoLabel()->text(), "c0.mkv");
    ticks(5);
    EXPECT_FALSE(overlay->videoInfoHidden());
    ticks(1);
    EXPECT_TRUE(overlay->videoInfoHidden()) << "the panel hides on the sixth tick";
}

TEST_F(CommonScreenTest, TheTickShowsThePlayTimeOnlyWhilePlaying) {
    auto screen = open();
    overlay->setTotalTime(100);
    screen->scripted->now = 42;
    ticks(1);
    EXPECT_EQ(overlay->currentElapsedTime(), 0) << "not playing";
    screen->play();
    ticks(1);
    EXPECT_NEAR(overlay->currentElapsedTime(), 42, 1e-3);
}

TEST_F(CommonScreenTest, StepsAndProgressSeeksStayWithinTheMedia) {
    setPreferences(true, 15);
    auto screen = open();
    overlay->setTotalTime(100);
    auto& player = *screen->scripted;
    player.now = 4;
    EXPECT_EQ(screen->playbackForward(false), 0);
    player.now = 95;
    EXPECT_EQ(screen->playbackForward(true), 100);
    player.now = 50;
    screen->forwardButtonTouchUpInside();
    EXPECT_NEAR(overlay->currentElapsedTime(), 65, 1e-3);
    EXPECT_EQ(player.seeks, (std::vector<double>{0, 100, 65}));

    player.seeks.clear();
    auto& seekSlider = *overlay->naviBar()->progressView()->slider();
    seekSlider.setValue(0.25);
    screen->playerProgressViewTouchUpInside(seekSlider);
    EXPECT_EQ(player.seeks, std::vector<double>{25});
    screen->customPlayerProgressViewTouchUpInside(0.5f);
    EXPECT_EQ(player.seeks, (std::vector<double>{25, 50}));

    screen->viewWillDisappear(false);
    screen->playerProgressViewTouchUpInside(seekSlider);
    EXPECT_EQ(player.seeks.size(), 2u) << "a release while the screen leaves does not seek";
}

TEST_F(CommonScreenTest, VolumeFollowsTheSystemAndMuteRestoresIt) {
    auto screen = open();
    EXPECT_FLOAT_EQ(screen->currentVolume(), 0.2f);
    EXPECT_FLOAT_EQ(platform::SystemVolume::volume(), 0.2f) << "the first appearance sets the stored volume";

    screen->volumeViewVolumeDidChanged(*overlay->controlPanelView()->volumeView(), 0.6f);
    advance(0.1);
    EXPECT_FLOAT_EQ(platform::SystemVolume::volume(), 0.6f);

    screen->muteButtonAction(*overlay->leftCtlView()->soundButton());
    advance(0.1);
    EXPECT_TRUE(screen->isMute());
    EXPECT_FLOAT_EQ(platform::SystemVolume::volume(), 0.0f);
    EXPECT_FLOAT_EQ(screen->currentVolume(), 0.6f) << "the echo of the mute is not a user change";
    screen->muteButtonAction(*overlay->leftCtlView()->soundButton());
    advance(0.1);
    EXPECT_FALSE(screen->isMute());
    EXPECT_FLOAT_EQ(platform::SystemVolume::volume(), 0.6f);
    EXPECT_FLOAT_EQ(overlay->currentVolume(), 0.6f);

    platform::SystemVolume::setVolume(0);
    advance(0.1);
    EXPECT_TRUE(screen->isMute()) << "the hardware volume at 0 mutes";
    platform::SystemVolume::setVolume(0.3f);
    advance(0.1);
    EXPECT_FALSE(screen->isMute());
    EXPECT_FLOAT_EQ(screen->currentVolume(), 0.3f);

    // With the one-hand control the overlay's volume is left alone.
    platform::UserDefaults::standardUserDefaults()->setObject(platform::Value(1), "singleHand");
    screen->muteButtonAction(*overlay->leftCtlView()->soundButton());
    EXPECT_FLOAT_EQ(overlay->currentVolume(), 0.3f);
    screen->muteButtonAction(*overlay->leftCtlView()->soundButton());
    advance(0.1);

    window->setRootViewController(nullptr);
    advance(0.1);
    EXPECT_FLOAT_EQ(
        platform::UserDefaults::standardUserDefaults()->objectForKey("currentVolume").doubleValue(), 0.3f)
        << "the volume is stored when the screen has disappeared";
}

// The slider shows the level the screen plays at, also when the system volume stands at that level
// already (a player earlier in the run left it there) and setting it changes nothing.
TEST_F(CommonScreenTest, TheSliderShowsTheStoredLevelItPlaysAt) {
    for (float before : {0.5f, 0.35f}) {
        SCOPED_TRACE(before);
        platform::UserDefaults::standardUserDefaults()->setObject(platform::Value(0.35), "currentVolume");
        platform::SystemVolume::setVolume(before);
        advance(0.1);
        open();
        advance(0.1);
        EXPECT_FLOAT_EQ(platform::SystemVolume::volume(), 0.35f);
        EXPECT_FLOAT_EQ(overlay->controlPanelView()->volumeView()->currentVolume(), 0.35f);
    }
}

TEST_F(CommonScreenTest, PreviousAndNextFollowThePlace) {
    auto single = open(1);
    EXPECT_FALSE(overlay->previousButton()->superview()) << "one item: no previous and next";
    EXPECT_TRUE(overlay->nextButton()->isEnabled()) << "index 0 is tested first";

    auto screen = open(3, 0);
    EXPECT_TRUE(overlay->previousButton()->superview());
    EXPECT_FALSE(overlay->previousButton()->isEnabled());
    screen->nextButtonTouchUpinside();
    EXPECT_EQ(screen->currentPlayingIndex(), 1);
    EXPECT_TRUE(overlay->previousButton()->isEnabled());
    EXPECT_TRUE(overlay->nextButton()->isEnabled());
    screen->nextButtonTouchUpinside();
    EXPECT_FALSE(overlay->nextButton()->isEnabled());
    EXPECT_EQ(screen->scripted->closes, 2);
    EXPECT_EQ(screen->scripted->loads.back(), "/media/c2.mkv@0");
    screen->previousButtonTouchUpinside();
    EXPECT_EQ(screen->currentPlayingIndex(), 1);
}

TEST_F(CommonScreenTest, ApplicationStatesAndTheDoneButton) {
    auto screen = open();
    auto center = platform::NotificationCenter::defaultCenter();
    center->postNotificationName(platform::ApplicationWillResignActiveNotification);
    EXPECT_EQ(screen->scripted->pauses, 1);
    center->postNotificationName(platform::ApplicationDidBecomeActiveNotification);
    EXPECT_EQ(screen->scripted->state(), 1);
    center->postNotificationName(platform::ApplicationDidEnterBackgroundNotification);
    EXPECT_EQ(screen->scripted->closes, 1);
    center->postNotificationName(platform::ApplicationWillEnterForegroundNotification);
    EXPECT_EQ(screen->scripted->loads.size(), 1u);
    EXPECT_TRUE(platform::Application::sharedApplication()->isIdleTimerDisabled());
    EXPECT_EQ(platform::Application::sharedApplication()->statusBarStyle(),
              platform::StatusBarStyle::BlackTranslucent);

    overlay->naviBar()->doneAction();
    EXPECT_EQ(dismissals, 1);
    center->postNotificationName(VXNoti_hideCtrlView);
    EXPECT_EQ(dismissals, 2);

    // The bar is wider now, as after a turn while the player was up.
    const auto& bar = screen->navigationController()->navigationBar();
    bar->setFrame({0, 0, bar->bounds().width() + 200, bar->bounds().height()});
    screen->viewWillDisappear(false);
    center->postNotificationName(platform::ApplicationWillResignActiveNotification);
    EXPECT_EQ(screen->scripted->pauses, 1) << "no notification is observed once the screen leaves";
    // The screens under the player get their bar's own background back, tiled to its size now.
    const auto background = bar->backgroundImageForBarMetrics(platform::BarMetrics::Default);
    ASSERT_TRUE(background);
    EXPECT_EQ(background->size(), bar->bounds().size);
}

TEST_F(CommonScreenTest, OneHandCodes) {
    setPreferences(true, 10);
    auto screen = open();
    auto& player = *screen->scripted;
    player.now = 30;
    const struct {
        int code;
        int state;
        std::vector<double> seeks;
    } buttons[] = {{2, 1, {}}, {1, 2, {}}, {3, 2, {40}}, {4, 2, {40, 20}}, {9, 2, {40, 20}}};
    for (const auto& b : buttons) {
        screen->singleHandPlayerViewButtonTouchUpinsde(b.code);
        EXPECT_EQ(player.state(), b.state) << b.code;
        EXPECT_EQ(player.seeks, b.seeks) << b.code;
    }
    screen->singleHandPlayerViewButtonTouchUpinsde(5);
    EXPECT_TRUE(screen->isMute());
    screen->singleHandPlayerViewProgressControl(1, 0.5f);
    EXPECT_EQ(player.seeks.back(), 50);
    screen->singleHandPlayerViewProgressControl(2, 0.7f);
    EXPECT_FALSE(screen->isMute());
    EXPECT_FLOAT_EQ(screen->currentVolume(), 0.7f);
}

// Under the settings lock on orientation a tab bar asks the software-decoding and the audio player screens
// for their own answer; the system player's screen is held by the lock like any other.
TEST_F(CommonScreenTest, ThePlayListPickerTurnsToPortraitOnlyAndLeavesTheChoiceToThePlayerScreen) {
    using O = platform::InterfaceOrientation;
    auto list = VXVideoListViewController::create();
    const std::pair<O, bool> turns[] = {
        {O::Portrait, true}, {O::PortraitUpsideDown, false}, {O::LandscapeLeft, false}, {O::LandscapeRight, false}};
    for (const auto& [o, allowed] : turns)
        EXPECT_EQ(list->shouldAutorotateToInterfaceOrientation(o), allowed) << static_cast<int>(o);
    list->tableViewDidSelectRowAtIndexPath(*list->tableView(), platform::IndexPath::indexPathForRow(2, 0));
    EXPECT_EQ(list->selectedIndex(), 0u) << "the list's own handler changes nothing";
}

TEST_F(CommonScreenTest, InATabUnderTheOrientationLockOnlyTwoPlayerScreensDecideTheirRotation) {
    platform::UserDefaults::standardUserDefaults()->setBool(true, "lockOrientation");
    using O = platform::InterfaceOrientation;
    struct Case {
        const char* name;
        std::shared_ptr<VXPlayerViewController> screen;
        bool ownRule;
    };
    const Case cases[] = {{"software decoding", VXFFmpegPlayerViewController::create(), true},
                          {"audio", VXAudioPlayerViewController::create(), true},
                          {"system player", VXAVPlayerViewController::create(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tabs = MBTabBarController::create();
        tabs->setViewControllers({platform::NavigationController::create(c.screen)});
        bool anyOwn = false;
        for (O o : {O::Portrait, O::PortraitUpsideDown, O::LandscapeLeft, O::LandscapeRight}) {
            const bool own = c.screen->shouldAutorotateToInterfaceOrientation(o);
            anyOwn = anyOwn || own;
            EXPECT_EQ(tabs->shouldAutorotateToInterfaceOrientation(o), c.ownRule && own);
        }
        EXPECT_TRUE(anyOwn) << "the screen itself would turn";
    }
}

}  // namespace

// The player view's own operations: the lock, the control style, the placeholder and its text, the overlay
// container, the bar heights and hiding controls by video type.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "browser/webvideo/player/TFMoviePlayerControlView.h"
#include "browser/webvideo/player/TFMoviePlayerPlaceholderView.h"
#include "browser/webvideo/player/TFMoviePlayerView.h"
#include "browser/webvideo/player/TFVolumeControl.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "tests/browser/webvideo/player/PlayerFixture.h"

namespace player_test {
namespace {

class PlayerViewTest : public PlayerFixture {};

// Locks and unlocks through the buttons' own touch events, so the wiring of the buttons is tested
// along with the lock itself.
TEST_F(PlayerViewTest, TheLockLeavesOnlyTheBigLockButtonAndPressingItRestoresTheBars) {
    auto player = makePlayer();
    player->view()->setControlStyle(browser::TFMoviePlayerControlStyleFullscreen);
    startPlaying(*player);
    auto view = player->view();
    auto c = view->controlsView();
    ASSERT_TRUE(view->controlsVisible());
    c->lockControl()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_FALSE(view->controlsVisible()) << "locking from shown controls fades the overlay out";
    EXPECT_FALSE(c->bigLockControl()->isHidden());
    // The casts give the three bars one pointer type, which the braced list needs for its element
    // type to be deduced.
    for (platform::View* bar : {c->topControlsView().get(), static_cast<platform::View*>(c->bottomControlsView().get()),
                                static_cast<platform::View*>(c->volumeControl().get())})
        EXPECT_TRUE(bar->isHidden());
    c->bigLockControl()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_TRUE(c->bigLockControl()->isHidden());
    EXPECT_FALSE(c->topControlsView()->isHidden());
    EXPECT_FALSE(c->bottomControlsView()->isHidden());
}

// Setting a style has a side effect even when the value does not change, so an early return for an
// equal style would break this.
TEST_F(PlayerViewTest, SettingTheSameControlStyleStillHidesTheControls) {
    auto player = makePlayer();
    startPlaying(*player);
    auto view = player->view();
    ASSERT_TRUE(view->controlsVisible());
    view->setControlStyle(view->controlStyle());
    EXPECT_FALSE(view->controlsVisible());
}

// Each row isolates one trigger. In the first the view has no window before or after, so only the
// loss of its superview can pause the player. In the second the view keeps its superview, so only
// the loss of the window can.
TEST_F(PlayerViewTest, LosingItsSuperviewOrItsWindowPausesThePlayer) {
    const struct {
        const char* name;
        bool inWindow;        // the holder of the player's view lies in the window
        bool removeTheHolder;  // else the player's view leaves the holder
    } cases[] = {{"superview outside any window", false, false}, {"window, superview kept", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto holder = platform::View::create(window->bounds());
        if (c.inWindow) window->addSubview(holder);
        // Made outside the window because the view belongs in the holder.
        auto player = makePlayer(false);
        player->addToSuperview(holder, holder->bounds());
        startPlaying(*player);
        // Without this check a player that never started would pass the test.
        ASSERT_TRUE(player->isPlaying());
        if (c.removeTheHolder)
            holder->removeFromSuperview();
        else
            player->view()->removeFromSuperview();
        EXPECT_FALSE(player->isPlaying());
    }
}

TEST_F(PlayerViewTest, FitAndLockWaitForTheVideoToShow) {
    auto player = makePlayer();
    auto view = player->view();
    // The precondition for both calls below: with the placeholder up they must change nothing, so
    // the gravity keeps its aspect value and the big lock button stays hidden.
    ASSERT_TRUE(view->placeholderShown());
    view->changeVideoGravity();
    view->toggleVideoScreenLock();
    EXPECT_EQ(player->videoGravity(), browser::TFMoviePlayerVideoGravityResizeAspect);
    EXPECT_TRUE(view->controlsView()->bigLockControl()->isHidden());
}

TEST_F(PlayerViewTest, PlaceholderTextSitsFivePointsUnderThePlayButton) {
    auto placeholder = browser::TFMoviePlayerPlaceholderView::create({0, 0, 1024, 768});
    placeholder->setInfoText("Loading the video");
    placeholder->layoutIfNeeded();
    EXPECT_FALSE(placeholder->infoLabel()->isHidden());
    // The tolerances here and on the next line leave room for frames rounded to whole points.
    EXPECT_NEAR(placeholder->infoLabel()->frame().minY(), placeholder->playButton()->frame().maxY() + 5, 0.5);
    EXPECT_NEAR(placeholder->infoLabel()->frame().midX(), placeholder->playButton()->frame().midX(), 1);
    placeholder->setInfoText("");
    EXPECT_TRUE(placeholder->infoLabel()->isHidden());

    // Pressing play swaps the button for an activity view, and the reset swaps them back. The last
    // check reads the superview through activityView(), so the reset must detach that view but
    // keep the object.
    placeholder->playButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_TRUE(placeholder->playButtonHidden());
    ASSERT_NE(placeholder->activityView(), nullptr);
    placeholder->resetToInitialState();
    EXPECT_FALSE(placeholder->playButtonHidden());
    EXPECT_EQ(placeholder->activityView()->superview(), nullptr);
}

TEST_F(PlayerViewTest, ReplacedPlaceholderOverlayContainerAndBarHeights) {
    auto player = makePlayer();
    player->view()->setControlStyle(browser::TFMoviePlayerControlStyleFullscreen);
    auto view = player->view();
    auto c = view->controlsView();
    // No video plays in this test, so the controls are made opaque and laid out by hand before the
    // bar heights are read.
    c->setAlpha(1);
    c->layoutIfNeeded();
    EXPECT_EQ(view->topControlsViewHeight(), 60);
    EXPECT_EQ(view->bottomControlsViewHeight(), 100) << "the bottom bar ends at the view's bottom edge";
    // The bar now spans 600 to 700 in a view 768 high: 168 from its top to the view's bottom, plus
    // twice the gap of 68, gives 304. With no gap the same sum gives the plain bar height, as in
    // the check above.
    c->bottomControlsView()->setFrame({0, 600, 1024, 100});
    EXPECT_EQ(view->bottomControlsViewHeight(), 768 - 600 + 2 * (768 - 700)) << "the gap under the bar counts twice";
    c->setNeedsLayout();
    c->layoutIfNeeded();

    auto overlay = platform::View::create({10, 10, 20, 20});
    view->addVideoOverlayView(overlay);
    // A null overlay must be accepted without disturbing the container or the overlay already in
    // it, which are checked next.
    view->addVideoOverlayView(nullptr);
    auto container = view->videoOverlaySuperview();
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(overlay->superview(), container);
    const auto& siblings = view->subviews();
    // Finds a view's position among its siblings, where a higher index lies further forward; -1
    // means it is not a direct child.
    const auto at = [&](const platform::View* v) {
        for (size_t i = 0; i < siblings.size(); ++i)
            if (siblings[i].get() == v) return static_cast<long>(i);
        return -1L;
    };
    EXPECT_EQ(at(container.get()), at(view->playerLayerView().get()) + 1) << "just above the picture";

    // Created without a size, so matching the bounds below proves that the player view sized it.
    auto custom = platform::View::create({});
    view->setPlaceholderView(custom);
    EXPECT_EQ(custom->frame(), view->bounds());
    EXPECT_EQ(custom->superview(), view);

    const struct {
        int type;
        bool pickHidden, downloadHidden;
    } cases[] = {{3, true, false}, {1, true, true}, {0, false, false}};
    for (const auto& t : cases) {
        // A fresh player for each row keeps a button hidden by one video type from affecting the
        // next row.
        auto p = makePlayer();
        p->view()->setControlsVisibleForVideoType(t.type);
        EXPECT_EQ(p->view()->controlsView()->pickControl()->isHidden(), t.pickHidden) << t.type;
        EXPECT_EQ(p->view()->controlsView()->downloadControl()->isHidden(), t.downloadHidden) << t.type;
    }
}

TEST_F(PlayerViewTest, TwoScreensAtStartPutThePictureOnTheSecondAndShowVGAOnTheDevice) {
    // Connected before the player is made, so the view has to find the second screen while it is
    // being set up and not through a later change.
    platform::Screen::connectExternalScreen(std::make_shared<platform::Screen>(platform::Size{1280, 720}));
    auto player = makePlayer();
    auto view = player->view();
    EXPECT_EQ(view->playerLayerView()->superview(), view->externalWindow());
    // Touches reach the key window only: the device's window stays key so its controls keep working.
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_FALSE(view->externalWindow()->isHidden());
    ASSERT_TRUE(view->hasExternalScreenPlaceholder());
    std::vector<std::string> texts;
    // Walks the whole view tree and gathers label texts at any depth, so the check does not depend
    // on how the placeholder nests its labels. It is a std::function because the lambda calls
    // itself by name.
    std::function<void(const platform::View&)> collect = [&](const platform::View& v) {
        if (auto* label = dynamic_cast<const platform::Label*>(&v)) texts.push_back(label->text());
        for (const auto& child : v.subviews()) collect(*child);
    };
    collect(*view->externalScreenPlaceholder());
    // Whole texts are compared, so the longer sentence containing "VGA" cannot satisfy this check;
    // a label of its own must show it.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "VGA"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Dieses Video wird über VGA wiedergegeben."), texts.end());
    // The last screen in the list is the one connected above; without it the picture must return
    // to the player's own view.
    platform::Screen::disconnectExternalScreen(platform::Screen::screens().back());
    EXPECT_EQ(view->playerLayerView()->superview(), view);
    EXPECT_FALSE(view->hasExternalScreenPlaceholder());
}

TEST_F(PlayerViewTest, AScreenChangeHidesTheControlsAndBringsThemBackASecondLaterOnceTheVideoShows) {
    auto player = makePlayer();
    auto view = player->view();
    view->setControlsVisible(true, false);
    view->updateViewsForCurrentScreenState();
    EXPECT_FALSE(view->controlsVisible());
    // Two seconds is well past the one-second delay, so it is the placeholder that keeps the
    // controls hidden, not the timing.
    advance(2);
    EXPECT_FALSE(view->controlsVisible()) << "not while the placeholder is in the view";

    startPlaying(*player);
    // Gives the placeholder time to leave after the start; the two assertions then confirm the
    // state that the second half relies on.
    advance(1);
    ASSERT_FALSE(view->placeholderShown());
    ASSERT_TRUE(view->controlsVisible());
    view->updateViewsForCurrentScreenState();
    EXPECT_FALSE(view->controlsVisible());
    // Three steps reach 0.75 seconds, still too early, and the fourth reaches exactly 1. Quarters
    // have no rounding error in binary, so the sum lands on the limit.
    for (int quarter = 0; quarter < 3; ++quarter) advance(0.25);
    EXPECT_FALSE(view->controlsVisible());
    advance(0.25);
    EXPECT_TRUE(view->controlsVisible());
}

// A new address can arrive while the placeholder still fades out after a start: it stays to cover the load.
TEST_F(PlayerViewTest, APlaceholderShownAgainWhileItFadesOutStays) {
    auto player = makePlayer();
    auto view = player->view();
    ASSERT_TRUE(view->placeholderShown());
    view->hidePlaceholderViewAnimated(true);
    // Stops partway through the fade so that its completion is still pending when the placeholder
    // is shown again. The full second that follows lets that completion run, and it must not
    // remove the placeholder.
    advance(0.1);
    view->showPlaceholderViewAnimated(true);
    advance(1);
    EXPECT_TRUE(view->placeholderShown());
    EXPECT_EQ(view->placeholderView()->superview(), view);
}

}  // namespace
}  // namespace player_test

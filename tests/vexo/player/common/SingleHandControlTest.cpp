// The one-hand control: its parts, taps with the left-edge swap and the button switches, ring values with
// their snapping and the mute state, volume from outside, play state, enabling and the quarter turns.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"
#include "vexo/player/common/VXArcControl.h"
#include "vexo/player/common/VXPlayerCurrentTimeView.h"
#include "vexo/player/common/VXPlayerProgressView.h"
#include "vexo/player/common/VXSingleHandPlayerView.h"
#include "vexo/uikit/VXImage.h"

namespace {

using platform::AffineTransform;
using platform::Point;
using vexo::VXImage;
using vexo::VXSingleHandPlayerView;

constexpr double kPi = std::numbers::pi;

// One delegate call as the tests compare it: kind is "button" or "ring", tag is the button's tag
// or the ring's number, and value is the ring's progress, or 0 for a button, whose callback
// carries no value.
struct Report {
    std::string kind;
    int tag;
    float value;
};

// Keeps both kinds of call in one list, in the order they arrive, so a test can check the order,
// the count or that nothing was reported at all.
class RecordingSingleHandDelegate : public vexo::VXSingleHandPlayerViewDeletate {
public:
    std::vector<Report> reports;
    void singleHandPlayerViewButtonTouchUpinsde(VXSingleHandPlayerView&, int tag) override {
        reports.push_back({"button", tag, 0});
    }
    void singleHandPlayerViewProgressControl(VXSingleHandPlayerView&, int ring, float progress) override {
        reports.push_back({"ring", ring, progress});
    }
};

// Compares only the four rotation and scale terms, so a translation goes unnoticed. The tolerance
// is needed because cos(pi / 2) does not come out as exactly 0, and added quarter turns gather
// rounding errors.
bool NearTransform(const AffineTransform& a, const AffineTransform& b) {
    return std::fabs(a.a - b.a) < 1e-6 && std::fabs(a.b - b.b) < 1e-6 && std::fabs(a.c - b.c) < 1e-6 &&
           std::fabs(a.d - b.d) < 1e-6;
}

// Gives each test a visible 1024 x 768 window and one recording delegate. All panels made in a
// test share that delegate, so a test with several panels or steps must clear the reports between
// them.
class SingleHandTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        window = platform::Window::create({0, 0, 1024, 768});
        window->makeKeyAndVisible();
        delegate = std::make_shared<RecordingSingleHandDelegate>();
    }
    void TearDown() override {
        window->setHidden(true);
        window.reset();
        KesuTest::TearDown();
    }
    // A panel in the window with its frame's left edge at x.
    std::shared_ptr<VXSingleHandPlayerView> panelAt(double x) {
        auto panel = VXSingleHandPlayerView::create();
        // Keeps the size the panel chose for itself and puts it on the window's bottom edge: a
        // height of 460 gives y = 768 - 460 = 308. With x = 1024 - 460 = 564 it also touches the
        // right edge.
        panel->setFrame(
            {x, 768 - panel->bounds().height(), panel->bounds().width(), panel->bounds().height()});
        panel->setDelegate(delegate);
        window->addSubview(panel);
        // Touch points are worked out from the views' frames, so the layout has to be settled
        // before a test taps.
        window->layoutIfNeeded();
        return panel;
    }
    // Finds a button by the tag it carries now, among the menu's direct subviews. The play button
    // moves between tags 1 and 2, so looking up its former tag gives nullptr; a test that follows
    // it across taps must hold on to the pointer.
    std::shared_ptr<platform::Button> button(VXSingleHandPlayerView& panel, long tag) {
        for (auto& view : panel.arcMenu()->subviews())
            if (view->tag() == tag) return std::dynamic_pointer_cast<platform::Button>(view);
        return nullptr;
    }
    // A tap on the button's centre through the window.
    void tap(VXSingleHandPlayerView& panel, long tag) {
        auto b = button(panel, tag);
        // A failed assertion leaves only this helper; the calling test runs on and fails later on
        // its reports.
        ASSERT_TRUE(b) << "tag " << tag;
        const Point at = b->convertPointToView(b->bounds().center(), window.get());
        // Both phases use the same touch id and the same point, which makes them one tap without
        // movement.
        window->injectTouch(2, platform::TouchPhase::Began, at);
        window->injectTouch(2, platform::TouchPhase::Ended, at);
    }
    // Leaves ring reports out, so that a tap which also changes a ring does not disturb the
    // expected order of buttons.
    std::vector<int> buttonTags() const {
        std::vector<int> tags;
        for (auto& r : delegate->reports)
            if (r.kind == "button") tags.push_back(r.tag);
        return tags;
    }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<RecordingSingleHandDelegate> delegate;
};

TEST_F(SingleHandTest, PartsAreBuiltWithTheirGeometryAndStartValues) {
    auto panel = panelAt(1024 - 460);
    const double w = panel->bounds().width();
    // The frames below are worked out from w, so the test stops here if the size is wrong.
    ASSERT_EQ(w, 460) << "the panel takes its background's size";
    EXPECT_TRUE(panel->isUserInteractionEnabled());
    auto progress = panel->arcProgressView();
    // In degrees the ring starts at about 184.1 and sweeps about 82.5, ending near 266.6, so it
    // stays within the quarter between 180 and 270.
    EXPECT_NEAR(progress->startRadians(), 3.21368, 1e-5);
    EXPECT_NEAR(progress->wholeRadians(), 1.43962, 1e-5);
    // With w = 460 this is (18, 18, 442, 442), which ends at 460 on both axes.
    EXPECT_EQ(progress->frame(), platform::Rect(18, 18, w - 18, w - 18)) << "bottom-right corner";
    EXPECT_EQ(progress->tag(), 1);
    EXPECT_EQ(progress->sectorProgressView()->tag(), 1);
    EXPECT_EQ(panel->arcMenu()->frame(), platform::Rect(0, 0, w, w));
    EXPECT_EQ(panel->volumeView()->frame(), platform::Rect(w / 2, w / 2, w / 2, w / 2));
    EXPECT_FLOAT_EQ(panel->volumeView()->progress(), 0.5f);
    EXPECT_EQ(panel->volumeView()->tag(), 2);
    std::vector<long> tags;
    for (auto& item : panel->arcMenu()->subItems()) tags.push_back(item->tag());
    EXPECT_EQ(tags, (std::vector<long>{4, 1, 3}));
    EXPECT_EQ(panel->arcMenu()->centerView()->tag(), 5);
    // The button lookup searches the menu's subviews, so tag 5 can be found only while the centre
    // view is a direct child of the menu.
    EXPECT_EQ(panel->arcMenu()->centerView()->superview(), panel->arcMenu());
    EXPECT_FALSE(panel->isMute());
    // Later parts lie above earlier ones: progress, menu, volume.
    const auto& subviews = panel->subviews();
    ASSERT_GE(subviews.size(), 3u);
    // Counted from the end, so that views lying below these parts do not matter.
    EXPECT_EQ(subviews[subviews.size() - 3], progress);
    EXPECT_EQ(subviews[subviews.size() - 1], panel->volumeView());

    auto framed = VXSingleHandPlayerView::createWithFrame({0, 0, 460, 460});
    EXPECT_FALSE(framed->isUserInteractionEnabled()) << "the frame initializer leaves interaction off";
    EXPECT_EQ(framed->arcProgressView()->frame(), platform::Rect(18, 18, 442, 442));
}

TEST_F(SingleHandTest, TapsReportTagsWithTheLeftEdgeSwap) {
    // Away from the left edge the buttons report their own tags. At x = 0, and also at -20,
    // buttons 3 and 4 report each other's tag, while 1 and 5 stay as they are.
    struct Case {
        double x;
        std::vector<int> reported;
    } cases[] = {{1024 - 460, {3, 4, 1, 5}}, {0, {4, 3, 1, 5}}, {-20, {4, 3, 1, 5}}};
    for (const Case& c : cases) {
        delegate->reports.clear();
        // A new panel for each case starts with its play button at tag 1 again; the tap below
        // leaves the old one at 2.
        auto panel = panelAt(c.x);
        tap(*panel, 3);
        tap(*panel, 4);
        tap(*panel, 1);
        tap(*panel, 5);
        EXPECT_EQ(buttonTags(), c.reported) << "x = " << c.x;
        // Cases 0 and -20 would overlap, so each panel leaves before the next one arrives.
        panel->removeFromSuperview();
    }
}

TEST_F(SingleHandTest, PlayPauseReportsItsTagThenSwitches) {
    auto panel = panelAt(1024 - 460);
    auto play = button(*panel, 1);
    tap(*panel, 1);
    EXPECT_EQ(play->tag(), 2);
    EXPECT_EQ(play->imageForState(platform::ControlStateNormal), VXImage::buttonSingleOperationPause());
    tap(*panel, 2);
    EXPECT_EQ(play->tag(), 1);
    EXPECT_EQ(play->imageForState(platform::ControlStateNormal), VXImage::buttonSingleOperationPlay());
    // The report carries the tag from before the switch: the first tap sends 1 and leaves 2, the
    // second sends 2 and leaves 1.
    EXPECT_EQ(buttonTags(), (std::vector<int>{1, 2}));

    // A pause from another control: the button shows it, and its next tap plays.
    panel->setButtonForPlayState(false);
    EXPECT_EQ(play->tag(), 2);
    EXPECT_EQ(play->imageForState(platform::ControlStateNormal), VXImage::buttonSingleOperationPause());
    tap(*panel, 2);
    EXPECT_EQ(buttonTags().back(), 2);
    EXPECT_EQ(play->tag(), 1);
    // Puts the button at tag 2 first, so that the reset has something to undo.
    panel->setButtonForPlayState(false);
    panel->reSetPlayButtonImage();
    EXPECT_EQ(play->tag(), 1);
    EXPECT_EQ(play->imageForState(platform::ControlStateNormal), VXImage::buttonSingleOperationPlay());
}

TEST_F(SingleHandTest, RingValuesSnapBeforeTheyAreReported) {
    auto panel = panelAt(1024 - 460);
    auto play = panel->arcProgressView()->sectorProgressView();
    auto volume = panel->volumeView();
    // Marks the volume ring as touched, so its changes count as made by the person and reach the
    // delegate. The flag has to last through all the volume rows.
    volume->setBtouchVolumeView(true);
    // Both rings raise 0.98 to 1. In the middle the play ring reports 0.023 less (0.5 gives 0.477)
    // and the volume ring reports the value itself. At 0.02 only the volume ring drops to 0, yet
    // it is not muted: mute follows a set value of 0. The 0.3 row must come after the 0 row to
    // show that mute ends again.
    struct Case {
        vexo::VXSectorProgressView* ring;
        float value;
        int tag;
        float reported;
        bool muted;
    } cases[] = {
        {play.get(), 0.98f, 1, 1, false},     {play.get(), 0.5f, 1, 0.477f, false},
        {play.get(), 0.02f, 1, 0.02f, false}, {volume.get(), 0.98f, 2, 1, false},
        {volume.get(), 0.5f, 2, 0.5f, false}, {volume.get(), 0.02f, 2, 0, false},
        {volume.get(), 0, 2, 0, true},        {volume.get(), 0.3f, 2, 0.3f, false},
    };
    for (const Case& c : cases) {
        delegate->reports.clear();
        c.ring->setProgress(c.value);
        // One set value must give exactly one report, which also makes the index below valid.
        ASSERT_EQ(delegate->reports.size(), 1u) << c.value;
        EXPECT_EQ(delegate->reports[0].tag, c.tag);
        EXPECT_NEAR(delegate->reports[0].value, c.reported, 1e-6) << c.tag << " " << c.value;
        EXPECT_EQ(panel->isMute(), c.muted) << c.tag << " " << c.value;
        auto centre = std::dynamic_pointer_cast<platform::Button>(panel->arcMenu()->centerView());
        EXPECT_EQ(centre->imageForState(platform::ControlStateNormal),
                  VXImage::buttonSingleOperationVolume(c.muted));
    }
}

TEST_F(SingleHandTest, DraggingThePlayRingReportsThroughTheWindow) {
    auto panel = panelAt(1024 - 460);
    // The ring's frame ends at the panel's bottom-right corner, so this point, (1024, 768) in the
    // window, serves as the centre of the arc.
    const Point corner = panel->convertPointToView({460, 460}, window.get());
    // 405 points from the ring's corner (18 inside the panel's corner), at 45°.
    const Point ringCorner{corner.x, corner.y};
    const double d = 405;
    // Starts at (619, 767), one point above the window's bottom edge, then moves along the arc to
    // about (737.6, 481.6).
    window->injectTouch(3, platform::TouchPhase::Began, {ringCorner.x - d, ringCorner.y - 1});
    window->injectTouch(3, platform::TouchPhase::Moved,
                        {ringCorner.x - d * std::cos(kPi / 4), ringCorner.y - d * std::sin(kPi / 4)});
    EXPECT_EQ(panel->arcProgressView()->sectorProgressView()->playerCurrentTimeView()->superview(),
              panel->arcProgressView()->sectorProgressView())
        << "the callout shows mid-drag";
    window->injectTouch(3, platform::TouchPhase::Ended,
                        {ringCorner.x - d * std::cos(kPi / 4), ringCorner.y - d * std::sin(kPi / 4)});
    ASSERT_FALSE(delegate->reports.empty());
    EXPECT_EQ(delegate->reports.back().kind, "ring");
    EXPECT_EQ(delegate->reports.back().tag, 1);
    // Halfway through the quarter turn counts as 0.5, and the play ring's shift makes it 0.477.
    // Only the last report is checked, since earlier phases of the drag may report too.
    EXPECT_NEAR(delegate->reports.back().value, 0.5f - 0.023f, 1e-4);
}

TEST_F(SingleHandTest, VolumeFromOutsideSetsTheButtonWithoutADelegateCall) {
    auto panel = panelAt(1024 - 460);
    auto centre = std::dynamic_pointer_cast<platform::Button>(panel->arcMenu()->centerView());
    // A touch that landed on the volume ring earlier left its flag set: the system's volume must still
    // not come back as a change made by the person.
    auto ring = panel->volumeView();
    const double r = ring->radius();
    // Called for its side effect: a hit on the ring sets the touch flag, which the next line
    // confirms.
    ASSERT_TRUE(ring->hitTest({r - 70, r - 70}, nullptr));
    ASSERT_TRUE(ring->btouchVolumeView());
    panel->setCurrentVolume(0);
    EXPECT_TRUE(panel->isMute());
    EXPECT_EQ(centre->imageForState(platform::ControlStateNormal),
              VXImage::buttonSingleOperationVolume(true));
    panel->setCurrentVolume(0.4f);
    EXPECT_FALSE(panel->isMute());
    EXPECT_FLOAT_EQ(panel->volumeView()->progress(), 0.4f);
    // The state before this call is 0.4 and not muted, so both checks show that a negative value
    // changes nothing.
    panel->setCurrentVolume(-0.5f);
    EXPECT_FALSE(panel->isMute()) << "a negative volume leaves the state";
    EXPECT_FLOAT_EQ(panel->volumeView()->progress(), 0.4f);
    EXPECT_TRUE(delegate->reports.empty());
}

TEST_F(SingleHandTest, UnmutingAtSystemVolumeZeroEndsMuted) {
    auto panel = panelAt(1024 - 460);
    platform::SystemVolume::setVolume(0.6f);
    tap(*panel, 5);
    EXPECT_TRUE(panel->isMute());
    EXPECT_FLOAT_EQ(panel->volumeView()->progress(), 0);
    tap(*panel, 5);
    EXPECT_FALSE(panel->isMute());
    EXPECT_FLOAT_EQ(panel->volumeView()->progress(), 0.6f);
    tap(*panel, 5);
    // Set while the panel is muted. The next tap takes its level from the system, so it finds 0
    // and ends muted; a remembered level would have brought back 0.6.
    platform::SystemVolume::setVolume(0);
    tap(*panel, 5);
    EXPECT_TRUE(panel->isMute()) << "the system volume 0 mutes again";
    EXPECT_EQ(buttonTags(), (std::vector<int>{5, 5, 5, 5}));
}

TEST_F(SingleHandTest, QuarterTurnsAddUpAndMoveTheCallout) {
    auto panel = panelAt(0);
    panel->setButtonImagetransForm(true);
    EXPECT_TRUE(NearTransform(button(*panel, 1)->transform(), AffineTransform::rotation(kPi / 2)));
    // Button 3 turns the opposite way to button 1 and the centre button.
    EXPECT_TRUE(NearTransform(button(*panel, 3)->transform(), AffineTransform::rotation(-kPi / 2)));
    EXPECT_TRUE(
        NearTransform(panel->arcMenu()->centerView()->transform(), AffineTransform::rotation(kPi / 2)));
    auto callout = panel->arcProgressView()->sectorProgressView()->playerCurrentTimeView();
    EXPECT_TRUE(callout->bPosRight());
    panel->setButtonImagetransForm(true);
    EXPECT_TRUE(NearTransform(button(*panel, 1)->transform(), AffineTransform::rotation(kPi)));
    // A half turn gives the same matrix in either direction, so this holds whichever way button 4
    // turned.
    EXPECT_TRUE(NearTransform(button(*panel, 4)->transform(), AffineTransform::rotation(kPi)));
    // Takes one quarter off the total, pi - pi / 2 = pi / 2, and does not return to the upright
    // position. The callout follows the latest argument instead: it leaves the right side although
    // the buttons are still turned.
    panel->setButtonImagetransForm(false);
    EXPECT_TRUE(NearTransform(button(*panel, 1)->transform(), AffineTransform::rotation(kPi / 2)));
    EXPECT_FALSE(callout->bPosRight());
}

TEST_F(SingleHandTest, EnablingWorksFromAnyThread) {
    auto panel = panelAt(1024 - 460);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        panel->enableControl(false);
        done = true;
    });
    // Keeps this thread's run loop going until the worker is through, so that work handed over to
    // it can run. Joining first could block both threads if enableControl waits for this one.
    runUntil([&] { return done.load(); });
    worker.join();
    EXPECT_FALSE(panel->isUserInteractionEnabled());
    for (long tag : {1, 3, 4}) EXPECT_FALSE(button(*panel, tag)->isEnabled()) << tag;
    // The centre button itself stays enabled, although the panel around it no longer takes
    // touches.
    EXPECT_TRUE(std::dynamic_pointer_cast<platform::Control>(panel->arcMenu()->centerView())->isEnabled());
    panel->enableControl(true);
    EXPECT_TRUE(panel->isUserInteractionEnabled());
    EXPECT_TRUE(button(*panel, 3)->isEnabled());
    panel->enableForwardAndBackwardControl(false);
    EXPECT_FALSE(button(*panel, 4)->isEnabled());
    // Switching off forward and backward also turns off interaction for the whole panel, not just
    // for those buttons.
    EXPECT_FALSE(panel->isUserInteractionEnabled());
}

}  // namespace

/*
 * Checks view and layer animations against a test clock: end values, completion order, cutting
 * short, transitions, touch handling and delegate calls. Completions and delegates append to the
 * fixture's log, which the tests compare after moving time by set amounts. A view's properties
 * take their end values as soon as the block has run, while completions wait for a pass of the
 * clock. Expected orders therefore follow from delay plus duration, not from the order in which
 * animations were started.
 */
#include "platform/ui/Control.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayerAnimation.h"
#include "platform/ui/ViewAnimation.h"
#include "tests/platform/ui/controllers/UiFixture.h"

using namespace platform;

class AnimationTest : public UiTest {
protected:
    // The base set-up comes first because the two views go into the window it provides. They do
    // not overlap, so a test can animate one without touching the other.
    void SetUp() override {
        UiTest::SetUp();
        box = View::create({0, 0, 100, 100});
        other = View::create({200, 0, 100, 100});
        window->addSubview(box);
        window->addSubview(other);
    }
    // The returned completion holds its own copy of the name, since it runs long after the
    // argument is gone, but it uses the fixture through this and so must run while the fixture
    // lives.
    ViewAnimation::Completion record(const std::string& name) {
        return [this, name](bool finished) { log.push_back(name + (finished ? " finished" : " cut short")); };
    }
    std::shared_ptr<View> box, other;
};

// The end times are 0.5 for "slow", 0.1 + 0.1 = 0.2 for "delayed" and 0.3 for "middle".
TEST_F(AnimationTest, EndStatesApplyAtOnceAndCompletionsRunInOrderOnTheClock) {
    ViewAnimation::animateWithDuration(
        0.5, [&] { box->setAlpha(0.5); }, record("slow"));
    ViewAnimation::animateWithDuration(
        0.1, 0.1, ViewAnimationOptionCurveEaseIn,
        [&] {
            other->setFrame({10, 10, 50, 50});
        },
        record("delayed"));
    // Works on the same view as "delayed" but on another property, so neither cuts the other
    // short.
    ViewAnimation::animateWithDuration(
        0.3, [&] { other->setBackgroundColor(Color::redColor()); }, record("middle"));
    EXPECT_EQ(box->alpha(), 0.5);
    EXPECT_EQ(other->frame(), Rect(10, 10, 50, 50));
    EXPECT_TRUE(log.empty());
    // At 0.15 "delayed" has begun but not ended; the next step reaches 0.25, past its end at 0.2
    // and before 0.3.
    advance(0.15);
    EXPECT_TRUE(log.empty());
    advance(0.1);
    EXPECT_EQ(log, std::vector<std::string>{"delayed finished"});
    // One large step passes two end times at once, and the completions still come by end time: 0.3
    // before 0.5.
    advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"delayed finished", "middle finished", "slow finished"}));
    EXPECT_EQ(ViewAnimation::runningAnimationCount(), 0u);

    // A zero time scale finishes them on the next pass.
    log.clear();
    ViewAnimation::setTimeScale(0);
    ViewAnimation::animateWithDuration(
        10, [&] { box->setAlpha(1); }, record("instant"));
    // The ten seconds shrink to nothing, but the completion still waits for a pass of the clock,
    // so even a step of zero is needed.
    advance(0);
    EXPECT_EQ(log, std::vector<std::string>{"instant finished"});
}

TEST_F(AnimationTest, NestedAnimationsKeepTheirOwnDurations) {
    ViewAnimation::animateWithDuration(
        1.0,
        [&] {
            box->setCenter({60, 60});
            // Starts inside the outer block yet keeps its 0.2 seconds, counted from the same
            // moment. It neither takes over the outer 1.0 nor waits for it.
            ViewAnimation::animateWithDuration(
                0.2, [&] { other->setAlpha(0.2); }, record("inner"));
            // Checked after the inner call has returned: leaving the inner block must restore the
            // outer one, not clear the state.
            EXPECT_TRUE(ViewAnimation::isInsideAnimationBlock());
        },
        record("outer"));
    EXPECT_FALSE(ViewAnimation::isInsideAnimationBlock());
    advance(0.3);
    EXPECT_EQ(log, std::vector<std::string>{"inner finished"});
    advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"inner finished", "outer finished"}));
}

TEST_F(AnimationTest, ALaterAnimationOfTheSamePropertyCutsTheEarlierShort) {
    ViewAnimation::animateWithDuration(
        1.0, [&] { box->setAlpha(0); }, record("fade out"));
    advance(0.3);
    ViewAnimation::animateWithDuration(
        0.5, 0, ViewAnimationOptionBeginFromCurrentState, [&] { box->setAlpha(1); }, record("fade in"));
    EXPECT_EQ(box->alpha(), 1);
    // The clock stands near 0.31, far from the first fade's end at 1.0, so the entry can only come
    // from its being replaced.
    advance(0.01);
    EXPECT_EQ(log, std::vector<std::string>{"fade out cut short"});
    advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"fade out cut short", "fade in finished"}));

    // Different properties do not interfere.
    log.clear();
    // Both animations are on the same view, one on alpha and one on the centre. They run side by
    // side and end by duration, 0.2 before 0.4.
    ViewAnimation::animateWithDuration(
        0.4, [&] { box->setAlpha(0.3); }, record("alpha"));
    ViewAnimation::animateWithDuration(
        0.2,
        [&] {
            box->setCenter({80, 80});
        },
        record("move"));
    advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"move finished", "alpha finished"}));
}

TEST_F(AnimationTest, BeginCommitBlocksCallTheDidStopSelectorWhileTheDelegateLives) {
    int context = 42;
    auto delegate = std::make_shared<int>(0);
    // The first round keeps the delegate to the end; the second lets it go while the animation
    // runs.
    for (bool keepDelegate : {true, false}) {
        log.clear();
        auto d = std::make_shared<int>(0);
        ViewAnimation::beginAnimations("slide", &context);
        ViewAnimation::setAnimationDuration(0.4);
        ViewAnimation::setAnimationDelegate(d);
        // The settings apply to the block opened by beginAnimations() and have to be made before
        // commitAnimations(). The context pointer is handed back as it was given, so the variable
        // behind it must still exist when the animation stops.
        ViewAnimation::setAnimationDidStopSelector([&](const std::string& id, bool finished, void* ctx) {
            log.push_back(id + (finished ? " stopped " : " cut ") + std::to_string(*static_cast<int*>(ctx)));
        });
        box->setFrame({0, 300, 100, 100});
        ViewAnimation::commitAnimations();
        EXPECT_EQ(box->frame().y(), 300);
        // This is the test's one reference to the delegate. Dropping it after the commit must
        // silence the stop call, so the animation may not keep the delegate alive itself.
        if (!keepDelegate) d.reset();
        advance(0.5);
        EXPECT_EQ(log,
                  keepDelegate ? std::vector<std::string>{"slide stopped 42"} : std::vector<std::string>{});
    }
}

TEST_F(AnimationTest, TransitionsRecordTheirKindAndSwapViews) {
    auto replacement = View::create({0, 0, 100, 100});
    ViewAnimation::transitionFromView(box, replacement, 0.3, ViewAnimationOptionTransitionFlipFromLeft,
                                      record("flip"));
    // The swap happens at once, not at the end of the 0.3 seconds: the new view takes the old
    // one's place in the window, and the old one has no parent left.
    EXPECT_EQ(replacement->superview(), window);
    EXPECT_FALSE(box->superview());
    // Read straight after starting the flip, because the curl below becomes the last entry in its
    // turn.
    EXPECT_EQ(ViewAnimation::recentAnimations().back().transition, ViewAnimationOptionTransitionFlipFromLeft);
    ViewAnimation::transitionWithView(
        other, 0.2, ViewAnimationOptionTransitionCurlUp,
        [&] { other->setBackgroundColor(Color::blueColor()); }, record("curl"));
    EXPECT_EQ(ViewAnimation::recentAnimations().back().transition, ViewAnimationOptionTransitionCurlUp);
    advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"curl finished", "flip finished"}));
}

// Two rounds of two taps give 3, not 4: in the round without the option the tap during the
// animation is dropped, while the one after its end counts.
TEST_F(AnimationTest, AnimatingViewsTakeTouchesOnlyWhenAllowed) {
    auto control = Control::create({0, 400, 100, 100});
    window->addSubview(control);
    int taps = 0;
    control->addTarget(
        nullptr, [&](Control&, Event*) { ++taps; }, ControlEventTouchUpInside);
    for (unsigned options : {0u, unsigned(ViewAnimationOptionAllowUserInteraction)}) {
        // Switches alpha between 1 and 0.9, so both rounds have a real change to animate and the
        // view stays visible enough to be touched.
        ViewAnimation::animateWithDuration(1, 0, options,
                                           [&] { control->setAlpha(control->alpha() == 1 ? 0.9 : 1); }, {});
        window->tap({50, 450});
        advance(2);
        window->tap({50, 450});
        advance(1);
    }
    EXPECT_EQ(taps, 3) << "the first tap came while an animation without interaction ran";
}

TEST_F(AnimationTest, LayerAnimationsReportStartAndStopAndHoldTheirEndWhenAsked) {
    // Finds the name through the value stored on the animation and dereferences it unchecked, so
    // every animation given this delegate must have "name" set before it starts.
    struct Log : LayerAnimationDelegate {
        std::vector<std::string>* out;
        void animationDidStart(LayerAnimation& a) override {
            out->push_back(*a.valueForKey("name") + " start");
        }
        void animationDidStop(LayerAnimation& a, bool finished) override {
            out->push_back(*a.valueForKey("name") + (finished ? " done" : " removed"));
        }
    };
    auto delegate = std::make_shared<Log>();
    delegate->out = &log;
    Layer& layer = box->layer();

    auto bounce = KeyframeAnimation::animationWithKeyPath("position");
    bounce->values = {Point{0, 0}, Point{50, 0}, Point{50, 50}};
    // The first segment takes 0.8 of the time and the second 0.2. Fraction 0.4 is halfway through
    // the first, giving (25, 0), and 0.9 is halfway through the second, giving (50, 25).
    bounce->keyTimes = {0, 0.8, 1};
    bounce->setDuration(0.5);
    bounce->setRepeatCount(2);
    bounce->setDelegate(delegate);
    bounce->setValueForKey("name", "bounce");
    EXPECT_EQ(std::get<Point>(*bounce->valueAtFraction(0.4)), (Point{25, 0}));
    EXPECT_EQ(std::get<Point>(*bounce->valueAtFraction(0.9)), (Point{50, 25}));
    // One function per segment, so two for three values. Easing in turns the half of the first
    // segment into a quarter, and 0.25 * 50 is 12.5.
    bounce->timingFunctions = {MediaTimingFunction::EaseIn, MediaTimingFunction::Linear};
    EXPECT_EQ(std::get<Point>(*bounce->valueAtFraction(0.4)), (Point{12.5, 0}))
        << "eased into the first segment";
    layer.addAnimation(bounce, "bounce");

    auto spin = BasicAnimation::animationWithKeyPath("transform.rotation.z");
    spin->fromValue = 0.0;
    // No end value is given; it follows as 0.0 + 3.14, which is the value held later.
    spin->byValue = 3.14;
    spin->setDuration(0.3);
    // Holding the end takes both settings: the fill mode keeps the value and the next line keeps
    // the animation on the layer.
    spin->setFillMode(FillMode::Forwards);
    spin->setRemovedOnCompletion(false);
    spin->setDelegate(delegate);
    spin->setValueForKey("name", "spin");
    layer.addAnimation(spin, "spin");
    EXPECT_EQ(layer.animationKeys(), (std::vector<std::string>{"bounce", "spin"}));

    // Start is reported on a pass of the clock, not by addAnimation(), so a step of zero is
    // enough.
    advance(0);
    EXPECT_EQ(log, (std::vector<std::string>{"bounce start", "spin start"}));
    advance(0.4);
    EXPECT_EQ(log.back(), "spin done");
    ASSERT_TRUE(layer.animationForKey("spin")) << "kept: not removed on completion";
    EXPECT_DOUBLE_EQ(std::get<double>(*layer.animations().heldValue("transform.rotation.z")), 3.14);
    // Two repeats of 0.5 seconds end at 1.0, and the clock is now at 1.1. Unlike the spin, this
    // animation is taken off the layer when done.
    advance(0.7);
    EXPECT_EQ(log.back(), "bounce done");
    EXPECT_FALSE(layer.animationForKey("bounce"));

    // A group replaced under its key stops unfinished.
    log.clear();
    auto group = AnimationGroup::animation();
    // The members carry the same delegate, yet the log below shows calls for the group alone.
    group->animations = {spin, bounce};
    group->setDuration(1);
    group->setDelegate(delegate);
    group->setValueForKey("name", "group");
    layer.addAnimation(group, "all");
    auto fade = TransitionAnimation::animation();
    fade->setDelegate(delegate);
    fade->setValueForKey("name", "fade");
    // Reusing the key "all" pushes the group out before the clock has moved. It still gets its
    // start call before its stop call, and both precede the start of the fade.
    layer.addAnimation(fade, "all");
    advance(0.5);
    EXPECT_EQ(log, (std::vector<std::string>{"group start", "group removed", "fade start", "fade done"}));
    // The held spin is still on the layer until here, so this also shows that removal covers
    // animations that had already ended.
    layer.removeAllAnimations();
    EXPECT_TRUE(layer.animationKeys().empty());
}

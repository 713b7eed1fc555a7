/*
 * Feeds taps, drags and separate touches into the fixture's window and checks which gesture
 * recognizers fire, in which states, and what the view underneath still receives. The target view
 * and many of the recognizers write to the same log, so the order between raw touches and gestures
 * can be compared. Time matters as much as position: pauses between steps decide double taps, long
 * presses and velocities, and also keep one gesture from running into the next. Loops take each
 * recognizer off the target when its round ends so that it cannot act in a later one.
 */
#include <cmath>

#include "platform/ui/Control.h"
#include "platform/ui/GestureRecognizer.h"
#include "tests/platform/ui/controllers/UiFixture.h"

using namespace platform;

namespace {

// Writes without checking the pointer, so it must be set before the view can be touched. The
// overrides do not call the base class; the recorded calls are their whole effect.
struct RecordingView : View {
    std::vector<std::string>* out = nullptr;
    void touchesBegan(const TouchSet&, Event*) override { out->push_back("view began"); }
    void touchesMoved(const TouchSet&, Event*) override { out->push_back("view moved"); }
    void touchesEnded(const TouchSet&, Event*) override { out->push_back("view ended"); }
    void touchesCancelled(const TouchSet&, Event*) override { out->push_back("view cancelled"); }
};

// The defaults let a recognizer take touches and begin, but not run beside another. The answers
// are read when asked, so a test can change them between gestures.
struct Delegate : GestureRecognizerDelegate {
    bool begin = true;
    bool receive = true;
    bool together = false;
    bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return begin; }
    bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, Touch&) override { return receive; }
    bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(GestureRecognizer&,
                                                                             GestureRecognizer&) override {
        return together;
    }
};

// Uses the state's numeric value as an index, so the names must stay in the order of the
// enumeration, and a value beyond the six would read past the array.
const char* stateName(GestureRecognizerState s) {
    static const char* names[] = {"possible", "began", "changed", "ended", "cancelled", "failed"};
    return names[static_cast<int>(s)];
}

}  // namespace

class GestureTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Sits at (100, 100) with sides of 300, so the window point (200, 200) is (100, 100) in
        // the view.
        target = View::make<RecordingView>({100, 100, 300, 300});
        target->out = &log;
        window->addSubview(target);
    }
    std::shared_ptr<RecordingView> target;
};

TEST_F(GestureTest, SingleTapWaitsForTheDoubleTapToFail) {
    auto single = TapGestureRecognizer::create([&](GestureRecognizer&) { log.push_back("single"); });
    auto dbl = TapGestureRecognizer::create([&](GestureRecognizer&) { log.push_back("double"); });
    dbl->setNumberOfTapsRequired(2);
    // Makes the single tap hold back its action until the double tap has given up, which happens
    // when no second tap comes in time.
    single->requireGestureRecognizerToFail(dbl);
    target->addGestureRecognizer(single);
    target->addGestureRecognizer(dbl);

    window->tap({200, 200});
    EXPECT_EQ(std::count(log.begin(), log.end(), "single"), 0) << "must wait for the double tap";
    // Goes just past the longest gap allowed between taps, so the double tap fails and the waiting
    // single tap fires.
    advance(TapGestureRecognizer::maximumTapInterval + 0.05);
    EXPECT_EQ(std::count(log.begin(), log.end(), "single"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "double"), 0);

    log.clear();
    // Keeps the tap above from counting as the first of the coming pair.
    advance(1);
    window->tap({200, 200});
    advance(0.1);
    // The second tap lands about three points away and 0.1 seconds later, which still makes a
    // pair. The single tap must then stay silent for good, even after the wait that follows.
    window->tap({203, 201});
    advance(1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "double"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "single"), 0);
    EXPECT_EQ(single->state(), GestureRecognizerState::Possible);
    EXPECT_EQ(dbl->state(), GestureRecognizerState::Possible);
}

TEST_F(GestureTest, TapCancelsTheViewsTouchesUnlessToldNot) {
    for (bool cancels : {true, false}) {
        log.clear();
        auto tap = TapGestureRecognizer::create([&](GestureRecognizer& g) {
            // A tap at 150 in the window is reported as 50, as the view starts at 100.
            log.push_back("tap at " + std::to_string(int(g.locationInView(target.get()).x)));
        });
        tap->setCancelsTouchesInView(cancels);
        target->addGestureRecognizer(tap);
        window->tap({150, 120});
        // When the tap takes the touch over, the view is told of the cancellation before the
        // action runs. Otherwise the action runs first and the view then gets its normal end.
        std::vector<std::string> expected =
            cancels ? std::vector<std::string>{"view began", "view cancelled", "tap at 50"}
                    : std::vector<std::string>{"view began", "tap at 50", "view ended"};
        EXPECT_EQ(log, expected) << "cancels " << cancels;
        target->removeGestureRecognizer(tap.get());
        advance(1);
    }
}

TEST_F(GestureTest, TapFailsWhenTheFingerMoves) {
    int taps = 0;
    target->addGestureRecognizer(TapGestureRecognizer::create([&](GestureRecognizer&) { ++taps; }));
    // Moves 30 points, too far for a tap. A failed recognizer does not cancel the view's touch, so
    // the view sees an ordinary end.
    drag({150, 150}, {180, 150});
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(log.back(), "view ended");
    advance(1);
    window->tap({150, 150});
    EXPECT_EQ(taps, 1);
}

TEST_F(GestureTest, LongPressFiresAfterItsDurationAndNotAfterMovement) {
    std::vector<std::string> states;
    auto press = LongPressGestureRecognizer::create(
        [&](GestureRecognizer& g) { states.push_back(stateName(g.state())); });
    press->setMinimumPressDuration(0.8);
    target->addGestureRecognizer(press);

    window->injectTouch(0, TouchPhase::Began, {200, 200});
    // The finger has been down for 0.7 of the required 0.8 seconds; the next step makes it 0.9.
    advance(0.7);
    EXPECT_TRUE(states.empty());
    advance(0.2);
    EXPECT_EQ(states, std::vector<std::string>{"began"});
    // Once the press has begun, moving 40 points no longer fails it but is reported as a change.
    window->injectTouch(0, TouchPhase::Moved, {240, 200});
    window->injectTouch(0, TouchPhase::Ended, {240, 200});
    EXPECT_EQ(states, (std::vector<std::string>{"began", "changed", "ended"}));

    // Moving beyond the allowance before the duration fails it; moving within does not.
    struct Case {
        double dx;
        // The two distances lie on either side of the movement allowance: 9 points pass and 11
        // fail.
        bool fires;
    } cases[] = {{9, true}, {11, false}};
    for (const auto& c : cases) {
        states.clear();
        advance(1);
        window->injectTouch(0, TouchPhase::Began, {200, 200});
        advance(0.3);
        window->injectTouch(0, TouchPhase::Moved, {200 + c.dx, 200});
        // Brings the hold to 1.3 seconds, well past 0.8, so movement is the one thing that can
        // stop the press.
        advance(1);
        window->injectTouch(0, TouchPhase::Ended, {200 + c.dx, 200});
        EXPECT_EQ(!states.empty(), c.fires) << c.dx;
    }
    // Lifting early fails it.
    states.clear();
    window->injectTouch(0, TouchPhase::Began, {200, 200});
    advance(0.5);
    window->injectTouch(0, TouchPhase::Ended, {200, 200});
    advance(1);
    EXPECT_TRUE(states.empty());
}

TEST_F(GestureTest, PanReportsTranslationVelocityAndReset) {
    std::vector<std::string> states;
    std::vector<Point> translations;
    Point velocity;
    // Declared before it is assigned because the action uses the recognizer itself, and captures
    // this variable by reference.
    std::shared_ptr<PanGestureRecognizer> pan;
    pan = PanGestureRecognizer::create([&](GestureRecognizer& g) {
        states.push_back(stateName(g.state()));
        translations.push_back(pan->translationInView(target.get()));
        velocity = pan->velocityInView(target.get());
    });
    target->addGestureRecognizer(pan);
    drag({150, 150}, {200, 180}, 5, 0.1);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), "began");
    EXPECT_EQ(states.back(), "ended");
    EXPECT_EQ(translations.back(), (Point{50, 30}));
    // 10 points across per 0.1 s step.
    EXPECT_NEAR(velocity.x, 100, 1e-6);
    // The 30 points down are spread over 5 steps as well: 6 points per 0.1 seconds is 60.
    EXPECT_NEAR(velocity.y, 60, 1e-6);

    // setTranslation resets the reference; a scaled view sees its own units.
    states.clear();
    translations.clear();
    target->setTransform(AffineTransform::scale(2, 2));
    std::shared_ptr<PanGestureRecognizer> self = pan;
    pan->removeTarget(nullptr);
    pan->addTarget(nullptr, [&](GestureRecognizer& g) {
        translations.push_back(self->translationInView(target.get()));
        // Setting the translation to zero on beginning makes later values count from that point,
        // not from where the finger went down.
        if (g.state() == GestureRecognizerState::Began) self->setTranslation({0, 0}, target.get());
    });
    advance(1);
    // At twice the size, 20 points on the window are 10 in the view. The first move reports 10 and
    // resets; the second adds another 20 on the window and reports 10 again, where it would be 20
    // without the reset.
    window->injectTouch(0, TouchPhase::Began, {250, 250});
    window->injectTouch(0, TouchPhase::Moved, {270, 250});
    window->injectTouch(0, TouchPhase::Moved, {290, 250});
    window->injectTouch(0, TouchPhase::Ended, {290, 250});
    ASSERT_GE(translations.size(), 2u);
    EXPECT_EQ(translations[0], (Point{10, 0}));
    EXPECT_EQ(translations.back(), (Point{10, 0}));
}

TEST_F(GestureTest, PanRespectsTouchCounts) {
    int began = 0;
    auto pan = PanGestureRecognizer::create([&](GestureRecognizer& g) {
        if (g.state() == GestureRecognizerState::Began) ++began;
    });
    pan->setMinimumNumberOfTouches(2);
    target->addGestureRecognizer(pan);
    // One finger moves 100 points, but the pan wants two.
    drag({150, 150}, {250, 150});
    EXPECT_EQ(began, 0);
    advance(1);
    // Both fingers go down before either moves. They then move one after the other, and this must
    // still count as a single beginning.
    window->injectTouch(1, TouchPhase::Began, {150, 150});
    window->injectTouch(2, TouchPhase::Began, {150, 200});
    window->injectTouch(1, TouchPhase::Moved, {200, 150});
    window->injectTouch(2, TouchPhase::Moved, {200, 200});
    window->injectTouch(1, TouchPhase::Ended, {200, 150});
    window->injectTouch(2, TouchPhase::Ended, {200, 200});
    EXPECT_EQ(began, 1);
    EXPECT_EQ(pan->state(), GestureRecognizerState::Possible);
}

TEST_F(GestureTest, PinchAndRotationFollowTwoFingers) {
    auto pinch = PinchGestureRecognizer::create();
    auto rotation = RotationGestureRecognizer::create();
    double lastScale = 0, lastRotation = 0;
    pinch->addTarget(nullptr, [&](GestureRecognizer&) { lastScale = pinch->scale(); });
    rotation->addTarget(nullptr, [&](GestureRecognizer&) { lastRotation = rotation->rotation(); });
    auto both = std::make_shared<Delegate>();
    both->together = true;
    // Just one of the two recognizers has a delegate, and its consent is enough for both to run
    // together.
    pinch->setDelegate(both);
    target->addGestureRecognizer(pinch);
    target->addGestureRecognizer(rotation);

    // Fingers 100 apart on a line; spread to 200 apart and turn by 90 degrees.
    window->injectTouch(1, TouchPhase::Began, {200, 250});
    window->injectTouch(2, TouchPhase::Began, {300, 250});
    // The distance goes from 100 to 200, so the scale is 2.
    window->injectTouch(2, TouchPhase::Moved, {400, 250});
    EXPECT_DOUBLE_EQ(lastScale, 2.0);
    // The second finger goes from right of the first to straight below it. With y growing
    // downwards that is a turn of plus 90 degrees, at an unchanged distance of 200.
    window->injectTouch(2, TouchPhase::Moved, {200, 450});
    EXPECT_NEAR(lastRotation, M_PI / 2, 1e-9);
    window->injectTouch(1, TouchPhase::Ended, {200, 250});
    window->injectTouch(2, TouchPhase::Ended, {200, 450});
    EXPECT_EQ(pinch->state(), GestureRecognizerState::Possible);
}

TEST_F(GestureTest, SwipeRecognizesOnlyItsDirections) {
    struct Case {
        unsigned direction;
        Point to;
        bool fires;
        bool turned = false;  // the view turned a quarter turn, as a landscape interface is
    } cases[] = {
        {SwipeGestureRecognizerDirectionRight, {280, 200}, true},
        {SwipeGestureRecognizerDirectionRight, {120, 200}, false},
        {SwipeGestureRecognizerDirectionLeft | SwipeGestureRecognizerDirectionUp, {200, 120}, true},
        {SwipeGestureRecognizerDirectionDown, {280, 280}, false},  // diagonal
        // Leftwards on the window is downwards in the turned view.
        {SwipeGestureRecognizerDirectionDown, {120, 200}, true, true},
        {SwipeGestureRecognizerDirectionLeft, {120, 200}, false, true},
    };
    for (const auto& c : cases) {
        // This matrix takes the view's downward direction (0, 1) to (-1, 0) on the window, so the
        // direction must be judged in the view's own axes.
        target->setTransform(c.turned ? AffineTransform{0, 1, -1, 0, 0, 0} : AffineTransform::identity());
        int swipes = 0;
        auto swipe = SwipeGestureRecognizer::create([&](GestureRecognizer&) { ++swipes; });
        swipe->setDirection(c.direction);
        target->addGestureRecognizer(swipe);
        // Covers 80 points along an axis in 4 steps of 0.02 seconds, quick enough for a swipe. The
        // diagonal case moves 80 on both axes and so has no main direction.
        drag({200, 200}, c.to, 4, 0.02);
        EXPECT_EQ(swipes == 1, c.fires) << c.to.x << "," << c.to.y << (c.turned ? " turned" : "");
        target->removeGestureRecognizer(swipe.get());
        advance(1);
    }
}

TEST_F(GestureTest, DelegateDecidesReceivingBeginningAndSimultaneity) {
    auto delegate = std::make_shared<Delegate>();
    int taps = 0;
    auto tap = TapGestureRecognizer::create([&](GestureRecognizer&) { ++taps; });
    tap->setDelegate(delegate);
    target->addGestureRecognizer(tap);

    delegate->receive = false;
    window->tap({200, 200});
    EXPECT_EQ(taps, 0);
    // A recognizer refused the touch has no influence on it: the view gets its end and no
    // cancellation.
    EXPECT_EQ(log, (std::vector<std::string>{"view began", "view ended"}));

    advance(1);
    delegate->receive = true;
    // Here the tap receives its touch but may not begin. It must go back to its resting state so
    // that it can be used again.
    delegate->begin = false;
    window->tap({200, 200});
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(tap->state(), GestureRecognizerState::Possible);

    // Two pans on the same touches: only one unless the delegate lets them run together.
    advance(1);
    target->removeGestureRecognizer(tap.get());
    for (bool together : {false, true}) {
        int a = 0, b = 0;
        // Attached to the window, while the inner one is on the target inside it; both see the
        // same touches. Adding the comparison counts beginnings, as true adds 1.
        auto outer = PanGestureRecognizer::create(
            [&](GestureRecognizer& g) { a += g.state() == GestureRecognizerState::Began; });
        auto inner = PanGestureRecognizer::create(
            [&](GestureRecognizer& g) { b += g.state() == GestureRecognizerState::Began; });
        delegate->begin = true;
        delegate->together = together;
        inner->setDelegate(delegate);
        window->addGestureRecognizer(outer);
        target->addGestureRecognizer(inner);
        drag({200, 200}, {260, 200});
        // The pan on the deeper view begins in both rounds; the delegate's answer decides whether
        // the outer one joins it.
        EXPECT_EQ(b, 1);
        EXPECT_EQ(a, together ? 1 : 0);
        window->removeGestureRecognizer(outer.get());
        target->removeGestureRecognizer(inner.get());
        advance(1);
    }
}

TEST_F(GestureTest, ControlInsideGetsCancelledWhenAPanTakesOver) {
    auto control = Control::create({10, 10, 100, 100});
    target->addSubview(control);
    std::vector<std::string> events;
    control->addTarget(
        nullptr, [&](Control&, Event*) { events.push_back("up inside"); }, ControlEventTouchUpInside);
    control->addTarget(
        nullptr, [&](Control&, Event*) { events.push_back("cancel"); }, ControlEventTouchCancel);
    target->addGestureRecognizer(PanGestureRecognizer::create());
    // The control covers 110 to 210 on the window, so the finger goes down and up inside it.
    // Without the pan this would be a press; the pan's beginning turns it into a cancellation.
    drag({130, 130}, {170, 130});
    EXPECT_EQ(events, std::vector<std::string>{"cancel"});
    advance(1);
    events.clear();
    // A tap does not move, so the pan does not begin and the control gets its press as usual.
    window->tap({130, 130});
    EXPECT_EQ(events, std::vector<std::string>{"up inside"});
}

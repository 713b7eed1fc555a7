/*
 * Injects touches into a window and checks what comes out at the other end: control events on a
 * button, raw touches on a plain view, or nothing at all. The fixture puts one button in a window
 * that counts events, and an EventLog turns each control event into a short word, so a whole
 * gesture can be compared as a list. Taps close together in time are counted as one series, so
 * tests advance the clock to join or separate them. The last test checks button layout alone,
 * without touches.
 */
#include <algorithm>

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/StringDrawing.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"

using namespace platform;

namespace {

// Matches one exact bit; a mask with several bits set gives "?".
std::string eventName(unsigned e) {
    static const std::pair<unsigned, const char*> names[] = {
        {ControlEventTouchDown, "down"},       {ControlEventTouchDownRepeat, "repeat"},
        {ControlEventTouchDragInside, "in"},   {ControlEventTouchDragOutside, "out"},
        {ControlEventTouchDragEnter, "enter"}, {ControlEventTouchDragExit, "exit"},
        {ControlEventTouchUpInside, "up-in"},  {ControlEventTouchUpOutside, "up-out"},
        {ControlEventTouchCancel, "cancel"}};
    for (auto& [bit, name] : names)
        if (e == bit) return name;
    return "?";
}

// Registers itself as the target, so the actions are removed by passing the log's address. They
// hold that address as well, so the log must not move while attached.
struct EventLog {
    std::vector<std::string> events;
    void attach(Control& c) {
        // One action per bit, since an action is not told which event fired it; the captured bit
        // supplies the name.
        for (unsigned bit = 1; bit <= ControlEventTouchCancel; bit <<= 1)
            c.addTarget(
                this, [this, bit](Control&, Event*) { events.push_back(eventName(bit)); }, bit);
    }
};

// Counts an event before passing it on. Without the call to the base class no view would receive a
// touch.
struct WatchingWindow : Window {
    int seen = 0;
    void sendEvent(Event& e) override {
        ++seen;
        Window::sendEvent(e);
    }
};

// Logs the tap count at the start and the position at the end, in this view's own coordinates and
// cut to whole numbers.
struct TouchRecorder : View {
    std::vector<std::string> log;
    void touchesBegan(const TouchSet& t, Event*) override {
        log.push_back("began " + std::to_string(t.front()->tapCount()));
    }
    void touchesEnded(const TouchSet& t, Event*) override {
        Point p = t.front()->locationInView(this);
        log.push_back("ended " + std::to_string(static_cast<int>(p.x)) + "," +
                      std::to_string(static_cast<int>(p.y)));
    }
};

}  // namespace

class ControlTest : public KesuTest {
protected:
    // The button covers x from 100 to 200 and y from 100 to 150 in the window, and the touch
    // points in the tests are chosen around that area.
    void SetUp() override {
        KesuTest::SetUp();
        window = View::make<WatchingWindow>(Rect(0, 0, 768, 1024));
        window->makeKeyAndVisible();
        button = Button::buttonWithType(ButtonType::Custom);
        button->setFrame(Rect(100, 100, 100, 50));
        window->addSubview(button);
        log.attach(*button);
    }
    std::shared_ptr<WatchingWindow> window;
    std::shared_ptr<Button> button;
    EventLog log;
};

TEST_F(ControlTest, TouchSequencesBecomeControlEvents) {
    // Each move adds "in" or "out", and a crossing adds "exit" or "enter" before it. In the second
    // case the move to 160 gives "in", the one to 300 gives "exit" and "out", the one to 320 gives
    // "out", and the release there gives "up-out".
    struct Case {
        const char* name;
        std::vector<std::pair<TouchPhase, Point>> touches;
        std::vector<std::string> expected;
    } cases[] = {
        {"tap", {{TouchPhase::Began, {150, 125}}, {TouchPhase::Ended, {150, 125}}}, {"down", "up-in"}},
        {"drag out and release",
         {{TouchPhase::Began, {150, 125}},
          {TouchPhase::Moved, {160, 125}},
          {TouchPhase::Moved, {300, 125}},
          {TouchPhase::Moved, {320, 125}},
          {TouchPhase::Ended, {320, 125}}},
         {"down", "in", "exit", "out", "out", "up-out"}},
        {"drag out and back in",
         {{TouchPhase::Began, {150, 125}},
          {TouchPhase::Moved, {150, 300}},
          {TouchPhase::Moved, {150, 130}},
          {TouchPhase::Ended, {150, 130}}},
         {"down", "exit", "out", "enter", "in", "up-in"}},
        {"cancelled",
         {{TouchPhase::Began, {150, 125}}, {TouchPhase::Cancelled, {150, 125}}},
         {"down", "cancel"}},
        {"outside the button", {{TouchPhase::Began, {50, 50}}, {TouchPhase::Ended, {50, 50}}}, {}},
    };
    for (const auto& c : cases) {
        log.events.clear();
        for (auto& [phase, p] : c.touches) window->injectTouch(0, phase, p);
        EXPECT_EQ(log.events, c.expected) << c.name;
        EXPECT_FALSE(button->isHighlighted()) << c.name;
        advance(1);  // no multi-tap between cases
    }
}

TEST_F(ControlTest, HighlightFollowsTheFingerAndDisabledControlsIgnoreTouches) {
    window->injectTouch(0, TouchPhase::Began, {150, 125});
    EXPECT_TRUE(button->isHighlighted());
    EXPECT_TRUE(button->isTracking());
    // Leaving the button drops only the highlight. The touch still belongs to it, which is why
    // coming back lights it up again.
    window->injectTouch(0, TouchPhase::Moved, {150, 400});
    EXPECT_FALSE(button->isHighlighted());
    window->injectTouch(0, TouchPhase::Moved, {150, 126});
    EXPECT_TRUE(button->isHighlighted());
    window->injectTouch(0, TouchPhase::Ended, {150, 126});
    EXPECT_FALSE(button->isTracking());

    log.events.clear();
    button->setEnabled(false);
    window->tap({150, 125});
    EXPECT_TRUE(log.events.empty());
    // The state equals the disabled bit alone, so the tap left no highlight behind.
    EXPECT_EQ(button->state(), ControlStateDisabled);

    // Removing the target's actions stops them.
    button->setEnabled(true);
    button->removeTarget(&log, ControlEventAllEvents);
    window->tap({150, 125});
    EXPECT_TRUE(log.events.empty());
    // With all of its actions removed, the control reports no events of interest.
    EXPECT_EQ(button->allControlEvents(), 0u);
}

TEST_F(ControlTest, DoubleTapRepeatsAndWindowSeesEveryTouch) {
    int before = window->seen;
    window->tap({150, 125});
    advance(0.1);
    // A tenth of a second later and about two points away still counts as the second tap of a
    // series, so "repeat" follows the usual "down".
    window->tap({152, 126});
    EXPECT_EQ(log.events, (std::vector<std::string>{"down", "up-in", "down", "repeat", "up-in"}));
    // Each tap is two events, a beginning and an end, so two taps add 4.
    EXPECT_EQ(window->seen - before, 4);
    advance(1);
    log.events.clear();
    window->tap({150, 125});
    EXPECT_EQ(log.events, (std::vector<std::string>{"down", "up-in"}));

    // While the application ignores interaction nothing arrives.
    Application::sharedApplication()->beginIgnoringInteractionEvents();
    log.events.clear();
    window->tap({150, 125});
    EXPECT_TRUE(log.events.empty());
    // The setting is on the shared application, so it has to be ended before the next tap can
    // arrive.
    Application::sharedApplication()->endIgnoringInteractionEvents();
    window->tap({150, 125});
    EXPECT_FALSE(log.events.empty());
}

TEST_F(ControlTest, TouchesGoUpTheResponderChainWithTapCountsAndLocations) {
    auto parent = View::make<TouchRecorder>(Rect(300, 300, 200, 200));
    auto child = View::create(Rect(50, 50, 50, 50));  // does not handle touches
    parent->addSubview(child);
    window->addSubview(parent);
    // The child covers 350 to 400 both ways in the window, so it is hit first and the touch passes
    // up to its parent. There (360,370) becomes (60,70), because the parent starts at (300,300).
    window->tap({360, 370});
    EXPECT_EQ(parent->log, (std::vector<std::string>{"began 1", "ended 60,70"}));
    advance(0.2);
    window->tap({361, 371});
    EXPECT_EQ(parent->log.back(), "ended 61,71");
    // The log holds two entries for each tap, so index 2 is the start of the second one.
    EXPECT_EQ(parent->log[2], "began 2");
    EXPECT_EQ(child->nextResponder(), parent.get());
    EXPECT_EQ(window->nextResponder(), Application::sharedApplication().get());
}

// A button's edge insets move and bound its image and title; they never cut an item by their own amount.
TEST_F(ControlTest, EdgeInsetsPlaceTheImageAndTitleWithoutCuttingThem) {
    // This button hides the fixture's button of the same name. It is in no window, so the test
    // calls layoutSubviews itself after changing the insets.
    auto button = Button::create(Rect(0, 0, 270, 50));
    button->setTitle(std::string("Add bookmark"), ControlStateNormal);
    button->setImage(Image::blank(24, 24), ControlStateNormal);
    button->setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
    // Measuring the title keeps the expected widths independent of the font in use.
    const double natural = sizeWithFont("Add bookmark", button->titleLabel()->font()).width;
    // Insets are given as top, left, bottom, right. With none, the image sits at 0 and the title
    // right after its 24 points. A left inset of 50 moves the title to 24 + 50 = 74, and a right
    // inset of 200 leaves it at most 270 - 200 - 24 = 46 points.
    struct Case {
        const char* what;
        EdgeInsets image, title;
        double imageX, titleX, titleWidth;
    } cases[] = {
        {"no insets", {}, {}, 0, 24, natural},
        {"image and title moved right", {0, 20, 0, 200}, {0, 50, 0, 0}, 20, 74, natural},
        {"title bounded by a right inset", {}, {0, 0, 0, 200}, 0, 24, 270 - 200 - 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        button->setImageEdgeInsets(c.image);
        button->setTitleEdgeInsets(c.title);
        button->layoutSubviews();
        EXPECT_EQ(button->imageView()->frame().x(), c.imageX);
        EXPECT_EQ(button->imageView()->frame().width(), 24);
        EXPECT_EQ(button->titleLabel()->frame().x(), c.titleX);
        // The smaller value is expected because a bound can shorten the title but never stretch it
        // past its natural width.
        EXPECT_NEAR(button->titleLabel()->frame().width(), std::min(c.titleWidth, natural), 0.5);
    }
}

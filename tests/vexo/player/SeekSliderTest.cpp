// The seek slider driven by injected touches, and the volume slider's jump at lift-off.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "tests/vexo/player/OverlayFixture.h"
#include "vexo/player/common/VXPlayerDownloadMapView.h"
#include "vexo/player/common/VXPlayerSlider.h"
#include "vexo/player/common/VXSlider.h"
#include "vexo/uikit/VXImage.h"

namespace {

using platform::ControlEventTouchDown;
using platform::ControlEventTouchUpInside;
using platform::ControlEventValueChanged;
using platform::Point;
using platform::TouchPhase;
using vexo::VXImage;
using vexo::VXPlayerSlider;

// These tests turn touch positions into slider values and check the events that come out. Touches
// enter through the window, so the slider's own drag and tap recognition decides what happens, and
// the recording targets append the event names to one log in the order they are sent. The seek
// slider is sized so that one point of travel is 1/200 of its value, which gives the expected
// values in the drag and tap tests. The last test leaves this fixture and runs a table of lift-off
// points against volume sliders of its own.
class SeekSliderTest : public OverlayTest {
protected:
    static constexpr double kLeft = 100, kTop = 100;
    void SetUp() override {
        OverlayTest::SetUp();
        // The slider's available width is its full width less half a thumb, so that half is added
        // here to leave exactly 200. A touch at x then stands for x / 200, whatever size the ball
        // image has.
        const double thumb = VXImage::sliderBall()->size().width;
        // 200 points of available width.
        slider = place(VXPlayerSlider::create({kLeft, kTop, 200 + thumb / 2, 40}));
        // Each name gets a target on a single event bit, so one send whose mask carries two bits
        // writes two names to the log.
        const std::pair<unsigned, const char*> events[] = {{ControlEventTouchDown, "down"},
                                                           {ControlEventValueChanged, "changed"},
                                                           {ControlEventTouchUpInside, "up"}};
        for (auto [mask, name] : events)
            slider->addTarget(
                this,
                [this, name = std::string(name)](platform::Control&, platform::Event*) {
                    log.push_back(name);
                },
                mask);
        // This target is registered for two bits at once and runs once per send. It tells one send
        // with both bits, which counts 1, from two sends in a row, which would count 2, a
        // difference the log cannot show.
        slider->addTarget(
            this, [this](platform::Control&, platform::Event*) { ++tapMaskCalls; },
            ControlEventValueChanged | ControlEventTouchUpInside);
    }
    // Takes x from the slider's left edge and gives a window point; 20 down is the middle of its
    // height of 40.
    Point at(double x) const { return {kLeft + x, kTop + 20}; }
    // The clock moves 0.02 s after each touch, so that no two touches of a gesture share the same
    // time.
    void touch(TouchPhase phase, double x) {
        window->injectTouch(0, phase, at(x));
        advance(0.02);
    }
    // The thumb is placed during layout, so a pending layout is carried out first; otherwise the
    // frame could still belong to the previous value.
    double thumbCentre() {
        slider->layoutIfNeeded();
        return slider->thumb()->frame().midX();
    }
    std::shared_ptr<VXPlayerSlider> slider;
    std::vector<std::string> log;
    int tapMaskCalls = 0;
};

TEST_F(SeekSliderTest, SetValueClampsKeepsNotANumberAndLeavesTheThumbThen) {
    ASSERT_DOUBLE_EQ(slider->availableWidth(), 200);
    const struct { float given, stored; } cases[] = {{-0.5f, 0}, {1.7f, 1}, {0.25f, 0.25f}};
    for (const auto& c : cases) {
        slider->setValue(c.given);
        EXPECT_FLOAT_EQ(slider->value(), c.stored) << c.given;
    }
    // The thumb centre travels from a quarter thumb to the width less a quarter thumb. With a
    // width of 200 + thumb / 2 that is a path of exactly 200, the same as the available width.
    const double quarterThumb = slider->thumbSize().width / 4;
    slider->setValue(0);
    EXPECT_DOUBLE_EQ(thumbCentre(), quarterThumb) << "a quarter thumb from the left end";
    slider->setValue(1);
    EXPECT_DOUBLE_EQ(thumbCentre(), slider->bounds().width() - quarterThumb) << "and from the right end";
    EXPECT_DOUBLE_EQ(slider->progressImage()->frame().width(), 200 + quarterThumb);
    // Clamping does not catch a value that is not a number: it is stored as given, but no position
    // can be worked out from it, so the thumb remains at the right end from the step before.
    slider->setValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(slider->value()));
    EXPECT_DOUBLE_EQ(thumbCentre(), slider->bounds().width() - quarterThumb) << "the thumb stays";
    EXPECT_TRUE(log.empty()) << "setting the value sends no event";
}

TEST_F(SeekSliderTest, ADragMovesByTheTranslationAndRefusesOutsidePositions) {
    // 0.8 is far from the touch, so the test can tell that the drag starts from the finger, 62 /
    // 200 = 0.31, and not from the value set before. The start itself sends only the touch-down.
    slider->setValue(0.8f);
    touch(TouchPhase::Began, 50);
    touch(TouchPhase::Moved, 62);  // past the pan's threshold: the drag begins under the finger
    ASSERT_TRUE(slider->isDragging());
    EXPECT_FLOAT_EQ(slider->value(), 0.31f);
    EXPECT_EQ(log, std::vector<std::string>{"down"});
    EXPECT_EQ(slider->thumb()->image(), VXImage::sliderBallHighlighted());

    slider->setValue(0.9f);
    EXPECT_FLOAT_EQ(slider->value(), 0.31f) << "refused during a drag";

    // From here the value moves by the distance since the last position: 72 - 62 = 10 points, 10 /
    // 200 = 0.05, and 0.31 + 0.05 = 0.36.
    touch(TouchPhase::Moved, 72);
    EXPECT_NEAR(slider->value(), 0.36f, 1e-6) << "10 points on 200 available";
    EXPECT_EQ(log, (std::vector<std::string>{"down", "changed"}));
    EXPECT_FLOAT_EQ(slider->downloadMapView()->sliderValue(), slider->value()) << "the map is told";

    touch(TouchPhase::Ended, 72);
    EXPECT_EQ(log, (std::vector<std::string>{"down", "changed", "up"}));
    EXPECT_FALSE(slider->isDragging());
    EXPECT_EQ(slider->thumb()->image(), VXImage::sliderBall());
    slider->setValue(0.5f);
    EXPECT_FLOAT_EQ(slider->value(), 0.5f) << "taken again at rest";
}

TEST_F(SeekSliderTest, ADragBegunPastTheAvailableWidthStartsAtTheEnd) {
    touch(TouchPhase::Began, 198);
    // The drag begins at 209, beyond the 200 available, where 209 / 200 = 1.045 is held to 1.
    touch(TouchPhase::Moved, 209);
    EXPECT_FLOAT_EQ(slider->value(), 1);
    touch(TouchPhase::Moved, 240);
    EXPECT_FLOAT_EQ(slider->value(), 1) << "kept in range";
    touch(TouchPhase::Ended, 240);
}

TEST_F(SeekSliderTest, ACancelledDragSendsNothingMoreAndRestoresTheThumb) {
    touch(TouchPhase::Began, 50);
    touch(TouchPhase::Moved, 70);
    // The touch-down logged at the start of the drag is dropped, so anything found afterwards was
    // sent by the cancellation.
    log.clear();
    touch(TouchPhase::Cancelled, 70);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(slider->isDragging());
    EXPECT_EQ(slider->thumb()->image(), VXImage::sliderBall());
}

TEST_F(SeekSliderTest, ATapSendsValueChangedAndTouchUpAsOneMaskWithoutTouchDown) {
    touch(TouchPhase::Began, 50);
    touch(TouchPhase::Ended, 50);
    // The extra half second leaves time for the tap to be recognised before its value, 50 / 200 =
    // 0.25, is read.
    advance(0.5);
    EXPECT_FLOAT_EQ(slider->value(), 0.25f);
    EXPECT_EQ(tapMaskCalls, 1) << "one send for both events";
    EXPECT_EQ(log, (std::vector<std::string>{"changed", "up"}));
}

TEST_F(SeekSliderTest, ADisabledSliderShowsItsDisabledThumb) {
    slider->setEnabled(false);
    EXPECT_EQ(slider->thumb()->image(), VXImage::sliderBallDisabled());
    slider->setEnabled(true);
    EXPECT_EQ(slider->thumb()->image(), VXImage::sliderBall());
}

// The volume slider: the value jumps to the lift-off point, x / width × maximum, kept in range.
TEST_F(OverlayTest, TheVolumeSliderJumpsToWhereTheFingerIsLifted) {
    const struct {
        double minimum, maximum, downX, upX, expected;
    } cases[] = {
        {0, 1, 50, 50, 0.25},     // a tap at a quarter
        {0, 2, 50, 50, 0.5},      // the maximum scales the jump
        {0.2, 1, 100, 100, 0.5},  // the minimum is not in the formula
        {0.2, 1, 10, -20, 0.2},   // lifted left of the track: the minimum
        {0, 1, 190, 260, 1},      // right of it: the maximum
    };
    // The slider is 200 wide from x = 100. In the third case 100 / 200 × 1 gives 0.5, where a
    // formula starting from the minimum would give 0.2 + 0.5 × 0.8 = 0.6. Lifting at -20 gives
    // -0.1, raised to 0.2, and lifting at 260 gives 1.3, lowered to 1.
    for (const auto& c : cases) {
        auto volume = place(vexo::VXSlider::create({100, 300, 200, 30}));
        volume->setMinimumValue(c.minimum);
        volume->setMaximumValue(c.maximum);
        // Starting at the minimum makes the fourth case end where it began, and that is the case
        // in which no change may be reported.
        volume->setValue(c.minimum);
        int changes = 0;
        volume->addTarget(
            this, [&changes](platform::Control&, platform::Event*) { ++changes; }, ControlEventValueChanged);
        window->injectTouch(0, TouchPhase::Began, {100 + c.downX, 315});
        advance(0.02);
        window->injectTouch(0, TouchPhase::Ended, {100 + c.upX, 315});
        advance(0.02);
        EXPECT_NEAR(volume->value(), c.expected, 1e-9) << c.maximum << " at " << c.upX;
        EXPECT_EQ(changes, c.expected == c.minimum ? 0 : 1) << "targets hear a jump that moved the value";
        // The next case puts its slider on the same spot, so this one has to leave the window
        // before new touches are injected there.
        volume->removeFromSuperview();
    }
}

}  // namespace

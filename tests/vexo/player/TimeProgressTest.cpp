// The top bar's time progress: play times shown and refused, seeking snapped to whole seconds, the lock,
// and the bar around it.
#include <gtest/gtest.h>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "tests/vexo/player/OverlayFixture.h"
#include "vexo/foundation/VXText.h"
#include "vexo/player/common/VXPlayProgressView.h"
#include "vexo/player/common/VXPlayerNavigationBar.h"
#include "vexo/player/common/VXPlayerSlider.h"

namespace {

using platform::ControlEventTouchDown;
using platform::ControlEventTouchUpInside;
using platform::ControlEventValueChanged;
using vexo::VXPlayerNavigationBar;
using vexo::VXPlayProgressView;

// These tests follow a play time through the navigation bar into its progress view, where it
// becomes label text and a slider position, and follow slider events back out to the delegate. The
// bar and its progress view share one delegate, which records the calls in order, so a test can
// compare the whole sequence. Events are sent straight to the slider's targets without touches,
// which keeps gesture recognition out of the results. A total time has to be set before an elapsed
// time or a slider position means anything.
class TimeProgressTest : public OverlayTest {
protected:
    void SetUp() override {
        OverlayTest::SetUp();
        bar = place(VXPlayerNavigationBar::create({0, 20, 1024, 44}));
        bar->setDelegate(delegate);  // serves the bar and its progress view
        progress = bar->progressView();
    }
    std::string elapsedText() const { return progress->elapsedLabel()->text(); }
    std::string totalText() const { return progress->totalLabel()->text(); }
    float sliderValue() const { return progress->slider()->value(); }

    std::shared_ptr<VXPlayerNavigationBar> bar;
    std::shared_ptr<VXPlayProgressView> progress;
};

TEST_F(TimeProgressTest, TotalAndElapsedTimesShowAndOutOfRangeOnesAreRefused) {
    EXPECT_EQ(elapsedText(), "00:00:00");
    EXPECT_EQ(totalText(), "00:00:00");
    // The slider shows elapsed / total, and with a total of zero there is no such share, so both
    // the label and the slider stay at zero.
    progress->setElapsedTime(30);
    EXPECT_EQ(elapsedText(), "00:00:00") << "without a total every time shows zero";
    EXPECT_FLOAT_EQ(sliderValue(), 0);

    // The label drops the fraction, 5400.4 s being 1 h 30 min, while totalTime() keeps it.
    bar->setTotalTime(5400.4);
    EXPECT_EQ(totalText(), "01:30:00");
    // One value lies below the accepted range and one above it. Neither is clamped: the earlier
    // total survives in the label and in the stored time.
    for (double refused : {-1.0, 1000001.0}) {
        bar->setTotalTime(refused);
        EXPECT_EQ(totalText(), "01:30:00") << refused;
        EXPECT_DOUBLE_EQ(progress->totalTime(), 5400.4) << refused;
    }

    bar->setTotalTime(200);
    // 50 of 200 s puts the slider at 0.25.
    bar->setElapsedTime(50);
    EXPECT_EQ(elapsedText(), "00:00:50");
    EXPECT_FLOAT_EQ(sliderValue(), 0.25f);
    EXPECT_DOUBLE_EQ(bar->currentElapsedTime(), 50);
    bar->setElapsedTime(1000001);
    EXPECT_EQ(elapsedText(), "00:00:50") << "refused";
}

TEST_F(TimeProgressTest, ReleasingTheSliderReportsAndShowsTheWholeSecond) {
    bar->setTotalTime(200);
    auto& slider = *progress->slider();
    // 0.3337 × 200 = 66.74 s, which is cut to 66 and not rounded to 67. The slider is then moved
    // back to 66 / 200 = 0.33, and 66 s reads 00:01:06.
    slider.setValue(0.3337f);
    slider.sendActionsForControlEvents(ControlEventTouchUpInside);
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"touchUp"});
    // The snap has to come before the delegate is called; otherwise a seek made from the slider's
    // position would go to 66.74 s while the label shows 66.
    EXPECT_FLOAT_EQ(delegate->sliderValue, 0.33f) << "the delegate reads the snapped position";
    EXPECT_EQ(elapsedText(), "00:01:06");
    EXPECT_FLOAT_EQ(sliderValue(), 0.33f);
    // The time is worked out from the slider's float value, so it is compared with a small
    // tolerance.
    EXPECT_NEAR(bar->currentElapsedTime(), 66, 1e-4);

    // 0.5 × 200 = 100 s, shown as 00:01:40 while the slider is still held, without waiting for the
    // release.
    slider.setValue(0.5f);
    slider.sendActionsForControlEvents(ControlEventTouchDown);
    slider.sendActionsForControlEvents(ControlEventValueChanged);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"touchUp", "touchDown", "valueChanged"}));
    EXPECT_EQ(elapsedText(), "00:01:40") << "the label follows a change";
}

TEST_F(TimeProgressTest, WhileLockedEverySliderEventIsControlLocked) {
    bar->setTotalTime(200);
    bar->setElapsedTime(50);
    bar->setControlLocked(true);
    auto& slider = *progress->slider();
    // The lock does not stop the value being set from code. At 0.75 the label would read 00:02:30
    // if it followed, so the unchanged 00:00:50 shows that the event handling stopped early.
    slider.setValue(0.75f);
    for (unsigned event : {ControlEventTouchDown, ControlEventValueChanged, ControlEventTouchUpInside})
        slider.sendActionsForControlEvents(event);
    EXPECT_EQ(delegate->calls, std::vector<std::string>(3, "controlLocked"));
    EXPECT_EQ(elapsedText(), "00:00:50") << "the label does not follow";
    EXPECT_FLOAT_EQ(sliderValue(), 0.75f) << "the thumb stays where it was left";
}

TEST_F(TimeProgressTest, TheBarCarriesReturnAndLogoAndGivesTheProgressTheRestOfTheRow) {
    // The row is 1024 wide: 60 are kept on the left, the progress takes 896, and 68 remain on the
    // right.
    EXPECT_DOUBLE_EQ(progress->frame().x(), 60);
    EXPECT_DOUBLE_EQ(progress->frame().width(), 896);
    const double spacing = VXPlayProgressView::spacing();
    EXPECT_EQ(spacing, 8);
    // Both labels keep their own widths and the slider gets what is left after them and the two
    // gaps of 8.
    EXPECT_DOUBLE_EQ(progress->slider()->frame().width(), 896 - 2 * spacing -
                                                              progress->elapsedLabel()->frame().width() -
                                                              progress->totalLabel()->frame().width());
    EXPECT_LT(progress->elapsedLabel()->frame().maxX(), progress->slider()->frame().minX());
    EXPECT_LT(progress->slider()->frame().maxX(), progress->totalLabel()->frame().minX());
    ASSERT_TRUE(bar->navItem()->leftBarButtonItem());
    EXPECT_EQ(bar->navItem()->leftBarButtonItem()->title(), vexo::VXText::localString("Return"));
    EXPECT_TRUE(bar->navItem()->rightBarButtonItem());
    bar->doneAction();
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"done"});

    // The spacing is asked of the class and not of a view, so it follows the device set at the
    // time of the call.
    device(false, {320, 480}, 3);
    EXPECT_EQ(VXPlayProgressView::spacing(), 3) << "on a phone";
}

}  // namespace

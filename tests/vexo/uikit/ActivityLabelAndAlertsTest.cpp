// The activity label's layout arithmetic and its start from another thread, the input alert's return key,
// the drawn check box (by pixels and by what redraws it) and the check-box alert's placement by orientation.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"
#include "vexo/uikit/MWXCheckBox.h"
#include "vexo/uikit/MWXCheckBoxLabel.h"
#include "vexo/uikit/VXActivityLabel.h"
#include "vexo/uikit/VXChekBoxAlertView.h"
#include "vexo/uikit/VXInputAlertView.h"

using platform::Color;
using platform::Rect;
using platform::Size;
using namespace vexo;

namespace {

// Every case gets a key window as large as the main screen. Taps go through this window, and the
// alerts' text field can take the keyboard while it is up. The base set-up runs first, before the
// screen is asked for its bounds.
class ActivityLabelAndAlertsTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        window = platform::Window::create(platform::Screen::mainScreen()->bounds());
        window->makeKeyAndVisible();
    }
    std::shared_ptr<platform::Window> window;
};

// Clicks and dismissals are kept in separate lists because the input alert's return key reports a
// different index to each of them.
struct RecordingDelegate : platform::AlertViewDelegate {
    std::vector<long> clicked, dismissed;
    void alertViewClickedButtonAtIndex(platform::AlertView&, long index) override {
        clicked.push_back(index);
    }
    void alertViewDidDismissWithButtonIndex(platform::AlertView&, long index) override {
        dismissed.push_back(index);
    }
};

// The alpha test comes first in meaning: a fully clear pixel may have zero colour channels and
// would otherwise pass as dark. The wide limits leave room for smoothed edges.
bool isDark(const Color& c) { return c.alpha() > 0.5 && c.red() < 0.3 && c.green() < 0.3 && c.blue() < 0.3; }
bool isWhite(const Color& c) { return c.alpha() > 0.5 && c.red() > 0.9 && c.green() > 0.9 && c.blue() > 0.9; }

}  // namespace

TEST_F(ActivityLabelAndAlertsTest, ActivityLabelLayout) {
    auto view = VXActivityLabel::create(Rect(0, 0, 300, 60), "Loading");
    ASSERT_TRUE(view->isAnimating());
    EXPECT_EQ(view->autoresizingMask(), unsigned(platform::FlexibleWidth | platform::FlexibleHeight));
    view->setFont(platform::Font::systemFontOfSize(10));
    view->layoutIfNeeded();
    const Size t = platform::sizeWithFont("Loading", view->font());
    ASSERT_LT(t.height, 20) << "the text must be lower than the indicator for this case";
    const double s = t.height;  // min(indicator 20, text height)
    // Indicator, a gap of 6 and the text form one group that is centred in the view. With s = 12
    // and a text 40 wide the group is 58 wide, so the indicator starts at 150 − 29 = 121 and the
    // label 18 further on, at 139.
    const double contentWidth = s + 6 + t.width;
    const double contentHeight = t.height;
    // The group is centred in the height left between margins of 8 above and below. For a text 12
    // high that gives 8 + floor(22 − 6) = 24.
    const double y = 8 + std::floor((60 - 16) / 2.0 - contentHeight / 2);
    EXPECT_EQ(view->label()->frame(), Rect(std::floor(150 - contentWidth / 2 + s + 6), y, t.width, t.height));
    EXPECT_EQ(view->activityIndicator()->frame(), Rect(view->label()->frame().x() - (s + 6), y, s, s));

    // Stopped: the text is laid out alone, the indicator has no size.
    view->stopAnimating();
    view->setNeedsLayout();
    view->layoutIfNeeded();
    // The gap of 6 still counts although the indicator takes no width. A text 40 wide makes a
    // group of 46, so the label starts at 150 − 23 + 6 = 133 and not at the exact centre position
    // of 130.
    EXPECT_EQ(view->label()->frame().x(), std::floor(150 - (6 + t.width) / 2 + 6));
    EXPECT_EQ(view->activityIndicator()->frame().size, (Size{0, 0}));

    // A text wider than the view is cut to W − s − 22.
    view->setIsAnimating(true);
    view->setText(std::string(120, 'x'));
    view->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(view->label()->frame().width(), 300 - s - 22);
    EXPECT_EQ(view->label()->lineBreakMode(), platform::LineBreakMode::TailTruncation);

    // The proposed width stays whatever the text.
    const Size fit = view->sizeThatFits({123, 5});
    EXPECT_EQ(fit.width, 123);
    // The height comes from the font alone, so the proposed height of 5 has no influence.
    EXPECT_DOUBLE_EQ(fit.height, view->font().xHeight() + 16);
}

TEST_F(ActivityLabelAndAlertsTest, StartAnimatingFromAWorkerWaitsForTheMainThread) {
    auto view = VXActivityLabel::create(Rect(0, 0, 200, 40), "Busy");
    view->stopAnimating();
    std::atomic<bool> returned{false};
    std::atomic<bool> animatingOnReturn{false};
    std::thread worker([&] {
        view->startAnimating();
        // Read on the worker directly after the call, so a start that was merely queued for the
        // main thread would show up here as false.
        animatingOnReturn = view->isAnimating();
        // Stored last: once the main thread sees it true, the animating result above is already in
        // place.
        returned = true;
    });
    // The main loop has to run before the join, because the worker waits for the main thread and
    // joining first would block both. A failed expectation does not leave the test, so the join is
    // still reached and the thread is not destroyed while joinable.
    EXPECT_TRUE(runUntil([&] { return returned.load(); }, 5.0));
    worker.join();
    EXPECT_TRUE(animatingOnReturn.load());
    // On the main thread it runs inline.
    view->stopAnimating();
    view->startAnimating();
    EXPECT_TRUE(view->isAnimating());
}

TEST_F(ActivityLabelAndAlertsTest, InputAlertReturnKeyAnswersOkThenCloses) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto alert = VXInputAlertView::create("Name", "Type a name", delegate);
    // A line break is added after the message, and an alert created without a message consists of
    // that line break alone.
    EXPECT_EQ(alert->message(), "Type a name\n");
    EXPECT_EQ(VXInputAlertView::create("Plain", delegate)->message(), "\n");
    ASSERT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "Cancel");
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->firstOtherButtonIndex()), "OK");
    alert->show();
    alert->layoutIfNeeded();
    EXPECT_EQ(alert->textField()->frame(), Rect(12, 45, 260, 30));
    ASSERT_TRUE(alert->textField()->isFirstResponder());
    alert->textField()->insertText("movie");
    EXPECT_EQ(alert->text(), "movie");
    EXPECT_TRUE(alert->textField()->returnKey());
    // Lets the closing finish, since the dismissal and the visibility are checked after it.
    advance(1);
    EXPECT_EQ(delegate->clicked, (std::vector<long>{alert->firstOtherButtonIndex()}));
    // The return key clicks OK but closes with the cancel index. A delegate must therefore take
    // the answer from the click; the dismissal index alone would look like a cancel.
    EXPECT_EQ(delegate->dismissed, (std::vector<long>{alert->cancelButtonIndex()}));
    EXPECT_FALSE(alert->isVisible());
}

TEST_F(ActivityLabelAndAlertsTest, CheckBoxDrawingAndToggling) {
    auto box = MWXCheckBox::create(Rect(0, 0, 24, 24));
    auto unchecked = box->snapshotImage();
    ASSERT_TRUE(unchecked);
    EXPECT_TRUE(isDark(unchecked->pixelAt(2, 12))) << "outline";
    EXPECT_TRUE(isWhite(unchecked->pixelAt(12, 12)));
    EXPECT_EQ(unchecked->pixelAt(0, 12).alpha(), 0) << "outside the box is clear";

    box->setChecked(true);
    // Code that sets the state of a box already on screen must ask for the redraw itself. The
    // snapshot below shows the new state because it draws the box again.
    EXPECT_FALSE(box->needsDisplay()) << "the setters only store";
    auto checked = box->snapshotImage();
    // The mark runs (4, 14) → (9, 20) → (20, 8) inside the 16 × 16 square at (4, 4).
    for (auto [x, y] : {std::pair{5, 15}, {9, 19}, {15, 13}, {19, 9}})
        EXPECT_TRUE(isDark(checked->pixelAt(x, y))) << x << "," << y;
    // These points lie inside the box but off the mark. At x = 16 the long stroke is at about y =
    // 20 − 12 · 7/11 ≈ 12.4, well above the tested y of 18.
    for (auto [x, y] : {std::pair{16, 18}, {6, 6}, {12, 7}})
        EXPECT_TRUE(isWhite(checked->pixelAt(x, y))) << x << "," << y;
    // The same point is dark in the checked image, so the darkness there comes from the mark and
    // not from the box.
    EXPECT_TRUE(isWhite(unchecked->pixelAt(15, 13)));

    // A touch flips it, sends value-changed and asks for drawing.
    window->addSubview(box);
    int changes = 0;
    box->addTarget(
        nullptr, [&changes](platform::Control&, platform::Event*) { ++changes; },
        platform::ControlEventValueChanged);
    // The box is still checked from the setter above, so the first tap clears it and the second
    // sets it again.
    window->tap({12, 12});
    EXPECT_FALSE(box->checked());
    EXPECT_TRUE(box->needsDisplay());
    window->tap({12, 12});
    EXPECT_TRUE(box->checked());
    EXPECT_EQ(changes, 2);
}

TEST_F(ActivityLabelAndAlertsTest, CheckBoxAlertPlacesTheBoxByOrientation) {
    auto device = platform::Device::currentDevice();
    auto app = platform::Application::sharedApplication();
    {
        auto alert = VXChekBoxAlertView::create("Remember", {}, "Cancel", "OK");
        EXPECT_EQ(alert->message(), "\n\n");
        EXPECT_EQ(alert->chkBox()->textLabel()->textColor(), Color::whiteColor());
        EXPECT_TRUE(device->isGeneratingDeviceOrientationNotifications());
        alert->show();
        alert->layoutIfNeeded();
        EXPECT_EQ(alert->chkBox()->frame(), Rect(12, 51, 260, 56));
        // Placing the check box must not replace the alert's normal layout; a button left at y = 0
        // would mean that step was skipped.
        EXPECT_GT(alert->buttonAtIndex(0)->frame().y(), 0) << "the alert's own parts are laid out";

        app->setStatusBarOrientation(platform::InterfaceOrientation::LandscapeLeft);
        device->setOrientation(platform::DeviceOrientation::LandscapeLeft);
        // The turn just marks the alert. The box moves when the layout runs, from 51 to 51 − 16 =
        // 35.
        EXPECT_TRUE(alert->needsLayout());
        alert->layoutIfNeeded();
        EXPECT_EQ(alert->chkBox()->frame(), Rect(12, 35, 260, 56)) << "16 points higher in landscape";
        // Dismissed without animation while still in the block, so the test's own reference ends
        // right after it and the loop run below can let go of the rest.
        alert->dismissWithClickedButtonIndex(0, false);
    }
    advance(1);
    EXPECT_FALSE(device->isGeneratingDeviceOrientationNotifications()) << "switched off with the alert";
}

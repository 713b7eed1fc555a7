/*
 * Drives controls with simulated taps and drags in a window and checks their values, their change
 * events and what their delegates hear. Touches are given in window coordinates, so where a
 * control sits decides what a tap hits. The fixture's handler adds each value change to one
 * running count, and the tests compare it before and after a step to tell user changes from silent
 * ones made in code. Text editing is checked through delegates that write down each call in order.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"

using namespace platform;

class MoreControlsTest : public KesuTest {
protected:
    // The base set-up runs first, and the window is made key and visible before a test adds
    // controls to it.
    void SetUp() override {
        KesuTest::SetUp();
        window = Window::create(Rect(0, 0, 768, 1024));
        window->makeKeyAndVisible();
    }
    // Adds a handler that raises the shared count on each value change. Read the result from
    // changes; the return value carries nothing. The count is never reset within a test, so later
    // expectations include earlier events.
    int countValueChanges(Control& c) {
        c.addTarget(
            this, [this](Control&, Event*) { ++changes; }, ControlEventValueChanged);
        return 0;
    }
    std::shared_ptr<Window> window;
    int changes = 0;
};

TEST_F(MoreControlsTest, SwitchTogglesOnTapOnly) {
    auto sw = Switch::create(Rect(10, 10, 200, 200));
    // The requested 200 × 200 is ignored: the switch keeps its own fixed size and takes only the
    // origin.
    EXPECT_EQ(sw->frame().size, (Size{79, 27}));
    window->addSubview(sw);
    countValueChanges(*sw);
    window->tap({30, 20});
    EXPECT_TRUE(sw->isOn());
    EXPECT_EQ(changes, 1);
    sw->setOn(false);
    EXPECT_EQ(changes, 1);  // programmatic changes are silent
    advance(1);
    // The switch covers y 10 to 37, so a release at 300 is well outside it.
    window->drag({30, 20}, {30, 300});  // released outside: no toggle
    EXPECT_FALSE(sw->isOn());
}

TEST_F(MoreControlsTest, SliderFollowsTheThumbAndClamps) {
    auto slider = Slider::create(Rect(100, 100, 223, 23));
    window->addSubview(slider);
    countValueChanges(*slider);
    // Raising the maximum to 10 first makes the next line clamp 20 to 10.
    slider->setMaximumValue(10);
    slider->setValue(20);
    EXPECT_EQ(slider->value(), 10);
    slider->setValue(0);
    // The thumb (23 wide) starts at the left; dragging it by half the travel of 200 gives 5.
    window->drag({111, 111}, {211, 111}, 4);
    EXPECT_NEAR(slider->value(), 5, 1e-9);
    EXPECT_EQ(changes, 4);
    // Dragging past the end clamps.
    window->drag({211, 111}, {600, 111});
    EXPECT_EQ(slider->value(), 10);
    // A touch on the track away from the thumb does not move it.
    int before = changes;
    // At value 10 the thumb sits at x 300 to 323, far from this touch at 120.
    window->drag({120, 111}, {160, 111});
    EXPECT_EQ(slider->value(), 10);
    EXPECT_EQ(changes, before);
    // Not continuous: one change at the end.
    slider->setContinuous(false);
    slider->setValue(0);
    before = changes;
    window->drag({111, 111}, {160, 111}, 5);
    EXPECT_EQ(changes, before + 1);
}

TEST_F(MoreControlsTest, SegmentedControlSelectsBySegment) {
    auto seg = SegmentedControl::withItems({{"One", nullptr}, {"Two", nullptr}, {"Three", nullptr}});
    seg->setFrame(Rect(0, 0, 300, 44));
    window->addSubview(seg);
    countValueChanges(*seg);
    EXPECT_EQ(seg->selectedSegmentIndex(), SegmentedControl::NoSegment);
    // Three segments share 300 points, 100 each, so x = 150 falls in segment 1.
    window->tap({150, 20});
    EXPECT_EQ(seg->selectedSegmentIndex(), 1);
    EXPECT_EQ(changes, 1);
    advance(1);
    window->tap({150, 20});
    EXPECT_EQ(changes, 1);  // the same segment again changes nothing
    seg->setEnabled(false, 2);
    advance(1);
    // x = 280 lies in segment 2, which has just been disabled, so the selection stays.
    window->tap({280, 20});
    EXPECT_EQ(seg->selectedSegmentIndex(), 1);
    seg->setWidth(200, 0);
    // Segment 0 is fixed at 200 of the 300 points. The other two split the remaining 100, so
    // segment 1 starts at 200 and is 50 wide.
    EXPECT_EQ(seg->rectForSegment(1), Rect(200, 0, 50, 44));
    seg->removeSegmentAtIndex(0);
    // Removing a segment before the selected one shifts the index from 1 to 0, so "Two" stays
    // selected. This sends no change event.
    EXPECT_EQ(seg->selectedSegmentIndex(), 0);
    EXPECT_EQ(seg->titleForSegmentAtIndex(0), "Two");
    seg->setMomentary(true);
    advance(1);
    window->tap({10, 20});
    // A momentary control reports the tap but keeps no selection. The total of 2 is the first tap
    // plus this one.
    EXPECT_EQ(seg->selectedSegmentIndex(), SegmentedControl::NoSegment);
    EXPECT_EQ(changes, 2);
}

TEST_F(MoreControlsTest, PageControlProgressAndActivityIndicator) {
    auto pages = PageControl::create(Rect(0, 0, 200, 36));
    window->addSubview(pages);
    countValueChanges(*pages);
    pages->setNumberOfPages(3);
    // A tap in the right half of the 200-point control goes one page forward, and one in the left
    // half goes one page back.
    window->tap({150, 18});
    EXPECT_EQ(pages->currentPage(), 1);
    advance(1);
    window->tap({20, 18});
    EXPECT_EQ(pages->currentPage(), 0);
    advance(1);
    window->tap({20, 18});
    EXPECT_EQ(changes, 2);  // already on the first page
    pages->setHidesForSinglePage(true);
    pages->setNumberOfPages(1);
    EXPECT_TRUE(pages->isHidden());
    // Three dots of 7 points with two gaps of 9 between them: 21 + 18 = 39.
    EXPECT_EQ(pages->sizeForNumberOfPages(3).width, 3 * 7 + 2 * 9);

    auto progress = ProgressView::withStyle(ProgressViewStyle::Default);
    progress->setProgress(1.5);
    EXPECT_EQ(progress->progress(), 1);
    progress->setProgress(0.5);
    progress->setProgressTintColor(Color::redColor());
    auto img = progress->snapshotImage();
    EXPECT_EQ(img->pixelAt(30, 4).hexString(), "#FF0000");
    EXPECT_NE(img->pixelAt(120, 4).hexString(), "#FF0000");

    auto spinner = ActivityIndicatorView::withStyle(ActivityIndicatorViewStyle::WhiteLarge);
    EXPECT_EQ(spinner->frame().size, (Size{37, 37}));
    EXPECT_EQ(ActivityIndicatorView::withStyle(ActivityIndicatorViewStyle::Gray)->frame().size,
              (Size{20, 20}));
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    int phase = spinner->phase();
    for (int i = 0; i < 3; ++i) advance(1.0 / 12);
    // Each twelfth of a second moves the spinner one of 12 phases. The remainder handles the wrap:
    // from phase 10, three steps lead to 1.
    EXPECT_EQ(spinner->phase(), (phase + 3) % 12);
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    advance(1);
    EXPECT_EQ(spinner->phase(), (phase + 3) % 12);
}

namespace {
struct SearchLog : SearchBarDelegate {
    std::vector<std::string> calls;
    void searchBarTextDidBeginEditing(SearchBar&) override { calls.push_back("begin"); }
    void searchBarTextDidChange(SearchBar&, const std::string& t) override { calls.push_back("change " + t); }
    void searchBarSearchButtonClicked(SearchBar&) override { calls.push_back("search"); }
    void searchBarCancelButtonClicked(SearchBar&) override { calls.push_back("cancel"); }
    void searchBarTextDidEndEditing(SearchBar&) override { calls.push_back("end"); }
};
// Logs the location and text of each proposed edit, and refuses a lone "!" so that the test can
// see a vetoed insertion.
struct TextViewLog : TextViewDelegate {
    std::vector<std::string> calls;
    bool textViewShouldChangeTextInRange(TextView&, Utf16Range r, const std::string& s) override {
        calls.push_back("should " + std::to_string(r.location) + " " + s);
        return s != "!";
    }
    void textViewDidChange(TextView& v) override { calls.push_back("did " + v.text()); }
};
}  // namespace

TEST_F(MoreControlsTest, SearchBarAndTextViewEditing) {
    auto bar = SearchBar::create(Rect(0, 0, 400, 44));
    bar->setShowsCancelButton(true);
    window->addSubview(bar);
    window->layoutIfNeeded();
    auto log = std::make_shared<SearchLog>();
    // The delegate is set before editing starts, or "begin" would be missing from the log.
    bar->setDelegate(log);
    ASSERT_TRUE(bar->becomeFirstResponder());
    bar->textField()->insertText("kesu");
    bar->textField()->returnKey();
    Rect cancel = bar->cancelButton()->frame();
    // The bar sits at the window's origin, so the button's frame can serve directly as window
    // coordinates.
    window->tap({cancel.midX(), cancel.midY()});
    // Cancel only tells the delegate. It neither clears the text nor ends editing, so "end" comes
    // with the resign below.
    EXPECT_EQ(log->calls, (std::vector<std::string>{"begin", "change kesu", "search", "cancel"}));
    EXPECT_EQ(bar->text(), "kesu");
    bar->resignFirstResponder();
    EXPECT_EQ(log->calls.back(), "end");

    auto tv = TextView::create(Rect(0, 100, 300, 200));
    window->addSubview(tv);
    auto tlog = std::make_shared<TextViewLog>();
    tv->setDelegate(tlog);
    int changed = 0;
    NotificationCenter::defaultCenter()->addObserver(
        TextViewTextDidChangeNotification, tv.get(), [&](const Notification&) { ++changed; }, this);
    window->tap({100, 200});
    EXPECT_TRUE(tv->isEditing());
    tv->insertText("line");
    tv->insertText("!");
    tv->insertText("\nnext");
    EXPECT_EQ(tv->text(), "line\nnext");
    // Three insertions but two changes, because the refused "!" sends no notification. It also
    // leaves the caret at 4, where the next edit is proposed.
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(tlog->calls, (std::vector<std::string>{"should 0 line", "did line", "should 4 !",
                                                     "should 4 \nnext", "did line\nnext"}));
    // Two short lines need less than the view's 200 points, so the content height stays at the
    // view's own height until the long text exceeds it.
    EXPECT_DOUBLE_EQ(tv->contentSize().height, 200);
    tv->setText(std::string(2000, 'x'));
    EXPECT_GT(tv->contentSize().height, 200);
    // The observer refers to a local counter, so it must be removed before this function returns.
    NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

/*
 * Drives alerts, action sheets, popovers and check box alerts through the fixture's window with
 * taps, key presses and a test clock, then checks what the delegates hear. Callbacks from the
 * first three kinds land as strings in one shared vector, so a comparison checks both their
 * content and their order, and the tests clear that vector between phases. Moving the clock lets
 * animated showing and dismissing finish; calls expected before it moves must come synchronously
 * from the tap, the key or the dismissing call. Frames are compared as well, to pin down button
 * order, rotation and popover placement.
 */
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/CheckBoxAlertView.h"
#include "platform/ui/DesktopInput.h"
#include "platform/ui/DesktopWindow.h"
#include "platform/ui/Label.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"
#include "tests/platform/ui/controllers/UiFixture.h"

using namespace platform;

namespace {

// Converts the centre of the bounds, not of the frame, so the point is right even when the view
// sits inside moved or turned ancestors. The null target means window coordinates, which is what
// tap() is given.
Point centerInWindow(const View& v) { return v.convertPointToView(v.bounds().center(), nullptr); }

// Presses a view the way a user would: a tap in the window it is on.
void press(const View& v) { v.window()->tap(centerInWindow(v)); }

// One object stands in for three kinds of delegate. The "sheet" and "popover" wordings keep the
// sources apart in the common list.
struct AlertLog : AlertViewDelegate, ActionSheetDelegate, PopoverControllerDelegate {
    std::vector<std::string> calls;
    // The answer given to an outside tap on a popover. It is read at the time of the question, so
    // a test can change it while the popover is up.
    bool allowDismiss = true;
    // Records the tag next to the index because several alerts may share this delegate, and index
    // 1 alone would not tell which one was pressed.
    void alertViewClickedButtonAtIndex(AlertView& a, long i) override {
        calls.push_back("clicked " + std::to_string(i) + " tag " + std::to_string(a.tag()));
    }
    void willPresentAlertView(AlertView&) override { calls.push_back("will present"); }
    void didPresentAlertView(AlertView&) override { calls.push_back("did present"); }
    void alertViewWillDismissWithButtonIndex(AlertView&, long i) override {
        calls.push_back("will dismiss " + std::to_string(i));
    }
    void alertViewDidDismissWithButtonIndex(AlertView&, long i) override {
        calls.push_back("did dismiss " + std::to_string(i));
    }
    void alertViewCancel(AlertView& a) override { calls.push_back("cancel tag " + std::to_string(a.tag())); }
    // Dereferences the first text field without a check, so it may be asked only about alerts that
    // have one. The first other button is enabled as soon as that field holds some text.
    bool alertViewShouldEnableFirstOtherButton(AlertView& a) override {
        return !a.textFieldAtIndex(0)->text().empty();
    }
    void actionSheetClickedButtonAtIndex(ActionSheet&, long i) override {
        calls.push_back("sheet clicked " + std::to_string(i));
    }
    void actionSheetWillDismissWithButtonIndex(ActionSheet&, long i) override {
        calls.push_back("sheet will dismiss " + std::to_string(i));
    }
    void actionSheetDidDismissWithButtonIndex(ActionSheet&, long i) override {
        calls.push_back("sheet did dismiss " + std::to_string(i));
    }
    // Logs before answering, so a refused dismissal leaves a trace too.
    bool popoverControllerShouldDismissPopover(PopoverController&) override {
        calls.push_back("should dismiss");
        return allowDismiss;
    }
    void popoverControllerDidDismissPopover(PopoverController&) override {
        calls.push_back("did dismiss popover");
    }
};

}  // namespace

class AlertTest : public UiTest {
protected:
    // Held by the fixture for the whole test, so the log stays alive whatever kind of reference
    // the alerts, sheets and popovers keep to it.
    std::shared_ptr<AlertLog> delegate = std::make_shared<AlertLog>();
};

// The cancel title takes index 0 and the others follow: "OK" is 1 and "Later" is 2. The first
// press therefore goes to "OK".
TEST_F(AlertTest, PressingAnAlertButtonTellsTheDelegateInOrder) {
    auto alert = AlertView::create("Alert", "Delete the file?", delegate, "Cancel", {"OK", "Later"});
    alert->setTag(7);
    // Added before show(), so the layout done for showing has a chance to move it; the frame check
    // below proves that it does not.
    auto spinner = ActivityIndicatorView::create();
    spinner->setFrame(Rect(40, 43, 20, 20));
    alert->addSubview(spinner);
    alert->show();
    advance(1);
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(AlertView::visibleAlerts()[0]->message(), "Delete the file?");
    EXPECT_EQ(alert->numberOfButtons(), 3);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    EXPECT_EQ(spinner->frame(), Rect(40, 43, 20, 20)) << "the caller's subview stays where it was put";
    // Index order is not screen order. With three buttons the cancel button, index 0, starts 8
    // points below the bottom edge of the last one, index 2.
    EXPECT_EQ(alert->buttonAtIndex(0)->frame().y(), alert->buttonAtIndex(2)->frame().maxY() + 8)
        << "cancel last";

    press(*alert->buttonAtIndex(1));
    // "did dismiss" is missing here on purpose: the click and "will dismiss" come during the tap,
    // while the end of the dismissal needs the clock to move.
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{"will present", "did present", "clicked 1 tag 7", "will dismiss 1"}));
    // The alert counts as not visible from the start of the dismissal, before "did dismiss" is
    // sent.
    EXPECT_FALSE(alert->isVisible());
    advance(1);
    EXPECT_EQ(delegate->calls.back(), "did dismiss 1");
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    EXPECT_TRUE(window->isKeyWindow()) << "the key window comes back";

    // Shown alerts turn with the interface and stay centred on it.
    delegate->calls.clear();
    // Shown before the orientation changes, so this covers an alert that is already up being
    // turned, not one laid out afresh in landscape.
    alert->show();
    Application::sharedApplication()->setStatusBarOrientation(InterfaceOrientation::LandscapeLeft);
    // Converting the bounds to the window gives the upright rectangle that the turned alert covers
    // on screen.
    Rect onScreen = alert->convertRectToView(alert->bounds(), nullptr);
    // The expected centre is (768 - 20) / 2 = 374, not 384: 20 points of the window's width do not
    // count when centring in this orientation. The long side is not shortened and keeps its middle
    // at 512.
    EXPECT_NEAR(onScreen.midX(), (768 - 20) / 2.0, 0.5);
    EXPECT_NEAR(onScreen.midY(), 512, 0.5);
    EXPECT_EQ(onScreen.width(), alert->bounds().height()) << "turned a quarter";
    alert->dismissWithClickedButtonIndex(0, false);
    // The orientation belongs to the shared application, not to the alert, so it has to be set
    // back for the steps that follow.
    Application::sharedApplication()->setStatusBarOrientation(InterfaceOrientation::Portrait);

    // Dismissing in code skips the clicked call, whatever the index.
    delegate->calls.clear();
    alert->show();
    // 32767 matches none of the three buttons and is passed on to the delegate unchanged. Without
    // animation "did dismiss" arrives before the call returns, and "did present" is absent because
    // the clock did not move after show().
    alert->dismissWithClickedButtonIndex(32767, false);
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{"will present", "will dismiss 32767", "did dismiss 32767"}));
}

// The system's cancel: Escape, through the key path of the desktop window, cancels the alert in front
// only and goes no further; the application ending cancels every open alert.
TEST_F(AlertTest, EscapeAndTheApplicationEndingCancelAlertsWithoutAClick) {
    auto app = Application::sharedApplication();
    app->becomeActive();
    int pageKeys = 0;
    // The handler is reached through a reference to shared state, and this lambda captures a local
    // counter by reference. It must be taken out again before the test returns, or a later key
    // would write to a dead variable.
    KeyRouter::pageKeyHandler() = [&](View&, const KeyPress&) {
        ++pageKeys;
        return true;
    };
    // Looks up the key window on every call, since a shown alert takes that role from the page's
    // window and gives it back when it goes.
    auto escape = [&] {
        return KeyRouter::route(*app->keyWindow(), window,
                                keyPressFromKeyval(0xff1b /* GDK_KEY_Escape */, 0));
    };
    // Both alerts report to the same delegate, so the tags 1 and 2 are what tells them apart in
    // the log.
    auto back = AlertView::create("Back", "", delegate, "Cancel", {"OK"});
    back->setTag(1);
    back->show();
    auto front = AlertView::create("Front", "", delegate, "Keep", {"Go"});
    front->setTag(2);
    front->setAlertViewStyle(AlertViewStyle::PlainTextInput);  // its field is being edited
    front->show();
    advance(1);
    delegate->calls.clear();

    // Cancelling reports the cancel button's index, 0, in "will dismiss" but sends no "clicked",
    // so a delegate that acts on clicks alone does not hear of it.
    EXPECT_EQ(escape(), KeyOutcome::AlertCancelled);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"cancel tag 2", "will dismiss 0"}));
    advance(1);
    EXPECT_EQ(delegate->calls.back(), "did dismiss 0");
    EXPECT_FALSE(front->isVisible());
    // Compares pointers, so this checks that the very alert shown first is still open, and that it
    // is the sole one.
    EXPECT_EQ(AlertView::visibleAlerts(), (std::vector<std::shared_ptr<AlertView>>{back}));
    EXPECT_EQ(app->applicationState(), ApplicationState::Active)
        << "the key did not send the application home";
    EXPECT_EQ(pageKeys, 0) << "nor reach the page";

    // A button still answers as before: clicked, no cancel.
    delegate->calls.clear();
    // Button 1 is "OK". The tap reaches the alert behind now that the front one is gone.
    press(*back->buttonAtIndex(1));
    advance(1);
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{"clicked 1 tag 1", "will dismiss 1", "did dismiss 1"}));

    // With no alert, Escape goes on as ever.
    EXPECT_EQ(escape(), KeyOutcome::Home);
    // Shows that the check for the Active state above means something: the same key does send the
    // application to the background once no alert takes it.
    EXPECT_EQ(app->applicationState(), ApplicationState::Background);
    // Ends the hold on the local counter; the remaining steps send no keys.
    KeyRouter::pageKeyHandler() = nullptr;

    // Ending the application cancels what is open, at once.
    app->becomeActive();
    // The same two objects are shown a second time in the same order, so "Front" is again the
    // later one.
    back->show();
    front->show();
    delegate->calls.clear();
    // The alerts go from front to back, tag 2 before tag 1, and each one is finished before the
    // next begins. "did dismiss" is expected without advancing the clock, as an ending application
    // has no later pass to deliver it.
    app->terminate();
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"cancel tag 2", "will dismiss 0", "did dismiss 0",
                                                         "cancel tag 1", "will dismiss 0", "did dismiss 0"}));
    EXPECT_TRUE(window->isKeyWindow());
}

TEST_F(AlertTest, TextInputAlertsEnableTheirButtonAsTheDelegateSays) {
    auto alert = AlertView::create("Password", "", delegate, "Cancel", {"Log in"});
    alert->setAlertViewStyle(AlertViewStyle::LoginAndPasswordInput);
    alert->show();
    // Stops the test here if the field is missing, because the next line dereferences it.
    ASSERT_TRUE(alert->textFieldAtIndex(1));
    EXPECT_TRUE(alert->textFieldAtIndex(1)->isSecureTextEntry());
    // This style has two fields, at indices 0 and 1; an index past them yields null.
    EXPECT_FALSE(alert->textFieldAtIndex(2));
    // The delegate was asked while the first field was still empty, so "Log in" starts disabled.
    EXPECT_FALSE(alert->buttonAtIndex(1)->isEnabled());
    // Typing makes the alert ask the delegate again. The password field is still empty at this
    // point, as the delegate looks at field 0 alone.
    alert->textFieldAtIndex(0)->insertText("me");
    EXPECT_TRUE(alert->buttonAtIndex(1)->isEnabled());
    // Two buttons share a row, cancel on the left.
    EXPECT_LT(alert->buttonAtIndex(0)->frame().x(), alert->buttonAtIndex(1)->frame().x());
    EXPECT_EQ(alert->buttonAtIndex(0)->frame().y(), alert->buttonAtIndex(1)->frame().y());
    press(*alert->buttonAtIndex(1));
    // The clock has not moved since show(), so the log holds "will present" at 0 and the click at
    // 1, with no "did present" in between. The tag is 0 because none was set.
    EXPECT_EQ(delegate->calls[1], "clicked 1 tag 0");
}

// Indices run destructive, others, cancel: "Delete" is 0, "Mail" 1, "Copy" 2 and "Cancel" 3.
TEST_F(AlertTest, ActionSheetsFromARectOrABarItemCancelOnAnOutsideTap) {
    auto sheet = ActionSheet::create("Share", delegate, "Cancel", "Delete", {"Mail", "Copy"});
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->firstOtherButtonIndex(), 1);
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    auto anchor = View::create({500, 600, 40, 40});
    window->addSubview(anchor);
    // The rectangle is given in the anchor's own coordinates, so its bounds, not its frame, are
    // passed.
    sheet->showFromRect(anchor->bounds(), anchor, true);
    ASSERT_TRUE(sheet->isVisible());
    // Index 3 still exists as an answer although no button stands for it; the outside tap further
    // down reports it.
    EXPECT_FALSE(sheet->buttonAtIndex(3)) << "no cancel button on the tablet";
    press(*sheet->buttonAtIndex(2));
    advance(1);
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{"sheet clicked 2", "sheet will dismiss 2", "sheet did dismiss 2"}));

    delegate->calls.clear();
    // Spans 960 to 1004 vertically, near the bottom of the window, so the sheet has to open
    // upwards with its arrow pointing down at the item.
    auto toolbar = Toolbar::create({0, 960, 768, 44});
    auto item = BarButtonItem::create(BarButtonSystemItem::Action);
    toolbar->setItems({item});
    window->addSubview(toolbar);
    sheet->showFromBarButtonItem(item, false);
    ASSERT_TRUE(sheet->popover());
    EXPECT_EQ(sheet->popover()->popoverArrowDirection(), PopoverArrowDirectionDown) << "above the toolbar";
    // A tap outside counts as pressing cancel: it produces "clicked 3" first, unlike the
    // cancelling of an alert by key.
    window->tap({100, 100});
    advance(1);
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{"sheet clicked 3", "sheet will dismiss 3", "sheet did dismiss 3"}));
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(AlertTest, PopoversPlaceTheirContentAndAskBeforeAnOutsideTapDismisses) {
    // Writes into the delegate's own list through a plain pointer, so the content's appearance
    // calls and the delegate's calls can be checked as one sequence. The list must outlive the
    // controller, which the fixture's hold on the delegate provides.
    struct Content : ViewController {
        std::vector<std::string>* log;
        explicit Content(std::vector<std::string>* l) : log(l) {}
        void viewWillAppear(bool) override { log->push_back("content will appear"); }
        void viewDidDisappear(bool) override { log->push_back("content did disappear"); }
    };
    auto content = std::make_shared<Content>(&delegate->calls);
    auto popover = PopoverController::create(content);
    popover->setDelegate(delegate);
    popover->setPopoverContentSize({330, 410});
    auto anchor = View::create({100, 100, 50, 30});
    auto passthrough = Button::create({600, 900, 100, 40});
    int passTaps = 0;
    passthrough->addTarget(
        nullptr, [&](Control&, Event*) { ++passTaps; }, ControlEventTouchUpInside);
    window->addSubview(anchor);
    window->addSubview(passthrough);
    popover->setPassthroughViews({passthrough});
    // Two sides are permitted. The anchor begins 100 points from the top, and of the two the arrow
    // up is chosen, which puts the box below it.
    popover->presentPopoverFromRect(anchor->bounds(), anchor,
                                    PopoverArrowDirectionUp | PopoverArrowDirectionLeft, false);
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(popover->popoverArrowDirection(), PopoverArrowDirectionUp);
    Rect box = popover->popoverView()->convertRectToView(popover->popoverView()->bounds(), nullptr);
    EXPECT_EQ(box.size, (Size{330, 410}));
    // The anchor ends at 100 + 30 = 130, and 13 more points for the arrow bring the box to 143.
    // The converted view is the box without its arrow, so its size equals the content size
    // exactly.
    EXPECT_EQ(box.y(), 100 + 30 + 13) << "below the anchor, past the arrow";
    EXPECT_EQ(content->view()->bounds().size, (Size{330, 410}));

    // Pass-through views keep working; a refused outside tap keeps it; an allowed one dismisses it.
    press(*passthrough);
    // The tap goes to the button and does not raise the dismissal question; the log below has no
    // entry for it.
    EXPECT_EQ(passTaps, 1);
    EXPECT_TRUE(popover->isPopoverVisible());
    delegate->allowDismiss = false;
    window->tap({700, 300});
    EXPECT_TRUE(popover->isPopoverVisible());
    delegate->allowDismiss = true;
    window->tap({700, 300});
    EXPECT_FALSE(popover->isPopoverVisible());
    advance(1);
    // The two "should dismiss" entries are the refused tap and the allowed one. The content
    // disappears before the delegate is told that the popover has gone.
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{"content will appear", "should dismiss", "should dismiss",
                                        "content did disappear", "did dismiss popover"}));

    // Dismissing in code does not ask or tell the delegate; only the permitted sides are used.
    delegate->calls.clear();
    // The same controller is presented again. With the left side as the sole choice the arrow must
    // differ from the first time, though the anchor is the same.
    popover->presentPopoverFromRect(anchor->bounds(), anchor, PopoverArrowDirectionLeft, false);
    EXPECT_EQ(popover->popoverArrowDirection(), PopoverArrowDirectionLeft);
    popover->dismissPopoverAnimated(false);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"content will appear", "content did disappear"}));
}

TEST_F(AlertTest, CheckBoxRowIsTickedUntilTappedAndSitsBetweenMessageAndButtons) {
    struct BoxLog : AlertViewDelegate {
        std::vector<bool> ticked;
        // Reads the box while the click is being reported. The cast to a reference throws if this
        // delegate is given a plain alert.
        void alertViewClickedButtonAtIndex(AlertView& a, long) override {
            ticked.push_back(dynamic_cast<CheckBoxAlertView&>(a).isChecked());
        }
    };
    auto log = std::make_shared<BoxLog>();
    // Each round builds a new alert, so the second also shows that unticking is not carried over
    // from an earlier one.
    for (bool untick : {false, true}) {
        // "Agree" is passed as the cancel title, which is why the button is found through
        // cancelButtonIndex() here.
        auto alert = CheckBoxAlertView::create("Terms", "Read these terms.", log, "Agree", "Join the plan");
        alert->show();
        advance(1);
        EXPECT_TRUE(alert->isChecked());
        EXPECT_EQ(alert->checkBoxText(), "Join the plan");
        Rect box = alert->checkBox()->frame();
        // Allows the box to start up to one point above its label, so the two may be level without
        // counting as out of place.
        EXPECT_GT(box.y(), alert->checkBoxLabel()->frame().y() - 1);
        EXPECT_LT(box.maxY(), alert->buttonAtIndex(alert->cancelButtonIndex())->frame().y());
        if (untick) press(*alert->checkBox());
        EXPECT_EQ(alert->isChecked(), !untick);
        press(*alert->buttonAtIndex(alert->cancelButtonIndex()));
        advance(1);
    }
    // One entry per round: ticked when left alone, unticked after the tap.
    EXPECT_EQ(log->ticked, (std::vector<bool>{true, false}));
}

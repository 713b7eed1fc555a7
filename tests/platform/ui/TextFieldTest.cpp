/*
 * Drives a text field through taps, typing, deletion, clearing, the return key and loss of focus,
 * and checks what it reports along the way. Delegate calls, control events and notifications all
 * append to one shared log, so a test can compare their relative order as a single list of
 * strings. Tests clear that log between steps, because an expected list covers just what happened
 * since the last clear. The fixture has to put the field in a visible window first, since a field
 * without a window refuses to start editing.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"

using namespace platform;

namespace {

// Answers each question with a flag the test can flip, and logs the question before answering, so
// a refusal still leaves a trace. All flags start as true, which lets editing proceed unless a
// test says otherwise.
struct RecordingDelegate : TextFieldDelegate {
    // Not owned: this points at the fixture's log, which the notification and event handlers also
    // write to.
    std::vector<std::string>* log;
    bool allowBegin = true, allowEnd = true, allowChange = true, allowClear = true, allowReturn = true;
    explicit RecordingDelegate(std::vector<std::string>* l) : log(l) {}
    bool textFieldShouldBeginEditing(TextField&) override {
        log->push_back("shouldBegin");
        return allowBegin;
    }
    void textFieldDidBeginEditing(TextField&) override { log->push_back("didBegin"); }
    bool textFieldShouldEndEditing(TextField&) override {
        log->push_back("shouldEnd");
        return allowEnd;
    }
    void textFieldDidEndEditing(TextField&) override { log->push_back("didEnd"); }
    bool textFieldShouldChangeCharactersInRange(TextField&, Utf16Range r, const std::string& s) override {
        // Location and length are UTF-16 units, so an emoji outside the basic plane counts as 2.
        log->push_back("shouldChange " + std::to_string(r.location) + "," + std::to_string(r.length) + " '" +
                       s + "'");
        return allowChange;
    }
    bool textFieldShouldClear(TextField&) override {
        log->push_back("shouldClear");
        return allowClear;
    }
    bool textFieldShouldReturn(TextField&) override {
        log->push_back("shouldReturn");
        return allowReturn;
    }
};

}  // namespace

class TextFieldTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        window = Window::create(Rect(0, 0, 768, 1024));
        window->makeKeyAndVisible();
        field = TextField::create(Rect(10, 10, 300, 31));
        // The clear button has to be allowed while editing for the later isClearButtonVisible
        // check to hold.
        field->setClearButtonMode(TextFieldViewMode::WhileEditing);
        window->addSubview(field);
        delegate = std::make_shared<RecordingDelegate>(&log);
        field->setDelegate(delegate);
        for (const char* name : {TextFieldTextDidBeginEditingNotification, TextFieldTextDidChangeNotification,
                                 TextFieldTextDidEndEditingNotification, KeyboardWillShowNotification,
                                 KeyboardWillHideNotification}) {
            // Passing this as the owner is what lets TearDown drop these observers with one call.
            // The names are logged as they arrive, so the expected lists pin the literal strings
            // behind the constants.
            NotificationCenter::defaultCenter()->addObserver(
                name, nullptr, [this](const Notification& n) { log.push_back(n.name); }, this);
        }
        // Control events are single bits from bit 16 upward. Shifting right by 16 turns them into
        // the small numbers in the expected lists: 1 for begin, 2 for changed, 4 for end and 8 for
        // end on exit.
        for (unsigned e : {ControlEventEditingDidBegin, ControlEventEditingChanged, ControlEventEditingDidEnd,
                           ControlEventEditingDidEndOnExit})
            field->addTarget(
                this, [this, e](Control&, Event*) { log.push_back("event " + std::to_string(e >> 16)); }, e);
    }
    void TearDown() override {
        // The handlers capture the fixture, so they are removed before the base class tears down
        // and before the fixture's members go away.
        NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
        KesuTest::TearDown();
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<TextField> field;
    std::vector<std::string> log;
    std::shared_ptr<RecordingDelegate> delegate;
};

TEST_F(TextFieldTest, EditingRunsThroughTheDelegateInOrder) {
    // The field covers x 10 to 310 and y 10 to 41, so this tap lands inside it and starts editing
    // by touch rather than by a direct call.
    window->tap({100, 25});
    EXPECT_TRUE(field->isEditing());
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(log, (std::vector<std::string>{"shouldBegin", "didBegin", "event 1",
                                             "UITextFieldTextDidBeginEditingNotification",
                                             "UIKeyboardWillShowNotification"}));
    log.clear();
    field->insertText("ab");
    field->insertText("😀");
    // One backspace removes the whole emoji. The text is "ab" plus two UTF-16 units, so the
    // delegate is asked about range 2,2 with an empty replacement, not about half a surrogate
    // pair.
    field->deleteBackward();
    EXPECT_EQ(field->text(), "ab");
    EXPECT_EQ(log, (std::vector<std::string>{
                       "shouldChange 0,0 'ab'", "event 2", "UITextFieldTextDidChangeNotification",
                       "shouldChange 2,0 '😀'", "event 2", "UITextFieldTextDidChangeNotification",
                       "shouldChange 2,2 ''", "event 2", "UITextFieldTextDidChangeNotification"}));
    log.clear();
    delegate->allowChange = false;
    // A refused change stops after the question: the text stays as it was, and neither the event
    // nor the notification follows.
    field->insertText("zzz");
    EXPECT_EQ(field->text(), "ab");
    EXPECT_EQ(log, (std::vector<std::string>{"shouldChange 2,0 'zzz'"}));

    log.clear();
    EXPECT_TRUE(field->isClearButtonVisible());
    // allowChange is still false here, yet clearing succeeds, because it asks shouldClear and not
    // shouldChange.
    EXPECT_TRUE(field->clear());
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(log,
              (std::vector<std::string>{"shouldClear", "event 2", "UITextFieldTextDidChangeNotification"}));

    log.clear();
    // A target for "did end on exit" (the fixture has one) makes the return key end editing.
    EXPECT_TRUE(field->returnKey());
    EXPECT_EQ(log, (std::vector<std::string>{"shouldReturn", "event 8", "shouldEnd", "didEnd", "event 4",
                                             "UITextFieldTextDidEndEditingNotification",
                                             "UIKeyboardWillHideNotification"}));
    EXPECT_FALSE(field->isEditing());
    // Without such a target the field keeps editing.
    field->removeTarget(this, ControlEventEditingDidEndOnExit);
    // Editing starts again with three events still targeted. The entries this adds are dropped by
    // the clear below, so the final list shows just the resignation.
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(field->returnKey());
    EXPECT_TRUE(field->isEditing());
    log.clear();
    EXPECT_TRUE(field->resignFirstResponder());
    EXPECT_EQ(log, (std::vector<std::string>{"shouldEnd", "didEnd", "event 4",
                                             "UITextFieldTextDidEndEditingNotification",
                                             "UIKeyboardWillHideNotification"}));
    EXPECT_FALSE(field->isFirstResponder());
}

TEST_F(TextFieldTest, RefusalsAndTheReturnKeyRule) {
    delegate->allowBegin = false;
    // The refusal is reported through the return value, and the log ends at the question, with no
    // begin event and no keyboard notification.
    EXPECT_FALSE(field->becomeFirstResponder());
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(log, (std::vector<std::string>{"shouldBegin"}));
    delegate->allowBegin = true;
    ASSERT_TRUE(field->becomeFirstResponder());
    delegate->allowEnd = false;
    EXPECT_FALSE(field->resignFirstResponder());
    EXPECT_TRUE(field->isEditing());
    delegate->allowEnd = true;

    field->setEnablesReturnKeyAutomatically(true);
    log.clear();
    // The empty log shows that a disabled return key does not even reach shouldReturn.
    EXPECT_FALSE(field->returnKey());  // no text: the return key is disabled
    EXPECT_TRUE(log.empty());
    field->insertText("x");
    EXPECT_TRUE(field->isReturnKeyEnabled());

    // A second field takes over: the first ends editing, the keyboard stays up.
    auto other = TextField::create(Rect(10, 60, 300, 31));
    window->addSubview(other);
    log.clear();
    // The new field has no delegate, so the single "didEnd" counted below must come from the first
    // one. Counting entries leaves the rest of the hand-over's order open.
    ASSERT_TRUE(other->becomeFirstResponder());
    EXPECT_FALSE(field->isEditing());
    EXPECT_TRUE(Application::sharedApplication()->isKeyboardVisible());
    EXPECT_EQ(std::count(log.begin(), log.end(), "UIKeyboardWillHideNotification"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "didEnd"), 1);
    // A field outside any window cannot start editing.
    auto loose = TextField::create(Rect(0, 0, 100, 30));
    EXPECT_FALSE(loose->becomeFirstResponder());
    EXPECT_FALSE(loose->isEditing());
    // Removing the editing field from its window ends editing.
    other->removeFromSuperview();
    EXPECT_FALSE(other->isEditing());
    EXPECT_FALSE(Application::sharedApplication()->isKeyboardVisible());
}

TEST_F(TextFieldTest, KeyboardFramesFollowOrientation) {
    auto app = Application::sharedApplication();
    Value info;
    NotificationCenter::defaultCenter()->addObserver(
        KeyboardWillShowNotification, nullptr, [&](const Notification& n) { info = n.userInfo; }, this);
    field->becomeFirstResponder();
    // The portrait keyboard is 264 high, so it ends at y 1024 - 264 = 760. It begins at y 1024,
    // just past the bottom edge.
    EXPECT_EQ(rectFromString(info[KeyboardFrameEndUserInfoKey].stringValue()), Rect(0, 760, 768, 264));
    EXPECT_EQ(rectFromString(info[KeyboardFrameBeginUserInfoKey].stringValue()), Rect(0, 1024, 768, 264));
    // Editing must end and start again after the turn, so that the observer fills info with new
    // frames in place of the portrait ones.
    field->resignFirstResponder();
    app->setStatusBarOrientation(InterfaceOrientation::LandscapeRight);
    field->becomeFirstResponder();
    // The frame stays in the portrait coordinate space: the keyboard is 352 deep along x, from 416
    // to 768, and runs the full 1024 along y.
    EXPECT_EQ(rectFromString(info[KeyboardFrameEndUserInfoKey].stringValue()), Rect(416, 0, 352, 1024));
}

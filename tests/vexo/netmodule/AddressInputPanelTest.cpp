/*
 * Shows the shared address input panel in a real window, taps its buttons at their centres and
 * checks what comes out. An observer appends each OpenInputURL text to `posted`, so a test can
 * tell one post from none or two. The panel is one shared object, so its text outlives a hide and
 * carries over to the next show. The tests also follow its hint, its layout and its transform
 * through device turns.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"
#include "vexo/netmodule/VXURLInputView.h"
#include "vexo/uikit/VXPlatformDeviceEnvironment.h"

namespace {

using namespace vexo;

class AddressInputPanelTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        VXPlatformDeviceEnvironment::install();
        window = platform::Window::create(platform::Screen::mainScreen()->bounds());
        window->setRootViewController(platform::ViewController::create());
        window->makeKeyAndVisible();
        token = platform::NotificationCenter::defaultCenter()->addObserver(
            OpenInputURL, nullptr, [this](const platform::Notification& n) {
                auto text = n.objectAs<std::string>();
                posted.push_back(text ? *text : "<none>");
            });
    }
    void TearDown() override {
        platform::NotificationCenter::defaultCenter()->removeObserver(token);
        window.reset();
        KesuTest::TearDown();
    }
    // Finds the button by tag and taps the middle of its bounds in window coordinates, so the
    // panel must be in the window. A failed ASSERT leaves only this helper; the calling test goes
    // on.
    void press(long tag) {
        auto button = std::dynamic_pointer_cast<platform::Button>(panel()->viewWithTag(tag));
        ASSERT_TRUE(button);
        const platform::Rect r = button->convertRectToView(button->bounds(), window.get());
        window->tap({r.midX(), r.midY()});
        advance(0);
    }
    std::shared_ptr<VXURLInputView> panel() { return VXURLInputView::sharedVXURLInputView(); }
    // The field keeps its text from earlier shows, so it is emptied before the new text is
    // inserted.
    void type(const std::string& text) {
        panel()->urlInputField()->setText("");
        panel()->urlInputField()->insertText(text);
    }
    std::shared_ptr<platform::Window> window;
    platform::NotificationCenter::Token token = 0;
    std::vector<std::string> posted;
};

TEST_F(AddressInputPanelTest, ConfirmPostsTheTextWithoutBreaksAndTabsOnlyWhenSomethingIsLeft) {
    struct Case {
        const char* typed;
        std::vector<std::string> expected;
    };
    // In the second case the tab, the return and the newline go while both outer blanks remain. In
    // the third nothing is left, so no post is made, yet the panel still closes.
    const std::vector<Case> cases = {
        {"vexo://1|a.mp4|x|\n", {"vexo://1|a.mp4|x|"}},
        {" http://h/a\tb.mp4 \r\n", {" http://h/ab.mp4 "}},  // blanks stay, also at the ends
        {"\n\r\t\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        posted.clear();
        panel()->show();
        EXPECT_TRUE(VXURLInputView::isShown());
        EXPECT_TRUE(panel()->urlInputField()->isFirstResponder());
        type(c.typed);
        press(VXURLInputView::kTagConfirm);
        EXPECT_EQ(posted, c.expected);
        EXPECT_FALSE(VXURLInputView::isShown());
        EXPECT_FALSE(panel()->window());
    }
}

TEST_F(AddressInputPanelTest, CancelAndTheKeyboardsOwnHidePostNothingAndTheTextIsKept) {
    panel()->show();
    type("http://h/a.mp4");
    press(VXURLInputView::kTagCancel);
    EXPECT_TRUE(posted.empty());
    EXPECT_FALSE(panel()->window());

    panel()->show();
    EXPECT_EQ(panel()->urlInputField()->text(), "http://h/a.mp4") << "kept for the next show";
    EXPECT_FALSE(panel()->placeHolder()->superview()) << "no hint over a text";
    // Giving up the first responder closes the panel without a button press and has to behave like
    // a cancel.
    panel()->urlInputField()->resignFirstResponder();  // the keyboard's hide key
    EXPECT_TRUE(posted.empty());
    EXPECT_FALSE(VXURLInputView::isShown());
    EXPECT_FALSE(panel()->window());

    // The empty-state panel's button shows it again.
    auto open = VXOpenURLView::create(window->bounds());
    window->addSubview(open);
    // The tap point comes from the button's frame, so the layout has to run first.
    open->layoutIfNeeded();
    const platform::Rect r = open->button()->convertRectToView(open->button()->bounds(), window.get());
    window->tap({r.midX(), r.midY()});
    advance(0);
    EXPECT_TRUE(VXURLInputView::isShown());
    EXPECT_EQ(open->label()->text(), "还可以通过右上角\"打开\"打开");
}

TEST_F(AddressInputPanelTest, HintFollowsTheTextAndTheLayoutFollowsTheDevice) {
    panel()->show();
    type("");
    // A delete in an empty field must leave the hint where it is.
    panel()->urlInputField()->deleteBackward();
    EXPECT_TRUE(panel()->placeHolder()->superview());
    EXPECT_EQ(panel()->placeHolder()->text(),
              "输入网络上多媒体文件的URL或路径.\n 示例: vexo://.....\u3000或者 http://....");
    panel()->urlInputField()->insertText("a");
    EXPECT_FALSE(panel()->placeHolder()->superview());
    panel()->urlInputField()->deleteBackward();
    EXPECT_TRUE(panel()->placeHolder()->superview());

    // Tablet: a 400 x 200 box 200 points from the top, centred; buttons tagged 16 and 17.
    const platform::Rect screen = platform::Screen::mainScreen()->bounds();
    const platform::Rect box =
        panel()->mainView()->convertRectToView(panel()->mainView()->bounds(), window.get());
    // On a screen 1024 points wide, for example, x is (1024 - 400) / 2 = 312.
    EXPECT_EQ(box, platform::Rect((screen.width() - 400) / 2, 200, 400, 200));
    auto confirm =
        std::dynamic_pointer_cast<platform::Button>(panel()->viewWithTag(VXURLInputView::kTagConfirm));
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->titleForState(platform::ControlStateNormal), "确  定");
    EXPECT_EQ(confirm->frame(), platform::Rect(2.5, 136, 195, 58));

    // A turn stands the panel upright in the turned interface.
    platform::Device::currentDevice()->setOrientation(platform::DeviceOrientation::LandscapeRight);
    const platform::AffineTransform quarter = platform::ViewController::transformForOrientation(
        platform::Application::sharedApplication()->statusBarOrientation());
    // A quarter turn shows in b as plus or minus one where the identity has zero, so this entry
    // alone tells a turned panel from an unturned one. The tolerance covers rounding.
    EXPECT_NEAR(panel()->transform().b, quarter.b, 1e-9);
    // The turn is animated exactly when asked to be.
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated);
        // Time passes first so that an animation from the step before does not count, and the
        // identity set next gives the call a real turn to make.
        advance(1);
        panel()->setTransform(platform::AffineTransform());
        panel()->setTransformForCurrentOrientation(animated);
        EXPECT_NEAR(panel()->transform().b, quarter.b, 1e-9);
        EXPECT_EQ(platform::ViewAnimation::isAnimatingWithoutInteraction(panel().get()), animated);
    }
    press(VXURLInputView::kTagCancel);

    // The hidden panel follows a turn as well.
    panel()->buttonPressed(VXURLInputView::kTagCancel);
    advance(0);
    ASSERT_FALSE(panel()->superview());
    platform::Device::currentDevice()->setOrientation(platform::DeviceOrientation::Portrait);
    advance(1);
    EXPECT_TRUE(panel()->rotationTransform().isIdentity());
    EXPECT_TRUE(panel()->transform().isIdentity());
}

}  // namespace

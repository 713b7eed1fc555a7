// The message panel: one instance per process, its box by pixels and geometry, moving between views,
// fading out on the virtual clock (also when a new message interrupts the fade), the immediate hide, the
// transform reset from the second layout pass, rotation, and the one-line alerts from another thread.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <thread>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StringDrawing.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"
#include "tests/support/QuarterTurns.h"
#include "vexo/foundation/VXText.h"
#include "vexo/uikit/RDProgressHUD.h"
#include "vexo/uikit/VXShowAlert.h"

using platform::Color;
using platform::Rect;
using platform::View;
using vexo::RDProgressHUD;

namespace {

class ProgressHUDTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        window = platform::Window::create(platform::Screen::mainScreen()->bounds());
        window->makeKeyAndVisible();
        first = View::create(Rect(0, 0, 400, 300));
        first->setBackgroundColor(Color::whiteColor());
        second = View::create(Rect(0, 400, 300, 200));
        window->addSubview(first);
        window->addSubview(second);
    }
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<View> first, second;
};

}  // namespace

TEST_F(ProgressHUDTest, OnePanelPerProcess) {
    auto made = RDProgressHUD::create();
    ASSERT_TRUE(made);
    EXPECT_EQ(RDProgressHUD::sharedRDProgressHUD(), made);
    EXPECT_EQ(RDProgressHUD::sharedRDProgressHUD(), RDProgressHUD::sharedRDProgressHUD());
    EXPECT_FALSE(RDProgressHUD::create()) << "a second panel cannot be made";
    EXPECT_EQ(made->frame(), platform::Screen::mainScreen()->bounds());
    EXPECT_EQ(made->doneVisibleDuration(), 0);
    EXPECT_FALSE(made->removeFromSuperviewWhenHidden());
}

TEST_F(ProgressHUDTest, ResultWithoutMessageDrawsTheBoxAroundTheImage) {
    auto hud = RDProgressHUD::sharedRDProgressHUD();
    hud->showMsg("", first, true);
    first->layoutIfNeeded();
    EXPECT_TRUE(hud->messageLabel()->isHidden());
    EXPECT_FALSE(hud->activityView()->isAnimating());
    EXPECT_FALSE(hud->completeImageView()->isHidden());
    ASSERT_TRUE(hud->completeImageView()->image()) << "the success image is packaged";
    EXPECT_EQ(hud->completeImageView()->image()->size(), (platform::Size{37, 37}));
    const Rect box = hud->boxRect();
    EXPECT_EQ(box, Rect(200 - 18.5 - 8, 150 - 18.5 - 8, 53, 53));
    EXPECT_EQ(hud->completeImageView()->center(), (platform::Point{200, 150}));

    auto shot = first->snapshotImage();
    ASSERT_TRUE(shot);
    // Black at 0.85 over white inside the box (clear of the tick), white outside it.
    const Color inside = shot->pixelAt(int(box.x()) + 3, int(box.y() + box.height() / 2));
    EXPECT_NEAR(inside.red(), 0.15, 0.02);
    EXPECT_NEAR(inside.green(), 0.15, 0.02);
    const Color outside = shot->pixelAt(int(box.x()) - 3, int(box.y() + box.height() / 2));
    EXPECT_GT(outside.red(), 0.98);
    // The rounded corner leaves the very corner of the box unpainted.
    EXPECT_GT(shot->pixelAt(int(box.x()), int(box.y())).red(), 0.9);
    // The tick is white in the middle of the box.
    bool whiteTick = false;
    for (int y = int(box.y()) + 8; y < int(box.y() + box.height()) - 8 && !whiteTick; ++y)
        for (int x = int(box.x()) + 8; x < int(box.x() + box.width()) - 8 && !whiteTick; ++x)
            whiteTick = shot->pixelAt(x, y).red() > 0.9;
    EXPECT_TRUE(whiteTick);
}

TEST_F(ProgressHUDTest, MessageSitsUnderTheSpinnerInsideTheBox) {
    auto hud = RDProgressHUD::sharedRDProgressHUD();
    hud->showMsg("Saved", first);
    first->layoutIfNeeded();
    EXPECT_TRUE(hud->activityView()->isAnimating());
    EXPECT_TRUE(hud->completeImageView()->isHidden());
    EXPECT_FALSE(hud->messageLabel()->isHidden());
    const Rect label = hud->messageLabel()->frame();
    const Rect spinner = hud->activityView()->frame();
    EXPECT_DOUBLE_EQ(label.y() + label.height() / 2, 150 + (label.height() + 10) / 2);
    EXPECT_DOUBLE_EQ(spinner.y() + spinner.height() / 2, 150 - (37 + 10) / 2.0);
    EXPECT_EQ(hud->boxRect(), spinner.unionWith(label).insetBy(-8, -8));
    advance(10);
    EXPECT_FALSE(hud->isHidden()) << "a message with the spinner stays until someone hides it";
    EXPECT_EQ(hud->alpha(), 1.0);
}

TEST_F(ProgressHUDTest, MovesFromOneViewToAnother) {
    auto hud = RDProgressHUD::sharedRDProgressHUD();
    hud->showMsg("one", first);
    EXPECT_EQ(hud->superview(), first);
    hud->showMsg("two", second, false);
    EXPECT_EQ(hud->superview(), second);
    EXPECT_EQ(hud->frame(), second->bounds());
    EXPECT_EQ(second->subviews().back(), hud) << "in front";
    for (const auto& subview : first->subviews()) EXPECT_NE(subview, hud);
    EXPECT_EQ(hud->text(), "two");
}

TEST_F(ProgressHUDTest, FadesOutAndEndsHiddenEvenWhenInterrupted) {
    auto hud = RDProgressHUD::sharedRDProgressHUD();
    hud->setRemoveFromSuperviewWhenHidden(true);
    hud->setDoneVisibleDuration(3.0);
    hud->showMsg("first", first, true);
    advance(2.5);
    EXPECT_FALSE(hud->isHidden());
    EXPECT_EQ(hud->alpha(), 1.0);
    advance(0.6);  // the fade-out has begun
    const auto& animations = platform::ViewAnimation::recentAnimations();
    ASSERT_FALSE(animations.empty());
    EXPECT_EQ(animations.back().animationID, "RDProgressHUD hide");
    EXPECT_EQ(animations.back().duration, RDProgressHUD::kFadeDuration);
    // A new message arrives in the middle of the fade.
    advance(1.0);
    hud->showMsg("second", first, false);
    EXPECT_FALSE(hud->isHidden());
    advance(4);
    advance(4);
    EXPECT_TRUE(hud->isHidden());
    EXPECT_EQ(hud->superview(), nullptr) << "removed once hidden, as configured";
}

TEST_F(ProgressHUDTest, DoneFadesInOverTheKeyWindow) {
    auto hud = RDProgressHUD::sharedRDProgressHUD();
    hud->showMsg("Done", false);
    EXPECT_EQ(hud->superview(), window);
    EXPECT_EQ(hud->text(), "Done");
    advance(0.1);
    const auto& animations = platform::ViewAnimation::recentAnimations();
    ASSERT_FALSE(animations.empty());
    bool sawShow = false;
    for (const auto& record : animations)
        sawShow |= record.animationID == "RDProgressHUD show" && record.duration == 2.0;
    EXPECT_TRUE(sawShow);
    advance(3);
    advance(3);
    EXPECT_TRUE(hud->isHidden());
    EXPECT_EQ(hud->superview(), window) << "kept in its view by default";
}

// A result with the default visible time reads whole (fully opaque, not hidden) for the fade's 2 s, over
// the key window as over a view; only then does it fade. A longer message after a shorter one is fitted
// afresh: it is not squeezed into the width the first one left.
TEST_F(ProgressHUDTest, AResultReadsWholeForTheFadesTimeAndEachMessageFitsWhole) {
    auto hud = RDProgressHUD::sharedRDProgressHUD();
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> ways = {
        {"over the key window", [&](const std::string& text) { hud->showMsg(text, true); }},
        {"over a view", [&](const std::string& text) { hud->showMsg(text, first, false); }},
    };
    for (const auto& [way, show] : ways) {
        SCOPED_TRACE(way);
        for (const std::string text : {"添加成功", "书签已存在，添加失败"}) {
            SCOPED_TRACE(text);
            show(text);
            hud->superview()->layoutIfNeeded();
            const platform::Font font = hud->messageLabel()->font();
            const platform::Size whole = platform::sizeWithFont(text, font);
            EXPECT_GE(hud->messageLabel()->frame().width() + 0.5, whole.width) << "on one line, not cut";
            EXPECT_LT(hud->messageLabel()->frame().height(), 2 * font.lineHeight());
            advance(1.9);
            EXPECT_FALSE(hud->isHidden());
            EXPECT_EQ(hud->alpha(), 1.0) << "whole while it is read";
            advance(2.2);
            EXPECT_LT(hud->alpha(), 0.1) << "faded after its time";
            advance(5);
            EXPECT_TRUE(hud->isHidden());
        }
    }
}

TEST_F(ProgressHUDTest, ImmediateHideOnlyDropsTheAlpha) {
    auto hud = RDProgressHUD::sharedRDProgressHUD();
    hud->showMsg("busy", first);
    hud->hideWithImmediately(true);
    advance(5);
    EXPECT_EQ(hud->superview(), first);
    EXPECT_FALSE(hud->isHidden());
    EXPECT_DOUBLE_EQ(hud->alpha(), 0.02);
}

TEST_F(ProgressHUDTest, RotationAndTheTransformResetFromTheSecondLayout) {
    auto hud = RDProgressHUD::sharedRDProgressHUD();
    hud->setTransformWithOrientation(3);
    hud->layoutSubviews();
    EXPECT_FALSE(hud->transform().isIdentity()) << "the first pass leaves the transform";
    hud->setTransformWithOrientation(0);
    EXPECT_FALSE(hud->transform().isIdentity()) << "an unknown orientation leaves it unchanged";
    hud->layoutSubviews();
    EXPECT_TRUE(hud->transform().isIdentity());

    platform::Notification note;
    note.name = platform::ApplicationWillChangeStatusBarOrientationNotification;
    note.userInfo = platform::Value::dictionary({{platform::ApplicationStatusBarOrientationUserInfoKey, 4}});
    hud->orientationWillChange(note);
    EXPECT_EQ(hud->transform(),
              platform::ViewController::transformForOrientation(platform::InterfaceOrientation::LandscapeLeft));
}

// A panel over the whole window, registered for the turns by its caller, reads upright after each Ctrl+R
// turn: turned as the interface is.
TEST_F(ProgressHUDTest, OverTheWindowItReadsUprightAfterEachTurn) {
    window->setRootViewController(platform::ViewController::create());
    platform::Device::currentDevice()->beginGeneratingDeviceOrientationNotifications();
    auto hud = RDProgressHUD::sharedRDProgressHUD();
    platform::NotificationCenter::defaultCenter()->addObserver(
        platform::ApplicationWillChangeStatusBarOrientationNotification, nullptr,
        [hud](const platform::Notification& n) { hud->orientationWillChange(n); }, this);
    hud->showInView(window);
    for (int turns = 1; turns <= 4; ++turns) {
        SCOPED_TRACE(std::to_string(turns) + " turns");
        kesu_test::turnLikeCtrlR(*window);
        advance(1);
        kesu_test::expectUpright(*hud, *window);
    }
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

// A result shown on the key window, as the player's failure message is, with nobody registered for the
// turns: in every orientation of the interface its message reads upright, under the middle of the
// interface, also after the panel's later layout passes.
TEST_F(ProgressHUDTest, AResultOnTheKeyWindowReadsUprightInEachOrientation) {
    window->setRootViewController(platform::ViewController::create());
    platform::Device::currentDevice()->beginGeneratingDeviceOrientationNotifications();
    auto hud = RDProgressHUD::sharedRDProgressHUD();
    hud->layoutSubviews();  // the process's first pass is behind it
    auto root = std::dynamic_pointer_cast<platform::ViewController>(window->rootViewController());
    kesu_test::afterEachNumberOfTurns(
        *window, [&] { advance(1); },
        [&](int) {
            hud->showMsg("网络不可用", false);
            window->layoutIfNeeded();
            advance(0.1);
            EXPECT_EQ(hud->superview(), window);
            kesu_test::expectUpright(*hud, *window);
            const platform::Rect label =
                hud->messageLabel()->convertRectToView(hud->messageLabel()->bounds(), root->view().get());
            EXPECT_NEAR(label.center().x, root->view()->bounds().width() / 2, 1) << "across the interface";
            EXPECT_GT(label.center().y, root->view()->bounds().height() / 2) << "under its middle";
            advance(5);
        });
}

// The covered view takes no touches while the panel shows, the result included, and takes them again once
// the panel has faded out.
TEST_F(ProgressHUDTest, TheCoveredViewTakesNoTouchesUntilThePanelHasGone) {
    auto button = platform::Button::buttonWithType(platform::ButtonType::Custom);
    button->setFrame(Rect(0, 0, 400, 300));
    int taps = 0;
    button->addTarget(
        nullptr, [&](platform::Control&, platform::Event*) { ++taps; }, platform::ControlEventTouchUpInside);
    first->addSubview(button);
    auto hud = RDProgressHUD::sharedRDProgressHUD();
    hud->setDoneVisibleDuration(1.0);
    struct Step {
        const char* name;
        std::function<void()> show;
    } steps[] = {{"spinner", [&] { hud->showInView(first); }},
                 {"message", [&] { hud->showMsg("busy", first); }},
                 {"result", [&] { hud->showMsg("failed", first, false); }}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.show();
        advance(0.5);
        window->tap({200, 150});
        EXPECT_EQ(taps, 0);
    }
    ASSERT_TRUE(advanceUntil([&] { return hud->isHidden(); }, 10));
    window->tap({200, 150});
    EXPECT_EQ(taps, 1);
}

TEST_F(ProgressHUDTest, OneLineAlertsFromAnotherThreadShowOnTheMainThread) {
    std::thread worker([] { vexo::VXShowAlert("Disk full"); });
    worker.join();
    EXPECT_TRUE(platform::AlertView::visibleAlerts().empty()) << "shown by the main thread";
    ASSERT_TRUE(runUntil([] { return !platform::AlertView::visibleAlerts().empty(); }, 5.0));
    auto alert = platform::AlertView::visibleAlerts().back();
    EXPECT_EQ(alert->title(), vexo::VXText::localString("Alert"));
    EXPECT_EQ(alert->message(), "Disk full");
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), vexo::VXText::localString("OK"));
}

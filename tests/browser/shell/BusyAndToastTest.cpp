// Busy indicators and panels, the loading panel, the unread badge, and the toast queue on the virtual clock.
#include <gtest/gtest.h>

#include <cmath>

#include "browser/shell/utilities/BusyBee.h"
#include "browser/shell/utilities/BusyViewController.h"
#include "browser/shell/utilities/LoadingIndicator.h"
#include "browser/shell/utilities/UIWindowMessage.h"
#include "browser/shell/utilities/UpdateMessageCount.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "tests/platform/ui/controllers/UiFixture.h"
#include "tests/support/QuarterTurns.h"

using namespace browser;
using namespace platform;

namespace {

class BusyTest : public UiTest {};

size_t spinners(const View& v) {
    size_t n = 0;
    for (auto& s : v.subviews()) n += std::dynamic_pointer_cast<ActivityIndicatorView>(s) ? 1 : 0;
    return n;
}

TEST_F(BusyTest, BusyBeeIndicatorsTextsAndPanel) {
    auto host = View::create(Rect(0, 0, 400, 300));
    window->addSubview(host);
    BusyBee::showBusyBeeAtCenter(*host, 40);
    ASSERT_EQ(spinners(*host), 1u);
    EXPECT_EQ(host->subviews().back()->frame(), Rect(180, 130, 40, 40));
    EXPECT_EQ(BusyBee::BusyBeeAtCenter(*host, 40), Rect(180, 130, 40, 40));

    BusyBee::showBusyBeeWithBGViewAtCenter(*host, 37, std::string("Loading"));
    auto panel = host->viewWithTag(BusyBee::kBackgroundPanelTag);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->frame(), Rect(107, 57, 185, 185)) << "five times the size, whole points";
    EXPECT_DOUBLE_EQ(panel->alpha(), 0.7);
    auto text = std::dynamic_pointer_cast<Label>(panel->viewWithTag(BusyBee::kLabelTag));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "Loading");
    EXPECT_EQ(text->frame(), Rect(0, 50, 185, 185));
    EXPECT_EQ(spinners(*panel), 1u);

    BusyBee::removeBusyBeeWithBGView(*host);
    EXPECT_EQ(host->viewWithTag(BusyBee::kBackgroundPanelTag), nullptr);
    BusyBee::removeBusyBee(*host);
    EXPECT_EQ(spinners(*host), 0u);
}

TEST_F(BusyTest, RemovingIndicatorsKeepsTheHostsOtherObservers) {
    auto host = View::create(Rect(0, 0, 400, 300));
    window->addSubview(host);
    auto center = NotificationCenter::defaultCenter();
    int own = 0;
    center->addObserver(
        "SomethingElse", nullptr, [&](const Notification&) { ++own; }, host.get());
    const size_t before = center->observerCount();
    BusyBee::showBusyBee(*host, Rect(0, 0, 30, 30), ActivityIndicatorViewStyle::Gray, std::string("Wait"));
    EXPECT_EQ(center->observerCount(), before + 1) << "the text follows the orientation";
    auto text = host->viewWithTag(BusyBee::kLabelTag);
    Application::sharedApplication()->setStatusBarOrientation(InterfaceOrientation::LandscapeLeft);
    Device::currentDevice()->beginGeneratingDeviceOrientationNotifications();
    Device::currentDevice()->setOrientation(DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(host->transform(), ViewController::transformForOrientation(InterfaceOrientation::LandscapeLeft))
        << "the host carrying the text turns with the interface";

    BusyBee::removeBusyBee(*host);
    EXPECT_EQ(center->observerCount(), before);
    center->postNotificationName("SomethingElse");
    EXPECT_EQ(own, 1);
    BusyBee::removeBusyBee(*host);  // no indicators: nothing changes
    EXPECT_EQ(center->observerCount(), before);
}

TEST_F(BusyTest, BusyPanelLayoutAndHostLock) {
    auto host = View::create(Rect(0, 0, 600, 400));
    window->addSubview(host);
    auto busy = BusyViewController::create();
    busy->showOnView(host, Rect(0, 0, 600, 400), "Saving picture");
    Size l = busy->label()->frame().size, i = busy->indicatorView()->frame().size;
    EXPECT_EQ(i, (Size{50, 50}));
    double p = std::max(l.width, i.width) + 40, q = l.height + i.height + 20;
    Rect bg((600 - p) * 0.5, (400 - q) * 0.5, p, q);
    EXPECT_EQ(busy->bgView()->frame(), bg);
    EXPECT_EQ(busy->indicatorView()->frame().origin,
              (Point{std::ceil(bg.x() + (p - 50) * 0.5), std::ceil(bg.y() + 10)}));
    EXPECT_EQ(busy->label()->frame().origin, (Point{std::ceil(bg.x() + 20), std::ceil(bg.y() + 60)}));
    EXPECT_FALSE(host->isUserInteractionEnabled());
    EXPECT_TRUE(busy->indicatorView()->isAnimating());
    busy->hide();
    EXPECT_EQ(busy->busyView()->superview(), nullptr);
    EXPECT_TRUE(host->isUserInteractionEnabled());
    EXPECT_FALSE(busy->indicatorView()->isAnimating());
}

TEST_F(BusyTest, LoadingIndicatorTypes) {
    auto loading = LoadingIndicator::createWithCenter({384, 512});
    EXPECT_EQ(loading->frame(), Rect(315, 443, 138, 138));
    EXPECT_TRUE(loading->isHidden());
    EXPECT_EQ(loading->titleLabel()->text(), "加载中");
    loading->setHidden(false);
    EXPECT_TRUE(loading->activityIndicator()->isAnimating());
    loading->layoutIfNeeded();
    EXPECT_EQ(loading->activityIndicator()->center(), (Point{69, 59}));

    loading->setType(1);
    loading->setFrame(Rect(0, 0, 500, 500));
    loading->layoutIfNeeded();
    ASSERT_TRUE(loading->pictureView());
    // The reader's picture shows a page (headline, picture, lines), not an empty frame: a good part of its
    // inside is drawn darker than the page.
    auto picture = loading->pictureView()->image();
    ASSERT_TRUE(picture);
    int drawn = 0, looked = 0;
    for (int y = 16; y < picture->size().height - 16; y += 2)
        for (int x = 16; x < picture->size().width - 16; x += 2, ++looked)
            if (picture->pixelAt(x, y).alpha() > 0.5 && picture->pixelAt(x, y).red() < 0.9) ++drawn;
    EXPECT_GT(drawn, looked / 5) << drawn << " of " << looked << " points drawn";
    EXPECT_LE(picture->size().height, 2 * (330 - 389 / 2.0)) << "the picture ends above the loading text";
    EXPECT_EQ(loading->titleLabel()->frame(), Rect(120, 330, 500, 40));
    EXPECT_EQ(loading->activityIndicator()->center(), (Point{100, 350}));
    EXPECT_EQ(loading->titleLabel()->textAlignment(), TextAlignment::Left);

    loading->setType(2);
    EXPECT_EQ(loading->type(), 2);
    EXPECT_TRUE(loading->pictureView()) << "another type keeps the previous look";
    EXPECT_EQ(loading->titleLabel()->textAlignment(), TextAlignment::Left);
    loading->setType(0);
    EXPECT_FALSE(loading->pictureView());
    loading->setHidden(true);
    EXPECT_FALSE(loading->activityIndicator()->isAnimating());
}

struct CountDelegate : UpdateMessageCountDelegate {
    std::vector<long> counts;
    void updateMessageCount(const Value& count) override {
        counts.push_back(static_cast<long>(count.intValue()));
    }
};

TEST_F(BusyTest, UnreadBadgeCountAndNotification) {
    UpdateMessageCount::saveCurrentMessageCount(7);
    auto badge = UpdateMessageCount::create(Rect(0, 0, 30, 20));
    EXPECT_EQ(badge->updateMessageLabel()->text(), "7");
    auto delegate = std::make_shared<CountDelegate>();
    badge->setDelegate(delegate);
    UpdateMessageCount::postCount(3);
    NotificationCenter::defaultCenter()->postNotificationName(UpdateMessageCountNotification);  // no object
    EXPECT_EQ(delegate->counts, std::vector<long>{3});
    badge.reset();
    UpdateMessageCount::postCount(4);
    EXPECT_EQ(delegate->counts.size(), 1u);
}

class ToastTest : public UiTest {
protected:
    using Status = UIWindowMessageEntry::Status;
    int status(const UIWindowMessage::Entry& e) { return e->status; }
    // Moves the clock in small steps, so work scheduled by due work starts on time.
    void run(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 0.01) advance(std::min(0.01, seconds - t));
    }
};

TEST_F(ToastTest, PanelSizes) {
    const Font font = Font::systemFontOfSize(15);
    auto word = UIWindowMessage::showToastMessage(*window, "Saved");
    Size w = sizeWithFont("Saved", font);
    EXPECT_EQ(word->messageView->frame().size, (Size{w.width + 20, 80}));

    std::string line;
    while (sizeWithFont(line, font).width < 500) line += "wide ";
    auto wide = UIWindowMessage::showMessage(*window, line, 1.0);
    Size panel = wide->messageView->frame().size;
    EXPECT_LE(panel.width, 420);
    EXPECT_GT(panel.width, 300);
    EXPECT_DOUBLE_EQ(panel.height, std::max(80.0, 2 * font.lineHeight())) << "wrapped onto two lines";

    // A line between 100 and 400 points wide is not wrapped.
    std::string mid = "A message of a middling width";
    auto m = UIWindowMessage::showMessage(*window, mid, 1.0);
    auto label = m->messageView->viewWithTag(100);
    EXPECT_DOUBLE_EQ(label->frame().height(), font.lineHeight());

    // Mode 1 adds the tick above the text.
    auto tick = UIWindowMessage::showMessage(*window, "Done", 1, 1.0);
    ImageView* picture = nullptr;
    for (auto& s : tick->messageView->subviews())
        if (auto iv = std::dynamic_pointer_cast<ImageView>(s)) picture = iv.get();
    ASSERT_TRUE(picture);
    double content = font.lineHeight() + 32;
    EXPECT_DOUBLE_EQ(tick->messageView->frame().height(), 80);
    double gap = (80 - content) / 3;
    EXPECT_DOUBLE_EQ(picture->frame().y(), gap);
    EXPECT_DOUBLE_EQ(tick->messageView->viewWithTag(100)->frame().y(), 2 * gap + 32);
    // A text tall enough to fill the panel: the tick 10 points from the top, the text 10 points below it.
    auto tall = UIWindowMessage::showMessage(*window, "One\nTwo\nThree", 2, 1.0);
    auto tallLabel = tall->messageView->viewWithTag(100);
    const double textHeight = 3 * font.lineHeight();
    EXPECT_DOUBLE_EQ(tall->messageView->frame().height(), textHeight + 32 + 20);
    for (auto& s : tall->messageView->subviews()) {
        if (auto iv = std::dynamic_pointer_cast<ImageView>(s)) {
            EXPECT_DOUBLE_EQ(iv->frame().y(), 10);
        }
    }
    EXPECT_EQ(tallLabel->frame(), Rect(10, 32 + 20, tallLabel->frame().width(), textHeight));
    auto plain = UIWindowMessage::showMessage(*window, "No picture", 9, 1.0);
    EXPECT_EQ(plain->messageView->subviews().size(), 1u);
}

TEST_F(ToastTest, QueueTimingOnTheVirtualClock) {
    auto a = UIWindowMessage::showMessage(*window, "first", 1.0);
    auto b = UIWindowMessage::showMessage(*window, "second", 1.0);
    auto c = UIWindowMessage::showMessage(*window, "third", 1.0);
    EXPECT_EQ(status(a), Status::Queued);
    advance(0);
    EXPECT_EQ(status(a), Status::Appearing);
    EXPECT_EQ(a->messageView->superview(), window);
    EXPECT_NEAR(a->messageView->alpha(), 0.85, 1e-6);
    EXPECT_EQ(a->messageView->center(), window->bounds().center());
    run(0.35);
    EXPECT_EQ(status(a), Status::Shown);
    run(1.0);
    EXPECT_EQ(status(a), Status::Disappearing);
    EXPECT_EQ(status(b), Status::Queued);
    run(0.3);
    EXPECT_EQ(a->messageView->superview(), nullptr);
    EXPECT_EQ(status(b), Status::Appearing) << "each takes 0.3 + delay + 0.3";
    run(1.65);
    EXPECT_EQ(status(b), Status::Disappearing);
    EXPECT_EQ(status(c), Status::Appearing);
    run(1.7);
    EXPECT_EQ(UIWindowMessage::queuedCount(), 0u);
    EXPECT_EQ(UIWindowMessage::frameFollower(), nullptr) << "the queue goes when it empties";
}

TEST_F(ToastTest, Cancelling) {
    auto a = UIWindowMessage::showMessage(*window, "shown", 5.0);
    auto b = UIWindowMessage::showMessage(*window, "queued", 5.0);
    run(0.35);
    UIWindowMessage::cancelShowMessage(b);
    EXPECT_EQ(UIWindowMessage::queuedCount(), 1u);
    EXPECT_EQ(status(a), Status::Shown) << "the shown one is not affected";
    UIWindowMessage::cancelShowMessage(a);
    EXPECT_EQ(status(a), Status::Cancelled);
    run(0.31);
    EXPECT_EQ(a->messageView->superview(), nullptr) << "hidden now, not after its delay";
    EXPECT_EQ(UIWindowMessage::queuedCount(), 0u);
    UIWindowMessage::cancelShowMessage(a);  // no queue: nothing

    // Cancelled while appearing, and before its appearance started: each leaves once it is in.
    for (bool started : {true, false}) {
        auto e = UIWindowMessage::showMessage(*window, "brief", 5.0);
        if (started) run(0.1);
        UIWindowMessage::cancelShowMessage(e);
        run(started ? 0.15 : 0.25);
        EXPECT_EQ(status(e), Status::Cancelled) << started;
        EXPECT_EQ(e->messageView->superview(), window) << started;
        run(0.5);
        EXPECT_EQ(e->messageView->superview(), nullptr) << "gone without waiting for its delay; " << started;
    }
}

// With the keyboard up the message stands in the middle of the window's part the keyboard leaves free, on
// whichever side the keyboard comes in each orientation.
TEST_F(ToastTest, KeepsClearOfTheKeyboard) {
    struct Case {
        InterfaceOrientation orientation;
        Rect keyboard;
        Point centre;
    };
    const Case cases[] = {
        {InterfaceOrientation::Portrait, {0, 760, 768, 264}, {384, 380}},
        {InterfaceOrientation::PortraitUpsideDown, {0, 0, 768, 264}, {384, 644}},
        {InterfaceOrientation::LandscapeRight, {416, 0, 352, 1024}, {208, 512}},
        {InterfaceOrientation::LandscapeLeft, {0, 0, 352, 1024}, {560, 512}},
    };
    auto app = Application::sharedApplication();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.orientation));
        app->setStatusBarOrientation(c.orientation);
        auto e = UIWindowMessage::showMessage(*window, "above the keys", 5.0);
        run(0.31);
        app->showKeyboard();
        ASSERT_EQ(app->keyboardFrame(), c.keyboard);
        EXPECT_TRUE(UIWindowMessage::frameFollower()->keyboardShow());
        EXPECT_EQ(e->messageView->center(), c.centre);
        EXPECT_FALSE(e->messageView->frame().intersects(c.keyboard));
        app->hideKeyboard();
        EXPECT_FALSE(UIWindowMessage::frameFollower()->keyboardShow());
        UIWindowMessage::cancelShowMessage(e);
        run(0.7);
        ASSERT_EQ(UIWindowMessage::queuedCount(), 0u);
    }

    // A rotation turns the message with the interface, centred again without the keyboard.
    app->setStatusBarOrientation(InterfaceOrientation::Portrait);
    auto e = UIWindowMessage::showMessage(*window, "turning", 5.0);
    run(0.31);
    app->setStatusBarOrientation(InterfaceOrientation::LandscapeRight);
    Device::currentDevice()->beginGeneratingDeviceOrientationNotifications();
    Device::currentDevice()->setOrientation(DeviceOrientation::LandscapeRight);
    EXPECT_EQ(e->messageView->transform(), ViewController::transformForOrientation(InterfaceOrientation::LandscapeRight));
    EXPECT_EQ(e->messageView->center(), window->bounds().center());
}

// The window's messages and the busy panel's text lie straight on the window: after any number of Ctrl+R
// turns they read upright, turned as the interface is, both when shown after the turns and when a turn
// comes while they show.
TEST_F(ToastTest, MessagesAndTheBusyTextReadUprightAfterAnyNumberOfTurns) {
    window->setRootViewController(ViewController::create());
    Device::currentDevice()->beginGeneratingDeviceOrientationNotifications();
    auto busyText = [this] {
        return window->viewWithTag(BusyBee::kBackgroundPanelTag)->viewWithTag(BusyBee::kLabelTag);
    };
    kesu_test::afterEachNumberOfTurns(*window, [this] { run(1); }, [&](int) {
        auto e = UIWindowMessage::showMessage(*window, "Saved", 1.0);
        run(0.31);
        ASSERT_EQ(e->messageView->superview(), window);
        kesu_test::expectUpright(*e->messageView, *window);
        run(2);
        BusyBee::showBusyBeeWithBGViewAtCenter(*window, 40, std::string("Clearing"));
        kesu_test::expectUpright(*busyText(), *window);
        BusyBee::removeBusyBeeWithBGView(*window);
    });
    auto e = UIWindowMessage::showMessage(*window, "Saved", 10.0);
    run(0.31);
    BusyBee::showBusyBeeWithBGViewAtCenter(*window, 40, std::string("Clearing"));
    for (int turns = 1; turns <= 4; ++turns) {
        SCOPED_TRACE(std::to_string(turns) + " turns while shown");
        kesu_test::turnLikeCtrlR(*window);
        run(1);
        kesu_test::expectUpright(*e->messageView, *window);
        kesu_test::expectUpright(*busyText(), *window);
    }
}

}  // namespace

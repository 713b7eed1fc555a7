#include <sstream>

#include "platform/foundation/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/DesktopInput.h"
#include "platform/ui/DesktopWindow.h"
#include "platform/ui/Device.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"

using namespace platform;

namespace {

const char* phaseName(TouchPhase p) {
    switch (p) {
        case TouchPhase::Began:
            return "began";
        case TouchPhase::Moved:
            return "moved";
        case TouchPhase::Ended:
            return "ended";
        case TouchPhase::Cancelled:
            return "cancelled";
        default:
            return "stationary";
    }
}

// One pointer event of a case: p(ress), P (Ctrl+press), m(otion), r(elease), c(ancel).
struct PointerStep {
    char op;
    double x = 0, y = 0;
};

}  // namespace

// The pointer becomes touches: a click that wobbles within the slop stays a tap at its start, a drag
// moves once past the slop, Ctrl+drag moves two mirrored fingers, and stray events (motion or release with
// no press) touch nothing.
TEST(PointerTouchMapper, MapsPointerEventsToTouches) {
    struct Case {
        const char* name;
        std::vector<PointerStep> steps;
        const char* touches;
    } cases[] = {
        {"click within the slop",
         {{'p', 100, 100}, {'m', 102, 101}, {'r', 102, 101}},
         "0 began 100,100|0 ended 100,100|"},
        {"drag past the slop",
         {{'p', 100, 100}, {'m', 102, 100}, {'m', 110, 100}, {'m', 115, 100}, {'r', 120, 100}},
         "0 began 100,100|0 moved 110,100|0 moved 115,100|0 ended 120,100|"},
        {"ctrl drag pinches about the start",
         {{'P', 200, 200}, {'m', 220, 200}, {'r', 220, 200}},
         "0 began 260,200|1 began 140,200|0 moved 280,200|1 moved 120,200|0 ended 280,200|1 ended 120,200|"},
        {"stray events", {{'m', 5, 5}, {'r', 5, 5}, {'c'}}, ""},
        {"lost grab cancels", {{'p', 10, 10}, {'m', 30, 10}, {'c'}}, "0 began 10,10|0 moved 30,10|0 cancelled 10,10|"},
    };
    for (const auto& c : cases) {
        std::ostringstream got;
        PointerTouchMapper mapper([&](int id, TouchPhase phase, Point p) {
            got << id << ' ' << phaseName(phase) << ' ' << p.x << ',' << p.y << '|';
        });
        for (const auto& s : c.steps) {
            switch (s.op) {
                case 'p':
                case 'P':
                    mapper.press({s.x, s.y}, s.op == 'P');
                    break;
                case 'm':
                    mapper.motion({s.x, s.y});
                    break;
                case 'r':
                    mapper.release({s.x, s.y});
                    break;
                case 'c':
                    mapper.cancel();
                    break;
            }
        }
        EXPECT_EQ(got.str(), c.touches) << c.name;
        EXPECT_FALSE(mapper.isPressed()) << c.name;
    }
}

// Display-server stamps onto the process clock: the smallest lag seen is the clocks' offset, so a late
// event gets the time it happened; results never pass the handling time nor go back, and a long quiet
// spell (or a stamp clock that jumps) starts the estimate afresh.
TEST(InputEventClock, PutsEventStampsOnTheProcessClock) {
    struct Event {
        std::uint32_t stamp;
        double now;
        double expected;
    };
    struct Case {
        const char* name;
        std::vector<Event> events;
    } cases[] = {
        {"prompt events keep their spacing", {{5000, 100, 100}, {5020, 100.02, 100.02}, {5040, 100.041, 100.04}}},
        {"late and bunched events get the times they happened",
         {{5000, 100, 100}, {5020, 100.3, 100.02}, {5040, 100.3, 100.04}, {5060, 100.3, 100.06}}},
        {"a prompt event corrects an estimate made late",
         {{5000, 100.2, 100.2}, {5300, 100.3, 100.3}, {5320, 100.5, 100.32}}},
        {"stamps running ahead of the clock stop at now", {{5000, 100, 100}, {5100, 100.05, 100.05}}},
        {"an older event handed over late does not go back",
         {{5000, 100, 100}, {5040, 100.04, 100.04}, {5030, 100.05, 100.04}}},
        {"the stamp wraps", {{4294967290u, 100, 100}, {14, 100.02, 100.02}}},
        {"a quiet spell starts afresh", {{5000, 100, 100}, {25000, 130, 130}, {25020, 130.02, 130.02}}},
    };
    for (const auto& c : cases) {
        InputEventClock clock;
        for (size_t i = 0; i < c.events.size(); ++i) {
            const auto& e = c.events[i];
            EXPECT_NEAR(clock.timeOf(e.stamp, e.now), e.expected, 1e-9) << c.name << ", event " << i;
        }
    }
}

class DesktopInputTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        window = Window::create(Rect(0, 0, 768, 1024));
        window->makeKeyAndVisible();
    }
    // Runs `body(orientation, root)` for each orientation, with the interface's root view placed in the
    // window as that orientation shows it (turned against the screen), and takes the root away after.
    template <typename Body>
    void inEveryOrientation(Body body) {
        for (auto o : {InterfaceOrientation::Portrait, InterfaceOrientation::LandscapeLeft,
                       InterfaceOrientation::PortraitUpsideDown, InterfaceOrientation::LandscapeRight}) {
            SCOPED_TRACE(static_cast<int>(o));
            auto root = View::create(Rect(0, 0, screen.width, screen.height));
            window->addSubview(root);
            ViewController::placeRootView(*root, o);
            body(o, *root);
            root->removeFromSuperview();
        }
    }

    const Size screen{768, 1024};
    PointerTouchMapper mapper{[this](int id, TouchPhase phase, Point p) { window->injectTouch(id, phase, p); }};
    std::shared_ptr<Window> window;
};

// Through the window's touch delivery: a click presses a button, the wheel scrolls the scroll view under
// the pointer by one step at once, and Ctrl+drag outwards is a pinch that grows.
TEST_F(DesktopInputTest, PointerDrivesViewsThroughTheWindow) {
    auto button = Button::buttonWithType(ButtonType::RoundedRect);
    button->setFrame(Rect(10, 10, 100, 40));
    int pressed = 0;
    button->addTarget(this, [&](Control&, Event*) { ++pressed; }, ControlEventTouchUpInside);
    window->addSubview(button);
    auto scroll = ScrollView::create(Rect(0, 100, 768, 400));
    scroll->setContentSize(Size(768, 2000));
    window->addSubview(scroll);
    auto pinchView = View::create(Rect(0, 600, 768, 400));
    double scale = 0;
    auto pinch = PinchGestureRecognizer::create([&](GestureRecognizer& g) {
        scale = static_cast<PinchGestureRecognizer&>(g).scale();
    });
    pinchView->addGestureRecognizer(pinch);
    window->addSubview(pinchView);

    mapper.press({50, 30}, false);
    mapper.motion({51, 31});
    mapper.release({51, 31});
    EXPECT_EQ(pressed, 1);

    EXPECT_TRUE(scrollWheel(*window, {300, 300}, {0, 1}));
    EXPECT_EQ(scroll->contentOffset().y, kWheelStep);

    mapper.press({384, 800}, true);
    for (int x = 390; x <= 480; x += 10) {
        advance(0.02);
        mapper.motion({static_cast<double>(x), 800});
    }
    mapper.release({480, 800});
    EXPECT_GT(scale, 1.5);
}

// The pointer and the wheel on the window in each orientation (the window shows the screen turned so the
// interface stands upright; the interface's root view is turned against the screen): a drag up by 200
// window points moves a list 200 points on, each wheel step down moves it one step further and each step
// up one back, Shift+wheel moves a sideways strip instead, and a flick goes on in its own direction after
// the button is let go.
TEST_F(DesktopInputTest, DragWheelAndFlickFollowTheWindowInEveryOrientation) {
    inEveryOrientation([&](InterfaceOrientation o, View& root) {
        Size size = root.bounds().size;  // the interface as the window shows it
        auto list = ScrollView::create(Rect(0, 0, size.width, size.height / 2));
        list->setContentSize({size.width, 5000});
        auto strip = ScrollView::create(Rect(0, size.height / 2, size.width, size.height / 2));
        strip->setContentSize({5000, size.height / 2});
        root.addSubview(list);
        root.addSubview(strip);
        // A point of the window, given from the interface's top left corner (under the status bar along
        // the window's top), as the screen point the desktop window hands on.
        auto app = Application::sharedApplication();
        double bar = app->isStatusBarHidden() ? 0 : app->statusBarHeight();
        auto at = [&](double x, double y) { return screenPointForWindowPoint(o, {x, bar + y}, screen); };
        double x = size.width / 2, y = size.height / 4 + 100;

        // A drag up that rests before the button is let go.
        mapper.press(at(x, y), false);
        for (int i = 1; i <= 10; ++i) {
            advance(0.05);
            mapper.motion(at(x, y - 20.0 * i));
        }
        advance(0.5);
        mapper.release(at(x, y - 200));
        advance(2);
        EXPECT_NEAR(list->contentOffset().y, 200, 1);
        EXPECT_EQ(list->contentOffset().x, 0);

        for (int i = 1; i <= 5; ++i) {
            EXPECT_TRUE(scrollWheel(*window, at(x, y), screenWheelSteps(o, 0, 1, false)));
            EXPECT_NEAR(list->contentOffset().y, 200 + i * kWheelStep, 1e-9);
        }
        for (int i = 1; i <= 5; ++i) scrollWheel(*window, at(x, y), screenWheelSteps(o, 0, -1, false));
        EXPECT_NEAR(list->contentOffset().y, 200, 1e-9);
        // Shift turns the wheel sideways: the strip takes it, the list does not move.
        EXPECT_TRUE(scrollWheel(*window, at(x, size.height * 3 / 4), screenWheelSteps(o, 0, 1, true)));
        EXPECT_NEAR(strip->contentOffset().x, kWheelStep, 1e-9);
        EXPECT_EQ(strip->contentOffset().y, 0);
        // An up-down turn over the strip, which does not scroll that way, moves nothing.
        EXPECT_FALSE(scrollWheel(*window, at(x, size.height * 3 / 4), screenWheelSteps(o, 0, 1, false)));

        // A flick up: the list goes on after the button is let go, and further down the content.
        mapper.press(at(x, y), false);
        for (int i = 1; i <= 4; ++i) {
            advance(0.01);
            mapper.motion(at(x, y - 30.0 * i));
        }
        mapper.release(at(x, y - 120));
        double released = list->contentOffset().y;
        EXPECT_NEAR(released, 320, 1);
        advance(5);
        EXPECT_GT(list->contentOffset().y, released + 200);
    });
}

// Ctrl+drag pinches along the window's own left-to-right axis in every orientation: to the right by 120
// points spreads the fingers to three times their distance, to the left closes them by the same measure
// however far the pointer goes (they never pass each other and open again), and a wobble up or down on
// the way changes nothing.
TEST_F(DesktopInputTest, CtrlDragPinchesAlongTheWindowInEveryOrientation) {
    const double r = PointerTouchMapper::kPinchRadius;
    inEveryOrientation([&](InterfaceOrientation o, View& root) {
        double scale = 0;
        auto pinch = PinchGestureRecognizer::create(
            [&](GestureRecognizer& g) { scale = static_cast<PinchGestureRecognizer&>(g).scale(); });
        root.addGestureRecognizer(pinch);
        auto at = [&](double x, double y) { return screenPointForWindowPoint(o, {x, y}, screen); };
        Point axis = screenWheelSteps(o, 1, 0, false);
        Size size = desktopWindowSize(o, screen);
        double x = size.width / 2, y = size.height / 2;
        for (double travel : {120.0, -80.0, -120.0, -225.0}) {
            SCOPED_TRACE(travel);
            scale = 0;
            mapper.press(at(x, y), true, axis);
            for (int i = 1; i <= 10; ++i) {
                advance(0.02);
                mapper.motion(at(x + travel * i / 10, y + (i % 2 ? 6 : -3)));
            }
            mapper.release(at(x + travel, y));
            double expected = travel > 0 ? (r + travel) / r : r / (r - travel);
            EXPECT_NEAR(scale, expected, 0.01);
        }
    });
}

// A flick that a busy program handles late, its moves handed over in bunches, goes on as far as the same
// flick handled as it happens: touches carry the display server's stamps, not the time they were handled.
TEST_F(DesktopInputTest, AFlickHandledLateGoesAsFarAsOneHandledAtOnce) {
    auto list = ScrollView::create(Rect(0, 0, 768, 1024));
    list->setContentSize({768, 20000});
    window->addSubview(list);
    InputEventClock clock;
    double eventTime = 0;
    PointerTouchMapper stamped{
        [&](int id, TouchPhase phase, Point p) { window->injectTouch(id, phase, p, eventTime); }};
    // A press, five moves of 30 points 20 ms apart and the release with the last, stamped from START ms;
    // before handling event i the test lets LAG[i] seconds pass.
    auto flick = [&](std::uint32_t start, const std::vector<double>& lag) {
        list->setContentOffset({0, 0});
        for (int i = 0; i <= 6; ++i) {
            advance(lag[i]);
            eventTime = clock.timeOf(start + 20 * std::min(i, 5), Clock::now());
            Point at{300, 800.0 - 30 * std::min(i, 5)};
            if (i == 0)
                stamped.press(at, false);
            else if (i < 6)
                stamped.motion(at);
            else
                stamped.release(at);
        }
        advance(5);
        return list->contentOffset().y;
    };
    double prompt = flick(1000, {0.001, 0.02, 0.02, 0.02, 0.02, 0.02, 0.001});
    EXPECT_GT(prompt, 600);
    double late = flick(20000, {0.001, 0.25, 0.001, 0.001, 0.2, 0.001, 0.001});
    EXPECT_NEAR(late, prompt, prompt * 0.05);
}

// Keys into a text field being edited: typing, deleting, caret moves, the pasteboard commands and
// Return (which reaches the field's delegate).
TEST_F(DesktopInputTest, KeysEditTheFirstResponder) {
    struct ReturnDelegate : TextFieldDelegate {
        int returns = 0;
        bool textFieldShouldReturn(TextField&) override {
            ++returns;
            return true;
        }
    };
    auto text = [](const std::string& t) { return KeyPress{DesktopKey::Text, t, false, false}; };
    auto key = [](DesktopKey k) { return KeyPress{k, {}, false, false}; };
    auto ctrl = [](const std::string& t) { return KeyPress{DesktopKey::Text, t, true, false}; };
    struct Case {
        const char* name;
        std::vector<KeyPress> keys;
        const char* text;
        const char* pasteboard;  // nullptr: not checked
    } cases[] = {
        {"typing", {text("a"), text("b"), text("ç")}, "abç", nullptr},
        {"backspace", {text("abc"), key(DesktopKey::Backspace)}, "ab", nullptr},
        {"arrows move the caret", {text("abc"), key(DesktopKey::Left), key(DesktopKey::Left), text("X")}, "aXbc", nullptr},
        {"home and delete", {text("abc"), key(DesktopKey::Home), key(DesktopKey::Delete)}, "bc", nullptr},
        {"end after home", {text("ab"), key(DesktopKey::Home), key(DesktopKey::End), text("!")}, "ab!", nullptr},
        {"select all, copy, paste at the end",
         {text("abc"), ctrl("a"), ctrl("c"), key(DesktopKey::End), ctrl("v")},
         "abcabc",
         "abc"},
        {"cut", {text("abc"), ctrl("a"), ctrl("x")}, "", "abc"},
    };
    for (const auto& c : cases) {
        auto field = TextField::create(Rect(10, 10, 300, 31));
        window->addSubview(field);
        ASSERT_TRUE(field->becomeFirstResponder());
        for (const auto& k : c.keys) EXPECT_EQ(KeyRouter::route(*window, nullptr, k), KeyOutcome::Edited) << c.name;
        EXPECT_EQ(field->text(), c.text) << c.name;
        if (c.pasteboard) {
            EXPECT_EQ(Pasteboard::generalPasteboard()->string().value_or(""), c.pasteboard) << c.name;
        }
        field->resignFirstResponder();
        field->removeFromSuperview();
    }
    auto field = TextField::create(Rect(10, 10, 300, 31));
    auto delegate = std::make_shared<ReturnDelegate>();
    field->setDelegate(delegate);
    window->addSubview(field);
    field->becomeFirstResponder();
    KeyRouter::route(*window, nullptr, key(DesktopKey::Return));
    EXPECT_EQ(delegate->returns, 1);
    // A Ctrl key with no command types nothing.
    EXPECT_EQ(KeyRouter::route(*window, nullptr, ctrl("q")), KeyOutcome::Ignored);
    EXPECT_EQ(field->text(), "");
}

// With no text being edited, keys go to the page handler with the view last pressed; Ctrl+R turns the
// device a quarter turn each time; Escape sends the application home.
TEST_F(DesktopInputTest, KeysForPagesRotationAndHome) {
    auto pressed = View::create(Rect(0, 0, 10, 10));
    std::vector<std::string> pageKeys;
    KeyRouter::pageKeyHandler() = [&](View& v, const KeyPress& k) {
        EXPECT_EQ(&v, pressed.get());
        pageKeys.push_back(k.text);
        return true;
    };
    EXPECT_EQ(KeyRouter::route(*window, pressed, {DesktopKey::Text, "q", false, false}), KeyOutcome::Page);
    EXPECT_EQ(KeyRouter::route(*window, nullptr, {DesktopKey::Text, "w", false, false}), KeyOutcome::Ignored);
    EXPECT_EQ(pageKeys, std::vector<std::string>{"q"});
    KeyRouter::pageKeyHandler() = nullptr;

    auto device = Device::currentDevice();
    device->setOrientation(DeviceOrientation::Portrait);
    std::vector<DeviceOrientation> turns;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(KeyRouter::route(*window, nullptr, {DesktopKey::Text, "r", true, false}), KeyOutcome::Rotated);
        turns.push_back(device->orientation());
    }
    EXPECT_EQ(turns, (std::vector<DeviceOrientation>{DeviceOrientation::LandscapeLeft,
                                                     DeviceOrientation::PortraitUpsideDown,
                                                     DeviceOrientation::LandscapeRight, DeviceOrientation::Portrait}));

    auto app = Application::sharedApplication();
    app->becomeActive();
    EXPECT_EQ(KeyRouter::route(*window, nullptr, {DesktopKey::Escape, {}, false, false}), KeyOutcome::Home);
    EXPECT_EQ(app->applicationState(), ApplicationState::Background);
}

// GDK key values: characters (with their shift), Ctrl commands in lower case, the editing and arrow keys
// (keypad ones too), and keys with no meaning here.
TEST(DesktopKeys, KeyvalTable) {
    constexpr unsigned shift = 1u << 0, control = 1u << 2;
    struct Case {
        unsigned keyval, state;
        DesktopKey key;
        const char* text;
        bool ctrl;
    } cases[] = {
        {0x61, 0, DesktopKey::Text, "a", false},          // a
        {0x41, shift, DesktopKey::Text, "A", false},      // A
        {0x61, control, DesktopKey::Text, "a", true},     // Ctrl+a
        {0x52, control | shift, DesktopKey::Text, "r", true},  // Ctrl+Shift+R
        {0xe9, 0, DesktopKey::Text, "é", false},          // eacute
        {0x20ac, 0, DesktopKey::Text, "€", false},        // EuroSign
        {0x20, 0, DesktopKey::Text, " ", false},          // space
        {0xff08, 0, DesktopKey::Backspace, "", false},
        {0xffff, 0, DesktopKey::Delete, "", false},
        {0xff0d, 0, DesktopKey::Return, "", false},
        {0xff8d, 0, DesktopKey::Return, "", false},       // KP_Enter
        {0xff51, 0, DesktopKey::Left, "", false},
        {0xff53, 0, DesktopKey::Right, "", false},
        {0xff52, 0, DesktopKey::Up, "", false},
        {0xff54, 0, DesktopKey::Down, "", false},
        {0xff96, 0, DesktopKey::Left, "", false},         // KP_Left
        {0xff50, 0, DesktopKey::Home, "", false},
        {0xff57, 0, DesktopKey::End, "", false},
        {0xff55, 0, DesktopKey::PageUp, "", false},
        {0xff56, 0, DesktopKey::PageDown, "", false},
        {0xff9b, 0, DesktopKey::PageDown, "", false},     // KP_Page_Down
        {0xff1b, 0, DesktopKey::Escape, "", false},
        {0x1008ff26, 0, DesktopKey::Back, "", false},     // XF86Back
        {0xff09, 0, DesktopKey::Tab, "", false},
        {0x1008ff13, 0, DesktopKey::VolumeUp, "", false},   // XF86AudioRaiseVolume
        {0x1008ff11, 0, DesktopKey::VolumeDown, "", false}, // XF86AudioLowerVolume
        {0xffbe, 0, DesktopKey::Other, "", false},        // F1
        {0xffe3, control, DesktopKey::Other, "", true},   // Control_L alone
    };
    for (const auto& c : cases) {
        KeyPress k = keyPressFromKeyval(c.keyval, c.state);
        EXPECT_EQ(k.key, c.key) << std::hex << c.keyval;
        EXPECT_EQ(k.text, c.text) << std::hex << c.keyval;
        EXPECT_EQ(k.ctrl, c.ctrl) << std::hex << c.keyval;
    }
}

// The window shows the interface upright: a landscape interface lies the screen on its side, and a
// window point maps back onto the screen point drawn there (corners of a 768x1024 screen).
TEST(DesktopWindowTurn, WindowPointsMapOntoTheScreen) {
    Size screen{768, 1024};
    struct Case {
        InterfaceOrientation orientation;
        Size window;
        Point topLeft, bottomRight;  // the screen points under the window's corners
    } cases[] = {
        {InterfaceOrientation::Portrait, {768, 1024}, {0, 0}, {768, 1024}},
        {InterfaceOrientation::PortraitUpsideDown, {768, 1024}, {768, 1024}, {0, 0}},
        // The status bar runs along the screen's left edge: that edge is the window's top.
        {InterfaceOrientation::LandscapeRight, {1024, 768}, {0, 1024}, {768, 0}},
        {InterfaceOrientation::LandscapeLeft, {1024, 768}, {768, 0}, {0, 1024}},
    };
    for (const auto& c : cases) {
        Size w = desktopWindowSize(c.orientation, screen);
        EXPECT_EQ(w.width, c.window.width);
        EXPECT_EQ(w.height, c.window.height);
        Point tl = screenPointForWindowPoint(c.orientation, {0, 0}, screen);
        Point br = screenPointForWindowPoint(c.orientation, {w.width, w.height}, screen);
        EXPECT_EQ(tl.x, c.topLeft.x) << static_cast<int>(c.orientation);
        EXPECT_EQ(tl.y, c.topLeft.y) << static_cast<int>(c.orientation);
        EXPECT_EQ(br.x, c.bottomRight.x) << static_cast<int>(c.orientation);
        EXPECT_EQ(br.y, c.bottomRight.y) << static_cast<int>(c.orientation);
        // The status bar (the application frame's missing strip) lies along the window's top.
        Application::sharedApplication()->setStatusBarOrientation(c.orientation);
        Rect bar = Application::sharedApplication()->statusBarFrame();
        Point underTopMiddle = screenPointForWindowPoint(c.orientation, {w.width / 2, 5}, screen);
        EXPECT_TRUE(bar.containsPoint(underTopMiddle)) << static_cast<int>(c.orientation);
    }
    Application::sharedApplication()->setStatusBarOrientation(InterfaceOrientation::Portrait);
}

/*
 * Drives the shared application object through launch, background, URL, orientation and window
 * changes, and compares what its delegate and observers record. The later tests cover the touch
 * script parser and a full headless run, which takes command line options, launches a delegate,
 * plays a script and writes PNG files. Application, Screen, Device and the notification center are
 * reached as shared objects. Observers that capture a test's locals are therefore registered with
 * the fixture as owner and removed before the test ends.
 */
#include <fstream>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/HeadlessRunner.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"

using namespace platform;

namespace {

// Writes each callback as one line into a log that it does not own, so the log must outlive the
// delegate. It also holds the window it creates at launch, which window() returns.
struct LifecycleDelegate : ApplicationDelegate {
    std::vector<std::string>* log;
    std::shared_ptr<Window> window_;
    explicit LifecycleDelegate(std::vector<std::string>* l) : log(l) {}
    // Builds a white window the size of the main screen with a blue square from (100,100) to
    // (200,200). The headless test relies on both the square's place and the white around it.
    bool applicationDidFinishLaunchingWithOptions(Application&, const Value& options) override {
        log->push_back("launch " + options["url"].stringValue());
        window_ = Window::create(Screen::mainScreen()->bounds());
        window_->setBackgroundColor(Color::whiteColor());
        auto target = View::create(Rect(100, 100, 100, 100));
        target->setBackgroundColor(Color::blueColor());
        target->setTag(5);
        window_->addSubview(target);
        window_->makeKeyAndVisible();
        return true;
    }
    void applicationWillResignActive(Application&) override { log->push_back("resign"); }
    void applicationDidEnterBackground(Application&) override { log->push_back("background"); }
    void applicationWillEnterForeground(Application&) override { log->push_back("foreground"); }
    void applicationDidBecomeActive(Application&) override { log->push_back("active"); }
    bool applicationOpenURL(Application&, const std::string& url, const std::string& source,
                            const Value&) override {
        log->push_back("open " + url + " from " + source);
        return url.rfind("kesu:", 0) == 0;
    }
    std::shared_ptr<Window> window() const override { return window_; }
};

// Counts calls rather than fingers: two touches that end in one call add one.
struct Tapper : View {
    int taps = 0;
    void touchesEnded(const TouchSet&, Event*) override { ++taps; }
};

}  // namespace

class ApplicationTest : public KesuTest {};

TEST_F(ApplicationTest, LifeCycleCallsAndNotificationsInOrder) {
    std::vector<std::string> log;
    auto app = Application::sharedApplication();
    auto delegate = std::make_shared<LifecycleDelegate>(&log);
    app->setDelegate(delegate);
    // Both observers write to the same log as the delegate, so the order between callbacks and
    // notifications can be checked too.
    for (const char* n : {ApplicationDidBecomeActiveNotification, ApplicationDidEnterBackgroundNotification})
        NotificationCenter::defaultCenter()->addObserver(
            n, nullptr, [&](const Notification& x) { log.push_back(x.name); }, this);

    EXPECT_TRUE(app->launch(Value::dictionary({{"url", Value("kesu://x")}})));
    EXPECT_EQ(app->applicationState(), ApplicationState::Active);
    app->enterBackground();
    app->becomeActive();
    // Each delegate call comes before its notification. Going to the background first resigns the
    // active state, and becoming active again passes through "foreground" first.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "launch kesu://x", "active", "UIApplicationDidBecomeActiveNotification", "resign",
                       "background", "UIApplicationDidEnterBackgroundNotification", "foreground", "active",
                       "UIApplicationDidBecomeActiveNotification"}));
    EXPECT_EQ(app->keyWindow(), delegate->window());
    EXPECT_TRUE(app->deliverOpenURL("kesu:http://example.com", "other.app"));
    EXPECT_EQ(log.back(), "open kesu:http://example.com from other.app");
    // The handlers capture the local log by reference, so they must be gone before it is
    // destroyed.
    NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

TEST_F(ApplicationTest, RecordedServicesFlagsAndOrientation) {
    auto app = Application::sharedApplication();
    // The scheme is matched without regard to case.
    EXPECT_TRUE(app->canOpenURL("HTTP://example.com"));
    EXPECT_FALSE(app->canOpenURL("tel:0"));
    EXPECT_FALSE(app->openURL("itms://store"));
    EXPECT_TRUE(app->openURL("mailto:a@b.c"));
    EXPECT_EQ(app->openedURLs(), (std::vector<std::string>{"itms://store", "mailto:a@b.c"}));
    app->setApplicationIconBadgeNumber(3);
    app->setIdleTimerDisabled(true);
    app->setNetworkActivityIndicatorVisible(true);
    EXPECT_EQ(app->applicationIconBadgeNumber(), 3);
    EXPECT_TRUE(app->isIdleTimerDisabled());

    int expired = 0;
    auto task = app->beginBackgroundTask([&] { ++expired; });
    app->beginBackgroundTask([&] { ++expired; });
    // Ending the first task withdraws its expiry handler, so only the second one runs and the
    // count is 1.
    app->endBackgroundTask(task);
    app->expireBackgroundTasks();
    EXPECT_EQ(expired, 1);

    std::vector<int> seen;
    NotificationCenter::defaultCenter()->addObserver(
        ApplicationWillChangeStatusBarOrientationNotification, nullptr,
        [&](const Notification& n) {
            seen.push_back(n.userInfo[ApplicationStatusBarOrientationUserInfoKey].intValue());
        },
        this);
    app->setStatusBarOrientation(InterfaceOrientation::LandscapeLeft);
    // The notification carries the new orientation as an integer, which is 4 for LandscapeLeft.
    EXPECT_EQ(seen, (std::vector<int>{4}));
    // The frames stay in portrait coordinates: on the 768 by 1024 screen the bar becomes a strip
    // 20 wide at x = 748, over the full height. That leaves 748 for the application frame until
    // the bar is hidden.
    EXPECT_EQ(app->statusBarFrame(), Rect(748, 0, 20, 1024));
    EXPECT_EQ(Screen::mainScreen()->applicationFrame(), Rect(0, 0, 748, 1024));
    app->setStatusBarHidden(true);
    EXPECT_EQ(app->statusBarFrame(), Rect());
    EXPECT_EQ(Screen::mainScreen()->applicationFrame(), Rect(0, 0, 768, 1024));

    auto device = Device::currentDevice();
    EXPECT_EQ(device->userInterfaceIdiom(), UserInterfaceIdiom::Pad);
    EXPECT_EQ(device->machine(), "x86_64");
    int deviceChanges = 0;
    NotificationCenter::defaultCenter()->addObserver(
        DeviceOrientationDidChangeNotification, nullptr, [&](const Notification&) { ++deviceChanges; }, this);
    device->setOrientation(DeviceOrientation::FaceUp);
    // Setting the same orientation again posts nothing, so the count stays at 1.
    device->setOrientation(DeviceOrientation::FaceUp);
    EXPECT_EQ(deviceChanges, 1);
    NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

TEST_F(ApplicationTest, TouchScriptParsesAndReportsBadLines) {
    std::string error;
    auto script = parseTouchScript(
        "# demo\ntap 10 20\ndrag 0 0 100 50 4\nwait 0.5\n\ndown 1 2\nmove 3 4\nup 3 4\nawait 200 300 30\n", &error);
    ASSERT_TRUE(script) << error;
    // The comment and the blank line yield no command, so the indexes below count commands only:
    // tap is 0, drag 1, wait 2 and await 6.
    ASSERT_EQ(script->size(), 7u);
    EXPECT_EQ((*script)[6].kind, TouchCommand::Kind::Await);
    EXPECT_EQ((*script)[6].from, (Point{200, 300}));
    EXPECT_DOUBLE_EQ((*script)[6].seconds, 30);
    EXPECT_EQ((*script)[1].kind, TouchCommand::Kind::Drag);
    EXPECT_EQ((*script)[1].steps, 4);
    EXPECT_EQ((*script)[1].to, (Point{100, 50}));
    EXPECT_DOUBLE_EQ((*script)[2].seconds, 0.5);
    // "type" keeps the rest of its line as it stands, "#" and blanks included.
    script = parseTouchScript("type a.com/#x y\nreturn\n", &error);
    ASSERT_TRUE(script) << error;
    ASSERT_EQ(script->size(), 2u);
    EXPECT_EQ((*script)[0].kind, TouchCommand::Kind::Type);
    EXPECT_EQ((*script)[0].text, "a.com/#x y");
    EXPECT_EQ((*script)[1].kind, TouchCommand::Kind::Return);
    // The path contains a space, so the snapshot line has two words and the whole script is
    // refused. A trailing "#" comment is dropped for this command, unlike for "type".
    script = parseTouchScript("snapshot /tmp/after tap.png\nsnapshot s.png # the paused state\n", &error);
    ASSERT_FALSE(script) << "a file name is one word";
    script = parseTouchScript("snapshot s.png # the paused state\n", &error);
    ASSERT_TRUE(script) << error;
    EXPECT_EQ((*script)[0].kind, TouchCommand::Kind::Snapshot);
    EXPECT_EQ((*script)[0].text, "s.png");
    // Each text must fail with exactly this message. Line numbers start at 1, and the second entry
    // has a valid first line to show that the number follows the line at fault.
    struct Bad {
        const char* text;
        const char* error;
    } bad[] = {{"tap 1", "line 1: tap needs X Y"},
               {"tap 1 2\nswipe 1 2", "line 2: unknown command 'swipe'"},
               {"wait x", "line 1: 'x' is not a number"},
               {"wait -1", "line 1: wait needs SECONDS (0 to 3600)"},
               {"await 1 2", "line 1: await needs X Y SECONDS (0 to 3600)"},
               {"drag 0 0 1 1 0", "line 1: drag steps must be 1 to 1000"},
               {"type", "line 1: type needs TEXT"},
               {"return now", "line 1: return takes nothing"},
               {"snapshot", "line 1: snapshot needs FILE.png"}};
    for (const auto& b : bad) {
        EXPECT_FALSE(parseTouchScript(b.text, &error)) << b.text;
        EXPECT_EQ(error, b.error);
    }
}

TEST_F(ApplicationTest, HeadlessRunLaunchesRunsTheScriptAndWritesASnapshot) {
    std::vector<std::string> log;
    auto delegate = std::make_shared<LifecycleDelegate>(&log);
    std::string script = home() + "/touches.txt";
    const std::string between = home() + "/between.png";
    // The first tap hits the middle of the blue square and the last one lands outside it, so the
    // counter must end at 1. The snapshot between them is written by the script itself.
    std::ofstream(script) << "tap 150 150\nsnapshot " << between << "\ntap 10 10\n";
    HeadlessOptions options;
    // The options come both as "--name value" and as "--name=value". The two null slots, 7 and 9,
    // are filled in below once the paths in the home directory are known.
    const char* args[] = {"kesu-browser", "--screen", "400x300",       "--scale=2",
                          "--idiom",      "phone",    "--snapshot",    nullptr,
                          "--touches",    nullptr,    "--orientation", "landscape-left"};
    std::string snap = home() + "/shot.png";
    args[7] = snap.c_str();
    args[9] = script.c_str();
    int argc = 12;
    for (int i = 1; i < argc; ++i) {
        std::string error;
        // takeOption moves `i` on to the value it used, and the loop then steps to the next
        // option: "--screen" at 1 leaves 2, so "--scale=2" at 3 comes next. An option without a
        // separate value leaves `i` alone.
        ASSERT_TRUE(HeadlessRunner::takeOption(argc, const_cast<char**>(args), i, options, error)) << args[i];
        ASSERT_EQ(error, "");
    }
    options.runFor = 0;
    std::shared_ptr<Tapper> tapper;
    // The delegate's window gets a tap counter over its blue square once launched.
    struct CountingDelegate : LifecycleDelegate {
        // Points to the test's own pointer, which keeps the view alive so that its count can still
        // be read after the run.
        std::shared_ptr<Tapper>* out;
        CountingDelegate(std::vector<std::string>* l, std::shared_ptr<Tapper>* o)
            : LifecycleDelegate(l), out(o) {}
        bool applicationDidFinishLaunchingWithOptions(Application& a, const Value& v) override {
            // The base must run first because it creates window_. The counter is then added last,
            // over the square, and so receives the tap.
            LifecycleDelegate::applicationDidFinishLaunchingWithOptions(a, v);
            *out = View::make<Tapper>(Rect(100, 100, 100, 100));
            window_->addSubview(*out);
            return true;
        }
    };
    EXPECT_EQ(HeadlessRunner::run(options, std::make_shared<CountingDelegate>(&log, &tapper)), 0);
    ASSERT_TRUE(tapper);
    EXPECT_EQ(tapper->taps, 1);
    // The landscape orientation does not swap the sides given with "--screen".
    EXPECT_EQ(Screen::mainScreen()->bounds(), Rect(0, 0, 400, 300));
    EXPECT_EQ(Device::currentDevice()->userInterfaceIdiom(), UserInterfaceIdiom::Phone);
    EXPECT_EQ(Application::sharedApplication()->statusBarOrientation(), InterfaceOrientation::LandscapeLeft);
    EXPECT_TRUE(Image::imageWithContentsOfFile(between)) << "the script's own snapshot";
    auto shot = Image::imageWithContentsOfFile(snap);
    ASSERT_TRUE(shot);
    // 400 points at scale 2 make 800 pixels. Pixel (20,20) is then point (10,10), on the white
    // background outside the square.
    EXPECT_EQ(shot->pixelWidth(), 800);
    EXPECT_EQ(shot->pixelAt(20, 20).hexString(), "#FFFFFF");

    HeadlessOptions bad;
    const char* badArgs[] = {"x", "--scale", "3"};
    int i = 1;
    std::string error;
    // True means only that the option was recognized; a bad value is reported through `error`, so
    // a caller has to check both. An unknown argument such as "x" returns false.
    EXPECT_TRUE(HeadlessRunner::takeOption(3, const_cast<char**>(badArgs), i, bad, error));
    EXPECT_EQ(error, "--scale must be 1 or 2");
    i = 0;
    EXPECT_FALSE(HeadlessRunner::takeOption(3, const_cast<char**>(badArgs), i, bad, error));
    // The directory does not exist, so the snapshot cannot be written and the run returns 1.
    options.snapshotPath = home() + "/missing/dir/shot.png";
    EXPECT_EQ(HeadlessRunner::run(options, std::make_shared<LifecycleDelegate>(&log)), 1);
}

TEST_F(ApplicationTest, ShownWindowsStayAliveAndStackByLevelInTheScreenSnapshot) {
    auto app = Application::sharedApplication();
    auto main = Window::create(Rect(0, 0, 768, 1024));
    main->setBackgroundColor(Color::whiteColor());
    main->makeKeyAndVisible();
    std::weak_ptr<Window> overlayRef;
    {
        auto overlay = Window::create(Rect(0, 0, 100, 100));
        overlay->setWindowLevel(WindowLevelAlert);
        overlay->setBackgroundColor(Color::redColor());
        // Showing the window this way puts it on screen without making it key, so `main` stays the
        // key window.
        overlay->setHidden(false);
        overlayRef = overlay;
    }
    ASSERT_FALSE(overlayRef.expired());  // the application keeps the shown window
    EXPECT_EQ(app->keyWindow(), main);
    // The alert level puts the overlay last in the list, which is the front of the stack.
    EXPECT_EQ(app->windows().back(), overlayRef.lock());
    auto shot = app->screenSnapshot(1);
    // (50,50) lies inside the 100 by 100 overlay and (150,50) beside it, where the main window
    // shows.
    EXPECT_EQ(shot->pixelAt(50, 50).hexString(), "#FF0000");
    EXPECT_EQ(shot->pixelAt(150, 50).hexString(), "#FFFFFF");
    auto quarter = app->screenSnapshot(0.25);
    // 768 points at scale 0.25 give 192 pixels.
    EXPECT_EQ(quarter->pixelWidth(), 192);
    // Hiding makes the application let go of the window. The pointer from lock() lasts only for
    // this statement, so the window is destroyed at its end.
    overlayRef.lock()->setHidden(true);
    EXPECT_TRUE(overlayRef.expired());
    EXPECT_EQ(app->screenSnapshot(1)->pixelAt(50, 50).hexString(), "#FFFFFF");
}

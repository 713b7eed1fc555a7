/*
 * Drives the app's cellular rules against a recording engine. A test sets the simulated
 * reachability and the stored allow3GNetwork choice, lets the app run a policy step, then compares
 * the network calls the engine received with the expected ones. The fixture holds the fake engine,
 * the app and a cursor into the engine's call list, so a look returns just what is new. Other
 * tests answer the warning through the app, the alert or a tap and check the stored choice, the
 * notifications and the engine calls. The panel tests check its size, place and rotation on a
 * window.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/KesuTest.h"
#include "tests/support/QuarterTurns.h"
#include "tests/vexo/netmodule/RecordingEngine.h"
#include "vexo/app/GCDTimer.h"
#include "vexo/app/SHCheckboxAndLabelView.h"
#include "vexo/app/VX3GNetAlertView.h"
#include "vexo/app/VX3GNetworkAlertView.h"
#include "vexo/app/VXNetworkMonitor.h"
#include "vexo/app/VexoApp.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/foundation/VXPreferencesSetup.h"
#include "vexo/netmodule/VXDownloadModel.h"
#include "vexo/netmodule/VXP2PDownloadRecord.h"
#include "vexo/netmodule/VexoNet.h"
#include "vexo/uikit/VXPlatformDeviceEnvironment.h"

namespace {

using namespace vexo;
using platform::NetworkStatus;

class CellularPolicyTest : public KesuTest {
protected:
    // The fake is in place before the entry functions are installed and initialize runs, so the
    // start finds it. waitForStart then ends the start's work before the test body, which keeps
    // its engine calls from mixing with the test's own.
    void SetUp() override {
        KesuTest::SetUp();
        enginefake::g_fake = &fake;
        fake.engine = &engine;
        engine.answer = 0;
        VexoNet::setEngineEntry(&enginefake::fakeCreate, &enginefake::fakeRelease);
        VexoNet::initialize();
        VexoNet::sharedVexoNet()->waitForStart();
        platform::Reachability::setNetworkStatus(platform::ReachableViaWiFi);
    }
    // Background work ends first, then the app goes, then the engine is cleared and its entry
    // reset. g_fake is nulled last, after the base TearDown, so that anything still winding down
    // can reach the fake. Some tests call this and SetUp by hand in mid-test, so the pair has to
    // work repeatedly on one fixture object.
    void TearDown() override {
        VXDownloadModel::sharedVXDownloadModel()->waitForBackgroundWork();
        app.reset();
        VexoNet::sharedVexoNet()->clear();
        VexoNet::resetEngineEntry();
        platform::Reachability::setNetworkStatus(platform::ReachableViaWiFi);
        KesuTest::TearDown();
        enginefake::g_fake = nullptr;
    }
    // The value is stored before the notification goes out, so an observer that reads the
    // preference when told of the change finds the new one.
    void allow(bool allowed) {
        platform::UserDefaults::standardUserDefaults()->setBool(allowed, "allow3GNetwork");
        platform::NotificationCenter::defaultCenter()->postNotificationName(VXNoti_PreferencesDidChange);
    }
    // The network calls the engine received since the last look.
    std::vector<std::string> networkCalls() {
        std::lock_guard<std::mutex> guard(engine.mutex);
        std::vector<std::string> seen;
        // The cursor is a member, so the loop goes on where the last look stopped, and calls of
        // other kinds are used up too. With looked at 2 and a RunTask added as the third call, it
        // returns nothing and leaves looked at 3.
        for (; looked < engine.calls.size(); ++looked) {
            const std::string& call = engine.calls[looked];
            // rfind with position 0 can match only at the start, which makes it a prefix test. The
            // argument stays in the stored string, so "SetNetworkStatus 0" and "SetNetworkStatus
            // 1" remain distinct.
            if (call.rfind("SetNetworkStatus", 0) == 0 || call.rfind("ReInitNetwork", 0) == 0) seen.push_back(call);
        }
        return seen;
    }
    // Runs one policy step directly, so a test needs neither the timer nor launchBackgroudTask.
    // The app must exist.
    void step(NetworkStatus kind) {
        platform::Reachability::setNetworkStatus(kind);
        app->handle3GNet();
    }

    enginefake::FakeEntry fake;
    enginefake::RecordingEngine engine;
    // Built with the fixture object, before SetUp runs. TearDown releases it and SetUp makes no
    // new one, so a test that restarts the fixture by hand has to create the app again.
    std::shared_ptr<VexoApp> app = VexoApp::create();
    // Index of the first engine call not yet looked at. SetUp and TearDown reset neither this nor
    // the engine's list, so the two stay in step across a restart by hand.
    std::size_t looked = 0;
};

using Calls = std::vector<std::string>;

// A tablet with a cellular radio.
struct CellularPad : VXDeviceEnvironment {
    std::string carrierName() const override { return "Loopback Mobile"; }
};
constexpr NetworkStatus kNone = platform::NotReachable;
constexpr NetworkStatus kCell = platform::ReachableViaWWAN;
constexpr NetworkStatus kWiFi = platform::ReachableViaWiFi;

TEST_F(CellularPolicyTest, DecisionTable) {
    struct Case {
        const char* what;
        bool allowed;
        std::vector<NetworkStatus> kinds;  // the first is the first step
        // Entry i belongs to kinds[i], so both lists need the same length: the loop runs over
        // kinds and would read past the end of a shorter list. An empty entry means the step must
        // ask nothing of the engine.
        std::vector<Calls> calls;          // per step
    };
    // Order and repetition count, since whole lists are compared. From cellular to Wi-Fi, step 0
    // must give one stop and step 1 must give ReInitNetwork 1 before SetNetworkStatus 1. The row
    // with no network in between expects the same pair at step 2, so the policy has to remember
    // cellular across the step without a network.
    const Case cases[] = {
        {"first on cellular, not allowed: one stop, then none", false, {kCell, kCell},
         {{"SetNetworkStatus 0"}, {}}},
        {"first on cellular, allowed", true, {kCell}, {{}}},
        {"first on Wi-Fi or without network", false, {kWiFi}, {{}}},
        {"Wi-Fi to cellular, not allowed: the change and the pending stop", false, {kWiFi, kCell},
         {{}, {"SetNetworkStatus 0", "SetNetworkStatus 0"}}},
        {"Wi-Fi to cellular, allowed: networking stops all the same", true, {kWiFi, kCell},
         {{}, {"SetNetworkStatus 0"}}},
        {"cellular to Wi-Fi: forced re-initialisation, then run", false, {kCell, kWiFi},
         {{"SetNetworkStatus 0"}, {"ReInitNetwork 1", "SetNetworkStatus 1"}}},
        {"Wi-Fi, none, Wi-Fi: nothing", false, {kWiFi, kNone, kWiFi}, {{}, {}, {}}},
        {"cellular, none, Wi-Fi: counts as leaving cellular", true, {kCell, kNone, kWiFi},
         {{}, {}, {"ReInitNetwork 1", "SetNetworkStatus 1"}}},
        {"launch without network, then Wi-Fi", false, {kNone, kWiFi}, {{}, {"SetNetworkStatus 1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a fresh fixture, so no remembered network kind or pending stop leaks from
        // the row before. The first pass tears down what the framework set up, and the framework's
        // own TearDown closes the last row.
        TearDown();
        SetUp();
        app = VexoApp::create();
        allow(c.allowed);
        for (std::size_t i = 0; i < c.kinds.size(); ++i) {
            step(c.kinds[i]);
            EXPECT_EQ(networkCalls(), c.calls[i]) << "step " << i;
        }
    }
}

TEST_F(CellularPolicyTest, StopIsAskedEveryThreeSecondsUntilTheEngineAccepts) {
    allow(false);
    platform::Reachability::setNetworkStatus(kCell);
    // Any stop is now refused, which keeps it pending and makes the policy ask again at the next
    // firing.
    engine.answer = -1;
    // Set before launchBackgroudTask, which makes no timer for a device without a cellular radio.
    VXDeviceEnvironment::setCurrent(std::make_shared<CellularPad>());
    ASSERT_TRUE(app->launchBackgroudTask());
    ASSERT_TRUE(app->gcdTimer());
    EXPECT_EQ(app->gcdTimer()->name(), "3GNetwork");
    // The first firing comes a full interval after the launch: nothing at 2.9 seconds, one stop at
    // 3 and another at 6 because the first was refused. The answer turns to 0 before the firing at
    // 9, so that stop is accepted, and the firings at 12 and 15 ask nothing.
    advance(2.9);
    EXPECT_EQ(networkCalls(), Calls{});
    advance(0.1);
    EXPECT_EQ(networkCalls(), Calls{"SetNetworkStatus 0"});
    advance(3);
    EXPECT_EQ(networkCalls(), Calls{"SetNetworkStatus 0"});
    engine.answer = 0;
    advance(3);
    EXPECT_EQ(networkCalls(), Calls{"SetNetworkStatus 0"});
    advance(3);
    advance(3);
    EXPECT_EQ(networkCalls(), Calls{});
    // A reachability change also runs a step: Wi-Fi runs networking again.
    platform::Reachability::setNetworkStatus(kWiFi);
    // Runs what is already queued without moving the clock. The next timer firing is three seconds
    // off, so the calls below come from the reachability change.
    advance(0);
    EXPECT_EQ(networkCalls(), (Calls{"ReInitNetwork 1", "SetNetworkStatus 1"}));
}

TEST_F(CellularPolicyTest, WarningPanelIsMadeUnlessHiddenAndAnsweringItStoresTheChoice) {
    // The hide flag is saved before the step, because the step is where the panel would be made.
    VXPreferencesSetup hidden;
    hidden.setHide3GNetworkAlert(platform::Value(true));
    hidden.save();
    step(kCell);
    EXPECT_FALSE(app->alertView());

    // The restart drops the saved hide flag and the remembered network kind, so the next cellular
    // step counts as a first one and makes the panel.
    TearDown();
    SetUp();
    app = VexoApp::create();
    allow(false);
    step(kCell);
    auto panel = app->alertView();
    ASSERT_TRUE(panel);
    const platform::Rect frame = panel->frame();
    EXPECT_EQ(frame.width(), 285);
    EXPECT_EQ(frame.height(), 220);
    // Uses up the stop that the step asked for, so the check after the answer sees the answer's
    // calls alone.
    networkCalls();

    std::vector<std::string> posted;
    auto center = platform::NotificationCenter::defaultCenter();
    // The observers write to the local list above, so they must be removed before it goes out of
    // scope; the tokens are kept for that.
    std::vector<platform::NotificationCenter::Token> tokens;
    for (const char* name : {VXNoti_PreferencesDidChange, VXNoti_HideFileExtension, VXNoti_Allow3GNetworkDidChange})
        tokens.push_back(center->addObserver(name, nullptr, [&posted, name](const platform::Notification&) {
            posted.push_back(name);
        }));
    panel->btnCheckClicked();  // "do not show again"
    EXPECT_TRUE(panel->isChecked());
    // The answer reads the panel's check box, so the click has to come first for the hide flag to
    // be stored as true.
    app->use3GNet();
    EXPECT_TRUE(platform::UserDefaults::standardUserDefaults()->boolForKey("allow3GNetwork"));
    EXPECT_TRUE(VXPreferencesSetup().hide3GNetworkAlert().boolValue());
    EXPECT_EQ(networkCalls(), Calls{"SetNetworkStatus 1"});
    // The settings' own save posts the first name too.
    ASSERT_GE(posted.size(), 3u);
    // Only the last three names are compared, because saving the settings may post earlier ones.
    // With four posts the first is ignored; the size check above keeps end() - 3 inside the list.
    EXPECT_EQ(std::vector<std::string>(posted.end() - 3, posted.end()),
              (std::vector<std::string>{VXNoti_PreferencesDidChange, VXNoti_HideFileExtension,
                                        VXNoti_Allow3GNetworkDidChange}));
    for (auto token : tokens) center->removeObserver(token);
}

TEST_F(CellularPolicyTest, AnsweringWithoutAPanelStoresShowTheWarningAgain) {
    VXPreferencesSetup hidden;
    hidden.setHide3GNetworkAlert(platform::Value(true));
    hidden.save();
    // No step has run, so there is no panel whose box could be read. The answer then counts as
    // unchecked and writes false over the true saved above.
    app->noUse3GNet();
    EXPECT_FALSE(VXPreferencesSetup().hide3GNetworkAlert().boolValue());
    EXPECT_FALSE(platform::UserDefaults::standardUserDefaults()->boolForKey("allow3GNetwork"));
    EXPECT_EQ(networkCalls(), Calls{});  // no monitor yet: the kind is unknown
}

// The two-button alert's answer applies at once whatever the network kind; it is written to the file with
// the other settings when the program leaves, not by a save of its own.
// The answer to the warning on a cellular connection runs or stops networking, and an allowing answer also
// resumes the downloads that were running; on Wi-Fi the answer is only stored.
TEST_F(CellularPolicyTest, AnAllowingAnswerOnCellularResumesTheRunningDownloads) {
    const std::string hash(40, 'A');
    auto model = VXDownloadModel::sharedVXDownloadModel();
    auto record = VXP2PDownloadRecord::downloadRecordWithHash(hash);
    record->setFullPath(home() + "/clip.mp4");
    model->addRecord(record);
    // The record has to be downloading before the cases run, since an allowing answer resumes just
    // the downloads that were running.
    model->startDownload(record, false);
    ASSERT_EQ(record->status(), kDownloadStatusDownloading);
    struct Case {
        const char* what;
        NetworkStatus kind;
        bool allowed;
        Calls calls;
    };
    // The rows share one app and one record, unlike the decision table. In the first row the order
    // matters: networking must run before the task is started again.
    const Case cases[] = {
        {"allowed on cellular", kCell, true, {"SetNetworkStatus 1", "RunTask " + hash + " 0"}},
        {"refused on cellular", kCell, false, {"SetNetworkStatus 0"}},
        {"allowed on Wi-Fi", kWiFi, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        step(c.kind);
        std::size_t from;
        {
            // The start index is taken after the step, which leaves the step's own calls out. The
            // block releases the mutex before the answer is given, because the answer makes the
            // engine add to the list this mutex guards.
            std::lock_guard<std::mutex> guard(engine.mutex);
            from = engine.calls.size();
        }
        app->set3GNetworkAllowed(c.allowed);
        Calls seen;
        std::lock_guard<std::mutex> guard(engine.mutex);
        for (std::size_t i = from; i < engine.calls.size(); ++i)
            if (engine.calls[i].rfind("SetNetworkStatus", 0) == 0 || engine.calls[i].rfind("RunTask", 0) == 0)
                seen.push_back(engine.calls[i]);
        EXPECT_EQ(seen, c.calls);
    }
}

TEST_F(CellularPolicyTest, AlertAnswerRunsOrStopsNetworkingAndIsSavedWithTheSettings) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // Writes out whatever is pending, so that the later look at the file shows the effect of the
    // answer alone.
    ASSERT_TRUE(defaults->synchronize());
    std::vector<std::string> posted;
    auto token = platform::NotificationCenter::defaultCenter()->addObserver(
        VXNoti_Allow3GNetworkDidChange, nullptr,
        [&posted](const platform::Notification& n) { posted.push_back(n.name); });
    // Button 1 allows and button 0 refuses. No step has run, so the app knows no network kind, and
    // the engine is still told at once.
    app->alertViewClickedButtonAtIndex(1);
    EXPECT_TRUE(defaults->boolForKey("allow3GNetwork"));
    EXPECT_EQ(networkCalls(), Calls{"SetNetworkStatus 1"});
    EXPECT_EQ(posted.size(), 1u);
    // A second object on the same path reads the file and not the shared object's memory. Null
    // here means the answer has not been written yet.
    EXPECT_TRUE(platform::UserDefaults(defaults->path()).objectForKey("allow3GNetwork").isNull());
    ASSERT_TRUE(defaults->synchronize());  // what leaving the program does
    EXPECT_TRUE(platform::UserDefaults(defaults->path()).boolForKey("allow3GNetwork"));

    app->alertViewClickedButtonAtIndex(0);
    EXPECT_FALSE(defaults->boolForKey("allow3GNetwork"));
    EXPECT_EQ(networkCalls(), Calls{"SetNetworkStatus 0"});
    platform::NotificationCenter::defaultCenter()->removeObserver(token);
}

TEST_F(CellularPolicyTest, AlertStyleWarningStoresItsCheckBoxShowMode) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // Starts from the checked value, so the 1 found after the alert is made proves that making it
    // resets the mode.
    defaults->setInteger(2, "CheckBoxShowMode");
    auto alert = VX3GNetworkAlertView::initWithTitle("title", std::string("message"), {});
    EXPECT_EQ(defaults->integerForKey("CheckBoxShowMode"), 1);  // even after "do not show again"
    EXPECT_EQ(alert->message(), "message\n");
    EXPECT_EQ(alert->numberOfButtons(), 2);
    // The box starts unchecked, and each click flips it: the first stores 2, the second stores 1
    // again.
    alert->checkbox()->btnClicked();
    EXPECT_EQ(defaults->integerForKey("CheckBoxShowMode"), 2);
    alert->checkbox()->btnClicked();
    EXPECT_EQ(defaults->integerForKey("CheckBoxShowMode"), 1);
    EXPECT_EQ(VX3GNetworkAlertView::initWithTitle("t", {})->message(), "\n");

    // A touch on the check box's label highlights the box and is logged.
    auto window = platform::Window::create(platform::Screen::mainScreen()->bounds());
    window->makeKeyAndVisible();
    auto box = SHCheckboxAndLabelView::initWithLabelTitle("label", {});
    // The view covers x 100 to 360 and y 100 to 130, so the tap at (200, 110) falls inside it, 100
    // to the right of its left edge.
    box->setFrame(platform::Rect(100, 100, 260, 30));
    window->addSubview(box);
    platform::log::Capture log;
    EXPECT_FALSE(box->btnCheckBox()->isHighlighted());
    window->tap(platform::Point{200, 110});
    advance(0);
    EXPECT_TRUE(box->btnCheckBox()->isHighlighted());
    EXPECT_TRUE(log.contains("Touched"));

    EXPECT_EQ(VXNetworkMonitor::sharedVXNetworkMonitor(), VXNetworkMonitor::sharedVXNetworkMonitor());
    EXPECT_TRUE(VXNetworkMonitor::sharedVXNetworkMonitor()->reachablility());
}

// The panel turns with the status bar: inside an animation when asked to animate, at once otherwise.
TEST_F(CellularPolicyTest, PanelTurnsWithTheStatusBarAnimatedWhenAsked) {
    struct Landscape : VXDeviceEnvironment {
        int statusBarOrientation() const override { return 3; }
    };
    VXDeviceEnvironment::setCurrent(std::make_shared<Landscape>());
    auto window = platform::Window::create(platform::Screen::mainScreen()->bounds());
    window->makeKeyAndVisible();
    // Each pass makes its own panel, so a transform left by the first pass can't satisfy the check
    // in the second.
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated);
        auto panel = VX3GNetAlertView::create(platform::Rect(0, 0, 285, 220));
        window->addSubview(panel);
        panel->setTransformForCurrentOrientation(animated);
        EXPECT_NE(panel->transform(), platform::AffineTransform::identity());
        // The flag itself is the expected value: false must leave no animation running, true must
        // leave one that a second's advance finishes.
        EXPECT_EQ(platform::ViewAnimation::isAnimatingWithoutInteraction(panel.get()), animated);
        advance(1);
        EXPECT_FALSE(platform::ViewAnimation::isAnimatingWithoutInteraction(panel.get()));
    }
}

// The panel lies straight on the window: after any number of Ctrl+R turns it reads upright, turned as the
// interface is, both when shown after the turns and when a turn comes while it shows.
TEST_F(CellularPolicyTest, PanelReadsUprightAfterAnyNumberOfTurns) {
    VXPlatformDeviceEnvironment::install();
    auto window = platform::Window::create(platform::Screen::mainScreen()->bounds());
    window->setRootViewController(platform::ViewController::create());
    window->makeKeyAndVisible();
    platform::Device::currentDevice()->beginGeneratingDeviceOrientationNotifications();
    // This panel stays up through all the turns, while a fresh one is made for each count, so both
    // ways of reaching an orientation are checked.
    auto showing = VX3GNetAlertView::create(platform::Rect(0, 0, 285, 220));
    showing->show();
    kesu_test::afterEachNumberOfTurns(
        *window, [this] { advance(1); },
        [&](int) {
            auto fresh = VX3GNetAlertView::create(platform::Rect(0, 0, 285, 220));
            fresh->show();
            {
                SCOPED_TRACE("shown after the turns");
                kesu_test::expectUpright(*fresh, *window);
            }
            // The fresh panel is taken down before the lasting one is checked, so panels don't
            // pile up on the window.
            fresh->hide();
            SCOPED_TRACE("shown while turning");
            kesu_test::expectUpright(*showing, *window);
        });
    showing->hide();
}

TEST_F(CellularPolicyTest, PanelShowsCentredOnTheKeyWindowAndATapOnAllowRunsNetworking) {
    auto window = platform::Window::create(platform::Screen::mainScreen()->bounds());
    window->setRootViewController(platform::ViewController::create());
    // The window must be key before the step, because the panel is put on the key window.
    window->makeKeyAndVisible();
    advance(1);
    allow(false);
    step(kCell);
    auto panel = app->alertView();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->superview(), window);
    const platform::Rect screen = window->bounds();
    const platform::Rect frame = panel->frame();
    // The tolerance leaves room for rounding. A panel 285 wide centred in a width of 1000 would
    // start at 357.5; moved to 357, its middle is off by 0.5.
    EXPECT_NEAR(frame.midX(), screen.width() / 2, 1.5);
    EXPECT_NEAR(frame.midY(), screen.height() / 2, 1.5);
    const std::string png = home() + "/panel.png";
    ASSERT_TRUE(window->writeSnapshotPNG(png));
    auto picture = platform::Image::imageWithContentsOfFile(png);
    ASSERT_TRUE(picture);
    // The panel's background covers the middle of the screen and not its corner.
    const auto middle = picture->pixelAt(static_cast<int>(screen.width() / 2), static_cast<int>(frame.y() + 60));
    // The two samples must differ: the other lies 60 below the panel's top edge, well within its
    // height of 220, and this one sits near the window's lower left corner, outside the panel.
    const auto corner = picture->pixelAt(5, static_cast<int>(screen.height()) - 5);
    EXPECT_NE(middle, corner);
    networkCalls();

    // The tap takes window coordinates, so the button's bounds are converted from its own space
    // first.
    const platform::Rect button = panel->useButton()->convertRectToView(panel->useButton()->bounds(), window.get());
    window->tap(platform::Point{button.midX(), button.midY()});
    advance(0);
    EXPECT_TRUE(platform::UserDefaults::standardUserDefaults()->boolForKey("allow3GNetwork"));
    EXPECT_EQ(networkCalls(), Calls{"SetNetworkStatus 1"});
    EXPECT_FALSE(panel->superview());
}

}  // namespace

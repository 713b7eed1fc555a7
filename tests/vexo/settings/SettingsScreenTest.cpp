// The settings screen on the virtual tablet and phone: the maximum-downloads value its readers get, the
// fast-forward step through the pushed picker, switch rows and the cellular permission applied off the main
// thread, the choice alerts, clearing the cache, and the screens its rows open.
#include <algorithm>
#include <atomic>

#include "platform/foundation/HTTPCookie.h"
#include "platform/foundation/HTTPCookieStorage.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ChoiceAlertView.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "tests/vexo/netmodule/RecordingEngine.h"
#include "tests/vexo/settings/SettingsFixture.h"
#include "vexo/foundation/VXBundle.h"
#include "vexo/foundation/VXText.h"
#include "vexo/multiscreen/NScreenSearchViewController.h"
#include "vexo/netmodule/VXDownloadModel.h"
#include "vexo/netmodule/VXNetDownloadRecord.h"
#include "vexo/netmodule/VexoNet.h"
#include "vexo/settings/VXAboutViewController_Marlo.h"
#include "vexo/settings/VXSetupViewController.h"

using namespace vexo;
using platform::IndexPath;

namespace {
// Drives a live settings controller through its table delegate methods and checks what reaches the
// user defaults, the notification centre, the navigation stack and a recording engine. The fixture
// puts the fake engine's entry points in place before open() builds the controller, and rows are
// found by item string instead of position, so a reordered table leaves the tests valid. Pushes,
// pops and some alerts take time, so tests call advance or runUntil before looking at the result.
// TearDown closes alerts and screens first, then waits for the engine's start before taking the
// fake away.
platform::Value stored(const char* key) { return platform::UserDefaults::standardUserDefaults()->objectForKey(key); }
}  // namespace

// The fake entry and its engine are members, so they outlive everything TearDown does and the
// global pointer never refers to a destroyed object.
class SetupScreenTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // The fake is filled in before its entry points are handed to VexoNet, so an engine start
        // that follows finds the recording engine ready.
        enginefake::g_fake = &fake;
        fake.engine = &engine;
        VexoNet::setEngineEntry(&enginefake::fakeCreate, &enginefake::fakeRelease);
    }
    void TearDown() override {
        // Alerts left open by a test that stopped early are dismissed too, with -1 in place of a
        // button index, so they do not turn up as topAlert() later.
        for (auto& alert : platform::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(-1, false);
        screen.reset();
        navigation.reset();
        // The start has to be over before clear(), otherwise it could still be running while the
        // entry points are put back.
        VexoNet::sharedVexoNet()->waitForStart();
        VexoNet::sharedVexoNet()->clear();
        VexoNet::resetEngineEntry();
        SettingsTest::TearDown();
        // Reset last, so that whatever the base class tears down can still reach the fake.
        enginefake::g_fake = nullptr;
    }
    // Compares the whole recorded string, argument included. The lock is needed because calls can
    // be recorded on another thread while the test reads the list.
    bool engineHeard(const std::string& call) {
        std::lock_guard<std::mutex> guard(engine.mutex);
        return std::find(engine.calls.begin(), engine.calls.end(), call) != engine.calls.end();
    }
    // Kept out of SetUp so that a test can choose the device, the defaults and the network status
    // before the controller is created.
    void open() {
        screen = VXSetupViewController::create();
        navigation = showInNavigation(screen);
    }
    platform::TableView& table() { return *screen->tableView(); }
    // Searches section by section and returns the first match. An empty result means that the data
    // source does not offer the row, which tests use to check that a row is absent.
    std::optional<IndexPath> indexOf(const std::string& item) {
        auto& data = screen->dataSrc();
        for (std::size_t s = 0; s < data.sectionCount(); ++s)
            for (std::size_t r = 0; r < data.numberOfRowsInSection(s); ++r)
                if (data.itemStringAtIndexPath(s, r) == item) return IndexPath{long(s), long(r)};
        return std::nullopt;
    }
    // Asks the controller for the cell, not the table view, so the row need not be scrolled into
    // sight. Returns null when the item has no row.
    std::shared_ptr<platform::TableViewCell> cellOf(const std::string& item) {
        auto ip = indexOf(item);
        return ip ? screen->tableViewCellForRowAtIndexPath(table(), *ip) : nullptr;
    }
    // A failed ASSERT leaves only this helper; the calling test carries on with its next
    // statement.
    void tap(const std::string& item) {
        auto ip = indexOf(item);
        ASSERT_TRUE(ip) << item;
        screen->tableViewDidSelectRowAtIndexPath(table(), *ip);
    }
    // Null has two meanings here: the item has no row, or its accessory view is not a switch.
    std::shared_ptr<platform::Switch> switchOf(const std::string& item) {
        auto cell = cellOf(item);
        return cell ? std::dynamic_pointer_cast<platform::Switch>(cell->accessoryView()) : nullptr;
    }
    std::shared_ptr<platform::AlertView> topAlert() {
        auto alerts = platform::AlertView::visibleAlerts();
        return alerts.empty() ? nullptr : alerts.back();
    }
    // Sets the state before sending the event, because the action stores the value the switch has
    // at that moment.
    void flip(const std::shared_ptr<platform::Switch>& toggle, bool on) {
        toggle->setOn(on);
        toggle->sendActionsForControlEvents(platform::ControlEventValueChanged);
    }

    std::shared_ptr<VXSetupViewController> screen;
    std::shared_ptr<platform::NavigationController> navigation;
    enginefake::FakeEntry fake;
    enginefake::RecordingEngine engine;
};

// The loop has to come before the choice list. It changes the default between calls and gets a
// fresh answer each time, so reading alone does not fill the cache; picking a number does, and
// from then on the default is ignored.
TEST_F(SetupScreenTest, MaximumDownloadsReadsTheCacheThenTheStoredValueThenTwo) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    struct Case {
        platform::Value value;
        int expected;
    };
    // A missing value, 0 and -1 all fall back to 2, while 4 is returned as it is.
    const Case cases[] = {{platform::Value(), 2}, {platform::Value(0), 2}, {platform::Value(-1), 2}, {platform::Value(4), 4}};
    for (const Case& c : cases) {
        if (c.value.isNull())
            defaults->removeObjectForKey("maxDownloadNum");
        else
            defaults->setObject(c.value, "maxDownloadNum");
        EXPECT_EQ(VXSetupViewController::getMaxDownloadNum(), c.expected) << c.value.stringValue();
    }
    // The choice list: the third row saves 3 and tells the download model the number.
    std::vector<int> posted;
    auto token = platform::NotificationCenter::defaultCenter()->addObserver(
        "ChangedMaxDownloadNun", nullptr, [&](const platform::Notification& n) {
            // A payload that is not an int is skipped, so a notification of the wrong type shows
            // up as an empty list below.
            if (auto number = n.objectAs<int>()) posted.push_back(*number);
        });
    open();
    tap("MaxDownloadNum");
    auto choices = std::dynamic_pointer_cast<platform::ChoiceAlertView>(topAlert());
    ASSERT_TRUE(choices);
    EXPECT_EQ(choices->tableView()->numberOfRowsInSection(0), 5);
    EXPECT_EQ(choices->title(), VXLocalizedString("MaxDownloadNum"));
    // Rows count from zero, so row 2 stands for 3 downloads. Comparing the whole list also proves
    // that the number was posted exactly once.
    choices->selectRow(2);
    EXPECT_EQ(posted, std::vector<int>{3});
    EXPECT_EQ(stored("maxDownloadNum").integerValue(), 3);
    // Writes 5 past the controller: the getter and the row's detail text must both stay at 3.
    defaults->setObject(platform::Value(5), "maxDownloadNum");
    EXPECT_EQ(VXSetupViewController::getMaxDownloadNum(), 3);  // the cache, not the defaults
    advance(1);
    EXPECT_EQ(cellOf("MaxDownloadNum")->detailTextLabel()->text(), "3");
    // The observer holds a reference to the local list, so it is removed before the list goes out
    // of scope.
    platform::NotificationCenter::defaultCenter()->removeObserver(token);
}

// The step is minutes times 60 plus seconds, with 5 as the lowest value saved. The second case
// also shows that the picker can be opened again after a pop and replace the earlier value.
TEST_F(SetupScreenTest, FastForwardStepIsPickedOnAPushedPickerAndRaisedToFive) {
    usePhone();
    open();
    struct Case {
        int minute, second;
        int saved;
        std::string detail;
    };
    // 0 × 60 + 3 = 3 is raised to 5, and the detail text shows the raised value; 1 × 60 + 30 = 90
    // is kept.
    const Case cases[] = {{0, 3, 5, "0分 05秒"}, {1, 30, 90, "1分 30秒"}};
    for (const Case& c : cases) {
        tap("FastforwardTime");
        advance(1);
        auto picker = screen->fastforwardSetController();
        ASSERT_EQ(navigation->topViewController(), picker);
        // On a phone the picker is centred: x = (320 − 300) / 2 − 10.
        EXPECT_EQ(picker->timePicker()->frame(), platform::Rect(0, 20, 320, 300));
        // Component 0 holds the minutes and component 1 the seconds, and a row's number is its
        // value.
        picker->pickerViewDidSelectRow(*picker->timePicker(), c.minute, 0);
        picker->pickerViewDidSelectRow(*picker->timePicker(), c.second, 1);
        // Leaving the picker comes before the checks: the stored default, the getter and the row's
        // text then have to agree.
        navigation->popViewControllerAnimated(true);
        advance(1);
        EXPECT_EQ(stored("fastForwardTime").integerValue(), c.saved);
        EXPECT_EQ(VXSetupViewController::getTimeSeonds(), c.saved);
        EXPECT_EQ(cellOf("FastforwardTime")->detailTextLabel()->text(), c.detail);
    }
}

// The second tap must bring back the same popover object, not build another one. Both dismissals
// are without animation, so the test needs no time to pass between them.
TEST_F(SetupScreenTest, OnATabletThePickerOpensInOnePopover) {
    open();
    tap("FastforwardTime");
    auto popover = screen->fastforwardPopoverController();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isPopoverVisible());
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(popover->popoverContentSize(), (platform::Size{320, 320}));
    popover->dismissPopoverAnimated(false);
    tap("FastforwardTime");
    EXPECT_EQ(screen->fastforwardPopoverController(), popover);
    EXPECT_TRUE(popover->isPopoverVisible());
    popover->dismissPopoverAnimated(false);
}

TEST_F(SetupScreenTest, SwitchRowsWriteTheirSettingsAndCellularRowsNeedACellularDevice) {
    open();
    EXPECT_FALSE(indexOf("allow3GNetwork"));
    EXPECT_FALSE(switchOf("Hidden3GNetAlertView"));
    int changes = 0;
    auto token = platform::NotificationCenter::defaultCenter()->addObserver(
        VXNoti_HideFileExtension, nullptr, [&](const platform::Notification&) { ++changes; });
    struct Case {
        const char* item;
        long tag;
        const char* setting;
    };
    // The action receives nothing but the switch, so the tag is what ties it to a setting. A tag
    // changed in the screen has to be changed here as well.
    const Case cases[] = {{"HideExtension", 1, "hideExtension"},
                          {"LockOrientation", 3, "lockOrientation"},
                          {"HardwareDecodeFirst", 4, "softwareDecodeFirst"},
                          {"ClearCacheWhenExit", 7, "clearCacheWhenExit"},
                          {"VideoDecodeDeblockEnable", 8, "videoDecodeDeblockEnabled"}};
    for (const Case& c : cases) {
        auto toggle = switchOf(c.item);
        ASSERT_TRUE(toggle) << c.item;
        EXPECT_EQ(toggle->tag(), c.tag);
        // Starts from whatever state the switch shows, so the case holds for either default.
        const bool before = toggle->isOn();
        flip(toggle, !before);
        EXPECT_EQ(stored(c.setting).boolValue(), !before) << c.item;
    }
    // Five flips bring five notices, so the notice is not limited to the HideExtension row.
    EXPECT_EQ(changes, 5);
    // A tag no row carries saves and posts nothing.
    auto stray = platform::Switch::create();
    stray->setTag(42);
    screen->switchAction(*stray);
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(cellOf("ClearCache")->accessoryType(), platform::TableViewCellAccessoryType::DisclosureIndicator);
    platform::NotificationCenter::defaultCenter()->removeObserver(token);
}

// A download task that only counts its starts, on the main thread and off it.
class ThreadNotingTask : public VXNetDownloadRecord {
public:
    std::string className() const override { return "VXThreadNotingTask"; }
    // Touches no network and reports 0. The conditional picks one of the two counters itself, so
    // the increment lands on the one for the current thread.
    int startDownloadNeedPlay(bool) override {
        ++(platform::Thread::isMainThread() ? mainStarts : otherStarts);
        return 0;
    }
    int stopDownload() override { return 0; }
    // Atomic because a background thread may raise a counter while the test's thread reads it.
    std::atomic<int> mainStarts{0};
    std::atomic<int> otherStarts{0};
};

// Gives the device both the phone idiom and an iPhone model before open(), so the cellular rows
// are offered.
class CellularSetupTest : public SetupScreenTest {
protected:
    void SetUp() override {
        SetupScreenTest::SetUp();
        usePhone();
        platform::Device::currentDevice()->setModel("iPhone");
    }
};

TEST_F(CellularSetupTest, TheCellularSwitchStaysDisabledUntilTheEngineHasThePermission) {
    platform::Reachability::setNetworkStatus(platform::ReachableViaWWAN);
    open();
    auto hidden = switchOf("Hidden3GNetAlertView");
    ASSERT_TRUE(hidden);
    EXPECT_TRUE(hidden->isOn());  // hide3GNetworkAlert is NO
    // The switch is the inverse of its setting: off stores YES for hiding the alert, and on goes
    // with NO.
    flip(hidden, false);
    EXPECT_TRUE(stored("hide3GNetworkAlert").boolValue());
    auto ip = indexOf("allow3GNetwork");
    ASSERT_TRUE(ip);
    EXPECT_EQ(screen->tableViewHeightForRowAtIndexPath(table(), *ip), 118.0);
    EXPECT_EQ(screen->tableViewHeightForRowAtIndexPath(table(), *indexOf("Hidden3GNetAlertView")), 70.0);

    // The switch is disabled from the change until the engine has been given the permission and, on the
    // switch's own thread, a task that was downloading was started again.
    VexoNet::sharedVexoNet()->waitForStart();
    auto downloads = VXDownloadModel::sharedVXDownloadModel();
    auto task = std::make_shared<ThreadNotingTask>();
    task->setFullPath(home() + "/cellular.mp4");
    task->setStatus(kDownloadStatusStopped);
    downloads->addRecord(task);
    // This first start happens on the main thread and sets the baseline of 1 and 0, so a later
    // count in otherStarts can only come from the permission change.
    downloads->startDownload(task, false);
    ASSERT_EQ(task->status(), kDownloadStatusDownloading);
    ASSERT_EQ(task->mainStarts.load(), 1);
    ASSERT_EQ(task->otherStarts.load(), 0);
    auto cellular = switchOf("allow3GNetwork");
    ASSERT_TRUE(cellular);
    EXPECT_EQ(screen->networkSwitch(), cellular);
    EXPECT_EQ(cellular->tag(), 5);
    // The action runs inside this call: the switch is disabled and the default written at once,
    // while the engine is told later. The disabled state is therefore checked before runUntil lets
    // other work proceed.
    flip(cellular, true);
    EXPECT_FALSE(cellular->isEnabled());
    EXPECT_TRUE(stored("allow3GNetwork").boolValue());
    // The switch coming back is the sign that the work is finished, so the engine's calls and the
    // task's counter can be read straight after it.
    ASSERT_TRUE(runUntil([&] { return cellular->isEnabled(); }));
    EXPECT_TRUE(engineHeard("SetNetworkStatus 1"));
    EXPECT_EQ(task->otherStarts.load(), 1);
    // Lets the model's remaining work end before TearDown clears the engine.
    downloads->waitForBackgroundWork();
}

TEST_F(SetupScreenTest, ChoiceListsApplyOrientationAndFolder) {
    open();
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // The orientation already set saves nothing and does not turn the device.
    defaults->removeObjectForKey("interfaceOrientation");
    // With the key removed, applying the orientation already in force must leave it null; a
    // needless save would show up here.
    screen->applyInterfaceOrientation(screen->preferencesSetup()->interfaceOrientation().stringValue());
    EXPECT_TRUE(stored("interfaceOrientation").isNull());
    screen->applyInterfaceOrientation(kInterfaceOrientationLandscape);
    EXPECT_EQ(stored("interfaceOrientation").stringValue(), kInterfaceOrientationLandscape);
    EXPECT_EQ(static_cast<int>(platform::Device::currentDevice()->orientation()), 4);
    EXPECT_EQ(static_cast<int>(platform::Application::sharedApplication()->statusBarOrientation()), 4);

    tap("SetDownloadPath");
    auto choices = std::dynamic_pointer_cast<platform::ChoiceAlertView>(topAlert());
    ASSERT_TRUE(choices);
    EXPECT_EQ(choices->tag(), 1);
    // Ties the label to the value: row 1 shows the cache folder's text, and selecting that same
    // row stores the cache constant.
    EXPECT_EQ(screen->choiceAlertViewCellForRow(*choices, 1)->textLabel()->text(),
              VXLocalizedString("SetDownloadPathCache"));
    choices->selectRow(1);
    EXPECT_EQ(stored("downloadPathType").stringValue(), kSetDownloadPathCache);

    // An unknown folder string: the "SetFailed" alert, nothing saved.
    screen->applyDownloadPath("SomewhereElse");
    // The alert may appear after the call returns. The result of the wait is not checked here,
    // since the next line fails if no alert came.
    runUntil([&] { return topAlert() != nullptr; }, 1);
    ASSERT_TRUE(topAlert());
    EXPECT_EQ(topAlert()->message(), VXLocalizedString("SetFailed"));
    EXPECT_EQ(stored("downloadPathType").stringValue(), kSetDownloadPathCache);
}

TEST_F(SetupScreenTest, ClearingTheCacheAsksFirstAndClearsCookiesAndRecentSearches) {
    auto cookies = platform::HTTPCookieStorage::sharedHTTPCookieStorage();
    auto cookie = platform::HTTPCookie::cookieWithProperties(platform::Value::dictionary(
        {{"Name", platform::Value("s")}, {"Value", platform::Value("1")}, {"Domain", platform::Value("127.0.0.1")},
         {"Path", platform::Value("/")}}));
    ASSERT_TRUE(cookie);
    cookies->setCookie(*cookie);
    platform::UserDefaults::standardUserDefaults()->setObject(platform::Value::array({platform::Value("cats")}),
                                                              "RecentSearchesKey");
    open();
    // Cancel has to come first, as it must leave the cookie and the search list for the confirming
    // pass to clear. The loop variable is also the expected result: both stores are empty exactly
    // when confirm is true.
    for (bool confirm : {false, true}) {
        tap("ClearCache");
        auto alert = topAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->message(), VXLocalizedString("ClearCacheConfirm"));
        alert->buttonAtIndex(confirm ? 1 : alert->cancelButtonIndex())
            ->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
        advance(1);
        EXPECT_EQ(cookies->cookies().empty(), confirm);
        EXPECT_EQ(stored("RecentSearchesKey").isNull(), confirm);
    }
}

TEST_F(SetupScreenTest, RowsOpenTheAboutSearchAndTransferScreens) {
    platform::UserDefaults::standardUserDefaults()->setBool(true, "haveSearchSmartPlayer");
    open();
    EXPECT_EQ(cellOf("About")->textLabel()->text(), VXLocalizedString("About") + VXBundle::displayName().value_or(""));
    tap("About");
    advance(1);
    auto about = std::dynamic_pointer_cast<VXAboutViewController_Marlo>(navigation->topViewController());
    ASSERT_TRUE(about);
    EXPECT_EQ(about->title(), screen->title());
    navigation->popViewControllerAnimated(false);
    advance(1);

    tap("SmartPlayer");
    advance(1);
    auto search = std::dynamic_pointer_cast<NScreenSearchViewController>(navigation->topViewController());
    ASSERT_TRUE(search);
    EXPECT_TRUE(search->fromConfig());
    // Leaving the search screen this way must uncover the settings screen again, as the check on
    // the top controller shows.
    search->quit();
    advance(1);
    EXPECT_EQ(navigation->topViewController(), screen);

    // Without WiFi the transfer screen is not made.
    platform::Reachability::setNetworkStatus(platform::ReachableViaWWAN);
    // The same open screen is tapped under both network states, so the status has to be looked up
    // at each tap and not kept from when the screen was built.
    tap("WiFiTransfer");
    EXPECT_FALSE(screen->wifiTranController());
    ASSERT_TRUE(topAlert());
    EXPECT_EQ(topAlert()->message(), VXLocalizedString("NoWifi"));
    topAlert()->dismissWithClickedButtonIndex(0, false);

    // With WiFi it is presented; a disk-short notice stops its server and closes it.
    platform::Reachability::setNetworkStatus(platform::ReachableViaWiFi);
    tap("WiFiTransfer");
    advance(1);
    auto transfer = screen->wifiTranController();
    ASSERT_TRUE(transfer);
    ASSERT_TRUE(transfer->httpServer());
    EXPECT_TRUE(transfer->httpServer()->isRunning());
    EXPECT_TRUE(screen->presentedViewController());
    EXPECT_TRUE(transfer->isRefreshing());
    // Posted without an object. Afterwards the server pointer itself must be null, not merely a
    // stopped server, and the flag that the disk alert was shown is read from the class, as the
    // screen is closed.
    platform::NotificationCenter::defaultCenter()->postNotificationName(kNoticicationDiskNotEnough);
    advance(1);
    EXPECT_FALSE(transfer->httpServer());
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_TRUE(VXWiFiTransferViewController::isDiskAlertShown());
}

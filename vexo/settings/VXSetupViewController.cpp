/*
 * Runs a settings table whose rows are string keys: the key decides the cell, its height and what
 * a tap does. Switches, the time picker and the choice alerts lead to methods that write to
 * _preferencesSetup and save it. The fast-forward step and the download maximum are also copied
 * into a shared singleton, which static getters read without a screen. Notification and control
 * handlers hold the screen weakly, and the cellular permission is applied on a background thread
 * that goes back to the main thread to touch the switch. Instances must come from create(), since
 * setUp needs a shared owner.
 */
#include "vexo/settings/VXSetupViewController.h"

#include <algorithm>
#include <thread>

#include "platform/base/Format.h"
#include "platform/foundation/BackgroundThreads.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/HTTPCookieStorage.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/BarStyle.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "vexo/foundation/VXBundle.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/foundation/VXPath.h"
#include "vexo/foundation/VXText.h"
#include "vexo/multiscreen/NScreenSearchViewController.h"
#include "vexo/netmodule/VXDownloadModel.h"
#include "vexo/netmodule/VexoNet.h"
#include "vexo/settings/VXAboutViewController_Marlo.h"
#include "vexo/settings/VXWiFiTransferViewController.h"
#include "vexo/uikit/MBTabBarItem.h"
#include "vexo/uikit/RDProgressHUD.h"
#include "vexo/uikit/VXImage.h"
#include "vexo/uikit/VXLayout.h"
#include "vexo/uikit/VXShowAlert.h"

namespace vexo {

namespace {

// The values cached for readers without a settings object.
struct SetupClassState {
    // Both stay 0 until the first setUp fills them. Afterwards the save methods keep them in step
    // with the settings.
    int fastForwardSeconds = 0;
    int maxDownloadNum = 0;
};

// One state for all screens, so the values remain after a screen is released.
std::shared_ptr<SetupClassState> classState() { return platform::Singletons::get<SetupClassState>(); }

// Switch rows: item key → (tag, settings key). The cellular rows only on a device with a cellular network.
struct SwitchRow {
    // The item is both the row's key in the table data and its localisation key; the setting is
    // the name under which the value is stored.
    const char* item;
    long tag;
    const char* setting;
};
// Tags must be unique across both tables, because switchAction gets only the tag and settingForTag
// takes the first match. Tags 5 and 6 have special handling in the code below.
constexpr SwitchRow kSwitchRows[] = {
    {"HideExtension", 1, "hideExtension"},
    {"LockOrientation", 3, "lockOrientation"},
    {"HardwareDecodeFirst", 4, "softwareDecodeFirst"},
    {"ClearCacheWhenExit", 7, "clearCacheWhenExit"},
    {"VideoDecodeDeblockEnable", 8, "videoDecodeDeblockEnabled"},
    {"SingleHand", 10, "singleHand"},
};
constexpr SwitchRow kCellularSwitchRows[] = {
    {"allow3GNetwork", 5, "allow3GNetwork"},
    {"Hidden3GNetAlertView", 6, "hide3GNetworkAlert"},
};

std::optional<SwitchRow> switchRowFor(const std::string& item) {
    for (const auto& row : kSwitchRows)
        if (item == row.item) return row;
    // Without a cellular network the two extra rows are not found, so those keys get no switch.
    if (VXHasCellularNetwork())
        for (const auto& row : kCellularSwitchRows)
            if (item == row.item) return row;
    return std::nullopt;
}

std::optional<std::string> settingForTag(long tag) {
    // Tag 2 belongs to no row in either table, so its setting is named here directly.
    if (tag == 2) return std::string("showAllFiles");
    for (const auto& row : kSwitchRows)
        if (row.tag == tag) return std::string(row.setting);
    // No device check is needed: a switch with one of these tags is built only after switchRowFor
    // has made that check.
    for (const auto& row : kCellularSwitchRows)
        if (row.tag == tag) return std::string(row.setting);
    return std::nullopt;
}

// This equals the tag of the download folder choice, so the tag alone does not identify the alert.
// The click handler also tests the alert's type.
constexpr long kClearCacheAlertTag = 1;

}  // namespace

std::shared_ptr<VXSetupViewController> VXSetupViewController::create() {
    auto screen = make<VXSetupViewController>();
    // Runs after construction because setUp calls shared_from_this, which has no owner to return
    // inside the constructor.
    screen->setUp();
    return screen;
}

std::shared_ptr<VXSetupViewController> VXSetupViewController::self() {
    return std::static_pointer_cast<VXSetupViewController>(shared_from_this());
}

void VXSetupViewController::setUp() {
    _preferencesSetup = std::make_shared<VXPreferencesSetup>();
    auto state = classState();
    // Fills the shared state before anything is drawn, since the table cells and the static
    // getters read the state and not the settings object.
    state->fastForwardSeconds = static_cast<int>(_preferencesSetup->fastForwardTime().integerValue());
    state->maxDownloadNum = static_cast<int>(_preferencesSetup->maxDownloadNum().integerValue());
    // The notification centre would otherwise hold a strong reference to the screen, and the
    // destructor that removes the observer would not run.
    std::weak_ptr<VXSetupViewController> weak = self();
    _preferencesObserver = platform::NotificationCenter::defaultCenter()->addObserver(
        VXNoti_Allow3GNetworkDidChange, nullptr, [weak](const platform::Notification&) {
            if (auto screen = weak.lock()) screen->netPreChanged();
        });
    auto item = MBTabBarItem::create(VXLocalizedString("Setup"), VXImage::tabbarSetup(false),
                                     VXImage::tabbarSetup(true), 0);
    setTabBarItem(item);
}

VXSetupViewController::~VXSetupViewController() {
    auto center = platform::NotificationCenter::defaultCenter();
    // An id of 0 means that nothing was registered.
    if (_preferencesObserver) center->removeObserver(_preferencesObserver);
    if (_diskObserver) center->removeObserver(_diskObserver);
    // The transfer server is stopped together with the screen that opened it.
    if (_wifiTranController) _wifiTranController->stopServer();
}

int VXSetupViewController::getMaxDownloadNum() {
    // The cache is 0 until a settings screen has existed, so an early caller falls through to the
    // stored value. With cache 0 and 4 stored the result is 4; with nothing stored, or 0, it is 2.
    const int cached = classState()->maxDownloadNum;
    if (cached >= 1) return cached;
    auto stored = platform::UserDefaults::standardUserDefaults()->objectForKey("maxDownloadNum");
    if (!stored.isNull() && stored.integerValue() > 0) return static_cast<int>(stored.integerValue());
    return 2;
}

int VXSetupViewController::getTimeSeonds() { return classState()->fastForwardSeconds; }

VXPreferencesDataSrc& VXSetupViewController::dataSrc() {
    // Built on first use and then kept, so the table callbacks all read the same row data.
    if (!_dataSrc) _dataSrc.emplace();
    return *_dataSrc;
}

const std::vector<std::string>& VXSetupViewController::choiceList(long tag) {
    // The lists are static because a reference to them is returned. The folder and orientation
    // entries serve as localisation keys and as the values handed to the apply methods, so
    // changing their text also changes what gets stored.
    static const std::vector<std::string> folders{"SetDownloadPathDocument", "SetDownloadPathCache"};
    static const std::vector<std::string> orientations{"InterfaceOrientationPortrait", "InterfaceOrientationLandscape",
                                                       "InterfaceOrientationAuto"};
    // The order matters: the selection handler saves row + 1 and does not parse the text, so row 3
    // must read "4".
    static const std::vector<std::string> numbers{"1", "2", "3", "4", "5"};
    static const std::vector<std::string> none;
    switch (tag) {
        case 1: return folders;
        case 2: return orientations;
        case 3: return numbers;
        default: return none;
    }
}

std::optional<std::string> VXSetupViewController::choiceStringForTag(long tag, long row) {
    const auto& list = choiceList(tag);
    // The negative test has to come before the cast, which would turn -1 into a huge index. An
    // unknown tag has an empty list, so every row is refused.
    if (row < 0 || row >= static_cast<long>(list.size())) return std::nullopt;
    return list[static_cast<std::size_t>(row)];
}

void VXSetupViewController::reload() {
    // Saves and notifications can arrive before the view is loaded. Nothing needs redrawing then,
    // as viewWillAppear reloads anyway.
    if (isViewLoaded()) tableView()->reloadData();
}

// ---- saving ----

void VXSetupViewController::saveMaxDownloadNum(int number) {
    _preferencesSetup->setMaxDownloadNum(platform::Value(number));
    _preferencesSetup->save();
    // The cache is updated before the notification is posted, so an observer that calls
    // getMaxDownloadNum gets the new number.
    classState()->maxDownloadNum = number;
    platform::NotificationCenter::defaultCenter()->postNotificationName(VXNoti_ChangedMaxDownloadNun,
                                                                        std::make_shared<int>(number));
    reload();
}

void VXSetupViewController::shouldSaveTime() {
    // The picker's call brings no value, so the time is read from the controller kept by
    // initTimePicker.
    if (!_fastforwardSetController) return;
    // Steps below 5 seconds are raised: 0 minutes 3 seconds is saved as 5, while 1 minute 30
    // seconds is saved as 90.
    const int seconds = std::max(5, _fastforwardSetController->getTimeSeconds());
    _preferencesSetup->setFastForwardTime(platform::Value(seconds));
    _preferencesSetup->save();
    classState()->fastForwardSeconds = seconds;
    reload();
}

void VXSetupViewController::switchAction(platform::Switch& sender) {
    const long tag = sender.tag();
    auto setting = settingForTag(tag);
    if (!setting) return;
    const bool on = sender.isOn();
    // Tag 6 shows the opposite of what it stores: switched on, it saves false for
    // "hide3GNetworkAlert". The cell builder inverts it the same way, and the two must stay
    // matched.
    _preferencesSetup->setObjectForKey(platform::Value(tag == 6 ? !on : on), *setting);
    if (tag == 5 && _networkSwitch) {
        // Disabled until the thread has finished, so the user cannot flip this switch again and
        // start a second thread meanwhile.
        _networkSwitch->setEnabled(false);
        // The thread holds no strong reference, so the screen is never released off the main thread.
        std::weak_ptr<VXSetupViewController> weak = self();
        platform::BackgroundThreads::start("network switch", [weak, on] { handleSetNetWorkStatu(on, weak); });
    }
    _preferencesSetup->save();
    // Posted for every switch and without saying which one, so an observer has to read the
    // settings again to learn what changed.
    platform::NotificationCenter::defaultCenter()->postNotificationName(VXNoti_HideFileExtension);
}

// Runs on its own thread: applies the cellular permission, then re-enables the switch on the main thread.
void VXSetupViewController::handleSetNetWorkStatu(bool allowed, std::weak_ptr<VXSetupViewController> weak) {
    const bool cellular = platform::Reachability::reachabilityForInternetConnection()->currentReachabilityStatus() ==
                          platform::ReachableViaWWAN;
    // The permission is passed on only if the connection is cellular at this moment. On WiFi both
    // calls are skipped, but the switch is still enabled again below.
    if (cellular) {
        VexoNet::sharedVexoNet()->setNetworkStatus(allowed);
        // Downloads are resumed after the permission is set, and only when it was granted.
        if (allowed) VXDownloadModel::sharedVXDownloadModel()->resumeDownloadTask();
    }
    platform::performOnMainThread(
        [weak] {
            // The screen may have been released while the thread ran; then there is no switch left
            // to enable.
            if (auto screen = weak.lock())
                if (screen->_networkSwitch) screen->_networkSwitch->setEnabled(true);
        },
        false);
}

void VXSetupViewController::netPreChanged() {
    // Replaces the settings object so that the rows show values read afresh and not those loaded
    // earlier.
    _preferencesSetup = std::make_shared<VXPreferencesSetup>();
    reload();
}

void VXSetupViewController::applyDownloadPath(const std::string& choice) {
    std::string folder;
    if (choice == kSetDownloadPathCache)
        folder = VXPath::cachesPath();
    else if (choice == kSetDownloadPathDocument)
        folder = VXPath::documentPath();
    // Reached for an unknown choice or when the path lookup gives nothing. Leaving here keeps the
    // old folder in both the download model and the settings.
    if (folder.empty()) {
        VXShowAlert(VXLocalizedString("SetFailed"));
        return;
    }
    VXDownloadModel::sharedVXDownloadModel()->setDownloadPath(folder);
    _preferencesSetup->setDownloadPathType(platform::Value(choice));
    _preferencesSetup->save();
    reload();
}

void VXSetupViewController::applyInterfaceOrientation(const std::string& choice) {
    // Choosing the current value again must not save or turn the device.
    if (choice == _preferencesSetup->interfaceOrientation().stringValue()) return;
    _preferencesSetup->setInterfaceOrientation(platform::Value(choice));
    _preferencesSetup->save();
    reload();
    // The number is compared below: 1 and 2 count as portrait, 3 and 4 as landscape. A device
    // already in the chosen group is not turned, so 2 stays 2 under the portrait choice. The
    // automatic choice matches neither branch and is only saved.
    const int current = static_cast<int>(interfaceOrientation());
    auto device = platform::Device::currentDevice();
    if (choice == kInterfaceOrientationPortrait) {
        if (current != 1 && current != 2) device->setOrientation(platform::DeviceOrientation::Portrait);
    } else if (choice == kInterfaceOrientationLandscape) {
        if (current != 3 && current != 4) device->setOrientation(static_cast<platform::DeviceOrientation>(4));
        // Done for landscape even when the device was not turned.
        platform::Application::sharedApplication()->setStatusBarOrientation(
            static_cast<platform::InterfaceOrientation>(4), true);
    }
}

void VXSetupViewController::clearAllCookies() {
    auto storage = platform::HTTPCookieStorage::sharedHTTPCookieStorage();
    for (const auto& cookie : storage->cookies()) storage->deleteCookie(cookie);
}

void VXSetupViewController::clearCache() {
    const std::string tmp = platform::FileManager::temporaryDirectory();
    auto files = platform::FileManager::defaultManager();
    if (auto entries = files->contentsOfDirectoryAtPath(tmp))
        for (const auto& name : *entries) files->removeItemAtPath(tmp + "/" + name);
}

// ---- screens ----

void VXSetupViewController::done() {
    // If the screen sits in a navigation controller that was itself presented, the whole stack is
    // dismissed; otherwise the screen dismisses itself.
    if (auto navigation = navigationController(); navigation && navigation->presentingViewController())
        navigation->dismissViewControllerAnimated(true);
    else
        dismissViewControllerAnimated(true);
}

void VXSetupViewController::dismissWifiViewController() {
    // Both the Done button and the low-disk notification lead here, and the notification can come
    // before any transfer screen was opened.
    if (!_wifiTranController) return;
    // The server stops before the screen goes. The controller itself is kept until the next
    // transfer replaces it.
    _wifiTranController->stopServer();
    if (auto navigation = _wifiTranController->navigationController())
        navigation->dismissViewControllerAnimated(true);
    else
        _wifiTranController->dismissViewControllerAnimated(true);
}

void VXSetupViewController::backFromWifiTransfer() { dismissWifiViewController(); }

void VXSetupViewController::viewDidLoad() {
    VXTableViewController::viewDidLoad();
    setTitle(VXLocalizedString("Setup"));
    std::weak_ptr<VXSetupViewController> weak = self();
    // The handler is stored with the screen's own button, so a strong capture would form a cycle
    // and keep the screen alive.
    setLeftButtonWithTitle(VXText::back(), this, [weak](platform::Control&, platform::Event*) {
        if (auto screen = weak.lock()) screen->done();
    });
}

void VXSetupViewController::viewWillAppear(bool animated) {
    VXTableViewController::viewWillAppear(animated);
    platform::Application::sharedApplication()->setStatusBarHidden(false);
    if (auto navigation = navigationController()) {
        navigation->setNavigationBarHidden(false, true);
        navigation->navigationBar()->setBarStyle(VXIsPad() ? platform::BarStyle::Default : platform::BarStyle::Black);
    }
    // Picks up values changed while another screen was in front.
    reload();
}

std::string VXSetupViewController::itemAt(const platform::IndexPath& ip) {
    return dataSrc().itemStringAtIndexPath(static_cast<std::size_t>(ip.section), static_cast<std::size_t>(ip.row))
        .value_or("");
}

long VXSetupViewController::numberOfSectionsInTableView(platform::TableView&) {
    return static_cast<long>(dataSrc().sectionCount());
}

long VXSetupViewController::tableViewNumberOfRowsInSection(platform::TableView&, long section) {
    return static_cast<long>(dataSrc().numberOfRowsInSection(static_cast<std::size_t>(section)));
}

std::string VXSetupViewController::tableViewTitleForHeaderInSection(platform::TableView&, long section) {
    auto text = dataSrc().titleForHeaderInSection(static_cast<std::size_t>(section));
    // An absent or empty title is passed on as an empty header and is not looked up as a
    // localisation key.
    return text && !text->empty() ? VXLocalizedString(*text) : std::string();
}

std::string VXSetupViewController::tableViewTitleForFooterInSection(platform::TableView&, long section) {
    auto text = dataSrc().titleForFooterInSection(static_cast<std::size_t>(section));
    return text && !text->empty() ? VXLocalizedString(*text) : std::string();
}

std::shared_ptr<platform::TableViewCell> VXSetupViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& ip) {
    const std::string item = itemAt(ip);
    std::shared_ptr<platform::TableViewCell> cell;
    if (item == "allow3GNetwork") {
        // This row gets a fresh cell of its own. Its subtitle style and red detail text would
        // otherwise turn up on other rows through reuse.
        cell = platform::TableViewCell::create(platform::TableViewCellStyle::Subtitle, "3g");
        cell->textLabel()->setNumberOfLines(0);
        cell->detailTextLabel()->setNumberOfLines(0);
        cell->detailTextLabel()->setTextColor(platform::Color::redColor());
    } else {
        cell = table.dequeueReusableCellWithIdentifier("Cell");
        if (!cell) {
            cell = platform::TableViewCell::create(platform::TableViewCellStyle::Value1, "Cell");
            cell->textLabel()->setNumberOfLines(0);
        }
    }
    // A reused cell still carries the previous row's detail text, selection style and accessory.
    // Each must be set again on every pass, whatever the row, or a plain row could show an old
    // switch.
    cell->detailTextLabel()->setText("");
    cell->setSelectionStyle(platform::TableViewCellSelectionStyle::Blue);

    if (auto row = switchRowFor(item)) {
        auto toggle = platform::Switch::create();
        toggle->setTag(row->tag);
        const bool value = _preferencesSetup->objectForKey(row->setting).boolValue();
        // The inverse of the stored value for tag 6, matching switchAction: a stored true shows
        // the switch as off.
        toggle->setOn(row->tag == 6 ? !value : value);
        // Weak, because the screen owns the table, which leads through cell and switch to this
        // handler.
        std::weak_ptr<VXSetupViewController> weak = self();
        toggle->addTarget(
            this,
            [weak](platform::Control& sender, platform::Event*) {
                if (auto screen = weak.lock()) screen->switchAction(static_cast<platform::Switch&>(sender));
            },
            platform::ControlEventValueChanged);
        cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
        cell->setAccessoryView(toggle);
        cell->setAccessoryType(platform::TableViewCellAccessoryType::None);
        // Remembers the newest switch of this row, since each reload builds another; switchAction
        // and the background thread enable or disable it through this field.
        if (item == "allow3GNetwork") _networkSwitch = toggle;
    } else {
        cell->setAccessoryView(nullptr);
        cell->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    }

    cell->textLabel()->setText(VXLocalizedString(item));
    auto state = classState();
    if (item == "FastforwardTime") {
        // Reads the shared state, which shouldSaveTime updates. A step of 65 seconds shows as 1
        // and 05, each followed by its unit.
        const int seconds = state->fastForwardSeconds;
        cell->detailTextLabel()->setText(platform::stringWithFormat(
            "%d%@ %02d%@", seconds / 60, VXLocalizedString("Minute"), seconds % 60, VXLocalizedString("Second")));
    } else if (item == "MaxDownloadNum") {
        cell->detailTextLabel()->setText(platform::stringWithFormat("%d", state->maxDownloadNum));
    } else if (item == "SetDownloadPath") {
        cell->detailTextLabel()->setText(VXLocalizedString(_preferencesSetup->downloadPathType().stringValue()));
    } else if (item == "InterfaceOrientation") {
        cell->detailTextLabel()->setText(VXLocalizedString(_preferencesSetup->interfaceOrientation().stringValue()));
    } else if (item == "About") {
        // Replaces the plain text set above with one that ends in the app's name, if the bundle
        // has one.
        cell->textLabel()->setText(VXLocalizedString("About") + VXBundle::displayName().value_or(""));
    } else if (item == "allow3GNetwork") {
        cell->detailTextLabel()->setText(VXLocalizedString("AlertViewWarning"));
    }
    return cell;
}

std::optional<double> VXSetupViewController::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                                              const platform::IndexPath& ip) {
    if (VXIsPad()) return 44.0;
    const std::string item = itemAt(ip);
    // On a phone the texts of the two cellular rows wrap over several lines, so they need more
    // height; label line counts are unlimited for this reason.
    if (item == "Hidden3GNetAlertView") return 70.0;
    if (item == "allow3GNetwork") return 118.0;
    return 44.0;
}

void VXSetupViewController::initTimePicker() {
    // Only the tablet sets the popover, so there the picker is built once and used again with the
    // time it holds. On a phone each tap builds a new picker, starting from the saved time.
    if (_fastforwardPopoverController) return;
    _fastforwardSetController = VXFastforwardTimeSetController::create();
    _fastforwardSetController->setDelegate(
        std::shared_ptr<VXFastforwardTimeSetDelegate>(self(), static_cast<VXFastforwardTimeSetDelegate*>(this)));
    _fastforwardSetController->setTimeSeconds(static_cast<int>(_preferencesSetup->fastForwardTime().integerValue()));
    _fastforwardNavigation = platform::NavigationController::create(_fastforwardSetController);
    if (VXIsPad()) {
        _fastforwardPopoverController = platform::PopoverController::create(_fastforwardNavigation);
        _fastforwardPopoverController->setPopoverContentSize(VXLayout::setupPopViewSize());
    }
}

void VXSetupViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                             const platform::IndexPath& ip) {
    const std::string item = itemAt(ip);
    auto choice = [&](long tag) {
        auto alert = platform::ChoiceAlertView::create(
            VXLocalizedString(item), VXLocalizedString("Cancel"),
            std::shared_ptr<platform::ChoiceAlertViewDelegate>(self(), static_cast<platform::ChoiceAlertViewDelegate*>(this)),
            std::shared_ptr<platform::ChoiceAlertViewDataSource>(self(), static_cast<platform::ChoiceAlertViewDataSource*>(this)));
        // The tag must be set before reloadData, because the row count and the cells are looked up
        // by it. It also decides which apply method a selection reaches.
        alert->setTag(tag);
        alert->tableView()->reloadData();
        // Holds the alert while it is on screen; alertViewDidDismissWithButtonIndex lets it go.
        _shownAlert = alert;
        alert->show();
    };
    if (item == "FastforwardTime") {
        initTimePicker();
        if (VXIsPad()) {
            // The popover is anchored to the cell, so it is skipped if the table has no cell for
            // the row at that moment.
            if (auto cell = table.cellForRowAtIndexPath(ip))
                _fastforwardPopoverController->presentPopoverFromRect(platform::Rect(250, 0, 320, 46), cell,
                                                                      platform::PopoverArrowDirectionUp, true);
            table.deselectRowAtIndexPath(ip, true);
        } else if (auto navigation = navigationController()) {
            navigation->pushViewController(_fastforwardSetController, true);
        }
    } else if (item == "ClearCache") {
        auto alert = platform::AlertView::create(
            VXLocalizedString("Alert"), VXLocalizedString("ClearCacheConfirm"),
            std::shared_ptr<platform::AlertViewDelegate>(self(), static_cast<platform::ChoiceAlertViewDelegate*>(this)),
            VXLocalizedString("Cancel"), {VXLocalizedString("OK")});
        alert->setTag(kClearCacheAlertTag);
        _shownAlert = alert;
        alert->show();
    } else if (item == "SetDownloadPath") {
        choice(1);
    } else if (item == "InterfaceOrientation") {
        choice(2);
    } else if (item == "MaxDownloadNum") {
        choice(3);
    } else if (item == "WiFiTransfer") {
        openWiFiTransfer(table, ip);
    } else if (item == "About") {
        auto about = VXAboutViewController_Marlo::create();
        about->setTitle(title());
        if (auto navigation = navigationController()) navigation->pushViewController(about, true);
    } else if (item == "SmartPlayer") {
        table.deselectRowAtIndexPath(ip, true);
        auto search = NScreenSearchViewController::create();
        if (auto navigation = navigationController()) navigation->pushViewController(search, true);
    }
}

void VXSetupViewController::openWiFiTransfer(platform::TableView& table, const platform::IndexPath& ip) {
    // The transfer needs local WiFi, so without it the user gets a notice and no server or
    // observer is touched.
    if (platform::Reachability::reachabilityForLocalWiFi()->currentReachabilityStatus() != platform::ReachableViaWiFi) {
        table.deselectRowAtIndexPath(ip, true);
        platform::AlertView::create(VXLocalizedString("Alert"), VXLocalizedString("NoWifi"), {},
                                    VXLocalizedString("OK"))
            ->show();
        return;
    }
    auto center = platform::NotificationCenter::defaultCenter();
    // At most one disk observer stays registered. Without this removal, each opening would add
    // another, and a single notification would dismiss the screen several times.
    if (_diskObserver) center->removeObserver(_diskObserver);
    std::weak_ptr<VXSetupViewController> weak = self();
    _diskObserver = center->addObserver(kNoticicationDiskNotEnough, nullptr, [weak](const platform::Notification&) {
        if (auto screen = weak.lock()) screen->dismissWifiViewController();
    });
    // The last controller outlives its dismissal, so its server is stopped before the pointer is
    // replaced.
    if (_wifiTranController) _wifiTranController->stopServer();
    _wifiTranController = VXWiFiTransferViewController::create();
    _wifiTranController->navigationItem()->setLeftBarButtonItem(
        platform::BarButtonItem::create(platform::BarButtonSystemItem::Done, [weak](platform::BarButtonItem&) {
            if (auto screen = weak.lock()) screen->backFromWifiTransfer();
        }));
    auto navigation = platform::NavigationController::create(_wifiTranController);
    presentViewController(navigation, true);
}

// ---- alerts ----

void VXSetupViewController::alertViewClickedButtonAtIndex(platform::AlertView& alert, long buttonIndex) {
    // The type test keeps out the folder choice alert, which has the same tag 1. The cancel button
    // skips the deletion but still reaches the reload.
    if (dynamic_cast<platform::ChoiceAlertView*>(&alert) == nullptr && alert.tag() == kClearCacheAlertTag &&
        buttonIndex != alert.cancelButtonIndex()) {
        // URL loading keeps no response cache here, so there is none to empty.
        clearAllCookies();
        if (isViewLoaded()) RDProgressHUD::sharedRDProgressHUD()->showMsg("", view(), true);
        // The stored recent searches are removed along with the cookies.
        platform::UserDefaults::standardUserDefaults()->removeObjectForKey("RecentSearchesKey");
    }
    reload();
}

void VXSetupViewController::alertViewDidDismissWithButtonIndex(platform::AlertView& alert, long) {
    if (dynamic_cast<platform::ChoiceAlertView*>(&alert)) reload();
    // Releases the alert only if it is the one held, so a newer alert opened in the meantime keeps
    // its reference.
    if (_shownAlert.get() == &alert) _shownAlert.reset();
}

long VXSetupViewController::choiceAlertViewNumberOfRows(platform::ChoiceAlertView& alert) {
    // An alert with an unknown tag gets the empty list and so shows no rows.
    return static_cast<long>(choiceList(alert.tag()).size());
}

std::shared_ptr<platform::TableViewCell> VXSetupViewController::choiceAlertViewCellForRow(
    platform::ChoiceAlertView& alert, long row) {
    auto cell = platform::TableViewCell::create(platform::TableViewCellStyle::Default, "");
    cell->textLabel()->setText(VXLocalizedString(choiceStringForTag(alert.tag(), row).value_or("")));
    return cell;
}

void VXSetupViewController::choiceAlertViewDidSelectRow(platform::ChoiceAlertView& alert, long row) {
    auto text = choiceStringForTag(alert.tag(), row);
    switch (alert.tag()) {
        // Row 0 is 1 download, so row 2 saves 3. The other two cases pass on the list text, which
        // the apply methods compare with their own constants.
        case 3: saveMaxDownloadNum(static_cast<int>(row + 1)); break;
        case 2: applyInterfaceOrientation(text.value_or("")); break;
        case 1: applyDownloadPath(text.value_or("")); break;
        default: break;
    }
}

}  // namespace vexo

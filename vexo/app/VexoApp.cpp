/*
 * Carries out the component's start-up steps and then keeps two jobs going: the retry of offline
 * analytics and the cellular policy. The watcher calls handle3GNet from both a reachability
 * notification and a timer; the user's answer comes back through set3GNetworkAllowed, which stores
 * it and switches the engine. Timer and observer blocks hold only weak pointers to the object, and
 * _lock covers the exchange of timers between threads. The policy's own state lives in the
 * singleton store, outside the object.
 */
#include "vexo/app/VexoApp.h"

#include <cmath>

#include "platform/base/Log.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/base/Date.h"
#include "platform/base/Value.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "vexo/analysis/VXAnalyticManager.h"
#include "vexo/app/GCDTimer.h"
#include "vexo/app/VX3GNetAlertView.h"
#include "vexo/foundation/FileManagerCategory.h"
#include "vexo/foundation/UserDefaultsAdditions.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/foundation/VXPreferenceProxy.h"
#include "vexo/foundation/VXPreferencesSetup.h"
#include "vexo/browser/VXBookmarkItem.h"
#include "vexo/member/VXIPUser.h"
#include "vexo/netmodule/VXDownloadModel.h"
#include "vexo/netmodule/VexoNet.h"
#include "vexo/uikit/RDProgressHUD.h"
#include "vexo/versioninfo/VXInnerVersionInfoViewController.h"

namespace vexo {


namespace {

constexpr std::uint32_t kLogArea = 0x00000001;

// The cellular policy's two process-wide values, touched only on the main thread; a reset of the
// process-wide objects starts them afresh.
struct CellularPolicyState {
    // -1 means no policy step has run yet; afterwards this is the last Wi-Fi or cellular kind, or
    // the very first kind whatever it was.
    int lastKind = -1;
    // Stays true until the engine answers 0 to the stop at the end of handle3GNet, so a stop with
    // another answer is tried again at the next step.
    bool stopPending = true;
};

std::mutex g_senderMutex;
std::function<bool()> g_offlineSender;

// The sender is copied under the lock and called after its release, so one that itself calls
// setOfflineDataSender does not deadlock on the non-recursive mutex.
bool offlineDataSent() {
    std::function<bool()> sender;
    {
        std::lock_guard<std::mutex> guard(g_senderMutex);
        sender = g_offlineSender;
    }
    return sender ? sender() : VXAnalyticManager::sendOfflineData();
}

}  // namespace

// The constructor is private, so make_shared cannot reach it. A shared_ptr must own the object,
// because the blocks below depend on weak_from_this.
std::shared_ptr<VexoApp> VexoApp::create() { return std::shared_ptr<VexoApp>(new VexoApp()); }

// The blocks' weak pointers let the object go while its observer and timers are still registered,
// so both are withdrawn here.
VexoApp::~VexoApp() {
    auto center = platform::NotificationCenter::defaultCenter();
    for (auto token : _tokens) center->removeObserver(token);
    if (testNetWork) testNetWork->invalidate();
    if (_gcdTimer) _gcdTimer->invalidate();
}

void VexoApp::setOfflineDataSender(std::function<bool()> sender) {
    std::lock_guard<std::mutex> guard(g_senderMutex);
    g_offlineSender = std::move(sender);
}

bool VexoApp::initGlobalObjects() {
    RDProgressHUD::sharedRDProgressHUD();
    std::weak_ptr<VexoApp> weak = weak_from_this();
    // The timer is made on the main queue because this step runs on a background one. If the
    // object has gone meanwhile no timer is made; until the block runs, isRetryingOfflineData
    // answers false.
    platform::OperationQueue::mainQueue()->addOperationWithBlock([weak] {
        auto self = weak.lock();
        if (!self) return;
        auto timer = platform::Timer::scheduledTimer(10.0, true, [weak](platform::Timer&) {
            if (auto app = weak.lock()) app->sendOfflineData();
        });
        std::lock_guard<std::mutex> guard(self->_lock);
        self->testNetWork = timer;
    });
    VXInnerVersionInfoViewController::initialize();
    // The browser's bookmarks are copied out of the older database file before the download model takes
    // its own records out of that file and deletes it.
    VXBookmarkItem4Migration::doMigration();
    VXDownloadModel::sharedVXDownloadModel();
    return true;
}

// A false answer leaves the timer in place for another try at the next tick. A true one moves the
// timer out under the lock, which leaves testNetWork null, and invalidates it after the lock is
// released.
void VexoApp::sendOfflineData() {
    if (!offlineDataSent()) return;
    std::shared_ptr<platform::Timer> timer;
    {
        std::lock_guard<std::mutex> guard(_lock);
        timer = std::move(testNetWork);
    }
    if (timer && timer->isValid()) timer->invalidate();
}

bool VexoApp::isRetryingOfflineData() const {
    std::lock_guard<std::mutex> guard(_lock);
    return testNetWork && testNetWork->isValid();
}

bool VexoApp::initConfig() {
    // A file system without user attributes refuses the mark; that changes nothing else.
    addSkipBackupAttributeToItemAtPath(FileManagerCategory::systemDataPath());
    return true;
}

bool VexoApp::addSkipBackupAttributeToItemAtPath(const std::string& path) {
    return platform::FileManager::defaultManager()->addSkipBackupAttributeToItemAtPath(path);
}

bool VexoApp::initVexoNet() {
    // The member object hears the engine's start: it signs the member in and starts its poll.
    VXIPUser::sharedVXIPUser();
    VexoNet::initialize();
    return true;
}

bool VexoApp::removeAllDownloadTasks() {
    auto model = VXDownloadModel::sharedVXDownloadModel();
    // A snapshot: records added meanwhile by another thread are left alone.
    const auto records = model->allRecords();
    for (const auto& record : records) model->removeRecord(record);
    return true;
}

bool VexoApp::clearTmpFile() {
    removeTmpFile();
    return true;
}

void VexoApp::removeTmpFile() {
    auto files = platform::FileManager::defaultManager();
    const std::string folder = platform::FileManager::temporaryDirectory();
    const auto entries = files->contentsOfDirectoryAtPath(folder);
    if (!entries) return;
    // Searching backwards from position 0 can match only at the start of the name, so an entry
    // with the prefix further in is still removed.
    for (const std::string& name : *entries) {
        // The engine keeps play-only data and download spools in its own folder here while it runs.
        if (name.rfind(VexoNet::kEngineTempFolderPrefix, 0) == 0) continue;
        files->removeItemAtPath(folder + "/" + name);
    }
}

// When VXHasCellularNetwork answers false no watcher is set up and the step still counts as done.
// Otherwise the timer repeats the check, so the policy gets its first step without waiting for a
// change.
bool VexoApp::launchBackgroudTask() {
    if (!VXHasCellularNetwork()) return true;
    std::weak_ptr<VexoApp> weak = weak_from_this();
    auto token = platform::NotificationCenter::defaultCenter()->addObserver(
        platform::kReachabilityChangedNotification, nullptr, [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->handle3GNet();
        });
    auto timer = GCDTimer::timerOnMainQueue(1000000000ULL, std::string("3GNetwork"));
    {
        std::lock_guard<std::mutex> guard(_lock);
        _tokens.push_back(token);
        _gcdTimer = timer;
    }
    timer->scheduleWithInterval(3.0, true, [weak] {
        if (auto self = weak.lock()) self->handle3GNet();
    });
    return true;
}

bool VexoApp::loadDownloadTasks() {
    VXDownloadModel::sharedVXDownloadModel();
    return true;
}

bool VexoApp::setupBackgroundRun() {
    auto application = platform::Application::sharedApplication();
    if (!application) return true;
    auto device = platform::Device::currentDevice();
    const bool supported = device && device->isMultitaskingSupported();
    if (supported) {
        // The identifier is known only once beginBackgroundTask has returned, but the handler has
        // to be passed in before that; the shared box lets it read the value assigned afterwards.
        // The application is held weakly so that the handler does not keep it alive.
        auto task = std::make_shared<platform::Application::BackgroundTaskIdentifier>(
            platform::Application::BackgroundTaskInvalid);
        std::weak_ptr<platform::Application> weakApplication = application;
        *task = application->beginBackgroundTask([task, weakApplication] {
            VXLOG(kLogArea, "BackgroundTask Expiration, date:%@\n", platform::Value(platform::Date::now()));
            VexoNet::sharedVexoNet()->clear();
            // The platform requires an expired task to be ended.
            if (auto app = weakApplication.lock()) app->endBackgroundTask(*task);
        });
    }
    VXLOG(kLogArea, "backgroundSupported:%d, %lf\n", supported ? 1 : 0, application->backgroundTimeRemaining());
    return true;
}

std::shared_ptr<GCDTimer> VexoApp::gcdTimer() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _gcdTimer;
}

void VexoApp::setGcdTimer(std::shared_ptr<GCDTimer> timer) {
    std::lock_guard<std::mutex> guard(_lock);
    _gcdTimer = std::move(timer);
}

// Compares the present connection with the last one recorded. The first step may show the warning;
// later steps switch the engine only when the kind has changed, apart from the pending stop at the
// end.
void VexoApp::handle3GNet() {
    auto state = platform::Singletons::get<CellularPolicyState>();
    if (!_reachable) {
        _reachable = platform::Reachability::reachabilityForInternetConnection();
        _reachable->startNotifier();
    }
    const int kind = static_cast<int>(_reachable->currentReachabilityStatus());
    auto net = VexoNet::sharedVexoNet();
    if (state->lastKind == -1) {
        state->lastKind = kind;
        VXPreferencesSetup setup;
        if (!setup.hide3GNetworkAlert().boolValue()) {
            const platform::Rect screen = platform::Screen::mainScreen()->bounds();
            // Centres the 285 by 220 panel: on a 320 by 480 screen the origin is 160 - 142 = 18
            // and 240 - 110 = 130.
            mAlertView = VX3GNetAlertView::create(
                platform::Rect{screen.size.width / 2 - 142, screen.size.height / 2 - 110, 285, 220});
            std::weak_ptr<VexoApp> weak = weak_from_this();
            mAlertView->addUseTarget([weak] {
                if (auto self = weak.lock()) self->use3GNet();
            });
            mAlertView->addnoUseTarget([weak] {
                if (auto self = weak.lock()) self->noUse3GNet();
            });
            mAlertView->show();
        }
    } else if (kind != state->lastKind) {
        if (kind == platform::ReachableViaWiFi) {
            // Only a move from cellular rebuilds the engine's network, and it does so before
            // networking is turned on and downloads resume.
            if (state->lastKind == platform::ReachableViaWWAN) net->forceReinitNetwork();
            net->setNetworkStatus(true);
            VXDownloadModel::sharedVXDownloadModel()->resumeDownloadTask();
        } else if (kind == platform::ReachableViaWWAN) {
            // A move onto cellular stops networking whatever the permission; answering the warning (or the
            // settings screens) runs it again.
            net->setNetworkStatus(false);
        }
    }
    // Losing the connection is not recorded. Wi-Fi, nothing, then cellular therefore still counts
    // as a move onto cellular, while Wi-Fi, nothing, Wi-Fi counts as no change.
    if (kind == platform::ReachableViaWWAN || kind == platform::ReachableViaWiFi) state->lastKind = kind;
    // Covers a start on cellular, where the first step above leaves the engine untouched. Once a
    // stop has answered 0 this branch stays idle, and later stops come from the change of kind.
    if (kind == platform::ReachableViaWWAN && state->stopPending &&
        !VXPreferenceProxy::sharedVXPreferenceProxy()->allow3GNetwork()) {
        if (net->setNetworkStatus(false) == 0) state->stopPending = false;
    }
}

// The permission is stored whatever the connection, but the engine is switched only on cellular,
// so a refusal given on Wi-Fi leaves Wi-Fi traffic alone. The panel supplies the flag that
// handle3GNet reads before showing the warning; with no panel, false is stored.
void VexoApp::set3GNetworkAllowed(bool allowed) {
    UserDefaultsAdditions::saveObject(platform::Value(allowed), "allow3GNetwork");
    bool hide = false;
    if (mAlertView) {
        mAlertView->removeFromSuperview();
        hide = mAlertView->hide();
    }
    VXPreferencesSetup setup;
    setup.setHide3GNetworkAlert(platform::Value(hide));
    setup.save();
    if (_reachable && _reachable->currentReachabilityStatus() == platform::ReachableViaWWAN) {
        VexoNet::sharedVexoNet()->setNetworkStatus(allowed);
        if (allowed) VXDownloadModel::sharedVXDownloadModel()->resumeDownloadTask();
    }
    post3GNetworkDidChangeNotification();
}

void VexoApp::alertViewClickedButtonAtIndex(int buttonIndex) {
    const bool allowed = buttonIndex == 1;
    // Written without a save of its own: the settings are saved when the program leaves.
    platform::UserDefaults::standardUserDefaults()->setBool(allowed, "allow3GNetwork");
    VexoNet::sharedVexoNet()->setNetworkStatus(allowed);
    post3GNetworkDidChangeNotification();
}

void VexoApp::post3GNetworkDidChangeNotification() {
    auto center = platform::NotificationCenter::defaultCenter();
    center->postNotificationName(VXNoti_PreferencesDidChange);
    center->postNotificationName(VXNoti_HideFileExtension);
    center->postNotificationName(VXNoti_Allow3GNetworkDidChange);
}

}  // namespace vexo

/*
 * Connects the start page with the host through one shared instance, in which the static functions
 * keep the cache path, the current view and the loaded state. Loading registers a tool bar action
 * and a notification observer; both hold the instance weakly and do nothing once it is gone. The
 * home action and the purge handler then work on whatever page or start view is current at that
 * time.
 */
#include "browser/startpage/LMPluginStartView.h"

#include "browser/startpage/LMStartView.h"
#include "browser/tabs/LMPluginBridge.h"
#include "browser/tabs/LMWebHost.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/ui/Image.h"

namespace browser {

std::shared_ptr<LMPluginStartView> LMPluginStartView::sharedInstance() {
    return platform::Singletons::get<LMPluginStartView>();
}

LMPluginStartView::~LMPluginStartView() {
    // The notification centre knows the observer by this address, so the entry has to go before
    // the address becomes invalid.
    if (_observing) platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

void LMPluginStartView::setCachePath(const std::string& path) { sharedInstance()->_cachePath = path; }

std::string LMPluginStartView::cachePath() { return sharedInstance()->_cachePath; }

void LMPluginStartView::onLoad() {
    auto self = sharedInstance();
    // A second load without an unload between would insert the button and register the observer
    // again.
    if (self->_observing) return;
    self->_observing = true;
    const std::string images = "StartViewResources.bundle/Images/";
    std::weak_ptr<LMPluginStartView> weak = self;
    LMPluginBridge::sharedInstance()->insertToolbarItem(
        kHomeToolbarItemTag, platform::Image::imageNamed(images + "button_nav_home.png"),
        platform::Image::imageNamed(images + "button_nav_home_pressed.png"),
        platform::Image::imageNamed(images + "button_nav_home_disable.png"), [weak] {
            if (auto me = weak.lock()) me->goHome();
        });

    auto center = platform::NotificationCenter::defaultCenter();
    // Snapshots are purged on the work queue; the start view hears of it on the main thread.
    center->addObserver(
        LMWebHostSnapshotPurgedNotification, nullptr,
        [weak](const platform::Notification&) {
            // The weak pointer is locked only when the posted task runs, since the instance may go
            // away between posting and running.
            platform::RunLoop::main().post([weak] {
                if (auto me = weak.lock()) me->mostVisitItemsPurged();
            });
        },
        self.get());
}

void LMPluginStartView::onUnload() {
    auto self = sharedInstance();
    if (!self->_observing) return;
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(self.get());
    self->_observing = false;
}

std::shared_ptr<platform::View> LMPluginStartView::view(const platform::URL&, const std::string&) {
    auto view = LMStartView::create();
    // Replaces the view held before, so a purge refreshes only the newest one.
    sharedInstance()->_startView = view;
    return view;
}

std::shared_ptr<platform::View> LMPluginStartView::currentStartView() const { return _startView; }

void LMPluginStartView::onDetachView(const std::shared_ptr<platform::View>&) { _startView.reset(); }

void LMPluginStartView::mostVisitItemsPurged() {
    if (_startView) _startView->onShow();
}

void LMPluginStartView::goHome() {
    auto bridge = LMPluginBridge::sharedInstance();
    auto visible = bridge->visibleWeb();
    // With no visible page the check is passed over and the starter page is opened.
    if (visible && visible->isBlank()) return;
    // The result is dereferenced without a test, so both literals must remain addresses that
    // URLWithString can parse.
    platform::URL home =
        *platform::URL::URLWithString(bridge->isIncognito() ? "Oru://newincognitotab" : "Oru://newtab");
    bridge->openUrlInCurrentTab(home, true);
}

std::string LMPluginStartView::updateChannelIconPath() {
    std::string cache = cachePath();
    // Without this check an unset cache path would give "/channel icon", a folder at the file
    // system's root.
    if (cache.empty()) return {};
    std::string path = cache + "/channel icon";
    auto fm = platform::FileManager::defaultManager();
    bool isDirectory = false;
    // A plain file of that name does not count as the folder; creation is then tried and its
    // result decides between the path and an empty string.
    if (fm->fileExistsAtPath(path, &isDirectory) && isDirectory) return path;
    return fm->createDirectoryAtPath(path, true) ? path : std::string();
}

}  // namespace browser

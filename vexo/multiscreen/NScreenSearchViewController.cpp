/*
 * Lists the televisions found on the network and connects to the chosen one. Appearing on screen
 * starts a chain of timed searches that goes on while _autoSearch is set; the shared connection
 * model does the searching and reports back through the connect delegate, which refills _peerArray
 * and the table. Choosing a row, or finding the television remembered from last time, starts a
 * connection. Leaving the screen or the application clears _autoSearch before the search is
 * stopped, which ends the chain.
 */
#include "vexo/multiscreen/NScreenSearchViewController.h"

#include "kit/ProgressOverlay.h"
#include "platform/base/Format.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/foundation/VXPreferenceProxy.h"
#include "vexo/multiscreen/SearchResultCell.h"
#include "vexo/multiscreen/ShowMessageView.h"
#include "vexo/multiscreen/VXAlertView.h"
#include "vexo/multiscreen/VXNScreenImage.h"
#include "vexo/multiscreen/VXNScreenLayout.h"
#include "vexo/multiscreen/VXNScreenText.h"
#include "vexo/multiscreen/VXSmartPlayGuidSetupView.h"

namespace vexo {

namespace {
std::shared_ptr<NScreenConnectModel> model() { return NScreenConnectModel::shareNScreenConnectModel(); }

int statusBarOrientation() {
    return static_cast<int>(platform::Application::sharedApplication()->statusBarOrientation());
}
}  // namespace

// The set-up runs outside the constructor because it needs shared_from_this, which works only once
// a shared pointer owns the object.
std::shared_ptr<NScreenSearchViewController> NScreenSearchViewController::create() {
    auto screen = make<NScreenSearchViewController>();
    screen->setupStrings();
    screen->setUp();
    return screen;
}

void NScreenSearchViewController::setUp() {
    model()->setConnectDelegate(asConnectDelegate());
    // Decides several paths below: the title of the left button, whether the guide may appear, the
    // layout on the tablet, and whether quit pops or dismisses the screen.
    _fromConfig = true;
    std::weak_ptr<NScreenSearchViewController> weak = self();
    auto center = platform::NotificationCenter::defaultCenter();
    // The returned tokens are kept so that the destructor can remove the observers. The callbacks
    // hold the screen weakly, so being registered does not keep it alive.
    _observers.push_back(center->addObserver(platform::ApplicationWillEnterForegroundNotification, nullptr,
                                             [weak](const platform::Notification&) {
                                                 if (auto s = weak.lock())
                                                     s->handleApplicationBecomeActiveNotification();
                                             }));
    _observers.push_back(center->addObserver(platform::ApplicationWillResignActiveNotification, nullptr,
                                             [weak](const platform::Notification&) {
                                                 if (auto s = weak.lock())
                                                     s->handleApplicationRdsignActiveNotification();
                                             }));
}

NScreenSearchViewController::~NScreenSearchViewController() {
    // The progress overlay and the guide are attached to a window rather than to this screen's
    // view, so they would stay visible if they were not removed here.
    if (_HUD) _HUD->removeFromSuperview();
    if (_guideImageView) _guideImageView->removeFromSuperview();
    if (_autoSearchTimer) _autoSearchTimer->invalidate();
    if (_connectFailTimer) _connectFailTimer->invalidate();
    // Cancels the delayed calls posted by this screen. Their ids are only ever added to the list,
    // so it also holds ids of calls that have already run.
    for (auto id : _delayed) platform::RunLoop::main().cancel(id);
    model()->setConnectDelegate({});
    if (_showMessageView_wifi) _showMessageView_wifi->removeFromSuperview();
    if (_showMessageView_result) _showMessageView_result->removeFromSuperview();
    auto center = platform::NotificationCenter::defaultCenter();
    for (auto token : _observers) center->removeObserver(token);
}

// Must not be called from the constructor or the destructor, where no shared pointer owns the
// object.
std::shared_ptr<NScreenSearchViewController> NScreenSearchViewController::self() {
    return std::static_pointer_cast<NScreenSearchViewController>(shared_from_this());
}

// The result shares ownership with the screen but points to its delegate part, so no second
// reference count is created for the same object.
std::shared_ptr<NScreenConnectDelegate> NScreenSearchViewController::asConnectDelegate() {
    return std::shared_ptr<NScreenConnectDelegate>(self(), static_cast<NScreenConnectDelegate*>(this));
}

std::string NScreenSearchViewController::lastConnectDevicePath() {
    // <home>/Library/Preferences, made when first asked for.
    return platform::FileManager::preferencesDirectory() + "/lastConnectDevice.dat";
}

// No value means that nothing was stored, or that the stored value is not a text; then no
// automatic connection takes place.
std::optional<std::string> NScreenSearchViewController::lastConnectDeviceName() {
    auto root = platform::KeyedUnarchiver::unarchiveValueWithFile(lastConnectDevicePath());
    if (!root || !root->isString()) return std::nullopt;
    return root->stringValue();
}

void NScreenSearchViewController::setupStrings() {
    setTextPull(VXNScreenText::pulltoRefreshText());
    setTextRelease(VXNScreenText::ReleasetoRefreshText());
    setTextLoading(VXNScreenText::loadingText());
}

void NScreenSearchViewController::presentWithViewController(
    const std::shared_ptr<platform::ViewController>& presenter) {
    if (!presenter) return;
    auto navigation = platform::NavigationController::create(self());
    navigation->setModalPresentationStyle(platform::ModalPresentationStyle::FormSheet);
    navigation->setModalTransitionStyle(platform::ModalTransitionStyle::CrossDissolve);
    navigation->setNavigationBarHidden(false);
    presenter->presentViewController(navigation, true);
    // On the tablet the sheet takes the remote screen's base rectangle, centred on the presenter.
    if (VXIsPad()) {
        // The view has a superview only once it has been presented, so this has to follow
        // presentViewController.
        if (auto sheet = navigation->view()->superview()) {
            sheet->setFrame(VXNScreenLayout::base_view_rectWithOrientation(statusBarOrientation()));
            if (presenter->isViewLoaded()) sheet->setCenter(presenter->view()->center());
        }
    }
}

void NScreenSearchViewController::viewDidLoad() {
    PullRefreshTableViewController::viewDidLoad();
    view()->setBackgroundColor(platform::Color::whiteColor());
    std::weak_ptr<NScreenSearchViewController> weak = self();
    // The callback receives a weak pointer because the screen holds the button that holds the
    // callback.
    setLeftButtonWithTitle(_fromConfig ? VXNScreenText::configText() : VXNScreenText::back(), this,
                           [weak](platform::Control&, platform::Event*) {
                               if (auto s = weak.lock()) s->quit();
                           });
}

void NScreenSearchViewController::viewWillAppear(bool animated) {
    PullRefreshTableViewController::viewWillAppear(animated);
    // Takes the delegate again on each appearance, because another user of the shared model may
    // have set its own in the meantime.
    model()->setConnectDelegate(asConnectDelegate());
    platform::Application::sharedApplication()->setStatusBarHidden(!_fromConfig && VXIsPad());
    auto navigation = navigationController();
    if (navigation) navigation->setNavigationBarHidden(false, false);
    const std::string title = VXNScreenText::connectableDeviceText();
    navigationItem()->setTitle(title);
    if (navigation) navigation->navigationItem()->setTitle(title);
    auto titleLabel = platform::Label::create(platform::Rect(0, 0, 200, 30));
    titleLabel->setTextColor(platform::Color::whiteColor());
    titleLabel->setFont(platform::Font::systemFontOfSize(20));
    titleLabel->setTextAlignment(platform::TextAlignment::Center);
    titleLabel->setBackgroundColor(platform::Color::clearColor());
    titleLabel->setText(title);
    navigationItem()->setTitleView(titleLabel);

    // While the guide is shown no search starts; handleTap does the remaining steps when the guide
    // is tapped away.
    if (showGuideImage()) return;
    takeModelPeers();
    reloadTable();
    // Set before the search starts, because startLoading sets up the cycle timer only while this
    // flag is on.
    _autoSearch = true;
    if (model()->reachabilityWifi()) {
        wifiConnectDidChange(true);
        startLoading();
    } else {
        // Empties the list and posts the WiFi message. The silent search cycle starts
        // nevertheless, so devices can be found once WiFi is back without any action by the user.
        wifiConnectDidChange(false);
        startAutoLoading();
    }
}

void NScreenSearchViewController::viewDidAppear(bool animated) {
    refreshLayoutWithInterfaceOrientation(statusBarOrientation());
    PullRefreshTableViewController::viewDidAppear(animated);
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false, true);
}

void NScreenSearchViewController::viewWillDisappear(bool animated) {
    PullRefreshTableViewController::viewWillDisappear(animated);
    // Cleared first: with the flag off neither a timer nor stopLoading starts another search.
    // Cancelling the connect timer below also keeps a time-out alert from appearing over the next
    // screen.
    _autoSearch = false;
    stopSearch();
    removeNOresultAlertView();
    removeConnectWifiFailAlertView();
    if (_connectFailTimer) _connectFailTimer->invalidate();
    _connectFailTimer.reset();
}

// The question is also used to prepare the layout for the new orientation. An orientation that is
// not supported leaves the layout untouched.
bool NScreenSearchViewController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) {
    if (!VXPreferenceProxy::sharedVXPreferenceProxy()->interfaceOrientationSupport(static_cast<int>(o)))
        return false;
    refreshLayoutWithInterfaceOrientation(static_cast<int>(o));
    return true;
}

void NScreenSearchViewController::refreshLayoutWithInterfaceOrientation(int orientation) {
    // Handled before the check for a loaded view, since the guide sits in the window and does not
    // depend on this screen's view.
    if (_guideImageView) {
        _guideImageView->setFrame(VXNScreenLayout::guide_image_rect());
        _guideImageView->setImage(VXNScreenImage::searchGuideImage());
    }
    if (!isViewLoaded()) return;
    // On the tablet, outside the settings, the base class does the whole layout; in the other
    // cases only the refresh header is fitted to the width.
    if (!_fromConfig && VXIsPad())
        PullRefreshTableViewController::refreshLayoutWithInterfaceOrientation(orientation);
    else
        layoutRefreshHeaderWithWidth(VXNScreenLayout::frameSizeWithOrientation(orientation).width);
}

// Returns true when the guide is now on screen and the caller must not search yet. It appears
// once: only when not opened from the settings and only while the stored flag is unset. Opening
// the screen from the settings sets the flag too, so the guide does not appear after that.
bool NScreenSearchViewController::showGuideImage() {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    const bool seen = defaults->boolForKey(kHaveAccessSearchNScreenViewKey);
    if (_fromConfig && !seen) defaults->setBool(true, kHaveAccessSearchNScreenViewKey);
    if (_fromConfig || seen) return false;
    // A guide left from an earlier appearance is taken out first, so two never lie on top of each
    // other.
    if (_guideImageView) _guideImageView->removeFromSuperview();
    _guideImageView = VXSmartPlayGuidSetupView::createWithImage(VXNScreenImage::searchGuideImage());
    _guideImageView->setFrame(VXNScreenLayout::guide_image_rect());
    _guideImageView->setUserInteractionEnabled(true);
    _guideImageView->setContentMode(platform::ContentMode::ScaleAspectFit);
    if (auto window = nscreenApplicationWindow()) {
        window->addSubview(_guideImageView);
        window->bringSubviewToFront(_guideImageView.get());
    }
    std::weak_ptr<NScreenSearchViewController> weak = self();
    _guideImageView->addGestureRecognizer(platform::TapGestureRecognizer::create([weak](platform::GestureRecognizer& g) {
        if (auto s = weak.lock()) s->handleTap(g.view());
    }));
    _guideImageView->adjustImageWithInterfaceOrientation(statusBarOrientation());
    defaults->setBool(true, kHaveAccessSearchNScreenViewKey);
    return true;
}

// Continues where viewWillAppear stopped for the guide: the known devices are shown at once and
// the first search begins.
void NScreenSearchViewController::handleTap(platform::View* guide) {
    if (guide) guide->removeFromSuperview();
    takeModelPeers();
    reloadTable();
    _autoSearch = true;
    startLoading();
}

// ---- searching ----

void NScreenSearchViewController::startLoading() {
    // The visible form of a search, with the refresh header showing. The base class is called by
    // name because this method overrides it.
    PullRefreshTableViewController::startLoading();
    stopCycleTimer();
    auto m = model();
    // Take the model's delegate back (its silent search on becoming active clears it).
    m->setConnectDelegate(asConnectDelegate());
    // A search that is still running is ended first, so the new one gets its full time.
    m->stopSearchPeer();
    m->searchPeerWithtimeOut(kSearchSeconds);
    if (_autoSearch) {
        std::weak_ptr<NScreenSearchViewController> weak = self();
        // The timer fires once. searchTimerFired starts the next round, so clearing _autoSearch is
        // enough to let the chain run out.
        _autoSearchTimer = platform::Timer::scheduledTimer(kSearchCycleSeconds, false, [weak](platform::Timer&) {
            if (auto s = weak.lock()) s->searchTimerFired();
        });
    }
}

void NScreenSearchViewController::startAutoLoading() {
    // An existing timer means that an earlier round is still open. Its header is closed and its
    // timer cancelled, so that two timers never drive the cycle at once.
    if (_autoSearchTimer) {
        PullRefreshTableViewController::stopLoading();
        stopCycleTimer();
    }
    _autoSearch = true;
    auto m = model();
    m->setConnectDelegate(asConnectDelegate());
    // Unlike startLoading, this shows no header and does not stop a running search first.
    m->searchPeerWithtimeOut(kSearchSeconds);
    std::weak_ptr<NScreenSearchViewController> weak = self();
    _autoSearchTimer = platform::Timer::scheduledTimer(kSearchCycleSeconds, false, [weak](platform::Timer&) {
        if (auto s = weak.lock()) s->searchTimerFired();
    });
}

// Ends the round that has just run out. The timer is reset before startAutoLoading, so the
// clean-up at the start of that method is not done a second time.
void NScreenSearchViewController::searchTimerFired() {
    if (_autoSearchTimer) {
        PullRefreshTableViewController::stopLoading();
        stopCycleTimer();
    }
    if (_autoSearch) startAutoLoading();
}

// Ends the current round and, while automatic searching is on, begins a silent one. Code that only
// wants to close the header calls the base class version directly, because this one would restart
// the search.
void NScreenSearchViewController::stopLoading() {
    PullRefreshTableViewController::stopLoading();
    stopSearch();
    if (_autoSearch) startAutoLoading();
}

// Does not touch _autoSearch. Callers that want searching to end for good clear it first, or a
// later stopLoading would start again.
void NScreenSearchViewController::stopSearch() {
    stopCycleTimer();
    model()->stopSearchPeer();
    reloadTable();
}

void NScreenSearchViewController::stopCycleTimer() {
    if (_autoSearchTimer) _autoSearchTimer->invalidate();
    _autoSearchTimer.reset();
}

// ---- model delegate ----

void NScreenSearchViewController::takeModelPeers() { _peerArray = model()->peerArray().value_or(std::vector<NScreenDevicePtr>{}); }

// Model callbacks can arrive before the view exists. Skipping the reload loses nothing, as the
// rows are read from _peerArray when the table is first shown.
void NScreenSearchViewController::reloadTable() {
    if (isViewLoaded()) tableView()->reloadData();
}

void NScreenSearchViewController::didFinishSearchDevice() {
    takeModelPeers();
    if (!_peerArray.empty()) {
        reloadTable();
        removeNOresultAlertView();
        const auto stored = lastConnectDeviceName();
        auto m = model();
        // Connects by itself to the television whose stored name matches, but only while the model
        // holds no device. That is asked again for each entry. No progress overlay is shown for
        // this, unlike for a tapped row.
        for (const auto& device : _peerArray)
            if (stored && device->name() == *stored && !m->ConnectDevice()) m->connectDevice(device);
    } else {
        showNOresultAlertView();
    }
    // Called on the base class so that only the header closes; the override would stop and restart
    // the search at this point.
    PullRefreshTableViewController::stopLoading();
}

void NScreenSearchViewController::didConnect() {
    dismissSearchingModalView();
    reloadTable();
    auto device = model()->ConnectDevice();
    // The table has been refreshed by now; without a device there is only no name to remember.
    if (!device) return;
    std::string error;
    // Stored for didFinishSearchDevice, which looks for this name in later results. A failed write
    // is only logged: the connection stands, but this name will not be there for the next
    // automatic connection.
    if (!platform::KeyedArchiver::archiveRootObject(platform::Value(device->name()), lastConnectDevicePath(),
                                                    &error))
        VXLogWarning(0, __FILE__, __LINE__, "cannot write the last connected television: %@", error);
}

// Reached both from the model and from the connect time limit. The name for the message comes from
// the model's device, so that device must not be dropped before this runs; without one the name is
// left empty.
void NScreenSearchViewController::didConnectFail() {
    dismissSearchingModalView();
    auto device = model()->ConnectDevice();
    const std::string text =
        platform::stringWithFormat("%@%@%@", VXNScreenText::connectFailForwardText(),
                                   (device ? device->name() : std::string()).c_str(),
                                   VXNScreenText::connectFailAfterwardText());
    VXAlertView::create(VXNScreenLayout::connect_fail_alert(), text)->show();
    reloadTable();
}

void NScreenSearchViewController::didLoseConnect() { reloadTable(); }
void NScreenSearchViewController::didReConnect() { reloadTable(); }

void NScreenSearchViewController::wifiConnectDidChange(bool reachable) {
    if (reachable) {
        removeConnectWifiFailAlertView();
        return;
    }
    // Devices found earlier cannot be reached without WiFi, so the list is emptied at once and the
    // rows disappear before the message is shown.
    _peerArray.clear();
    reloadTable();
    PullRefreshTableViewController::stopLoading();
    std::weak_ptr<NScreenSearchViewController> weak = self();
    // The id is kept so that the destructor can cancel the call. If the view is not loaded when it
    // runs, showConnectWifiFailAlertView does nothing.
    _delayed.push_back(platform::RunLoop::main().postAfter(0.05, [weak] {
        if (auto s = weak.lock()) s->showConnectWifiFailAlertView();
    }));
}

// ---- connecting ----

void NScreenSearchViewController::showConnectModalView() {
    auto window = isViewLoaded() ? view()->window() : nullptr;
    // Prefers the window this screen is in and falls back to the application's window. If there is
    // neither, the overlay is left out but the time limit below still starts.
    std::shared_ptr<platform::View> host = window ? std::static_pointer_cast<platform::View>(window) : nscreenApplicationWindow();
    if (host) {
        if (_HUD) _HUD->removeFromSuperview();
        _HUD = kit::ProgressOverlay::showHUDAddedTo(host, false);
        _HUD->setLabelFont(platform::Font::systemFontOfSize(16));
        // The name is read from the model, so the connection must have been started before this
        // method is called.
        auto device = model()->ConnectDevice();
        _HUD->setLabelText(platform::stringWithFormat("%@%@,%@", VXNScreenText::connectingForwardText(),
                                                      (device ? device->name() : std::string()).c_str(),
                                                      VXNScreenText::connectingAfterwardText()));
        _HUD->show(true);
    }
    // Restarts the limit for a second attempt; otherwise the timer of the first one could report
    // the new attempt as failed too early.
    if (_connectFailTimer) _connectFailTimer->invalidate();
    std::weak_ptr<NScreenSearchViewController> weak = self();
    _connectFailTimer = platform::Timer::scheduledTimer(kConnectLimitSeconds, false, [weak](platform::Timer&) {
        if (auto s = weak.lock()) s->connectFailTimeFired();
    });
}

// Called on success and on failure alike. Cancelling the timer matters most on success, since it
// would otherwise announce a failure for a working connection. Calling it with nothing shown is
// harmless.
void NScreenSearchViewController::dismissSearchingModalView() {
    if (_HUD) {
        _HUD->hide(true);
        _HUD->removeFromSuperview();
        _HUD.reset();
    }
    if (_connectFailTimer) _connectFailTimer->invalidate();
    _connectFailTimer.reset();
}

void NScreenSearchViewController::connectFailTimeFired() {
    // The order matters: the failure message takes the name from the model's device, so the
    // attempt is given up only after the message has been built.
    didConnectFail();
    model()->stopConnectDevice();
}

// ---- rows ----

long NScreenSearchViewController::tableViewNumberOfRowsInSection(platform::TableView&, long) {
    return static_cast<long>(_peerArray.size());
}

std::shared_ptr<platform::TableViewCell> NScreenSearchViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& ip) {
    // The cast gives null both for an empty reuse queue and for a cell of another class; either
    // way a new cell is made.
    auto cell = std::dynamic_pointer_cast<SearchResultCell>(table.dequeueReusableCellWithIdentifier("Cell"));
    if (!cell) cell = SearchResultCell::create("Cell");
    // The row is checked against the current list, because the list can shrink between the table's
    // last reload and this request.
    if (ip.row >= 0 && ip.row < static_cast<long>(_peerArray.size())) {
        const auto& device = _peerArray[static_cast<std::size_t>(ip.row)];
        cell->label()->setText(std::string(VXNScreenText::deviceNumberText()) + device->name());
        auto kept = model()->ConnectDevice();
        // The model holds a device already while it is still connecting, so the check mark also
        // requires an established connection. The image is set to null otherwise, because a reused
        // cell may still show the mark of another row.
        const bool checked = kept && device->isEqualtoDevice(kept.get()) && kept->connected();
        cell->checkImageView()->setImage(checked ? VXNScreenImage::checkImage() : nullptr);
    }
    return cell;
}

void NScreenSearchViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                                   const platform::IndexPath& ip) {
    table.deselectRowAtIndexPath(ip, true);
    if (_peerArray.empty() || ip.row < 0 || ip.row >= static_cast<long>(_peerArray.size())) return;
    // Copies the pointer instead of referring into the list, so the device stays alive even if the
    // list is replaced while the old connection is being stopped.
    const auto device = _peerArray[static_cast<std::size_t>(ip.row)];
    auto m = model();
    auto kept = m->ConnectDevice();
    // Tapping the television that is already connected keeps the connection and only refreshes the
    // rows two seconds later.
    if (kept && device->isEqualtoDevice(kept.get()) && kept->connected()) {
        std::weak_ptr<NScreenSearchViewController> weak = self();
        _delayed.push_back(platform::RunLoop::main().postAfter(2.0, [weak] {
            if (auto s = weak.lock()) s->reloadTable();
        }));
        return;
    }
    // The old connection or attempt ends before the new one begins, and the reload in between
    // removes its check mark. The overlay comes last because its text needs the name of the device
    // now being connected.
    m->stopConnectDevice();
    reloadTable();
    m->connectDevice(device);
    showConnectModalView();
}

// ---- messages ----

void NScreenSearchViewController::showNOresultAlertView() {
    if (!isViewLoaded()) return;
    // Searches repeat in cycles, so an empty result can come many times. The existing message is
    // reused instead of adding another on top of it.
    if (_showMessageView_result) {
        _showMessageView_result->setText(VXNScreenText::noSearchResultText());
        return;
    }
    auto table = tableView();
    _showMessageView_result = ShowMessageView::create(table->frame(), VXNScreenText::noSearchResultText());
    table->addSubview(_showMessageView_result);
    _showMessageView_result->setFrame(table->frame());
    _showMessageView_result->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
}

void NScreenSearchViewController::showConnectWifiFailAlertView() {
    if (!isViewLoaded()) return;
    // As with the empty result, there is one WiFi message at most, and a repeated loss only sets
    // its text again.
    if (_showMessageView_wifi) {
        _showMessageView_wifi->setText(VXNScreenText::connectWifiFailText());
        return;
    }
    auto table = tableView();
    _showMessageView_wifi = ShowMessageView::create(table->bounds(), VXNScreenText::connectWifiFailText());
    table->addSubview(_showMessageView_wifi);
    _showMessageView_wifi->setFrame(table->frame());
    _showMessageView_wifi->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
}

// The pointer is cleared along with the view, because showNOresultAlertView takes a set pointer to
// mean that the message is on screen.
void NScreenSearchViewController::removeNOresultAlertView() {
    if (_showMessageView_result) _showMessageView_result->removeFromSuperview();
    _showMessageView_result.reset();
}

void NScreenSearchViewController::removeConnectWifiFailAlertView() {
    if (_showMessageView_wifi) _showMessageView_wifi->removeFromSuperview();
    _showMessageView_wifi.reset();
}

// ---- leaving and the application ----

void NScreenSearchViewController::quit() {
    stopCycleTimer();
    // Off before the search stops, so that closing the screen cannot begin another round.
    _autoSearch = false;
    stopSearch();
    // Opened from the settings, the screen goes back one step and posts nothing. Otherwise the
    // whole sheet is dismissed, through the navigation controller if there is one, and the resume
    // notification is posted.
    if (_fromConfig) {
        if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
        return;
    }
    if (auto navigation = navigationController())
        navigation->dismissViewControllerAnimated(true);
    else
        dismissViewControllerAnimated(true);
    platform::NotificationCenter::defaultCenter()->postNotificationName(kNScreenResumePlayNotification);
}

void NScreenSearchViewController::handleApplicationRdsignActiveNotification() {
    // No searching in the background; handleApplicationBecomeActiveNotification turns the flag on
    // again.
    _autoSearch = false;
    stopSearch();
}

void NScreenSearchViewController::handleApplicationBecomeActiveNotification() {
    auto navigation = navigationController();
    // The observer stays registered while other screens cover this one. Only the top screen may
    // take the delegate and search, or it would take the model's events away from the screen in
    // front.
    if (!navigation || navigation->topViewController().get() != this) return;
    _autoSearch = true;
    model()->setConnectDelegate(asConnectDelegate());
    std::weak_ptr<NScreenSearchViewController> weak = self();
    // The search starts half a second after the return to the foreground, and startLoading claims
    // the delegate once more in case it was cleared in the meantime.
    _delayed.push_back(platform::RunLoop::main().postAfter(0.5, [weak] {
        if (auto s = weak.lock()) s->startLoading();
    }));
}

}  // namespace vexo

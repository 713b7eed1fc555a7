/*
 * Drives the browser's start-up, its bars and its rotation from the root controller. Loading the
 * view builds a hidden main view over a launch picture; the first appearance reveals it and leads
 * to demo(), either directly or after the agreement alert is answered. Bar and menu calls are
 * forwarded to the main view and do without it when it does not exist yet. For rotation,
 * _orientationLock holds the interface at the orientation kept by the lock screen settings and is
 * opened for a single turn when the device is found in another one.
 */
#include "browser/shell/LMViewController.h"

#include <thread>

#include "browser/addressbar/LMToolBar.h"
#include "browser/settings/LMSettingGridCells.h"
#include "browser/settings/LMSettingGridViewManager.h"
#include "browser/settings/LMSettingManagerFullScreen.h"
#include "browser/settings/LMSettingManagerLockScreen.h"
#include "browser/settings/LMSettingsSections.h"
#include "browser/settings/LMSettingManagerLockScreen.h"
#include "browser/shell/LMCheckUpgradeApp.h"
#include "browser/shell/LMCoverButton.h"
#include "browser/shell/LMHelper.h"
#include "browser/shell/LMMainView.h"
#include "browser/shell/LMView.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/tabs/LMTabHost.h"
#include "browser/tabs/LMWebHost.h"
#include "platform/foundation/BackgroundThreads.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/CheckBoxAlertView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

namespace browser {

namespace {

std::string localized(const std::string& key) { return platform::Bundle::mainBundle()->localizedStringForKey(key); }

std::string packageText(const std::string& name) {
    std::string path = platform::Bundle::mainBundle()->pathForResource(name, "txt");
    // A file that is not in the package or cannot be read gives an empty text, so the agreement
    // still appears without that part.
    auto data = path.empty() ? std::nullopt : platform::FileManager::contentsAtPath(path);
    return data ? data->toString() : std::string();
}

bool portrait(platform::InterfaceOrientation o) {
    return o == platform::InterfaceOrientation::Portrait || o == platform::InterfaceOrientation::PortraitUpsideDown;
}

}  // namespace

std::shared_ptr<LMViewController> LMViewController::sharedInstance() {
    return platform::Singletons::get<LMViewController>([] {
        auto controller = platform::ViewController::make<LMViewController>();
        std::weak_ptr<LMViewController> weak = controller;
        // The block holds the controller weakly, so the observer does not keep it alive. The raw
        // pointer passed last names the owner, by which the destructor removes the registration.
        platform::NotificationCenter::defaultCenter()->addObserver(
            platform::ApplicationDidBecomeActiveNotification, nullptr,
            [weak](const platform::Notification&) {
                if (auto self = weak.lock()) self->didBecameActive();
            },
            controller.get());
        return controller;
    });
}

LMViewController::~LMViewController() { platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this); }

void LMViewController::loadView() {
    // The platform's view gives the frame; the root view takes its place with the same frame and resizing.
    platform::ViewController::loadView();
    auto loaded = view();
    auto root = LMView::create(loaded->frame());
    root->setAutoresizingMask(loaded->autoresizingMask());
    // White wherever nothing lies over the root view.
    root->setBackgroundColor(platform::Color::whiteColor());
    setView(root);
}

void LMViewController::viewDidLoad() {
    // Reset with each load of the view, so that a newly built main view, which starts hidden, is
    // revealed at the next appearance. The start-up work is not repeated then, because demo() has
    // its own flag.
    _appearedOnce = false;
    auto root = view();
    showLaunchPicture(platform::Application::sharedApplication()->statusBarOrientation());
    _mainView = LMMainView::create(root->bounds());
    _mainView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    // Stays hidden until viewDidAppear(), which leaves the launch picture visible beneath it.
    _mainView->setHidden(true);
    root->addSubview(_mainView);
    auto upgrade = LMCheckUpgradeApp::sharedInstance();
    // Set before the thread starts, so the check already finds its download path.
    upgrade->setDownloadPath(LMHelper::sharedInstance()->hiddenCachePath() + "/UpgradeTip");
    // The block's copy of the shared pointer keeps the checker alive while the thread runs.
    platform::BackgroundThreads::start("upgrade check", [upgrade] { upgrade->startCheckUpgradeApp(false); });
}

void LMViewController::showLaunchPicture(platform::InterfaceOrientation orientation) {
    auto image = platform::Image::imageNamed(portrait(orientation) ? "Default-Portrait.jpg" : "Default-Landscape.jpg");
    // The first call creates the picture view and later ones just swap its image. Before the view
    // is loaded there is nothing to insert it into, and asking for view() could force a load, so
    // the call does nothing.
    if (!_backgroundImageView) {
        if (!isViewLoaded()) return;
        _backgroundImageView = platform::ImageView::create(view()->bounds());
        _backgroundImageView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
        // Index 0 puts the picture below the other subviews, so the main view covers it once
        // revealed.
        view()->insertSubview(_backgroundImageView, 0);
    }
    _backgroundImageView->setImage(image);
}

void LMViewController::removeLaunchPicture() {
    if (!_backgroundImageView) return;
    _backgroundImageView->removeFromSuperview();
    // The empty pointer also tells didRotateFromInterfaceOrientation() that no picture needs
    // changing.
    _backgroundImageView.reset();
}

void LMViewController::viewDidAppear(bool) {
    // Later appearances, such as after a modal page closes, must not reveal or start things again.
    if (_appearedOnce) return;
    _appearedOnce = true;
    if (_mainView) _mainView->setHidden(false);
    // While the agreement is outstanding, start-up waits for the alert's answer and the picture
    // goes at once. On the other path the picture stays beneath the main view, where a memory
    // warning can release it.
    if (shouldShowUserAgreementAlert()) {
        showUserAgreementAlert();
        removeLaunchPicture();
    } else {
        demo();
    }
}

// ---------------------------------------------------------------- agreement and start-up

bool LMViewController::shouldShowUserAgreementAlert() const {
    // Tests whether the key was ever written, not its value, so even a stored false would keep the
    // alert away.
    return platform::UserDefaults::standardUserDefaults()->objectForKey(kAgreementAlertShown).isNull();
}

void LMViewController::showUserAgreementAlert() {
    if (!shouldShowUserAgreementAlert()) return;
    // The alert waits one second. A weak reference lets the controller go away in the meantime, in
    // which case nothing is shown.
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    platform::RunLoop::main().postAfter(1.0, [weak] {
        if (auto self = std::static_pointer_cast<LMViewController>(weak.lock())) self->_showUserAgreementAlert();
    });
}

std::string LMViewController::agreementMessage() {
    return packageText("LicenceAgreement") + std::string(53, '=') + "\r\n" + packageText("UserExperiencePlan");
}

void LMViewController::_showUserAgreementAlert() {
    // The alert takes the controller as its delegate, so the answer arrives in
    // alertViewClickedButtonAtIndex().
    auto self = std::static_pointer_cast<LMViewController>(shared_from_this());
    _agreementAlert = platform::CheckBoxAlertView::create(localized("KLCommonMsg_User_Agreement"), agreementMessage(),
                                                          self, localized("KLCommonMsg_agree"),
                                                          localized("KLAgreement_UserPlan_CheckText"));
    _agreementAlert->show();
}

void LMViewController::productViewControllerDidFinish(platform::StoreProductPage&) {
    dismissModalViewControllerAnimated(true);
}

void LMViewController::alertViewClickedButtonAtIndex(platform::AlertView& alert, long buttonIndex) {
    // Another button stores nothing but still leads to demo() below. The shown mark stays
    // unwritten then, so shouldShowUserAgreementAlert() keeps answering true.
    if (buttonIndex == alert.cancelButtonIndex()) {
        auto defaults = platform::UserDefaults::standardUserDefaults();
        auto* box = dynamic_cast<platform::CheckBoxAlertView*>(&alert);
        // An alert without a check box fails the cast and is treated like an unchecked one.
        if (box && box->isChecked()) {
            defaults->setBool(true, kUserAgreeUserExperienceProgram);
            ModuleOperationStatistics::getInstance()->operationStatistics(15, 0, 0);
        } else {
            defaults->setBool(false, kUserAgreeUserExperienceProgram);
            LMCheckUpgradeApp::sendInformatonToLogServerForce(true);
        }
        // Written for both answers, since it records that the question was put, not what was
        // chosen.
        defaults->setBool(true, kAgreementAlertShown);
        defaults->synchronize();
    }
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    // Start-up is posted to the main loop so that it runs after this callback has returned, not
    // inside the alert's handling.
    platform::RunLoop::main().post([weak] {
        if (auto self = std::static_pointer_cast<LMViewController>(weak.lock())) self->demo();
    });
}

void LMViewController::demo() {
    // Both viewDidAppear() and the alert's answer lead here. The flag is set before the work
    // begins, so a call made during start-up returns as well.
    if (_demoRan) return;
    _demoRan = true;
    LMWebHost::sharedInstance()->onApplicationStartUp();
    loadSettings();
}

// ---------------------------------------------------------------- settings

void LMViewController::loadSettings() {
    registerSettingsSections();
    auto grid = LMSettingGridViewManager::sharedInstance();
    grid->addGridViewCell(LMSettingManagerLockScreen::sharedInstance()->lockScreenSettingView(), 100, 1);
    grid->addGridViewCell(LMSettingManagerFullScreen::sharedInstance()->fullScreenSettingView(), 200, 1);
    grid->addGridViewCell(LMSettingViewNewIncognitoTab::create(platform::Rect(0, 0, 94, 102)), 300, 1);
    grid->addGridViewCell(LMSettingViewCloseAllTabs::create(platform::Rect(0, 0, 94, 102)), 400, 1);
    grid->addGridViewCell(LMSettingManagerHistory::sharedInstance()->historySettingView(), 500, 1);
    grid->addGridViewCell(LMSettingViewBrightness::create(platform::Rect(0, 0, 282, 66)), 3);
}

void LMViewController::setFullScreenEnable(bool enable) {
    auto cells = LMSettingGridViewManager::sharedInstance()->getAllGridViewCell();
    if (cells.size() < 3) return;
    if (auto cell = std::dynamic_pointer_cast<LMSettingViewFullScreen>(cells[2])) cell->setFullScreenEnable(enable);
}

// ---------------------------------------------------------------- cover

std::shared_ptr<LMCoverButton> LMViewController::coverAllWithButton() {
    // Takes out the previous cover first, so the controller has at most one in the view tree.
    // Callers holding the old button keep a detached one.
    if (_coverButton) _coverButton->removeFromSuperview();
    _coverButton = LMCoverButton::create();
    if (_mainView) {
        _coverButton->setFrame(_mainView->bounds());
        _coverButton->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
        // Added last and therefore on top of the bars and the pages. Without a main view the
        // caller still gets a button, but one with an empty frame and no parent.
        _mainView->addSubview(_coverButton);
    }
    return _coverButton;
}

void LMViewController::removeCoverButton() {
    if (_coverButton) _coverButton->removeFromSuperview();
    _coverButton.reset();
}

// ---------------------------------------------------------------- bars

bool LMViewController::isTabbarHidden() const { return _mainView && _mainView->isTabbarHidden(); }
bool LMViewController::isToolbarHidden() const { return _mainView && _mainView->isToolbarHidden(); }
// Without a main view the bars count as not hidden, so notifyFullScreenStateChanged() reports the
// end of full screen.
bool LMViewController::isTopbarHidden() const { return _mainView && _mainView->isTopbarHidden(); }

void LMViewController::setTabbarHidden(bool hidden) {
    if (_mainView) _mainView->setTabbarHidden(hidden);
    // Sent even when the state did not change, so observers must cope with repeated notifications.
    notifyFullScreenStateChanged();
}

void LMViewController::setToolbarHidden(bool hidden) {
    if (_mainView) _mainView->setToolbarHidden(hidden);
    notifyFullScreenStateChanged();
}

void LMViewController::setTopbarHidden(bool hidden) {
    if (_mainView) _mainView->setTopbarHidden(hidden);
    notifyFullScreenStateChanged();
}

void LMViewController::notifyFullScreenStateChanged() {
    auto item = LMTabHost::sharedInstance()->currentTabItem();
    // Bar changes on a reader page are not announced. Searching backwards from position 0 can
    // match just the start of the address, which makes this a prefix test.
    if (item && item->url() && item->url()->absoluteString().rfind("reader://", 0) == 0) return;
    auto self = std::static_pointer_cast<LMViewController>(shared_from_this());
    // Full screen means that both bars are hidden. Hiding the tab bar alone turns state 3 into 2,
    // which still posts the cancel notification.
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        isTopbarHidden() ? LMViewControllerDiDEnterFullScreenNotification : LMViewControllerDiDCancelFullScreenNotification,
        self);
}

std::vector<std::shared_ptr<LMToolBarItem>> LMViewController::toolbarItems() const {
    // Returns a copy, so changes take effect only after setToolbarItems(). The insert methods
    // below depend on this cycle of read, change and write back.
    return _mainView ? _mainView->topContainer()->toolbar()->items() : std::vector<std::shared_ptr<LMToolBarItem>>{};
}

void LMViewController::setToolbarItems(std::vector<std::shared_ptr<LMToolBarItem>> items) {
    if (_mainView) _mainView->topContainer()->toolbar()->setItems(std::move(items));
}

std::uint32_t LMViewController::toolbarState() const {
    return _mainView ? _mainView->topContainer()->toolbar()->toolBarState() : 0;
}

void LMViewController::setToolbarState(std::uint32_t state) {
    if (_mainView) _mainView->topContainer()->toolbar()->setToolBarState(state);
}

std::vector<std::shared_ptr<LMFavMenuItem>> LMViewController::favMenuItems() const {
    return _mainView ? _mainView->topContainer()->toolbar()->favMenuItems() : std::vector<std::shared_ptr<LMFavMenuItem>>{};
}

void LMViewController::setFavMenuItems(std::vector<std::shared_ptr<LMFavMenuItem>> items) {
    if (_mainView) _mainView->topContainer()->toolbar()->setFavMenuItems(std::move(items));
}

void LMViewController::insertToolbarItem(long tag, std::shared_ptr<platform::Image> image,
                                         std::shared_ptr<platform::Image> pressedImage,
                                         std::shared_ptr<platform::Image> disabledImage, std::function<void()> action) {
    auto item = LMToolBarItem::initWithStyle(0, std::move(image), std::move(action));
    item->setTag(tag);
    item->setPressedImage(std::move(pressedImage));
    item->setDisabledImage(std::move(disabledImage));
    auto items = toolbarItems();
    // New items go to the front, so inserting A and then B gives B, A. Without a main view the
    // list is empty and the write back does nothing, which discards the item.
    items.insert(items.begin(), item);
    setToolbarItems(std::move(items));
}

void LMViewController::insertToolbarItem(long tag, std::shared_ptr<platform::View> customView) {
    auto item = LMToolBarItem::initWithStyle(2, std::move(customView));
    item->setTag(tag);
    auto items = toolbarItems();
    items.insert(items.begin(), item);
    setToolbarItems(std::move(items));
}

void LMViewController::insertFavMenuItem(std::shared_ptr<LMFavMenuItem> item) {
    auto items = favMenuItems();
    // Unlike tool bar items, menu entries are appended and keep the order in which they were
    // added.
    items.push_back(std::move(item));
    setFavMenuItems(std::move(items));
}

void LMViewController::removeFavMenuItem(const std::string& title) {
    auto items = favMenuItems();
    // Takes the first entry with this title and skips null ones. Further entries with the same
    // title stay, and with no match the list is written back unchanged.
    auto it = std::find_if(items.begin(), items.end(), [&](const auto& entry) { return entry && entry->title == title; });
    if (it != items.end()) items.erase(it);
    setFavMenuItems(std::move(items));
}

// ---------------------------------------------------------------- orientation

void LMViewController::didBecameActive() {
    auto lock = LMSettingManagerLockScreen::sharedInstance();
    // Compared as plain numbers below, where 0 stands for an orientation the device does not know.
    int device = static_cast<int>(platform::Device::currentDevice()->orientation());
    if (device == 0) {
        // With no reading from the device, the orientation the interface has now becomes the fixed
        // one.
        lock->setFixedOrientation(static_cast<int>(platform::Application::sharedApplication()->statusBarOrientation()));
        _orientationLock = true;
    } else if (lock->fixedOrientation() == 0) {
        // Nothing was fixed so far, so the device's present orientation is taken over without a
        // turn.
        lock->setFixedOrientation(device);
        _orientationLock = true;
    } else if (device != lock->fixedOrientation()) {
        // The interface turns to the device once (an interface orientation has its device's number); the
        // rotation then locks to it.
        _orientationLock = false;
        auto window = isViewLoaded() ? view()->window() : nullptr;
        // Interface orientations end at 4. A device lying flat reports 5 or 6, which becomes 0,
        // the unknown orientation.
        auto to = static_cast<platform::InterfaceOrientation>(device <= 4 ? device : 0);
        // Returning here leaves the lock open while the turn is under way;
        // didRotateFromInterfaceOrientation() closes it. Without a window, or when the turn does
        // not take place, the lock closes at once and the fixed orientation stays as it was.
        if (window && platform::ViewController::rotateWindow(*window, to)) return;
        _orientationLock = true;
    } else {
        _orientationLock = true;
    }
}

bool LMViewController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) {
    auto lock = LMSettingManagerLockScreen::sharedInstance();
    // An open lock allows the pending turn even if the user's setting forbids rotation. This
    // condition must match the one in supportedInterfaceOrientations(), or the two would give
    // different answers.
    if (!_orientationLock || lock->allowsRotating()) return true;
    return static_cast<int>(o) == lock->fixedOrientation();
}

unsigned LMViewController::supportedInterfaceOrientations() {
    auto lock = LMSettingManagerLockScreen::sharedInstance();
    // The mask has one bit per orientation, 1 shifted left by its number: 2 + 4 + 8 + 16 = 30
    // permits all four.
    if (!_orientationLock || lock->allowsRotating()) return 30;
    // The same shift for a single orientation, so fixed orientation 3 gives 8. A value outside 1
    // to 4 restricts nothing.
    switch (lock->fixedOrientation()) {
        case 1:
            return 2;
        case 2:
            return 4;
        case 3:
            return 8;
        case 4:
            return 16;
        default:
            return 30;
    }
}

void LMViewController::didRotateFromInterfaceOrientation(platform::InterfaceOrientation) {
    // An open lock means that this was the single turn begun by didBecameActive(). It is closed
    // again and the device's orientation becomes the fixed one; turns made with the lock closed
    // leave the fixed value alone.
    if (!_orientationLock) {
        _orientationLock = true;
        LMSettingManagerLockScreen::sharedInstance()->setFixedOrientation(
            static_cast<int>(platform::Device::currentDevice()->orientation()));
    }
    auto orientation = platform::Application::sharedApplication()->statusBarOrientation();
    // The check matters because showLaunchPicture() would otherwise build a new picture after the
    // old one was removed.
    if (_backgroundImageView) showLaunchPicture(orientation);
    if (!isViewLoaded() || orientation == platform::InterfaceOrientation::Unknown) return;
    placeRootView(*view(), orientation);
}

void LMViewController::beginTabDrag() {
    auto lock = LMSettingManagerLockScreen::sharedInstance();
    // Remembers the user's setting before rotation is switched off for the drag. Calls must pair
    // with endTabDrag(): a second begin before the end would save the false set here.
    _savedAllowsRotating = lock->allowsRotating();
    lock->setAllowsRotating(false);
}

void LMViewController::endTabDrag() { LMSettingManagerLockScreen::sharedInstance()->setAllowsRotating(_savedAllowsRotating); }

// ---------------------------------------------------------------- memory

void LMViewController::didReceiveMemoryWarning() {
    platform::ViewController::didReceiveMemoryWarning();
    // The picture is needed just for launching, so its image can go first. Later rotations do not
    // bring it back.
    removeLaunchPicture();
    LMWebHost::sharedInstance()->onMemoryWarning();
}

}  // namespace browser

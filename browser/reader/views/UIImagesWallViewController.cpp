/*
 * Shows the story view over the whole screen and lets it turn once against the rotation lock.
 * Loading creates the story view, appearing sizes and fills it, and only then is the picture at
 * the index selected. When the application returns to the foreground or becomes active, the
 * device's orientation is compared with the lock; a difference opens all orientations until one
 * rotation has finished, which then becomes the new lock.
 */
#include "browser/reader/views/UIImagesWallViewController.h"

#include "browser/reader/LMPluginReader.h"
#include "browser/tabs/LMPluginBridge.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"

namespace browser {

std::shared_ptr<UIImagesWallViewController> UIImagesWallViewController::create() {
    auto controller = make<UIImagesWallViewController>();
    // The observers hold the controller weakly, so the notification center does not keep it alive;
    // the raw pointer passed as owner is the key by which the destructor removes both.
    std::weak_ptr<UIImagesWallViewController> weak = controller;
    auto center = platform::NotificationCenter::defaultCenter();
    center->addObserver(
        platform::ApplicationWillEnterForegroundNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->willEnterForgound();
        },
        controller.get());
    center->addObserver(
        platform::ApplicationDidBecomeActiveNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->didBecameActive();
        },
        controller.get());
    return controller;
}

UIImagesWallViewController::~UIImagesWallViewController() {
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

void UIImagesWallViewController::viewDidLoad() {
    // Read on loading, so that going back can restore the reader's earlier state.
    _preFullScreen = LMPluginReader::isFullScreen();
    _navigationView = RSSImageStoryNavigationView::create();
    auto self = std::static_pointer_cast<UIImagesWallViewController>(shared_from_this());
    _navigationView->setDataSource(self);
    _navigationView->setDelegate(self);
    view()->addSubview(_navigationView);
}

void UIImagesWallViewController::viewWillAppear(bool) {
    platform::Size size = view()->bounds().size;
    _navigationView->setFrame({0, 0, size.width, size.height});
    _navigationView->reloadData();
}

void UIImagesWallViewController::viewDidAppear(bool) { _navigationView->setSelected(true, _index); }

void UIImagesWallViewController::backToDetailViewForImageStoryNavigationView(RSSImageStoryNavigationView&) {
    LMPluginReader::setFullScreen(_preFullScreen);
    auto presenter = presentingViewController();
    // The screen may have been presented itself or sit in a presented navigation controller; in
    // the second case that controller's presenter does the dismissing.
    if (presenter)
        presenter->dismissViewControllerAnimated(false);
    else if (auto nav = navigationController())
        if (auto p = nav->presentingViewController()) p->dismissViewControllerAnimated(false);
}

void UIImagesWallViewController::checkFirstRotate(int orientation) {
    // Set before the rotation attempt, because the orientation methods below consult it. With the
    // lock at 1 and the device at 3 it becomes true; a matching orientation clears it.
    _isFirstRotate = orientation != LMPluginBridge::sharedInstance()->fixedOrientation();
    if (_isFirstRotate) platform::ViewController::attemptRotationToDeviceOrientation();
}

void UIImagesWallViewController::didBecameActive() {
    int o = static_cast<int>(platform::Device::currentDevice()->orientation());
    // 0 means the device reports no known orientation, so the status bar's is used instead.
    if (o == 0) o = static_cast<int>(platform::Application::sharedApplication()->statusBarOrientation());
    checkFirstRotate(o);
}

void UIImagesWallViewController::willEnterForgound() {
    checkFirstRotate(static_cast<int>(platform::Device::currentDevice()->orientation()));
}

bool UIImagesWallViewController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) {
    if (_isFirstRotate) return true;
    auto bridge = LMPluginBridge::sharedInstance();
    if (bridge->allowsRotating()) return true;
    return static_cast<int>(o) == bridge->fixedOrientation();
}

unsigned UIImagesWallViewController::supportedInterfaceOrientations() {
    auto bridge = LMPluginBridge::sharedInstance();
    // 30 has bits 1 to 4 set, one for each orientation value. A lock of 3 gives 1 << 3 = 8, that
    // orientation alone; a lock outside 1 to 4 permits all four.
    if (_isFirstRotate || bridge->allowsRotating()) return 30;
    const int fixed = bridge->fixedOrientation();
    if (fixed >= 1 && fixed <= 4) return 1u << fixed;
    return 30;
}

void UIImagesWallViewController::didRotateFromInterfaceOrientation(platform::InterfaceOrientation) {
    if (!_isFirstRotate) return;
    // The one free turn is used up; storing the device's orientation as the lock makes the next
    // check find no difference.
    _isFirstRotate = false;
    LMPluginBridge::sharedInstance()->setFixedOrientation(
        static_cast<int>(platform::Device::currentDevice()->orientation()));
}

}  // namespace browser

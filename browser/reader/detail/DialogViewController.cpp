/*
 * Presents a web page modally and, whenever the application becomes active, reconciles the
 * device's orientation with the rotation lock held by the plugin bridge. create() registers the
 * observers, showSimpleWebView() builds and presents the dialog, and didBecomeActive() either
 * stores a lock or starts one turn. _isFirstRotate links the steps: while it is true both
 * orientation queries permit everything, and didRotateFromInterfaceOrientation() clears it and
 * stores the new lock.
 */
#include "browser/reader/detail/DialogViewController.h"

#include "browser/reader/views/SimpleWebViewController.h"
#include "browser/tabs/LMPluginBridge.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Window.h"

namespace browser {

namespace {

std::shared_ptr<platform::ViewController> keyRoot() {
    auto window = platform::Application::sharedApplication()->keyWindow();
    return window ? std::dynamic_pointer_cast<platform::ViewController>(window->rootViewController())
                  : nullptr;
}

}  // namespace

std::shared_ptr<DialogViewController> DialogViewController::create() {
    auto dialog = make<DialogViewController>();
    std::weak_ptr<DialogViewController> weak = dialog;
    auto center = platform::NotificationCenter::defaultCenter();
    center->addObserver(
        platform::ApplicationWillEnterForegroundNotification, nullptr, [](const platform::Notification&) {},
        dialog.get());
    // The callback holds only a weak pointer, so the registration does not keep the dialog alive.
    // The raw pointer passed last is the owner key by which the destructor removes both observers.
    center->addObserver(
        platform::ApplicationDidBecomeActiveNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->didBecomeActive();
        },
        dialog.get());
    return dialog;
}

DialogViewController::~DialogViewController() {
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

bool DialogViewController::showSimpleWebView(const std::string& url) {
    auto root = keyRoot();
    if (!root) return false;
    auto web = SimpleWebViewController::create();
    web->setUrl(url);
    auto dialog = create();
    dialog->initWithRootViewController(web);
    dialog->setModalPresentationStyle(platform::ModalPresentationStyle::FullScreen);
    root->presentViewController(dialog, true);
    return true;
}

void DialogViewController::viewDidLoad() {
    NavigationController::viewDidLoad();
    // The flag starts out true, so every orientation is permitted until the view has loaded; from
    // here on the lock decides.
    _isFirstRotate = false;
}

void DialogViewController::didBecomeActive() {
    auto bridge = LMPluginBridge::sharedInstance();
    const int device = static_cast<int>(platform::Device::currentDevice()->orientation());
    // Orientation 0 means the device does not know how it is held, so the status bar's orientation
    // becomes the lock instead.
    if (device == 0) {
        bridge->setFixedOrientation(
            static_cast<int>(platform::Application::sharedApplication()->statusBarOrientation()));
        _isFirstRotate = false;
    } else if (bridge->fixedOrientation() == 0) {
        bridge->setFixedOrientation(device);
        _isFirstRotate = false;
    } else if (device != bridge->fixedOrientation()) {
        // Raised before the turn is requested, so that the orientation queries do not refuse it.
        // With lock 1 and device 3, a successful turn leaves the flag set until the rotation event
        // stores 3.
        _isFirstRotate = true;
        // The device's portrait and landscape values name the interface orientation of the same number; a
        // device lying flat, or a dialog not on screen, cannot turn the interface.
        auto window = isViewLoaded() ? view()->window() : nullptr;
        const bool turnable = device >= 1 && device <= 4;
        if (!(turnable && window &&
              platform::ViewController::rotateWindow(*window,
                                                     static_cast<platform::InterfaceOrientation>(device)))) {
            // No turn was started, so no rotation event can be relied on to clear the flag; left
            // set, it would keep rotation free. The old lock stays.
            _isFirstRotate = false;
        }
    } else {
        _isFirstRotate = false;
    }
}

bool DialogViewController::shouldAutorotateToInterfaceOrientation(
    platform::InterfaceOrientation orientation) {
    auto bridge = LMPluginBridge::sharedInstance();
    if (_isFirstRotate || bridge->allowsRotating()) return true;
    return static_cast<int>(orientation) == bridge->fixedOrientation();
}

unsigned DialogViewController::supportedInterfaceOrientations() {
    auto bridge = LMPluginBridge::sharedInstance();
    if (_isFirstRotate || bridge->allowsRotating()) return platform::InterfaceOrientationMaskAll;
    const int locked = bridge->fixedOrientation();
    // Interface masks have one bit per orientation number: lock 3 gives 1 << 3 = 8. The range
    // check also keeps the shift away from 0 and from flat positions.
    return locked >= 1 && locked <= 4 ? 1u << locked
                                      : static_cast<unsigned>(platform::InterfaceOrientationMaskAll);
}

// The window's root screen underneath hears the three rotation events from the platform itself (it sends
// them to the root first, then to what the root presents), so the dialog only settles its lock here.
void DialogViewController::didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) {
    NavigationController::didRotateFromInterfaceOrientation(from);
    // Only the turn begun on activation may move the lock; rotations made while rotating is
    // allowed leave it as it was.
    if (!_isFirstRotate) return;
    _isFirstRotate = false;
    LMPluginBridge::sharedInstance()->setFixedOrientation(
        static_cast<int>(platform::Device::currentDevice()->orientation()));
}

void DialogViewController::subViewControllerWillExit(DialogViewController&) {
    // The root presented the dialog, so the root dismisses it; the controller passed in is not
    // consulted.
    if (auto root = keyRoot()) root->dismissViewControllerAnimated(true);
}

}  // namespace browser

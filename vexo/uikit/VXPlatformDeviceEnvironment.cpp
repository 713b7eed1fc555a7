/*
 * Answers device questions by asking the platform's shared device and application objects at each
 * call, without keeping a copy. Once install has run, the answers come from an instance of this
 * class. The orientation and first responder queries go through the key window and have a plain
 * result for when there is none: 0 or false.
 */
#include "vexo/uikit/VXPlatformDeviceEnvironment.h"

#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "vexo/uikit/UIViewAdditions.h"

namespace vexo {

// Replaces whatever environment was current, so run it before code that depends on the device's
// idiom or orientation.
void VXPlatformDeviceEnvironment::install() {
    VXDeviceEnvironment::setCurrent(std::make_shared<VXPlatformDeviceEnvironment>());
}

std::optional<bool> VXPlatformDeviceEnvironment::isPadIdiom() const {
    return platform::Device::currentDevice()->userInterfaceIdiom() == platform::UserInterfaceIdiom::Pad;
}

std::string VXPlatformDeviceEnvironment::model() const { return platform::Device::currentDevice()->model(); }
std::string VXPlatformDeviceEnvironment::systemVersion() const {
    return platform::Device::currentDevice()->systemVersion();
}
std::string VXPlatformDeviceEnvironment::machine() const {
    return platform::Device::currentDevice()->machine();
}

// The platform's enum value is passed on as a bare number, so callers depend on its numbering.
int VXPlatformDeviceEnvironment::statusBarOrientation() const {
    return static_cast<int>(platform::Application::sharedApplication()->statusBarOrientation());
}

int VXPlatformDeviceEnvironment::keyWindowViewControllerOrientation() const {
    std::shared_ptr<platform::Window> window = platform::Application::sharedApplication()->keyWindow();
    if (!window || window->subviews().empty()) return 0;
    // Starts from the window's first subview, the one at the back, and takes the controller found
    // for it. Without a controller the answer is 0, the same as for an empty window.
    std::shared_ptr<platform::ViewController> controller =
        UIViewAdditions::viewController(*window->subviews().front());
    return controller ? static_cast<int>(controller->interfaceOrientation()) : 0;
}

bool VXPlatformDeviceEnvironment::keyWindowHasFirstResponder() const {
    std::shared_ptr<platform::Window> window = platform::Application::sharedApplication()->keyWindow();
    return window && UIViewAdditions::findFirstResponder(*window) != nullptr;
}

}  // namespace vexo

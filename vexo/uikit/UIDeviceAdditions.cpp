/*
 * Sets the status bar's orientation from the device's current one, filtered by the preferences,
 * and offers two small view-controller helpers. Orientations travel as plain ints and become the
 * platform's enum only at the status-bar call.
 */
#include "vexo/uikit/UIDeviceAdditions.h"

#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/ViewController.h"
#include "vexo/foundation/VXPreferenceProxy.h"

namespace vexo::UIDeviceAdditions {

void setInterfaceOrientation(int orientation) {
    platform::Application::sharedApplication()->setStatusBarOrientation(
        static_cast<platform::InterfaceOrientation>(orientation), false);
}

void rotateToDeviceOrietationIfSetupSupport() {
    const int orientation = static_cast<int>(platform::Device::currentDevice()->orientation());
    const std::shared_ptr<VXPreferenceProxy> preferences = VXPreferenceProxy::sharedVXPreferenceProxy();
    // Orientation 3 without support, for example, falls back to 1 when that is supported;
    // otherwise 4 is used without asking the preferences, so one of the three branches sets an
    // orientation.
    if (preferences->interfaceOrientationSupport(orientation)) {
        setInterfaceOrientation(orientation);
    } else if (preferences->interfaceOrientationSupport(1)) {
        setInterfaceOrientation(1);
    } else {
        setInterfaceOrientation(4);
    }
}

std::shared_ptr<platform::Image> tabbarItemImage(platform::ViewController& controller) {
    std::shared_ptr<platform::TabBarItem> item = controller.tabBarItem();
    return item ? item->image() : nullptr;
}

void back(platform::ViewController& controller) { controller.dismissModalViewControllerAnimated(true); }

}  // namespace vexo::UIDeviceAdditions

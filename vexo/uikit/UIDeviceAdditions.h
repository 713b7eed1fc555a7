#pragma once
// Forced interface orientation (the status bar's step: the platform has no private device setter), the
// setting-guided rotation, and the view-controller helpers of the component.
#include <memory>

namespace platform {
class Image;
class ViewController;
}  // namespace platform

namespace vexo::UIDeviceAdditions {

// Sets the status bar's orientation without animation.
void setInterfaceOrientation(int orientation);
// Forces the device's orientation when the orientation setting allows it, else portrait when allowed,
// else landscape left (4).
void rotateToDeviceOrietationIfSetupSupport();

std::shared_ptr<platform::Image> tabbarItemImage(platform::ViewController& controller);
// Dismisses the controller's modally presented controller, animated.
void back(platform::ViewController& controller);

}  // namespace vexo::UIDeviceAdditions

#pragma once
// The component's device environment read from the platform: the device's idiom and model, the status
// bar's orientation, and the key window's view controller and first responder.
#include "vexo/foundation/VXDevice.h"

namespace vexo {

class VXPlatformDeviceEnvironment : public VXDeviceEnvironment {
public:
    // Makes it the current environment.
    static void install();

    std::optional<bool> isPadIdiom() const override;
    std::string model() const override;
    std::string systemVersion() const override;
    std::string machine() const override;
    std::string carrierName() const override { return {}; }
    int statusBarOrientation() const override;
    int keyWindowViewControllerOrientation() const override;
    bool keyWindowHasFirstResponder() const override;
};

}  // namespace vexo

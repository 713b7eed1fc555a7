#pragma once
// The component's device and orientation questions. They read the device through VXDeviceEnvironment,
// which the application fills from the platform's device, screen and window (the view layer sits above
// this library); tests install their own.
#include <memory>
#include <optional>
#include <string>

namespace vexo {

class VXDeviceEnvironment {
public:
    virtual ~VXDeviceEnvironment() = default;

    // The installed environment (the defaults below until one is installed); reset with the singletons.
    static std::shared_ptr<VXDeviceEnvironment> current();
    static void setCurrent(std::shared_ptr<VXDeviceEnvironment> environment);

    // true for the pad idiom, false for the phone idiom; nullopt when the device does not answer.
    virtual std::optional<bool> isPadIdiom() const { return true; }
    // The interface idiom's number (0 phone, 1 pad, others unknown kinds); nullopt when the device does not
    // answer. Follows isPadIdiom unless an environment reports another number.
    virtual std::optional<int> interfaceIdiom() const {
        const std::optional<bool> pad = isPadIdiom();
        if (!pad) return std::nullopt;
        return *pad ? 1 : 0;
    }
    // The model text ("iPad", "iPhone", "iPhone Simulator").
    virtual std::string model() const { return "iPad"; }
    virtual std::string systemVersion() const { return "6.1"; }
    // The hardware model identifier ("iPad3,1").
    virtual std::string machine() const { return "x86_64"; }
    // The cellular provider's carrier name; "" when there is none.
    virtual std::string carrierName() const { return {}; }
    // The status bar's orientation (1 portrait, 2 upside down, 3 and 4 landscape; 0 none reported).
    virtual int statusBarOrientation() const { return 1; }
    // The interface orientation of the view controller of the key window's first subview; 0 when none.
    virtual int keyWindowViewControllerOrientation() const { return 0; }
    // Whether the key window holds a first responder.
    virtual bool keyWindowHasFirstResponder() const { return false; }
};

// The system version text's leading number (as 4.3 for "4.3.2").
float VXSystemVersion();
bool VXIsSimulator();
bool VXIsPad();
// Whether the device is a phone or pod with a high-resolution screen (by its hardware identifier).
bool VXIsHighResolutionPhone();
bool VXIsHighResolutionPhone(const std::string& machine);
bool VXHasCellularNetwork();
bool VXHasFirstResponder();
int VXCurrentInterfaceOrientation();
bool VXIsPortrait();

}  // namespace vexo

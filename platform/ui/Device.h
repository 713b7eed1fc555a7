/*
 * Holds plain values that start from built-in defaults and are replaced through setters. Two
 * setters do more than store: setUserInterfaceIdiom() also rewrites the model, so a custom model
 * has to be set after the idiom, and setOrientation() posts a notification.
 */
#pragma once
// The device: idiom, model, system name and version, orientation (with its notification), identifier and
// hardware machine name. Headless values are settable for tests and options.
#include <memory>
#include <string>

namespace platform {

enum class UserInterfaceIdiom { Phone = 0, Pad = 1 };
enum class DeviceOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    FaceUp = 5,
    FaceDown = 6
};

inline constexpr const char* DeviceOrientationDidChangeNotification =
    "UIDeviceOrientationDidChangeNotification";

class Device {
public:
    static std::shared_ptr<Device> currentDevice();

    UserInterfaceIdiom userInterfaceIdiom() const { return idiom_; }
    void setUserInterfaceIdiom(UserInterfaceIdiom idiom);
    const std::string& model() const { return model_; }
    // Lasts until the next setUserInterfaceIdiom(), which overwrites it; localizedModel() returns
    // this same string.
    void setModel(const std::string& model) { model_ = model; }
    const std::string& localizedModel() const { return model_; }
    const std::string& name() const { return name_; }
    const std::string& systemName() const { return systemName_; }
    const std::string& systemVersion() const { return systemVersion_; }
    void setSystemVersion(const std::string& version) { systemVersion_ = version; }
    // The system control value "hw.machine" ("x86_64" by default).
    const std::string& machine() const { return machine_; }
    void setMachine(const std::string& machine) { machine_ = machine; }
    const std::string& uniqueIdentifier() const { return identifier_; }
    void setUniqueIdentifier(const std::string& id) { identifier_ = id; }
    bool isMultitaskingSupported() const { return true; }

    DeviceOrientation orientation() const { return orientation_; }
    // Changes the orientation and posts "UIDeviceOrientationDidChangeNotification" when it differs.
    void setOrientation(DeviceOrientation orientation);
    // Calls nest: after two begins, isGeneratingDeviceOrientationNotifications() stays true until
    // the second end.
    void beginGeneratingDeviceOrientationNotifications() { ++generating_; }
    void endGeneratingDeviceOrientationNotifications() {
        // An end without a matching begin is ignored, so the count stays at 0 or above and a later
        // begin still takes effect.
        if (generating_ > 0) --generating_;
    }
    bool isGeneratingDeviceOrientationNotifications() const { return generating_ > 0; }

private:
    UserInterfaceIdiom idiom_ = UserInterfaceIdiom::Pad;
    // Has to agree with the default idiom_, because the model is derived only when
    // setUserInterfaceIdiom() runs.
    std::string model_ = "iPad";
    std::string name_ = "kesu";
    std::string systemName_ = "iPhone OS";
    std::string systemVersion_ = "6.1";
    std::string machine_ = "x86_64";
    std::string identifier_ = "0000000000000000000000000000000000000000";
    DeviceOrientation orientation_ = DeviceOrientation::Portrait;
    int generating_ = 0;
};

}  // namespace platform

#pragma once
// The base of the television remote's resource classes: where a module's resource bundle lies inside the
// application's resources, and the device kind its pictures and frames are chosen by.
#include <optional>
#include <string>

namespace vexo {

class VXResouce {
public:
    enum class DeviceKind { Pad, Phone };

    // The main bundle's path for the base (no module); "<resources>/<module>.bundle/" for a module.
    static std::string bundlePath(const std::optional<std::string>& moduleName = std::nullopt);
    static std::string currentLanguage() { return "zh-Hans"; }
    // Pad for the idiom 1, phone for 0 or no answer; nullopt for any other idiom.
    static std::optional<DeviceKind> deviceKind();
    // The status bar's interface orientation (1 to 4; 0 when none reported).
    static int statusBarOrientation();
};

}  // namespace vexo

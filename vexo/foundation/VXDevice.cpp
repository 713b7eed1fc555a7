/*
 * Answers questions about the device by asking the installed VXDeviceEnvironment and interpreting
 * its raw texts and numbers. The environment lives in a holder among the singletons, and the free
 * functions fetch it anew on each call, so a newly installed one takes effect at once. Install it
 * before asking, or the header's defaults answer.
 */
#include "vexo/foundation/VXDevice.h"

#include <cstdlib>
#include <string_view>

#include "platform/base/Log.h"
#include "platform/foundation/Singletons.h"
#include "vexo/foundation/VXLog.h"

namespace vexo {

namespace {

// Starts with the default environment, so current() has an object to return before setCurrent is
// ever called.
struct EnvironmentHolder {
    std::shared_ptr<VXDeviceEnvironment> environment = std::make_shared<VXDeviceEnvironment>();
};

std::shared_ptr<EnvironmentHolder> holder() { return platform::Singletons::get<EnvironmentHolder>(); }

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }
// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

std::shared_ptr<VXDeviceEnvironment> VXDeviceEnvironment::current() { return holder()->environment; }

void VXDeviceEnvironment::setCurrent(std::shared_ptr<VXDeviceEnvironment> environment) {
    // Null restores the defaults rather than storing an empty pointer, which the callers would
    // dereference. Callers still holding the former environment keep it alive.
    holder()->environment = environment ? std::move(environment) : std::make_shared<VXDeviceEnvironment>();
}

float VXSystemVersion() {
    const std::string version = VXDeviceEnvironment::current()->systemVersion();
    // Conversion stops at the second dot, and a text without a leading number gives 0.
    return std::strtof(version.c_str(), nullptr);
}

bool VXIsSimulator() { return contains(VXDeviceEnvironment::current()->model(), "Simulator"); }

// A device that does not answer counts as not a pad.
bool VXIsPad() { return VXDeviceEnvironment::current()->isPadIdiom().value_or(false); }

bool VXIsHighResolutionPhone(const std::string& machine) {
    if (machine == "iFPGA") return true;
    // These need exact matches ahead of the table; otherwise the general "iPhone" rule would
    // answer true for them.
    if (machine == "iPhone1,1" || machine == "iPhone1,2") return false;
    struct Rule {
        const char* prefix;
        bool highResolution;
    };
    // The first matching prefix wins, so numbered models must stay ahead of the bare family names.
    // "iPad2,1" stops at "iPad2" with false, while "iPhone5,1" matches no numbered rule and
    // reaches "iPhone" with true.
    static const Rule rules[] = {{"iPhone2", false}, {"iPhone3", true}, {"iPhone4", true}, {"iPod1", false},
                                 {"iPod2", false},   {"iPod3", false},  {"iPod4", false},  {"iPad1", false},
                                 {"iPad2", false},   {"iPad3", true},   {"AppleTV2", true}, {"iPhone", true},
                                 {"iPod", true},     {"iPad", true}};
    for (const Rule& rule : rules) {
        if (startsWith(machine, rule.prefix)) return rule.highResolution;
    }
    // An identifier of no listed family, such as "x86_64", counts as high resolution.
    return true;
}

bool VXIsHighResolutionPhone() {
    if (VXIsPad()) return false;
    return VXIsHighResolutionPhone(VXDeviceEnvironment::current()->machine());
}

bool VXHasCellularNetwork() {
    if (VXIsSimulator()) return true;
    const std::shared_ptr<VXDeviceEnvironment> device = VXDeviceEnvironment::current();
    const std::string model = device->model();
    if (contains(model, "iPhone")) return true;
    if (contains(model, "iPod")) return false;
    // Reached by models that are neither phone nor pod. Below 4.0 the answer is yes without asking
    // for a carrier; from 4.0 on, a carrier name must be present.
    if (VXSystemVersion() < 4.0f) return true;
    const std::string carrier = device->carrierName();
    platform::log::write(kVXLogSubsystem, platform::log::Level::Info,
                         platform::stringWithFormat("subscriberCellularProvider:%@", carrier));
    return !carrier.empty();
}

bool VXHasFirstResponder() { return VXDeviceEnvironment::current()->keyWindowHasFirstResponder(); }

int VXCurrentInterfaceOrientation() {
    const std::shared_ptr<VXDeviceEnvironment> device = VXDeviceEnvironment::current();
    const int orientation = device->statusBarOrientation();
    // 0 means the status bar reported nothing, so the view controller is asked; its answer may be
    // 0 as well.
    if (orientation != 0) return orientation;
    return device->keyWindowViewControllerOrientation();
}

bool VXIsPortrait() {
    const int orientation = VXCurrentInterfaceOrientation();
    // Upside down counts as portrait, and an unknown orientation (0) does not.
    return orientation == 1 || orientation == 2;
}

}  // namespace vexo

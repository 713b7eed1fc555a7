/*
 * Answers where resources lie and what device is running by asking the main bundle and the current
 * VXDeviceEnvironment anew on each call, keeping no result.
 */
#include "vexo/multiscreen/VXResouce.h"

#include "platform/base/Format.h"
#include "platform/foundation/Bundle.h"
#include "vexo/foundation/VXDevice.h"

namespace vexo {

std::string VXResouce::bundlePath(const std::optional<std::string>& moduleName) {
    const std::string main = platform::Bundle::mainBundle()->bundlePath();
    if (!moduleName) return main;
    std::string component = platform::stringWithFormat("%@.bundle/", *moduleName);
    // A slash goes in only where the main path lacks one: "/App" and "/App/" both give
    // "/App/NetTask.bundle/".
    return main.empty() || main.back() == '/' ? main + component : main + "/" + component;
}

std::optional<VXResouce::DeviceKind> VXResouce::deviceKind() {
    const std::optional<int> idiom = VXDeviceEnvironment::current()->interfaceIdiom();
    if (!idiom || *idiom == 0) return DeviceKind::Phone;
    if (*idiom == 1) return DeviceKind::Pad;
    return std::nullopt;
}

int VXResouce::statusBarOrientation() { return VXDeviceEnvironment::current()->statusBarOrientation(); }

}  // namespace vexo

/*
 * Answers a page's questions about the application and the device by asking the platform at each
 * call. The methods ignore their parameters and keep no state; a static table leads from the
 * script name to the method.
 */
#include "browser/bridge/KSDeviceInfoHandler.h"

#include "platform/base/Format.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Device.h"

namespace browser {

std::optional<platform::Value> KSDeviceInfoHandler::callMethodIfExist(const std::string& name,
                                                                      const platform::Value& params) {
    // A new method must be entered here as well, or pages cannot reach it.
    static const BridgeMethodTable<KSDeviceInfoHandler> table{
        {"bundleVersion", &KSDeviceInfoHandler::bundleVersion},
        {"modal", &KSDeviceInfoHandler::modal},
        {"systemName", &KSDeviceInfoHandler::systemName},
    };
    return callExported(*this, table, name, params);
}

std::optional<platform::Value> KSDeviceInfoHandler::bundleVersion(const platform::Value&) {
    platform::Value version = platform::Bundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString");
    // Anything but a string, such as a null value, answers nothing.
    if (!version.isString()) return std::nullopt;
    return version;
}

std::optional<platform::Value> KSDeviceInfoHandler::modal(const platform::Value&) {
    return platform::Value(platform::Device::currentDevice()->model());
}

std::optional<platform::Value> KSDeviceInfoHandler::systemName(const platform::Value&) {
    auto device = platform::Device::currentDevice();
    // One space joins the parts: name "X" and version "1.2" give "X 1.2".
    return platform::Value(platform::stringWithFormat("%@ %@", device->systemName(), device->systemVersion()));
}

}  // namespace browser

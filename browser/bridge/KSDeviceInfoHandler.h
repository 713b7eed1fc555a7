#pragma once
// The device object of a page ("_brdg_device"): the application's version, the device model and the
// system's name and version.
#include "browser/bridge/Bridge4iOS.h"

namespace browser {

class KSDeviceInfoHandler : public Bridge4iOS {
public:
    KSDeviceInfoHandler() : Bridge4iOS("_brdg_device") {}
    std::optional<platform::Value> callMethodIfExist(const std::string& name, const platform::Value& params) override;
    std::optional<platform::Value> bundleVersion(const platform::Value& params);
    std::optional<platform::Value> modal(const platform::Value& params);
    std::optional<platform::Value> systemName(const platform::Value& params);
};

}  // namespace browser

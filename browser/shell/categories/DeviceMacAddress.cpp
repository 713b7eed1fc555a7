#include "browser/shell/categories/DeviceMacAddress.h"

#include "browser/shell/utilities/SysUtils.h"
#include "platform/base/Digest.h"
#include "platform/ui/Device.h"

namespace browser::DeviceMacAddress {

std::optional<std::string> macAddress(std::string_view separator) {
    std::optional<std::string> mac = SysUtils::localMacAddress();
    if (!mac) return std::nullopt;
    std::string out;
    for (char c : *mac) {
        if (c == ':')
            out += separator;
        else
            out += c;
    }
    return out;
}

std::string identifierForMacText(std::string_view macText) {
    std::string hex = platform::Digest::hex(platform::DigestAlgorithm::SHA256, macText);
    // The 64 lower-case digits in groups, as "-" inserted at 8, 13, 18, 23, 36, 49, 54, 59 and 64 of the growing text.
    std::string out;
    std::size_t at = 0;
    for (std::size_t length : {8, 4, 4, 4, 12, 12, 4, 4, 4, 8}) {
        if (!out.empty()) out += '-';
        out.append(hex, at, length);
        at += length;
    }
    return out;
}

std::string uniqueDeviceIdentifier() {
    std::optional<std::string> mac = macAddress("");
    return identifierForMacText(mac ? *mac : platform::Device::currentDevice()->uniqueIdentifier());
}

}  // namespace browser::DeviceMacAddress

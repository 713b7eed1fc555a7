/*
 * Answers questions about the device from the user defaults and the list of network interfaces,
 * keeping no state between calls. A valid configured hardware address wins over the interfaces,
 * while the carrier is read from the settings alone, with "" for each one that is missing.
 * macAddress only reformats what hardwareAddress returns.
 */
#include "platform/device/DeviceInfo.h"

#include <cctype>

#include "platform/foundation/UserDefaults.h"
#include "platform/net/NetworkInterfaces.h"

namespace platform {
namespace {

// Accepts "aabbccddeeff" or six hexadecimal pairs separated by ':' or '-'; gives the colon form or "".
std::string normalizedMAC(const std::string& text) {
    // Separators are dropped wherever they stand; the digits left over decide.
    std::string hex;
    for (char c : text) {
        if (c == ':' || c == '-') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
        hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // An unset setting arrives as "" and leaves here too, which sends hardwareAddress on to the
    // interfaces.
    if (hex.size() != 12) return {};
    std::string out;
    for (int i = 0; i < 6; ++i) out += (i ? ":" : "") + hex.substr(static_cast<std::size_t>(i) * 2, 2);
    return out;
}

std::string setting(const char* key) {
    return UserDefaults::standardUserDefaults()->stringForKey(key).value_or("");
}

}  // namespace

std::string DeviceInfo::hardwareAddress() {
    std::string configured = normalizedMAC(setting(kHardwareAddressDefaultsKey));
    if (!configured.empty()) return configured;
    for (auto& entry : NetworkInterfaces::all())
        if (entry.isUp && !entry.isLoopback && !entry.hardwareAddress.empty() &&
            entry.hardwareAddress != "00:00:00:00:00:00")
            return entry.hardwareAddress;
    return {};
}

std::string DeviceInfo::macAddress(const std::string& separator) {
    std::string address = hardwareAddress();
    std::string out;
    for (char c : address) {
        // Replacing ':' alone is enough because a configured address has been brought to the colon
        // form: "aa:0b" with "-" gives "AA-0B".
        if (c == ':')
            out += separator;
        else
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string DeviceInfo::ipAddress() { return NetworkInterfaces::primary().ipv4Address; }

CarrierInfo DeviceInfo::carrier() {
    return CarrierInfo{setting(kCarrierNameDefaultsKey), setting(kCarrierCountryCodeDefaultsKey),
                       setting(kCarrierNetworkCodeDefaultsKey)};
}

}  // namespace platform

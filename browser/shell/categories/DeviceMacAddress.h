#pragma once
// The device's WiFi hardware address as text and the device identifier derived from it.
#include <optional>
#include <string>
#include <string_view>

namespace browser::DeviceMacAddress {

// Six upper-case hexadecimal pairs joined by the separator; nullopt when the interface has none.
std::optional<std::string> macAddress(std::string_view separator);
// The SHA-256 of the address (without separators) as 73 upper-case characters in groups of 8, 4, 4, 4,
// 12, 12, 4, 4, 4 and 8 hexadecimal digits joined by "-". Without an address the platform's device
// identifier is hashed instead.
std::string uniqueDeviceIdentifier();
// The identifier rule applied to a given address text.
std::string identifierForMacText(std::string_view macText);

}  // namespace browser::DeviceMacAddress

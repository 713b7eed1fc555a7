#pragma once
// Device facts the program derives identifiers from: the hardware (MAC) address, the IPv4 address and the
// cellular carrier. The hardware address comes from the setting "KesuHardwareAddress" when present, else
// from the first interface that is up, not loopback and has a link-layer address; never from a fixed
// interface name.
#include <string>

namespace platform {

inline constexpr const char* kHardwareAddressDefaultsKey = "KesuHardwareAddress";
inline constexpr const char* kCarrierNameDefaultsKey = "KesuCarrierName";
inline constexpr const char* kCarrierCountryCodeDefaultsKey = "KesuCarrierMobileCountryCode";
inline constexpr const char* kCarrierNetworkCodeDefaultsKey = "KesuCarrierMobileNetworkCode";

struct CarrierInfo {
    std::string carrierName;        // empty: no SIM (the default here)
    std::string mobileCountryCode;  // "460"
    std::string mobileNetworkCode;  // "00"
};

class DeviceInfo {
public:
    // "aa:bb:cc:dd:ee:ff" in lower case, or "" when neither the setting nor an interface gives one.
    static std::string hardwareAddress();
    // The same six bytes in upper case joined by `separator` ("AA:BB:..." or "AABBCCDDEEFF" for ""), as the
    // device identifiers are made; "" when there is no address.
    static std::string macAddress(const std::string& separator);
    // The IPv4 address of the primary interface (the first up, non-loopback one), "" when there is none.
    static std::string ipAddress();
    static CarrierInfo carrier();
};

}  // namespace platform

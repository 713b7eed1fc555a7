#pragma once
// The analytics' device identity and text helpers: the link-level address of the interface named in the
// settings, the upper-case hexadecimal writer and the URL encoder of the reports.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::AnalyticsUtility {

// The setting naming the interface whose address identifies the device ("en0" unless set).
inline constexpr const char* kMacInterfaceKey = "VXAnalyticsMacInterface";

// Twelve upper-case hexadecimal digits of the interface's address; nullopt (logged) when there is none.
std::optional<std::string> MacAddress();
// "00:1f:5b:aa:01:02" -> "001F5BAA0102"; nullopt unless six two-digit parts.
std::optional<std::string> macText(const std::string& hardwareAddress);
// Two upper-case hexadecimal digits per byte.
std::string gsmBytes2String(const std::uint8_t* bytes, std::size_t length);
// A blank becomes "%20"; letters, digits, "-", "." and "_" stay; any other byte becomes "%XX".
std::string urlencode(std::string_view bytes);

}  // namespace vexo::AnalyticsUtility

#pragma once
// The reports' encipherment: TEA with 16 cycles over the first 256 bytes in 8-byte blocks (little-endian
// words, no padding: a short tail and everything after 256 bytes stay plain), written as upper-case
// hexadecimal. The key is a setting (32 hexadecimal digits, the four key words in order) with a default;
// the analytics server deciphers with the same key.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Data.h"

namespace vexo {

class Tea {
public:
    std::array<std::uint32_t, 4> k{};
    // Enciphers the buffer in place; bit 0 of `flag` selects the built-in key, else the object's words.
    void encipher(std::uint8_t* buffer, std::size_t length, unsigned flag) const;
    // The inverse (the analytics server's side; tests).
    static void decipher(std::uint8_t* buffer, std::size_t length, const std::array<std::uint32_t, 4>& key);
    static std::array<std::uint32_t, 4> builtInKey();
};

namespace VXTea {
inline constexpr const char* kKeySetting = "VXAnalyticsTeaKey";
inline constexpr const char* kDefaultKey = "56455830414E414C595349532D4B4559";
std::optional<std::string> teaStringWithEncryptedString(const std::string& text);
std::optional<platform::Data> teaDataWithEncryptedString(const std::string& text);
}  // namespace VXTea

}  // namespace vexo

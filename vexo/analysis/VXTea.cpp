/*
 * Enciphers report text and writes it as hexadecimal. teaStringWithEncryptedString copies the text
 * to a byte buffer, Tea::encipher changes it in place with the key from builtInKey, and
 * gsmBytes2String turns the result into text. encipher and decipher share load, store and the
 * constants, so a change to one of these affects both directions and what the receiver must do.
 */
#include "vexo/analysis/VXTea.h"

#include <cstdlib>
#include <cstring>

#include "platform/foundation/UserDefaults.h"
#include "vexo/analysis/AnalyticsUtility.h"

namespace vexo {

namespace {

constexpr std::uint32_t kDelta = 0x9E3779B9u;
constexpr int kCycles = 16;
constexpr std::size_t kEnciphered = 256;

// Builds the word byte by byte, so the result does not depend on the machine's byte order: 01 02
// 03 04 gives 0x04030201.
std::uint32_t load(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void store(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Cuts the text into four words of eight digits, each read as a number with its highest digit
// first. If strtoul stops before the eighth character, as at a "G", the whole key is refused.
std::optional<std::array<std::uint32_t, 4>> keyFromHex(const std::string& text) {
    if (text.size() != 32) return std::nullopt;
    std::array<std::uint32_t, 4> key{};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string word = text.substr(i * 8, 8);
        char* end = nullptr;
        key[i] = static_cast<std::uint32_t>(std::strtoul(word.c_str(), &end, 16));
        if (end != word.c_str() + 8) return std::nullopt;
    }
    return key;
}

}  // namespace

std::array<std::uint32_t, 4> Tea::builtInKey() {
    const auto configured = platform::UserDefaults::standardUserDefaults()->stringForKey(VXTea::kKeySetting);
    if (configured)
        if (auto key = keyFromHex(*configured)) return *key;
    // Reached when the setting is absent or refused by keyFromHex. The result is dereferenced
    // unchecked, so the default must stay a text that keyFromHex accepts.
    return *keyFromHex(VXTea::kDefaultKey);
}

void Tea::encipher(std::uint8_t* buffer, std::size_t length, unsigned flag) const {
    const std::array<std::uint32_t, 4> key = (flag & 1) ? builtInKey() : k;
    if (length > kEnciphered) length = kEnciphered;
    // Steps over whole blocks: 20 bytes give blocks at 0 and 8, and bytes 16 to 19 keep their
    // values.
    for (std::size_t at = 0; at + 8 <= length; at += 8) {
        std::uint32_t v0 = load(buffer + at), v1 = load(buffer + at + 4), sum = 0;
        for (int i = 0; i < kCycles; ++i) {
            sum += kDelta;
            v0 += ((v1 << 4) + key[0]) ^ (v1 + sum) ^ ((v1 >> 5) + key[1]);
            // Uses the v0 just changed, which is why decipher has to undo v1 first.
            v1 += ((v0 << 4) + key[2]) ^ (v0 + sum) ^ ((v0 >> 5) + key[3]);
        }
        store(buffer + at, v0);
        store(buffer + at + 4, v1);
    }
}

void Tea::decipher(std::uint8_t* buffer, std::size_t length, const std::array<std::uint32_t, 4>& key) {
    if (length > kEnciphered) length = kEnciphered;
    for (std::size_t at = 0; at + 8 <= length; at += 8) {
        std::uint32_t v0 = load(buffer + at), v1 = load(buffer + at + 4);
        // The sum encipher ended with, modulo 2^32: 16 times kDelta is 0xE3779B90.
        std::uint32_t sum = kDelta * static_cast<std::uint32_t>(kCycles);
        for (int i = 0; i < kCycles; ++i) {
            v1 -= ((v0 << 4) + key[2]) ^ (v0 + sum) ^ ((v0 >> 5) + key[3]);
            v0 -= ((v1 << 4) + key[0]) ^ (v1 + sum) ^ ((v1 >> 5) + key[1]);
            sum -= kDelta;
        }
        store(buffer + at, v0);
        store(buffer + at + 4, v1);
    }
}

namespace VXTea {

// Takes plain text, in spite of the name, and returns two digits per byte. "abc" is shorter than a
// block and gives "616263"; an empty text, or one that begins with a zero byte, gives nullopt.
std::optional<std::string> teaStringWithEncryptedString(const std::string& text) {
    // The text up to its first zero byte, whatever its length.
    const std::size_t length = strnlen(text.data(), text.size());
    if (length == 0) return std::nullopt;
    std::vector<std::uint8_t> bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
    // Flag 1 selects the built-in key, so the temporary object's own k is not used.
    Tea().encipher(bytes.data(), bytes.size(), 1);
    return AnalyticsUtility::gsmBytes2String(bytes.data(), bytes.size());
}

std::optional<platform::Data> teaDataWithEncryptedString(const std::string& text) {
    const auto hex = teaStringWithEncryptedString(text);
    if (!hex) return std::nullopt;
    return platform::Data::fromString(*hex);
}

}  // namespace VXTea

}  // namespace vexo

#include "browser/shell/CipherHelper.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/base/Utf16.h"

namespace browser {
namespace {

// Letters and digits map among themselves and the other printable characters among themselves, so
// scrambled identifiers stay safe in a query; control characters stay as they are.
constexpr std::uint8_t kEncodeTable[128] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f,
    0x27, 0x3b, 0x5f, 0x24, 0x2e, 0x5c, 0x21, 0x2b, 0x3f, 0x7d, 0x28, 0x3c, 0x60, 0x25, 0x2f, 0x5d,
    0x48, 0x65, 0x31, 0x4f, 0x6c, 0x38, 0x56, 0x73, 0x46, 0x63, 0x22, 0x2c, 0x40, 0x7e, 0x29, 0x3d,
    0x7b, 0x7a, 0x4d, 0x6a, 0x36, 0x54, 0x71, 0x44, 0x61, 0x78, 0x4b, 0x68, 0x34, 0x52, 0x6f, 0x42,
    0x59, 0x76, 0x49, 0x66, 0x32, 0x50, 0x6d, 0x39, 0x57, 0x74, 0x47, 0x26, 0x3a, 0x5e, 0x23, 0x2d,
    0x5b, 0x64, 0x30, 0x4e, 0x6b, 0x37, 0x55, 0x72, 0x45, 0x62, 0x79, 0x4c, 0x69, 0x35, 0x53, 0x70,
    0x43, 0x5a, 0x77, 0x4a, 0x67, 0x33, 0x51, 0x6e, 0x41, 0x58, 0x75, 0x20, 0x2a, 0x3e, 0x7c, 0x7f,
};

// The decode table is the inverse of the encode table.
constexpr std::array<std::uint8_t, 128> inverseOf(const std::uint8_t (&table)[128]) {
    std::array<std::uint8_t, 128> inverse{};
    for (unsigned i = 0; i < 128; ++i) inverse[table[i]] = static_cast<std::uint8_t>(i);
    return inverse;
}
constexpr std::array<std::uint8_t, 128> kDecodeTable = inverseOf(kEncodeTable);

constexpr bool isInverse() {
    for (unsigned i = 0; i < 128; ++i)
        if (kDecodeTable[kEncodeTable[i]] != i) return false;
    return true;
}
static_assert(isInverse(), "the encode table must be a permutation of the 7-bit characters");

// The byte transform's terms: a = kA1*n + kA2*i, b = (kB1*n + kB2*i) mod kModulus, c = kC1*n + kC2*i.
// c undoes a modulo 256 and b stays below 32, so a printable name never stores a zero byte.
constexpr unsigned kA1 = 7, kA2 = 3;
constexpr unsigned kB1 = 5, kB2 = 11, kModulus = 29;
constexpr unsigned kC1 = 249, kC2 = 253;

struct Terms {
    std::uint8_t a, b, c;
};

Terms termsFor(std::size_t n, std::size_t i) {
    return {static_cast<std::uint8_t>(kA1 * n + kA2 * i),
            static_cast<std::uint8_t>((kB1 * n + kB2 * i) % kModulus),
            static_cast<std::uint8_t>(kC1 * n + kC2 * i)};
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// One byte per UTF-16 unit: the table entry for units whose low 8 bits are below 128, else zero.
std::vector<std::uint8_t> mapUnits(std::string_view text, const std::uint8_t* table) {
    std::u16string units = platform::utf8ToUtf16(text);
    std::vector<std::uint8_t> bytes(units.size(), 0);
    for (std::size_t i = 0; i < units.size(); ++i) {
        unsigned low = units[i] & 0xFF;
        if (low < 128) bytes[i] = table[low];
    }
    return bytes;
}

}  // namespace

std::string CipherHelper::encodeString(std::string_view text) {
    std::vector<std::uint8_t> bytes = mapUnits(text, kEncodeTable);
    std::string out;
    for (std::uint8_t b : bytes) {
        if (b == 0) break;
        out += static_cast<char>(b);
    }
    return replaceAll(out, " ", "%20");
}

std::string CipherHelper::decodeString(std::string_view text) {
    std::string spaced = replaceAll(std::string(text), "%20", " ");
    std::vector<std::uint8_t> bytes = mapUnits(spaced, kDecodeTable.data());
    std::string out;
    for (std::uint8_t b : bytes) {
        if (b == 0) break;
        out += static_cast<char>(b);
    }
    return out;
}

bool CipherHelper::decrypt(char* bytes) {
    std::size_t n = std::strlen(bytes);
    for (std::size_t i = 0; i < n; ++i) {
        Terms t = termsFor(n, i);
        auto byte = static_cast<std::uint8_t>(bytes[i]);
        byte = static_cast<std::uint8_t>(static_cast<std::uint8_t>(byte + t.a) ^ t.b);
        bytes[i] = static_cast<char>(static_cast<std::uint8_t>(byte + t.c));
    }
    return true;
}

bool CipherHelper::encrypt(char* bytes) {
    std::size_t n = std::strlen(bytes);
    for (std::size_t i = 0; i < n; ++i) {
        Terms t = termsFor(n, i);
        auto byte = static_cast<std::uint8_t>(bytes[i]);
        byte = static_cast<std::uint8_t>(static_cast<std::uint8_t>(byte - t.c) ^ t.b);
        bytes[i] = static_cast<char>(static_cast<std::uint8_t>(byte - t.a));
    }
    return true;
}

std::string CipherHelper::getDataFormArray(const char* stored) {
    std::vector<char> copy(stored, stored + std::strlen(stored) + 1);
    decrypt(copy.data());
    return std::string(copy.data());
}

}  // namespace browser

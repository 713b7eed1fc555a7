/*
 * Converts a byte vector to and from hex and Base64 text. Both parsers build a separate vector and
 * wrap it in a Data only once the whole text has been accepted, so a bad character yields nullopt
 * and no partial result.
 */
#include "platform/base/Data.h"

#include <cstring>

#include "platform/base/AsciiText.h"

namespace platform {

Data::Data(const void* bytes, std::size_t length) {
    append(bytes, length);
}

Data Data::fromString(std::string_view text) {
    return Data(text.data(), text.size());
}

void Data::append(const void* bytes, std::size_t length) {
    // Returning here lets a null pointer come with a zero length.
    if (length == 0) return;
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    _bytes.insert(_bytes.end(), p, p + length);
}

std::string Data::hexString(bool upperCase) const {
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.resize(_bytes.size() * 2);
    for (std::size_t i = 0; i < _bytes.size(); ++i) {
        out[2 * i] = digits[_bytes[i] >> 4];
        out[2 * i + 1] = digits[_bytes[i] & 0xF];
    }
    return out;
}

std::optional<Data> Data::fromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> out(hex.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        int hi = hexDigitValue(hex[2 * i]), lo = hexDigitValue(hex[2 * i + 1]);
        // Tested before the digits are combined, as -1 would corrupt the byte. "1f" gives 1 and
        // 15, hence 1 << 4 | 15 = 31.
        if (hi < 0 || lo < 0) return std::nullopt;
        out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return Data(std::move(out));
}

static const char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Data::base64() const {
    std::string out;
    // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((_bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < _bytes.size(); i += 3) {
        std::uint32_t v = _bytes[i] << 16 | _bytes[i + 1] << 8 | _bytes[i + 2];
        out += kBase64Alphabet[v >> 18 & 63];
        out += kBase64Alphabet[v >> 12 & 63];
        out += kBase64Alphabet[v >> 6 & 63];
        out += kBase64Alphabet[v & 63];
    }
    std::size_t rest = _bytes.size() - i;
    if (rest > 0) {
        // One or two bytes remain, and the missing ones count as zero bits. The single byte 0x4D
        // gives indexes 19 and 16, then two pads: "TQ==".
        std::uint32_t v = _bytes[i] << 16 | (rest == 2 ? _bytes[i + 1] << 8 : 0);
        out += kBase64Alphabet[v >> 18 & 63];
        out += kBase64Alphabet[v >> 12 & 63];
        out += rest == 2 ? kBase64Alphabet[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<Data> Data::fromBase64(std::string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t acc = 0;
    int bits = 0;
    bool padding = false;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        if (c == '=') {
            padding = true;
            continue;
        }
        const char* at = std::strchr(kBase64Alphabet, c);
        // strchr also finds the terminating zero of the alphabet, so a NUL byte needs its own
        // test. After the first '=' only whitespace and further '=' are accepted.
        if (padding || c == '\0' || at == nullptr) return std::nullopt;
        // Old bits simply shift out of the top of the unsigned accumulator; only the lowest `bits`
        // bits are still waiting. For "TQ==", 19 and 16 make 1232 with 12 bits, and 1232 >> 4 = 77
        // is the byte; the last 4 bits are dropped.
        acc = acc << 6 | static_cast<std::uint32_t>(at - kBase64Alphabet);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(acc >> bits & 0xFF));
        }
    }
    // A lone 6-bit group cannot encode a byte.
    if (bits >= 6) return std::nullopt;
    return Data(std::move(out));
}

}  // namespace platform

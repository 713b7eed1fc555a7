#include "vexo/foundation/VXTextConvert.h"
#include "platform/base/AsciiText.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/TextEncoding.h"
#include "platform/base/Utf16.h"
#include "vexo/foundation/VXLog.h"

namespace vexo {

int VXCodeConvert(const char* fromCharset, const char* toCharset, const char* input, std::size_t inputLength,
                  char* output, std::size_t outputSize) {
    if (!output || outputSize == 0) return -1;
    std::memset(output, 0, outputSize);
    if (!fromCharset || !toCharset || (!input && inputLength > 0)) return -1;
    // On a failure the output keeps what was converted before it.
    const std::optional<platform::TextEncoding::Bounded> result = platform::TextEncoding::convertBounded(
        std::string_view(input ? input : "", inputLength), fromCharset, toCharset, outputSize);
    if (!result) return -1;
    std::memcpy(output, result->converted.data(), result->converted.size());
    return result->complete ? 0 : -1;
}

int VXUTF8ToGB2312(const char* input, std::size_t inputLength, char* output, std::size_t outputSize) {
    return VXCodeConvert("utf-8", "gb2312", input, inputLength, output, outputSize);
}

namespace {

bool isHexRun(const char* p, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (platform::hexDigitValue(p[i]) < 0) return false;
    }
    return true;
}

char16_t unitAt(const char* p) {
    return static_cast<char16_t>((VXHexPairToByte(p[0], p[1]) << 8) | VXHexPairToByte(p[2], p[3]));
}

// "%u" or "\u" (either case of u) followed by four hexadecimal digits, at p with `remaining` bytes
// after p[0].
bool isUnicodeEscape(const char* p, std::size_t remaining) {
    return (p[0] == '%' || p[0] == '\\') && remaining >= 5 && (p[1] == 'u' || p[1] == 'U') && isHexRun(p + 2, 4);
}

// Writes `bytes` at `out`; the caller guarantees they fit behind the read position.
std::size_t put(char* buffer, std::size_t out, std::string_view bytes) {
    std::memcpy(buffer + out, bytes.data(), bytes.size());
    return out + bytes.size();
}

std::size_t decode(char* buffer, std::size_t length, bool gbkPairs) {
    if (!buffer) return 0;
    const std::size_t end = strnlen(buffer, length);
    std::size_t in = 0;
    std::size_t out = 0;
    while (in < end) {
        const char c = buffer[in];
        const std::size_t n = end - in - 1;  // bytes after the current one
        if (c == '+') {
            buffer[out++] = ' ';
            ++in;
        } else if (c == '\\' && n >= 1 && buffer[in + 1] == '\\') {
            ++in;  // the second backslash starts the next item
        } else if (gbkPairs && c == '%' && n >= 5 && isHexRun(buffer + in + 1, 2) && buffer[in + 3] == '%' &&
                   isHexRun(buffer + in + 4, 2)) {
            const std::uint8_t first = VXHexPairToByte(buffer[in + 1], buffer[in + 2]);
            const std::uint8_t second = VXHexPairToByte(buffer[in + 4], buffer[in + 5]);
            if (first >= 0x80 && second >= 0x80) {
                const char pair[2] = {static_cast<char>(first), static_cast<char>(second)};
                const std::optional<std::string> utf8 =
                    platform::TextEncoding::toUTF8(std::string_view(pair, 2), "GB18030");
                // A GB 18030 pair is a BMP character: at most three UTF-8 bytes for six bytes read.
                if (utf8 && utf8->size() <= 6) {
                    out = put(buffer, out, *utf8);
                } else {
                    std::fputs("WHY strAsGBK to char* pszUtf8Word FALSE???\n", stdout);
                    buffer[out++] = '_';
                }
                in += 6;
            } else {
                buffer[out++] = static_cast<char>(first);
                in += 3;
            }
        } else if (c == '%' && n >= 2 && isHexRun(buffer + in + 1, 2)) {
            buffer[out++] = static_cast<char>(VXHexPairToByte(buffer[in + 1], buffer[in + 2]));
            in += 3;
        } else if (isUnicodeEscape(buffer + in, n)) {
            char16_t unit = unitAt(buffer + in + 2);
            std::size_t consumed = 6;
            std::string bytes;
            if (unit >= 0xD800 && unit <= 0xDBFF && isUnicodeEscape(buffer + in + 6, n >= 6 ? n - 6 : 0)) {
                const char16_t low = unitAt(buffer + in + 8);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    platform::appendUtf8(bytes, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (low - 0xDC00));
                    consumed = 12;
                }
            }
            if (bytes.empty()) platform::appendUtf8(bytes, unit);  // a lone surrogate gives U+FFFD
            out = put(buffer, out, bytes);
            in += consumed;
        } else {
            buffer[out++] = c;
            ++in;
        }
    }
    buffer[out] = '\0';
    return out;
}

}  // namespace

std::uint8_t VXHexPairToByte(char high, char low) {
    const int h = platform::hexDigitValue(high);
    const int l = platform::hexDigitValue(low);
    return static_cast<std::uint8_t>(((h < 0 ? 0 : h) << 4) | (l < 0 ? 0 : l));
}

std::size_t VXURLDecodeUTF8(char* buffer, std::size_t length) { return decode(buffer, length, false); }

std::size_t VXURLDecodeGBK(char* buffer, std::size_t length) { return decode(buffer, length, true); }

}  // namespace vexo

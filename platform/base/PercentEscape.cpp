/*
 * Escapes and unescapes text byte by byte. The escaping functions share one loop and differ in the
 * characters they keep; decoding is either strict, failing on a malformed escape, or lenient,
 * copying it through. The strict byte decoder also serves replacePercentEscapes(), which adds a
 * UTF-8 check on the finished result.
 */
#include "platform/base/PercentEscape.h"

#include "platform/base/AsciiText.h"
#include "platform/base/Utf16.h"

namespace platform {

namespace {

bool isAlnum(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string addPercentEscapesKeeping(std::string_view bytes, std::string_view keep) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        // Zero and non-ASCII bytes are escaped even when `keep` contains them; the two bytes C3 A9
        // become "%C3%A9".
        if (isAlnum(c) || (c < 0x80 && c != 0 && keep.find(ch) != std::string_view::npos)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string addPercentEscapes(std::string_view text) {
    return addPercentEscapesKeeping(text, "-._~!$&'()*+,;=:@/?#%");
}

std::string addPercentEscapesKeepingPercent(std::string_view text) {
    return addPercentEscapesKeeping(text, "-._~:@&=/?%#");
}

std::string addPercentEscapesEscapingPercent(std::string_view text) {
    return addPercentEscapesKeeping(text, "-._~:@&=/?#");
}

std::string addPercentEscapesUnreserved(std::string_view bytes) {
    return addPercentEscapesKeeping(bytes, "-._~");
}

std::optional<std::string> replacePercentEscapesToBytes(std::string_view text, std::string_view keepEscaped) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: "%41" passes with i = 0 and size 3, "%4" fails.
        if (i + 2 >= text.size()) return std::nullopt;
        int high = hexDigitValue(text[i + 1]);
        int low = hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        char byte = static_cast<char>(high * 16 + low);
        // With "/" in keepEscaped, "%2f" is copied as it stands while "%41" becomes "A". Zero and
        // non-ASCII bytes are decoded regardless of the list.
        if (byte != 0 && static_cast<unsigned char>(byte) < 0x80 &&
            keepEscaped.find(byte) != std::string_view::npos)
            out.append(text.substr(i, 3));
        else
            out += byte;
        i += 2;
    }
    return out;
}

std::string replacePercentEscapesLeniently(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // -1 marks a missing or malformed digit. Then just the "%" is copied and the scan resumes
        // at the next character, so "%%41" gives "%A". Decoded bytes are not scanned again:
        // "%2541" gives "%41".
        int high = text[i] == '%' && i + 2 < text.size() ? hexDigitValue(text[i + 1]) : -1;
        int low = high >= 0 ? hexDigitValue(text[i + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::optional<std::string> replacePercentEscapes(std::string_view text, std::string_view keepEscaped) {
    auto bytes = replacePercentEscapesToBytes(text, keepEscaped);
    // Checked on the whole result, because one character may be spread over several escapes; "%C3"
    // alone fails here.
    if (!bytes || !isValidUtf8(*bytes)) return std::nullopt;
    return bytes;
}

std::optional<std::string> replacePercentEscapes(std::string_view text) {
    return replacePercentEscapes(text, {});
}

}  // namespace platform

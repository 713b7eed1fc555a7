/*
 * Recognises and converts the component's two link forms by dropping the first seven characters
 * and splitting the rest, at "|" for the vexo form and at "/" for the http form. The StringNet
 * checks insist on an exact number of pieces, while the StringURLTransform functions take the
 * pieces they need and mostly answer nullopt when one is missing. Between the forms the hash is
 * scrambled or unscrambled as five 4-byte words with the constants of VXLinkHashScramble. The
 * functions keep no state of their own and can be called in any order.
 */
#include "vexo/netmodule/VXLinkFormat.h"
#include "platform/base/AsciiText.h"

#include <cstring>
#include <vector>

#include "platform/base/Format.h"
#include "platform/base/Utf16.h"
#include "platform/foundation/UserDefaults.h"
#include "vexo/foundation/LocalMediaServerPort.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/netmodule/VexoNet.h"

namespace vexo {

namespace {

constexpr std::size_t kSchemeLength = 7;  // "vexo://" and "http://"
// The scramble loops walk five words of four bytes, so they rely on this being 20; written as text
// it is 40 digits.
constexpr std::size_t kHashBytes = 20;

// The pieces are copied into strings because callers pass temporaries, which are gone before the
// pieces are read. An empty piece after a final separator counts: "5|H|n|" gives four.
std::vector<std::string> split(std::string_view text, char separator) {
    const std::vector<std::string_view> parts = platform::splitText(text, separator);
    return {parts.begin(), parts.end()};
}

// The text from its 8th character on, whatever the first seven are.
std::string afterScheme(std::string_view text) { return platform::utf16SubstringFrom(text, kSchemeLength); }

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Only the text is folded to lower case, so the prefix must already be in lower case to match.
bool startsWithIgnoringCase(std::string_view text, std::string_view lowerPrefix) {
    if (text.size() < lowerPrefix.size()) return false;
    for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerPrefix[i]) return false;
    }
    return true;
}

std::size_t characters(std::string_view text) { return platform::utf16Length(text); }

bool isSpaceOrNewline(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The text without white space and line ends at either end.
std::string trimmed(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end) {
        std::size_t length = 0;
        if (!isSpaceOrNewline(platform::decodeUtf8(text, begin, length))) break;
        begin += length;
    }
    while (end > begin) {
        // Steps back over UTF-8 continuation bytes (10xxxxxx) to the byte that starts the last
        // character, so that a multi-byte space such as U+3000 is decoded whole.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        std::size_t length = 0;
        const char32_t c = platform::decodeUtf8(text, start, length);
        // A decoded length that does not end exactly at the end means a malformed tail, which is
        // kept.
        if (start + length != end || !isSpaceOrNewline(c)) break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

// The signed 64-bit number the text begins with (after blanks, with a sign); 0 without digits.
long long leadingLongLong(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    unsigned long long value = 0;
    bool overflow = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Up to this limit value * 10 + 9 still fits in 64 bits. Past it the remaining digits are
        // skipped and the result is clamped below.
        if (value > (~0ULL - 9) / 10) overflow = true;
        if (!overflow) value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    // Numbers out of the signed range stick to its ends: 9223372036854775808 gives INT64_MAX, and
    // with a minus sign INT64_MIN.
    if (overflow || value > static_cast<unsigned long long>(INT64_MAX)) return negative ? INT64_MIN : INT64_MAX;
    return negative ? -static_cast<long long>(value) : static_cast<long long>(value);
}

std::array<std::uint8_t, kHashBytes> parseHash(std::string_view text) {
    std::array<std::uint8_t, kHashBytes> bytes{};
    // A byte needs both of its digits: "AB1" gives AB and then zeros. Digits past the 40th are
    // ignored.
    for (std::size_t i = 0; i < kHashBytes && 2 * i + 1 < text.size(); ++i) {
        const int high = platform::hexDigitValue(text[2 * i]);
        const int low = platform::hexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0) break;
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return bytes;
}

std::string hexText(const std::array<std::uint8_t, kHashBytes>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(2 * kHashBytes);
    for (const std::uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0xF]);
    }
    return out;
}

// Assembles the word with the lowest byte first by shifts, so the result depends neither on the
// machine's byte order nor on the pointer's alignment. storeWord is its inverse.
std::uint32_t loadWord(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void storeWord(std::uint8_t* p, std::uint32_t w) {
    p[0] = static_cast<std::uint8_t>(w);
    p[1] = static_cast<std::uint8_t>(w >> 8);
    p[2] = static_cast<std::uint8_t>(w >> 16);
    p[3] = static_cast<std::uint8_t>(w >> 24);
}

std::uint32_t rotateRight(std::uint32_t w, unsigned n) {
    n &= 31;
    // Zero is handled apart because shifting a 32-bit value by 32 is undefined.
    return n == 0 ? w : (w >> n) | (w << (32 - n));
}

std::uint32_t rotateLeft(std::uint32_t w, unsigned n) {
    n &= 31;
    return n == 0 ? w : (w << n) | (w >> (32 - n));
}

// Expects the hash already scrambled; the pieces are written out as given.
std::string proxyURL(std::string_view length, std::string_view hash, std::string_view name) {
    return platform::stringWithFormat("http://127.0.0.1:%@/%@/%@/%@", StringURLTransform::localProxyPort(), length,
                                      hash, name);
}

}  // namespace

// ---- StringNet

bool StringNet::isVexoURL(std::string_view text) {
    if (text.empty()) return false;
    if (!startsWith(text, "vexo:") && !startsWith(text, "VEXO:")) return false;
    std::vector<std::string> parts = split(afterScheme(text), '|');
    if (parts.size() != 4) {
        // Three pieces may just lack the final "|", so the text is trimmed, given one and split
        // again. With a "|" already there, trimming alone would add a fifth piece, hence the first
        // try without it.
        parts = split(afterScheme(trimmed(text) + "|"), '|');
        if (parts.size() != 4) return false;
    }
    // Checks only the length of the hash, not that its characters are hexadecimal digits.
    return characters(parts[1]) == 40;
}

bool StringNet::isVexoHttpURL(std::string_view text) {
    if (text.empty()) return false;
    if (!startsWith(text, "http://") && !startsWith(text, "HTTP://")) return false;
    const std::vector<std::string> parts = split(afterScheme(text), '/');
    // Host with port, length, hash and name: a further "/" in the name makes a fifth piece and the
    // link is refused.
    if (parts.size() != 4) return false;
    if (characters(parts[2]) != 40) return false;
    // Refuses a length that is zero or does not begin with a number, as both read as 0.
    if (leadingLongLong(parts[1]) == 0) return false;
    return split(parts[0], ':').size() == 2;
}

bool StringNet::isVexoLink(std::string_view text) { return isVexoURL(text) || isVexoHttpURL(text); }

bool StringNet::isBaseUrlAddres(std::string_view text) {
    if (!platform::isValidUtf8(text)) {
        VXLOG_ERROR(0, "error, NULL == pSrc\n");
        return false;
    }
    // "%E4%BD" answers true through the signs at 0 and 3, whereas the single escape in "a%20b"
    // answers false. Writing the bound as i + 3 keeps the unsigned size from wrapping on texts
    // shorter than three bytes.
    for (std::size_t i = 0; i + 3 < text.size(); ++i) {
        if (text[i] == '%' && text[i + 3] == '%') return true;
    }
    return false;
}

// ---- StringURLTransform

std::string StringURLTransform::localProxyPort() { return std::to_string(localMediaServerPort()); }

std::optional<std::string> StringURLTransform::urlVexo2Http(std::string_view link) {
    if (characters(link) < kSchemeLength) return std::nullopt;
    if (startsWith(link, "vexo:")) {
        const std::vector<std::string> parts = split(afterScheme(link), '|');
        // Three pieces are enough, so the final "|" may be missing here without a second split.
        if (parts.size() < 3) return std::nullopt;
        return proxyURL(parts[0], hashVexo2Http(parts[1]), parts[2]);
    }
    if (startsWith(link, "http://")) {
        const std::vector<std::string> parts = split(afterScheme(link), '/');
        if (parts.size() < 4) return std::nullopt;
        // The hash of an http-form link is already scrambled and is passed on as it stands; only
        // host and port are replaced.
        return proxyURL(parts[1], parts[2], parts[3]);
    }
    return std::nullopt;
}

std::optional<std::string> StringURLTransform::urlHttp2Vexo(std::string_view link) {
    if (startsWith(link, "vexo://") || startsWith(link, "VEXO://")) return std::string(link);
    const std::vector<std::string> parts = split(afterScheme(link), '/');
    if (parts.size() <= 3) return std::nullopt;
    // The closing "|" gives the result the four pieces that isVexoURL looks for at its first
    // split.
    return platform::stringWithFormat("vexo://%@|%@|%@|", parts[1], hashHttp2Vexo(parts[2]), parts[3]);
}

std::string StringURLTransform::hashVexo2Http(std::string_view hash) {
    std::array<std::uint8_t, kHashBytes> bytes = parseHash(hash);
    // Taken from the plain hash before word 0 is changed. Words use the rotations 0 to n in turn:
    // a byte 2 of 0x06 gives n = 2 and the rotations 7, 13, 19, 7, 13.
    const unsigned n = bytes[2] % 4;
    unsigned k = 0;
    for (std::size_t i = 0; i < 5; ++i) {
        std::uint8_t* word = bytes.data() + 4 * i;
        // Rotate first, then mask. With rotation 7 the bytes 80 00 00 00 load as 0x80, turn into 1
        // and are masked to 5B C3 96 3C.
        storeWord(word, rotateRight(loadWord(word), VXLinkHashScramble::kRotations[k]));
        for (std::size_t j = 0; j < 4; ++j) word[j] ^= VXLinkHashScramble::kMask[j];
        k = (k + 1) % (n + 1);
    }
    return hexText(bytes);
}

std::string StringURLTransform::hashHttp2Vexo(std::string_view hash) {
    std::array<std::uint8_t, kHashBytes> bytes = parseHash(hash);
    // Word 0 is scrambled with rotation 0 whatever the hash, so it can be restored before the
    // cycle length is known.
    unsigned k = 0;
    for (std::size_t i = 0; i < 5; ++i) {
        std::uint8_t* word = bytes.data() + 4 * i;
        // Undoes the steps in reverse order, mask before rotation: 5B C3 96 3C becomes 01 00 00
        // 00, and turning it left by 7 gives back 80 00 00 00.
        for (std::size_t j = 0; j < 4; ++j) word[j] ^= VXLinkHashScramble::kMask[j];
        storeWord(word, rotateLeft(loadWord(word), VXLinkHashScramble::kRotations[k]));
        // Byte 2 is plain again once word 0 is restored: the same cycle length as the scramble's.
        const unsigned n = bytes[2] % 4;
        k = (k + 1) % (n + 1);
    }
    return hexText(bytes);
}

std::optional<std::string> StringURLTransform::getHashFromURL(std::string_view link) {
    if (characters(link) < kSchemeLength) return std::nullopt;
    if (startsWithIgnoringCase(link, "vexo://")) {
        const std::vector<std::string> parts = split(afterScheme(link), '|');
        if (parts.size() < 2) return std::nullopt;
        return parts[1];
    }
    if (startsWithIgnoringCase(link, "http://")) {
        const std::vector<std::string> parts = split(afterScheme(link), '/');
        // The 40-character check keeps a short or foreign path piece from being padded with zeros
        // into a plausible hash.
        if (parts.size() < 3 || characters(parts[2]) != 40) return std::nullopt;
        return hashHttp2Vexo(parts[2]);
    }
    return std::nullopt;
}

std::optional<std::string> StringURLTransform::getNameFromURL(std::string_view link) {
    if (characters(link) < kSchemeLength) return std::nullopt;
    if (startsWithIgnoringCase(link, "vexo://")) {
        const std::vector<std::string> parts = split(afterScheme(link), '|');
        if (parts.size() < 3) return std::nullopt;
        return parts[2];
    }
    // Takes the last piece, however many there are, while the vexo form reads the third.
    if (startsWithIgnoringCase(link, "http://")) return split(afterScheme(link), '/').back();
    return std::nullopt;
}

std::optional<std::string> StringURLTransform::getLenFromURL(std::string_view link) {
    if (characters(link) < kSchemeLength) return std::nullopt;
    // The text is returned as written, without a check that it is a number.
    if (startsWithIgnoringCase(link, "vexo://")) return split(afterScheme(link), '|').front();
    if (startsWithIgnoringCase(link, "http://")) {
        const std::vector<std::string> parts = split(afterScheme(link), '/');
        if (parts.size() < 2) return std::nullopt;
        return parts[1];
    }
    return std::nullopt;
}

std::string StringURLTransform::safeFileName(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        if (c == '/' || c == '\\' || c == '\0') c = '_';
    }
    // Tested after the replacement: "../x" has become ".._x", one plain name, and passes, while
    // the bare folder names and the empty name are replaced whole.
    if (out.empty() || out == "." || out == "..") return "_";
    return out;
}

std::optional<std::string> StringURLTransform::getSafeFileNameFromURL(std::string_view link) {
    const std::optional<std::string> name = getNameFromURL(link);
    if (!name) return std::nullopt;
    return safeFileName(*name);
}

}  // namespace vexo

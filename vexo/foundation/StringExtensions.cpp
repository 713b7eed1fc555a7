/*
 * Cuts, converts, formats and compares UTF-8 texts for the string and data categories, keeping no
 * state of its own between calls. Markers are matched byte by byte, while methods that take a
 * platform::Utf16Range count in UTF-16 units and go through the platform's conversions. The two
 * query readers split with queryPieces, then at "=", and only then unescape. Version comparison
 * and lyric times both read their numbers with leadingInteger. A marker that isn't found, or bytes
 * that can't be decoded, give nullopt from the methods returning an optional.
 */
#include "vexo/foundation/StringExtensions.h"
#include "platform/base/AsciiText.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "platform/base/Data.h"
#include "platform/base/Digest.h"
#include "platform/base/Format.h"
#include "platform/base/PercentEscape.h"
#include "platform/base/TextEncoding.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/foundation/VXPinyin.h"
#include "vexo/foundation/VXTextConvert.h"

namespace vexo {

namespace {

// The categories' debug area.
constexpr std::uint32_t kLogArea = 0x08000000;

// Treats an empty marker as not found, where std::string_view::find would report a match at the
// start position. The substring methods built on this therefore answer nullopt for an empty
// marker.
std::optional<std::size_t> find(std::string_view text, std::string_view marker, std::size_t from = 0) {
    if (marker.empty() || from > text.size()) return std::nullopt;
    const std::size_t at = text.find(marker, from);
    if (at == std::string_view::npos) return std::nullopt;
    return at;
}

// Changes only A to Z, whatever the locale, so the bytes of multi-byte UTF-8 characters pass
// through unchanged.
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// An empty text is not a number here, so compareComponent compares an empty version component as
// text.
bool isDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The text to replace must not be empty: an empty one matches at every position and the loop would
// not end.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        // Steps past the inserted text so that a replacement containing the searched text is not
        // replaced again.
        at += to.size();
    }
    return text;
}

// Percent escapes replaced and the bytes read in `encoding`; nullopt when either fails.
std::optional<std::string> unescape(std::string_view text, std::string_view encoding) {
    // Unescaping comes before decoding because one character may be spread over several escapes:
    // in GB18030, "%C4%E3" is two bytes but a single character.
    const std::optional<std::string> bytes = platform::replacePercentEscapesToBytes(text);
    if (!bytes) return std::nullopt;
    return platform::TextEncoding::toUTF8(*bytes, encoding);
}

// The pieces of a query: runs of "&" and ";" separate them, empty pieces are skipped.
std::vector<std::string_view> queryPieces(std::string_view text) {
    // The pieces are views into the caller's text, which must outlive them. "a=1&&b=2;" gives
    // "a=1" and "b=2".
    std::vector<std::string_view> pieces;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t end = text.find_first_of("&;", i);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        if (stop > i) pieces.push_back(text.substr(i, stop - i));
        i = stop;
        while (i < text.size() && (text[i] == '&' || text[i] == ';')) ++i;
    }
    return pieces;
}

// Takes a decoded code point, not a byte. The ranges cover the Unicode white space characters,
// including the no-break space (0xA0) and the ideographic space (0x3000); the zero-width space
// 0x200B lies just outside the 0x2000 range.
bool isUnicodeWhitespaceOrNewline(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Compares two version components: numerically when both are numbers, else as texts.
int compareComponent(std::string_view a, std::string_view b) {
    if (isDigits(a) && isDigits(b)) {
        while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
        while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
        // With leading zeros gone, the longer number is the larger: "10" beats "9", though as text
        // it would sort first. No conversion to an integer takes place, so components of any
        // length compare without overflow.
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    }
    // Digits of equal length sort the same as texts and as numbers, so this one comparison
    // finishes both cases. The result is reduced to -1, 0 or 1.
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Reads an optional sign and the digits after it, stopping at the first other character: "12b3"
// gives 12, and a text without leading digits gives 0.
long long leadingInteger(std::string_view text) {
    long long value = 0;
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // The limit is tested before multiplying, so the value can't overflow. Once it reaches
        // LLONG_MAX / 10, further digits are dropped and the value stays as it is.
        if (value < LLONG_MAX / 10) value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

}  // namespace

// ---- StringInit

std::optional<std::string> StringInit::stringWithGBData(const platform::Data& data) {
    // GB18030 extends GBK and GB2312, so data in either of the older encodings is read by the same
    // call.
    return platform::TextEncoding::toUTF8(data.toString(), "GB18030");
}

std::string StringInit::stringWithInt(int value) { return platform::stringWithFormat("%d", value); }

// ---- StringSubstring

std::string StringSubstring::substringBetweenRange(std::string_view text, platform::Utf16Range first,
                                                   platform::Utf16Range second) {
    // Only the two locations count, in either order; the lengths of the ranges play no part.
    // Locations 8 and 2 give the 6 units that start at 2.
    const std::size_t start = std::min(first.location, second.location);
    const std::size_t length = std::max(first.location, second.location) - start;
    return platform::utf16Substring(text, {start, length});
}

std::string StringSubstring::substringAfterRange(std::string_view text, platform::Utf16Range range) {
    return platform::utf16SubstringFrom(text, range.end());
}

std::optional<std::string> StringSubstring::substringAfterString(std::string_view text, std::string_view marker) {
    const std::optional<std::size_t> at = find(text, marker);
    if (!at) return std::nullopt;
    // A marker at the very end gives an empty string, not nullopt: "key=" with "=" answers "".
    return std::string(text.substr(*at + marker.size()));
}

std::optional<std::string> StringSubstring::substringBetweenStrings(std::string_view text, std::string_view first,
                                                                    std::string_view second) {
    const std::optional<std::size_t> one = find(text, first);
    if (!one) {
        VXLOG_WARNING(3, "[substringBetweenStrings] haven't found str1:%@ in str:%@ \n", first, text);
        return std::nullopt;
    }
    const std::size_t after = *one + first.size();
    // The second marker is sought only after the end of the first, which lets both be the same
    // text: "a|b|c" with "|" twice gives "b". The offset found below is relative to this rest, not
    // to the whole text.
    const std::string_view rest = text.substr(after);
    const std::optional<std::size_t> two = find(rest, second);
    VXLOG(kLogArea, "111 [substringBetweenStrings ] [self length]:%d, range1.location:%d, range2:%d\n",
          platform::utf16Length(text), platform::utf16IndexForUtf8Offset(text, *one),
          two ? static_cast<long long>(platform::utf16IndexForUtf8Offset(rest, *two)) : -1LL);
    if (!two) {
        VXLOG_WARNING(3, "[substringBetweenStrings] haven't found str1:%@ in str:%@ \n", second, rest);
        return std::nullopt;
    }
    return std::string(rest.substr(0, *two));
}

std::optional<std::string> StringSubstring::substringBetweenString(std::string_view text, std::string_view marker) {
    return substringBetweenStrings(text, marker, marker);
}

// ---- StringPinyin

std::string StringPinyin::firstPinYin(std::string_view text) {
    // Works on UTF-16 units because the pinyin lookup takes one unit at a time and the range
    // tested below fits in one.
    const std::u16string units = platform::utf8ToUtf16(text);
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (unit >= 0x4E00 && unit <= 0x9FA6) {
            // A result of 0 or less adds nothing to the output, so such a character disappears
            // without leaving a space.
            const std::int8_t letter = VXPinyinFirstLetter(unit);
            if (letter > 0) out.push_back(static_cast<char>(letter));
            continue;
        }
        // Each character outside the range gets a space before it, while pinyin letters are
        // appended without one. "Ab" becomes " a b".
        out.push_back(' ');
        if (unit < 0x80) {
            out.push_back(asciiLower(static_cast<char>(unit)));
        } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                   units[i + 1] <= 0xDFFF) {
            // A surrogate pair is converted as a whole, since neither half is a character alone;
            // the extra step of the index keeps the second half from being handled again.
            out += platform::utf16ToUtf8(std::u16string_view(units).substr(i, 2));
            ++i;
        } else {
            out += platform::utf16ToUtf8(std::u16string_view(units).substr(i, 1));
        }
    }
    return out;
}

// ---- StringURL

std::string StringURL::urlencode(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        // The unsigned copy matters for bytes above 0x7F: a negative char would widen to a large
        // unsigned value and print more than two hex digits.
        const unsigned char b = static_cast<unsigned char>(c);
        if (c == ' ') {
            // A space becomes "+" as in form encoding, so a literal "+" must be escaped and comes
            // out as "%2B". Other characters are escaped per UTF-8 byte: "é" gives "%C3%A9".
            out.push_back('+');
        } else if ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || c == '-' ||
                   c == '.' || c == '_' || c == '~') {
            out.push_back(c);
        } else {
            out += platform::stringWithFormat("%%%02X", static_cast<unsigned>(b));
        }
    }
    return out;
}

std::string StringURL::htmlContentStringEncoding(std::string_view charset) {
    if (charset.empty()) return "UTF-8";
    // Names such as "GBK" and "GB2312" both map to their common superset.
    if (charset.rfind("GB", 0) == 0) return "GB18030";
    if (charset.rfind("ISO-8859", 0) == 0) {
        // An ISO-8859 part that the platform can't convert falls back to ISO-8859-1 rather than to
        // UTF-8, keeping a single-byte reading.
        return platform::TextEncoding::isSupported(charset) ? std::string(charset) : std::string("ISO-8859-1");
    }
    return "UTF-8";
}

// ---- StringVexo

std::string StringVexo::stringWithFileLen(std::int64_t length) {
    if (length >= (std::int64_t(1) << 30)) {
        // The shift reduces the length to whole mebibytes before dividing: 1610612736 bytes are
        // 1536 MiB, shown as "1.50GB".
        const float gigabytes = static_cast<float>(static_cast<double>(length >> 20) / 1024.0);
        return platform::stringWithFormat("%.2fGB", gigabytes);
    }
    // The shifts drop the remainder, so 5.5 MiB shows as "5MB" and anything from 0 to 1023 bytes
    // as "0KB".
    if ((length >> 20) > 0) return platform::stringWithFormat("%dMB", static_cast<int>(length >> 20));
    return platform::stringWithFormat("%dKB", static_cast<int>(length >> 10));
}

std::string StringVexo::stringWithFileLen(std::int64_t length, float downloadProgress) {
    const float doneReal = downloadProgress * static_cast<float>(length);
    // A progress that is not a number or is infinite counts as nothing done, since converting such
    // a float to an integer is undefined. Progress is a fraction: 0.5 of 209715200 bytes gives
    // "100MB/200MB", with spaces around the slash when VXIsPad() holds.
    const std::int64_t done = std::isfinite(doneReal) ? static_cast<std::int64_t>(doneReal) : 0;
    return platform::stringWithFormat(VXIsPad() ? "%@ / %@" : "%@/%@", stringWithFileLen(done),
                                      stringWithFileLen(length));
}

// ---- StringTime

std::string StringTime::stringPlayTimeWidthTime(double seconds) {
    const double rounded = std::isfinite(seconds) ? std::round(seconds) : 0.0;
    // The clamp keeps the conversion to long long defined for huge values; non-finite input has
    // already become 0. For example, 3725.4 rounds to 3725, which leaves 1 hour, then 125 seconds,
    // then 2 minutes and 5 seconds: "01:02:05".
    long long t = static_cast<long long>(std::clamp(rounded, -9.0e15, 9.0e15));
    const long long h = t / 3600;
    if (h > 0) t %= 3600;
    const long long m = t / 60;
    if (m > 0) t %= 60;
    return platform::stringWithFormat("%02lld:%02lld:%02lld", h, m, t);
}

// ---- StringLyric

double StringLyric::lyricTime(std::string_view tag) {
    // Gathers digits until a separator says what they were. For "[01:23.45]" the colon makes 01
    // the minutes and the dot makes 23 the seconds, giving 83; the digits after the dot are not
    // read.
    constexpr std::size_t kBufferSize = 128;
    std::string buffer;
    long long minutes = 0;
    long long seconds = 0;
    bool sawColon = false;
    // Capping each number at INT_MAX keeps minutes * 60 + seconds well within long long, however
    // many digits the tag holds.
    auto number = [&buffer] { return std::min<long long>(leadingInteger(buffer), INT_MAX); };
    for (const char c : tag) {
        if (c >= '0' && c <= '9') {
            buffer.push_back(c);
            // An overlong run of digits ends the scan; the time is then built from whatever was
            // set before it.
            if (buffer.size() >= kBufferSize) {
                VXLOG_ERROR(kLogArea, "buffer is overflow\n");
                buffer.clear();
                break;
            }
        } else if (c == ':') {
            minutes = number();
            VXLOG(kLogArea, "buffer:%s, min:%d\n", buffer, minutes);
            // Emptied here so that the seconds start afresh and don't continue the digits of the
            // minutes.
            buffer.clear();
            sawColon = true;
        } else if (c == '.') {
            seconds = number();
            VXLOG(kLogArea, "buffer:%s, second:%d\n", buffer, seconds);
            break;
        } else if (c == ']' && sawColon) {
            // A tag without hundredths ("[01:23]") ends at its bracket with its seconds; digits in the
            // words after it are no part of the time.
            seconds = number();
            VXLOG(kLogArea, "buffer:%s, second:%d\n", buffer, seconds);
            break;
        }
    }
    const long long time = minutes * 60 + seconds;
    VXLOG(kLogArea, "time:%d\n", time);
    return static_cast<double>(time);
}

// ---- StringVXAdditions

bool StringVXAdditions::isWhitespaceAndNewlines(std::string_view text) {
    // Advances by whole characters, relying on decodeUtf8 to set a length above 0. An empty text
    // answers true.
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t length = 0;
        const char32_t c = platform::decodeUtf8(text, i, length);
        if (!isUnicodeWhitespaceOrNewline(c)) return false;
        i += length;
    }
    return true;
}

bool StringVXAdditions::isEmptyOrWhitespace(std::string_view text) {
    // Narrower than isWhitespaceAndNewlines: only spaces and tabs count, so a line break answers
    // false. An empty text answers true.
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

std::map<std::string, std::string> StringVXAdditions::queryDictionaryUsingEncoding(std::string_view text,
                                                                                   std::string_view encoding) {
    std::map<std::string, std::string> result;
    for (std::string_view piece : queryPieces(text)) {
        // Splitting comes before unescaping, so an escaped "%26" or "%3D" inside a value stays
        // part of it. A piece without "=" or with more than one, such as "a=b=c", is skipped.
        const std::vector<std::string_view> parts = platform::splitText(piece, '=');
        if (parts.size() != 2) continue;
        const std::optional<std::string> key = unescape(parts[0], encoding);
        const std::optional<std::string> value = unescape(parts[1], encoding);
        // A pair counts only when both halves decode. For a repeated key the last value wins:
        // "a=1&a=2" keeps "2".
        if (key && value) result[*key] = *value;
    }
    return result;
}

std::map<std::string, std::vector<std::optional<std::string>>> StringVXAdditions::queryContentsUsingEncoding(
    std::string_view text, std::string_view encoding) {
    std::map<std::string, std::vector<std::optional<std::string>>> result;
    for (std::string_view piece : queryPieces(text)) {
        const std::vector<std::string_view> parts = platform::splitText(piece, '=');
        if (parts.size() != 1 && parts.size() != 2) continue;
        const std::optional<std::string> key = unescape(parts[0], encoding);
        if (!key) continue;
        if (parts.size() == 1) {
            // A key without "=" is recorded as nullopt, which callers can tell from a value.
            // Repeated keys collect in order: "a&a=1" gives nullopt, then "1".
            result[*key].push_back(std::nullopt);
            continue;
        }
        const std::optional<std::string> value = unescape(parts[1], encoding);
        // The key's entry is created only together with a value, so a key whose values all fail to
        // decode is absent from the result, not present with an empty list.
        if (value) result[*key].push_back(*value);
    }
    return result;
}

std::string StringVXAdditions::stringByAddingQueryDictionary(std::string_view text,
                                                             const std::map<std::string, std::string>& query) {
    std::string pairs;
    // Pairs follow the map's key order, so the same dictionary gives the same text each time.
    for (const auto& [key, value] : query) {
        if (!pairs.empty()) pairs.push_back('&');
        pairs += platform::stringWithFormat("%@=%@", key, replaceAll(replaceAll(value, "?", "%3F"), "=", "%3D"));
    }
    const bool hasQuestionMark = text.find('?') != std::string_view::npos;
    // The pairs are passed as an argument, not as the format, so percent signs in them are not
    // taken for conversions. "x?a=1" with b set to 2 becomes "x?a=1&b=2"; without a question mark
    // it starts with "?".
    return std::string(text) + platform::stringWithFormat(hasQuestionMark ? "&%@" : "?%@", pairs);
}

std::optional<std::string> StringVXAdditions::substringToString(std::string_view text, std::string_view marker) {
    const std::optional<std::size_t> at = find(text, marker);
    if (!at) return std::nullopt;
    return std::string(text.substr(0, *at));
}

std::optional<std::string> StringVXAdditions::substringFromString(std::string_view text, std::string_view marker) {
    return substringFromString(text, marker, 0);
}

std::optional<std::string> StringVXAdditions::substringFromString(std::string_view text, std::string_view marker,
                                                                  unsigned options) {
    // The size test also keeps the subtraction for the last start position from wrapping below
    // zero.
    if (marker.empty() || marker.size() > text.size()) return std::nullopt;
    // The options are bit flags and may be combined. Folding covers ASCII letters only; other
    // bytes must match exactly.
    const bool fold = (options & CaseInsensitiveSearch) != 0;
    auto matchesAt = [&](std::size_t at) {
        for (std::size_t k = 0; k < marker.size(); ++k) {
            const char a = fold ? asciiLower(text[at + k]) : text[at + k];
            const char b = fold ? asciiLower(marker[k]) : marker[k];
            if (a != b) return false;
        }
        return true;
    };
    const std::size_t last = text.size() - marker.size();
    if (options & BackwardsSearch) {
        // Counts down from one past the last start, so position 0 is tried too and the unsigned
        // index is tested before it is lowered. In "a/b/c" with "/", searching backwards gives
        // "c", and forwards gives "b/c".
        for (std::size_t at = last + 1; at-- > 0;) {
            if (matchesAt(at)) return std::string(text.substr(at + marker.size()));
        }
    } else {
        for (std::size_t at = 0; at <= last; ++at) {
            if (matchesAt(at)) return std::string(text.substr(at + marker.size()));
        }
    }
    return std::nullopt;
}

std::optional<std::string> StringVXAdditions::substringBetweenString(std::string_view text, std::string_view first,
                                                                     std::string_view second) {
    return substringBetweenString(text, first, second, {0, platform::utf16Length(text)});
}

std::optional<std::string> StringVXAdditions::substringBetweenString(std::string_view text, std::string_view first,
                                                                     std::string_view second,
                                                                     platform::Utf16Range range) {
    const std::size_t begin = platform::utf8OffsetForUtf16Index(text, range.location);
    const std::size_t end = platform::utf8OffsetForUtf16Index(text, range.location + range.length);
    // The text is cut at the range's end but not at its start, so the position found is an offset
    // into the whole text. The first marker must lie entirely within the range.
    const std::optional<std::size_t> one = find(text.substr(0, end), first, begin);
    if (!one) return std::nullopt;
    const std::size_t after = *one + first.size();
    // Searches the whole remaining text, so the second marker may lie beyond the range.
    const std::optional<std::size_t> two = find(text, second, after);
    if (!two) return std::nullopt;
    return std::string(text.substr(after, *two - after));
}

int StringVXAdditions::versionStringCompare(std::string_view version, std::string_view other) {
    // The letter "a" divides the release number from an alpha number: "3.0a2" splits into "3.0"
    // and "2". The indexing below relies on splitText giving at least one piece.
    const std::vector<std::string_view> mine = platform::splitText(version, 'a');
    const std::vector<std::string_view> theirs = platform::splitText(other, 'a');
    const std::vector<std::string_view> a = platform::splitText(mine[0], '.');
    const std::vector<std::string_view> b = platform::splitText(theirs[0], '.');
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        // Missing components count as "0", so "1.2" equals "1.2.0" and comes before "1.2.1".
        const int c = compareComponent(i < a.size() ? a[i] : "0", i < b.size() ? b[i] : "0");
        if (c != 0) return c;
    }
    // With equal release numbers, the version with fewer "a" parts is the later one: "3.0" against
    // "3.0a2" gives 1.
    if (mine.size() != theirs.size()) return mine.size() < theirs.size() ? 1 : -1;
    if (mine.size() == 1) return 0;
    // Alpha numbers compare as integers, so "3.0a2" comes before "3.0a10". An "a" with no number
    // after it counts as 0.
    const long long x = leadingInteger(mine[1]);
    const long long y = leadingInteger(theirs[1]);
    return x < y ? -1 : (x > y ? 1 : 0);
}

std::string StringVXAdditions::md5Hash(std::string_view text) {
    return platform::Digest::hex(platform::DigestAlgorithm::MD5, text);
}

std::string StringVXAdditions::sha1Hash(std::string_view text) {
    return platform::Digest::hex(platform::DigestAlgorithm::SHA1, text);
}

// ---- StringCodeConvert

std::optional<std::string> StringCodeConvert::urlContainChineseWord(std::string_view text) {
    constexpr std::size_t kBufferSize = 1024;
    constexpr std::size_t kWritable = 1000;
    // Zero-filled because the converter's result is used only as a status: the zeros left after
    // the converted bytes are what tell the loop below where the text ends.
    char buffer[kBufferSize] = {};
    if (VXUTF8ToGB2312(text.data(), text.size(), buffer, kWritable) != 0) {
        VXLOG(kLogArea, "!!!!!! error to convert\n");
        return std::nullopt;
    }
    std::string out = "%";
    for (std::size_t i = 0; i < kWritable; ++i) {
        if (buffer[i] == 0) continue;
        out += platform::stringWithFormat("%02X", static_cast<unsigned>(static_cast<unsigned char>(buffer[i])));
        // Each "%" is written ahead of the byte it belongs to, the first one above, so the bytes
        // C4 E3 give "%C4%E3". Reading one byte ahead reaches index 1000 at most, still inside the
        // 1024-byte buffer.
        if (buffer[i + 1] != 0) out.push_back('%');
    }
    return out;
}

// ---- DataVXCategory

std::optional<platform::Data> DataVXCategory::dataWithGBEncodedXMLData(const platform::Data& data) {
    std::optional<std::string> text = StringInit::stringWithGBData(data);
    if (!text) return std::nullopt;
    // The text is UTF-8 by now, so its XML declaration has to say so too; otherwise a parser that
    // trusts the declaration would decode it as GBK a second time.
    std::string fixed = replaceAll(std::move(*text), "encoding=\"GBK\"", "encoding=\"UTF-8\"");
    fixed = replaceAll(std::move(fixed), "encoding=\"gb2312\"", "encoding=\"UTF-8\"");
    return platform::Data::fromString(fixed);
}

std::string DataVXCategory::md5Hash(const platform::Data& data) {
    return platform::Digest::hex(platform::DigestAlgorithm::MD5, data);
}

std::string DataVXCategory::sha1Hash(const platform::Data& data) {
    return platform::Digest::hex(platform::DigestAlgorithm::SHA1, data);
}

std::string DataVXCategory::hexString(const platform::Data& data) { return data.hexString(false); }

}  // namespace vexo

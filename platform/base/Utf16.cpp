/*
 * Reads UTF-8 text as UTF-16 units, mostly without building a converted copy. decodeUtf8 decides
 * what counts as one character, and forEachCharacter repeats it from byte 0, handing each result
 * to a callback that keeps its own running unit count. Because measuring, slicing and index
 * look-ups share that walk, they agree on how malformed bytes count. Such a call takes time in
 * proportion to the bytes it passes, while Utf16OffsetMap walks once and then answers from two
 * tables.
 */
#include "platform/base/Utf16.h"

#include <algorithm>

namespace platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Code points from U+10000 up need a surrogate pair, the rest a single unit. An invalid byte
// arrives here as U+FFFD and so counts as one.
std::size_t unitsOf(char32_t cp) { return cp >= 0x10000 ? 2 : 1; }

// Calls f(codePoint, byteOffset, byteLength, valid) for every character of the text.
template <class F>
void forEachCharacter(std::string_view text, F&& f) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t length = 0;
        char32_t cp = decodeUtf8(text, pos, length);
        // A U+FFFD really written in the text takes three bytes (EF BF BD), so a length of 1 is
        // what tells a rejected byte from a genuine replacement character.
        bool valid = !(cp == kReplacement && length == 1 && static_cast<unsigned char>(text[pos]) >= 0x80);
        // A callback returns false to end the walk early, which the index look-ups do once they
        // have their answer.
        if (!f(cp, pos, length, valid)) return;
        pos += length;
    }
}

}  // namespace

char32_t decodeUtf8(std::string_view text, std::size_t pos, std::size_t& length) {
    // Set before any check, so every rejection consumes exactly one byte and the walk always moves
    // forward. A truncated E2 82 thus gives two U+FFFD, one for each byte.
    length = 1;
    if (pos >= text.size()) return kReplacement;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char b0 = byte(pos);
    if (b0 < 0x80) return b0;
    std::size_t need;
    char32_t cp;
    char32_t min;
    // C0 and C1 could only begin overlong forms and F5 to FF only values above U+10FFFF, so they
    // fall through to the rejection with the stray continuation bytes. For C3 A9, cp starts as 3
    // and the loop makes it (3 << 6) | 0x29 = 0xE9.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        return kReplacement;
    }
    // pos + need is the index of the last byte of the sequence, so it must lie inside the text
    // before the loop reads it.
    if (pos + need >= text.size()) return kReplacement;
    for (std::size_t i = 1; i <= need; ++i) {
        unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) return kReplacement;
        cp = (cp << 6) | (b & 0x3F);
    }
    // The lead byte alone does not rule out every bad form: E0 80 80 decodes to 0, below its
    // minimum of 0x800, and ED A0 80 decodes to the surrogate 0xD800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
    length = need + 1;
    return cp;
}

void appendUtf8(std::string& out, char32_t cp) {
    // Replacing first means the branches below see only encodable values. U+20AC, for example,
    // takes the three-byte branch and becomes E2 82 AC.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool isValidUtf8(std::string_view text) {
    bool ok = true;
    // The assignment is also the return value, so the walk stops at the first invalid byte with ok
    // already false. Empty text leaves ok true.
    forEachCharacter(text, [&](char32_t, std::size_t, std::size_t, bool valid) { return ok = valid; });
    return ok;
}

std::string sanitizeUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    forEachCharacter(text, [&](char32_t, std::size_t pos, std::size_t length, bool valid) {
        if (valid)
            out.append(text.substr(pos, length));
        else
            appendUtf8(out, kReplacement);
        return true;
    });
    return out;
}

std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    forEachCharacter(text, [&](char32_t cp, std::size_t, std::size_t, bool) {
        units += unitsOf(cp);
        return true;
    });
    return units;
}

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // The byte count is an upper bound on the units: one to three bytes make one unit, and four
    // bytes make two.
    out.reserve(text.size());
    forEachCharacter(text, [&](char32_t cp, std::size_t, std::size_t, bool) {
        if (cp >= 0x10000) {
            // A pair carries the 20 bits left after subtracting 0x10000, ten in each half. U+1F600
            // leaves 0xF600, which gives D83D and DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        return true;
    });
    return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t unit = text[i];
        // Only a high half directly followed by a low half is joined; D83D DE00 gives 0x10000 +
        // 0xF400 + 0x200 = U+1F600. The extra step of i then skips the low half, which would
        // otherwise be written again as U+FFFD.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            appendUtf8(out, unit);  // a lone surrogate becomes U+FFFD
        }
    }
    return out;
}

char16_t utf16CharacterAt(std::string_view text, std::size_t index) {
    std::size_t unit = 0;
    char16_t result = 0;
    forEachCharacter(text, [&](char32_t cp, std::size_t, std::size_t, bool) {
        std::size_t n = unitsOf(cp);
        // Earlier characters have already been passed, so this first holds for the character that
        // covers the index. If it never holds, result keeps its initial 0.
        if (index < unit + n) {
            if (n == 1) {
                result = static_cast<char16_t>(cp);
            } else {
                char32_t v = cp - 0x10000;
                result = static_cast<char16_t>(index == unit ? 0xD800 + (v >> 10) : 0xDC00 + (v & 0x3FF));
            }
            return false;
        }
        unit += n;
        return true;
    });
    return result;
}

std::string utf16Substring(std::string_view text, Utf16Range range) {
    std::size_t start = range.location;
    // Saturates instead of wrapping, so a huge length means "to the end of the text". A location
    // of NotFound gives end == start and an empty result.
    std::size_t end = range.length > NotFound - start ? NotFound : start + range.length;
    std::string out;
    if (end <= start) return out;
    std::size_t unit = 0;
    forEachCharacter(text, [&](char32_t cp, std::size_t pos, std::size_t length, bool valid) {
        std::size_t n = unitsOf(cp);
        std::size_t charEnd = unit + n;
        if (unit >= end) return false;
        // Characters that end at or before start are skipped. In "a", U+1F600, "b" the pair fills
        // units 1 and 2, so the range {2, 2} gives U+FFFD for the second half and then "b", still
        // two units.
        if (charEnd > start) {
            if (unit >= start && charEnd <= end) {
                if (valid)
                    out.append(text.substr(pos, length));
                else
                    appendUtf8(out, kReplacement);
            } else {
                appendUtf8(out, kReplacement);  // one half of a surrogate pair
            }
        }
        unit = charEnd;
        return true;
    });
    return out;
}

std::string utf16SubstringFrom(std::string_view text, std::size_t index) {
    // The largest length that does not overflow when added to index, so the end() of this range is
    // NotFound.
    return utf16Substring(text, {index, NotFound - index});
}

std::string utf16SubstringTo(std::string_view text, std::size_t index) {
    return utf16Substring(text, {0, index});
}

Utf16Range utf16RangeOfString(std::string_view text, std::string_view needle, std::size_t from) {
    if (needle.empty()) return {NotFound, 0};
    // Searching the UTF-16 forms keeps invalid bytes and split pairs consistent with the other helpers.
    std::u16string haystack16 = utf8ToUtf16(text);
    std::u16string needle16 = utf8ToUtf16(needle);
    if (from > haystack16.size()) return {NotFound, 0};
    std::size_t found = haystack16.find(needle16, from);
    if (found == std::u16string::npos) return {NotFound, 0};
    return {found, needle16.size()};
}

std::size_t utf8OffsetForUtf16Index(std::string_view text, std::size_t index) {
    std::size_t unit = 0;
    // Stays in force when the walk ends without reaching the index, which gives the clamping to
    // the end.
    std::size_t result = text.size();
    forEachCharacter(text, [&](char32_t cp, std::size_t pos, std::size_t, bool) {
        std::size_t n = unitsOf(cp);
        if (index < unit + n) {
            result = pos;
            return false;
        }
        unit += n;
        return true;
    });
    return result;
}

std::size_t utf16IndexForUtf8Offset(std::string_view text, std::size_t offset) {
    std::size_t unit = 0;
    forEachCharacter(text, [&](char32_t cp, std::size_t pos, std::size_t length, bool) {
        // Stops before counting the character that holds the offset, so unit is its first unit.
        // With "a" and U+1F600, offset 3 lies inside the second character and gives 1.
        if (offset < pos + length) return false;
        unit += unitsOf(cp);
        return true;
    });
    return unit;
}

Utf16OffsetMap::Utf16OffsetMap(std::string_view text) {
    _utf16IndexOfByte.reserve(text.size() + 1);
    _utf8OffsetOfUnit.reserve(text.size() + 1);
    forEachCharacter(text, [&](char32_t cp, std::size_t pos, std::size_t length, bool) {
        // The unit table grows by one entry per unit, so its size is the index of the next unit
        // and must be read before the pushes below. For "a" and U+1F600 the finished tables are 0,
        // 1, 1, 1, 1, 3 by byte and 0, 1, 1, 5 by unit.
        auto unit = static_cast<std::uint32_t>(_utf8OffsetOfUnit.size());
        for (std::size_t i = 0; i < length; ++i) _utf16IndexOfByte.push_back(unit);
        for (std::size_t i = 0; i < unitsOf(cp); ++i)
            _utf8OffsetOfUnit.push_back(static_cast<std::uint32_t>(pos));
        return true;
    });
    // This end entry must come first: once the unit table has its own end entry, its size is one
    // more than the UTF-16 length.
    _utf16IndexOfByte.push_back(static_cast<std::uint32_t>(_utf8OffsetOfUnit.size()));
    _utf8OffsetOfUnit.push_back(static_cast<std::uint32_t>(text.size()));
}

std::size_t Utf16OffsetMap::utf8Offset(std::size_t utf16Index) const {
    // The constructor adds an end entry even for empty text, so size() - 1 cannot wrap and indices
    // past the end land on that entry.
    return _utf8OffsetOfUnit[std::min(utf16Index, _utf8OffsetOfUnit.size() - 1)];
}

std::size_t Utf16OffsetMap::utf16Index(std::size_t utf8Offset) const {
    return _utf16IndexOfByte[std::min(utf8Offset, _utf16IndexOfByte.size() - 1)];
}

}  // namespace platform

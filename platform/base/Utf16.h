#pragma once
// UTF-8 strings seen as sequences of UTF-16 code units, the unit in which the platform counts string
// lengths and ranges.
//
// Invalid UTF-8: every byte that does not begin a well-formed sequence (stray continuation bytes,
// overlong forms, encoded surrogates, values above U+10FFFF, truncated sequences) stands for one
// U+FFFD, that is one UTF-16 unit. Lengths, indices and conversions all follow this one reading.
//
// Split surrogate pairs: a range whose start or end falls between the two units of a pair keeps the
// half it covers as one U+FFFD. A substring therefore always has exactly the UTF-16 length asked for
// (after clamping to the string) and is always valid UTF-8.
//
// Indices and ranges past the end are clamped to the end; nothing here throws.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// "Not found" location, as the platform's ranges use it.
inline constexpr std::size_t NotFound = std::numeric_limits<std::size_t>::max();

// A range of UTF-16 units.
struct Utf16Range {
    std::size_t location = 0;
    std::size_t length = 0;
    std::size_t end() const { return location + length; }
    friend bool operator==(const Utf16Range&, const Utf16Range&) = default;
};

// True when the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view text);
// The text with every invalid byte replaced by U+FFFD (well-formed input comes back unchanged).
std::string sanitizeUtf8(std::string_view text);

// Number of UTF-16 code units of the text.
std::size_t utf16Length(std::string_view text);

std::u16string utf8ToUtf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

// The UTF-16 unit at an index (a surrogate half for characters beyond U+FFFF); 0 past the end.
char16_t utf16CharacterAt(std::string_view text, std::size_t index);

// Substrings by UTF-16 units.
std::string utf16Substring(std::string_view text, Utf16Range range);
std::string utf16SubstringFrom(std::string_view text, std::size_t index);
std::string utf16SubstringTo(std::string_view text, std::size_t index);

// The UTF-16 range of the first occurrence of needle at or after `from`; {NotFound, 0} when absent or
// when needle is empty.
Utf16Range utf16RangeOfString(std::string_view text, std::string_view needle, std::size_t from = 0);

// Byte offset in the UTF-8 text of a UTF-16 index. An index inside a surrogate pair maps to the start
// of that character; indices past the end map to text.size().
std::size_t utf8OffsetForUtf16Index(std::string_view text, std::size_t index);
// UTF-16 index of a byte offset. An offset inside a multi-byte character maps to that character's
// first unit; offsets past the end map to the UTF-16 length.
std::size_t utf16IndexForUtf8Offset(std::string_view text, std::size_t offset);

// Precomputed mapping for many look-ups on one text (text layout converts every run and cursor).
class Utf16OffsetMap {
public:
    explicit Utf16OffsetMap(std::string_view text);
    std::size_t utf16Length() const { return _utf8OffsetOfUnit.size() - 1; }
    std::size_t utf8Length() const { return _utf16IndexOfByte.size() - 1; }
    // Same rules as the free functions above.
    std::size_t utf8Offset(std::size_t utf16Index) const;
    std::size_t utf16Index(std::size_t utf8Offset) const;

private:
    std::vector<std::uint32_t> _utf8OffsetOfUnit;  // one per unit, plus the end
    std::vector<std::uint32_t> _utf16IndexOfByte;  // one per byte, plus the end
};

// Appends the UTF-8 form of a code point (U+FFFD for surrogates and values above U+10FFFF).
void appendUtf8(std::string& out, char32_t codePoint);

// Decodes one character at `pos`. Returns the code point (U+FFFD for an invalid byte) and sets
// `length` to the bytes consumed (1 for an invalid byte).
char32_t decodeUtf8(std::string_view text, std::size_t pos, std::size_t& length);

}  // namespace platform

#include <gtest/gtest.h>

#include "platform/base/Utf16.h"

using namespace platform;

namespace {
// "a中😀b": 1 + 1 + 2 + 1 UTF-16 units; bytes 1 + 3 + 4 + 1.
const std::string kMixed =
    "a\xE4\xB8\xAD\xF0\x9F\x98\x80"
    "b";
const std::string kReplacement = "\xEF\xBF\xBD";
}  // namespace

TEST(Utf16Test, LengthCountsUtf16Units) {
    EXPECT_EQ(utf16Length(""), 0u);
    EXPECT_EQ(utf16Length("abc"), 3u);
    EXPECT_EQ(utf16Length("中文"), 2u);
    EXPECT_EQ(utf16Length(kMixed), 5u);
}

TEST(Utf16Test, ConversionRoundTrips) {
    std::u16string u = utf8ToUtf16(kMixed);
    ASSERT_EQ(u.size(), 5u);
    EXPECT_EQ(u[1], 0x4E2D);
    EXPECT_EQ(u[2], 0xD83D);
    EXPECT_EQ(u[3], 0xDE00);
    EXPECT_EQ(utf16ToUtf8(u), kMixed);
    // A lone surrogate cannot be written as UTF-8: it becomes U+FFFD.
    EXPECT_EQ(utf16ToUtf8(u"x\xD83Dy"), "x" + kReplacement + "y");
    EXPECT_EQ(utf16ToUtf8(u"\xDE00"), kReplacement);
}

TEST(Utf16Test, InvalidUtf8ReadsAsOneReplacementPerByte) {
    struct Case {
        std::string bytes;
        std::size_t units;
    };
    const Case cases[] = {
        {"\xFF", 1},              // never valid
        {"\x80\x80", 2},          // stray continuation bytes
        {"\xC0\xAF", 2},          // overlong "/"
        {"\xED\xA0\x80", 3},      // encoded surrogate
        {"\xE4\xB8", 2},          // truncated at the end
        {"\xF4\x90\x80\x80", 4},  // above U+10FFFF
        {"a\xE4"
         "b",
         3},  // truncated in the middle
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(isValidUtf8(c.bytes));
        EXPECT_EQ(utf16Length(c.bytes), c.units);
        EXPECT_EQ(utf8ToUtf16(c.bytes).size(), c.units);
        std::string clean = sanitizeUtf8(c.bytes);
        EXPECT_TRUE(isValidUtf8(clean));
        EXPECT_EQ(utf16Length(clean), c.units);
        // Substrings never return invalid bytes.
        EXPECT_TRUE(isValidUtf8(utf16Substring(c.bytes, {0, 1})));
    }
    EXPECT_TRUE(isValidUtf8(kMixed));
    EXPECT_EQ(sanitizeUtf8(kMixed), kMixed);
}

TEST(Utf16Test, SubstringsByUtf16Ranges) {
    EXPECT_EQ(utf16Substring(kMixed, {1, 1}), "中");
    EXPECT_EQ(utf16Substring(kMixed, {2, 2}), "😀");
    EXPECT_EQ(utf16SubstringFrom(kMixed, 4), "b");
    EXPECT_EQ(utf16SubstringTo(kMixed, 2), "a中");
    EXPECT_EQ(utf16Substring("abc", {1, 100}), "bc");  // clamped
    EXPECT_EQ(utf16Substring("abc", {7, 2}), "");
    EXPECT_EQ(utf16SubstringFrom("abc", NotFound), "");
}

TEST(Utf16Test, SplitSurrogatePairKeepsItsHalfAsReplacement) {
    // Cutting inside the emoji: the half kept is one U+FFFD, so the length asked for holds.
    EXPECT_EQ(utf16SubstringTo(kMixed, 3), "a中" + kReplacement);
    EXPECT_EQ(utf16SubstringFrom(kMixed, 3), kReplacement + "b");
    EXPECT_EQ(utf16Substring(kMixed, {3, 1}), kReplacement);
    for (std::size_t start = 0; start <= 5; ++start)
        for (std::size_t length = 0; start + length <= 5; ++length) {
            std::string part = utf16Substring(kMixed, {start, length});
            EXPECT_TRUE(isValidUtf8(part));
            EXPECT_EQ(utf16Length(part), length);
        }
}

TEST(Utf16Test, CharacterAtAndRangeOfString) {
    EXPECT_EQ(utf16CharacterAt(kMixed, 1), 0x4E2D);
    EXPECT_EQ(utf16CharacterAt(kMixed, 3), 0xDE00);
    EXPECT_EQ(utf16CharacterAt(kMixed, 9), 0);
    EXPECT_EQ(utf16RangeOfString(kMixed, "b"), (Utf16Range{4, 1}));
    EXPECT_EQ(utf16RangeOfString("中文中文", "文", 2), (Utf16Range{3, 1}));
    EXPECT_EQ(utf16RangeOfString("abc", "x").location, NotFound);
    EXPECT_EQ(utf16RangeOfString("abc", "").location, NotFound);
    EXPECT_EQ(utf16RangeOfString("abc", "a", 9).location, NotFound);
}

TEST(Utf16Test, IndexAndByteOffsetMapping) {
    // unit: 0 a, 1 中, 2-3 😀, 4 b, 5 end      bytes: 0 a, 1-3 中, 4-7 😀, 8 b, 9 end
    const std::size_t byteOfUnit[] = {0, 1, 4, 4, 8, 9, 9};
    const std::size_t unitOfByte[] = {0, 1, 1, 1, 2, 2, 2, 2, 4, 5, 5};
    Utf16OffsetMap map(kMixed);
    EXPECT_EQ(map.utf16Length(), 5u);
    EXPECT_EQ(map.utf8Length(), 9u);
    for (std::size_t unit = 0; unit < std::size(byteOfUnit); ++unit) {
        EXPECT_EQ(utf8OffsetForUtf16Index(kMixed, unit), byteOfUnit[unit]) << unit;
        EXPECT_EQ(map.utf8Offset(unit), byteOfUnit[unit]) << unit;
    }
    for (std::size_t byte = 0; byte < std::size(unitOfByte); ++byte) {
        EXPECT_EQ(utf16IndexForUtf8Offset(kMixed, byte), unitOfByte[byte]) << byte;
        EXPECT_EQ(map.utf16Index(byte), unitOfByte[byte]) << byte;
    }
    // Invalid bytes map one to one.
    Utf16OffsetMap bad(
        "a\xFF"
        "b");
    EXPECT_EQ(bad.utf16Length(), 3u);
    EXPECT_EQ(bad.utf8Offset(2), 2u);
    EXPECT_EQ(utf16IndexForUtf8Offset("a\xFF"
                                      "b",
                                      2),
              2u);
}

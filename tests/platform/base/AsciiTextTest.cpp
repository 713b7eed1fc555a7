/*
 * Checks text helpers that must treat only ASCII specially, whatever the locale: case folding,
 * trimming, hex digits and splitting. The view-returning helpers hand back pieces of the caller's
 * text, so that text has to outlive them.
 */
#include "platform/base/AsciiText.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(AsciiText, LowerChangesOnlyAsciiLetters) {
    EXPECT_EQ(asciiLower("Content-TYPE: Text/HTML"), "content-type: text/html");
    // UTF-8 bytes (here "Ä" and "中") pass through untouched whatever the locale.
    EXPECT_EQ(asciiLower("\xC3\x84X\xE4\xB8\xAD"), "\xC3\x84x\xE4\xB8\xAD");
}

TEST(AsciiText, EqualsIgnoringCase) {
    // The last pair differs only in bit 0x20 of its second byte (0x84 against 0xA4), the same bit
    // that separates ASCII upper and lower case, so folding by that bit alone would wrongly match
    // them.
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"Content-Length", "content-length", true},
        {"", "", true},
        {"Host", "Hos", false},
        {"\xC3\x84", "\xC3\xA4", false},  // only ASCII letters fold
    };
    for (const auto& c : cases) EXPECT_EQ(equalsIgnoringAsciiCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(AsciiText, Trimmed) {
    EXPECT_EQ(trimmed("  a b\t"), "a b");
    EXPECT_EQ(trimmed(" \t "), "");
    // Line ends are not in the default trim set; a caller who wants them removed has to name them.
    EXPECT_EQ(trimmed("value\r\n"), "value\r\n");
    EXPECT_EQ(trimmed("value\r\n", " \t\r\n"), "value");
}

TEST(AsciiText, TrimmedViewPointsIntoTheText) {
    const std::string text = "\t key = value \n";
    std::string_view view = trimmedView(text, " \t\n");
    EXPECT_EQ(view, "key = value");
    // The view starts two bytes in, past the tab and the space, which shows that nothing was
    // copied.
    EXPECT_EQ(view.data(), text.data() + 2);
    EXPECT_TRUE(trimmedView(" \t ").empty());
    EXPECT_TRUE(trimmedView("").empty());
}

TEST(AsciiText, HexDigitValue) {
    EXPECT_EQ(hexDigitValue('0'), 0);
    EXPECT_EQ(hexDigitValue('a'), 10);
    EXPECT_EQ(hexDigitValue('F'), 15);
    // These include the direct neighbours of the valid ranges: '/' and ':' around the digits, '@'
    // and 'G' around A to F, '`' and 'g' around a to f.
    for (char c : {'g', 'G', ' ', '\0', '/', ':', '@', '`'}) EXPECT_EQ(hexDigitValue(c), -1) << int(c);
}

TEST(AsciiText, SplitKeepsEmptyPieces) {
    using Parts = std::vector<std::string_view>;
    // The number of pieces is the number of separators plus one: three here give four pieces, and
    // an empty text still gives one empty piece.
    EXPECT_EQ(splitText("a=1&b=&&c", '&'), (Parts{"a=1", "b=", "", "c"}));
    EXPECT_EQ(splitText("", '&'), (Parts{""}));
    EXPECT_EQ(splitText("&", '&'), (Parts{"", ""}));
}

}  // namespace
}  // namespace platform

/*
 * Fixes the output of a printf-style formatter that knows the type of each argument, so a
 * conversion that does not fit its argument converts the value. The tests begin with the standard
 * conversions and star arguments, go on to the %@ conversion for objects, text measured in
 * characters and numbered arguments, and end with mismatches, huge widths and pointers. Each one
 * compares a returned string with literal text or with a property of it, and no state passes
 * between tests.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "platform/base/Format.h"
#include "platform/base/Value.h"

using platform::stringWithFormat;
using platform::Value;

TEST(FormatTest, PrintfConversionsMatchTheCLibrary) {
    EXPECT_EQ(stringWithFormat("%d|%i|%u", 42, -7, 3u), "42|-7|3");
    // The shift by 40 and the 20-digit maximum assume that long has 64 bits.
    EXPECT_EQ(stringWithFormat("%ld|%lld|%lu|%llu", 1L << 40, LLONG_MIN, ULONG_MAX, 5ULL),
              "1099511627776|-9223372036854775808|18446744073709551615|5");
    EXPECT_EQ(stringWithFormat("%x|%X|%o|%#x|%#o", 255, 255, 8, 255, 8), "ff|FF|10|0xff|010");
    // Width pads with blanks or zeros and a minus sign moves the padding to the right, while a
    // precision on an integer is a minimum number of digits, so 7 with %.3d gives 007.
    EXPECT_EQ(stringWithFormat("%5d|%-5d|%05d|%+d|% d|%.3d", 42, 42, 42, 42, 42, 7),
              "   42|42   |00042|+42| 42|007");
    EXPECT_EQ(stringWithFormat("%f|%.2f|%8.3f|%e|%g|%G", 3.5, 3.14159, 2.5, 12345.678, 0.0001, 1e20),
              "3.500000|3.14|   2.500|1.234568e+04|0.0001|1E+20");
    EXPECT_EQ(stringWithFormat("%c%c", 'O', 'k'), "Ok");
    EXPECT_EQ(stringWithFormat("%s and %s", "this", std::string("that")), "this and that");
    EXPECT_EQ(stringWithFormat("100%% %d%%", 5), "100% 5%");
    EXPECT_EQ(stringWithFormat("%02x%02x", 0x0a, 0xff), "0aff");
    // The doubled percent yields a plain percent sign, the letter u after it is ordinary text, and
    // %04x then prints 4e2d.
    EXPECT_EQ(stringWithFormat("%%u%04x", 0x4e2d), "%u4e2d");
    EXPECT_EQ(stringWithFormat("no conversions"), "no conversions");
}

TEST(FormatTest, StarTakesWidthAndPrecisionFromArguments) {
    EXPECT_EQ(stringWithFormat("[%*d]", 6, 42), "[    42]");
    EXPECT_EQ(stringWithFormat("[%-*d]", 4, 1), "[1   ]");
    EXPECT_EQ(stringWithFormat("[%*d]", -4, 1), "[1   ]");  // negative width means left-justified
    // 2.25 is exact in binary and lies halfway between 2.2 and 2.3, so the tie goes to the even
    // digit and gives 2.2.
    EXPECT_EQ(stringWithFormat("[%.*f]", 1, 2.25), "[2.2]");
    // Stars take their arguments in reading order, first width 5, then precision 2, and then comes
    // the value: abcdef is cut to ab and padded with three blanks.
    EXPECT_EQ(stringWithFormat("[%*.*s]", 5, 2, "abcdef"), "[   ab]");
}

TEST(FormatTest, ArgumentsKeepTheirOwnWidthAndSignedness) {
    // The argument's own size decides how many bits are reinterpreted: a 32-bit -1 gives
    // 4294967295, whereas the 64-bit one below gives 18446744073709551615.
    EXPECT_EQ(stringWithFormat("%u", -1), "4294967295");  // an int read as unsigned
    EXPECT_EQ(stringWithFormat("%lu", static_cast<long>(-1)), "18446744073709551615");
    EXPECT_EQ(stringWithFormat("%d", 4294967295u), "-1");  // an unsigned int read as signed
    // Bit 36 is hex digit 1 followed by nine zeros. Plain %x names a 32-bit type in C, but the
    // 64-bit argument is printed whole.
    EXPECT_EQ(stringWithFormat("%x", static_cast<std::int64_t>(1) << 36), "1000000000");  // no truncation
    EXPECT_EQ(stringWithFormat("%hhu", static_cast<unsigned char>(200)), "200");
    EXPECT_EQ(stringWithFormat("%d", true), "1");
}

TEST(FormatTest, ObjectConversionPrintsDescriptions) {
    const std::string name = "名字";
    Value str("text"), integer(12), real(0.1), null, flag(true);
    EXPECT_EQ(stringWithFormat("vexo://%d|%@|%@|", 3, name, str), "vexo://3|名字|text|");
    // A real prints in its short form 0.1, an empty Value prints as (null), and a boolean prints
    // as 1 rather than as a word.
    EXPECT_EQ(stringWithFormat("%@ %@ %@ %@", integer, real, null, flag), "12 0.1 (null) 1");
    EXPECT_EQ(stringWithFormat("%@/%@", 7, 2.5), "7/2.5");
    EXPECT_EQ(stringWithFormat("%@", static_cast<const char*>(nullptr)), "(null)");
    EXPECT_EQ(stringWithFormat("%@", nullptr), "(null)");
    EXPECT_EQ(stringWithFormat("%@", std::string_view("view")), "view");
}

TEST(FormatTest, CollectionsPrintInPropertyListDescriptionForm) {
    Value array = Value::array({1, "two words", "plain"});
    // Text with a blank in it is quoted and a simple word is not. Items are separated by commas,
    // with none after the last.
    EXPECT_EQ(stringWithFormat("%@", array), "(\n    1,\n    \"two words\",\n    plain\n)");
    Value dict = Value::dictionary({{"a", 1}, {"list", Value::array({"x"})}});
    // Dictionary entries each end with a semicolon, and a nested list is indented four blanks
    // deeper than the entry that holds it.
    EXPECT_EQ(stringWithFormat("%@", dict), "{\n    a = 1;\n    list = (\n        x\n    );\n}");
    // Bytes print as hex in groups of four, so eight bytes make two groups.
    EXPECT_EQ(stringWithFormat("%@", Value(platform::Data::fromString("abcdefgh"))), "<61626364 65666768>");
    // 86400.5 seconds after the start of 1970 is half a second into 2 January, and the fraction is
    // not shown.
    EXPECT_EQ(stringWithFormat("%@", Value(platform::Date(86400.5))), "1970-01-02 00:00:00 +0000");
}

TEST(FormatTest, StringWidthAndPrecisionCountCharactersNotBytes) {
    // The text has two characters in six bytes. Width 4 adds two blanks, while counting bytes
    // would add none.
    EXPECT_EQ(stringWithFormat("[%4@]", "中文"), "[  中文]");
    EXPECT_EQ(stringWithFormat("[%-4s]", "中"), "[中   ]");
    EXPECT_EQ(stringWithFormat("[%.1@]", "中文"), "[中]");  // never cuts a UTF-8 sequence
    EXPECT_EQ(stringWithFormat("%C", char16_t(0x4E2D)), "中");
    // The number is taken as a code point, so 0xE9 comes out as the two UTF-8 bytes of é and not
    // as one raw byte.
    EXPECT_EQ(stringWithFormat("%c", 0xE9), "é");
}

TEST(FormatTest, PositionalArguments) {
    EXPECT_EQ(stringWithFormat("%2$@ %1$@", "world", "hello"), "hello world");
    EXPECT_EQ(stringWithFormat("%1$@-%1$@", "x"), "x-x");
    // Both the value and the width are picked by number: argument 1 supplies the 5 and argument 2
    // the width 4.
    EXPECT_EQ(stringWithFormat("[%1$*2$d]", 5, 4), "[   5]");
}

TEST(FormatTest, MismatchesGiveSensibleOutputWithoutCrashing) {
    struct Case {
        std::string got;
        std::string expected;
    };
    Value numericText("42abc");
    // The strings are built while this table is filled, before the loop compares them. Real
    // numbers are clamped to the 64-bit range even under %d, which is why -1e300 gives the 64-bit
    // minimum. Precision applies to the text an empty Value stands for, so (null) cut to three
    // characters gives (nu.
    const Case cases[] = {
        {stringWithFormat("%d", 3.9), "3"},                        // real to integer: truncated
        {stringWithFormat("%d", -1e300), "-9223372036854775808"},  // clamped, not undefined
        {stringWithFormat("%.1f", 2), "2.0"},                      // integer to real: its value
        {stringWithFormat("%d", "17"), "17"},                      // numeric text to integer
        {stringWithFormat("%d", "abc"), "0"},
        {stringWithFormat("%d", numericText), "42"},
        {stringWithFormat("%s", 12), "12"},            // number to text
        {stringWithFormat("%d and %@", 1), "1 and "},  // missing argument prints nothing
        {stringWithFormat("%@", 1, 2, 3), "1"},        // extra arguments are ignored
        {stringWithFormat("%5$@", "a"), ""},           // position past the end
        {stringWithFormat("50%"), "50%"},              // dangling percent
        {stringWithFormat("%k %d", 9), "%k 9"},        // unknown conversion copied
        {stringWithFormat("a%nb", 1), "ab"},           // %n writes nothing
        {stringWithFormat("%s", static_cast<const char*>(nullptr)), "(null)"},
        {stringWithFormat("[%.3@]", Value()), "[(nu]"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(FormatTest, HugeWidthsAreClamped) {
    std::string out = stringWithFormat("%999999999d", 1);
    // The requested width would need almost a gigabyte. The bound allows 100000 characters plus
    // one, and the digit must still stand at the end after the padding.
    EXPECT_LE(out.size(), 100001u);
    EXPECT_EQ(out.back(), '1');
}

TEST(FormatTest, PointersPrintAsHex) {
    int x = 0;
    std::string p = stringWithFormat("%p", &x);
    // Searching backwards from position 0 can match at the start alone, so this tests for a
    // prefix.
    EXPECT_EQ(p.rfind("0x", 0), 0u);
    EXPECT_EQ(std::stoull(p.substr(2), nullptr, 16), reinterpret_cast<std::uintptr_t>(&x));
    EXPECT_EQ(stringWithFormat("%p", nullptr), "0x0");
}

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/StdStreams.h"
#include "vexo/foundation/VXPinyin.h"
#include "vexo/foundation/VXTextConvert.h"

namespace {

std::string decodeUTF8(std::string text) {
    const std::size_t length = vexo::VXURLDecodeUTF8(text.data(), text.size());
    EXPECT_EQ(text.c_str()[length], '\0');
    return text.substr(0, length);
}

std::string decodeGBK(std::string text) {
    const std::size_t length = vexo::VXURLDecodeGBK(text.data(), text.size());
    return text.substr(0, length);
}

struct DecodeCase {
    const char* input;
    std::string utf8;
    std::string gbk;
};

TEST(VXURLDecode, DecodesEscapesInPlace) {
    const std::vector<DecodeCase> cases = {
        {"a+b%41%u4E2D\\\\", "a bA\xE4\xB8\xAD\\", "a bA\xE4\xB8\xAD\\"},
        {"%4", "%4", "%4"},
        {"100%", "100%", "100%"},
        {"%zz%G1", "%zz%G1", "%zz%G1"},
        {"\\u4e2d\\U6587", "\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"\\\\u4E2D", "\xE4\xB8\xAD", "\xE4\xB8\xAD"},
        {"%u00e9", "\xC3\xA9", "\xC3\xA9"},
        {"%uD83D%uDE00", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"%uD83Dx", "\xEF\xBF\xBDx", "\xEF\xBF\xBDx"},
        {"%D6%D0%CE%C4", "\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"%41%D6", "A\xD6", "A\xD6"},
        {"%D6%41", "\xD6" "A", "\xD6" "A"},
        {"%FF%FF", "\xFF\xFF", "_"},
    };
    for (const DecodeCase& c : cases) {
        EXPECT_EQ(decodeUTF8(c.input), c.utf8) << c.input;
        EXPECT_EQ(decodeGBK(c.input), c.gbk) << c.input;
    }
}

// A GBK pair that is no GB 18030 character becomes "_" and says so on standard output, in its own words.
TEST(VXURLDecode, AnUnknownGBKPairSaysSoOnStandardOutput) {
    kesu_test::StdStreams streams;
    EXPECT_EQ(decodeGBK("%FF%FF"), "_");
    EXPECT_EQ(streams.out(), "WHY strAsGBK to char* pszUtf8Word FALSE???\n");
}

TEST(VXURLDecode, StopsAtAZeroByteAndNeverGrows) {
    std::string text("ab\0%41", 6);
    EXPECT_EQ(vexo::VXURLDecodeUTF8(text.data(), text.size()), 2u);
    // Every escape shrinks or keeps the length, so decoding never writes past the terminator slot.
    std::string worst = "%u4E2D%u4E2D%u4E2D";
    const std::size_t length = vexo::VXURLDecodeUTF8(worst.data(), worst.size());
    EXPECT_EQ(length, 9u);
}

TEST(VXCodeConvert, ConvertsIntoABoundedBuffer) {
    char out[8];
    const std::string zhong = "\xE4\xB8\xAD";
    ASSERT_EQ(vexo::VXUTF8ToGB2312(zhong.data(), zhong.size(), out, sizeof(out)), 0);
    EXPECT_EQ(std::string(out), "\xD6\xD0");
    EXPECT_EQ(vexo::VXUTF8ToGB2312("ab", 2, out, 2), 0) << "an exact fit";

    // A failed conversion keeps what was converted before the failure, the rest of the buffer zeroed.
    struct Case {
        const char* name;
        std::string input;
        std::string kept;
    };
    const Case failures[] = {
        {"a full buffer", std::string(20, 'a'), std::string(8, 'a')},
        {"a character GB 2312 lacks", "a\xE4\xB8\xAD\xF0\x9F\x98\x80" "b", "a\xD6\xD0"},
        {"malformed input", "ab\xC3", "ab"},
        {"a character that no longer fits", "abcdefg\xE4\xB8\xAD", "abcdefg"},
    };
    for (const Case& c : failures) {
        std::memset(out, 'x', sizeof(out));
        EXPECT_EQ(vexo::VXUTF8ToGB2312(c.input.data(), c.input.size(), out, sizeof(out)), -1) << c.name;
        std::string expected = c.kept;
        expected.resize(sizeof(out), '\0');
        EXPECT_EQ(std::string(out, sizeof(out)), expected) << c.name;
    }
    EXPECT_EQ(vexo::VXCodeConvert("utf-8", "no-such-charset", "a", 1, out, sizeof(out)), -1);
    EXPECT_EQ(vexo::VXHexPairToByte('a', 'F'), 0xAF);
}

TEST(VXPinyinFirstLetter, KnowsTheTellingEntriesAndTheBounds) {
    EXPECT_EQ(vexo::VXPinyinFirstLetter(0x4E00), 'y');
    EXPECT_EQ(vexo::VXPinyinFirstLetter(0x4E01), 'd');
    EXPECT_EQ(vexo::VXPinyinFirstLetter(0x4E2D), 'z');
    EXPECT_EQ(vexo::VXPinyinFirstLetter(0x56FD), 'g');
    EXPECT_EQ(vexo::VXPinyinFirstLetter(0x4EBA), 'r');
    EXPECT_EQ(vexo::VXPinyinFirstLetter(0x4DFF), -1);
    EXPECT_EQ(vexo::VXPinyinFirstLetter(0x9FA7), -1);
    EXPECT_EQ(vexo::VXPinyinFirstLetter(0x9FA6), 0);
    for (char16_t unit = 0x4E00; unit < 0x9FA6; ++unit) {
        const int letter = vexo::VXPinyinFirstLetter(unit);
        if (letter == 0) continue;  // the two ideographs without a Mandarin reading
        ASSERT_TRUE(letter >= 'a' && letter <= 'z' && letter != 'i' && letter != 'u' && letter != 'v')
            << std::hex << unsigned(unit);
    }
}

}  // namespace

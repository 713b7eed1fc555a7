#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/Data.h"
#include "platform/base/TextEncoding.h"
#include "tests/support/KesuTest.h"
#include "vexo/foundation/StringExtensions.h"
#include "vexo/foundation/VXDevice.h"

namespace {

using namespace vexo;

TEST(StringVexo, SizeTexts) {
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "0KB"},           {1023, "0KB"},          {1024, "1KB"},
        {1048575, "1023KB"},  {1048576, "1MB"},       {1073741823, "1023MB"},
        {1073741824, "1.00GB"}, {1610612736, "1.50GB"}, {5LL << 40, "5120.00GB"},
    };
    for (const auto& [length, text] : cases) EXPECT_EQ(StringVexo::stringWithFileLen(length), text) << length;
}

struct IdiomDevice : VXDeviceEnvironment {
    bool pad;
    explicit IdiomDevice(bool p) : pad(p) {}
    std::optional<bool> isPadIdiom() const override { return pad; }
};

class ProgressTextTest : public KesuTest {};

TEST_F(ProgressTextTest, SlashDependsOnTheIdiom) {
    VXDeviceEnvironment::setCurrent(std::make_shared<IdiomDevice>(false));
    EXPECT_EQ(StringVexo::stringWithFileLen(1048576, 0.5f), "512KB/1MB");
    VXDeviceEnvironment::setCurrent(std::make_shared<IdiomDevice>(true));
    EXPECT_EQ(StringVexo::stringWithFileLen(1048576, 0.5f), "512KB / 1MB");
    EXPECT_EQ(StringVexo::stringWithFileLen(1610612736, 1.0f), "1.50GB / 1.50GB");
}

TEST(StringTime, PlayTimeTexts) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0, "00:00:00"},      {59.4, "00:00:59"},  {59.5, "00:01:00"},     {83, "00:01:23"},
        {3599.5, "01:00:00"}, {3661, "01:01:01"},  {360000, "100:00:00"}, {7200, "02:00:00"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(StringTime::stringPlayTimeWidthTime(seconds), text) << seconds;
}

TEST(StringLyric, TimeTags) {
    const std::vector<std::pair<std::string, double>> cases = {
        {"[01:23.45]", 83}, {"[00:05.00]", 5}, {"01:23", 60}, {"[02:03:04.5]", 184},
        {"", 0},           {"[ti:title]", 0}, {"[1 0:0 5.9]", 605},
        // Without hundredths the tag ends at its bracket; digits in the words do not count.
        {"[01:23]", 83}, {"[01:23]Track 2", 83}, {"[01:30]Ninety 9 balloons", 90},
        {"[01:30][02:00.50]x", 90}, {"[00:12.34][01:30]x", 12}, {"Chorus 2", 0},
    };
    for (const auto& [tag, seconds] : cases) EXPECT_DOUBLE_EQ(StringLyric::lyricTime(tag), seconds) << tag;
    EXPECT_DOUBLE_EQ(StringLyric::lyricTime(std::string(300, '9')), 0);  // buffer overflow stops the scan
}

TEST(StringVXAdditions, VersionCompare) {
    struct Case {
        const char* a;
        const char* b;
        int result;
    };
    const std::vector<Case> cases = {
        {"2.0", "2.0a1", 1},   {"2.0a1", "2.0a2", -1}, {"2.0", "2.0", 0},   {"1.2a10", "1.2a9", 1},
        {"1.10", "1.9", 1},    {"1.9", "1.10", -1},    {"2.1", "2.0.9", 1}, {"1.0", "1", 0},
        {"3.0.1", "3.0.1", 0}, {"10.0", "9.9", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StringVXAdditions::versionStringCompare(c.a, c.b), c.result) << c.a << " vs " << c.b;
    }
}

TEST(StringVXAdditions, QueryParsingAndAppending) {
    const auto dictionary = StringVXAdditions::queryDictionaryUsingEncoding("a=1;b=2&&c&d=x%20y&a=3");
    EXPECT_EQ(dictionary, (std::map<std::string, std::string>{{"a", "3"}, {"b", "2"}, {"d", "x y"}}));
    const auto contents = StringVXAdditions::queryContentsUsingEncoding("a=1;b=2&&c&a=3");
    ASSERT_EQ(contents.count("c"), 1u);
    EXPECT_EQ(contents.at("c"), std::vector<std::optional<std::string>>{std::nullopt});
    EXPECT_EQ(contents.at("a"), (std::vector<std::optional<std::string>>{"1", "3"}));
    const auto gbk = StringVXAdditions::queryDictionaryUsingEncoding("q=%D6%D0", "GBK");
    EXPECT_EQ(gbk.at("q"), "\xE4\xB8\xAD");
    EXPECT_EQ(StringVXAdditions::stringByAddingQueryDictionary("http://h/p", {{"a", "b"}}), "http://h/p?a=b");
    EXPECT_EQ(StringVXAdditions::stringByAddingQueryDictionary("http://h/p?x=1", {{"a", "b"}}), "http://h/p?x=1&a=b");
    EXPECT_EQ(StringVXAdditions::stringByAddingQueryDictionary("u", {{"k", "a=b?c"}, {"z", "1"}}), "u?k=a%3Db%3Fc&z=1");
}

TEST(StringVXAdditions, SubstringsBetweenMarkers) {
    EXPECT_EQ(StringVXAdditions::substringToString("key=value", "="), "key");
    EXPECT_EQ(StringVXAdditions::substringFromString("key=value", "="), "value");
    EXPECT_EQ(StringVXAdditions::substringFromString("key=value", "#"), std::nullopt);
    EXPECT_EQ(StringVXAdditions::substringFromString("aXbxc", "x", StringVXAdditions::CaseInsensitiveSearch), "bxc");
    EXPECT_EQ(StringVXAdditions::substringFromString("aXbxc", "x", StringVXAdditions::BackwardsSearch), "c");
    EXPECT_EQ(StringVXAdditions::substringBetweenString("<a>t</a>", "<a>", "</a>"), "t");
    EXPECT_EQ(StringVXAdditions::substringBetweenString("<a>t", "<a>", "</a>"), std::nullopt);
    // The first marker is searched in the range only; positions count from the start of the text.
    EXPECT_EQ(StringVXAdditions::substringBetweenString("[1][2]", "[", "]", {1, 5}), "2");
    EXPECT_EQ(StringVXAdditions::substringBetweenString("\xE4\xB8\xAD[x]", "[", "]", {1, 3}), "x");
    EXPECT_EQ(StringSubstring::substringBetweenStrings("a|b|c", "|", "|"), "b");
    EXPECT_EQ(StringSubstring::substringBetweenString("a|b", "|"), std::nullopt);
    EXPECT_EQ(StringSubstring::substringAfterString("abc", "b"), "c");
    EXPECT_EQ(StringSubstring::substringBetweenRange("\xE4\xB8\xAD" "abcdef", {4, 2}, {1, 1}), "abc");
    EXPECT_EQ(StringSubstring::substringAfterRange("\xE4\xB8\xAD" "abc", {0, 2}), "bc");
    EXPECT_TRUE(StringVXAdditions::isWhitespaceAndNewlines(""));
    EXPECT_TRUE(StringVXAdditions::isWhitespaceAndNewlines(" \n\t\xE3\x80\x80"));
    EXPECT_TRUE(StringVXAdditions::isEmptyOrWhitespace(" \t"));
    EXPECT_FALSE(StringVXAdditions::isEmptyOrWhitespace(" \n"));
}

TEST(StringExtensions, EncodingsDigestsAndPinyin) {
    EXPECT_EQ(StringURL::urlencode(" ~/a.b-_"), "+~%2Fa.b-_");
    EXPECT_EQ(StringURL::urlencode("\xE4\xB8\xAD"), "%E4%B8%AD");
    EXPECT_EQ(StringURL::htmlContentStringEncoding(""), "UTF-8");
    EXPECT_EQ(StringURL::htmlContentStringEncoding("GBK"), "GB18030");
    EXPECT_EQ(StringURL::htmlContentStringEncoding("gbk"), "UTF-8");  // prefixes compare case-sensitively
    EXPECT_EQ(StringURL::htmlContentStringEncoding("ISO-8859-1"), "ISO-8859-1");
    EXPECT_EQ(StringURL::htmlContentStringEncoding("ISO-8859-2"), "ISO-8859-2");
    EXPECT_EQ(StringURL::htmlContentStringEncoding("ISO-8859-99"), "ISO-8859-1");
    EXPECT_EQ(StringURL::htmlContentStringEncoding("Shift_JIS"), "UTF-8");
    EXPECT_EQ(StringCodeConvert::urlContainChineseWord("\xE4\xB8\xAD\xE6\x96\x87"), "%D6%D0%CE%C4");
    EXPECT_EQ(StringCodeConvert::urlContainChineseWord("\n" "a"), "%0A%61");  // two digits below 0x10
    EXPECT_EQ(StringCodeConvert::urlContainChineseWord("\xF0\x9F\x98\x80"), std::nullopt);
    EXPECT_EQ(StringCodeConvert::urlContainChineseWord(std::string(1200, 'a')), std::nullopt);
    EXPECT_EQ(StringVXAdditions::md5Hash("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(StringVXAdditions::sha1Hash("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(DataVXCategory::hexString(platform::Data::fromString(std::string("\x00\xAB", 2))), "00ab");
    EXPECT_EQ(DataVXCategory::hexString(platform::Data()), "");
    EXPECT_EQ(DataVXCategory::md5Hash(platform::Data::fromString("abc")), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(StringPinyin::firstPinYin("A\xE4\xB8\xAD\xE5\x9B\xBD"), " azg");
    EXPECT_EQ(StringPinyin::firstPinYin("\xE4\xBA\xBA" "1\xC3\xA9"), "r 1 \xC3\xA9");
    EXPECT_EQ(StringInit::stringWithInt(-42), "-42");
}

TEST(DataVXCategory, GBEncodedXMLBecomesUTF8) {
    const std::string xml = "<?xml version=\"1.0\" encoding=\"GBK\"?><t>\xE4\xB8\xAD</t>";
    const std::string gb = *platform::TextEncoding::fromUTF8(xml, "GB18030");
    const auto fixed = DataVXCategory::dataWithGBEncodedXMLData(platform::Data::fromString(gb));
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->toString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><t>\xE4\xB8\xAD</t>");
    const std::string gb2312 = "<?xml encoding=\"gb2312\"?>";
    EXPECT_EQ(DataVXCategory::dataWithGBEncodedXMLData(platform::Data::fromString(gb2312))->toString(),
              "<?xml encoding=\"UTF-8\"?>");
    EXPECT_FALSE(DataVXCategory::dataWithGBEncodedXMLData(platform::Data::fromString("\xFF\xFF")));
    EXPECT_EQ(StringInit::stringWithGBData(platform::Data::fromString("\xD6\xD0")), "\xE4\xB8\xAD");
}

}  // namespace

#include <gtest/gtest.h>

#include "platform/base/PercentEscape.h"
#include "platform/base/URL.h"

using namespace platform;

namespace {
const std::string kSpecials = "!*'();:@&=+$,/?%#[]";
}

TEST(PercentEscapeTest, DefaultEscapingLeavesUrlCharactersAlone) {
    EXPECT_EQ(addPercentEscapes("http://x.com/s?q=a b&c=中#f%20"), "http://x.com/s?q=a%20b&c=%E4%B8%AD#f%20");
    EXPECT_EQ(addPercentEscapes("!*'();:@&=+$,/?%#-._~"), "!*'();:@&=+$,/?%#-._~");
    EXPECT_EQ(addPercentEscapes("\"<>[]\\^`{|}\r\n\t"), "%22%3C%3E%5B%5D%5C%5E%60%7B%7C%7D%0D%0A%09");
    // A whole address with a blank and Chinese text becomes a URL.
    std::string escaped = addPercentEscapes("http://m.x.com/search?kw=中 文&from=app");
    auto url = URL::URLWithString(escaped);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->query(), "kw=%E4%B8%AD%20%E6%96%87&from=app");
}

TEST(PercentEscapeTest, AddressBarFallbackSets) {
    // First fallback: ":@&=/?%#" stay, "!*'();+$,[]" are escaped.
    EXPECT_EQ(addPercentEscapesKeepingPercent(kSpecials), "%21%2A%27%28%29%3B:@&=%2B%24%2C/?%#%5B%5D");
    // Second fallback: the same, and "%" is escaped as well.
    EXPECT_EQ(addPercentEscapesEscapingPercent(kSpecials), "%21%2A%27%28%29%3B:@&=%2B%24%2C/?%25#%5B%5D");
    // The fallbacks in order: a stray "%" survives the first and is repaired by the second.
    std::string input = "http://x.com/a 100%";
    EXPECT_FALSE(URL::URLWithString(input));
    EXPECT_FALSE(URL::URLWithString(addPercentEscapesKeepingPercent(input)));
    auto url = URL::URLWithString(addPercentEscapesEscapingPercent(input));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), "http://x.com/a%20100%25");
}

TEST(PercentEscapeTest, UnreservedEscapingForQueryValues) {
    EXPECT_EQ(addPercentEscapesUnreserved("a b+c"), "a%20b%2Bc");
    EXPECT_EQ(addPercentEscapesUnreserved("Az09-._~"), "Az09-._~");
    EXPECT_EQ(addPercentEscapesUnreserved(kSpecials),
              "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D");
    EXPECT_EQ(addPercentEscapesUnreserved("中"), "%E4%B8%AD");
    EXPECT_EQ(addPercentEscapesUnreserved("\xD6\xD0"), "%D6%D0");  // bytes already in GB 18030
    EXPECT_EQ(addPercentEscapesUnreserved(std::string("a\0b", 3)), "a%00b");
}

TEST(PercentEscapeTest, Unescaping) {
    struct Case {
        std::string input;
        std::optional<std::string> utf8;
        std::optional<std::string> bytes;
    };
    const Case cases[] = {
        {"%E4%b8%ad+x", "中+x", "中+x"},      {"plain", "plain", "plain"},          {"", "", ""},
        {"%zz", std::nullopt, std::nullopt},                                         // not hexadecimal
        {"ab%4", std::nullopt, std::nullopt},                                        // truncated
        {"%", std::nullopt, std::nullopt},    {"%D6%D0", std::nullopt, "\xD6\xD0"},  // not UTF-8, but bytes
                                                                                     // for another encoding
        {"%25u4e2d", "%u4e2d", "%u4e2d"},                                            // decoded once only
    };
    for (const auto& c : cases) {
        EXPECT_EQ(replacePercentEscapes(c.input), c.utf8) << c.input;
        EXPECT_EQ(replacePercentEscapesToBytes(c.input), c.bytes) << c.input;
    }
}

TEST(PercentEscapeTest, LenientUnescapingKeepsMalformedEscapes) {
    const std::pair<std::string, std::string> cases[] = {
        {"a%20b%2fc", "a b/c"},
        {"100%", "100%"},        // "%" at the end
        {"%4", "%4"},            // one digit left
        {"%zz%41", "%zzA"},      // not hexadecimal, then a good escape
        {"%%41", "%A"},          // a stray "%" before an escape
        {"%D6%D0", "\xD6\xD0"},  // bytes, whatever the character set
        {"", ""},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(replacePercentEscapesLeniently(input), expected) << input;
}

TEST(PercentEscapeTest, UnescapingCanKeepReservedCharactersEscaped) {
    EXPECT_EQ(replacePercentEscapes("%2Fa%2fb%3D%E4%B8%AD%20", "!*'();+$,[]:@&=/?%#"), "%2Fa%2fb%3D中 ");
    EXPECT_EQ(replacePercentEscapesToBytes("%25%D6%D0", "%"), "%25\xD6\xD0");
    EXPECT_FALSE(replacePercentEscapes("%2F%q", "/"));
}

TEST(PercentEscapeTest, EscapeThenUnescapeRoundTrips) {
    const std::string samples[] = {"a b&c=d/e?f#g%h", "中文 text\t\n", "~!@#$%^&*()_+{}|:\"<>?", ""};
    for (const auto& s : samples) {
        EXPECT_EQ(replacePercentEscapes(addPercentEscapesUnreserved(s)), s);
        EXPECT_EQ(replacePercentEscapes(addPercentEscapesEscapingPercent(s)), s);
    }
}

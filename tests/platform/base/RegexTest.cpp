/*
 * Checks a regular expression wrapper that works on UTF-8 text and reports positions both in bytes
 * and in UTF-16 units. Compiling gives an optional object, empty for a bad pattern, and that
 * object then searches, replaces and splits. The tests go from quantifiers and options to groups
 * and offsets, then to empty matches, templates and errors. They end with copies that outlive the
 * object they came from.
 */
#include <gtest/gtest.h>

#include "platform/base/Regex.h"

using platform::Regex;

TEST(Regex, LazyQuantifierFindsEachTag) {
    // The question mark makes the repeat stop at the first closing bracket, so two tags give two
    // matches.
    auto regex = Regex::compile("<img.*?>", Regex::CaseInsensitive);
    ASSERT_TRUE(regex);
    const std::string page = "<p><img src=a.png><IMG SRC=\"b.png\"></p>";
    auto matches = regex->allMatches(page);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].group(), "<img src=a.png>");
    // The opening <p> takes bytes 0 to 2, so the first tag starts at 3, and its text is 15 bytes
    // long.
    EXPECT_EQ(matches[0].range().utf8Location, 3u);
    EXPECT_EQ(matches[0].range().utf8Length, 15u);
    EXPECT_EQ(matches[1].group(), "<IMG SRC=\"b.png\">");
    // Greedy takes everything up to the last ">".
    EXPECT_EQ(Regex::compile("<img.*>", Regex::CaseInsensitive)->firstMatch(page)->group(),
              "<img src=a.png><IMG SRC=\"b.png\"></p>");
}

TEST(Regex, Options) {
    struct Case {
        const char* pattern;
        unsigned options;
        const char* text;
        bool matches;
    };
    // Rows come mostly in pairs that differ in the option alone, which shows that the option
    // causes the change. Options are bit flags and can be joined with a bitwise or.
    const Case cases[] = {
        {"abc", 0, "xABCx", false},
        {"abc", Regex::CaseInsensitive, "xABCx", true},
        {"a.b", 0, "a\nb", false},
        {"a.b", Regex::DotAll, "a\nb", true},
        {"^second$", 0, "first\nsecond\nthird", false},
        {"^second$", Regex::Multiline, "first\nsecond\nthird", true},
        {"<img.*?>", Regex::CaseInsensitive | Regex::DotAll, "<IMG\nsrc=x>", true},
        {"\\d+", 0, "no digits", false},
    };
    for (const auto& c : cases) {
        auto regex = Regex::compile(c.pattern, c.options);
        ASSERT_TRUE(regex) << c.pattern;
        EXPECT_EQ(regex->matches(c.text), c.matches) << c.pattern << " on " << c.text;
    }
}

TEST(Regex, GroupsAndRangesInBothUnits) {
    // "中文" is 6 bytes and 2 UTF-16 units; the emoji is 4 bytes and 2 units (a surrogate pair).
    const std::string text = "中文abc😀d-e-f";
    auto regex = Regex::compile("(\\p{Han}+)|d-(e)-(x)?f");
    ASSERT_TRUE(regex);
    // The count covers the parenthesised groups, not the whole match, which is group 0.
    EXPECT_EQ(regex->groupCount(), 3u);
    auto matches = regex->allMatches(text);
    ASSERT_EQ(matches.size(), 2u);

    EXPECT_EQ(matches[0].group(1), "中文");
    EXPECT_EQ(matches[0].range(1).utf8Location, 0u);
    EXPECT_EQ(matches[0].range(1).utf8Length, 6u);
    EXPECT_EQ(matches[0].range(1).utf16Length, 2u);
    // The first alternative matched, so the groups of the second one took no part.
    EXPECT_FALSE(matches[0].range(2).found());

    const auto& m = matches[1];
    EXPECT_EQ(m.group(), "d-e-f");
    // Before this match lie 6 bytes of Chinese text, 3 of abc and 4 of emoji, together 13. In
    // UTF-16 units the same text is 2 + 3 + 2 = 7.
    EXPECT_EQ(m.range().utf8Location, 13u);
    EXPECT_EQ(m.range().utf16Location, 7u);
    EXPECT_EQ(m.range().utf16Length, 5u);
    EXPECT_FALSE(m.range(1).found());
    // A group that took no part yields empty text, just as one that matched nothing would. Use
    // found() on its range to tell them apart.
    EXPECT_EQ(m.group(1), "");
    EXPECT_EQ(m.group(2), "e");
    EXPECT_EQ(m.range(2).utf8Location, 15u);
    EXPECT_EQ(m.range(2).utf16Location, 9u);
    // Group 3 is optional and did not take part; asking past the last group is harmless.
    EXPECT_FALSE(m.range(3).found());
    EXPECT_EQ(m.range(3).utf16Location, Regex::npos);
    EXPECT_FALSE(m.range(9).found());
    EXPECT_EQ(m.group(9), "");

    // A surrogate pair is one character to the pattern.
    auto emoji = Regex::compile("c.d")->firstMatch(text);
    ASSERT_TRUE(emoji);
    // The match is c, the emoji and d: 1 + 2 + 1 units, and 1 + 4 + 1 bytes in the next check.
    EXPECT_EQ(emoji->range().utf16Length, 4u);
    EXPECT_EQ(emoji->range().utf8Length, 6u);
}

TEST(Regex, FirstMatchFromAnOffset) {
    auto regex = Regex::compile("\\d+");
    ASSERT_TRUE(regex);
    EXPECT_EQ(regex->firstMatch("a1b22c333")->group(), "1");
    EXPECT_EQ(regex->firstMatch("a1b22c333", 2)->group(), "22");
    // Offset 4 lies inside the run 22, and the search starts right there, so it finds the single 2
    // that remains.
    EXPECT_EQ(regex->firstMatch("a1b22c333", 4)->group(), "2");
    // An offset equal to the length, or past it as in the next check, gives no match and is not an
    // error.
    EXPECT_FALSE(regex->firstMatch("a1b22c333", 9));
    EXPECT_FALSE(regex->firstMatch("a1b22c333", 100));
}

TEST(Regex, EmptyMatchesAdvance) {
    auto matches = Regex::compile("x*")->allMatches("ab");
    // The pattern matches nothing at positions 0, 1 and 2, the last being the end of the text. The
    // search has to step forward after each empty match or it would find the same one forever.
    ASSERT_EQ(matches.size(), 3u);
    EXPECT_EQ(matches[2].range().utf8Location, 2u);
    EXPECT_TRUE(Regex::compile("x*")->allMatches("").size() == 1u);
}

TEST(Regex, ReplaceAllWithTemplates) {
    auto regex = Regex::compile("(\\w+)@(\\w+)\\.com");
    ASSERT_TRUE(regex);
    EXPECT_EQ(*regex->replaceAll("mail ann@host.com, bob@web.com.", "$2 at $1"),
              "mail host at ann, web at bob.");
    // A backslash before the dollar sign makes it plain text, so $1 is written as it stands.
    EXPECT_EQ(*regex->replaceAll("ann@host.com", "\\$1"), "$1");
    EXPECT_EQ(*regex->replaceAll("no address here", "$1"), "no address here");
    // Bytes outside the matches are kept exactly, even when they are not valid UTF-8.
    const std::string raw = "\xff\xfe a@b.com \xc3";
    EXPECT_EQ(*regex->replaceAll(raw, "[$0]"), "\xff\xfe [a@b.com] \xc3");
    // Non-ASCII text around and inside matches.
    EXPECT_EQ(*Regex::compile("(文)")->replaceAll("中文中文", "<$1>"), "中<文>中<文>");
    EXPECT_EQ(*Regex::compile("<img.*?>", Regex::CaseInsensitive)->replaceAll("a<img x>b<IMG>c", ""), "abc");

    std::string error;
    // The pattern has two groups, so $7 refers to none. The call fails with a message and does not
    // insert empty text.
    EXPECT_FALSE(regex->replaceAll("ann@host.com", "$7", &error));
    EXPECT_FALSE(error.empty());
}

TEST(Regex, Split) {
    auto comma = Regex::compile(",\\s*");
    ASSERT_TRUE(comma);
    // Two commas in a row enclose an empty piece, which is kept, as is the one after a trailing
    // comma in the next check. The blank after the first comma belongs to the separator and
    // disappears.
    EXPECT_EQ(comma->split("a, b,,c"), (std::vector<std::string>{"a", "b", "", "c"}));
    EXPECT_EQ(comma->split("a,"), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(comma->split("plain"), (std::vector<std::string>{"plain"}));
    EXPECT_EQ(comma->split(""), (std::vector<std::string>{""}));
    // Empty matches do not separate anything, so the text stays whole and is not cut between its
    // letters.
    EXPECT_EQ(Regex::compile("x*")->split("abc"), (std::vector<std::string>{"abc"}));
    EXPECT_EQ(Regex::compile("\\|")->split("一|二|三"), (std::vector<std::string>{"一", "二", "三"}));
}

TEST(Regex, BadPatternsGiveAnError) {
    // The patterns break different rules, among them an unclosed group, a repeat with nothing
    // before it and a range that counts down from 2 to 1.
    for (const char* pattern : {"(", "[a-", "*a", "a{2,1}", "(?<name", "\\", "a)"}) {
        std::string error;
        EXPECT_FALSE(Regex::compile(pattern, 0, &error)) << pattern;
        EXPECT_NE(error.find("invalid regular expression"), std::string::npos) << pattern;
    }
    // The error string may be left out, and the empty result still reports the failure.
    EXPECT_FALSE(Regex::compile("("));
}

TEST(Regex, CopiesShareThePattern) {
    auto regex = Regex::compile("b+", Regex::CaseInsensitive);
    ASSERT_TRUE(regex);
    Regex copy = *regex;
    // The original is destroyed before the copy is used, so the copy must keep the compiled
    // pattern alive by itself.
    regex.reset();
    EXPECT_EQ(copy.pattern(), "b+");
    EXPECT_EQ(copy.options(), unsigned(Regex::CaseInsensitive));
    EXPECT_EQ(copy.firstMatch("aBBc")->group(), "BB");
}

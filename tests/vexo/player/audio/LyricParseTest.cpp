// Timed lyric texts: which lines are shown and in what order, the information tags, and the mapping
// between playback times and display lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexo/player/audio/VXLyricParse.h"

namespace {

using vexo::VXLyricParse;

struct ParseCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;  // the display lines (timed ones as they stand, tags included)
    int infoCount;
    std::vector<double> times;  // of the timed lines, in file order
};

TEST(LyricParseTest, DisplayLinesInformationTagsAndTimes) {
    const ParseCase cases[] = {
        {"five lines",
         "[ti:Song]\n[ar:Singer]\n[al:Record]\n[00:01.00]first\n[00:05.50]second",
         {"Song", "Singer", "Record", "[00:01.00]first", "[00:05.50]second"},
         3,
         {1, 5}},
        {"tag case and a timed line with the letters ar",
         "[AR:Singer]\n[00:15.00]Heart of glass",
         {"Singer", "[00:15.00]Heart of glass"},
         1,
         {15}},
        {"the second title wins", "[ti:One]\n[ti:Two]\n[00:01.00]x", {"Two", "[00:01.00]x"}, 1, {1}},
        {"a title without ] clears it", "[ti:One]\n[ti:Two\n[00:01.00]x", {"[00:01.00]x"}, 0, {1}},
        {"only the first time tag counts; minutes",
         "[00:12.34][01:30.00]x\n[01:05.80]y",
         {"[00:12.34][01:30.00]x", "[01:05.80]y"},
         0,
         {12, 65}},
        {"other tags are dropped; a plain line whose first decisive character is a digit is timed",
         "[offset:500]\n[by:x]\n[00:01.00]a\nChorus 2\nVerse\n[00:02.00]b",
         {"[00:01.00]a", "Chorus 2", "[00:02.00]b"},
         0,
         {1, 0, 2}},
        {"tags without hundredths take no digits from the words",
         "[01:23]Track 2\n[01:30]Ninety 9 balloons",
         {"[01:23]Track 2", "[01:30]Ninety 9 balloons"},
         0,
         {83, 90}},
        {"CRLF", "[ar:A]\r\n[00:01.00]a\r\n[00:03.00]b\r\n", {"A", "[00:01.00]a", "[00:03.00]b"}, 1, {1, 3}},
        {"leading blanks before the tag", "  [00:04.00]x", {"  [00:04.00]x"}, 0, {4}},
        {"empty", "", {}, 0, {}},
        {"information only", "[ti:T]\n[al:R]", {"T", "R"}, 2, {}},
    };
    for (const auto& c : cases) {
        auto parse = VXLyricParse::create();
        parse->setLyric(c.text);
        EXPECT_EQ(parse->lyricStrings(), c.lines) << c.name;
        EXPECT_EQ(parse->additionalInfoCount(), c.infoCount) << c.name;
        EXPECT_EQ(parse->count(), static_cast<int>(c.lines.size())) << c.name;
        std::vector<double> times;
        for (const auto& item : parse->results()) times.push_back(item.playbackTime);
        EXPECT_EQ(times, c.times) << c.name;
    }
}

TEST(LyricParseTest, ANewTextReplacesEverythingDerivedFromTheOld) {
    auto parse = VXLyricParse::create();
    parse->setLyric("[ti:T]\n[ar:A]\n[00:01.00]x");
    parse->setLyric("[00:02.00]y");
    EXPECT_FALSE(parse->title());
    EXPECT_FALSE(parse->author());
    EXPECT_EQ(parse->lyricStrings(), std::vector<std::string>{"[00:02.00]y"});
}

TEST(LyricParseTest, TheArtistTagIsTriedFirstThenAlbumThenTitle) {
    auto parse = VXLyricParse::create();
    // One line holding two tags is the line of the first tag tried; its value ends at the first "]".
    parse->setLyric("[ti:T][ar:A]\n[al:R][ti:U]");
    EXPECT_EQ(parse->author(), "T");
    EXPECT_EQ(parse->album(), "R");
    EXPECT_FALSE(parse->title());
}

TEST(LyricParseTest, PlaybackTimeAndDisplayLineMapOntoEachOther) {
    auto parse = VXLyricParse::create();
    parse->setLyric("[ar:Singer]\n[00:00.00]a\n[00:10.00]b\n[00:20.00]c");
    // Between two line times the search ends on the neighbour it probed last: 15 s gives c, 5 s gives a.
    const std::pair<double, int> cases[] = {{15, 3}, {5, 1}, {10, 2}, {25, 3}, {-1, 1}, {0, 1}, {19.9, 3}};
    for (const auto& [t, index] : cases) EXPECT_EQ(parse->indexForPlaybackTime(t), index) << t;

    // Index to time: the artist line (index 0) lies past the end when taken unsigned, as does every index
    // outside the lines: all give the last line's time.
    const std::pair<int, double> times[] = {{0, 20},  {1, 0},   {2, 10},          {3, 20},
                                            {4, 20},  {-5, 20}, {2147483647, 20}, {-2147483647 - 1, 20}};
    for (const auto& [index, t] : times) EXPECT_EQ(parse->playbackTimeForIndex(index), t) << index;

    // Tags without hundredths: at 1:40 the second line is found, though the first one's words hold a number.
    parse->setLyric("[01:23]Track 2\n[01:30]Ninety 9 balloons");
    EXPECT_EQ(parse->indexForPlaybackTime(100), 1);
    EXPECT_EQ(parse->indexForPlaybackTime(83), 0);

    // Line times are compared in single precision: 0.1 s is not the time of a line stored at 0.1 s.
    parse->setResults({{0, "[00:00.00]a"}, {0.1, "b"}, {1, "c"}});
    EXPECT_EQ(parse->indexForPlaybackTime(0.1), 0);
}

TEST(LyricParseTest, OutOfOrderLinesStayInFileOrderAndAreSearchedAsTheyStand) {
    auto parse = VXLyricParse::create();
    parse->setLyric("[00:20.00]late\n[00:00.00]start\n[00:10.00]middle");
    EXPECT_EQ(parse->lyricStrings(),
              (std::vector<std::string>{"[00:20.00]late", "[00:00.00]start", "[00:10.00]middle"}));
    const std::pair<double, int> cases[] = {{12, 2}, {5, 2}, {30, 2}, {-3, 0}, {0, 1}, {20, 2}};
    for (const auto& [t, index] : cases) EXPECT_EQ(parse->indexForPlaybackTime(t), index) << t;
}

TEST(LyricParseTest, WithoutTimedLinesThereIsNoLineToHighlight) {
    auto parse = VXLyricParse::create();
    parse->setLyric("[ti:Only a title]\nplain words");
    for (double t : {-1.0, 0.0, 100.0}) EXPECT_EQ(parse->indexForPlaybackTime(t), vexo::kVXLyricNotFound);
    EXPECT_EQ(parse->playbackTimeForIndex(0), 0);
    EXPECT_EQ(parse->playbackTimeForIndex(5), 0);
}

TEST(LyricParseTest, MalformedTextsGiveWhatTheyHoldAndNoMore) {
    const std::string hugeTag = "[" + std::string(300, '9') + ":00.00]long";
    const ParseCase cases[] = {
        {"brackets and colons only", "[\n[:\n]]]\n[]\n:", {}, 0, {}},
        {"a tag cut short", "[ti:", {}, 0, {}},
        {"bytes that are no UTF-8",
         std::string("\xff\xfe[00:07.00]x\n[00:08.00]\xc3"),
         {"\xff\xfe[00:07.00]x", "[00:08.00]\xc3"},
         0,
         {7, 8}},
        {"a byte-order mark before the first tag",
         "\xEF\xBB\xBF[00:03.00]x",
         {"\xEF\xBB\xBF[00:03.00]x"},
         0,
         {3}},
        {"a time tag too long to read", hugeTag, {hugeTag}, 0, {0}},
        {"a separator character inside a line", "[00:01.00]a\u2028b", {"[00:01.00]a"}, 0, {1}},
    };
    for (const auto& c : cases) {
        auto parse = VXLyricParse::create();
        parse->setLyric(c.text);
        EXPECT_EQ(parse->lyricStrings(), c.lines) << c.name;
        EXPECT_EQ(parse->additionalInfoCount(), c.infoCount) << c.name;
        std::vector<double> times;
        for (const auto& item : parse->results()) times.push_back(item.playbackTime);
        EXPECT_EQ(times, c.times) << c.name;
    }
}

TEST(LyricParseTest, LineKinds) {
    const std::pair<const char*, int> cases[] = {{"[00:12.34]x", 4}, {"[ti:x]", 1}, {"[ar:x]", 2},
                                                 {"[al:x]", 3},      {"[by:x]", 0}, {"[offset:5]", 1},
                                                 {"a", 0},           {"", 0}};
    for (const auto& [text, kind] : cases)
        EXPECT_EQ(VXLyricParse::detectTypeForString(text, 0), kind) << text;
    EXPECT_EQ(VXLyricParse::detectTypeForString("[ti:7]", 3), 4) << "from index 3";
}

}  // namespace

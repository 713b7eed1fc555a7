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
    std::vector<std::string> lines;  // the display lines (timed ones without their time tags)
    int infoCount;
    std::vector<double> times;  // of the timed lines, in file order
};

TEST(LyricParseTest, DisplayLinesInformationTagsAndTimes) {
    const ParseCase cases[] = {
        {"five lines",
         "[ti:Song]\n[ar:Singer]\n[al:Record]\n[00:01.00]first\n[00:05.50]second",
         {"Song", "Singer", "Record", "first", "second"},
         3,
         {1, 5}},
        {"tag case and a timed line with the letters ar",
         "[AR:Singer]\n[00:15.00]Heart of glass",
         {"Singer", "Heart of glass"},
         1,
         {15}},
        {"the second title wins", "[ti:One]\n[ti:Two]\n[00:01.00]x", {"Two", "x"}, 1, {1}},
        {"a title without ] clears it", "[ti:One]\n[ti:Two\n[00:01.00]x", {"x"}, 0, {1}},
        {"only the first time tag counts; minutes",
         "[00:12.34][01:30.00]x\n[01:05.80]y",
         {"x", "y"},
         0,
         {12, 65}},
        {"other tags and plain lines are dropped",
         "[offset:500]\n[by:x]\n[00:01.00]a\nChorus 2\n[00:02.00]b",
         {"a", "b"},
         0,
         {1, 2}},
        {"tags without hundredths take no digits from the words",
         "[01:23]Track 2\n[01:30]Ninety 9 balloons",
         {"Track 2", "Ninety 9 balloons"},
         0,
         {83, 90}},
        {"CRLF", "[ar:A]\r\n[00:01.00]a\r\n[00:03.00]b\r\n", {"A", "a", "b"}, 1, {1, 3}},
        {"leading blanks before the tag", "  [00:04.00]x", {"x"}, 0, {4}},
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
    EXPECT_EQ(parse->lyricStrings(), std::vector<std::string>{"y"});
}

TEST(LyricParseTest, PlaybackTimeMapsToTheLineBeingSung) {
    auto parse = VXLyricParse::create();
    parse->setLyric("[ar:Singer]\n[00:00.00]a\n[00:10.00]b\n[00:20.00]c");
    const std::pair<double, int> cases[] = {{15, 2}, {5, 1}, {10, 2}, {25, 3}, {-1, 1}, {0, 1}, {19.9, 2}};
    for (const auto& [t, index] : cases) EXPECT_EQ(parse->indexForPlaybackTime(t), index) << t;

    // Index to time: the artist line maps to the first timed line, past the end to the last.
    const std::pair<int, double> times[] = {{0, 0},  {1, 0},  {2, 10},          {3, 20},
                                            {4, 20}, {-5, 0}, {2147483647, 20}, {-2147483647 - 1, 0}};
    for (const auto& [index, t] : times) EXPECT_EQ(parse->playbackTimeForIndex(index), t) << index;

    // Tags without hundredths: at 1:40 the second line is being sung, though the first one's words hold
    // a number.
    parse->setLyric("[01:23]Track 2\n[01:30]Ninety 9 balloons");
    EXPECT_EQ(parse->indexForPlaybackTime(100), 1);
    EXPECT_EQ(parse->indexForPlaybackTime(85), 0);
}

TEST(LyricParseTest, OutOfOrderLinesAreSearchedByTimeAndShownInFileOrder) {
    auto parse = VXLyricParse::create();
    parse->setLyric("[00:20.00]late\n[00:00.00]start\n[00:10.00]middle");
    EXPECT_EQ(parse->lyricStrings(),
              (std::vector<std::string>{"late", "start", "middle"}));
    EXPECT_EQ(parse->indexForPlaybackTime(12), 2);
    EXPECT_EQ(parse->indexForPlaybackTime(5), 1);
    EXPECT_EQ(parse->indexForPlaybackTime(30), 0);
    EXPECT_EQ(parse->indexForPlaybackTime(-3), 1) << "before every line: the earliest";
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
         {"\xc3"},
         0,
         {8}},
        {"a byte-order mark before the first tag",
         "\xEF\xBB\xBF[00:03.00]x",
         {"x"},
         0,
         {3}},
        {"a time tag too long to read", hugeTag, {"long"}, 0, {0}},
        {"a separator character inside a line", "[00:01.00]a\u2028b", {"a"}, 0, {1}},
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

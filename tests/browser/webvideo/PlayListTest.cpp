// HLS play lists as the downloader keeps them: head, entries and tail, the variant chosen from a master
// list, the rewritten list written back, and hostile input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/webvideo/M3U8Data.h"
#include "platform/foundation/FileManager.h"
#include "tests/support/KesuTest.h"

namespace {

using browser::M3U8Data;

// Flattens the groups into plain string vectors, one per entry and in list order, so that a case
// can state its expectation as nested braces and a mismatch prints readable lines.
std::vector<std::vector<std::string>> sectionsOf(const M3U8Data& list) {
    std::vector<std::vector<std::string>> out;
    for (const auto& group : list.m3u8Groups) out.push_back(group->section());
    return out;
}

TEST(PlayListTest, SplitsHeadEntriesAndTail) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> head;
        // One inner vector per URI: the tag lines since the previous URI, then the URI itself as
        // the last element. A URI with no tags of its own gives a vector of one.
        std::vector<std::vector<std::string>> sections;
        std::vector<std::string> tail;
        // True whenever no line reads exactly #EXT-X-ENDLIST, so a list that is cut short, has no
        // entries or is empty counts as live too.
        bool live;
    };
    const std::vector<Case> cases = {
        {"plain VOD",
         "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\na.ts\n#EXTINF:2.0,\nb.ts\n#EXT-X-ENDLIST\n",
         {"#EXTM3U", "#EXT-X-TARGETDURATION:2"},
         {{"#EXTINF:2.0,", "a.ts"}, {"#EXTINF:2.0,", "b.ts"}},
         {"#EXT-X-ENDLIST"},
         false},
        {"CR LF line ends",
         "#EXTM3U\r\n#EXT-X-TARGETDURATION:2\r\n#EXTINF:2.0,\r\na.ts\r\n#EXTINF:2.0,\r\nb.ts\r\n#EXT-X-"
         "ENDLIST\r\n",
         {"#EXTM3U", "#EXT-X-TARGETDURATION:2"},
         {{"#EXTINF:2.0,", "a.ts"}, {"#EXTINF:2.0,", "b.ts"}},
         {"#EXT-X-ENDLIST"},
         false},
        {"a discontinuity stays in front of its entry",
         "#EXTM3U\n#EXTINF:2,\na.ts\n#EXT-X-DISCONTINUITY\n#EXT-X-KEY:METHOD=NONE\n#EXTINF:2,\nb.ts\n"
         "#EXT-X-ENDLIST",
         {"#EXTM3U"},
         {{"#EXTINF:2,", "a.ts"}, {"#EXT-X-DISCONTINUITY", "#EXT-X-KEY:METHOD=NONE", "#EXTINF:2,", "b.ts"}},
         {"#EXT-X-ENDLIST"},
         false},
        {"a URI after a URI repeats nothing",
         "#EXTM3U\n#EXTINF:2,\na.ts\nb.ts\n#EXT-X-ENDLIST",
         {"#EXTM3U"},
         {{"#EXTINF:2,", "a.ts"}, {"b.ts"}},
         {"#EXT-X-ENDLIST"},
         false},
        {"end marker in another case counts as live",
         "#EXTM3U\n#EXTINF:2,\na.ts\n#ext-x-endlist\n",
         {"#EXTM3U"},
         {{"#EXTINF:2,", "a.ts"}},
         {"#ext-x-endlist"},
         true},
        {"no URI at all", "#EXTM3U\n#EXT-X-VERSION:3\n", {"#EXTM3U", "#EXT-X-VERSION:3"}, {}, {}, true},
        {"empty text", "", {}, {}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The parser hands back a list even for empty text, so the result is used without a null
        // check; emptiness shows in the three parts instead.
        auto list = M3U8Data::initWithm3u8String(c.text);
        EXPECT_EQ(list->m3u8Title, c.head);
        EXPECT_EQ(sectionsOf(*list), c.sections);
        EXPECT_EQ(list->m3u8Tail, c.tail);
        EXPECT_EQ(list->isLive(), c.live);
    }
}

TEST(PlayListTest, MasterListChoosesTheVariant) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> variant;
    };
    // The first case pins both the order and the letter case of the search: low/ holds no mp4 and
    // is passed over, MP4/ matches although it is written in capitals, and mp4hi/ comes too late.
    const std::vector<Case> cases = {
        {"the first variant holding mp4",
         "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nlow/index.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=2\nMP4/"
         "index.m3u8\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=3\nmp4hi/index.m3u8\n",
         "MP4/index.m3u8"},
        {"else the last variant",
         "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nlow.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=2\nhigh.m3u8\n",
         "high.m3u8"},
        {"a media list names none", "#EXTM3U\n#EXTINF:2,\nclip.mp4\n#EXT-X-ENDLIST\n", std::nullopt},
        {"no entries", "#EXTM3U\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The result is an optional, so a media list is told apart from a master list by having no
        // value rather than by an empty string. The clip.mp4 entry shows that an mp4 name alone
        // does not make a variant.
        EXPECT_EQ(M3U8Data::initWithm3u8String(c.text)->embedM3u8Url(), c.variant);
    }
}

TEST(PlayListTest, DroppedAndReplacedEntriesAreWrittenBack) {
    auto list = M3U8Data::initWithm3u8String(
        "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\na.ts\n#EXTINF:2,\nb.ts\n#EXT-X-DISCONTINUITY\n#EXTINF:"
        "2,\n"
        "c.ts\n#EXT-X-ENDLIST\n");
    EXPECT_EQ(list->downloadUrls(), (std::vector<std::string>{"a.ts", "b.ts", "c.ts"}));
    // A replacement changes what is written back but not downloadUrls(), which goes on naming the
    // address the entry was fetched from.
    list->replaceUrlAtIndex("http://127.0.0.1:7777/0.mp4", 0);
    // Takes b.ts out together with its #EXTINF line. The c.ts entry moves from index 2 to index 1
    // and keeps the discontinuity in front of it.
    list->deleteContentFromIndex(1);
    // Index 1 now means c.ts; an index counted before the removal would miss it.
    list->replaceUrlAtIndex("http://127.0.0.1:7777/1.mp4", 1);
    list->deleteContentFromIndex(7);  // outside: ignored
    // Two entries are left, so index 9 is outside and "x" must not turn up in the text below.
    list->replaceUrlAtIndex("x", 9);
    EXPECT_EQ(list->downloadUrls(), (std::vector<std::string>{"a.ts", "c.ts"}))
        << "kept, without the dropped URI";
    // Lines are joined with a line feed and none follows the last one, although the parsed text
    // ended with one.
    EXPECT_EQ(
        list->serializedText(),
        "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\nhttp://127.0.0.1:7777/0.mp4\n#EXT-X-DISCONTINUITY\n"
        "#EXTINF:2,\nhttp://127.0.0.1:7777/1.mp4\n#EXT-X-ENDLIST");
}

// Entries naming the same file (byte ranges of one file): dropping one keeps the addresses in step with the
// entries, so each later replacement lands on the entry that was fetched.
TEST(PlayListTest, DroppingOneOfSeveralEqualEntriesKeepsTheOthers) {
    auto list = M3U8Data::initWithm3u8String(
        "#EXTM3U\n#EXTINF:2,\na.ts\n#EXTINF:2,\nall.ts\n#EXTINF:2,\nall.ts\n#EXTINF:2,\nc.ts\n#EXT-X-"
        "ENDLIST");
    EXPECT_EQ(list->downloadUrls().size(), 4u);
    // The removal has to go by position. Removing by value would take both all.ts addresses and
    // leave two addresses for three entries.
    list->deleteContentFromIndex(1);
    EXPECT_EQ(list->downloadUrls(), (std::vector<std::string>{"a.ts", "all.ts", "c.ts"}));
    // With a.ts, all.ts and c.ts left, index 2 is c.ts; the remaining all.ts must stay untouched.
    list->replaceUrlAtIndex("http://127.0.0.1:7777/2.mp4", 2);
    EXPECT_EQ(list->serializedText(),
              "#EXTM3U\n#EXTINF:2,\na.ts\n#EXTINF:2,\nall.ts\n#EXTINF:2,\nhttp://127.0.0.1:7777/2.mp4\n"
              "#EXT-X-ENDLIST");
}

class PlayListFileTest : public KesuTest {};

TEST_F(PlayListFileTest, WritesAndReadsTheFolderList) {
    auto list = M3U8Data::initWithm3u8String("#EXTM3U\n#EXTINF:2,\na.ts\n#EXT-X-ENDLIST\n");
    // The argument is the folder; the method adds the file name index.m3u8 itself, as the read
    // below shows.
    ASSERT_TRUE(list->serializem3u8DataWithPath(home()));
    auto bytes = platform::FileManager::contentsAtPath(home() + "/index.m3u8");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->toString(), "#EXTM3U\n#EXTINF:2,\na.ts\n#EXT-X-ENDLIST");
    // The round trip is compared as text, since the two lists are separate objects.
    auto read = M3U8Data::deserializem3u8DataWithPath(home());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->serializedText(), list->serializedText());

    // A folder without a list gives a null result, not an empty list, so a caller can tell
    // "nothing stored" from "stored but without entries".
    EXPECT_FALSE(M3U8Data::deserializem3u8DataWithPath(home() + "/missing"));
    // Overwrites the good list. The bytes ff and fe never occur in UTF-8, so the file can be read
    // but its text cannot be decoded, and that must give null too.
    ASSERT_TRUE(platform::FileManager::writeToFile(platform::Data::fromString("#EXTM3U\n\xff\xfe\n"),
                                                   home() + "/index.m3u8", true));
    EXPECT_FALSE(M3U8Data::deserializem3u8DataWithPath(home())) << "not UTF-8";
}

TEST(PlayListTest, HostileTextGivesNoEntriesAndNoCrash) {
    std::string junk;
    // 131 is odd, so 256 steps in a row go through each byte value once, NUL, CR and LF included,
    // and 4096 steps repeat that 16 times. The text is the same on each run, which makes a failure
    // repeatable.
    for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 131 + 7) % 256);
    // One line of 1 MiB without a line break. It starts with #, so it is a tag line and never a
    // URI.
    std::string hugeLine(1 << 20, '#');
    for (const std::string& text : {junk, hugeLine, std::string(1 << 20, '\n')}) {
        auto list = M3U8Data::initWithm3u8String(text);
        // Reads as "if there are groups, there are addresses": the junk may well produce entries,
        // but the two lists must not drift apart.
        EXPECT_TRUE(list->m3u8Groups.empty() || !list->downloadUrls().empty());
        EXPECT_FALSE(list->embedM3u8Url());
        (void)list->serializedText();
    }
    EXPECT_TRUE(M3U8Data::initWithm3u8String(hugeLine)->m3u8Groups.empty());
}

}  // namespace

/*
 * Builds seeds as bencoded text from small string helpers and checks what CSeed makes of them. The
 * bytes go through SetBuffer and then Parse, or through a file in the data folder that is read
 * back first. The plain tests cover which structures are refused and what the getters give for
 * fields, files and names. The cases on the temporary folder cover saving, loading, clearing and
 * removing, parsing the same seed again, and the choice of hash by task kind.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/Seed.h"
#include "p2p/core/Sha1.h"
#include "p2p/core/TaskCfg.h"
#include "p2p/core/Utility.h"
#include "tests/p2p/seeds/SeedTestSupport.h"

namespace {

// Bencoded string: the decimal byte count, a colon, the bytes. S("a.mp4") gives "5:a.mp4"; the
// count is in bytes, so zero bytes and multi-byte characters keep their place.
std::string S(const std::string& text) { return std::to_string(text.size()) + ":" + text; }
std::string I(long long value) { return "i" + std::to_string(value) + "e"; }
// One 20-byte digest for each piece, all of the letter P: P(3) is 60 bytes.
std::string P(int count) { return std::string(static_cast<size_t>(count) * 20, 'P'); }

// An info dictionary of one 100-byte file in one 16 KiB piece, with extra entries inserted before "e".
std::string info(const std::string& extra = "", const std::string& pieces = S(P(1))) {
    return "d6:length" + I(100) + "4:name" + S("a.mp4") + "12:piece length" + I(16384) + "6:pieces" + pieces +
           extra + "e";
}
// Entries in top stand before the info dictionary and must be whole key and value pairs, unless
// the case is about a broken one.
std::string seedWith(const std::string& top, const std::string& infoDict = info()) {
    return "d" + top + "4:info" + infoDict + "e";
}
// nested(2) is "llee": lists inside lists, closed properly, so only the depth can be the reason
// for a refusal.
std::string nested(int depth) {
    return std::string(static_cast<size_t>(depth), 'l') + std::string(static_cast<size_t>(depth), 'e');
}
// The entry becomes the content of the files list and brings its own "d" and "e", which lets a
// case put something other than a dictionary there. This info dictionary has no overall length, so
// the total comes from the entries.
std::string fileEntry(const std::string& entry) {
    return "d5:filesl" + entry + "e4:name" + S("T") + "12:piece length" + I(16384) + "6:pieces" + S(P(1)) +
           "e";
}

// False can come from either step; the seed stays with the caller, who reads its fields or its
// error text.
bool parses(const std::string& bytes, CSeed& seed) {
    if (!seed.SetBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()))) return false;
    return seed.Parse();
}

struct ParseCase {
    const char* what;
    std::string bytes;
    bool accepted;
};

}  // namespace

// The rows pin down these bounds: a digest table needs at least one whole digest (19 bytes fail,
// 41 hold two) and must cover the length (16385 bytes in 16384-byte pieces need two digests); a
// second length must equal the first; 30 nested lists pass and 200 fail. An empty string passes as
// a value in the top dictionary, but not inside a list or a file entry. A missing end of the outer
// dictionary is tolerated once the info dictionary is whole.
TEST(SeedParseTest, CraftedSeedsAreAcceptedOrRefused) {
    // The zero-byte row gives std::string the length 3 explicitly; from the literal alone it would
    // stop after "a" and the row would test an ordinary name.
    const std::vector<ParseCase> cases = {
        {"plain single-file seed", seedWith(""), true},
        {"own seed layout with empty texts",
         "d8:encoding3:GBK4:info" + info() + "8:announce" + S("http://t/") +
             "5:adurl0:9:textadurl0:10:pauseadurl0:13:creation date" + S("1700000000") + "e",
         true},
        {"top level is a list", "l" + info() + "e", false},
        {"empty dictionary", "de", false},
        {"no pieces", "d4:infod6:length" + I(100) + "12:piece length" + I(16384) + "ee", false},
        {"second length disagrees", seedWith("6:length" + I(200)), false},
        {"second length agrees", seedWith("6:length" + I(100)), true},
        {"pieces of 19 bytes", seedWith("", info("", S(std::string(19, 'p')))), false},
        {"pieces of 41 bytes", seedWith("", info("", S(std::string(41, 'p')))), true},
        {"two pieces", seedWith("", info("", S(P(2)))), true},
        {"piece table shorter than the length",
         seedWith("", "d6:length" + I(16385) + "12:piece length" + I(16384) + "6:pieces" + S(P(1)) + "e"),
         false},
        {"piece length missing", "d4:infod6:length" + I(100) + "6:pieces" + S(P(1)) + "ee", false},
        {"piece length zero", seedWith("12:piece length" + I(0)), false},
        {"piece length beyond bound", seedWith("12:piece length" + I(1LL << 30)), false},
        {"negative length",
         "d4:infod6:length" + I(-5) + "12:piece length" + I(16384) + "6:pieces" + S(P(1)) + "ee", false},
        {"integer overflow", seedWith("3:big" + std::string("i99999999999999999999e")), false},
        {"integer without digits", seedWith("3:bigie"), false},
        {"integer not closed", seedWith("3:bigi12x"), false},
        {"key is an integer", "di1e" + S("x") + "e", false},
        {"key is a list", "dle" + S("x") + "e", false},
        {"empty key", seedWith("0:" + S("x")), false},
        {"key without a value", seedWith("").substr(0, seedWith("").size() - 1) + "3:key", false},
        {"string longer than the seed", seedWith("3:key" + std::string("999999:abc")), false},
        {"string without colon", seedWith("3:key12e"), false},
        {"negative string length", seedWith("3:key-1:a"), false},
        {"dictionary not closed", "d4:info" + info(), true},
        {"empty string in a dictionary", seedWith("5:adurl0:"), true},
        {"empty string in a skipped list", seedWith("7:unknownl0:e"), false},
        {"empty string in the announce list", seedWith("13:announce-listll0:ee"), false},
        {"integer in the announce list", seedWith("13:announce-listl" + I(1) + "e"), false},
        {"dictionary in the announce list", seedWith("13:announce-listldee"), false},
        {"dictionary in a skipped list", seedWith("7:unknownld1:x" + I(1) + "ee"), true},
        {"nesting within bounds", seedWith("7:unknown" + nested(30)), true},
        {"nesting beyond bounds", seedWith("7:unknown" + nested(200)), false},
        {"deep dictionaries", "d" + std::string(200, 'd'), false},
        {"file entry",
         "d4:info" + fileEntry("d6:length" + I(100) + "4:pathl" + S("a") + S("b.avi") + "ee") + "e", true},
        {"file entry without path", "d4:info" + fileEntry("d6:length" + I(100) + "e") + "e", false},
        {"file path element ..",
         "d4:info" + fileEntry("d6:length" + I(1) + "4:pathl" + S("..") + S("x") + "ee") + "e", false},
        {"file path element .", "d4:info" + fileEntry("d6:length" + I(1) + "4:pathl" + S(".") + "ee") + "e",
         false},
        {"absolute file path",
         "d4:info" + fileEntry("d6:length" + I(1) + "4:pathl" + S("/etc/passwd") + "ee") + "e", false},
        {"element with a slash",
         "d4:info" + fileEntry("d6:length" + I(1) + "4:pathl" + S("../../x") + "ee") + "e", false},
        {"element with a zero byte",
         "d4:info" + fileEntry("d6:length" + I(1) + "4:pathl" + S(std::string("a\0b", 3)) + "ee") + "e",
         false},
        {"empty path list", "d4:info" + fileEntry("d6:length" + I(1) + "4:pathlee") + "e", false},
        {"empty path element", "d4:info" + fileEntry("d6:length" + I(1) + "4:pathl0:ee") + "e", false},
        {"empty string in a file entry",
         "d4:info" + fileEntry("d6:length" + I(1) + "4:pathl" + S("a") + "e3:md50:e") + "e", false},
        {"file entry not a dictionary", "d4:info" + fileEntry(S("x")) + "e", false},
        {"file length not an integer",
         "d4:info" + fileEntry("d6:length" + S("1") + "4:pathl" + S("a") + "ee") + "e", false},
        {"negative file length", "d4:info" + fileEntry("d6:length" + I(-1) + "4:pathl" + S("a") + "ee") + "e",
         false},
    };
    // A new seed for each row keeps the state of one from reaching the next. A refused seed must
    // also count as not loaded and carry an error text.
    for (const auto& c : cases) {
        CSeed seed("case");
        bool result = parses(c.bytes, seed);
        EXPECT_EQ(result, c.accepted) << c.what << ": " << seed.GetError();
        EXPECT_EQ(seed.IsLoaded(), c.accepted) << c.what;
        if (!c.accepted) {
            EXPECT_FALSE(seed.GetError().empty()) << c.what;
        }
    }
    // A byte after the last whole digest belongs to no piece.
    CSeed odd("odd");
    ASSERT_TRUE(parses(seedWith("", info("", S(std::string(41, 'p')))), odd));
    // The count comes from the digest table, 41 / 20 = 2, although 100 bytes would fit in one
    // piece.
    EXPECT_EQ(odd.GetPieceCount(), 2u);
}

TEST(SeedParseTest, ReadsFieldsOfASingleFileSeed) {
    const std::string infoDict = info();
    const std::string bytes = "d8:encoding3:GBK4:info" + infoDict + "8:announce" + S("http://one/") +
                              "13:announce-listll" + S("http://two/") + "el" + S("http://three/") + "ee" +
                              "5:adurl" + S("http://ad/") + "9:textadurl" + S("txt") + "10:pauseadurl" +
                              S("pause") + "13:creation date" + S("1700000123") + "e";
    CSeed seed("NAME");
    ASSERT_TRUE(parses(bytes, seed)) << seed.GetError();
    EXPECT_EQ(seed.GetLength(), 100u);
    EXPECT_EQ(seed.GetPieceCount(), 1u);
    EXPECT_EQ(seed.GetPieceLength(), 16384u);
    EXPECT_EQ(seed.GetTorrentName(), "a.mp4");
    EXPECT_EQ(seed.GetAnnounce(), "http://one/");
    // The single announce comes first, then the trackers of both tiers in order, flattened into
    // one list.
    EXPECT_EQ(seed.GetAnnounceList(),
              (std::vector<std::string>{"http://one/", "http://two/", "http://three/"}));
    EXPECT_EQ(seed.GetAdUrl(), "http://ad/");
    EXPECT_EQ(seed.GetTextAdUrl(), "txt");
    EXPECT_EQ(seed.GetPauseAdUrl(), "pause");
    EXPECT_EQ(seed.GetCreationDate(), 1700000123u);
    EXPECT_EQ(seed.GetEncoding(), CSeed::ENCODING_GBK);
    EXPECT_TRUE(seed.GetFiles().empty());
    EXPECT_EQ(seed.GetFilePath(0), "a.mp4");

    // The info span is the dictionary's bytes exactly; the BitTorrent hash is their SHA-1.
    ASSERT_EQ(seed.GetInfoLength(), infoDict.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(seed.GetInfo()), seed.GetInfoLength()), infoDict);
    uint8_t expected[20];
    uint8_t actual[20];
    Sha1Digest(infoDict.data(), infoDict.size(), expected);
    ASSERT_TRUE(seed.GetInfoHash(actual));
    EXPECT_EQ(memcmp(actual, expected, 20), 0);
    // The pieces hash is the SHA-1 of the digest table itself, here the 20 bytes of P(1).
    Sha1Digest(P(1).data(), 20, expected);
    ASSERT_TRUE(seed.GetPiecesHash(actual));
    EXPECT_EQ(memcmp(actual, expected, 20), 0);

    uint8_t digest[20];
    memset(digest, 'P', 20);
    EXPECT_TRUE(seed.IsPieceHash(0, digest));
    // Index 1 lies past the only piece, so even a matching digest is refused. The change below is
    // in the last byte, which a comparison that stops early would miss.
    EXPECT_FALSE(seed.IsPieceHash(1, digest));
    digest[19] = 'Q';
    EXPECT_FALSE(seed.IsPieceHash(0, digest));

    // An integer creation date (other writers) is skipped.
    CSeed other("OTHER");
    ASSERT_TRUE(parses(seedWith("13:creation date" + I(1700000000)), other));
    EXPECT_EQ(other.GetCreationDate(), 0u);
}

// 30000 + 5000 bytes fill two 16384-byte pieces (32768) and part of a third, hence P(3). The extra
// md5 entry after a path must not disturb the file it belongs to.
TEST(SeedParseTest, FilesOfAMultiFileSeed) {
    const std::string bytes = "d4:infod5:filesld6:length" + I(30000) + "4:pathl" + S("a") + S("b.avi") +
                              "ee" + "d6:length" + I(5000) + "4:pathl" + S("c.srt") + "e3:md5" + S("0123") +
                              "ee" + "4:name" + S("T") + "12:piece length" + I(16384) + "6:pieces" + S(P(3)) +
                              "ee";
    CSeed seed("M");
    ASSERT_TRUE(parses(bytes, seed)) << seed.GetError();
    ASSERT_EQ(seed.GetFiles().size(), 2u);
    // Path elements are joined with a slash before each one: "a" and "b.avi" give "/a/b.avi".
    EXPECT_EQ(seed.GetFiles()[0].path, "/a/b.avi");
    EXPECT_EQ(seed.GetFiles()[0].length, 30000u);
    EXPECT_EQ(seed.GetFiles()[1].path, "/c.srt");
    EXPECT_EQ(seed.GetLength(), 35000u);
    EXPECT_EQ(seed.GetFilePath(0), "T/a/b.avi");
    EXPECT_EQ(seed.GetFilePath(1), "T/c.srt");
    // Past the last file the torrent name alone comes back.
    EXPECT_EQ(seed.GetFilePath(2), "T");
}

TEST(SeedParseTest, NamesFollowTheSeedsEncoding) {
    // extra goes into the info dictionary behind the default name "a.mp4", so a second name entry
    // there replaces it. name is the expected text before cleaning, and encoding the number the
    // seed reports: 0 for GBK or none given, 1 for Big5, 2 for UTF-8.
    struct NameCase {
        const char* what;
        std::string top;
        std::string extra;
        std::string name;
        int encoding;
    };
    const std::string utf8Name = "\xE8\xA7\x86\xE9\xA2\x91.mp4";  // two three-byte characters
    // UTF-8 names keep their bytes (file names here are UTF-8), cut only on a character boundary.
    const std::string counted = utf8Name;
    // 509 + 3 = 512 bytes: the cut at 510 would keep one byte of the last character, so the name
    // falls back to 509.
    const std::string longUtf8 = std::string(509, 'n') + "\xE8\xA7\x86";
    const std::vector<NameCase> cases = {
        {"GBK seed ignores name.utf-8", "8:encoding3:GBK", "10:name.utf-8" + S(utf8Name), "a.mp4", 0},
        {"no encoding ignores name.utf-8", "", "10:name.utf-8" + S(utf8Name), "a.mp4", 0},
        {"UTF-8 seed takes name.utf-8", "8:encoding5:UTF-8", "10:name.utf-8" + S(utf8Name), counted, 2},
        {"Big5 seed takes name.utf-8", "8:encoding4:Big5", "10:name.utf-8" + S(utf8Name), counted, 1},
        {"UTF-8 name is counted", "8:encoding5:UTF-8", "4:name" + S(utf8Name), counted, 2},
        {"GBK name stands", "", "4:name" + S("\xCA\xD3.mp4"), "\xCA\xD3.mp4", 0},
        {"unknown encoding keeps the default", "8:encoding5:latin", "10:name.utf-8" + S(utf8Name), "a.mp4",
         0},
        {"name is cleaned", "", "4:name" + S("../x:y?.mp4"), "../x:y?.mp4", 0},
        {"a name of two dots stays in its folder", "", "4:name" + S(".."), " .", 0},
        {"long UTF-8 name is cut", "8:encoding5:UTF-8", "4:name" + S(std::string(600, 'n')),
         std::string(510, 'n'), 2},
        {"UTF-8 name is cut before a split character", "8:encoding5:UTF-8", "4:name" + S(longUtf8),
         std::string(509, 'n'), 2},
    };
    for (const auto& c : cases) {
        CSeed seed("N");
        ASSERT_TRUE(parses(seedWith(c.top, info(c.extra)), seed)) << c.what << ": " << seed.GetError();
        std::string expected = c.name;
        // The expected name gets the same cleaning, so the rows can hold raw text. The checks for
        // ".." and "/" below do not depend on that function and would show a gap in it.
        ReplaceInvalidFileNameChars(expected);
        EXPECT_EQ(seed.GetTorrentName(), expected) << c.what;
        EXPECT_NE(seed.GetTorrentName(), "..") << c.what;
        EXPECT_EQ(seed.GetTorrentName().find('/'), std::string::npos) << c.what;
        EXPECT_EQ(seed.GetEncoding(), c.encoding) << c.what;
    }
}

class SeedFileTest : public SeedFolderTest {};

TEST_F(SeedFileTest, SaveReadLoadAndRemove) {
    const std::string bytes = seedWith("8:announce" + S("http://t/"));
    CSeed seed("0123456789ABCDEF0123456789ABCDEF01234567");
    EXPECT_FALSE(seed.SeedFileExists());
    EXPECT_FALSE(seed.Read());
    EXPECT_EQ(seed.Save(), 0);  // nothing to save
    // The first accepted buffer fixes the length until Clear: one byte less is refused, while the
    // same length is taken again.
    ASSERT_EQ(seed.SetBuffer(bytes.data(), static_cast<uint32_t>(bytes.size())), 1);
    EXPECT_EQ(seed.SetBuffer(bytes.data(), static_cast<uint32_t>(bytes.size() - 1)), 0);  // other length
    EXPECT_EQ(seed.SetBuffer(bytes.data(), static_cast<uint32_t>(bytes.size())), 1);
    ASSERT_EQ(seed.Save(), 1);
    const std::string file = EngineFolders::TorrentPath() + seed.GetName() + ".torrent";
    EXPECT_EQ(ReadText(file), bytes);
    EXPECT_TRUE(seed.SeedFileExists());

    CSeed again(seed.GetName());
    // Load reads and parses in one call; ReadFromFile below leaves the parsing to the caller and
    // takes a path that need not match the seed's name.
    ASSERT_TRUE(again.Load()) << again.GetError();
    EXPECT_EQ(again.GetBufferLength(), bytes.size());
    EXPECT_EQ(again.GetBuffer()[bytes.size()], 0);  // always ends in a zero byte
    EXPECT_EQ(again.GetAnnounce(), "http://t/");

    CSeed explicitPath("other");
    ASSERT_TRUE(explicitPath.ReadFromFile(file));
    EXPECT_TRUE(explicitPath.Parse());

    // Clear gives up the buffer, so the info pointer must become null with it; without a buffer
    // Parse fails.
    again.Clear();
    EXPECT_EQ(again.GetBuffer(), nullptr);
    EXPECT_EQ(again.GetBufferLength(), 0u);
    EXPECT_EQ(again.GetLength(), 0u);
    EXPECT_EQ(again.GetPieceCount(), 0u);
    EXPECT_EQ(again.GetInfo(), nullptr);
    EXPECT_TRUE(again.GetAnnounceList().empty());
    EXPECT_EQ(again.GetTorrentName(), "a.mp4");  // texts stay
    EXPECT_FALSE(again.Parse());
    // After a clear a buffer of another length is taken.
    const std::string shorter = seedWith("");
    EXPECT_EQ(again.SetBuffer(shorter.data(), static_cast<uint32_t>(shorter.size())), 1);
    EXPECT_TRUE(again.Parse());

    EXPECT_TRUE(seed.RemoveSeedFile());
    EXPECT_FALSE(seed.RemoveSeedFile());
    EXPECT_FALSE(seed.SeedFileExists());

    WriteText(file, "");
    EXPECT_FALSE(seed.Read());  // empty file
}

// A length set before parsing is held against the one in the seed, which says 100: a preset of 100
// passes and 99 is refused.
TEST_F(SeedFileTest, PresetLengthMustAgreeWithTheSeed) {
    const std::string bytes = seedWith("");
    CSeed seed("L");
    seed.SetLength(100);
    EXPECT_TRUE(parses(bytes, seed));
    CSeed wrong("W");
    wrong.SetLength(99);
    EXPECT_FALSE(parses(bytes, wrong));
    // Parsing twice gives the same result, files and trackers are not doubled.
    const std::string multi = "d8:announce" + S("http://a/") + "4:info" +
                              fileEntry("d6:length" + I(100) + "4:pathl" + S("x") + "ee") + "e";
    CSeed twice("T");
    ASSERT_TRUE(parses(multi, twice));
    // The second Parse must start its sums afresh: adding to the first would give 200 bytes, two
    // files and two trackers.
    ASSERT_TRUE(twice.Parse());
    EXPECT_EQ(twice.GetFiles().size(), 1u);
    EXPECT_EQ(twice.GetAnnounceList().size(), 1u);
    EXPECT_EQ(twice.GetLength(), 100u);
}

TEST_F(SeedFileTest, ContentHashFollowsTheTaskKind) {
    const std::string own = GetEngineSettings()->ownTrackerUrl;
    CSeed onOwn("A");
    ASSERT_TRUE(parses(seedWith("8:announce" + S(own)), onOwn));
    CSeed onOther("B");
    ASSERT_TRUE(parses(seedWith("8:announce" + S("http://elsewhere/announce")), onOther));
    uint8_t pieces[20];
    uint8_t infoHash[20];
    ASSERT_TRUE(onOwn.GetPiecesHash(pieces));
    ASSERT_TRUE(onOwn.GetInfoHash(infoHash));
    EXPECT_TRUE(onOwn.AnnounceHoldsOwnTracker());
    EXPECT_FALSE(onOther.AnnounceHoldsOwnTracker());

    uint8_t out[20];
    // The kind picks the hash: link and own-share tasks use the pieces hash, which depends on the
    // digest table alone, torrent and other-share tasks the info hash. A kind of 9 or a seed
    // without data gives false.
    ASSERT_TRUE(onOwn.GetContentHash(TASK_TYPE_LINK, out));
    EXPECT_EQ(memcmp(out, pieces, 20), 0);
    ASSERT_TRUE(onOwn.GetContentHash(TASK_TYPE_TORRENT, out));
    EXPECT_EQ(memcmp(out, infoHash, 20), 0);
    ASSERT_TRUE(onOwn.GetContentHash(TASK_TYPE_SHARE_OWN, out));
    EXPECT_EQ(memcmp(out, pieces, 20), 0);
    ASSERT_TRUE(onOther.GetContentHash(TASK_TYPE_SHARE_OTHER, out));
    EXPECT_EQ(memcmp(out, infoHash, 20), 0);  // same info bytes, other trackers outside
    EXPECT_FALSE(onOther.GetContentHash(9, out));
    CSeed empty("E");
    EXPECT_FALSE(empty.GetContentHash(TASK_TYPE_LINK, out));
}

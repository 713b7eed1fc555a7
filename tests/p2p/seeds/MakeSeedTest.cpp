/*
 * Builds torrent seeds from small files and checks the written bytes, the accepted names and the
 * clean-up after a failure. Most tests write a file with make, which calls MakeSeed, and then look
 * at base + ".torrent" or load it as CSeed("SEED"). Files named after a hash are media the engine
 * stored itself: their name must match the hash of the piece table, taken over scrambled blocks
 * when a transform is installed. The continue flag, the clock setting and the transform factory
 * are global, so the fixture sets them up before each test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/MakeSeed.h"
#include "p2p/core/NetServices.h"
#include "p2p/core/Seed.h"
#include "p2p/core/Sha1.h"
#include "p2p/core/TaskCfg.h"
#include "p2p/core/Utility.h"
#include "tests/p2p/seeds/SeedTestSupport.h"

namespace {

// The term i >> 9 and the modulus 251 keep the content from repeating at piece boundaries: byte 0
// is 0, while byte 16384 is 163. Pieces hashed in the wrong order would therefore be noticed.
std::string pattern(size_t length, uint32_t salt = 0) {
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 31 + salt + (i >> 9)) % 251);
    return bytes;
}

// Returns the 20 raw bytes, not hex, so results can be joined directly into a piece table.
std::string sha1(const std::string& bytes) {
    uint8_t digest[20];
    Sha1Digest(bytes.data(), bytes.size(), digest);
    return std::string(reinterpret_cast<const char*>(digest), 20);
}

// A stand-in transform whose output depends on the offset within each call, so the block size matters. It
// records the block sizes and keys it was given and can run a hook on each call.
class XorScramble : public IPacketScramble {
public:
    // Shared between the test and the transform, so the records can be read whatever happens to
    // the transform object itself.
    struct Log {
        std::vector<uint32_t> lengths;
        std::vector<uint32_t> keys;
        std::function<void()> onCall;
    };
    explicit XorScramble(std::shared_ptr<Log> log) : m_log(std::move(log)) {}
    // XOR undoes itself, so both directions use this function. The index restarts with each call:
    // byte 8192 is combined with 33 inside a 16384 block, but with 1 when it begins a second 8192
    // block.
    static void Apply(const uint8_t* source, uint8_t* target, uint32_t length) {
        for (uint32_t i = 0; i < length; ++i)
            target[i] = source[i] ^ static_cast<uint8_t>(i * 7 + (i >> 8) + 1);
    }
    void Scramble(const uint8_t* source, uint8_t* target, uint32_t length, uint32_t key) override {
        // Recording comes before the hook, so a hook that looks at the count already sees the
        // current call.
        m_log->lengths.push_back(length);
        m_log->keys.push_back(key);
        if (m_log->onCall) m_log->onCall();
        Apply(source, target, length);
    }
    void Unscramble(const uint8_t* source, uint8_t* target, uint32_t length, uint32_t) override {
        Apply(source, target, length);
    }

private:
    std::shared_ptr<Log> m_log;
};

class MakeSeedTest : public SeedFolderTest {
protected:
    void SetUp() override {
        SeedFolderTest::SetUp();
        EngineSettings settings = *GetEngineSettings();
        // A fixed clock makes the creation date, and with it the whole seed, predictable.
        settings.currentTime = [] { return int64_t{1700000000}; };
        SetEngineSettings(settings);
        g_bMakeSeedContinue.store(true);
        base = EngineFolders::TorrentPath() + "SEED";
    }
    void TearDown() override {
        // Removes both the instance and its factory, so later tests run without a transform.
        CScrambleInterface::FreeInstance();
        CScrambleInterface::SetFactory(nullptr);
        g_bMakeSeedContinue.store(true);
        SeedFolderTest::TearDown();
    }

    std::shared_ptr<XorScramble::Log> installScramble() {
        auto log = std::make_shared<XorScramble::Log>();
        // Drops an earlier instance before the factory changes, so that a second installation in
        // the same test records into its own log.
        CScrambleInterface::FreeInstance();
        CScrambleInterface::SetFactory([log] { return std::make_unique<XorScramble>(log); });
        return log;
    }

    // The name an engine data file gets: the hash of its piece table over the bytes scrambled in blocks
    // (block 0: not scrambled).
    static std::string dataFileHashHex(const std::string& content, uint32_t block) {
        // Piece and block boundaries are separate: blocks restart at each piece, and the last one
        // may be short. 50000 bytes give three pieces of 16384 and one of 848; with 8192 blocks a
        // full piece takes two calls and the last takes one.
        uint32_t pieceLength = ChoosePieceSize(content.size());
        std::string table;
        for (size_t offset = 0; offset < content.size(); offset += pieceLength) {
            std::string piece = content.substr(offset, pieceLength);
            std::string scrambled = piece;
            for (size_t b = 0; block > 0 && b < piece.size(); b += block) {
                size_t n = std::min<size_t>(block, piece.size() - b);
                XorScramble::Apply(reinterpret_cast<const uint8_t*>(piece.data()) + b,
                                   reinterpret_cast<uint8_t*>(scrambled.data()) + b,
                                   static_cast<uint32_t>(n));
            }
            table += sha1(scrambled);
        }
        uint8_t digest[20];
        Sha1Digest(table.data(), table.size(), digest);
        return HashToHex(digest);
    }

    int make(const std::string& name, const std::string& content) {
        WriteText(root + name, content);
        return MakeSeed(root + name, name, base, "", "http://t.vexo.net:80", "txt", "");
    }

    std::string base;
};

}  // namespace

// The results fit this rule: divide the root of the length by 64, take the highest bit set among
// 4096 to 1, multiply by 1024 and use at least 16384. For 100 MiB the root 10240 gives 160, so bit
// 128 and 131072. Bits above 4096 are ignored, which is why 256 GiB falls back to the minimum.
TEST(ChoosePieceSizeTest, FollowsTheSquareRootRule) {
    const std::vector<std::pair<uint64_t, uint32_t>> cases = {
        {1, 16384},
        {2097152, 16384},
        {2097153, 16384},
        {10485760, 32768},
        {104857600, 131072},
        {1073741824, 524288},
        {4294967296ULL, 1048576},
        {68719476736ULL, 4194304},   // 64 GiB
        {274877906944ULL, 16384},    // 256 GiB: no bit of 4096..1 in the root
        {412316860416ULL, 1048576},  // 384 GiB: root 10033, highest tested bit 1024
        {618475290624ULL, 4194304},  // 576 GiB: root 12288
    };
    for (const auto& [length, piece] : cases) EXPECT_EQ(ChoosePieceSize(length), piece) << length;
}

TEST_F(MakeSeedTest, WritesTheExactSeedBytes) {
    const std::string content = pattern(40000);
    ASSERT_EQ(make("clip.mp4", content), 0);
    // 40000 bytes make two full pieces and one of 7232, so the table holds three hashes, or 60
    // bytes.
    const std::string table =
        sha1(content.substr(0, 16384)) + sha1(content.substr(16384, 16384)) + sha1(content.substr(32768));
    // The announce text is 21 characters because a slash is added to the 20 passed in. The
    // creation date is stored as a ten-character string, not as a bencoded integer.
    const std::string golden =
        "d8:encoding3:GBK4:infod6:lengthi40000e4:name8:clip.mp412:piece lengthi16384e"
        "6:pieces60:" +
        table +
        "e8:announce21:http://t.vexo.net:80/5:adurl0:9:textadurl3:txt10:pauseadurl0:"
        "13:creation date10:1700000000e";
    EXPECT_EQ(ReadText(base + ".torrent"), golden);
    EXPECT_EQ(g_iMakeSeedPercent.load(), 100);
    EXPECT_EQ(GetMakeSeedFile(), root + "clip.mp4");

    // The parser reads its own seeds: string creation date, empty texts, keys out of order.
    CSeed seed("SEED");
    ASSERT_TRUE(seed.Load()) << seed.GetError();
    EXPECT_EQ(seed.GetLength(), 40000u);
    EXPECT_EQ(seed.GetPieceCount(), 3u);
    EXPECT_EQ(seed.GetPieceLength(), 16384u);
    EXPECT_EQ(seed.GetTorrentName(), "clip.mp4");
    EXPECT_EQ(seed.GetCreationDate(), 1700000000u);
    EXPECT_EQ(seed.GetTextAdUrl(), "txt");
    EXPECT_TRUE(seed.AnnounceHoldsOwnTracker());
    // The third hash begins at 2 * 20 = 40 in the table.
    EXPECT_TRUE(seed.IsPieceHash(2, reinterpret_cast<const uint8_t*>(table.data()) + 40));
    uint8_t contentHash[20];
    uint8_t expected[20];
    ASSERT_TRUE(seed.GetContentHash(TASK_TYPE_SHARE_OWN, contentHash));
    Sha1Digest(table.data(), table.size(), expected);
    EXPECT_EQ(memcmp(contentHash, expected, 20), 0);
}

TEST_F(MakeSeedTest, AcceptsMediaAndEngineFilesOnly) {
    struct NameCase {
        std::string name;
        size_t length;
        int result;
    };
    // Letter case is ignored and the last extension decides, so "a.b.mkv" passes while a trailing
    // ".!mv" is refused. An empty file fails despite its good name.
    const std::vector<NameCase> cases = {
        {"clip.RMVB", 20, 0},      {"song.Mp3", 5000, 0},    {"a.b.mkv", 100, 0},
        {"clip.rmvb.!mv", 20, -1}, {"x.txt", 20, -1},        {"noextension", 20, -1},
        {"empty.mp4", 0, -1},      {"clip.mpegxyz", 20, -1},  // the extension is cut to 7 characters:
                                                              // ".mpegxy"
    };
    for (const auto& c : cases) {
        // Without this, a seed left by the previous case could pass for the result of this one.
        unlink((base + ".torrent").c_str());
        EXPECT_EQ(make(c.name, pattern(c.length)), c.result) << c.name;
        EXPECT_EQ(Exists(base + ".torrent"), c.result == 0) << c.name;
    }
}

TEST_F(MakeSeedTest, MissingFileRemovesAnOldSeed) {
    WriteText(base + ".torrent", "old");
    EXPECT_EQ(MakeSeed(root + "gone.mp4", "gone.mp4", base, "", "http://t", "", ""), -1);
    EXPECT_FALSE(Exists(base + ".torrent"));
}

TEST_F(MakeSeedTest, ClearingTheContinueFlagStopsTheBuild) {
    // A data file scrambled block by block lets the test clear the flag in the middle of the build.
    const std::string content = pattern(3 * 1024 * 1024);  // 3 MiB: 16 KiB pieces, one block each
    auto log = installScramble();
    const std::string name = dataFileHashHex(content, 16384) + ".data";
    // The log is captured by reference; a copy of the pointer stored inside the log would keep it
    // alive forever.
    log->onCall = [&] {
        if (log->lengths.size() == 5) g_bMakeSeedContinue.store(false);
    };
    WriteText(base + ".torrent", "old");
    EXPECT_EQ(make(name, content), -1);
    EXPECT_FALSE(Exists(base + ".torrent"));
    // One call per piece, so five calls mean that five of the 192 pieces were handled. The helper
    // that computed the name calls Apply directly and leaves no record.
    EXPECT_EQ(log->lengths.size(), 5u);  // stops before the next piece
    EXPECT_LT(g_iMakeSeedPercent.load(), 100);
    EXPECT_TRUE(Exists(root + name));  // the shared file stays
}

TEST_F(MakeSeedTest, EngineDataFilesAreHashedOverScrambledBlocks) {
    struct KindCase {
        const char* suffix;
        uint32_t block;
        uint32_t otherBlock;
    };
    for (const KindCase& kind : {KindCase{".data", 16384, 8192}, KindCase{".zdata", 8192, 16384}}) {
        SCOPED_TRACE(kind.suffix);
        // The block size also serves as salt, so the two kinds work on different content.
        const std::string content = pattern(50000, kind.block);
        auto log = installScramble();
        const std::string hex = dataFileHashHex(content, kind.block);
        unlink((base + ".torrent").c_str());
        ASSERT_EQ(make(hex + kind.suffix, content), 0);
        uint8_t named[20];
        HexToHash(hex.c_str(), named);
        uint32_t key = 0;
        // The key expected on each call is the first four bytes of the hash in the file name, in
        // memory order.
        memcpy(&key, named, 4);
        ASSERT_FALSE(log->lengths.empty());
        EXPECT_EQ(log->lengths.front(), kind.block);
        // The short tail of the last piece makes smaller blocks valid, so this is an upper limit
        // and not an equality.
        for (uint32_t length : log->lengths) EXPECT_LE(length, kind.block);
        for (uint32_t k : log->keys) EXPECT_EQ(k, key);
        CSeed seed("SEED");
        ASSERT_TRUE(seed.Load());
        uint8_t hash[20];
        ASSERT_TRUE(seed.GetPiecesHash(hash));
        EXPECT_EQ(HashToHex(hash), hex);

        // A name that the content does not reproduce: the file is deleted and no seed is written.
        const std::string wrong = dataFileHashHex(content, kind.otherBlock) + kind.suffix;
        unlink((base + ".torrent").c_str());
        EXPECT_EQ(make(wrong, content), -1);
        EXPECT_FALSE(Exists(root + wrong));
        EXPECT_FALSE(Exists(base + ".torrent"));
    }
}

// Without a transform installed the bytes go through unchanged; the name's letter case does not matter.
TEST_F(MakeSeedTest, DataFileNamedAfterItsContentIsShared) {
    const std::string content = pattern(70000, 7);
    std::string hex = dataFileHashHex(content, 0);
    for (char& c : hex) c = static_cast<char>(tolower(c));
    ASSERT_EQ(make(hex + ".zdata", content), 0);
    CSeed seed("SEED");
    ASSERT_TRUE(seed.Load());
    // The seed keeps the name in the lower case it was given, though the match ignores case.
    EXPECT_EQ(seed.GetTorrentName(), hex + ".zdata");
}

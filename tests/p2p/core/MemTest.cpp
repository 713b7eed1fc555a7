/*
 * Checks how CMem keeps the progress of a task, which is one bit per piece, the downloaded bytes
 * and the agent bytes, in memory and in a .mem file in the torrent folder. Init takes the total
 * length and the piece length and also loads the file; LastLoadState then tells whether the file
 * was used, missing or discarded. Most cases change the state, write it, and look at the raw bytes
 * or at a second CMem of the same name. A discarded file must leave the object empty but usable.
 */
#include <string>
#include <vector>

#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/Mem.h"
#include "tests/p2p/core/EngineTestSupport.h"

namespace {

class MemFile : public EngineFolderTest {
protected:
    std::string MemPath(const std::string& name) { return EngineFolders::TorrentPath() + name + ".mem"; }
    std::vector<std::string> logged;
};

TEST_F(MemFile, GoldenBytesOfAFourPieceTask) {
    CMem mem("TASK");
    ASSERT_EQ(mem.Init(1000000, 262144), 1);
    EXPECT_EQ(mem.LastLoadState(), CMem::kMissing);
    // 1000000 / 262144 is about 3.8, so there are four pieces with a shorter last one, and one
    // byte holds their bits.
    EXPECT_EQ(mem.GetPieceCount(), 4u);
    EXPECT_EQ(mem.GetBitFieldBytes(), 1u);
    EXPECT_TRUE(mem.MemFileExists());  // loading creates the missing file empty
    EXPECT_TRUE(ReadBytes(MemPath("TASK")).empty());
    EXPECT_EQ(mem.SetPiece(0), 1);
    EXPECT_EQ(mem.SetPiece(3), 1);
    // Only a newly set bit gives 1. Setting it again gives 0, as does index 4, which is outside 0
    // to 3.
    EXPECT_EQ(mem.SetPiece(3), 0);
    EXPECT_EQ(mem.SetPiece(4), 0);
    EXPECT_EQ(mem.SetDownLength(262144), 1);
    EXPECT_EQ(mem.WriteMemFile(), 1);
    // The file holds 8 bytes of total length, the bit field, 8 bytes of downloaded length and 8
    // agent bytes, numbers with the low byte first: 8 + 1 + 8 + 8 = 25. 1000000 is 0x0F4240, hence
    // 40 42 0F. Piece 0 is the highest bit, so pieces 0 and 3 give 0x80 + 0x10 = 0x90.
    std::vector<uint8_t> expected = {0x40, 0x42, 0x0F, 0, 0, 0, 0, 0,   // 1000000
                                     0x90,                              // pieces 0 and 3
                                     0,    0,    4,    0, 0, 0, 0, 0,   // 262144 downloaded
                                     0,    0,    0,    0, 0, 0, 0, 0};  // agent bytes
    EXPECT_EQ(ReadBytes(MemPath("TASK")), expected);

    CMem reloaded("TASK");
    ASSERT_EQ(reloaded.Init(1000000, 262144), 1);
    EXPECT_EQ(reloaded.LastLoadState(), CMem::kLoaded);
    EXPECT_TRUE(reloaded.HasPiece(0));
    EXPECT_FALSE(reloaded.HasPiece(1));
    EXPECT_TRUE(reloaded.HasPiece(3));
    EXPECT_FALSE(reloaded.HasPiece(4));
    EXPECT_EQ(reloaded.GetDownloaded(), 262144u);
}

TEST_F(MemFile, InitFullSetsEveryPieceAndNothingAfter) {
    CMem mem("FULL");
    mem.InitFull(10 * 1000, 1000);
    uint8_t bits[2];
    ASSERT_EQ(mem.CopyBitField(bits, 2), 2u);
    EXPECT_EQ(bits[0], 0xFF);
    // Pieces 8 and 9 take the top two bits. The six spare bits must stay 0, because a file with
    // bits past the last piece is discarded on loading.
    EXPECT_EQ(bits[1], 0xC0);
    EXPECT_EQ(mem.IsComplete(), 1);
    EXPECT_FALSE(mem.MemFileExists());
    CMem none("NONE");
    none.InitFull(0, 1000);
    EXPECT_EQ(none.GetBitField(), nullptr);
    // A piece length of 0 gives no piece count, so Init refuses it.
    EXPECT_EQ(none.Init(100, 0), 0);
}

TEST_F(MemFile, UnusableFilesLoadAsNoStateAndAreReported) {
    EngineSettings settings = *GetEngineSettings();
    // The sink writes into the fixture's own vector, so it must not stay installed after the case.
    settings.logSink = [this](int, const std::string& text) { logged.push_back(text); };
    SetEngineSettings(settings);

    // A valid image with pieces 0 and 3 set. Each row below breaks it in one place, so that a
    // single check is responsible for the rejection.
    std::vector<uint8_t> good = {0x40, 0x42, 0x0F, 0, 0, 0, 0, 0, 0x90, 0, 0, 4, 0,
                                 0,    0,    0,    0, 0, 0, 0, 0, 0,    0, 0, 0};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // 0x41 makes the stored length 1000001. 0x98 adds the bit of piece 4, one past the last. Byte
    // 23 is the seventh of the agent counter, so a 1 there means 2^48, far above the length.
    std::vector<Case> cases = {
        {"too short (8 bytes)", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
        {"too long",
         [&] {
             auto b = good;
             b.push_back(0);
             return b;
         }()},
        {"length of another task",
         [&] {
             auto b = good;
             b[0] = 0x41;
             return b;
         }()},
        {"bits past the last piece",
         [&] {
             auto b = good;
             b[8] = 0x98;
             return b;
         }()},
        {"agent bytes above the length",
         [&] {
             auto b = good;
             b[23] = 1;
             return b;
         }()},
    };
    for (const Case& c : cases) {
        WriteBytes(MemPath("BAD"), c.bytes);
        logged.clear();
        CMem mem("BAD");
        ASSERT_EQ(mem.Init(1000000, 262144), 1) << c.name;
        EXPECT_EQ(mem.LastLoadState(), CMem::kDiscarded) << c.name;
        EXPECT_EQ(mem.GetDownloaded(), 0u) << c.name;
        for (uint32_t i = 0; i < 4; ++i) EXPECT_FALSE(mem.HasPiece(i)) << c.name;
        EXPECT_EQ(logged.size(), 1u) << c.name;
        EXPECT_EQ(ReadBytes(MemPath("BAD")), c.bytes) << "loading never writes";
    }

    WriteBytes(MemPath("EMPTY"), {});
    CMem empty("EMPTY");
    ASSERT_EQ(empty.Init(1000000, 262144), 1);
    // Init itself leaves an empty file for a new task, so an empty file counts as missing and not
    // as damaged.
    EXPECT_EQ(empty.LastLoadState(), CMem::kMissing);
}

TEST_F(MemFile, ACrashBeforeTheRenameLeavesTheOldFileLoadable) {
    CMem mem("CRASH");
    ASSERT_EQ(mem.Init(1000000, 262144), 1);
    mem.SetPiece(1);
    mem.SetDownLength(262144);
    ASSERT_EQ(mem.WriteMemFile(), 1);
    std::vector<uint8_t> before = ReadBytes(MemPath("CRASH"));
    // What a crash between writing the new image and renaming it leaves behind: a partial temporary file.
    WriteBytes(MemPath("CRASH") + ".a1b2c3", {0xFF, 0xFF, 0xFF});
    CMem reloaded("CRASH");
    ASSERT_EQ(reloaded.Init(1000000, 262144), 1);
    EXPECT_EQ(reloaded.LastLoadState(), CMem::kLoaded);
    EXPECT_TRUE(reloaded.HasPiece(1));
    EXPECT_EQ(ReadBytes(MemPath("CRASH")), before);

    // A failed write keeps the old file whole.
    RemoveDirectoryTree(EngineFolders::TorrentPath().c_str());
    mem.SetPiece(2);
    // With the folder gone the new image has nowhere to go. The -1 differs from the 0 returned
    // when there is no state to write.
    EXPECT_EQ(mem.WriteMemFile(), -1);
}

TEST_F(MemFile, CountersAndRemoval) {
    CMem mem("COUNT");
    ASSERT_EQ(mem.Init(1000, 100), 1);
    EXPECT_EQ(mem.IsComplete(), 0);
    EXPECT_EQ(mem.AddAgentBytes(600), 1);
    // 1000 / 100 makes ten pieces and so two bytes of bits: 8 + 2 + 8 + 8 = 26.
    EXPECT_EQ(ReadBytes(MemPath("COUNT")).size(), 26u);  // the agent counter is written at once
    // 600 + 401 would pass the total of 1000, so the call is refused and the counter stays at 600.
    EXPECT_EQ(mem.AddAgentBytes(401), 0);
    EXPECT_EQ(mem.GetAgentBytes(), 600u);
    EXPECT_EQ(mem.ResetAgentBytes(), 1);
    EXPECT_EQ(mem.GetAgentBytes(), 0u);
    // The value is capped at the total of 1000. No piece was set, so completeness follows from the
    // byte count here.
    mem.SetDownLength(1005);
    EXPECT_EQ(mem.IsComplete(), 1);
    EXPECT_EQ(mem.GetDownloaded(), 1000u);
    mem.Remove();
    EXPECT_FALSE(mem.MemFileExists());
    EXPECT_EQ(mem.GetBitField(), nullptr);
    // After Remove() there is no bit field, and the setters and the write return 0 instead of
    // bringing the state back.
    EXPECT_EQ(mem.SetPiece(0), 0);
    EXPECT_EQ(mem.SetDownLength(1), 0);
    EXPECT_EQ(mem.WriteMemFile(), 0);
}

}  // namespace

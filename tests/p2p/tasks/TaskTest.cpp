#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "p2p/core/EngineFolders.h"
#include "p2p/core/Mem.h"
#include "p2p/core/DownloadingChunk.h"
#include "p2p/core/Seed.h"
#include "p2p/core/Task.h"
#include "p2p/core/TaskMgr.h"
#include "p2p/core/VexoFile.h"
#include "tests/p2p/tasks/TaskTestSupport.h"

namespace {

constexpr uint32_t kBlock = 16384;

class TaskTest : public TaskFixture {
protected:
    Request Ask(const uint8_t hash[20], const PeerKey& key) {
        uint8_t message[17] = {0};
        EXPECT_EQ(manager->GetPeerRequest(hash, key, message), 0);
        return DecodeRequest(message);
    }
};

// The pacer at R = 40 bytes/ms and S = 16397 bytes: I = 409 ms; idle time beyond two intervals is not
// banked.
TEST_F(TaskTest, DownloadPacerOnTheVirtualTick) {
    TestSeed seed = SyntheticSeed(4 * kBlock, kBlock);
    AutoPtr<CTask> task = CreateTask(seed);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->IsDownloadPaced(), 0);  // no limit
    const uint32_t t0 = clock.load();
    task->SetDownloadLimit(40);
    EXPECT_EQ(task->GetDownloadInterval(), 409u);
    EXPECT_EQ(task->GetDownloadNextTime(), t0 + 409);
    struct Step {
        uint32_t advance;  // ms before the step
        int packet;        // packet size sent, -1 for none
        uint32_t next;     // next time after the step, relative to t0
        int paced;
    } steps[] = {
        {0, -1, 409, 1},
        {408, -1, 409, 1},
        {1, -1, 409, 0},            // due now
        {0, 16397, 818, 1},      // next one interval later
        {818, 16397, 1227, 0},   // one interval late: T + I, due at once
        {818, 16397, 1636, 0},   // exactly two intervals late: still T + I
        {2000, 16397, 4454, 1},  // 2 s idle: now + I, not T + I
        {0, 8000, 4654, 1},      // a smaller packet: I = 200
    };
    uint32_t elapsed = 0;
    for (const auto& s : steps) {
        clock += s.advance;
        elapsed += s.advance;
        if (s.packet >= 0) task->OnDownloadPacket(static_cast<uint32_t>(s.packet));
        EXPECT_EQ(task->GetDownloadNextTime() - t0, s.next) << "at " << elapsed;
        EXPECT_EQ(task->IsDownloadPaced(), s.paced) << "at " << elapsed;
    }
    task->SetDownloadLimit(0);
    EXPECT_EQ(task->IsDownloadPaced(), 0);
    EXPECT_EQ(task->HasDownloadLimit(), 0);
    // The upload limit comes from the task's byte (x 4).
    EXPECT_EQ(task->InitUploadLimit(), task->GetUploadLimitByte() != 0 ? 1 : 0);
}

TEST_F(TaskTest, SpeedsAndPeerCounts) {
    TestSeed seed = SyntheticSeed(4 * kBlock, kBlock);
    AutoPtr<CTask> task = CreateTask(seed);
    PeerKey a = AddPeer(seed.hash);
    PeerKey acc{0x0200007F, 81, 77};
    manager->AddPeer(seed.hash, acc, acc.address, acc.port, true, 0, PEER_LINK_TCP, nullptr, true);
    manager->AddDownloaded(seed.hash, a, 9);
    EXPECT_EQ(manager->GetDownloadSpeed(seed.hash), 0u);  // below 10 bytes: 0
    manager->AddDownloaded(seed.hash, a, 991);
    EXPECT_EQ(manager->GetDownloadSpeed(seed.hash), 100u);
    manager->AddDownloaded(seed.hash, acc, 5000);  // an acceleration server's bytes stay out
    EXPECT_EQ(manager->GetDownloadSpeed(seed.hash), 100u);
    EXPECT_EQ(manager->GetPeerDownloadSpeed(seed.hash, acc), 500u);
    manager->AddDownloaded(seed.hash, a, -400);  // an expired sample
    EXPECT_EQ(manager->GetPeerDownloadSpeed(seed.hash, a), 60u);
    manager->AddUploaded(seed.hash, a, 300);
    EXPECT_EQ(manager->GetUploadSpeed(seed.hash), 30u);
    EXPECT_EQ(manager->DelPeer(seed.hash, a), 0);
    EXPECT_EQ(manager->GetDownloadSpeed(seed.hash), 0u);  // its window left with it
    EXPECT_EQ(manager->GetUploadSpeed(seed.hash), 0u);
    manager->AddUploaded(seed.hash, a, -300);  // an expiry after it left changes nothing
    EXPECT_EQ(manager->GetUploadSpeed(seed.hash), 0u);
    EXPECT_EQ(manager->DelPeer(seed.hash, a), -1);
}

TEST_F(TaskTest, SeedFromPeersIsCheckedBeforeItIsSaved) {
    std::vector<uint8_t> content = MakeTestContent(3 * kBlock + 10);
    TestSeed seed = MakeTestSeed(content, kBlock);
    // Created from the hash alone: no seed yet.
    ASSERT_EQ(manager->CreateTask(seed.hash, MediaPath("film.mp4"), 0, 0, nullptr), 0);
    AutoPtr<CTask> task = manager->GetTask(seed.hash);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->IsReady(), 0);
    EXPECT_EQ(manager->GetBitFieldLength(seed.hash), 0);
    std::string seedFile = EngineFolders::TorrentPath() + HashToHex(seed.hash) + ".torrent";

    TestSeed other = MakeTestSeed(MakeTestContent(3 * kBlock + 10, 99), kBlock);
    EXPECT_EQ(manager->SaveTorrentFile(seed.hash, reinterpret_cast<const uint8_t*>(other.bytes.data()),
                                       static_cast<uint32_t>(other.bytes.size())),
              0);
    EXPECT_FALSE(Exists(seedFile));
    EXPECT_EQ(manager->SaveTorrentFile(seed.hash, reinterpret_cast<const uint8_t*>("d4:junke"), 8), 0);
    EXPECT_FALSE(Exists(seedFile));
    EXPECT_FALSE(Exists(MediaPath("film.mp4.!mv")));

    EXPECT_EQ(manager->SaveTorrentFile(seed.hash, reinterpret_cast<const uint8_t*>(seed.bytes.data()),
                                       static_cast<uint32_t>(seed.bytes.size())),
              1);
    EXPECT_TRUE(Exists(seedFile));
    EXPECT_TRUE(Exists(MediaPath("film.mp4.!mv")));
    EXPECT_EQ(task->IsReady(), 1);
    EXPECT_EQ(task->GetPieceCount(), 4u);
    EXPECT_EQ(task->GetPlayEndCount(), 4u);
    EXPECT_EQ(manager->GetBitFieldLength(seed.hash), 1);
}

// A task made from the hash alone sets itself up once its seed file is there: the state and the data file
// under its temporary name; a state file already present counts as set up.
TEST_F(TaskTest, SetUpFromASeedFileThatArrivedLater) {
    std::vector<uint8_t> content = MakeTestContent(3 * kBlock + 10);
    TestSeed seed = MakeTestSeed(content, kBlock);
    ASSERT_EQ(manager->CreateTask(seed.hash, MediaPath("late.mp4"), 0, 0, nullptr), 0);
    EXPECT_EQ(manager->InitTaskFromSeed(seed.hash), 0);  // no seed file yet
    ASSERT_TRUE(InstallTestSeed(seed));
    EXPECT_EQ(manager->InitTaskFromSeed(seed.hash), 1);
    AutoPtr<CTask> task = manager->GetTask(seed.hash);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->GetPieceCount(), 4u);
    EXPECT_EQ(task->GetPlayEndCount(), 4u);
    EXPECT_TRUE(Exists(MediaPath("late.mp4.!mv")));
    EXPECT_EQ(manager->GetBitFieldLength(seed.hash), 1);
    EXPECT_EQ(manager->InitTaskFromSeed(seed.hash), 1);
}

TEST_F(TaskTest, CorruptPieceIsRefusedAndFetchedAgain) {
    std::vector<uint8_t> content = MakeTestContent(2 * kBlock * 3);
    TestSeed seed = MakeTestSeed(content, 2 * kBlock);
    AutoPtr<CTask> task = CreateTask(seed);
    PeerKey key = AddPeer(seed.hash);
    auto* simple = static_cast<SimpleDownloadTask*>(task.get());

    Request a = Ask(seed.hash, key);  // tail: piece 2 block 0
    Request b = Ask(seed.hash, key);  // piece 2 block 1
    ASSERT_EQ(a.index, 2u);
    ASSERT_EQ(b.index, 2u);
    std::vector<uint8_t> bad(content.begin() + 4 * kBlock, content.begin() + 5 * kBlock);
    bad[100] ^= 1;
    EXPECT_EQ(manager->RecvPiece(seed.hash, key, bad.data(), kBlock, 0, 2, 0), 0);
    EXPECT_EQ(manager->RecvPiece(seed.hash, key, content.data() + 5 * kBlock, kBlock, 0, 2, kBlock), 0);
    // Refused whole: not on disk, not in the table, selectable again.
    EXPECT_EQ(manager->HasPiece(seed.hash, 2), 0);
    AutoPtr<CPiece> piece;
    EXPECT_EQ(task->GetPiece(2, piece), 0);
    EXPECT_EQ(task->IsRequested(2), 0);
    EXPECT_TRUE(simple->WrittenOrder().empty());
    uint8_t probe[16];
    EXPECT_LT(manager->ReadData(seed.hash, probe, 16, 4 * kBlock, 0), 1);

    Request again = Ask(seed.hash, key);
    EXPECT_EQ(again.index, 2u);
    EXPECT_EQ(again.begin, 0u);
    Request rest = Ask(seed.hash, key);
    EXPECT_EQ(manager->RecvPiece(seed.hash, key, content.data() + 4 * kBlock, kBlock, 0, 2, 0), 0);
    EXPECT_EQ(manager->RecvPiece(seed.hash, key, content.data() + 5 * kBlock, kBlock, 0, 2, rest.begin), 1);
    std::vector<uint8_t> out(2 * kBlock);
    EXPECT_EQ(manager->ReadData(seed.hash, out.data(), 2 * kBlock, 4 * kBlock, 0), static_cast<int32_t>(2 * kBlock));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), content.begin() + 4 * kBlock));
    EXPECT_EQ(manager->ReadData(seed.hash, out.data(), 10, 6 * kBlock, 0), -2);  // past the end
    // A position whose piece index would wrap to piece 2 in 32 bits is still past the end.
    EXPECT_EQ(manager->ReadData(seed.hash, out.data(), 10, ((1ull << 32) + 2) * 2 * kBlock, 0), -2);
}

TEST_F(TaskTest, DataFileWriteFailureIsReported) {
    std::vector<uint8_t> content = MakeTestContent(2 * kBlock);
    TestSeed seed = MakeTestSeed(content, kBlock);
    AutoPtr<CTask> task = CreateTask(seed);
    PeerKey key = AddPeer(seed.hash);
    Request r = Ask(seed.hash, key);
    static_cast<SimpleDownloadTask*>(task.get())->FailNextWrite();
    EXPECT_EQ(manager->RecvPiece(seed.hash, key, content.data() + r.index * kBlock, kBlock, 0, r.index, 0), -1);
    EXPECT_EQ(manager->HasPiece(seed.hash, r.index), 0);
    // The piece is dropped, so that after the pause it is fetched again instead of lingering complete.
    AutoPtr<CPiece> piece;
    EXPECT_EQ(task->GetPiece(r.index, piece), 0);
    Request again = Ask(seed.hash, key);
    EXPECT_EQ(again.index, r.index);
    EXPECT_EQ(manager->RecvPiece(seed.hash, key, content.data() + r.index * kBlock, kBlock, 0, r.index, 0), 1);
}

TEST_F(TaskTest, BufferingPositionFollowsPresentPieces) {
    TestSeed seed = SyntheticSeed(10ull * kBlock, kBlock);
    AutoPtr<CTask> task = CreateTask(seed);
    for (uint32_t i = 0; i < 5; ++i) task->GetState()->SetPiece(i);
    uint64_t pos = 0;
    task->UpdateBuffingPos(2 * kBlock + 100);
    task->GetBuffingPos(&pos);
    EXPECT_EQ(pos, 5ull * kBlock);
    for (uint32_t i = 5; i < 10; ++i) task->GetState()->SetPiece(i);
    task->UpdateBuffingPos(2 * kBlock + 100);
    task->GetBuffingPos(&pos);
    EXPECT_EQ(pos, 0u);
    // The play file index past the data files is refused and changes nothing.
    EXPECT_EQ(manager->SetPlayFileIndex(seed.hash, 2), 2);
    EXPECT_EQ(task->GetPlayFileIndex(), 0);
    EXPECT_EQ(manager->SetPlayFileIndex(seed.hash, 1), 0);  // one data file: index 1 is its end
    EXPECT_EQ(manager->SetPlayFileIndex(seed.hash, 0), 0);
    EXPECT_EQ(task->GetPlayEndCount(), 10u);
    EXPECT_EQ(manager->SetFileIndexPosition(seed.hash, 3 * kBlock + 1), 0);
    EXPECT_EQ(task->GetPlayEndCount(), 4u);
}

TEST_F(TaskTest, AgentPiecesAreCheckedAndCompleteTheTask) {
    std::vector<uint8_t> content = MakeTestContent(3 * kBlock + 77);
    TestSeed seed = MakeTestSeed(content, kBlock);
    AutoPtr<CTask> task = CreateTask(seed, "agent.bin");
    std::vector<uint8_t> bad(content.begin(), content.begin() + kBlock);
    bad[0] ^= 0xFF;
    EXPECT_EQ(manager->WriteAgentPiece(seed.hash, bad.data(), kBlock, 0), 0);
    EXPECT_EQ(manager->WriteAgentPiece(seed.hash, content.data(), kBlock, 10), 0);  // not a piece start
    EXPECT_EQ(manager->WriteAgentPiece(seed.hash, content.data(), kBlock, 0), static_cast<int>(kBlock));
    EXPECT_EQ(manager->WriteAgentPiece(seed.hash, content.data(), kBlock, 0), 0);  // already present
    // Several pieces at once, the first of them present already.
    EXPECT_EQ(manager->WriteAgentPiece(seed.hash, content.data(), static_cast<uint32_t>(content.size()), 0),
              static_cast<int>(content.size() - kBlock));
    EXPECT_EQ(manager->IsTaskComplete(seed.hash), 1);
    EXPECT_EQ(ReadFile(MediaPath("agent.bin")), content);  // renamed to its final name
    EXPECT_FALSE(Exists(MediaPath("agent.bin.!mv")));
}

}  // namespace

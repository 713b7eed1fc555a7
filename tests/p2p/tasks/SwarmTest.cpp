#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "p2p/core/Sha1.h"
#include "p2p/core/Task.h"
#include "p2p/core/TaskMgr.h"
#include "tests/p2p/fakes/ScriptedSwarm.h"
#include "tests/p2p/tasks/TaskTestSupport.h"

namespace {

constexpr uint32_t kBlock = 16384;

std::string Digest(const std::vector<uint8_t>& bytes) {
    uint8_t digest[20];
    Sha1Digest(bytes.data(), bytes.size(), digest);
    return HashToHex(digest);
}

class SwarmTest : public TaskFixture {
protected:
    SimpleDownloadTask* Simple(const uint8_t hash[20]) {
        m_holder = manager->GetTask(hash);
        return static_cast<SimpleDownloadTask*>(m_holder.get());
    }
    uint32_t PresentCount(const uint8_t hash[20]) {
        uint32_t n = 0;
        for (uint32_t i = 0; i < manager->GetPieceCount(hash); ++i) n += manager->HasPiece(hash, i);
        return n;
    }

private:
    AutoPtr<CTask> m_holder;
};

// Six peers with delays, lost, duplicated and corrupted answers, one of them a server peer: the task
// rebuilds the file byte for byte, checking every piece.
TEST_F(SwarmTest, FaultyPeersStillYieldTheExactFile) {
    std::vector<uint8_t> content = MakeTestContent(3 * 1048576 + 1234);
    TestSeed seed = MakeTestSeed(content, 16 * kBlock);
    ASSERT_TRUE(CreateTask(seed, "swarm.mp4"));
    ScriptedSwarm swarm(manager.get(), seed.hash, &content, &clock, 11);
    swarm.AddPeer({30, 40, 0.05, 0.1, 0.03, false, {}});
    swarm.AddPeer({80, 200, 0.1, 0.0, 0.05, false, {}});
    swarm.AddPeer({15, 10, 0.0, 0.3, 0.0, true, {}});
    swarm.AddPeer({500, 500, 0.2, 0.0, 0.0, false, {}});
    swarm.AddPeer({50, 0, 0.0, 0.0, 0.1, false, {0, 1, 2, 3, 4, 5}});
    swarm.AddPeer({50, 0, 0.0, 0.0, 0.0, false, {12, 11, 10}});
    ASSERT_EQ(swarm.AttachPeers(), 6);

    EXPECT_TRUE(swarm.RunUntil([&] { return manager->IsTaskComplete(seed.hash) == 1; }, 600000));
    EXPECT_GT(swarm.Stats().corrupted, 0u);
    EXPECT_GT(swarm.Stats().lost, 0u);
    EXPECT_GT(swarm.Stats().duplicates, 0u);
    // Every piece reached the data file exactly once, and only after its check.
    std::vector<uint32_t> order = Simple(seed.hash)->WrittenOrder();
    EXPECT_EQ(order.size(), 13u);
    EXPECT_EQ(std::set<uint32_t>(order.begin(), order.end()).size(), 13u);
    EXPECT_EQ(order.front(), 12u);  // the tail first
    EXPECT_EQ(Digest(ReadFile(MediaPath("swarm.mp4"))), Digest(content));
    EXPECT_FALSE(Exists(MediaPath("swarm.mp4.!mv")));
}

// The engine goes down in the middle: a new manager sets the task up from the state file and fetches
// only what is missing.
TEST_F(SwarmTest, RestartInTheMiddleResumes) {
    std::vector<uint8_t> content = MakeTestContent(40 * 4 * kBlock + 999);
    TestSeed seed = MakeTestSeed(content, 4 * kBlock);
    ASSERT_TRUE(CreateTask(seed, "resume.mkv"));
    ScriptedSwarm swarm(manager.get(), seed.hash, &content, &clock, 5);
    swarm.AddPeer({20, 30, 0.05, 0.05, 0.02, false, {}});
    swarm.AddPeer({40, 30, 0.0, 0.0, 0.0, false, {}});
    swarm.AddPeer({60, 60, 0.0, 0.1, 0.0, true, {}});
    ASSERT_EQ(swarm.AttachPeers(), 3);
    ASSERT_TRUE(swarm.RunUntil([&] { return PresentCount(seed.hash) >= 15; }, 600000));
    ASSERT_EQ(manager->IsTaskComplete(seed.hash), 0);

    std::set<uint32_t> before;
    for (uint32_t i = 0; i < 41; ++i) {
        if (manager->HasPiece(seed.hash, i)) before.insert(i);
    }
    swarm.DropInFlight();
    Simple(seed.hash);  // drop the holder below with the manager
    manager = std::make_unique<CTaskMgr>();
    swarm.SetManager(manager.get());
    ASSERT_EQ(manager->CreateTask(seed.hash, MediaPath("resume.mkv"), 0, 0, nullptr), 0);
    for (uint32_t i : before) EXPECT_EQ(manager->HasPiece(seed.hash, i), 1) << i;
    ASSERT_EQ(swarm.AttachPeers(), 3);
    EXPECT_TRUE(swarm.RunUntil([&] { return manager->IsTaskComplete(seed.hash) == 1; }, 600000));
    std::vector<uint32_t> after = Simple(seed.hash)->WrittenOrder();
    for (uint32_t i : after) EXPECT_EQ(before.count(i), 0u) << "piece " << i << " fetched twice";
    EXPECT_EQ(before.size() + after.size(), 41u);
    EXPECT_EQ(Digest(ReadFile(MediaPath("resume.mkv"))), Digest(content));
}

// The player moves to the middle while the task downloads from the start: the scheduler follows the
// new buffering position, and the local server's reads succeed there before the gap behind it fills.
TEST_F(SwarmTest, ReadDataAtAMovedBufferingPosition) {
    const uint32_t pieceLength = 4 * kBlock;
    std::vector<uint8_t> content = MakeTestContent(64ull * pieceLength);
    TestSeed seed = MakeTestSeed(content, pieceLength);
    ASSERT_TRUE(CreateTask(seed, "seek.mp4"));
    ScriptedSwarm swarm(manager.get(), seed.hash, &content, &clock, 3);
    for (int i = 0; i < 4; ++i) swarm.AddPeer({25, 20, 0.0, 0.0, 0.0, false, {}});
    ASSERT_EQ(swarm.AttachPeers(), 4);
    ASSERT_TRUE(swarm.RunUntil([&] { return PresentCount(seed.hash) >= 8; }, 600000));

    const uint64_t seek = 40ull * pieceLength + 100;
    std::vector<uint8_t> buffer(pieceLength);
    EXPECT_LT(manager->ReadData(seed.hash, buffer.data(), pieceLength, seek, 0), 1);  // not there yet, no wait
    size_t writtenAtSeek = Simple(seed.hash)->WrittenOrder().size();
    ASSERT_EQ(manager->SetDownloadPos(seed.hash, seek, 1), 0);
    uint64_t buffering = 0;
    manager->GetBuffingPos(seed.hash, &buffering);
    EXPECT_EQ(buffering, 40ull * pieceLength);

    int32_t got = 0;
    ASSERT_TRUE(swarm.RunUntil(
        [&] {
            got = manager->ReadData(seed.hash, buffer.data(), pieceLength, seek, 0);
            return got > 0;
        },
        600000));
    EXPECT_EQ(got, static_cast<int32_t>(pieceLength));
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), content.begin() + static_cast<std::ptrdiff_t>(seek)));
    // After the move, only pieces already in progress behind the position were finished first.
    std::vector<uint32_t> order = Simple(seed.hash)->WrittenOrder();
    size_t behind = 0;
    for (size_t i = writtenAtSeek; i < order.size(); ++i) behind += order[i] < 40 ? 1 : 0;
    EXPECT_LE(behind, 8u);
    EXPECT_EQ(manager->HasPiece(seed.hash, 30), 0);
    manager->GetBuffingPos(seed.hash, &buffering);
    EXPECT_GT(buffering, 40ull * pieceLength);  // it moved on with the pieces written there

    EXPECT_TRUE(swarm.RunUntil([&] { return manager->IsTaskComplete(seed.hash) == 1; }, 600000));
    EXPECT_EQ(Digest(ReadFile(MediaPath("seek.mp4"))), Digest(content));
}

// Peers served from several threads at once while the sweep and the local server's reads run beside
// them: the locks keep the requests, pieces and counters straight and the file comes out exact.
TEST_F(SwarmTest, ThreadsDriveOneTaskTogether) {
    const uint32_t pieceLength = 2 * kBlock;
    std::vector<uint8_t> content = MakeTestContent(48ull * pieceLength + 333);
    TestSeed seed = MakeTestSeed(content, pieceLength);
    ASSERT_TRUE(CreateTask(seed, "threads.mp4"));
    std::vector<PeerKey> keys;
    for (int i = 0; i < 4; ++i) keys.push_back(AddPeer(seed.hash, {}, i == 0));
    std::atomic<bool> done{false};
    auto peerLoop = [&](PeerKey key) {
        for (int round = 0; round < 200000 && !done.load(); ++round) {
            uint8_t message[17];
            if (manager->GetPeerRequest(seed.hash, key, message) != 0) {
                std::this_thread::yield();
                continue;
            }
            Request r = DecodeRequest(message);
            uint64_t at = static_cast<uint64_t>(r.index) * pieceLength + r.begin;
            uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(r.length, content.size() - at));
            manager->AddDownloaded(seed.hash, key, static_cast<int32_t>(length));
            manager->RecvPiece(seed.hash, key, content.data() + at, length, 0, r.index, r.begin);
            if (manager->IsTaskComplete(seed.hash)) done = true;
        }
    };
    std::vector<std::thread> threads;
    for (const PeerKey& key : keys) threads.emplace_back(peerLoop, key);
    threads.emplace_back([&] {
        std::vector<uint8_t> buffer(pieceLength);
        while (!done.load()) {
            manager->CheckPieceTimeouts();
            manager->ReadData(seed.hash, buffer.data(), pieceLength, 20ull * pieceLength, 0);
            manager->GetDownloadSpeed(seed.hash);
            std::this_thread::yield();
        }
    });
    for (auto& t : threads) t.join();
    ASSERT_EQ(manager->IsTaskComplete(seed.hash), 1);
    std::vector<uint32_t> order = Simple(seed.hash)->WrittenOrder();
    EXPECT_EQ(order.size(), 49u);
    EXPECT_EQ(Digest(ReadFile(MediaPath("threads.mp4"))), Digest(content));
}

}  // namespace

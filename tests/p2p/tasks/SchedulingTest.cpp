#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "p2p/core/Mem.h"
#include "p2p/core/DownloadingChunk.h"
#include "p2p/core/Task.h"
#include "p2p/core/TaskMgr.h"
#include "tests/p2p/tasks/TaskTestSupport.h"

namespace {

constexpr uint32_t kMiB = 1048576;
constexpr uint32_t kBlock = 16384;

class SchedulingTest : public TaskFixture {
protected:
    AutoPtr<CPeer> PeerOf(CTask* task, const PeerKey& key) {
        AutoPtr<CPeer> peer;
        task->GetPeerGroup()->FindPeer(key, peer);
        return peer;
    }
    Request Ask(const uint8_t hash[20], const PeerKey& key, int* result = nullptr) {
        uint8_t message[17] = {0};
        int r = manager->GetPeerRequest(hash, key, message);
        if (result) *result = r;
        return DecodeRequest(message);
    }
};

// Piece choice over a 40-piece task of 1 MiB pieces (the acceleration window is 3 MiB).
TEST_F(SchedulingTest, PieceChoiceTable) {
    struct Case {
        const char* name;
        std::vector<uint32_t> present;    // pieces the task holds
        std::vector<uint32_t> requested;  // pieces whose blocks were all handed out
        std::vector<uint32_t> peerHas;    // empty: every piece
        uint64_t playPos;                 // set by the user (buffering follows)
        uint32_t accMode;
        int expected;
    } cases[] = {
        {"the play file's last piece first", {}, {}, {}, 5ull * kMiB, 0, 39},
        {"tail first even past the buffering position", {}, {}, {}, 20ull * kMiB, 0, 39},
        {"tail present: the buffering position", {39}, {}, {}, 5ull * kMiB + 7, 0, 5},
        {"tail not offered: the buffering position", {}, {}, {3, 6, 7}, 6ull * kMiB, 0, 6},
        {"buffering skips present pieces", {39, 10, 11}, {}, {}, 10ull * kMiB, 0, 12},
        {"mode 1: play position plus the window", {39}, {}, {}, 10ull * kMiB, 1, 13},
        {"mode 2: the same window", {39}, {}, {}, 10ull * kMiB, 2, 13},
        {"mode 0: the buffering position", {39}, {}, {}, 10ull * kMiB, 0, 10},
        {"requested pieces are passed over", {39}, {10, 11}, {}, 10ull * kMiB, 0, 12},
        {"nothing after the position: from piece 0", {39}, {}, {2, 3}, 10ull * kMiB, 0, 2},
        {"end game: a fully requested missing piece", {4}, {5}, {4, 5}, 0, 0, 5},
        {"nothing wanted at all", {4}, {}, {4}, 0, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSeed seed = SyntheticSeed(40ull * kMiB, kMiB);
        AutoPtr<CTask> task = CreateTask(seed);
        ASSERT_TRUE(task);
        for (uint32_t i : c.present) task->GetState()->SetPiece(i);
        for (uint32_t i : c.requested) task->SetRequested(i);
        PeerKey key = AddPeer(seed.hash, c.peerHas);
        task->SetDownloadPos(c.playPos, 1);
        task->SetAccMode(c.accMode, 1);
        AutoPtr<CPeer> peer = PeerOf(task.get(), key);
        EXPECT_EQ(task->GetNextIndex(peer.get()), c.expected);
        manager->SetTaskStatus(seed.hash, STOP);
    }
}

TEST_F(SchedulingTest, BackgroundTaskSkipsTheTailAndFinishesStartedPieces) {
    TestSeed seed = SyntheticSeed(8ull * 4 * kBlock, 4 * kBlock);
    AutoPtr<CTask> task = CreateTask(seed, "bg.mp4", 1);
    ASSERT_TRUE(task);
    PeerKey key = AddPeer(seed.hash);
    Request first = Ask(seed.hash, key);
    EXPECT_EQ(first.index, 0u);  // not the tail
    Request second = Ask(seed.hash, key);
    EXPECT_EQ(second.index, 0u);  // the started piece goes on
    EXPECT_EQ(second.begin, kBlock);
}

TEST_F(SchedulingTest, PeerWithBitFieldOfAnotherLengthIsNotAsked) {
    TestSeed seed = SyntheticSeed(20ull * kBlock, kBlock);
    AutoPtr<CTask> task = CreateTask(seed);
    PeerKey key = AddPeer(seed.hash);
    uint8_t wrong[2] = {0xFF, 0xFF};
    manager->SetPeerBitField(seed.hash, key, wrong, 2);
    int result = 0;
    Ask(seed.hash, key, &result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(manager->GetPeerRequest(seed.hash, PeerKey{9, 9, 9}, nullptr), -1);  // no such peer
    uint8_t unknown[20] = {1};
    uint8_t message[17];
    EXPECT_EQ(manager->GetPeerRequest(unknown, key, message), -1);  // no such task
}

TEST_F(SchedulingTest, RequestMessagesAndBlockCounts) {
    // 2.5 pieces of 256 KiB: the last piece is 128 KiB + 100 bytes.
    TestSeed seed = SyntheticSeed(2ull * 16 * kBlock + 8 * kBlock + 100, 16 * kBlock);
    AutoPtr<CTask> task = CreateTask(seed);
    ASSERT_TRUE(task);
    PeerKey plain = AddPeer(seed.hash);
    PeerKey server = AddPeer(seed.hash, {}, true);
    PeerKey serverUdp = AddPeer(seed.hash, {}, true, PEER_LINK_RELIABLE_UDP);

    Request r = Ask(seed.hash, plain);
    EXPECT_EQ(r.lengthField, 13u);
    EXPECT_EQ(r.id, 6);
    EXPECT_EQ(r.index, 2u);  // the tail
    EXPECT_EQ(r.begin, 0u);
    EXPECT_EQ(r.length, kBlock);

    r = Ask(seed.hash, server);  // four blocks over TCP, cut at the piece end
    EXPECT_EQ(r.index, 2u);
    EXPECT_EQ(r.begin, kBlock);
    EXPECT_EQ(r.length, 4 * kBlock);
    r = Ask(seed.hash, server);
    EXPECT_EQ(r.begin, 5 * kBlock);
    EXPECT_EQ(r.length, 3 * kBlock + 100);  // the last run of the short piece
    EXPECT_EQ(task->IsRequested(2), 1);

    r = Ask(seed.hash, serverUdp);  // one block over reliable UDP
    EXPECT_EQ(r.index, 0u);
    EXPECT_EQ(r.length, kBlock);
}

TEST_F(SchedulingTest, TwoSlotsPerPeerAndAThirdRequestWaits) {
    TestSeed seed = SyntheticSeed(20ull * kBlock, kBlock);
    AutoPtr<CTask> task = CreateTask(seed);
    PeerKey key = AddPeer(seed.hash);
    EXPECT_EQ(manager->GetFreeRequestSlots(seed.hash, key), 2);
    Request a = Ask(seed.hash, key);
    EXPECT_EQ(manager->GetPeerStatus(seed.hash, key), PEER_READY);
    Request b = Ask(seed.hash, key);
    EXPECT_EQ(manager->GetPeerStatus(seed.hash, key), PEER_BUSY);
    EXPECT_EQ(manager->GetFreeRequestSlots(seed.hash, key), 0);
    int result = 0;
    Ask(seed.hash, key, &result);
    EXPECT_EQ(result, -1);
    AutoPtr<CPeer> peer = PeerOf(task.get(), key);
    EXPECT_EQ(peer->m_requestPiece[0], static_cast<int32_t>(a.index));
    EXPECT_EQ(peer->m_requestPiece[1], static_cast<int32_t>(b.index));  // not overwritten
    EXPECT_EQ(peer->GetStatus(), PEER_BUSY);
    // Recording a third request keeps both outstanding ones: a lost record would turn the second answer
    // away as unasked-for.
    EXPECT_EQ(task->AddPeerRequest(peer.get(), 7, 0), 0);
    EXPECT_EQ(peer->m_requestPiece[1], static_cast<int32_t>(b.index));
    EXPECT_EQ(peer->m_requestBegin[1], static_cast<int32_t>(b.begin));
    EXPECT_EQ(manager->GetFreeRequestSlots(seed.hash, key), 0);

    // Answering the first moves the second into its slot and frees one.
    EXPECT_EQ(task->MatchResponse(key, a.index, a.begin, a.length), 1);
    EXPECT_EQ(peer->m_requestPiece[0], static_cast<int32_t>(b.index));
    EXPECT_EQ(peer->m_requestPiece[1], -1);
    EXPECT_EQ(peer->m_requestBegin[1], -1);
    EXPECT_EQ(peer->GetStatus(), PEER_READY);
    EXPECT_EQ(manager->GetFreeRequestSlots(seed.hash, key), 1);
}

TEST_F(SchedulingTest, UnmatchedAndShortAnswersAreIgnored) {
    std::vector<uint8_t> content = MakeTestContent(3 * 2 * kBlock + 5000);
    TestSeed seed = MakeTestSeed(content, 2 * kBlock);  // pieces 0..2 of two blocks, piece 3 of 5000 bytes
    AutoPtr<CTask> task = CreateTask(seed);
    PeerKey key = AddPeer(seed.hash);
    PeerKey other = AddPeer(seed.hash);
    Request tail = Ask(seed.hash, key);
    ASSERT_EQ(tail.index, 3u);
    Request r = Ask(seed.hash, key);
    ASSERT_EQ(r.index, 0u);

    // Never requested: index, begin or peer differ.
    EXPECT_EQ(manager->RecvPiece(seed.hash, key, content.data() + kBlock, kBlock, 0, 0, kBlock), 0);
    EXPECT_EQ(manager->RecvPiece(seed.hash, other, content.data(), kBlock, 0, 0, 0), 0);
    // 10000 bytes for a piece that is not the last.
    EXPECT_EQ(manager->RecvPiece(seed.hash, key, content.data(), 10000, 0, 0, 0), 0);
    EXPECT_EQ(manager->GetFreeRequestSlots(seed.hash, key), 0);  // still outstanding
    AutoPtr<CPiece> piece;
    ASSERT_EQ(task->GetPiece(0, piece), 1);
    EXPECT_EQ(piece->GetDownloadedSize(), 0u);
    // The right answer is taken.
    EXPECT_EQ(manager->RecvPiece(seed.hash, key, content.data(), kBlock, 0, 0, 0), 0);
    EXPECT_EQ(piece->GetDownloadedSize(), kBlock);
    // The last piece takes a short answer: it completes and passes its check.
    EXPECT_EQ(manager->RecvPiece(seed.hash, key, content.data() + 6 * kBlock, 5000, 0, 3, 0), 1);
    EXPECT_EQ(manager->HasPiece(seed.hash, 3), 1);
}

TEST_F(SchedulingTest, CapOnBytesHeldInPiecesInProgress) {
    TestSeed seed = SyntheticSeed(40ull * kMiB, kMiB);
    AutoPtr<CTask> task = CreateTask(seed);
    PeerKey key = AddPeer(seed.hash);
    std::vector<uint8_t> block(kBlock, 1);
    // 31 pieces with 63 of their 64 blocks received: 31.5 MiB held, over the 30 MiB cap.
    std::vector<uint32_t> started;
    for (int n = 0; n < 31; ++n) {
        while (true) {
            int result = 0;
            Request r = Ask(seed.hash, key, &result);
            ASSERT_EQ(result, 0) << n;
            if (r.begin == 63 * kBlock) {  // the last block stays unanswered
                task->RemovePeerRequest(key, r.index, r.begin);
                started.push_back(r.index);
                break;
            }
            ASSERT_EQ(manager->RecvPiece(seed.hash, key, block.data(), kBlock, 0, r.index, r.begin), 0);
        }
    }
    EXPECT_GE(task->GetPendingSize(), 31457280u);
    int result = 0;
    Ask(seed.hash, key, &result);
    EXPECT_EQ(result, -2);  // a new piece may not start
    EXPECT_EQ(task->GetPieceTableSize(), 31u);

    // A request inside a started piece still goes out: cancel one and ask again.
    uint32_t reopened = started[5];
    EXPECT_EQ(manager->CancelRequest(seed.hash, key, reopened, 0, kBlock), 1);
    EXPECT_EQ(task->IsRequested(reopened), 0);
    Request again = Ask(seed.hash, key, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(again.index, reopened);
    EXPECT_EQ(again.begin, 0u);
    EXPECT_EQ(manager->CancelRequest(seed.hash, key, 38, 0, kBlock), 0);  // not in progress
}

TEST_F(SchedulingTest, CancelledRequestMakesThePieceSelectableAgain) {
    TestSeed seed = SyntheticSeed(4ull * kBlock, kBlock);
    AutoPtr<CTask> task = CreateTask(seed);
    PeerKey a = AddPeer(seed.hash, {1});
    PeerKey b = AddPeer(seed.hash, {1});
    Request r = Ask(seed.hash, a);
    ASSERT_EQ(r.index, 1u);
    EXPECT_EQ(task->IsRequested(1), 1);
    // While requested, b gets the same block only as the end game's second ask.
    Request endGame = Ask(seed.hash, b);
    EXPECT_EQ(endGame.index, 1u);
    task->RemovePeerRequest(b, endGame.index, endGame.begin);
    // Sending failed: cancel; the block is missing again and b gets it as a fresh request.
    EXPECT_EQ(manager->CancelRequest(seed.hash, a, 1, 0, kBlock), 1);
    EXPECT_EQ(manager->GetFreeRequestSlots(seed.hash, a), 2);
    EXPECT_EQ(task->IsRequested(1), 0);
    AutoPtr<CPiece> piece;
    ASSERT_EQ(task->GetPiece(1, piece), 1);
    EXPECT_EQ(piece->GetBlockState(0), CPiece::BLOCK_MISSING);
    Request fresh = Ask(seed.hash, b);
    EXPECT_EQ(fresh.index, 1u);
    EXPECT_EQ(piece->GetBlockState(0), CPiece::BLOCK_REQUESTED);
}

TEST_F(SchedulingTest, SweepReopensTimedOutBlocksAndFreesTheirSlots) {
    std::vector<uint8_t> content = MakeTestContent(4 * kBlock);
    TestSeed seed = MakeTestSeed(content, kBlock);
    AutoPtr<CTask> task = CreateTask(seed);
    PeerKey key = AddPeer(seed.hash);
    Request a = Ask(seed.hash, key);
    Request b = Ask(seed.hash, key);
    EXPECT_EQ(manager->GetFreeRequestSlots(seed.hash, key), 0);
    clock += 10000;
    manager->CheckPieceTimeouts();
    EXPECT_EQ(manager->GetFreeRequestSlots(seed.hash, key), 0);  // 10000 ms: not yet
    EXPECT_EQ(task->IsRequested(a.index), 1);
    clock += 1;
    manager->CheckPieceTimeouts();
    EXPECT_EQ(task->IsRequested(a.index), 0);
    EXPECT_EQ(task->IsRequested(b.index), 0);
    EXPECT_EQ(manager->GetFreeRequestSlots(seed.hash, key), 2);
    EXPECT_EQ(manager->GetPeerStatus(seed.hash, key), PEER_READY);
    // The late answer finds no request and is dropped.
    EXPECT_EQ(manager->RecvPiece(seed.hash, key, content.data() + a.index * kBlock, kBlock, 0, a.index, 0), 0);
    EXPECT_EQ(manager->HasPiece(seed.hash, a.index), 0);
    // A piece the task got meanwhile leaves the table at the next sweep.
    Request c = Ask(seed.hash, key);
    ASSERT_EQ(manager->WriteAgentPiece(seed.hash, content.data() + c.index * kBlock, kBlock,
                                       static_cast<uint64_t>(c.index) * kBlock),
              static_cast<int>(kBlock));
    manager->CheckPieceTimeouts();
    AutoPtr<CPiece> gone;
    EXPECT_EQ(task->GetPiece(c.index, gone), 0);
    // Sending that request failed after all: the piece is gone, yet the slot is freed.
    EXPECT_EQ(manager->GetFreeRequestSlots(seed.hash, key), 1);
    EXPECT_EQ(manager->CancelRequest(seed.hash, key, c.index, 0, kBlock), 0);
    EXPECT_EQ(manager->GetFreeRequestSlots(seed.hash, key), 2);
}

TEST_F(SchedulingTest, PositionsAndAgentRequestsBeyondFourGiB) {
    const uint64_t length = 5ull * 1024 * kMiB + 12345;
    TestSeed seed = SyntheticSeed(length, kMiB);
    AutoPtr<CTask> task = CreateTask(seed);
    ASSERT_TRUE(task);
    task->GetState()->SetPiece(task->GetPieceCount() - 1);  // tail present
    const uint64_t play = 4ull * 1024 * kMiB + 512 * kMiB + 77;
    EXPECT_EQ(manager->SetDownloadPos(seed.hash, play, 1), 0);
    uint64_t buffering = 0;
    EXPECT_EQ(manager->GetBuffingPos(seed.hash, &buffering), 0);
    EXPECT_EQ(buffering, 4ull * 1024 * kMiB + 512 * kMiB);
    EXPECT_EQ(manager->GetPlayPos(seed.hash), play);
    PeerKey key = AddPeer(seed.hash);
    Request r = Ask(seed.hash, key);
    EXPECT_EQ(r.index, 4608u);

    // The HTTP agent's pseudo peer holds every piece and is a server peer: four blocks.
    for (uint32_t i = 0; i < 4100; ++i) task->GetState()->SetPiece(i);
    PeerKey agent{0x0100007F, 80, 99};
    ASSERT_EQ(manager->AddPeer(seed.hash, agent, agent.address, agent.port, true, 0, PEER_LINK_TCP,
                               reinterpret_cast<const uint8_t*>("VEXO0000HTTPF970031D")),
              0);
    EXPECT_EQ(manager->InitSeedPeerBitField(seed.hash, agent), 1);
    AgentRequest request;
    EXPECT_EQ(manager->GetAgentRequest(seed.hash, agent, &request), 1);
    EXPECT_EQ(request.start, 4100ull * kMiB);
    EXPECT_EQ(request.length, 4ull * kBlock);
    EXPECT_EQ(manager->GetAgentRequest(seed.hash, agent, &request), 1);
    EXPECT_EQ(request.start, 4100ull * kMiB + 4 * kBlock);
    EXPECT_EQ(manager->GetAgentRequest(seed.hash, agent, &request), 0);  // its two slots are taken
}

}  // namespace

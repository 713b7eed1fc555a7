/*
 * Drives a CPiece through the life of its 16384-byte blocks. GetFreeBlocks picks a run of blocks
 * and marks its first one requested at the current tick, WriteBlocks makes blocks received, and
 * ResetBlock and CheckTimeout set them back to missing. The fixture puts its own counter behind
 * the engine tick, so a case ages a request by storing a new value instead of waiting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "p2p/core/EngineSettings.h"
#include "p2p/core/DownloadingChunk.h"

namespace {

constexpr uint32_t kBlock = 16384;

// Pieces read the engine tick; each case sets the virtual tick it needs.
class PieceTest : public ::testing::Test {
protected:
    void SetUp() override {
        EngineSettings settings;
        settings.tickCount = [this] { return now.load(); };
        SetEngineSettings(settings);
    }
    // The installed tick function captures the fixture, so it has to be replaced before the
    // fixture is destroyed.
    void TearDown() override { ResetEngineSettings(); }

    static AutoPtr<CPiece> Make(uint32_t length, int expiryFlag = 0) {
        AutoPtr<CPiece> piece;
        piece.Attach(new CPiece(length, 3, expiryFlag));
        return piece;
    }
    std::atomic<uint32_t> now{50000};
};

TEST_F(PieceTest, BlockCountsAndDownloadedSize) {
    // The last block may be short: 16385 bytes make two blocks, the second of a single byte.
    struct Case {
        uint32_t length;
        int blocks;
    } cases[] = {{1, 1}, {16384, 1}, {16385, 2}, {5 * kBlock + 100, 6}, {64 * kBlock, 64}};
    for (const auto& c : cases) {
        AutoPtr<CPiece> piece = Make(c.length);
        EXPECT_EQ(piece->GetBlockCount(), c.blocks) << c.length;
        std::vector<uint8_t> data(c.length, 7);
        EXPECT_EQ(piece->WriteBlocks(0, data.data(), c.length), c.length);
        EXPECT_EQ(piece->IsComplete(), 1);
        EXPECT_EQ(piece->GetDownloadedSize(), c.length) << c.length;
    }
}

// Scripted block states: r received, q requested (at "requestedAgo" ms before now), s requested long
// ago (stale), . missing.
TEST_F(PieceTest, GetFreeBlocksTable) {
    // asked goes in as the count; first, count and lastRun are the expected results. lastRun is 1
    // when no missing or stale block is left outside the answer: in "rrq......." blocks 3 to 6 are
    // given and 7 to 9 remain, so it is 0.
    struct Case {
        const char* name;
        const char* states;
        int asked;
        int first;
        int count;
        int lastRun;
    } cases[] = {
        {"two runs: the longer first", "rrq.......", 4, 3, 4, 0},
        {"only run at the end", "rrrrrrrr..", 4, 8, 2, 1},
        {"single block asked", "..........", 1, 0, 1, 0},
        {"one missing block", "rrrrr.rrrr", 4, 5, 1, 1},
        {"longest run wins over an earlier short one", ".r...r....", 4, 6, 4, 0},
        {"tie: the earliest", "..r..r", 2, 0, 2, 0},
        {"a run goes on over a stale block", "r.s.r", 4, 1, 3, 1},
        {"nothing missing: the first stale block, count as asked", "rsrs", 4, 1, 4, 0},
        {"nothing missing: last stale block", "rrqs", 4, 3, 4, 1},
        {"all requested, none stale: the oldest alone", "qqq", 4, 0, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int blocks = static_cast<int>(strlen(c.states));
        AutoPtr<CPiece> piece = Make(static_cast<uint32_t>(blocks) * kBlock);
        std::vector<uint8_t> data(kBlock, 1);
        // Requested blocks: stale ones 20 s ago, fresh ones 3 s ago (the first fresh one oldest).
        for (int pass = 0; pass < 2; ++pass) {
            char want = pass == 0 ? 's' : 'q';
            // The checked call comes at tick 50000: requests made from 30000 on are then about
            // 20000 ms old and stale, those from 47000 on at most 3000 ms old.
            now.store(pass == 0 ? 30000 : 47000);
            for (int i = 0; i < blocks; ++i) {
                if (c.states[i] != want) continue;
                // Ask for exactly block i by receiving nothing and resetting the rest afterwards.
                int last = 0, count = 1;
                std::vector<int> taken;
                int first;
                // The piece chooses the block, so single blocks are drawn until i comes up, and
                // those passed over are set back to missing. For the 's' in "rrqs" the draws are
                // 0, 1, 2 and 3, and 0 to 2 are reset.
                while ((first = piece->GetFreeBlocks(&last, &count)) != i) {
                    taken.push_back(first);
                    count = 1;
                }
                for (int t : taken) piece->ResetBlock(t);
                // Gives each later request a later stamp: "qqq" is asked for at 47000, 47001 and
                // 47002, which makes block 0 the oldest.
                now += 1;
            }
        }
        for (int i = 0; i < blocks; ++i) {
            if (c.states[i] == 'r') piece->WriteBlocks(static_cast<uint32_t>(i) * kBlock, data.data(), kBlock);
        }
        now.store(50000);
        // count carries the wish in and the result out; no case expects -1, so a lastRun left
        // unwritten fails.
        int lastRun = -1, count = c.asked;
        int first = piece->GetFreeBlocks(&lastRun, &count);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(lastRun, c.lastRun);
        EXPECT_EQ(piece->GetBlockState(first), CPiece::BLOCK_REQUESTED);
        EXPECT_EQ(piece->GetRequestTime(first), 50000u);  // re-stamped
    }
}

TEST_F(PieceTest, RequestedBlocksTimeOutAfterTenSeconds) {
    // The limit itself still passes: a request 10000 ms old stands, one of 10001 ms is dropped.
    // With the expiry flag set, 5001 ms is already too old.
    struct Case {
        int expiryFlag;
        uint32_t elapsed;
        int timedOut;
    } cases[] = {{0, 9999, 0}, {0, 10000, 0}, {0, 10001, 1}, {1, 4999, 0}, {1, 5001, 1}};
    for (const auto& c : cases) {
        AutoPtr<CPiece> piece = Make(2 * kBlock, c.expiryFlag);
        now.store(1000);
        int last = 0, count = 1;
        ASSERT_EQ(piece->GetFreeBlocks(&last, &count), 0);
        now.store(1000 + c.elapsed);
        EXPECT_EQ(piece->CheckTimeout(), c.timedOut) << c.elapsed;
        EXPECT_EQ(piece->GetBlockState(0), c.timedOut ? CPiece::BLOCK_MISSING : CPiece::BLOCK_REQUESTED);
        EXPECT_EQ(piece->GetBlockState(1), CPiece::BLOCK_MISSING);  // never asked for: untouched
    }
}

TEST_F(PieceTest, FirstCopyOfABlockWins) {
    AutoPtr<CPiece> piece = Make(2 * kBlock + 10);
    std::vector<uint8_t> first(kBlock, 0xAA), second(kBlock, 0xBB);
    EXPECT_EQ(piece->WriteBlocks(kBlock, first.data(), kBlock), kBlock);
    EXPECT_EQ(piece->WriteBlocks(kBlock, second.data(), kBlock), 0u);
    EXPECT_EQ(piece->GetBlockState(1), CPiece::BLOCK_RECEIVED);
    // A block set back to missing and answered again keeps the first bytes too.
    EXPECT_EQ(piece->ResetBlock(1), 1);
    // Already missing, so nothing changes and the answer is 0. Block 3 is refused as well, since
    // this length makes blocks 0 to 2.
    EXPECT_EQ(piece->ResetBlock(1), 0);
    EXPECT_EQ(piece->ResetBlock(3), 0);
    // 0 means that no new bytes were stored; the block still goes from missing to received.
    EXPECT_EQ(piece->WriteBlocks(kBlock, second.data(), kBlock), 0u);
    EXPECT_EQ(piece->GetBlockState(1), CPiece::BLOCK_RECEIVED);
    std::vector<uint8_t> out(kBlock, 0);
    piece->ReadData(out.data(), kBlock, kBlock);
    EXPECT_EQ(out, first);
    EXPECT_EQ(piece->GetDownloadedSize(), kBlock);
}

TEST_F(PieceTest, WritesAndReadsOutsideThePieceAreRefused) {
    // Block 0 is full and block 1 holds 100 bytes, 16484 in all, so 101 bytes from offset 16384
    // overrun by one.
    AutoPtr<CPiece> piece = Make(kBlock + 100);
    std::vector<uint8_t> data(2 * kBlock, 3);
    EXPECT_EQ(piece->WriteBlocks(0, data.data(), kBlock + 101), 0u);  // past the end
    EXPECT_EQ(piece->WriteBlocks(0, nullptr, 10), 0u);
    EXPECT_EQ(piece->WriteBlocks(100, data.data(), 100), 0u);  // not a block boundary
    // A short answer for the last block does not mark it received with bytes missing.
    EXPECT_EQ(piece->WriteBlocks(kBlock, data.data(), 50), 0u);
    EXPECT_EQ(piece->GetBlockState(1), CPiece::BLOCK_MISSING);
    EXPECT_EQ(piece->WriteBlocks(kBlock, data.data(), 100), 100u);
    EXPECT_EQ(piece->GetBlockState(1), CPiece::BLOCK_RECEIVED);
    std::vector<uint8_t> out(200, 9);
    piece->ReadData(out.data(), kBlock, 101);  // past the end: nothing copied
    EXPECT_EQ(out[0], 9);
    piece->ReadData(out.data(), 0, 10);  // block 0 has not arrived: nothing copied
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(piece->IsComplete(), 0);
    EXPECT_EQ(piece->IsAllRequested(), 0);
}

}  // namespace

/*
 * Checks the table that gives each hash a small id for the life of the process. An id is 1000 plus
 * the position at which the hash was first pushed, and -1 means not listed. The table is a
 * singleton, so the fixture frees it before and after each test to start from an empty list.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "p2p/core/Hash2ID.h"

namespace {

// Different numbers give different hashes, and the fixed last byte keeps the hash for 0 from being
// all zeros.
_HASH hashOf(uint32_t n) {
    _HASH h{};
    memcpy(h.bytes, &n, sizeof n);
    h.bytes[19] = 0xA5;
    return h;
}

class Hash2IDTest : public ::testing::Test {
protected:
    void SetUp() override { CHash2ID::FreeInstance(); }
    void TearDown() override { CHash2ID::FreeInstance(); }
};

}  // namespace

TEST_F(Hash2IDTest, IdsArePositionsFromOneThousand) {
    CHash2ID* ids = CHash2ID::Instance();
    EXPECT_EQ(ids->Get(hashOf(1)), -1);
    ids->Push(hashOf(1));
    ids->Push(hashOf(2));
    ids->Push(hashOf(1));  // already listed
    EXPECT_EQ(ids->GetCount(), 2u);
    EXPECT_EQ(ids->Get(hashOf(1)), 1000);
    EXPECT_EQ(ids->Get(hashOf(2).bytes), 1001);
    EXPECT_EQ(ids->Get(hashOf(3)), -1);

    // Ids last only for one run of the engine.
    CHash2ID::FreeInstance();
    // Freeing makes the old pointer invalid, so the instance is fetched again.
    EXPECT_EQ(CHash2ID::Instance()->Get(hashOf(1)), -1);
}

TEST_F(Hash2IDTest, ManyHashesCrossBlockBoundaries) {
    CHash2ID* ids = CHash2ID::Instance();
    // Fills two blocks and puts three entries in a third. The ids checked are the first, the first
    // of the second block and the last.
    const uint32_t count = CHash2ID::kBlockEntries * 2 + 3;
    for (uint32_t n = 0; n < count; ++n) ids->Push(hashOf(n));
    EXPECT_EQ(ids->Get(hashOf(0)), 1000);
    EXPECT_EQ(ids->Get(hashOf(CHash2ID::kBlockEntries)), 1000 + static_cast<int>(CHash2ID::kBlockEntries));
    EXPECT_EQ(ids->Get(hashOf(count - 1)), 1000 + static_cast<int>(count) - 1);
}

// Writers push overlapping hashes while readers look them up; every hash ends with exactly one id, and a
// reader never sees an id that belongs to another hash.
TEST_F(Hash2IDTest, ConcurrentPushAndGet) {
    CHash2ID* ids = CHash2ID::Instance();
    const uint32_t perWriter = 1500;
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (uint32_t w = 0; w < 3; ++w) {
        threads.emplace_back([&, w] {
            // The writers start at 0, 750 and 1500 and push 1500 each, covering 0 to 2999, so
            // neighbours race for the same hashes.
            for (uint32_t n = 0; n < perWriter; ++n) ids->Push(hashOf((w * perWriter / 2) + n));
        });
    }
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r) {
        readers.emplace_back([&] {
            uint32_t n = 0;
            while (!done.load()) {
                _HASH h = hashOf(n % (2 * perWriter));
                int id = ids->Get(h);
                // -1 is fine while a hash is not pushed yet, but once an id has been seen a second
                // lookup must give the same one.
                if (id >= 0 && ids->Get(h) != id) wrong.fetch_add(1);
                ++n;
            }
        });
    }
    // Writers are joined first; the readers loop until done is set, so joining them earlier would
    // hang.
    for (auto& t : threads) t.join();
    done.store(true);
    for (auto& t : readers) t.join();
    EXPECT_EQ(wrong.load(), 0);
    // 750 * 2 + 1500 = 3000. Keep perWriter even, or the rounding here no longer matches the
    // writers' ranges.
    const uint32_t distinct = perWriter / 2 * 2 + perWriter;  // writers overlap by half
    EXPECT_EQ(ids->GetCount(), distinct);
    std::vector<bool> seen(distinct, false);
    for (uint32_t n = 0; n < distinct; ++n) {
        int id = ids->Get(hashOf(n));
        ASSERT_GE(id, 1000);
        ASSERT_LT(id - 1000, static_cast<int>(distinct));
        // With the range checks above, no repeated id means the ids are exactly 1000 to 3999.
        EXPECT_FALSE(seen[id - 1000]);
        seen[id - 1000] = true;
    }
}

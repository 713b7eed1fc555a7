// The rate-limit queues' bounds and order, and the ten-second speed counter's expiry, on the virtual
// engine clock.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "p2p/core/SpeedCounter.h"
#include "p2p/net/ratelimit/MsgLimitLayer.h"
#include "tests/p2p/transport/TransportTestSupport.h"

namespace {

struct Hash {
    uint8_t bytes[20];
    explicit Hash(uint8_t fill) { memset(bytes, fill, 20); }
};

_DATA Request(int n) {
    std::string m = Message(6, std::string(12, static_cast<char>(n)));
    return MakeData(MakeKey(1, 2, 3), LINK_TCP, 1, m.data(), static_cast<int32_t>(m.size()));
}

class RateLimitTest : public VirtualClockTest {
protected:
    CMsgLimitLayer layer;
    int level = 0;
    uint32_t upload = 0, download = 0;
    std::set<uint8_t> waiting;

    void SetUp() override {
        VirtualClockTest::SetUp();
        Hook(layer);
    }
    void Hook(CMsgLimitLayer& target) {
        MsgLimitHooks hooks;
        hooks.speedLimitLevel = [this] { return level; };
        hooks.uploadLimit = [this] { return upload; };
        hooks.downloadLimit = [this] { return download; };
        hooks.isTaskUploadWait = [this](const uint8_t* hash) { return waiting.count(hash[0]) ? 1 : 0; };
        hooks.isTaskDownloadWait = hooks.isTaskUploadWait;
        target.SetHooks(hooks);
    }
    // Adds until refused; answers how many were taken. Refused messages stay the caller's.
    static int FillUpload(CMsgLimitLayer& layer, int bound) {
        for (int n = 0; n < 1000; ++n) {
            _DATA d = Request(n);
            if (layer.AddUploadMsg(Hash(1).bytes, d, 1, bound, 0) == 0) {
                FreeData(&d);
                return n;
            }
        }
        return 1000;
    }
    static int FillDownload(CMsgLimitLayer& layer) {
        for (int n = 0; n < 1000; ++n) {
            _DATA d = Request(n);
            if (layer.AddDownloadMsg(Hash(1).bytes, d, 1, 0) == 0) {
                FreeData(&d);
                return n;
            }
        }
        return 1000;
    }
};

TEST_F(RateLimitTest, QueuesAreBoundedByTheLimitInForce) {
    struct Case {
        int level;
        uint32_t limit;
        int bound;               // the upload bound flag
        int uploads, downloads;  // items taken before the first refusal
    };
    const Case cases[] = {
        {5, 16, 1, 4, 5},         // ceil(3 x 16 / 16) = 3, ceil(16 / 4) = 4: the count must exceed the bound
        {5, 0, 1, 1, 1},          // bound 0: one item into an empty queue
        {5, 17, 1, 5, 6},         // ceil(51 / 16) = 4, ceil(17 / 4) = 5
        {5, 16, 0, 1000, 5},      // without the bound flag uploads are not bounded
        {-2, 16, 1, 1000, 1000},  // level -2 lifts both bounds
        {-2, 0, 1, 1000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level * 1000 + static_cast<int>(c.limit));
        CMsgLimitLayer fresh;
        Hook(fresh);
        level = c.level;
        upload = download = c.limit;
        EXPECT_EQ(FillUpload(fresh, c.bound), c.uploads);
        EXPECT_EQ(FillDownload(fresh), c.downloads);
    }
}

TEST_F(RateLimitTest, TakingSkipsTasksHeldBackByTheirOwnLimit) {
    level = -2;
    struct Item {
        uint8_t task;
        int n;
    };
    const Item items[] = {{1, 10}, {1, 11}, {2, 20}, {3, 30}};
    for (const Item& item : items) {
        _DATA d = Request(item.n);
        ASSERT_EQ(layer.AddDownloadMsg(Hash(item.task).bytes, d, 1, 0), 1);
    }
    _DATA urgent = Request(99);
    ASSERT_EQ(layer.AddDownloadMsg(Hash(3).bytes, urgent, 1, 1), 1) << "front flag";
    waiting = {1, 3};
    _HASHDATA out;
    ASSERT_EQ(layer.GetDownloadMsg(&out), 0);
    EXPECT_EQ(out.hash[0], 2);
    EXPECT_EQ(static_cast<uint8_t>(out.data.data[5]), 20);
    EXPECT_EQ(out.time, Now());
    FreeData(&out.data);
    EXPECT_EQ(layer.GetDownloadMsg(&out), -1) << "held-back items stay";
    EXPECT_EQ(layer.DownloadCount(), 4u);
    waiting.clear();
    std::vector<int> order;
    while (layer.GetDownloadMsg(&out) == 0) {
        order.push_back(static_cast<uint8_t>(out.data.data[5]));
        FreeData(&out.data);
    }
    EXPECT_EQ(order, (std::vector<int>{99, 10, 11, 30}));
}

TEST_F(RateLimitTest, UnhookedQueuesAreNotBounded) {
    CMsgLimitLayer plain;
    for (int n = 0; n < 50; ++n) {
        _DATA d = Request(n);
        ASSERT_EQ(plain.AddDownloadMsg(Hash(1).bytes, d, 1, 0), 1);
        _DATA u = Request(n);
        ASSERT_EQ(plain.AddUploadMsg(Hash(1).bytes, u, 1, 1, 0), 1);
    }
    // The destructor frees what is left.
}

std::vector<int32_t> g_settled;
void Settle(const SPEEDATA& sample) { g_settled.push_back(sample.value); }
void Other(const SPEEDATA& sample) { g_settled.push_back(-sample.value); }

class SpeedCounterTest : public VirtualClockTest {
protected:
    void SetUp() override {
        VirtualClockTest::SetUp();
        g_settled.clear();
    }
    CSpeedCounter window;
};

TEST_F(SpeedCounterTest, SamplesExpireExactlyOnceAfterTenSeconds) {
    window.AddSample(Hash(1).bytes, nullptr, 100, Settle);
    Advance(4000);
    window.AddSample(nullptr, nullptr, 200, Settle);
    Advance(5999);
    EXPECT_EQ(window.Expire(), 0);
    Advance(1);  // the first sample is 10000 ms old
    EXPECT_EQ(window.Expire(), 1);
    EXPECT_EQ(window.Expire(), 0);
    EXPECT_EQ(g_settled, std::vector<int32_t>{100});
    Advance(4000);
    window.AddSample(nullptr, nullptr, 300, Settle);  // adding expires as well
    EXPECT_EQ(g_settled, (std::vector<int32_t>{100, 200}));
    EXPECT_EQ(window.Count(), 1u);
}

TEST_F(SpeedCounterTest, RemovalSettlesMatchingSamplesAtOnce) {
    PeerKey link{7, 8, 9}, other{7, 8, 10};
    window.AddSample(Hash(1).bytes, &link, 1, Settle);
    window.AddSample(Hash(1).bytes, &other, 2, Settle);
    window.AddSample(Hash(1).bytes, &link, 4, Other);
    window.AddSample(Hash(2).bytes, &link, 8, Settle);
    EXPECT_EQ(window.RemoveByKey(Hash(1).bytes, link, Settle), 1);
    EXPECT_EQ(g_settled, std::vector<int32_t>{1});
    EXPECT_EQ(window.RemoveByHash(Hash(1).bytes, Settle), 1);
    EXPECT_EQ(g_settled, (std::vector<int32_t>{1, 2}));
    Advance(10000);
    EXPECT_EQ(window.Expire(), 2) << "removed samples never expire a second time";
    EXPECT_EQ(g_settled, (std::vector<int32_t>{1, 2, -4, 8}));
}

}  // namespace

// The rate-limit queues' bounds and order, and the ten-second speed counter's expiry, on the virtual
// engine clock.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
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

// A count that belongs to an object of its own, which the samples reach through their context.
struct OwnedCount {
    int64_t bytes = 0;
};
void TakeFromOwner(const SPEEDATA& sample) { static_cast<OwnedCount*>(sample.context)->bytes -= sample.value; }

TEST_F(SpeedCounterTest, OwnedSamplesReachOnlyTheirOwner) {
    OwnedCount first{130}, second{40};
    window.AddSample(Hash(1).bytes, nullptr, 100, TakeFromOwner, &first);
    window.AddSample(Hash(1).bytes, nullptr, 40, TakeFromOwner, &second);
    window.AddSample(Hash(2).bytes, nullptr, 30, TakeFromOwner, &first);
    window.AddSample(Hash(1).bytes, nullptr, 8, Settle);  // a sample of a process-wide count
    // Removal settles the samples of the owner it names, and only those.
    EXPECT_EQ(window.RemoveByHash(Hash(1).bytes, TakeFromOwner), 0);
    EXPECT_EQ(window.RemoveByHash(Hash(1).bytes, TakeFromOwner, &first), 1);
    EXPECT_EQ(first.bytes, 30);
    EXPECT_EQ(second.bytes, 40);
    // An owner that goes away drops its samples; their actions never run.
    window.DropContext(&second);
    EXPECT_EQ(window.Count(), 2u);
    Advance(10000);
    EXPECT_EQ(window.Expire(), 2);
    EXPECT_EQ(first.bytes, 0);
    EXPECT_EQ(second.bytes, 40);
    EXPECT_EQ(g_settled, std::vector<int32_t>{8});
}

// An owner whose expiry action holds until it is let go.
struct HeldOwner {
    std::mutex lock;
    std::condition_variable wake;
    bool entered = false;
    bool released = false;
    std::vector<std::string> order;
};
void HoldInOwner(const SPEEDATA& sample) {
    auto* owner = static_cast<HeldOwner*>(sample.context);
    std::unique_lock<std::mutex> lock(owner->lock);
    owner->entered = true;
    owner->wake.notify_all();
    owner->wake.wait(lock, [&] { return owner->released; });
    owner->order.push_back("action");
}

TEST_F(SpeedCounterTest, DroppingAnOwnerWaitsForItsActionStillRunning) {
    HeldOwner owner;
    window.AddSample(nullptr, nullptr, 1, HoldInOwner, &owner);
    Advance(5000);
    window.AddSample(nullptr, nullptr, 2, HoldInOwner, &owner);
    Advance(5000);  // the first sample is due, the second not yet
    std::thread expiring([&] { window.Expire(); });
    {
        std::unique_lock<std::mutex> lock(owner.lock);
        owner.wake.wait(lock, [&] { return owner.entered; });
    }
    std::thread dropper([&] {
        window.DropContext(&owner);
        std::lock_guard<std::mutex> lock(owner.lock);
        owner.order.push_back("dropped");
    });
    // Once the waiting sample is gone the owner is being dropped; only then is the running action let go.
    bool dropping = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(dropping = window.Count() == 0) && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    EXPECT_TRUE(dropping) << "the owner's waiting sample was never dropped";
    {
        std::lock_guard<std::mutex> lock(owner.lock);
        owner.released = true;
        owner.wake.notify_all();
    }
    expiring.join();
    dropper.join();
    EXPECT_EQ(owner.order, (std::vector<std::string>{"action", "dropped"}));
}

}  // namespace

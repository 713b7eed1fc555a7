// The buffering watcher driven poll by poll, on a virtual time of day and a seeded random source.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "playercore/Core/BufferingManager.h"
#include "playercore/Core/PlayerInterfaces.h"

namespace {

using namespace ios_vexo_player;

class FakeProbe : public IBufferingProbe {
public:
    int IsActive() override { return active; }
    int NeedBuffering() override { return need; }
    int active = 1;
    int need = 1;
};

// The owner: records the buffering notifications and the client events with their values.
class Recorder : public IDependency {
public:
    struct Call {
        int event;
        double value;
    };

    int Notify(void*, unsigned type, unsigned long a, unsigned long b, void*) override {
        if (type == NOTIFY_BUFFERING) notifications.push_back({static_cast<int>(a), static_cast<int>(b)});
        return 0;
    }
    CallbackData GetCallbackData(int eventId) override {
        return CallbackData{eventId, &Recorder::OnEvent, &slots[eventId], 77};
    }

    std::vector<Call> calls;
    std::vector<std::pair<int, int>> notifications;
    int32_t speed = 50;

    int Count(int event) const {
        int n = 0;
        for (const Call& call : calls) n += call.event == event;
        return n;
    }

private:
    struct Slot {
        Recorder* recorder;
        int event;
    };
    static void OnEvent(void* userData, intptr_t data) {
        auto* slot = static_cast<Slot*>(userData);
        Recorder* recorder = slot->recorder;
        double value = static_cast<double>(data);
        if (slot->event == PLAYER_EVENT_BUFFERING_PROGRESS) value = *reinterpret_cast<const double*>(data);
        if (slot->event == PLAYER_EVENT_DOWNLOAD_SPEED) *reinterpret_cast<int32_t*>(data) = recorder->speed;
        recorder->calls.push_back({slot->event, value});
    }

public:
    Slot slots[20] = {{this, 0},  {this, 1},  {this, 2},  {this, 3},  {this, 4},  {this, 5},  {this, 6},
                      {this, 7},  {this, 8},  {this, 9},  {this, 10}, {this, 11}, {this, 12}, {this, 13},
                      {this, 14}, {this, 15}, {this, 16}, {this, 17}, {this, 18}, {this, 19}};
};

class BufferingManagerTest : public ::testing::Test {
protected:
    void Make(CBufferingManager::RandomSource random) {
        manager = std::make_unique<CBufferingManager>(&owner, std::move(random), [this] { return now; });
        manager->Reset();
    }
    void Advance(long long microseconds) { now += microseconds; }

    Recorder owner;
    long long now = 1000000000;
    std::unique_ptr<CBufferingManager> manager;
};

TEST_F(BufferingManagerTest, StartsAtOnceWithoutProbesAndTheSecondPollIsSilent) {
    Make([] { return 7; });
    EXPECT_EQ(manager->Poll(), 0);
    EXPECT_TRUE(manager->IsBuffering());
    EXPECT_EQ(owner.notifications, (std::vector<std::pair<int, int>>{{1, 0}}));
    ASSERT_EQ(owner.calls.size(), 1u);
    EXPECT_EQ(owner.calls[0].event, PLAYER_EVENT_WAIT_NETWORK_DATA);
    EXPECT_EQ(owner.calls[0].value, 77);  // the registration's reserved value
    Advance(999999);
    EXPECT_EQ(manager->Poll(), CBufferingManager::kProgressPeriod);
    EXPECT_EQ(owner.calls.size(), 1u);
    // Without probes it never ends. Polled every half second, it reports once a second: a poll less than a
    // second after the last report is silent.
    for (int i = 0; i < 10; ++i) {
        Advance(500000);
        manager->Poll();
    }
    EXPECT_EQ(owner.Count(PLAYER_EVENT_BUFFERING_PROGRESS), 5);
    EXPECT_EQ(owner.Count(PLAYER_EVENT_DOWNLOAD_SPEED), 5);
    EXPECT_TRUE(manager->IsBuffering());
    EXPECT_EQ(owner.Count(PLAYER_EVENT_RESUME_FROM_WAIT), 0);
}

TEST_F(BufferingManagerTest, SharesFollowTheRandomDrawsTheSpeedAndTheBytes) {
    // r = 7 throughout: share A target 0.32, B 0.17, C 0.97 - 0.49 = 0.48; at speed 50 A and C grow by
    // 7 mod 3 = 1 and 7 mod 2 = 1 hundredth per second, B follows the bytes received.
    Make([] { return 7; });
    FakeProbe probe;
    manager->AddProbe(&probe);
    manager->Poll();
    struct Step {
        int32_t speed;
        int bytes;
        double progress;
    } steps[] = {
        {50, 163840, 0.01 + 0.085 + 0.01},
        {50, 0, 0.02 + 0.085 + 0.02},
        {0, 0, 0.02 + 0.085 + 0.02},  // no speed: the last value again
        {50, 400000, 0.03 + 0.17 + 0.03},  // B reaches its target and stays there
        {50, 0, 0.04 + 0.17 + 0.04},
    };
    for (const Step& step : steps) {
        owner.speed = step.speed;
        manager->AddReceivedBytes(step.bytes);
        owner.calls.clear();
        Advance(1000000);
        EXPECT_EQ(manager->Poll(), CBufferingManager::kProgressPeriod);
        ASSERT_EQ(owner.calls.size(), 2u);
        EXPECT_EQ(owner.calls[0].event, PLAYER_EVENT_DOWNLOAD_SPEED);
        EXPECT_EQ(owner.calls[1].event, PLAYER_EVENT_BUFFERING_PROGRESS);
        EXPECT_NEAR(owner.calls[1].value, step.progress, 1e-9);
    }
    // Enough data: exactly 1.0, then the resume, then the clock is released.
    probe.need = 0;
    owner.calls.clear();
    owner.notifications.clear();
    Advance(1000000);
    EXPECT_EQ(manager->Poll(), CBufferingManager::kWatchPeriod);
    ASSERT_EQ(owner.calls.size(), 4u);
    EXPECT_EQ(owner.calls[2].event, PLAYER_EVENT_BUFFERING_PROGRESS);
    EXPECT_EQ(owner.calls[2].value, 1.0);
    EXPECT_EQ(owner.calls[3].event, PLAYER_EVENT_RESUME_FROM_WAIT);
    EXPECT_EQ(owner.notifications, (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_FALSE(manager->IsBuffering());
}

// The speed the client reports sets how far shares A and C may grow in a second: r mod 3, 6 or 10 for A
// (speed below 61, 61 to 180, above 180) and r mod 2, 3 or 4 for C (below 61, 61 to 200, above 200).
TEST_F(BufferingManagerTest, TheReportedSpeedSetsTheStepsOfTheRandomShares) {
    // r = 59: 59 mod 3 = 2, mod 6 = 5, mod 10 = 9; mod 2 = 1, mod 3 = 2, mod 4 = 3 (hundredths). The targets,
    // A 0.48, B 0.27 and C 0.24, are not reached in one second; no bytes arrive, so B stays 0.
    const struct {
        int32_t speed;
        double progress;
    } cases[] = {
        {60, 0.02 + 0.01},  {61, 0.05 + 0.02},  {180, 0.05 + 0.02}, {181, 0.09 + 0.02},
        {200, 0.09 + 0.02}, {201, 0.09 + 0.03}, {-5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        Make([] { return 59; });
        owner.calls.clear();
        manager->Poll();
        owner.speed = c.speed;
        Advance(1000000);
        manager->Poll();
        ASSERT_EQ(owner.calls.size(), 3u);
        EXPECT_EQ(owner.calls[2].event, PLAYER_EVENT_BUFFERING_PROGRESS);
        EXPECT_NEAR(owner.calls[2].value, c.progress, 1e-9);
    }
}

// Share B follows the bytes received since the last reset or cancel: bytes counted before either do not
// fill it.
TEST_F(BufferingManagerTest, BytesBeforeAResetOrCancelDoNotCount) {
    const struct {
        const char* name;
        void (CBufferingManager::*clear)();
    } cases[] = {{"cancel", &CBufferingManager::Cancel}, {"reset", &CBufferingManager::Reset}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // r = 3: A grows by 0 and C by 0.01 at speed 50; B's target is 0.13.
        Make([] { return 3; });
        manager->AddReceivedBytes(CBufferingManager::kByteTarget);
        ((*manager).*c.clear)();
        owner.calls.clear();
        manager->Poll();
        owner.speed = 50;
        Advance(1000000);
        manager->Poll();
        ASSERT_EQ(owner.calls.size(), 3u);
        EXPECT_NEAR(owner.calls[2].value, 0.01, 1e-9);
    }
}

// A probe has enough data only when it is active and needs no buffering.
TEST_F(BufferingManagerTest, AnInactiveProbeNeverHasEnoughData) {
    Make([] { return 7; });
    FakeProbe inactive;
    inactive.active = 0;
    inactive.need = 0;
    FakeProbe active;
    manager->AddProbe(&inactive);
    manager->AddProbe(&active);
    manager->Poll();
    EXPECT_TRUE(manager->IsBuffering());
    active.need = 0;
    Advance(1000000);
    EXPECT_EQ(manager->Poll(), CBufferingManager::kWatchPeriod);
    EXPECT_FALSE(manager->IsBuffering());
}

TEST_F(BufferingManagerTest, ProgressStaysBelowTheEndValueForAnySeed) {
    for (unsigned seed : {1u, 2u, 42u, 1234u, 99999u}) {
        std::mt19937 generator(seed);
        Make([&generator] { return static_cast<int>(generator() >> 1); });
        owner.calls.clear();
        manager->Poll();
        double last = 0;
        for (int second = 0; second < 120; ++second) {
            owner.speed = 40 + (second * 37) % 300;
            manager->AddReceivedBytes(5000);
            Advance(1000000);
            manager->Poll();
        }
        for (const auto& call : owner.calls) {
            if (call.event != PLAYER_EVENT_BUFFERING_PROGRESS) continue;
            EXPECT_GE(call.value, last);
            EXPECT_LT(call.value, 0.99 + 1e-9) << seed;
            last = call.value;
        }
        EXPECT_GE(last, 0.90 - 1e-9) << seed;  // all three shares filled up
    }
}

TEST_F(BufferingManagerTest, CancelGivesOneResumeAndNoProgress) {
    Make([] { return 3; });
    // Not buffering: nothing to tell the client.
    manager->AddReceivedBytes(1000);
    manager->Cancel();
    EXPECT_TRUE(owner.calls.empty());
    EXPECT_TRUE(owner.notifications.empty());

    manager->Poll();
    owner.calls.clear();
    owner.notifications.clear();
    manager->Cancel();
    ASSERT_EQ(owner.calls.size(), 1u);
    EXPECT_EQ(owner.calls[0].event, PLAYER_EVENT_RESUME_FROM_WAIT);
    EXPECT_EQ(owner.notifications, (std::vector<std::pair<int, int>>{{0, 1}}));
    EXPECT_FALSE(manager->IsBuffering());
    EXPECT_EQ(manager->Progress(), 0);
}

TEST_F(BufferingManagerTest, TheThreadStartsBufferingAndStops) {
    Make(nullptr);
    manager->Create();
    manager->Start();
    for (int i = 0; i < 2000 && !manager->IsBuffering(); ++i) Sleep(5);
    EXPECT_TRUE(manager->IsBuffering());
    manager->Stop();
    EXPECT_FALSE(manager->IsRunning());
}

}  // namespace

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "p2p/core/EngineClients.h"
#include "p2p/core/EngineState.h"
#include "p2p/core/Utility.h"
#include "p2p/engine/NetServicesSetup.h"
#include "p2p/core/VexoEvent.h"
#include "p2p/net/dispatch/DispatchMgr.h"
#include "p2p/net/pool/MsgPool.h"
#include "p2p/net/ratelimit/MsgLimitLayer.h"
#include "p2p/net/servers/LanSearch.h"
#include "p2p/net/servers/ServerWire.h"
#include "p2p/net/servers/Statistic.h"
#include "p2p/net/servers/Ulog.h"
#include "p2p/net/thread/FragmentPool.h"
#include "tests/p2p/servers/ServerTestSupport.h"
#include "tests/support/ThreadWakeups.h"

namespace {

const uint8_t kPeerId[] = "VEXO0021ABCD0123ABCD";

// A tracker agent that hands out scripted replies and counts how many were taken. Its reply event is made
// like the agent's own (a monotonic clock for timed waits) and is signalled under its mutex.
class ScriptedTracker : public ITrackerAgent {
public:
    static inline std::mutex lock;
    static inline std::deque<std::vector<uint8_t>> replies;
    static inline int taken = 0;
    // Queued (and signalled) when a look finds the queue empty: a reply that arrives just after the
    // reader's last look and before it waits.
    static inline std::vector<uint8_t> arrivingAfterTheLook;

    static int Taken() {
        std::lock_guard<std::mutex> guard(lock);
        return taken;
    }

    ScriptedTracker() { VexoCreateThreadEvent(&m_cond, &m_mutex); }
    ~ScriptedTracker() override { VexoDestroyThreadEvent(&m_cond, &m_mutex); }

    bool Init(const uint8_t*) override { return true; }
    void Stop() override {}
    int GetLoginStatus() override { return 1; }
    int GetAgentStatus() override { return 1; }
    void GetPeerId(uint8_t out[20]) override { memcpy(out, kPeerId, 20); }
    uint32_t GetServerAddr() override { return 0; }
    int SendRequest(const uint8_t*, int, int) override { return 1; }
    int GetReply(uint8_t* buffer, int* length) override {
        std::unique_lock<std::mutex> guard(lock);
        if (replies.empty()) {
            if (!arrivingAfterTheLook.empty()) {
                replies.push_back(std::move(arrivingAfterTheLook));
                arrivingAfterTheLook.clear();
                guard.unlock();
                VexoSetThreadEvent(&m_cond, &m_mutex);
            }
            return 0;
        }
        auto reply = replies.front();
        replies.pop_front();
        ++taken;
        // The agent reports the bytes it holds; the length field inside may disagree.
        memcpy(buffer, reply.data(), reply.size());
        *length = static_cast<int>(reply.size());
        return 1;
    }
    bool HasReply() override {
        std::lock_guard<std::mutex> guard(lock);
        return !replies.empty();
    }
    int GetReplyEvent(pthread_cond_t** cond, pthread_mutex_t** mutex) override {
        *cond = &m_cond;
        *mutex = &m_mutex;
        return 1;
    }
    void Login() override {}
    uint32_t GetPublicIP() override { return 0; }
    uint32_t GetTrackerIP() override { return 0; }
    int GetSocket() override { return -1; }

private:
    pthread_cond_t m_cond;
    pthread_mutex_t m_mutex;
};

_KEY Key(uint32_t last, uint16_t port, int32_t id) {
    _KEY key;
    key.ip = Loopback(static_cast<int>(last));
    key.port = htons(port);
    key.id = id;
    return key;
}

class MsgPoolTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        InstallNetServices();
        CTrackerInterface::SetFactory([] { return std::make_unique<ScriptedTracker>(); });
        TakeSpeedLimitRaised();
        pool = CMsgPool::Get();
        ASSERT_NE(pool, nullptr);
    }
    void TearDown() override {
        UninstallNetServices();
        CStatistic::FreeInstance();
        ScriptedTracker::replies.clear();
        ScriptedTracker::arrivingAfterTheLook.clear();
        ScriptedTracker::taken = 0;
        ServerTest::TearDown();
    }
    CMsgPool* pool = nullptr;
    const uint8_t* hashA = kHashA;
    const uint8_t* hashB = kHashB;
    static inline const uint8_t kHashA[20] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                              11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    static inline const uint8_t kHashB[20] = {9, 9, 9};
};

TEST_F(MsgPoolTest, SecondStartGivesZeroAndStartHandsTheIdToTheServerClients) {
    pool->AddBtTrack(hashA, "http://127.0.0.1:6969/announce");
    EXPECT_EQ(pool->Start(), 1);  // the tracker items due
    EXPECT_EQ(pool->Start(), 0);
    EXPECT_EQ(CStatistic::Instance()->GetState(), CStatistic::kReady);
    EXPECT_TRUE(CLanSearch::Instance()->IsStarted());
    pool->Stop();
    EXPECT_FALSE(pool->IsRunning());
    EXPECT_EQ(CStatistic::Instance()->GetState(), CStatistic::kClosed);
    EXPECT_FALSE(CLanSearch::Instance()->IsStarted());
}

TEST_F(MsgPoolTest, TimerJobsRunInTheirPeriodsAndOrder) {
    std::vector<std::string> ran;
    pool->SetJobRecorder([&](const char* job) { ran.emplace_back(job); });
    struct Step {
        uint32_t advance;
        std::vector<std::string> jobs;
    } steps[] = {
        {199, {}},
        {1, {"acceleration"}},
        {300, {"statistic", "acceleration"}},
        {500, {"statistic", "second", "acceleration"}},
        {2000, {"statistic", "second", "speed", "acceleration"}},
        {2000, {"statistic", "second", "5000", "acceleration"}},
    };
    for (const Step& step : steps) {
        ran.clear();
        Advance(step.advance);
        pool->OnTimer();
        EXPECT_EQ(ran, step.jobs) << "after " << step.advance << " ms";
    }
    // The NAT refresh needs more than five minutes; the statistics report half an hour.
    ran.clear();
    Advance(300000 - 5000);
    pool->OnTimer();
    EXPECT_EQ(std::count(ran.begin(), ran.end(), "nat"), 0);
    ran.clear();
    Advance(1);
    pool->OnTimer();
    EXPECT_EQ(std::count(ran.begin(), ran.end(), "nat"), 1);
}

TEST_F(MsgPoolTest, NatRefreshWithoutAMappingTakesTheTypeFromTheAddressAndUdpOnly) {
    const EngineSettings before = *GetEngineSettings();
    const int typeBefore = g_NATtype.load();
    EngineSettings settings = before;
    settings.upnpRouteFile = "/nonexistent/route";  // every mapping fails at once
    SetEngineSettings(settings);
    const uint32_t publicAddress = htonl(0x08080808u), privateAddress = htonl(0xC0A80105u);
    struct Case {
        const char* name;
        uint32_t address;
        int udpOnly;
        int after;
    } cases[] = {
        {"public", publicAddress, 0, 0},
        {"public, UDP only", publicAddress, 1, 1},
        {"private, mapping failed", privateAddress, 0, 3},
        {"private, mapping failed, UDP only", privateAddress, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_uHostIP.store(c.address);
        g_udpOnly.store(c.udpOnly);
        g_NATtype.store(3);
        pool->ResetNatTimer();
        pool->OnTimer();
        EXPECT_EQ(g_NATtype.load(), c.after);
    }
    g_udpOnly.store(0);
    g_uHostIP.store(0);
    g_NATtype.store(typeBefore);
    SetEngineSettings(before);
}

TEST_F(MsgPoolTest, PacingAndTimerThreadsKeepTheirStepsAndTakeQueuedWork) {
    pool->Start();
    // With nothing queued the pacing thread still passes every 30 ms and the timer ticks every 50 ms
    // (about 66 and 40 wake-ups in two seconds; the bound leaves room for a loaded machine).
    auto wakeupsOf = [](const std::map<std::string, kesu_test::ThreadWakeCount>& threads, const std::string& name) {
        long long switches = 0;
        for (const auto& [id, thread] : threads) switches += thread.name == name ? thread.switches : 0;
        return switches;
    };
    const auto before = kesu_test::threadsOf("/proc/self");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto after = kesu_test::threadsOf("/proc/self");
    EXPECT_GE(wakeupsOf(after, "p2p-pacing") - wakeupsOf(before, "p2p-pacing"), 16);
    EXPECT_GE(wakeupsOf(after, "p2p-timer") - wakeupsOf(before, "p2p-timer"), 16);
    // A request queued now is taken by a pass.
    _DATA request;
    request.length = 4;
    request.data = new char[4]{1, 2, 3, 4};
    ASSERT_EQ(CMsgLimitLayer::Instance()->AddUploadMsg(hashA, request, 0, 0, 0), 1);
    EXPECT_TRUE(Eventually([] { return CMsgLimitLayer::Instance()->UploadCount() == 0; }, 2000));
    pool->Stop();
}

TEST_F(MsgPoolTest, FreeingThePoolFreesTheReporterAndTheRateLimitQueues) {
    CStatistic::Instance()->Init(kPeerId);
    ASSERT_EQ(CStatistic::Instance()->GetState(), CStatistic::kReady);
    _DATA request;
    request.length = 4;
    request.data = new char[4]{1, 2, 3, 4};
    ASSERT_EQ(CMsgLimitLayer::Instance()->AddUploadMsg(hashA, request, 0, 0, 0), 1);
    CMsgPoolInterface::FreeInstance();
    pool = nullptr;
    EXPECT_EQ(CMsgLimitLayer::Instance()->UploadCount(), 0u);
    EXPECT_EQ(CStatistic::Instance()->GetState(), CStatistic::kClosed);
}

TEST_F(MsgPoolTest, HalfHourReportReachesTheStatisticsServer) {
    pool->Start();
    pool->Stop();  // the threads off: the test drives the timer
    CStatistic::Instance()->Init(kPeerId);
    pool->AddDownloaded(20480);
    Advance(1000);
    pool->OnTimer();  // stores the rate figures
    Advance(1800000);
    pool->OnTimer();
    ASSERT_TRUE(servers->statistics.waitForCount(1, 2));
    // 20480 bytes over ten seconds: 2048 B/s, reported as 2 KiB/s.
    EXPECT_EQ(GetBE32(servers->statistics.received()[0].bytes.data() + 32), 2u);
}

TEST_F(MsgPoolTest, DownloadPacingReleasesOneBlockPerIntervalAndFastUploadsFlow) {
    pool->SetLimits(100, 500);
    std::vector<uint32_t> released;
    for (int ms = 0; ms < 1000; ++ms) {
        if (!pool->IsDownloadWait()) {
            released.push_back(Now());
            pool->NextDownloadTime(CMsgPool::kBlockSize);
        }
        EXPECT_EQ(pool->IsUploadWait(), 0);
        pool->NextUploadTime(CMsgPool::kBlockSize);
        Advance(1);
    }
    EXPECT_EQ(pool->DownloadInterval(), 163u);
    ASSERT_GE(released.size(), 2u);
    for (size_t i = 1; i < released.size(); ++i) EXPECT_GE(released[i] - released[i - 1], 163u);
    EXPECT_LE(released.size(), 7u);
    // 16397 / 500 = 32 ms, less the 50 ms allowance, is no wait rather than a wrapped-around one.
    EXPECT_EQ(pool->UploadInterval(), 0u);
}

// Whatever set the pacing values last, the one-second job puts the speed-limit level in force.
TEST_F(MsgPoolTest, TheSecondsJobAppliesTheSpeedLimitLevel) {
    struct Case {
        int level;
        uint32_t download, upload;  // KB/s, 0 for none
    } cases[] = {{3, 60, 15}, {0, 2, 1}, {-2, 40, 10}, {10, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        g_speedlimit.store(c.level);
        SetPacingValues(7, 9);
        pool->UpdateDownloadLimit();
        pool->UpdateUploadLimit();
        ASSERT_EQ(pool->GetDownloadLimit(), 7u);
        Advance(1000);
        pool->OnTimer();
        EXPECT_EQ(pool->GetDownloadLimit(), c.download);
        EXPECT_EQ(pool->GetUploadLimit(), c.upload);
    }
    g_speedlimit.store(10);
    SetPacingValues(0, 0);
}

TEST_F(MsgPoolTest, TimeoutCreditLetsOneRequestThroughAWait) {
    pool->SetLimits(100, 0);
    pool->NextDownloadTime(CMsgPool::kBlockSize);
    EXPECT_EQ(pool->IsDownloadWait(), 1);
    pool->AddTimeoutCredit();
    EXPECT_EQ(pool->IsDownloadWait(), 0);
    EXPECT_EQ(pool->IsDownloadWait(), 1);
}

TEST_F(MsgPoolTest, TimedOutRequestsLeaveTheFifoAfter5001Ms) {
    _KEY kept = Key(2, 7000, 1);
    _KEY dropped = Key(3, 7000, 2);
    ASSERT_EQ(pool->InsertKeyHash(kept, hashA), 1);
    ASSERT_EQ(pool->InsertKeyHash(dropped, hashA), 1);
    pool->AddTimeoutReq(dropped, 0);
    pool->AddTimeoutReq(kept, 1);
    Advance(5000);
    pool->CheckTimeoutReq();
    EXPECT_EQ(pool->TimeoutReqCount(), 2u);
    Advance(1);
    pool->CheckTimeoutReq();
    EXPECT_EQ(pool->TimeoutReqCount(), 0u);
    // (The flagged link is asked again through the peer wire; the handler tests show it.)
    pool->AddKeyTime(kept);
    pool->AddKeyTime(kept);
    EXPECT_EQ(pool->KeyTimeCount(), 1u);  // a key is in the retry set once
}

TEST_F(MsgPoolTest, ByteWindowsGiveRatesAndTotalsKeepTheBytes) {
    pool->AddDownloaded(16397);
    EXPECT_EQ(pool->GetDownloadRate(), 1639u);
    pool->AddDownloaded(-16397);  // the speed window expired the sample
    EXPECT_EQ(pool->GetDownloadRate(), 0u);
    EXPECT_EQ(pool->GetTotalDownloaded(), 16397u);
    pool->AddAccDownloaded(1000);
    pool->AddUploaded(30);
    EXPECT_EQ(pool->GetAccDownloadRate(), 100u);
    EXPECT_EQ(pool->GetUploadRate(), 3u);
    EXPECT_EQ(pool->GetTotalDownloaded(), 16397u);
}

TEST_F(MsgPoolTest, KeysBelongToOneTaskUntilDeleted) {
    _KEY first = Key(2, 7000, 1);
    _KEY second = Key(2, 7000, 2);  // same address and port, another link
    uint8_t out[20];
    EXPECT_FALSE(pool->GetHashByKey(first, out));
    EXPECT_FALSE(pool->IsKeyExist(first));  // asking created nothing
    EXPECT_EQ(pool->InsertKeyHash(first, hashA), 1);
    EXPECT_EQ(pool->InsertKeyHash(second, hashA), 1);
    EXPECT_EQ(pool->InsertKeyHash(first, hashB), 0);
    ASSERT_TRUE(pool->GetHashByKey(first, out));
    EXPECT_EQ(memcmp(out, hashA, 20), 0);
    EXPECT_EQ(pool->KeyCountOfTask(hashA), 2u);
    pool->DelKey(first);
    EXPECT_EQ(pool->InsertKeyHash(first, hashB), 1);
    EXPECT_EQ(pool->KeyCountOfTask(hashA), 1u);
    EXPECT_EQ(pool->KeyCountOfTask(hashB), 1u);
}

TEST_F(MsgPoolTest, GetKeyHashMakesAnEmptyEntryAndTheHashSetKeepsEachHashOnce) {
    _KEY unknown = Key(4, 7000, 1);
    const uint8_t* stored = pool->GetKeyHash(unknown);
    ASSERT_NE(stored, nullptr);
    const uint8_t zero[20] = {0};
    EXPECT_EQ(memcmp(stored, zero, 20), 0);
    EXPECT_TRUE(pool->IsKeyExist(unknown));
    EXPECT_EQ(pool->KeyCountOfTask(zero), 0u) << "the task-link map is not changed";
    EXPECT_EQ(pool->InsertKeyHash(unknown, hashA), 0) << "the key counts as registered";
    ASSERT_EQ(pool->InsertKeyHash(Key(5, 7000, 1), hashA), 1);
    EXPECT_EQ(memcmp(pool->GetKeyHash(Key(5, 7000, 1)), hashA, 20), 0);

    EXPECT_FALSE(pool->IsHashExist(hashA));
    EXPECT_EQ(pool->InsertHash(hashA), 1);
    EXPECT_EQ(pool->InsertHash(hashA), 0);
    EXPECT_TRUE(pool->IsHashExist(hashA));
    EXPECT_FALSE(pool->IsHashExist(hashB));
}

TEST_F(MsgPoolTest, LimitQueriesFollowTheLimitsAndSettings) {
    struct Case {
        int downloadSetting, uploadSetting;
        bool downloadOn, uploadOn, refused, settingTwo;
    } cases[] = {
        {0, 0, false, false, false, false},
        {2, 1, true, true, true, true},
        {60, 15, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.downloadSetting) + "/" + std::to_string(c.uploadSetting));
        SetPacingValues(c.downloadSetting, c.uploadSetting);
        pool->UpdateDownloadLimit();
        pool->UpdateUploadLimit();
        EXPECT_EQ(pool->HasDownloadLimit(), c.downloadOn);
        EXPECT_EQ(pool->IsDownloadLimitOn(), c.downloadOn);
        EXPECT_EQ(pool->HasUploadLimit(), c.uploadOn);
        EXPECT_EQ(pool->IsUploadLimitOn(), c.uploadOn);
        EXPECT_EQ(pool->IsUploadRefused(), c.refused);
        EXPECT_EQ(pool->IsDownloadSettingTwo(), c.settingTwo);
    }
    SetPacingValues(0, 0);
}

TEST_F(MsgPoolTest, DelOneTaskDropsItsLinksTrackersAndAcceleration) {
    ASSERT_EQ(pool->InsertKeyHash(Key(2, 7000, 1), hashA), 1);
    ASSERT_EQ(pool->InsertKeyHash(Key(3, 7000, 2), hashB), 1);
    pool->AddBtTrack(hashA, "udp://127.0.0.1:6969");
    pool->AddVexoTrack(hashA, 0, 0, 0);
    pool->AddBtTrack(hashB, "http://127.0.0.1:6969/announce");
    pool->EnableTaskAcc(hashA, true);
    pool->DelOneTask(hashA);
    EXPECT_EQ(pool->KeyCountOfTask(hashA), 0u);
    EXPECT_FALSE(pool->IsKeyExist(Key(2, 7000, 1)));
    EXPECT_TRUE(pool->IsKeyExist(Key(3, 7000, 2)));
    EXPECT_FALSE(pool->IsTaskAccEnabled(hashA));
    auto tracks = pool->Tracks();
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(memcmp(tracks.front().hash.data(), hashB, 20), 0);
}

TEST_F(MsgPoolTest, TrackerUrlsAreKeptWholeAndAddedOnce) {
    std::string url = "http://127.0.0.1:6969/a/very/long/announce/path/0123456789abc";
    ASSERT_GT(url.size(), 54u);
    pool->AddBtTrack(hashA, url.c_str());
    pool->AddBtTrack(hashA, url.c_str());
    auto tracks = pool->Tracks();
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks.front().url, url);
}

TEST_F(MsgPoolTest, ReportedPeerWithoutAddressOrPortIsRefused) {
    uint8_t tail[12] = {0};
    EXPECT_EQ(pool->CacheOnePeer(hashA, tail, 0, htons(7000), 0, 0, 0), -1);
    EXPECT_EQ(pool->CacheOnePeer(hashA, tail, Loopback(2), 0, 0, 0, 0), -1);
}

TEST_F(MsgPoolTest, TrackerReplyWithAWrongLengthFieldIsDroppedAndTheRoutineGoesOn) {
    {
        std::lock_guard<std::mutex> guard(ScriptedTracker::lock);
        ScriptedTracker::replies.push_back({0x00, 0x30, 0x03, 0x01});  // says 48, holds 4
        ScriptedTracker::replies.push_back({0x00, 0x04, 0x03, 0x01});
    }
    pool->Start();
    EXPECT_TRUE(Eventually([] { return ScriptedTracker::Taken() == 2; }));
    pool->Stop();
}

TEST_F(MsgPoolTest, AReplyArrivingBetweenTheTrackerThreadsLastLookAndItsWaitIsTaken) {
    ScriptedTracker::arrivingAfterTheLook = {0x00, 0x04, 0x03, 0x01};
    pool->Start();
    EXPECT_TRUE(Eventually([] { return ScriptedTracker::Taken() == 1; }));
    pool->Stop();
}

TEST_F(MsgPoolTest, TheLinkEventWaitSeesAnEventPushedBeforeItAndEndsOnTime) {
    // Without a dispatch layer the pool's own message threads leave the event queue alone.
    CDispatchMgrInterface::FreeInstance();
    CDispatchMgrInterface::SetFactory(nullptr);
    CFragmentPool* queue = CFragmentPool::Instance();
    queue->Clear();
    pool->Start();
    using Clock = std::chrono::steady_clock;
    // Nothing queued: the wait ends at its deadline, not decades later.
    auto begin = Clock::now();
    EXPECT_FALSE(pool->WaitForLinkEvents(false, 200));
    EXPECT_LT(Clock::now() - begin, std::chrono::seconds(30));
    // An event pushed, and signalled, after the thread's last look and before its wait ends the wait at once
    // rather than at its deadline.
    ASSERT_EQ(queue->Push(Loopback(), htons(7000), 5, FRAGMENT_DATA, "x", 1), 0);
    begin = Clock::now();
    EXPECT_TRUE(pool->WaitForLinkEvents(false, 60000));
    EXPECT_LT(Clock::now() - begin, std::chrono::seconds(30));
    queue->Clear();
    pool->Stop();
}

TEST_F(MsgPoolTest, StartReportDrawsItsOwnSample) {
    for (int sample : {0, 1}) {
        Configure([&](EngineSettings& s) { s.downloadLogSample = sample; });
        CUlog::FreeInstance();
        ASSERT_NE(CUlogInterface::Instance(), nullptr);
        CUlogInterface::Instance()->Report("ignored", "ignored", 1234);
        EXPECT_EQ(CUlog::Instance()->IsInitialised(), sample == 1);
    }
}

}  // namespace

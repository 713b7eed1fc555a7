/*
 * Checks the two UDP reporting clients, CStatistic and CUlog, by comparing what they send with
 * expected bytes on loopback fake servers. The fixture's engine clock is virtual, so resend timing
 * is driven by Advance followed by Process, while waiting for a datagram to arrive takes real
 * time. Both clients are process-wide singletons that each test obtains through Instance and
 * TearDown frees. The last tests also cover a Close racing with a wait and the path from an HTTP
 * agent failure to a log record.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>

#include "p2p/core/EngineConfig.h"
#include "p2p/core/EngineState.h"
#include "p2p/httpserver/HttpAgent.h"
#include "p2p/net/rudp/TudpTracker.h"
#include "p2p/net/servers/ServerWire.h"
#include "p2p/net/servers/Statistic.h"
#include "p2p/net/servers/Ulog.h"
#include "tests/p2p/servers/ServerTestSupport.h"

namespace {

using fakes::Bytes;
// Twenty characters plus the terminating zero, so code that copies the id takes exactly 20 bytes,
// not sizeof.
const uint8_t kPeerId[] = "VEXO0021ABCD0123ABCD";

// Turns pairs of hex digits into bytes. On a space the step back and the loop's step of two add up
// to one, so "00 1a" gives 0x00, 0x1A. Spaces may stand only between pairs, and a single last
// digit is dropped.
Bytes Hex(const char* text) {
    Bytes out;
    for (const char* p = text; p[0] && p[1]; p += 2) {
        if (*p == ' ') {
            --p;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
    }
    return out;
}

TEST(StatisticReportTest, GoldenBytesAndKibRates) {
    uint8_t report[STATISTIC_REPORT_LENGTH];
    // Rates are given in bytes and written as whole KiB, rounded down: 1536 becomes 1 and 1023
    // becomes 0. The length field 0x0030 is the full 48 bytes: 8 of header, 20 of id and 20 of
    // tail.
    BuildStatisticReport(report, 7, kPeerId, 3, 10, 1536, 1023);
    Bytes expected = Hex("0030 0101 00000007");
    Bytes id(kPeerId, kPeerId + 20);
    expected.insert(expected.end(), id.begin(), id.end());
    Bytes tail = Hex("03 0a 05 00 00000001 00000000 0000000000000000");
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(Bytes(report, report + sizeof report), expected);
}

class ReportsTest : public ServerTest {
protected:
    // The singletons go first, while the fake servers and settings they were used with still
    // exist. Freeing them also lets the next test expect sequence number 1 again.
    void TearDown() override {
        CStatistic::FreeInstance();
        CUlog::FreeInstance();
        ServerTest::TearDown();
    }
    // Builds the 12-byte acknowledgement: length at 0, sequence at 4, the rest zero. The sequence
    // ties it to one report.
    Bytes Ack(uint32_t sequence) {
        Bytes ack(12, 0);
        PutBE16(ack.data(), 12);
        PutBE32(ack.data() + 4, sequence);
        return ack;
    }
};

TEST_F(ReportsTest, ReportIsResentUntilAcknowledgedAtMostElevenTimes) {
    CStatistic* statistic = CStatistic::Instance();
    statistic->Init(kPeerId);
    ASSERT_EQ(statistic->GetState(), CStatistic::kReady);
    // The player set another speed level than the one the configuration file started with.
    const EngineConfig before = GetEngineConfig();
    EngineConfig config = before;
    config.speedLimit = 10;
    SetEngineConfig(config);
    // The live level (7) and the configured one (10) differ on purpose, so byte 29 of the report
    // shows which was read. Both are process-wide and are put back as soon as Report returns.
    const int level = g_speedlimit.exchange(7);
    statistic->Report(1536, 1023);
    g_speedlimit.store(level);
    SetEngineConfig(before);
    ASSERT_TRUE(servers->statistics.waitForCount(1, 2));
    Bytes first = servers->statistics.received()[0].bytes;
    EXPECT_EQ(GetBE32(first.data() + 4), 1u);
    EXPECT_EQ(first[29], 7);
    EXPECT_EQ(GetBE32(first.data() + 32), 1u);
    EXPECT_EQ(GetBE32(first.data() + 36), 0u);
    // Resent only once more than 5000 ms have passed.
    Advance(5000);
    statistic->Process();
    EXPECT_FALSE(servers->statistics.waitForCount(2, 0.2));
    // The first step reaches 5001 ms since the first send, and each later one adds another 5001,
    // so every pass is due for a resend. Twenty passes would give 21 datagrams without a limit;
    // the limit leaves the first send plus ten resends.
    for (int i = 0; i < 20; ++i) {
        Advance(i == 0 ? 1 : 5001);
        statistic->Process();
    }
    EXPECT_FALSE(servers->statistics.waitForCount(12, 0.3));
    EXPECT_EQ(servers->statistics.count(), 11u);
}

TEST_F(ReportsTest, OnlyTheCurrentReportsAcknowledgementFromTheServerCounts) {
    CStatistic* statistic = CStatistic::Instance();
    statistic->Init(kPeerId);
    statistic->Report(4096, 2048);
    ASSERT_TRUE(servers->statistics.waitForCount(1, 2));
    auto sender = servers->statistics.received()[0];
    statistic->Report(8192, 2048);  // replaces the first
    // A late acknowledgement of the replaced report and one from another port change nothing.
    servers->statistics.sendTo(sender.address, sender.port, Ack(1));
    servers->statistics.sendTo(sender.address, sender.port, Ack(2), true);
    // Two waits give both datagrams time to be read before checking that the report is still
    // pending.
    statistic->Process(500);
    statistic->Process(500);
    EXPECT_TRUE(statistic->AwaitingAck());
    servers->statistics.sendTo(sender.address, sender.port, Ack(2));
    statistic->Process(2000);
    EXPECT_FALSE(statistic->AwaitingAck());
    // Well past the 5000 ms resend interval: a third datagram after the two reports would mean the
    // acknowledgement had not stopped the resends.
    Advance(6000);
    statistic->Process();
    EXPECT_FALSE(servers->statistics.waitForCount(3, 0.2));
}

// The thread's current system call number, from /proc (-1 when it is not in one).
long CurrentSyscall(pid_t thread) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    in >> number;
    return number;
}

// A Close from another thread while Process waits for an acknowledgement: once Close returns, the
// socket's number may go to another socket, and that socket's datagram must stay its own.
TEST_F(ReportsTest, CloseDuringAWaitLeavesTheNextSocketOnItsNumberAlone) {
    // Opening and closing a socket reveals the lowest free descriptor number, which the system
    // hands out next. The reporter's socket should therefore get the number in probe.
    int probe = OpenUdpSocket(Loopback(), 0);
    ASSERT_GE(probe, 0);
    close(probe);
    CStatistic* statistic = CStatistic::Instance();
    statistic->Init(kPeerId);
    statistic->Report(1024, 1024);
    ASSERT_TRUE(servers->statistics.waitForCount(1, 2));
    // Confirms that the number is open again, now as the reporter's socket; otherwise the rest
    // would test nothing.
    ASSERT_EQ(fcntl(probe, F_GETFD), FD_CLOEXEC) << "the reporter's socket did not take the free number";

    std::atomic<pid_t> waiter{0};
    std::thread process([&] {
        waiter = static_cast<pid_t>(syscall(SYS_gettid));
        statistic->Process(300);
    });
    // Bounded wait until the thread sits in its poll.
    ASSERT_TRUE(Eventually([&] {
        // The id stays 0 until the thread has stored it. Any value other than the two poll calls
        // just keeps the loop waiting.
        long number = waiter.load() ? CurrentSyscall(waiter.load()) : -1;
        return number == SYS_poll || number == SYS_ppoll;
    }));
    statistic->Close();
    int next = OpenUdpSocket(Loopback(), 0);
    ASSERT_GE(next, 0);
    // Makes sure the new socket sits on the old number, whether it got it directly or has to be
    // moved there with dup2.
    if (next != probe) {
        ASSERT_EQ(dup2(next, probe), probe);
        close(next);
    }
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&local), &length), 0);
    int sender = OpenUdpSocket(Loopback(), 0);
    ASSERT_TRUE(SendDatagram(sender, Loopback(), ntohs(local.sin_port), "mine", 4));
    // Joining before the read gives the old wait its full chance to take the datagram, so finding
    // all 4 bytes afterwards proves it left them alone.
    process.join();
    uint8_t buffer[16];
    uint32_t from = 0;
    uint16_t fromPort = 0;
    EXPECT_EQ(ReceiveDatagram(probe, 1000, buffer, sizeof buffer, &from, &fromPort), 4);
    close(sender);
    close(probe);
}

TEST_F(ReportsTest, ForcedDownloadLogRecordArrivesByteForByte) {
    CUlog::Instance()->Send(5, 19);  // not initialised: nothing goes out
    Configure([](EngineSettings& s) { s.downloadLogSample = 0; });
    EXPECT_FALSE(StartDownloadLog(0x5F000000));
    Configure([](EngineSettings& s) { s.downloadLogSample = 1; });
    ASSERT_TRUE(StartDownloadLog(0x5F000001));
    CUlog::Instance()->Send(0x01020304, 21);
    ASSERT_TRUE(servers->downloadLog.waitForCount(1, 2));
    EXPECT_EQ(servers->downloadLog.count(), 1u);
    Bytes record = servers->downloadLog.received()[0].bytes;
    Bytes expected(16, 0);
    memcpy(expected.data(), "VEXO 2.0.0.0", 12);
    // 0x34 is 52, the number of bytes that follow: 40 of id text and three 4-byte numbers. The
    // whole record is 72 bytes.
    Bytes rest = Hex("00000034");
    expected.insert(expected.end(), rest.begin(), rest.end());
    // The loopback interface's hardware address is all zero.
    std::string id = "VEXOIOS000123456789012345678000000000000";
    expected.insert(expected.end(), id.begin(), id.end());
    // Send takes the value first and the code second, but the record stores the code (21 = 0x15)
    // before the value.
    rest = Hex("5F000001 00000015 01020304");
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(record, expected);
}

// From a run that drew the sample, a range the HTTP agent could not fetch reaches the download-log server
// as its event: code 19 (a range from the start that failed), value -1 (it never connected).
TEST_F(ReportsTest, TheHttpAgentsRangeEventsReachTheDownloadLog) {
    Configure([](EngineSettings& s) { s.downloadLogSample = 1; });
    ASSERT_TRUE(StartDownloadLog(0x5F000002));
    // A loopback port nothing listens on.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = Loopback();
    socklen_t length = sizeof local;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&local), &length), 0);
    // The socket was bound just to obtain a free port and never listened, so connecting to it is
    // refused.
    close(listener);

    CHttpAgent agent;
    agent.Start();
    HttpAgentRequest request;
    request.address = Loopback();
    // Already in network order, as getsockname returned it.
    request.port = local.sin_port;
    request.length = 10;
    const Bytes hash = HashBytes(4);
    // The return value 1 comes back even though the fetch itself fails; the failure shows up later
    // as the log record.
    ASSERT_EQ(agent.agentreqblock("/data/clip.mp4", request, hash.data()), 1);
    ASSERT_TRUE(servers->downloadLog.waitForCount(1, 5));
    agent.Stop();
    const Bytes record = servers->downloadLog.received()[0].bytes;
    ASSERT_EQ(record.size(), static_cast<size_t>(ULOG_RECORD_LENGTH));
    // The three numbers start at 60, after 16 bytes of version, 4 of length and 40 of id. The
    // value -1 is sent as 0xFFFFFFFF.
    EXPECT_EQ(GetBE32(record.data() + 60), 0x5F000002u);
    EXPECT_EQ(GetBE32(record.data() + 64), 19u);
    EXPECT_EQ(GetBE32(record.data() + 68), 0xFFFFFFFFu);
}

}  // namespace

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "p2p/core/EngineSettings.h"
#include "p2p/core/Utility.h"
#include "p2p/httpserver/HttpServerMgr.h"
#include "p2p/httpserver/LinkHash.h"
#include "tests/load/LoadSupport.h"
#include "tests/p2p/httpserver/FakeTaskSource.h"

namespace {

constexpr size_t kFileSize = 300000;

std::string Pattern(size_t n) {
    std::string data(n, '\0');
    for (size_t i = 0; i < n; ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return data;
}

bool Eventually(const std::function<bool()>& cond, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace

// The engine's local media server on the real clock, with a complete task, under loads a hostile or broken
// client of the local network could cause. Each case ends with an ordinary ranged request.
class LocalMediaServerLoadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { load::RaiseDescriptorLimit(); }

    void SetUp() override {
        EngineSettings settings;
        settings.listenBindAddress = htonl(0x7F000001u);
        SetEngineSettings(settings);
        HexToHash("DA39A3EE5E6B4B0D3255BFEF95601890AFD80709", hash);
        data = Pattern(kFileSize);
        source = std::make_unique<FakeTaskSource>();
        source->AddTask(hash, data, true, true);
        source->CompleteUpTo(hash, data.size());
        mgr = std::make_unique<CHttpServerMgr>();
        mgr->SetPort(0);
        mgr->SetTaskSource(source.get());
        // Only 127.0.0.1 is this device; other loopback addresses stand for hosts of the local network.
        mgr->SetLocalClientTest([](uint32_t address) { return address == htonl(0x7F000001u); });
        HttpServerTimeouts timeouts;
        timeouts.foreignHeadDeadlineMs = 1000;
        timeouts.foreignIdleTimeoutMs = 1000;
        mgr->SetTimeouts(timeouts);
        ASSERT_EQ(mgr->Start(), 0);
        port = mgr->GetPort();
        uint8_t scrambled[20];
        memcpy(scrambled, hash, 20);
        ScrambleLinkHash(scrambled);
        taskPath = "/" + std::to_string(kFileSize) + "/" + HashToHex(scrambled) + "/movie.ts";
    }

    void TearDown() override {
        mgr.reset();
        source.reset();
        ResetEngineSettings();
    }

    std::string Get(const std::string& headers = "") const {
        return "GET " + taskPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
    }

    // An ordinary ranged request from this device comes back byte for byte.
    void ExpectRangedRequestServed() {
        int sock = load::ConnectFrom(1, port);
        ASSERT_GE(sock, 0);
        ASSERT_TRUE(load::SendAll(sock, Get("Range: bytes=1000-200999\r\n")));
        const load::Reply reply = load::Parse(load::ReadUntilClose(sock));
        close(sock);
        EXPECT_EQ(reply.status, 206);
        EXPECT_EQ(reply.Header("Content-Range"), "bytes 1000-200999/" + std::to_string(kFileSize));
        EXPECT_TRUE(reply.body == data.substr(1000, 200000)) << "body of " << reply.body.size() << " bytes";
    }

    uint8_t hash[20];
    std::string data;
    std::unique_ptr<FakeTaskSource> source;
    std::unique_ptr<CHttpServerMgr> mgr;
    uint16_t port = 0;
    std::string taskPath;
};

TEST_F(LocalMediaServerLoadTest, SlowClientOfAnotherHostIsClosedWhileThisDeviceIsServed) {
    const int count = load::Count(1100, 200);
    std::vector<int> slow;
    for (int i = 0; i < count; ++i) {
        int sock = load::ConnectFrom(2, port);
        ASSERT_GE(sock, 0);
        ASSERT_TRUE(load::SendAll(sock, "GET /N+/tmp/x.ts HTTP/1.1\r\n"));
        slow.push_back(sock);
    }
    // Every connection trickles a header line every 200 ms, past its one-second head deadline.
    int closed = 0;
    for (int round = 0; round < 10 && closed < count; ++round) {
        if (round == 1) ExpectRangedRequestServed();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        closed = 0;
        for (int sock : slow) {
            if (send(sock, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN) ++closed;
        }
    }
    for (int sock : slow) {
        EXPECT_TRUE(load::ClosedWithin(sock, 2000));
        close(sock);
    }
    ExpectRangedRequestServed();
}

TEST_F(LocalMediaServerLoadTest, IdleConnectionsLeaveNoThreadsOrDescriptorsBehind) {
    ExpectRangedRequestServed();
    const load::ProcessFigures before = load::Figures();
    const int count = load::Count(2000, 600);
    std::vector<load::ProcessFigures> after;
    // Two rounds: the second must not grow the address space the first left (threads' arenas stay).
    for (int round = 0; round < 2; ++round) {
        std::vector<int> idle;
        for (int i = 0; i < count; ++i) {
            int sock = load::ConnectFrom(1, port);
            ASSERT_GE(sock, 0);
            idle.push_back(sock);
        }
        // Accepted into extra servers of 64 slots, each with its own thread.
        EXPECT_TRUE(Eventually([&] { return mgr->ServerCount() >= static_cast<size_t>(count / 64); }, 10000));
        EXPECT_GE(load::Figures().threads, before.threads + count / 64 - 1);
        ExpectRangedRequestServed();
        for (int sock : idle) close(sock);
        EXPECT_TRUE(Eventually([&] { return mgr->ServerCount() == 1; }, 10000));
        EXPECT_TRUE(Eventually(
            [&] {
                const load::ProcessFigures now = load::Figures();
                return now.threads <= before.threads && now.descriptors <= before.descriptors;
            },
            10000));
        after.push_back(load::Figures());
    }
    RecordProperty("address_space_kb", std::to_string(before.addressSpaceKb) + " " +
                                           std::to_string(after[0].addressSpaceKb) + " " +
                                           std::to_string(after[1].addressSpaceKb));
    // At full counts a server kept after its connections closed holds 8 MB of stack per 64 connections,
    // hundreds of MB a round; at the reduced counts that is within what the allocator's arenas and glibc's
    // cache of exited threads' stacks (up to 40 MB) vary by under load, so only the thread and descriptor
    // figures above are checked there.
    if (!load::kUnderSanitizer && count >= 2000) {
        EXPECT_LE(after[1].addressSpaceKb, after[0].addressSpaceKb + 64 * 1024);
    }
    ExpectRangedRequestServed();
}

TEST_F(LocalMediaServerLoadTest, BurstOfRequestsIsAnsweredInFull) {
    const int count = load::Count(2000, 600);
    std::vector<std::string> requests;
    for (int i = 0; i < count; ++i) requests.push_back(Get("Range: bytes=" + std::to_string(i) + "-" +
                                                           std::to_string(i + 99) + "\r\n"));
    // Sent from 127.0.0.10 and up: count them as this device here.
    mgr->SetLocalClientTest([](uint32_t) { return true; });
    const std::vector<load::Reply> replies = load::Burst(port, requests, 60000);
    int answered = 0;
    for (int i = 0; i < count; ++i) {
        if (replies[i].status == 206 && replies[i].body == data.substr(static_cast<size_t>(i), 100)) ++answered;
    }
    EXPECT_EQ(answered, count);
    ExpectRangedRequestServed();
}

TEST_F(LocalMediaServerLoadTest, DescriptorExhaustionNeitherSpinsNorSticks) {
    // The sanitizer runtime opens descriptors for its own checks (a pipe to probe memory); with none left
    // it reports false type errors. The case runs in the plain build.
    if (load::kUnderSanitizer) GTEST_SKIP() << "needs free descriptors under the sanitizers";
    std::vector<int> pending;
    {
        load::DescriptorExhaustion exhaustion(6);
        // Connections wait in the listen queue while the server has no descriptor to accept them with.
        for (int i = 0; i < 6; ++i) {
            int sock = load::ConnectFrom(1, port);
            if (sock >= 0) {
                load::SendAll(sock, Get());
                pending.push_back(sock);
            }
        }
        ASSERT_FALSE(pending.empty());
        const double cpuBefore = load::CpuSeconds();
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        const double cpu = load::CpuSeconds() - cpuBefore;
        RecordProperty("cpu_ms_per_second_exhausted", std::to_string(static_cast<int>(cpu * 1000)));
        // A server spinning on its listener would use about a whole second here.
        EXPECT_LT(cpu, 0.25);
        // Those it could not take are turned away, not left hanging.
        for (int sock : pending) EXPECT_TRUE(load::ClosedWithin(sock, 3000));
    }
    for (int sock : pending) close(sock);
    ExpectRangedRequestServed();
}

TEST_F(LocalMediaServerLoadTest, RequestPipelinedAfterAFixedDocumentIsServed) {
    for (const char* path : {"/vexo.pac", "/vexo.js", "/crossdomain.xml"}) {
        int sock = load::ConnectFrom(1, port);
        ASSERT_GE(sock, 0);
        const std::string request = std::string("GET ") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        ASSERT_TRUE(load::SendAll(sock, request + Get()));
        // The document, then the file, whose end (no keep-alive) ends the connection.
        const load::Reply document = load::Parse(load::ReadUntilClose(sock, 10000));
        EXPECT_EQ(document.status, 200) << path;
        const size_t length = std::stoul(document.Header("Content-Length"));
        ASSERT_GE(document.body.size(), length) << path;
        const load::Reply file = load::Parse(document.body.substr(length));
        EXPECT_EQ(file.status, 200) << path;
        EXPECT_EQ(file.body.size(), kFileSize) << path;
        close(sock);
    }
    ExpectRangedRequestServed();
}

TEST_F(LocalMediaServerLoadTest, RangeTable) {
    struct Case {
        std::string range;
        int status;
        std::string contentRange;
        size_t first, count;
    } cases[] = {
        {"", 200, "", 0, kFileSize},
        {"bytes=0-", 200, "", 0, kFileSize},
        {"bytes=0-0", 206, "bytes 0-0/300000", 0, 1},
        {"bytes=0-99", 206, "bytes 0-99/300000", 0, 100},
        {"bytes=0-1,2-3", 200, "", 0, kFileSize},
        {"bytes=299990-", 206, "bytes 299990-299999/300000", 299990, 10},
        {"bytes=300000-", 416, "", 0, 0},
    };
    for (const Case& c : cases) {
        int sock = load::ConnectFrom(1, port);
        ASSERT_GE(sock, 0);
        ASSERT_TRUE(load::SendAll(sock, Get(c.range.empty() ? "" : "Range: " + c.range + "\r\n")));
        const load::Reply reply = load::Parse(load::ReadUntilClose(sock));
        close(sock);
        EXPECT_EQ(reply.status, c.status) << c.range;
        EXPECT_EQ(reply.Header("Content-Range"), c.contentRange) << c.range;
        EXPECT_TRUE(reply.body == data.substr(c.first, c.count)) << c.range;
    }
    ExpectRangedRequestServed();
}

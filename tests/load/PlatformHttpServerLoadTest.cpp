#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/Log.h"
#include "platform/net/HTTPServer.h"
#include "tests/load/LoadSupport.h"
#include "tests/support/TimeScale.h"

using platform::HTTPServer;
using platform::HTTPServerLimits;

namespace {

bool Eventually(const std::function<bool()>& cond, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace

// The platform's HTTP server (uploads and shared files) serving a folder, under the same loads.
class PlatformHttpServerLoadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        load::RaiseDescriptorLimit();
        // Under the sanitizers the platform's background log writer trips the vptr check inside the
        // prebuilt logging library; what the server logs is not what this program checks.
        if (load::kUnderSanitizer) platform::log::setLevel("http", platform::log::Level::Off);
    }

    void SetUp() override {
        char pattern[] = "/tmp/httpload.XXXXXX";
        folder = mkdtemp(pattern);
        data.resize(300000);
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 13 + i / 257) & 0xFF);
        std::ofstream(folder + "/movie.ts", std::ios::binary) << data;
        server = HTTPServer::create();
        server->setDocumentRoot(folder);
    }

    void Start(const HTTPServerLimits& limits = {}) {
        server->setLimits(limits);
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
        port = server->listeningPort();
    }

    void TearDown() override {
        server->stop();
        std::filesystem::remove_all(folder);
    }

    static std::string Get(const std::string& path, const std::string& headers = "") {
        return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers + "\r\n";
    }

    // A ranged request from a client of its own address (127.0.0.1, apart from the attacking ones): the
    // reply (status 0 when none came within ten seconds) and how long it took.
    std::pair<load::Reply, long> Ask() {
        const auto start = std::chrono::steady_clock::now();
        load::Reply reply;
        int sock = load::ConnectFrom(1, port);
        if (sock >= 0) {
            load::SendAll(sock, Get("/movie.ts", "Range: bytes=0-999\r\n"));
            reply = load::Parse(load::ReadUntilClose(sock, 10000));
            close(sock);
        }
        const auto took = std::chrono::steady_clock::now() - start;
        return {reply, static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count())};
    }
    bool Served(const load::Reply& reply) const { return reply.status == 206 && reply.body == data.substr(0, 1000); }

    // How long the client waits for the ranged reply; -1 when none came. Printed, so that a full run shows
    // the figures.
    long AnswerMs(const char* when) {
        const auto [reply, ms] = Ask();
        const long answer = Served(reply) ? ms : -1;
        std::printf("[ answer ] %s: %ld ms\n", when, answer);
        RecordProperty(std::string("answer_ms_") + when, std::to_string(answer));
        return answer;
    }

    // How long the client waits for any answer during an attack: the ranged reply or, at worst, 503; -1
    // when none came. Printed with the status.
    long AskMs(const char* when) {
        const auto [reply, ms] = Ask();
        const long answer = Served(reply) || reply.status == 503 ? ms : -1;
        std::printf("[ answer ] %s: %ld ms (%d)\n", when, answer, reply.status);
        return answer;
    }

    // Asks every second, `count` times, and expects each answered within two seconds (longer under the
    // sanitizers). Prints the least, median, 90th percentile and worst answer time (10000 for none).
    void AskEverySecond(const char* when, int count) {
        std::vector<long> times;
        for (int i = 0; i < count; ++i) {
            const auto next = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            const long answer = AskMs(when);
            EXPECT_GE(answer, 0) << when << " ask " << i;
            EXPECT_LE(answer, kesu_test::scaledMs(2000)) << when << " ask " << i;
            times.push_back(answer < 0 ? 10000 : answer);
            std::this_thread::sleep_until(next);
        }
        std::sort(times.begin(), times.end());
        const auto at = [&](double share) {
            return times[static_cast<size_t>(share * (times.size() - 1) + 0.5)];
        };
        std::printf("[ answers ] %s: %zu asks, min %ld, median %ld, 90th %ld, max %ld ms\n", when,
                    times.size(), times.front(), at(0.5), at(0.9), times.back());
        RecordProperty(std::string("answer_ms_worst_") + when, std::to_string(times.back()));
    }

    static void ExpectAll414(const std::vector<load::Reply>& replies, int count) {
        std::map<int, int> statuses;
        for (const load::Reply& reply : replies) ++statuses[reply.status];
        EXPECT_EQ(statuses[414], count);
        for (const auto& [status, n] : statuses)
            if (status != 414) ADD_FAILURE() << n << " answered " << status << " (0: none)";
    }

    void ExpectRangedRequestServed() {
        int sock = load::ConnectFrom(1, port);
        ASSERT_GE(sock, 0);
        ASSERT_TRUE(load::SendAll(sock, Get("/movie.ts", "Range: bytes=1000-200999\r\n")));
        const load::Reply reply = load::Parse(load::ReadUntilClose(sock));
        close(sock);
        EXPECT_EQ(reply.status, 206);
        EXPECT_EQ(reply.Header("Content-Range"), "bytes 1000-200999/300000");
        EXPECT_TRUE(reply.body == data.substr(1000, 200000)) << "body of " << reply.body.size() << " bytes";
    }

    std::string folder;
    std::string data;
    std::shared_ptr<HTTPServer> server;
    uint16_t port = 0;
};

TEST_F(PlatformHttpServerLoadTest, SlowClientsOfOneAddressLeaveTheOthersServed) {
    Start();
    const int count = load::Count(1100, 300);
    const load::ProcessFigures before = load::Figures();
    std::vector<int> slow;
    for (int i = 0; i < count; ++i) {
        int sock = load::ConnectFrom(2, port);
        if (sock < 0) continue;
        load::SendAll(sock, "GET /movie.ts HTTP/1.1\r\n");
        slow.push_back(sock);
    }
    // Each trickles a header line, which resets its idle time; the address is held to its limit.
    for (int round = 0; round < 3; ++round) {
        for (int sock : slow) (void)send(sock, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL | MSG_DONTWAIT);
        ExpectRangedRequestServed();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    int open = 0;
    for (int sock : slow) open += load::ClosedWithin(sock, 0) ? 0 : 1;
    EXPECT_LE(open, static_cast<int>(HTTPServerLimits{}.connectionsPerAddress));
    // The pool's threads serve them all: no thread per connection.
    EXPECT_LE(load::Figures().threads, before.threads + 1);
    for (int sock : slow) close(sock);
    ExpectRangedRequestServed();
}

TEST_F(PlatformHttpServerLoadTest, IdleConnectionsLeaveNoThreadsOrDescriptorsBehind) {
    Start();
    ExpectRangedRequestServed();
    const load::ProcessFigures before = load::Figures();
    const int count = load::Count(2000, 600);
    std::vector<int> idle;
    // From one address, as from one broken or hostile client: held to its limit, the rest turned away.
    for (int i = 0; i < count; ++i) {
        int sock = load::ConnectFrom(2, port);
        ASSERT_GE(sock, 0);
        idle.push_back(sock);
    }
    ExpectRangedRequestServed();
    EXPECT_LE(load::Figures().threads, before.threads);
    for (int sock : idle) close(sock);
    EXPECT_TRUE(Eventually(
        [&] {
            const load::ProcessFigures now = load::Figures();
            return now.threads <= before.threads && now.descriptors <= before.descriptors;
        },
        10000));
    ExpectRangedRequestServed();
}

TEST_F(PlatformHttpServerLoadTest, ExpiryOfIdleConnectionsCostsLittleTime) {
    // The full run uses the default time-outs: connections that send nothing are closed when their request
    // head is due (30 s), before the two-minute idle time-out.
    HTTPServerLimits limits;
    limits.idleTimeoutSeconds = static_cast<unsigned>(load::Count(120, 1));
    Start(limits);
    std::vector<int> idle;
    for (int i = 0; i < 50; ++i) {
        int sock = load::ConnectFrom(10 + i, port);
        ASSERT_GE(sock, 0);
        idle.push_back(sock);
    }
    const double cpuBefore = load::CpuSeconds();
    const int wait = static_cast<int>(limits.idleTimeoutSeconds) * 1000 + 5000;
    for (int sock : idle) EXPECT_TRUE(load::ClosedWithin(sock, wait));
    const double cpu = load::CpuSeconds() - cpuBefore;
    RecordProperty("expiry_cpu_ms", std::to_string(static_cast<int>(cpu * 1000)));
    EXPECT_LT(cpu, 0.25);
    for (int sock : idle) close(sock);
    ExpectRangedRequestServed();
}

TEST_F(PlatformHttpServerLoadTest, BurstOfRequestsIsAnsweredInFull) {
    Start();
    const int count = load::Count(2000, 600);
    std::vector<std::string> requests;
    for (int i = 0; i < count; ++i)
        requests.push_back(
            Get("/movie.ts", "Range: bytes=" + std::to_string(i) + "-" + std::to_string(i + 99) + "\r\n"));
    const std::vector<load::Reply> replies = load::Burst(port, requests, 60000);
    int answered = 0;
    std::map<int, int> others;  // the statuses of the rest (0: none)
    for (int i = 0; i < count; ++i) {
        if (replies[i].status == 206 && replies[i].body == data.substr(static_cast<size_t>(i), 100))
            ++answered;
        else
            ++others[replies[i].status];
    }
    EXPECT_EQ(answered, count);
    for (const auto& [status, n] : others) ADD_FAILURE() << n << " answered " << status;
    ExpectRangedRequestServed();
}

TEST_F(PlatformHttpServerLoadTest, DescriptorExhaustionNeitherSpinsNorSticks) {
    // The sanitizer runtime opens descriptors for its own checks (a pipe to probe memory); with none left
    // it reports false type errors. The case runs in the plain build.
    if (load::kUnderSanitizer) GTEST_SKIP() << "needs free descriptors under the sanitizers";
    Start();
    std::vector<int> pending;
    {
        load::DescriptorExhaustion exhaustion(6);
        for (int i = 0; i < 6; ++i) {
            int sock = load::ConnectFrom(1, port);
            if (sock >= 0) {
                load::SendAll(sock, Get("/movie.ts"));
                pending.push_back(sock);
            }
        }
        ASSERT_FALSE(pending.empty());
        const double cpuBefore = load::CpuSeconds();
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        const double cpu = load::CpuSeconds() - cpuBefore;
        RecordProperty("cpu_ms_per_second_exhausted", std::to_string(static_cast<int>(cpu * 1000)));
        EXPECT_LT(cpu, 0.25);
    }
    // The waiting connections are served, told to come again or turned away; none is left hanging, and a
    // file that exists is never reported missing.
    for (int sock : pending) {
        const load::Reply reply = load::Parse(load::ReadUntilClose(sock, 5000));
        EXPECT_TRUE(reply.status == 0 || reply.status == 200 || reply.status == 503) << reply.status;
        close(sock);
    }
    ExpectRangedRequestServed();
}

TEST_F(PlatformHttpServerLoadTest, RangeTableAndNulPaths) {
    Start();
    struct Case {
        std::string path, range;
        int status;
        std::string contentRange;
        size_t first, count;
    } cases[] = {
        {"/movie.ts", "", 200, "", 0, 300000},
        {"/movie.ts", "bytes=0-", 206, "bytes 0-299999/300000", 0, 300000},
        {"/movie.ts", "bytes=0-99", 206, "bytes 0-99/300000", 0, 100},
        {"/movie.ts", "bytes=299990-", 206, "bytes 299990-299999/300000", 299990, 10},
        {"/movie.ts", "bytes=300000-", 416, "bytes */300000", 0, 0},
        {"/movie.ts%00.txt", "", 400, "", 0, 0},
    };
    for (const Case& c : cases) {
        int sock = load::ConnectFrom(1, port);
        ASSERT_GE(sock, 0);
        ASSERT_TRUE(load::SendAll(sock, Get(c.path, c.range.empty() ? "" : "Range: " + c.range + "\r\n")));
        const load::Reply reply = load::Parse(load::ReadUntilClose(sock));
        close(sock);
        EXPECT_EQ(reply.status, c.status) << c.path << " " << c.range;
        EXPECT_EQ(reply.Header("Content-Range"), c.contentRange) << c.range;
        if (c.count) {
            EXPECT_TRUE(reply.body == data.substr(c.first, c.count)) << c.range;
        }
    }
    ExpectRangedRequestServed();
}

// Attacks from the 40 addresses 127.0.0.2 to 127.0.0.41: request heads begun and never finished.
namespace {

constexpr int kAttackAddresses = 40;

std::vector<int> OpenPartialHeads(uint16_t port, int count) {
    std::vector<int> socks;
    for (int i = 0; i < count; ++i) {
        int sock = load::ConnectFrom(2 + i % kAttackAddresses, port);
        if (sock < 0) continue;
        (void)send(sock, "GET /movie.ts HTTP/1.1\r\nHost: 127.0.0.1\r\n", 41, MSG_NOSIGNAL | MSG_DONTWAIT);
        socks.push_back(sock);
    }
    return socks;
}

}  // namespace

TEST_F(PlatformHttpServerLoadTest, PartialHeadsFromManyAddressesThatHangUpAreLetGoAtOnce) {
    Start();
    ExpectRangedRequestServed();
    const load::ProcessFigures before = load::Figures();
    std::vector<int> attack = OpenPartialHeads(port, load::Count(1100, 300));
    ASSERT_GT(attack.size(), 256u);  // past the server's limit: some wait to be accepted
    // Slots are kept for an address that holds none.
    EXPECT_GE(AnswerMs("during_partial_heads"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(load::Count(3000, 300)));  // the attack lasts
    for (int sock : attack) close(sock);
    // The connections waiting to be accepted arrive with their hang-up already there; every one is let go
    // long before the two-minute idle time-out.
    EXPECT_GE(AnswerMs("after_partial_heads"), 0);
    EXPECT_TRUE(Eventually([&] { return load::Figures().descriptors <= before.descriptors; }, 10000))
        << load::Figures().descriptors << " descriptors, " << before.descriptors << " before";
    ExpectRangedRequestServed();
}

TEST_F(PlatformHttpServerLoadTest, TricklingHeadsFromManyAddressesAreClosedAtTheirDeadline) {
    HTTPServerLimits limits;
    limits.headTimeoutSeconds = static_cast<unsigned>(load::Count(30, 2));
    Start(limits);
    const load::ProcessFigures before = load::Figures();
    std::vector<int> attack = OpenPartialHeads(port, load::Count(1100, 300));
    // Each sends a header line now and then, which the head's deadline does not heed.
    const auto start = std::chrono::steady_clock::now();
    // Those still waiting to be accepted when the first ones are closed get a deadline of their own.
    const auto end = start + std::chrono::seconds(2 * limits.headTimeoutSeconds + 2);
    long worst = 0;
    while (std::chrono::steady_clock::now() < end) {
        for (int sock : attack) (void)send(sock, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL | MSG_DONTWAIT);
        const long answer = AnswerMs("during_trickle");
        EXPECT_GE(answer, 0);
        worst = std::max(worst, answer);
        std::this_thread::sleep_for(std::chrono::milliseconds(load::Count(10000, 500)));
    }
    RecordProperty("answer_ms_during_trickle_worst", std::to_string(worst));
    // Every trickling connection was closed, answered 503 or let go at its deadline.
    int open = 0;
    for (int sock : attack) open += load::ClosedWithin(sock, 5000) ? 0 : 1;
    EXPECT_EQ(open, 0);
    for (int sock : attack) close(sock);
    EXPECT_TRUE(Eventually([&] { return load::Figures().descriptors <= before.descriptors; }, 10000));
    ExpectRangedRequestServed();
}

TEST_F(PlatformHttpServerLoadTest, LongQueriesFromManyAddressesAreAnswered414AtOnce) {
    Start();
    // 480 short fields: a request line of about 3.3 KB.
    std::string query;
    for (int i = 0; i < 480; ++i) query += (i ? "&p" : "?p") + std::to_string(i) + "=" + std::to_string(i % 10);
    const int count = load::Count(2000, 400);
    std::vector<std::string> requests(static_cast<size_t>(count), Get("/movie.ts" + query));
    std::vector<load::Reply> replies;
    std::thread attacker([&] { replies = load::Burst(port, requests, 30000); });
    EXPECT_GE(AnswerMs("during_long_queries"), 0);
    attacker.join();
    ExpectAll414(replies, count);
    ExpectRangedRequestServed();
}

// Attacks from many addresses, each holding a few connections, that hold their slots once their request head
// is whole: bodies that come a byte a second, or replies read a few bytes a second. A connection that is
// closed or answered comes again a tenth of a second later. By default from the 40 addresses 127.0.0.2 to
// 127.0.0.41, ten connections each, opened in turn over the addresses; a crowd from `firstAddress` opens each
// address's connections together, as a client that opens several at once.
namespace {

enum class Slowness { Body, Reader };

class ReconnectingAttack {
public:
    ReconnectingAttack(uint16_t port, Slowness slowness, int addresses = kAttackAddresses, int each = 10,
                       int firstAddress = 0)
        : m_port(port),
          m_slowness(slowness),
          m_addresses(addresses),
          m_each(each),
          m_firstAddress(firstAddress),
          m_socks(static_cast<size_t>(addresses * each), -1),
          m_thread([this] { Run(); }) {}
    ~ReconnectingAttack() { Stop(); }
    void Stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        for (int& sock : m_socks) {
            if (sock >= 0) close(sock);
            sock = -1;
        }
    }
    int Opened() const { return m_opened; }

private:
    void Open(size_t i) {
        const bool reader = m_slowness == Slowness::Reader;
        const int sock = load::ConnectFrom(m_firstAddress ? m_firstAddress + static_cast<int>(i / m_each)
                                                          : 2 + static_cast<int>(i % m_addresses),
                                           m_port, reader ? 4096 : 0);
        if (sock < 0) return;
        const std::string head =
            reader ? "GET /big.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
                   : "POST /sink HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/octet-stream\r\n"
                     "Content-Length: 100000\r\n\r\nx";
        (void)send(sock, head.data(), head.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        m_socks[i] = sock;
        ++m_opened;
    }
    void Drop(size_t i) {
        close(m_socks[i]);
        m_socks[i] = -1;
    }
    void Run() {
        using Clock = std::chrono::steady_clock;
        const auto end = Clock::now() + std::chrono::minutes(2);  // the case stops it long before
        auto nextTrickle = Clock::now();
        std::vector<pollfd> entries(m_socks.size());
        char buffer[4096];
        while (!m_stop && Clock::now() < end) {
            for (size_t i = 0; i < m_socks.size() && !m_stop; ++i)
                if (m_socks[i] < 0) Open(i);
            // A reader's pending reply keeps its socket readable: only the server's close is watched there.
            const short events = m_slowness == Slowness::Reader ? POLLRDHUP : POLLIN | POLLRDHUP;
            for (size_t i = 0; i < m_socks.size(); ++i) entries[i] = {m_socks[i], events, 0};
            (void)poll(entries.data(), entries.size(), 100);
            for (size_t i = 0; i < m_socks.size(); ++i) {
                if (m_socks[i] < 0 || !entries[i].revents) continue;
                if (m_slowness == Slowness::Reader || entries[i].revents & (POLLRDHUP | POLLHUP | POLLERR)) {
                    Drop(i);
                    continue;
                }
                const ssize_t n = recv(m_socks[i], buffer, sizeof buffer, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN)) Drop(i);
            }
            if (Clock::now() < nextTrickle) continue;
            nextTrickle += std::chrono::seconds(1);
            for (size_t i = 0; i < m_socks.size(); ++i) {
                if (m_socks[i] < 0) continue;
                if (m_slowness == Slowness::Body) {
                    (void)send(m_socks[i], "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                } else {
                    const ssize_t n = recv(m_socks[i], buffer, 16, MSG_DONTWAIT);
                    if (n == 0 || (n < 0 && errno != EAGAIN)) Drop(i);
                }
            }
        }
    }

    const uint16_t m_port;
    const Slowness m_slowness;
    const size_t m_addresses;
    const size_t m_each;
    const int m_firstAddress;
    std::vector<int> m_socks;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_opened{0};
    std::thread m_thread;
};

// A client on a slow link that keeps its pace: `bytesPerSecond` in tenths of a second for `seconds`, from
// 127.0.0.50; the status of the reply and its body.
load::Reply SteadyUpload(uint16_t port, int bytesPerSecond, int seconds) {
    const int total = bytesPerSecond * seconds;
    int sock = load::ConnectFrom(50, port);
    if (sock < 0) return {};
    load::SendAll(sock, "POST /sink HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                        "Content-Type: application/octet-stream\r\nContent-Length: " +
                            std::to_string(total) + "\r\n\r\n");
    const auto start = std::chrono::steady_clock::now();
    for (int tenth = 1, sent = 0; sent < total; ++tenth) {
        const int due = std::min(total, bytesPerSecond * tenth / 10);
        if (!load::SendAll(sock, std::string(static_cast<size_t>(due - sent), 'u'))) break;
        sent = due;
        std::this_thread::sleep_until(start + std::chrono::milliseconds(100 * tenth));
    }
    const load::Reply reply = load::Parse(load::ReadUntilClose(sock, 10000));
    close(sock);
    return reply;
}

}  // namespace

TEST_F(PlatformHttpServerLoadTest, SlowBodiesFromManyAddressesLeaveNewClientsAnsweredAndASteadyUploadGoesThrough) {
    HTTPServerLimits limits;
    limits.paceGraceSeconds = static_cast<unsigned>(load::Count(20, 2));
    Start(limits);
    server->addRoute("POST", "/sink", [](const platform::HTTPRequest& request) {
        return platform::HTTPResponse::text(200, std::to_string(request.body.size()));
    });
    ReconnectingAttack attack(port, Slowness::Body);
    ASSERT_TRUE(Eventually([&] { return attack.Opened() >= 400; }, 10000));
    // Twice the least pace, from an address of its own, while the attack lasts.
    const int seconds = load::Count(30, 4);
    load::Reply upload;
    std::thread uploader([&] { upload = SteadyUpload(port, 8192, seconds); });
    AskEverySecond("during_slow_bodies", load::Count(40, 6));
    uploader.join();
    EXPECT_EQ(upload.status, 200);
    EXPECT_EQ(upload.body, std::to_string(8192 * seconds));
    attack.Stop();
    ExpectRangedRequestServed();
}

TEST_F(PlatformHttpServerLoadTest, SlowReadersFromManyAddressesLeaveNewClientsAnswered) {
    // A large file, so that what each reader does not read stays with the server.
    std::ofstream(folder + "/big.bin").close();
    std::filesystem::resize_file(folder + "/big.bin", 256ull << 20);
    HTTPServerLimits limits;
    limits.paceGraceSeconds = static_cast<unsigned>(load::Count(20, 2));
    Start(limits);
    ReconnectingAttack attack(port, Slowness::Reader);
    ASSERT_TRUE(Eventually([&] { return attack.Opened() >= 400; }, 10000));
    AskEverySecond("during_slow_readers", load::Count(40, 6));
    attack.Stop();
    ExpectRangedRequestServed();
}

TEST_F(PlatformHttpServerLoadTest, TargetsOfEmptyFieldsFromManyAddressesAreAnswered414) {
    Start();
    // 2,045 empty fields: a target of 2,048 bytes, within the length taken.
    const std::string target = "/x?" + std::string(2045, '&');
    const int count = load::Count(2000, 400);
    std::vector<std::string> requests(static_cast<size_t>(count), Get(target));
    std::vector<load::Reply> replies;
    std::thread attacker([&] { replies = load::Burst(port, requests, 30000); });
    EXPECT_GE(AnswerMs("during_empty_fields"), 0);
    attacker.join();
    ExpectAll414(replies, count);
    ExpectRangedRequestServed();
}

// Crowds of addresses that each stay within their share: every slot and the whole waiting room are held, and
// newcomers keep coming. Attackers from 127.0.1.x.
TEST_F(PlatformHttpServerLoadTest, CrowdsOfAddressesWithinTheirSharesLeaveNewClientsAnswered) {
    std::ofstream(folder + "/big.bin").close();
    std::filesystem::resize_file(folder + "/big.bin", 256ull << 20);
    const struct Crowd {
        const char* what;
        int addresses, each;
        Slowness slowness;
        int firstAskAfterSeconds;
        unsigned paceGraceSeconds;  // short where the attackers are to be cut at their pace and come again
    } crowds[] = {
        {"slow_bodies_240x2", 240, 2, Slowness::Body, 0, 20},
        {"slow_bodies_80x4_later", 80, 4, Slowness::Body, load::Count(40, 4),
         static_cast<unsigned>(load::Count(20, 2))},
        {"slow_bodies_40x10_from_2s", 40, 10, Slowness::Body, 2, 20},
        {"slow_readers_40x10_from_2s", 40, 10, Slowness::Reader, 2, 20},
        // Few addresses, each at its limit: those holding more than their share of the room give way.
        {"slow_bodies_10x32", 10, 32, Slowness::Body, 0, 20},
        {"slow_readers_10x32", 10, 32, Slowness::Reader, 0, 20},
    };
    for (const Crowd& crowd : crowds) {
        server->stop();
        HTTPServerLimits limits;
        limits.paceGraceSeconds = crowd.paceGraceSeconds;
        Start(limits);
        server->addRoute("POST", "/sink", [](const platform::HTTPRequest& request) {
            return platform::HTTPResponse::text(200, std::to_string(request.body.size()));
        });
        ReconnectingAttack attack(port, crowd.slowness, crowd.addresses, crowd.each, 257);
        std::this_thread::sleep_for(std::chrono::seconds(crowd.firstAskAfterSeconds));
        AskEverySecond(crowd.what, load::Count(40, 4));
        attack.Stop();
        ExpectRangedRequestServed();
    }
}

// Clients that keep their connection open between requests, each asking for a small range once every
// interval, from `addresses` addresses starting at 127.0.2.1. A connection the server closed is opened
// again for the next request; one closed before any reply came, as a kept connection may be, is tried once
// more on a new connection, as HTTP clients do.
namespace {

class KeepAliveCrowd {
public:
    KeepAliveCrowd(uint16_t port, int addresses, int each, std::chrono::milliseconds interval)
        : m_port(port),
          m_addresses(addresses),
          m_clients(static_cast<size_t>(addresses * each)),
          m_interval(interval) {
        m_thread = std::thread([this] { Run(); });
    }
    ~KeepAliveCrowd() { Stop(); }
    void Stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        for (Client& client : m_clients)
            if (client.sock >= 0) close(client.sock);
        m_clients.clear();
    }
    size_t Size() const { return m_total; }
    int EverServed() const { return m_everServed; }
    int Served() const { return m_served; }
    int Busy() const { return m_busy; }
    int Unanswered() const { return m_unanswered; }
    double CpuSeconds() const { return m_cpu; }

private:
    using Clock = std::chrono::steady_clock;
    struct Client {
        int sock = -1;
        Clock::time_point nextAsk, askedAt;
        bool asking = false, reused = false, retried = false, served = false;
        std::string raw;
    };
    static const std::string& Request() {
        static const std::string request =
            "GET /movie.ts HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=0-99\r\n\r\n";
        return request;
    }
    void Send(size_t i) {
        Client& client = m_clients[i];
        char probe;
        if (client.sock >= 0) {
            const ssize_t n = recv(client.sock, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
            if (!(n < 0 && errno == EAGAIN)) {  // the server closed it (or sent what was not asked)
                close(client.sock);
                client.sock = -1;
            }
        }
        client.reused = client.sock >= 0;
        if (client.sock < 0) client.sock = load::ConnectFrom(513 + static_cast<int>(i % m_addresses), m_port);
        client.raw.clear();
        client.asking = true;
        if (client.sock >= 0 && load::SendAll(client.sock, Request())) return;
        if (client.reused && !client.retried) {
            close(client.sock);
            client.sock = -1;
            client.retried = true;
            Send(i);
            return;
        }
        Finish(i, 0);
    }
    void Finish(size_t i, int status) {
        Client& client = m_clients[i];
        client.asking = false;
        client.retried = false;
        client.nextAsk += m_interval;
        if (status == 206) {
            ++m_served;
            if (!client.served) ++m_everServed;
            client.served = true;
        } else if (status == 503) {
            ++m_busy;
        } else {
            ++m_unanswered;
        }
        if (status != 206 && client.sock >= 0) {
            close(client.sock);
            client.sock = -1;
        }
    }
    // Reads what came; a whole reply (head and the length it names) finishes the request.
    void Read(size_t i) {
        Client& client = m_clients[i];
        char buffer[4096];
        const ssize_t n = recv(client.sock, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && errno == EAGAIN) return;
        if (n <= 0) {
            const bool nothing = client.raw.empty();
            close(client.sock);
            client.sock = -1;
            if (nothing && client.reused && !client.retried) {
                client.retried = true;
                Send(i);
                return;
            }
            Finish(i, load::Parse(client.raw).status);
            return;
        }
        client.raw.append(buffer, static_cast<size_t>(n));
        const load::Reply reply = load::Parse(client.raw);
        if (reply.status == 0) return;
        const size_t length = static_cast<size_t>(atoi(reply.Header("Content-Length").c_str()));
        if (reply.body.size() >= length) Finish(i, reply.status);
    }
    void Run() {
        const auto start = Clock::now();
        m_total = m_clients.size();
        for (size_t i = 0; i < m_clients.size(); ++i)
            m_clients[i].nextAsk = start + m_interval * i / m_clients.size();
        const auto end = start + std::chrono::minutes(3);  // the case stops it long before
        std::vector<pollfd> entries;
        std::vector<size_t> index;
        while (!m_stop && Clock::now() < end) {
            const auto now = Clock::now();
            entries.clear();
            index.clear();
            for (size_t i = 0; i < m_clients.size(); ++i) {
                Client& client = m_clients[i];
                if (!client.asking && now >= client.nextAsk) {
                    client.askedAt = now;
                    Send(i);
                }
                if (client.asking && now - client.askedAt > std::chrono::seconds(10)) Finish(i, 0);
                if (client.asking) {
                    entries.push_back({client.sock, POLLIN, 0});
                    index.push_back(i);
                }
            }
            (void)poll(entries.data(), entries.size(), 10);
            for (size_t k = 0; k < entries.size(); ++k)
                if (entries[k].revents) Read(index[k]);
        }
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        m_cpu = static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
    }

    const uint16_t m_port;
    const size_t m_addresses;
    std::vector<Client> m_clients;
    const std::chrono::milliseconds m_interval;
    std::atomic<bool> m_stop{false};
    std::atomic<size_t> m_total{0};
    std::atomic<int> m_everServed{0}, m_served{0}, m_busy{0}, m_unanswered{0};
    std::atomic<double> m_cpu{0};
    std::thread m_thread;
};

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

TEST_F(PlatformHttpServerLoadTest, KeptAliveClientsInTheirThousandsAreEachServedAndNewClientsAnswered) {
    Start();
    // More clients than slots and waiting places together (256 and 64).
    const std::chrono::milliseconds interval(load::Count(10000, 4000));
    const double cpuBefore = load::CpuSeconds(), askerCpuBefore = ThreadCpuSeconds();
    KeepAliveCrowd crowd(port, 100, load::Count(20, 4), interval);
    // From the moment every client has asked once.
    std::this_thread::sleep_for(interval);
    AskEverySecond("keep_alive_crowd", load::Count(30, 6));
    crowd.Stop();
    // The server's share of the time: the crowd and the asking client ran in this process too.
    const double seconds = interval.count() / 1000.0 + load::Count(30, 6);
    const double serverCpu =
        load::CpuSeconds() - cpuBefore - crowd.CpuSeconds() - (ThreadCpuSeconds() - askerCpuBefore);
    std::printf(
        "[ crowd ] %zu clients: %d ever served, %d served, %d busy, %d unanswered; server CPU %.2f s "
        "in %.0f s\n",
        crowd.Size(), crowd.EverServed(), crowd.Served(), crowd.Busy(), crowd.Unanswered(), serverCpu,
        seconds);
    RecordProperty("keep_alive_server_cpu_ms", std::to_string(static_cast<int>(serverCpu * 1000)));
    EXPECT_EQ(crowd.EverServed(), static_cast<int>(crowd.Size()));
    EXPECT_EQ(crowd.Unanswered(), 0);
    ExpectRangedRequestServed();
}

// A reply larger than what the system queues for the socket, read a little above the least pace: the
// server then writes nothing for longer than the idle time-out while the reader drains the queue.
TEST_F(PlatformHttpServerLoadTest, AReplyReadAboveThePaceArrivesWholePastTheIdleTimeOut) {
    HTTPServerLimits limits;
    limits.idleTimeoutSeconds = static_cast<unsigned>(load::Count(120, 1));
    limits.minimumBytesPerSecond = static_cast<unsigned>(load::Count(4096, 512 * 1024));
    limits.paceGraceSeconds = static_cast<unsigned>(load::Count(20, 1));
    const size_t size = static_cast<size_t>(load::Count(3, 4)) << 20;
    std::string big(size, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7 + i / 4099) & 0xFF);
    std::ofstream(folder + "/big.bin", std::ios::binary) << big;
    Start(limits);
    const size_t perTenth = limits.minimumBytesPerSecond * 11 / 100;  // 10% above the pace
    int sock = load::ConnectFrom(1, port);
    ASSERT_GE(sock, 0);
    ASSERT_TRUE(load::SendAll(sock, Get("/big.bin")));
    std::string raw;
    std::vector<char> buffer(perTenth);
    const auto start = std::chrono::steady_clock::now();
    // Bounded: the whole reply takes about size / (1.1 * pace).
    for (int tenth = 1; tenth < 20 * 3600; ++tenth) {
        const ssize_t n = recv(sock, buffer.data(), buffer.size(), MSG_WAITALL);
        if (n <= 0) break;
        raw.append(buffer.data(), static_cast<size_t>(n));
        std::this_thread::sleep_until(start + std::chrono::milliseconds(100 * tenth));
    }
    close(sock);
    const auto took =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    const load::Reply reply = load::Parse(raw);
    std::printf("[ reader ] %zu of %zu bytes in %lld s\n", reply.body.size(), size,
                static_cast<long long>(took.count()));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body.size(), size);
    EXPECT_TRUE(reply.body == big);
    EXPECT_GT(took.count(), limits.idleTimeoutSeconds);
}

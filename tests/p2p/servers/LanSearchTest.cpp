#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "p2p/core/EngineConfig.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/EngineState.h"
#include "p2p/core/NetServices.h"
#include "p2p/core/Utility.h"
#include "p2p/net/servers/LanSearch.h"
#include "p2p/net/servers/ServerWire.h"
#include "tests/p2p/fakes/RecordingServices.h"

namespace {

const uint8_t kHeld[20] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA,
                           0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x01, 0x02, 0x03, 0x04, 0x05};
const uint8_t kOther[20] = {7};
const uint8_t kPeerA[] = "VEXO0021ABCD0123ABCD";
constexpr uint16_t kLanPort = 20110;

uint32_t Loopback() { return htonl(INADDR_LOOPBACK); }

TEST(LanMessageTest, ParsesRequestsAndAnswers) {
    std::string hex = HashToHex(kHeld);
    struct Case {
        const char* name;
        std::string text;
        LanMessage::Kind kind;
        uint32_t address;
        uint32_t port;
    } cases[] = {
        {"request", BuildLanRequest(kHeld), LanMessage::kRequest, 0, 0},
        {"answer", BuildLanAnswer(kHeld, kPeerA, inet_addr("192.168.1.9"), 4321), LanMessage::kAnswer,
         inet_addr("192.168.1.9"), 4321},
        {"both texts count as a request",
         "HTTP/1.1 200 OK\r\nVEXOPLAYER-LAN-SEARCH * HTTP/1.1\r\nHASH:" + hex + "\r\n", LanMessage::kRequest, 0, 0},
        {"no port", "HTTP/1.1 200 OK\r\nHASH:" + hex + "\r\nID:VEXO0021ABCD0123ABCD\r\nIP:10.0.0.1\r\n",
         LanMessage::kAnswer, inet_addr("10.0.0.1"), 0},
        {"no address", "HTTP/1.1 200 OK\r\nHASH:" + hex + "\r\nPORT:80\r\n", LanMessage::kAnswer, 0, 80},
        {"port out of range", "HTTP/1.1 200 OK\r\nHASH:" + hex + "\r\nPORT:99999\r\n", LanMessage::kAnswer, 0, 0},
        {"no hash", "VEXOPLAYER-LAN-SEARCH * HTTP/1.1\r\n\r\n", LanMessage::kNone, 0, 0},
        {"short hash", "VEXOPLAYER-LAN-SEARCH * HTTP/1.1\r\nHASH:" + hex.substr(0, 39), LanMessage::kNone, 0, 0},
        {"neither text", "GET / HTTP/1.1\r\nHASH:" + hex + "\r\n", LanMessage::kNone, 0, 0},
        {"oversized garbage", std::string(5000, 'H'), LanMessage::kNone, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LanMessage m = ParseLanMessage(c.text.data(), c.text.size());
        EXPECT_EQ(m.kind, c.kind);
        if (c.kind == LanMessage::kNone) continue;
        EXPECT_EQ(memcmp(m.hash, kHeld, 20), 0);
        EXPECT_EQ(m.address, c.address);
        EXPECT_EQ(m.port, c.port);
    }
    EXPECT_EQ(BuildLanRequest(kHeld), "VEXOPLAYER-LAN-SEARCH * HTTP/1.1\r\nHASH:" + hex + "\r\n\r\n");
    EXPECT_EQ(BuildLanAnswer(kHeld, kPeerA, inet_addr("10.1.2.3"), 4321),
              "HTTP/1.1 200 OK\r\nHASH:" + hex + "\r\nID:VEXO0021ABCD0123ABCD\r\nIP:10.1.2.3\r\nPORT:4321\r\n\r\n");
}

// Runs body in a child process inside a network namespace of its own (only a loopback interface with a
// multicast route), so nothing of the search leaves the test. The body answers "" or what failed.
void InPrivateNetwork(const std::function<std::string()>& body) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        std::string result;
        if (unshare(CLONE_NEWNET) != 0) {
            result = "SKIP";
        } else if (system("ip link set lo up && ip link set lo multicast on && "
                          "ip route add 224.0.0.0/4 dev lo") != 0) {
            result = "SKIP";
        } else {
            result = body();
        }
        (void)!write(pipeFds[1], result.data(), result.size());
        _exit(0);
    }
    close(pipeFds[1]);
    std::string result;
    char buffer[512];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) result.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (result == "SKIP") GTEST_SKIP() << "no private network namespace here";
    EXPECT_EQ(result, "");
}

void UseSettings(bool loop) {
    EngineSettings settings;
    settings.lanMulticastLoop = loop;
    settings.localAddress = htonl(INADDR_LOOPBACK);
    SetEngineSettings(settings);
}

// Receives one datagram within waitMs on fd; "" when none.
std::string ReceiveText(int fd, int waitMs, uint32_t* from = nullptr) {
    uint8_t buffer[2048];
    int n = ReceiveDatagram(fd, waitMs, buffer, sizeof buffer, from, nullptr);
    return n > 0 ? std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(n)) : "";
}

std::string Send(int fd, const std::string& text) {
    return SendDatagram(fd, Loopback(), kLanPort, text.data(), text.size()) ? "" : "send failed; ";
}

TEST(LanSearchTest, AnswersRequestsForHeldTasksOnly) {
    InPrivateNetwork([] {
        UseSettings(false);
        CLanSearch search;
        if (search.Init() != 1) return std::string("init failed");
        search.SetTaskCheck([](const uint8_t* hash) { return memcmp(hash, kHeld, 20) == 0; });
        search.SetAnswerIdentity([](uint8_t id[20], uint32_t* address, uint16_t* port) {
            memcpy(id, kPeerA, 20);
            *address = Loopback();
            *port = 4321;
        });
        int asker = OpenUdpSocket(Loopback(), 0);
        std::string failures = Send(asker, BuildLanRequest(kOther));
        search.Process(500);
        if (!ReceiveText(asker, 200).empty()) failures += "answered an unheld hash; ";
        failures += Send(asker, "HTTP/1.1 200 OK\r\n" + BuildLanRequest(kHeld));
        search.Process(500);
        std::string answer = ReceiveText(asker, 1000);
        if (answer != BuildLanAnswer(kHeld, kPeerA, Loopback(), 4321)) failures += "answer was: " + answer;
        close(asker);
        // A request from outside the local network learns nothing.
        if (system("ip addr add 198.51.100.7/32 dev lo") != 0) return failures + "no public address; ";
        int outsider = OpenUdpSocket(inet_addr("198.51.100.7"), 0);
        failures += Send(outsider, BuildLanRequest(kHeld));
        search.Process(500);
        if (!ReceiveText(outsider, 200).empty()) failures += "answered a public sender; ";
        close(outsider);
        return failures;
    });
}

// Without a given identity an answer names the port the engine listens on, whatever the configuration
// file holds (a port drawn at random there when none is set).
TEST(LanSearchTest, AnAnswerNamesThePortTheEngineListensOn) {
    InPrivateNetwork([] {
        UseSettings(false);
        EngineConfig config = GetEngineConfig();
        config.listenPort = 7777;
        SetEngineConfig(config);
        g_listenPort.store(5123);
        CLanSearch search;
        if (search.Init() != 1) return std::string("init failed");
        search.SetTaskCheck([](const uint8_t* hash) { return memcmp(hash, kHeld, 20) == 0; });
        int asker = OpenUdpSocket(Loopback(), 0);
        std::string failures = Send(asker, BuildLanRequest(kHeld));
        search.Process(500);
        std::string answer = ReceiveText(asker, 1000);
        if (answer.find("\r\nPORT:5123\r\n") == std::string::npos) failures += "answer was: " + answer;
        close(asker);
        return failures;
    });
}

TEST(LanSearchTest, AnswersAddAPeerOnlyForTheirOwnSender) {
    InPrivateNetwork([] {
        UseSettings(false);
        auto log = std::make_shared<CallLog>();
        CMsgPoolInterface::SetFactory([log] { return std::make_unique<FakeMsgPool>(log); });
        CLanSearch search;
        if (search.Init() != 1) return std::string("init failed");
        search.SetTaskCheck([](const uint8_t* hash) { return memcmp(hash, kHeld, 20) == 0; });
        int peer = OpenUdpSocket(Loopback(), 0);
        std::string hex = HashToHex(kHeld);
        std::string failures;
        for (const std::string& text :
             {"HTTP/1.1 200 OK\r\nHASH:" + hex + "\r\nID:VEXO0021ABCD0123ABCD\r\nIP:127.0.0.1\r\n\r\n",
              "HTTP/1.1 200 OK\r\nHASH:" + hex + "\r\nID:VEXO0021ABCD0123ABCD\r\nPORT:4000\r\n\r\n",
              BuildLanAnswer(kHeld, kPeerA, inet_addr("10.9.9.9"), 4000),
              BuildLanAnswer(kOther, kPeerA, Loopback(), 4000), BuildLanAnswer(kHeld, kPeerA, Loopback(), 4000)}) {
            failures += Send(peer, text);
            search.Process(500);
        }
        // An answer without a port goes to the peer cache with port 0, which decides what to do with it.
        auto lines = log->Lines();
        std::vector<std::string> expected = {"MsgPool.CacheOnePeer " + hex + " ABCD0123ABCD 127.0.0.1:0 0 3 0",
                                             "MsgPool.CacheOnePeer " + hex + " ABCD0123ABCD 127.0.0.1:4000 0 3 0"};
        if (lines != expected) {
            failures += "recorded:";
            for (const auto& line : lines) failures += " [" + line + "]";
        }
        close(peer);
        CMsgPoolInterface::FreeInstance();
        return failures;
    });
}

TEST(LanSearchTest, TwoEnginesInTwoNetworksFindEachOther) {
    InPrivateNetwork([] {
        UseSettings(false);
        // A runs in a network of its own joined to B's by a veth pair: A holds the task and answers; B
        // searches and hands A to its message pool.
        int toB[2], toA[2];
        if (pipe(toB) != 0 || pipe(toA) != 0) return std::string("pipe");
        const uint32_t addressA = inet_addr("10.77.0.2");
        pid_t a = fork();
        if (a == 0) {
            int step = unshare(CLONE_NEWNET) == 0 ? 1 : 0;
            (void)!write(toB[1], &step, sizeof step);
            if (read(toA[0], &step, sizeof step) != sizeof step) _exit(1);
            step = system("ip link set lo up && ip addr add 10.77.0.2/24 dev vb && ip link set vb up && "
                          "ip route add 224.0.0.0/4 dev vb") == 0;
            CLanSearch search;
            search.SetTaskCheck([](const uint8_t* hash) { return memcmp(hash, kHeld, 20) == 0; });
            search.SetAnswerIdentity([addressA](uint8_t id[20], uint32_t* address, uint16_t* port) {
                memcpy(id, kPeerA, 20);
                *address = addressA;
                *port = 4321;
            });
            step = step && search.Init() == 1;
            (void)!write(toB[1], &step, sizeof step);
            for (int i = 0; i < 60; ++i) search.Process(50);
            _exit(0);
        }
        auto finish = [&](const std::string& result) {
            int status = 0;
            kill(a, SIGKILL);
            waitpid(a, &status, 0);
            return result;
        };
        int step = 0;
        if (read(toB[0], &step, sizeof step) != sizeof step || step != 1) return finish("A has no network");
        std::string link = "ip link add va type veth peer name vb netns " + std::to_string(a) +
                           " && ip addr add 10.77.0.1/24 dev va && ip link set va up && "
                           "ip route replace 224.0.0.0/4 dev va";
        if (system(link.c_str()) != 0) return finish("SKIP");
        (void)!write(toA[1], &step, sizeof step);
        if (read(toB[0], &step, sizeof step) != sizeof step || step != 1) return finish("A did not start");
        auto log = std::make_shared<CallLog>();
        CMsgPoolInterface::SetFactory([log] { return std::make_unique<FakeMsgPool>(log); });
        CLanSearch b;
        b.SetTaskCheck([](const uint8_t* hash) { return memcmp(hash, kHeld, 20) == 0; });
        if (b.Init() != 1) return finish("B did not start");
        b.Search(kHeld);
        std::string expected = "MsgPool.CacheOnePeer " + HashToHex(kHeld) + " ABCD0123ABCD 10.77.0.2:4321 0 3 0";
        for (int i = 0; i < 60 && !log->Contains(expected); ++i) b.Process(50);
        CMsgPoolInterface::FreeInstance();
        return finish(log->Contains(expected) ? std::string() : std::string("B did not add A"));
    });
}

}  // namespace

#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <vector>

#include "p2p/core/EngineSettings.h"
#include "p2p/net/StunClient.h"
#include "p2p/net/StunMessage.h"
#include "tests/p2p/net/FakeStunServer.h"
#include "tests/p2p/net/NetTestSupport.h"
#include "tests/support/FreePort.h"

namespace {

// Treats 127.0.0.9 as the public address of a NAT in front of us: it cannot be bound here.
class NatStunClient : public CStunClient {
protected:
    bool CanBindLocally(uint32_t address) override {
        return address != Loopback(9) && CStunClient::CanBindLocally(address);
    }
};

std::vector<uint8_t> Header(uint16_t type, uint16_t length) {
    std::vector<uint8_t> m = {static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type),
                              static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    for (int i = 0; i < 16; ++i) m.push_back(static_cast<uint8_t>(i));
    return m;
}

std::vector<uint8_t> WithAttribute(uint16_t type, std::vector<uint8_t> value, size_t declared = SIZE_MAX) {
    uint16_t size = static_cast<uint16_t>(declared == SIZE_MAX ? value.size() : declared);
    auto m = Header(0x0101, static_cast<uint16_t>(4 + value.size()));
    m.push_back(static_cast<uint8_t>(type >> 8));
    m.push_back(static_cast<uint8_t>(type));
    m.push_back(static_cast<uint8_t>(size >> 8));
    m.push_back(static_cast<uint8_t>(size));
    m.insert(m.end(), value.begin(), value.end());
    return m;
}

const std::vector<uint8_t> kIpv4 = {0, 1, 0x12, 0x34, 127, 0, 0, 5};

class StunTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        EngineSettings settings = *GetEngineSettings();
        // Short waits keep the table quick; a reply still has several waits to arrive on a loaded machine.
        settings.stunWaitMs = 50;
        SetEngineSettings(settings);
    }
    // A free pair of local ports P, P + 1 (host order), drawn from below the system's ephemeral range and
    // above the engine's own random ports: a socket bound to port 0 anywhere on the machine (another test's
    // server, a peer) can never be handed one of them between this check and the client's bind.
    static int FreePortPair() {
        int ephemeralLow = 32768;
        std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeralLow;
        const int first = 22000, last = std::min(30000, ephemeralLow) - 2;
        std::random_device seed;
        std::mt19937 random(seed());
        std::uniform_int_distribution<int> pick(first, last);
        for (int attempt = 0; attempt < 200; ++attempt) {
            // Free on every address, as the client binds them.
            const int p = pick(random);
            if (kesu_test::isPortFree(p) && kesu_test::isPortFree(p + 1)) return p;
        }
        return 0;
    }
    static std::string Server(uint16_t port) { return "127.0.0.1:" + std::to_string(ntohs(port)); }
};

}  // namespace

TEST(StunMessageTest, ParseTable) {
    StunMessage m;
    auto good = WithAttribute(STUN_MAPPED_ADDRESS, kIpv4);
    ASSERT_TRUE(ParseStunMessage(good.data(), good.size(), &m));
    EXPECT_TRUE(m.mapped.present);
    EXPECT_EQ(m.mapped.ip, Loopback(5));
    EXPECT_EQ(m.mapped.port, htons(0x1234));
    EXPECT_EQ(m.type, 0x0101);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
    } cases[] = {
        {"header only", Header(0x0101, 0), true},
        {"shorter than a header", std::vector<uint8_t>(19, 0), false},
        {"length word too large", Header(0x0101, 4), false},
        {"attribute runs past the end", WithAttribute(STUN_MAPPED_ADDRESS, kIpv4, 12), false},
        {"half an attribute header", [] {
             auto h = Header(0x0101, 2);
             h.push_back(0);
             h.push_back(1);
             return h;
         }(), false},
        {"IPv6 family", WithAttribute(STUN_CHANGED_ADDRESS, {0, 2, 0, 1, 1, 2, 3, 4}), false},
        {"short address", WithAttribute(STUN_SOURCE_ADDRESS, {0, 1, 0, 1}), false},
        {"change request of 4 bytes", WithAttribute(STUN_CHANGE_REQUEST, {0, 0, 0, 6}), true},
        {"change request of 8 bytes", WithAttribute(STUN_CHANGE_REQUEST, std::vector<uint8_t>(8, 0)), false},
        {"user name of 8 bytes", WithAttribute(STUN_USERNAME, std::vector<uint8_t>(8, 'u')), true},
        {"user name of 6 bytes", WithAttribute(STUN_USERNAME, std::vector<uint8_t>(6, 'u')), false},
        {"password of 260 bytes", WithAttribute(STUN_PASSWORD, std::vector<uint8_t>(260, 'p')), false},
        {"integrity of 20 bytes", WithAttribute(STUN_MESSAGE_INTEGRITY, std::vector<uint8_t>(20, 1)), true},
        {"integrity of 16 bytes", WithAttribute(STUN_MESSAGE_INTEGRITY, std::vector<uint8_t>(16, 1)), false},
        {"unknown mandatory attribute", WithAttribute(0x0030, {1, 2, 3, 4}), false},
        {"unknown optional attribute", WithAttribute(0x8028, {1, 2, 3, 4}), true},
        {"server name", WithAttribute(STUN_SERVER_NAME, {'a', 'b', 'c', 'd'}), true},
        {"xor mapped address", WithAttribute(STUN_XOR_MAPPED_ADDRESS, kIpv4), true},
    };
    for (auto& c : cases) {
        EXPECT_EQ(ParseStunMessage(c.bytes.data(), c.bytes.size(), &m), c.ok) << c.what;
    }
    uint8_t request[28];
    uint8_t id[16] = {11, 1, 2, 3};
    ASSERT_EQ(BuildStunBindingRequest(id, STUN_CHANGE_IP, request), 28u);
    ASSERT_TRUE(ParseStunMessage(request, 28, &m));
    EXPECT_EQ(m.type, STUN_BINDING_REQUEST);
    EXPECT_EQ(m.id[0], 11);
    EXPECT_TRUE(m.hasChangeRequest);
    EXPECT_EQ(m.changeRequest, STUN_CHANGE_IP);
}

TEST(StunClassifyTest, OutcomeTable) {
    struct Case {
        StunOutcome o;
        int code;
    } cases[] = {
        {{false, false, false, false, false, false, false}, NAT_UDP_BLOCKED},
        {{true, true, true, false, true, false, true}, NAT_OPEN},
        {{true, false, false, false, true, false, false}, NAT_SYMMETRIC_FIREWALL},
        {{true, true, false, false, false, true, false}, NAT_FULL_CONE},
        {{true, false, true, false, false, true, false}, NAT_RESTRICTED_CONE},
        {{true, false, false, false, false, true, false}, NAT_PORT_RESTRICTED_CONE},
        {{true, false, true, true, false, true, false}, NAT_SYMMETRIC},
    };
    for (const auto& c : cases) EXPECT_EQ(ClassifyNat(c.o), c.code);
    StunOutcome o;
    o.hairpin = false;
    o.portKept = true;
    EXPECT_EQ(StunResult(NAT_PORT_RESTRICTED_CONE, o), 3 + 8 + 16);
    o.hairpin = true;
    EXPECT_EQ(StunResult(NAT_OPEN, o), 16);
    EXPECT_EQ(StunResult(NAT_TEST_FAILED, o), -1);
}

TEST_F(StunTest, ScriptedServerGivesEveryCode) {
    struct Case {
        const char* what;
        FakeStunServer::Script script;
        int result;
    };
    uint32_t nat = Loopback(9);
    uint16_t publicPort = htons(40001), otherPort = htons(40002);
    auto behindNat = [&](bool t1c, bool t2, bool t3, uint16_t changedPort, bool hairpin) {
        FakeStunServer::Script s;
        s.answerTest1Changed = t1c;
        s.answerChangeIp = t2;
        s.answerChangePort = t3;
        s.publicIp = nat;
        s.publicPort = publicPort;
        s.publicPortChanged = changedPort;
        s.hairpin = hairpin;
        return s;
    };
    FakeStunServer::Script open, firewall, blocked, junk;
    firewall.answerChangeIp = firewall.answerChangePort = firewall.answerTest1Changed = false;
    blocked.answerTest1 = blocked.answerTest1Changed = blocked.answerChangeIp = blocked.answerChangePort = false;
    junk = firewall;
    junk.sendJunk = true;
    Case cases[] = {
        // Without NAT our own request comes back through the mapped address: the hairpin test passes.
        {"open", open, NAT_OPEN + STUN_RESULT_PORT_KEPT},
        {"symmetric UDP firewall", firewall, NAT_SYMMETRIC_FIREWALL + STUN_RESULT_PORT_KEPT},
        {"UDP blocked", blocked, NAT_UDP_BLOCKED + STUN_RESULT_NO_HAIRPIN},
        {"full cone", behindNat(true, true, true, 0, false), NAT_FULL_CONE + STUN_RESULT_NO_HAIRPIN},
        {"restricted cone", behindNat(true, false, true, 0, false), NAT_RESTRICTED_CONE + STUN_RESULT_NO_HAIRPIN},
        {"port-restricted cone", behindNat(true, false, false, 0, true), NAT_PORT_RESTRICTED_CONE},
        {"test I(2) unanswered counts as the same mapping", behindNat(false, false, true, 0, false),
         NAT_RESTRICTED_CONE + STUN_RESULT_NO_HAIRPIN},
        {"symmetric", behindNat(true, false, true, otherPort, false), NAT_SYMMETRIC + STUN_RESULT_NO_HAIRPIN},
        {"malformed and foreign replies ignored", junk, NAT_SYMMETRIC_FIREWALL + STUN_RESULT_PORT_KEPT},
    };
    for (auto& c : cases) {
        FakeStunServer server(c.script);
        ASSERT_TRUE(server.ok()) << c.what;
        int port = FreePortPair();
        NatStunClient client;
        EXPECT_EQ(client.StunNatTest(Server(server.port()).c_str(), port), c.result) << c.what;
    }
}

// Test I's first answer starts the count of empty waits again, so the tests that follow from it (here test
// I(2), which shows a symmetric NAT's second mapping) get their full run however late that answer came.
TEST_F(StunTest, ALateFirstAnswerStillLeavesTimeForTheTestsAfterIt) {
    EngineSettings settings = *GetEngineSettings();
    settings.stunWaitMs = 300;  // the answer to the sixth request has a whole wait to arrive
    SetEngineSettings(settings);
    FakeStunServer::Script s;
    s.answerChangeIp = false;
    s.publicIp = Loopback(9);
    s.publicPort = htons(40001);
    s.publicPortChanged = htons(40002);
    s.answerTest1From = 6;
    FakeStunServer server(s);
    ASSERT_TRUE(server.ok());
    NatStunClient client;
    EXPECT_EQ(client.StunNatTest(Server(server.port()).c_str(), FreePortPair()),
              NAT_SYMMETRIC + STUN_RESULT_NO_HAIRPIN);
}

TEST_F(StunTest, MappedPortEqualToTheLocalPortSetsItsBit) {
    int port = FreePortPair();
    FakeStunServer::Script s;
    s.answerChangeIp = false;
    s.publicIp = Loopback(9);
    s.publicPort = htons(static_cast<uint16_t>(port));
    FakeStunServer server(s);
    NatStunClient client;
    EXPECT_EQ(client.StunNatTest(Server(server.port()).c_str(), port),
              NAT_RESTRICTED_CONE + STUN_RESULT_NO_HAIRPIN + STUN_RESULT_PORT_KEPT);
}

TEST_F(StunTest, UnusablePortsOrServerTextFail) {
    int port = FreePortPair();
    uint16_t taken = htons(static_cast<uint16_t>(port + 1));
    int blocker = BoundUdpSocket(&taken, htonl(INADDR_ANY));
    ASSERT_GE(blocker, 0);
    CStunClient client;
    EXPECT_EQ(client.StunNatTest("127.0.0.1:3478", port), -1);
    close(blocker);
    EXPECT_EQ(client.StunNatTest("127.0.0.1:80", 0), -1);
    EXPECT_EQ(client.StunNatTest("127.0.0.1:65535", 0), -1);
    EXPECT_EQ(client.StunNatTest("127.0.0.1:34x", 0), -1);
    EXPECT_EQ(client.StunNatTest("", 0), -1);
}

TEST_F(StunTest, UnresolvedNameFallsBackToTheFixedAddress) {
    FakeStunServer server(FakeStunServer::Script{});
    ASSERT_TRUE(server.ok());
    EngineSettings settings = *GetEngineSettings();
    settings.resolver = [](const std::string&) { return 0u; };
    settings.stunFallbackAddress = Loopback();
    SetEngineSettings(settings);
    CStunClient client;
    std::string text = "stun.invalid:" + std::to_string(ntohs(server.port()));
    int result = client.StunNatTest(text.c_str(), FreePortPair());
    EXPECT_EQ(result & 7, NAT_OPEN);
    EXPECT_GT(server.requests(), 0);
}

TEST_F(StunTest, RealServerReportsOpen) {
    const char* program = "/usr/sbin/stund";
    if (access(program, X_OK) != 0) GTEST_SKIP() << "stund is not installed (Debian package stun-server)";
    // Two ports free on both loopback addresses.
    int primary = 0, secondary = 0;
    for (int attempt = 0; attempt < 20 && !secondary; ++attempt) {
        int p = FreePortPair();
        uint16_t a = htons(static_cast<uint16_t>(p)), b = htons(static_cast<uint16_t>(p + 1));
        int fa = BoundUdpSocket(&a, Loopback(2)), fb = BoundUdpSocket(&b, Loopback(2));
        if (fa >= 0 && fb >= 0) {
            primary = p;
            secondary = p + 1;
        }
        if (fa >= 0) close(fa);
        if (fb >= 0) close(fb);
    }
    ASSERT_NE(secondary, 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string p = std::to_string(primary), o = std::to_string(secondary);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execl(program, program, "-h", "127.0.0.1", "-a", "127.0.0.2", "-p", p.c_str(), "-o", o.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // Ready once it answers a Binding Request.
    uint16_t probePort = 0;
    int probe = BoundUdpSocket(&probePort);
    uint8_t request[28], id[16] = {1, 9, 9, 9};
    BuildStunBindingRequest(id, 0, request);
    sockaddr_in to = Endpoint(Loopback(), htons(static_cast<uint16_t>(primary)));
    bool ready = false;
    for (int attempt = 0; attempt < 100 && !ready; ++attempt) {
        sendto(probe, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        ready = WaitReadable(probe, 50);
    }
    close(probe);
    int result = -2;
    if (ready) {
        CStunClient client;
        result = client.StunNatTest(("127.0.0.1:" + std::to_string(primary)).c_str(), FreePortPair());
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    ASSERT_TRUE(ready) << "stund did not answer";
    EXPECT_EQ(result & 7, NAT_OPEN);
    EXPECT_EQ(result & STUN_RESULT_NO_HAIRPIN, 0);
    EXPECT_NE(result & STUN_RESULT_PORT_KEPT, 0);
}

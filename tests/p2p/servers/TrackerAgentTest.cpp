/*
 * Drives CTrackerAgent against fake tracker, relay and update servers through login, keep-alive,
 * logout, relay fallback and the hand-over to reliable UDP. Most tests create the agent without
 * its own threads and call TrackerPass and RelayPass themselves, so engine time moves only with
 * Advance while the fakes answer in real time. One test lets the agent run its threads on a fast
 * clock instead. The messages share a header with the length at 0, the command at 2 and the
 * sequence number at 4, and the fakes copy that sequence number into their replies.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>

#include "p2p/core/EngineFolders.h"
#include "p2p/core/NetServices.h"
#include "p2p/net/PeerId.h"
#include "p2p/net/rudp/ConnectMgr.h"
#include "p2p/net/rudp/TudpTracker.h"
#include "p2p/net/servers/RelayCutter.h"
#include "p2p/net/servers/ServerWire.h"
#include "p2p/net/servers/TrackerAgent.h"
#include "p2p/net/thread/TudpService.h"
#include "tests/p2p/servers/ServerTestSupport.h"

namespace {

using fakes::Bytes;
using Reply = fakes::FakeUdpEndpoint::Reply;

// Real-time bound for a fake's reply; only a failing test waits this long.
constexpr double kWaitSeconds = 10;

// A datagram too short to hold a command yields 0 instead of a read past its end.
uint16_t Command(const Bytes& b) { return b.size() >= 4 ? GetBE16(b.data() + 2) : 0; }

// A tracker reply to a request: its sequence number, a public address at 8 and `result` at 14.
Bytes LoginReply(const Bytes& request, uint8_t result, uint32_t address) {
    Bytes reply(16, 0);
    PutBE16(reply.data(), 16);
    reply[2] = 3;
    reply[3] = 1;
    // The sequence number is copied as raw bytes, so it matches the request without any
    // conversion. The address is likewise already in network order.
    memcpy(reply.data() + 4, request.data() + 4, 4);
    memcpy(reply.data() + 8, &address, 4);
    reply[14] = result;
    return reply;
}

// Echoes the request's command and sequence number and puts the status at byte 8, 12 bytes in all.
Bytes PlainReply(const Bytes& request, uint8_t status) {
    Bytes reply(12, 0);
    PutBE16(reply.data(), 12);
    reply[2] = request[2];
    reply[3] = request[3];
    memcpy(reply.data() + 4, request.data() + 4, 4);
    reply[8] = status;
    return reply;
}

// Answers logins with `result` and keep-alives with status 0.
fakes::FakeUdpEndpoint::Handler Answering(uint8_t loginResult, uint32_t address = 0, bool fromOtherPort = false) {
    // Captures by value because the handler is called long after Answering has returned. Other
    // commands, such as logout, get no reply.
    return [=](const fakes::Datagram& d) -> std::vector<Reply> {
        if (Command(d.bytes) == TRACKER_CMD_LOGIN) return {{LoginReply(d.bytes, loginResult, address), fromOtherPort}};
        if (Command(d.bytes) == TRACKER_CMD_KEEPALIVE) return {{PlainReply(d.bytes, 0), fromOtherPort}};
        return {};
    };
}

class RecordingTudp : public ITudpManager {
public:
    int Start() override { return 0; }
    int Stop() override { return 0; }
    void OnRecv(uint32_t, uint16_t, int32_t, const char* data, int32_t length) override {
        received.emplace_back(data, data + length);
    }
    // Static because the factory gives the instance away; tests read the datagrams through the
    // class and must clear what an earlier test left.
    static inline std::vector<Bytes> received;
};

class TrackerAgentTest : public ServerTest {
protected:
    // The agent goes before the base class removes the fakes and settings it works with.
    void TearDown() override {
        agent.reset();
        ServerTest::TearDown();
    }
    // A failed assertion in here ends this helper but not the calling test, which then goes on
    // with an agent that did not initialise.
    void Start(const uint8_t* id = reinterpret_cast<const uint8_t*>("VEXO9999ABCD0123ABCD")) {
        agent = std::make_unique<CTrackerAgent>(CTrackerAgent::Options{false});
        ASSERT_TRUE(agent->Init(id));
    }
    // Passes of the tracker thread at the current tick until cond holds (at most ~10 s of real time: the
    // fakes answer from their own threads, which a loaded machine can hold back for seconds).
    bool PassUntil(const std::function<bool()>& cond) {
        for (int i = 0; i < 500; ++i) {
            agent->TrackerPass(20);
            if (cond()) return true;
        }
        return false;
    }
    std::vector<uint16_t> Commands(const fakes::FakeUdpEndpoint& endpoint) {
        std::vector<uint16_t> out;
        for (const auto& d : endpoint.received()) out.push_back(Command(d.bytes));
        return out;
    }
    std::unique_ptr<CTrackerAgent> agent;
};

TEST_F(TrackerAgentTest, LoginCarriesTheEngineAndUrgentRequestsQueueBehindIt) {
    Start();
    uint8_t peers[48];
    // The header takes 28 bytes, and the 20 bytes after it are the request's own data.
    BuildTrackerHeader(peers, 48, TRACKER_CMD_GET_PEERS);
    memset(peers + 28, 0xAB, 20);
    // The last argument marks the request as urgent. It is accepted before login, but is held
    // behind the login that Init queued.
    ASSERT_EQ(agent->SendRequest(peers, 48, 1), 1);
    EXPECT_EQ(agent->SentCommands(), (std::vector<uint16_t>{TRACKER_CMD_LOGIN, TRACKER_CMD_GET_PEERS}));

    // Not logged in: only the leading login goes out.
    agent->TrackerPass(0);
    ASSERT_TRUE(servers->tracker.waitForCount(1, kWaitSeconds));
    Bytes login = servers->tracker.received()[0].bytes;
    ASSERT_EQ(login.size(), 36u);
    EXPECT_EQ(GetBE16(login.data()), 36);
    EXPECT_EQ(Command(login), TRACKER_CMD_LOGIN);
    EXPECT_EQ(GetBE32(login.data() + 4), 0u);
    // Start passed an id beginning with VEXO9999; the login carries 0021 in place of those digits
    // and keeps the rest.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(login.data()) + 8, 20), "VEXO0021ABCD0123ABCD");
    uint32_t local;
    memcpy(&local, login.data() + 28, 4);
    EXPECT_EQ(local, Loopback());
    EXPECT_EQ(GetBE16(login.data() + 32), agent->LocalPort());
    EXPECT_EQ(login[34], 0);
    // The counter grew by the login's length before the urgent request took it.
    EXPECT_EQ(servers->tracker.count(), 1u);

    // Resends of the login come 5000 ms apart.
    Advance(4999);
    agent->TrackerPass(20);
    EXPECT_EQ(servers->tracker.count(), 1u);
    // The resend is due at exactly 5000 ms. The peer request still does not go out, as the two
    // logins in the list below show.
    Advance(1);
    agent->TrackerPass(0);
    ASSERT_TRUE(servers->tracker.waitForCount(2, kWaitSeconds));
    EXPECT_EQ(Commands(servers->tracker), (std::vector<uint16_t>{TRACKER_CMD_LOGIN, TRACKER_CMD_LOGIN}));
}

TEST_F(TrackerAgentTest, LoginResults) {
    // What each login result must lead to: 0 and 1 log in and queue the reply for the caller, 2
    // makes the agent log in again under a new peer id, and 9 drops the login without another try.
    struct Case {
        uint8_t result;
        int loggedIn;
        bool replyQueued;
        bool loginAgain;
    };
    for (const Case& c : {Case{0, 1, true, false}, Case{1, 1, true, false}, Case{2, 0, false, true},
                          Case{9, 0, false, false}}) {
        SCOPED_TRACE(int{c.result});
        // Forgets the datagrams of the previous case, since the wait below counts from zero.
        servers->tracker.clear();
        servers->tracker.setHandler(Answering(c.result, Loopback(9)));
        Start();
        uint8_t before[20];
        agent->GetPeerId(before);
        // Result 2 answers every login, so the agent keeps one login in flight under a new peer id.
        auto peerIdChanged = [&] {
            uint8_t now[20];
            agent->GetPeerId(now);
            return memcmp(before, now, 20) != 0;
        };
        // The sign of a handled reply differs by case. With result 2 a new login replaces the old
        // one and the count stays at 1, so the changed peer id is the signal; otherwise the login
        // leaves the list.
        ASSERT_TRUE(PassUntil([&] {
            return servers->tracker.count() >= 1 && (c.loginAgain ? peerIdChanged() : agent->SentCount() != 1);
        }));
        // The result is ignored on purpose: this just gives the state time to settle, and the
        // checks below report what is wrong.
        PassUntil([&] { return agent->GetLoginStatus() == c.loggedIn && agent->SentCount() == (c.loginAgain ? 1u : 0u); });
        EXPECT_EQ(agent->GetLoginStatus(), c.loggedIn);
        uint8_t reply[64];
        // Goes in as the buffer's capacity and comes back as the reply's size, 16 here.
        int length = sizeof reply;
        EXPECT_EQ(agent->GetReply(reply, &length), c.replyQueued ? 1 : 0);
        if (c.replyQueued) {
            EXPECT_EQ(length, 16);
            EXPECT_EQ(agent->GetPublicIP(), Loopback(9));
        }
        uint8_t after[20];
        agent->GetPeerId(after);
        EXPECT_EQ(memcmp(before, after, 20) != 0, c.loginAgain);
        EXPECT_EQ(agent->SentCommands(), c.loginAgain ? std::vector<uint16_t>{TRACKER_CMD_LOGIN} : std::vector<uint16_t>{});
        // Destroys this agent first; otherwise the next Start would construct a new one while the
        // old one still exists.
        agent.reset();
    }
}

TEST_F(TrackerAgentTest, ResultThreeMovesTheTrackerBeforeTheNextLogin) {
    // The reply that moves the tracker names an address but no port, so the second fake has to use
    // the same port on 127.0.0.2.
    fakes::FakeUdpEndpoint moved(Loopback(2), servers->tracker.port());
    ASSERT_NE(moved.port(), 0);
    servers->tracker.setHandler(Answering(3, Loopback(2)));
    moved.setHandler(Answering(0));
    Start();
    ASSERT_TRUE(PassUntil([&] { return agent->GetTrackerIP() == Loopback(2); }));
    ASSERT_TRUE(PassUntil([&] { return agent->GetLoginStatus() == 1; }));
    // One login at each address: the agent neither repeats it at the old tracker nor waits for the
    // 5000 ms resend, as the clock stands still.
    EXPECT_EQ(servers->tracker.count(), 1u);
    EXPECT_EQ(Commands(moved), std::vector<uint16_t>{TRACKER_CMD_LOGIN});
}

TEST_F(TrackerAgentTest, RepliesFromAForeignPortAreIgnored) {
    servers->tracker.setHandler(Answering(0, 0, true));
    Start();
    agent->TrackerPass(0);
    ASSERT_TRUE(servers->tracker.waitForCount(1, kWaitSeconds));
    // Ten passes of up to 20 ms give the foreign reply time to arrive. The login then still waits
    // for its answer.
    for (int i = 0; i < 10; ++i) agent->TrackerPass(20);
    EXPECT_EQ(agent->GetLoginStatus(), 0);
    EXPECT_EQ(agent->SentCommands(), std::vector<uint16_t>{TRACKER_CMD_LOGIN});
}

TEST_F(TrackerAgentTest, DatagramsFramedByFourBytesGoToReliableUdp) {
    RecordingTudp::received.clear();
    // Set before the agent starts, so the reliable UDP instance it reaches is the recorder.
    CTudpInterface::SetFactory([] { return std::make_unique<RecordingTudp>(); });
    Start();
    agent->TrackerPass(0);
    ASSERT_TRUE(servers->tracker.waitForCount(1, kWaitSeconds));
    auto sender = servers->tracker.received()[0];
    // Its first two bytes are 0 (no tracker length), its first four give its length.
    Bytes rudp(12, 0x55);
    PutBE32(rudp.data(), 12);
    // Sent from a port other than the tracker's: the port check that drops tracker replies must
    // not drop reliable UDP, whose peers are not the tracker.
    servers->tracker.sendTo(sender.address, sender.port, rudp, true);
    ASSERT_TRUE(PassUntil([&] { return !RecordingTudp::received.empty(); }));
    EXPECT_EQ(RecordingTudp::received[0], rudp);
    EXPECT_EQ(agent->GetLoginStatus(), 0);
    // The agent goes before the instance it hands datagrams to, and the factory is cleared so that
    // later tests do not get the recorder.
    agent.reset();
    CTudpInterface::FreeInstance();
    CTudpInterface::SetFactory(nullptr);
}

TEST_F(TrackerAgentTest, KeepAlivesEveryFortySecondsUnlessOneLeads) {
    servers->tracker.setHandler(Answering(0));
    Start();
    // Waiting for an empty list as well makes the keep-alive the sole entry later on.
    ASSERT_TRUE(PassUntil([&] { return agent->GetLoginStatus() == 1 && agent->SentCount() == 0; }));
    servers->tracker.setHandler(nullptr);  // silent from now on
    // One millisecond short of the interval nothing is queued; the next one makes it exactly 40000
    // ms.
    Advance(39999);
    agent->TrackerPass(0);
    EXPECT_EQ(agent->SentCount(), 0u);
    Advance(1);
    agent->TrackerPass(0);
    EXPECT_EQ(agent->SentCommands(), std::vector<uint16_t>{TRACKER_CMD_KEEPALIVE});
    // The login and the keep-alive.
    ASSERT_TRUE(servers->tracker.waitForCount(2, kWaitSeconds));
    // The keep-alive still leads 40000 ms later: none is added, but the base moves on.
    for (int step = 0; step < 8; ++step) {
        Advance(5000);
        agent->TrackerPass(0);
    }
    EXPECT_EQ(agent->SentCommands(), std::vector<uint16_t>{TRACKER_CMD_KEEPALIVE});
    // 120000 ms after the last reply the login has lapsed.
    EXPECT_EQ(agent->GetLoginStatus(), 1);
    Advance(40000);
    agent->TrackerPass(0);
    EXPECT_EQ(agent->GetLoginStatus(), 0);
}

TEST_F(TrackerAgentTest, SilenceSwitchesToRelayModeAfterSixteenSeconds) {
    Start();
    agent->TrackerPass(0);
    // Exactly 16000 ms is not enough; the switch needs one millisecond more.
    Advance(16000);
    agent->TrackerPass(0);
    EXPECT_EQ(agent->GetAgentStatus(), 0);
    Advance(1);
    agent->TrackerPass(0);
    EXPECT_EQ(agent->GetAgentStatus(), 1);
}

TEST_F(TrackerAgentTest, StopSendsThreeLogoutsOnlyWhileLoggedIn) {
    Start();
    agent->TrackerPass(0);
    ASSERT_TRUE(servers->tracker.waitForCount(1, kWaitSeconds));
    agent->Stop();
    // Gives a wrongly sent logout time to arrive, since the count must stay at the single login.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(servers->tracker.count(), 1u);

    servers->tracker.clear();
    servers->tracker.setHandler(Answering(0));
    Start();
    ASSERT_TRUE(PassUntil([&] { return agent->GetLoginStatus() == 1; }));
    agent->Stop();
    // One login and three logouts.
    ASSERT_TRUE(servers->tracker.waitForCount(4, kWaitSeconds));
    EXPECT_EQ(Commands(servers->tracker), (std::vector<uint16_t>{TRACKER_CMD_LOGIN, TRACKER_CMD_LOGOUT,
                                                                 TRACKER_CMD_LOGOUT, TRACKER_CMD_LOGOUT}));
    Bytes logout = servers->tracker.received()[1].bytes;
    // A logout is the bare 28-byte header.
    EXPECT_EQ(logout.size(), 28u);
    EXPECT_EQ(GetBE32(logout.data() + 4), 36u);  // the counter after the login
}

TEST(RelayCutterTest, CutsPacketsAcrossReads) {
    // The length in the first two bytes counts the whole packet, itself included.
    auto packet = [](uint16_t length, uint8_t fill) {
        Bytes p(length, fill);
        PutBE16(p.data(), length);
        return p;
    };
    Bytes a = packet(40, 0xA1), b = packet(30, 0xB2);
    struct Case {
        const char* name;
        std::vector<Bytes> reads;
        std::vector<Bytes> expected;
    };
    Bytes ab = a;
    ab.insert(ab.end(), b.begin(), b.end());
    // The first case splits the 40 bytes into 1, 19 and 20, so the first read ends inside the
    // length field. Lengths 0 and 1 are below the size of that field, and cutting by them could
    // not move past it.
    std::vector<Case> cases = {
        {"over three reads", {Bytes(a.begin(), a.begin() + 1), Bytes(a.begin() + 1, a.begin() + 20),
                              Bytes(a.begin() + 20, a.end())}, {a}},
        {"two in one read", {ab}, {a, b}},
        {"zero length stops", {Bytes{0, 0, 1, 2}}, {}},
        {"a length that cannot cover itself stops", {Bytes{0, 1, 0, 2}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRelayCutter cutter;
        std::vector<Bytes> got;
        for (const auto& read : c.reads) {
            // Each read is written straight into the cutter's free area; Commit then says how many
            // bytes came in and calls back for every packet completed by them.
            memcpy(cutter.FreeArea(), read.data(), read.size());
            cutter.Commit(read.size(), [&](const uint8_t* p, size_t n) { got.emplace_back(p, p + n); });
        }
        EXPECT_EQ(got, c.expected);
    }
    // A packet announced longer than the buffer fills it and leaves no space: the connection must close.
    CRelayCutter cutter;
    // The buffer is filled to its last byte with the start of a 9000-byte packet, which can never
    // become complete.
    Bytes big(CRelayCutter::kCapacity, 0);
    PutBE16(big.data(), 9000);
    memcpy(cutter.FreeArea(), big.data(), big.size());
    int packets = 0;
    cutter.Commit(big.size(), [&](const uint8_t*, size_t) { ++packets; });
    EXPECT_EQ(packets, 0);
    EXPECT_EQ(cutter.Space(), 0u);
}

TEST_F(TrackerAgentTest, SilentUdpFallsBackToTheRelayAndReturnsAtTheFirstUdpReply) {
    servers->update.route("/agent.cfg", fakes::HTTPResponse::text(200, "[AGENTLIST]\nip0=127.0.0.1\nport0=" +
                                                                            std::to_string(servers->relay.port()) + "\n"));
    // Answers only the login, so a logged-in state below can have come only through the relay.
    servers->relay.setHandler([](const Bytes& message) {
        fakes::FakeTcpEndpoint::Reply reply;
        if (Command(message) == TRACKER_CMD_LOGIN) {
            Bytes answer = LoginReply(message, 0, Loopback(7));
            // Delivered in two pieces to exercise the cut.
            reply.pieces = {Bytes(answer.begin(), answer.begin() + 5), Bytes(answer.begin() + 5, answer.end())};
        }
        return reply;
    });
    Start();
    agent->RelayStart();
    EXPECT_EQ(agent->RelayPort(), servers->relay.port());
    agent->TrackerPass(0);
    // One millisecond past the 16000 ms of silence allowed on UDP.
    Advance(16001);
    agent->TrackerPass(0);
    ASSERT_EQ(agent->GetAgentStatus(), 1);
    // The relay carries the login and brings back the answer.
    for (int i = 0; i < 100 && agent->GetLoginStatus() == 0; ++i) agent->RelayPass(20);
    EXPECT_EQ(agent->GetLoginStatus(), 1);
    // A login over the relay does not end relay mode; that takes a reply over UDP.
    EXPECT_EQ(agent->GetAgentStatus(), 1);
    EXPECT_EQ(agent->GetPublicIP(), Loopback(7));
    // The relay that worked replaces the list in "Agent.ini".
    std::ifstream file(folder + "Agent.ini");
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), "[AGENTLIST]\nip=127.0.0.1\nport=" + std::to_string(servers->relay.port()) + "\n");
    // The first UDP reply ends relay mode.
    servers->tracker.setHandler(Answering(0));
    // The agent is already logged in through the relay, so a login is asked for explicitly to give
    // the tracker something to answer.
    agent->Login();
    ASSERT_TRUE(PassUntil([&] { return agent->GetAgentStatus() == 0; }));
}

}  // namespace

namespace {

// The agent with its own threads on an engine clock running fifty times faster than real time.
TEST_F(TrackerAgentTest, RunsOnItsThreadsThroughTheRelayAndBackToUdp) {
    auto start = std::chrono::steady_clock::now();
    // Must come before Init, so that the agent's threads start on this clock. Fifty engine
    // milliseconds pass per real one: 16000 ms of silence take about 320 ms. Advance has no effect
    // here.
    Configure([start](EngineSettings& s) {
        s.tickCount = [start] {
            auto elapsed = std::chrono::steady_clock::now() - start;
            return static_cast<uint32_t>(100000 + 50 * std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
        };
    });
    // Atomic because the fake's thread reads it while the test's thread changes it.
    std::atomic<bool> udpAnswers{false};
    servers->tracker.setHandler([&udpAnswers](const fakes::Datagram& d) -> std::vector<Reply> {
        if (!udpAnswers.load()) return {};
        return Answering(0)(d);
    });
    servers->relay.setHandler([](const Bytes& message) {
        fakes::FakeTcpEndpoint::Reply reply;
        uint16_t command = Command(message);
        if (command == TRACKER_CMD_LOGIN) reply.pieces = {LoginReply(message, 1, Loopback(7))};
        if (command == TRACKER_CMD_KEEPALIVE) reply.pieces = {PlainReply(message, 0)};
        if (command == TRACKER_CMD_SHARE) reply.pieces = {PlainReply(message, 0)};
        return reply;
    });
    // Default options, unlike Start: the agent runs its own threads, so the test watches its state
    // instead of making passes.
    agent = std::make_unique<CTrackerAgent>();
    ASSERT_TRUE(agent->Init(reinterpret_cast<const uint8_t*>("VEXO9999ABCD0123ABCD")));
    ASSERT_TRUE(Eventually([&] { return agent->GetAgentStatus() == 1 && agent->GetLoginStatus() == 1; }, 10000));
    EXPECT_EQ(agent->GetPublicIP(), Loopback(7));

    // A share goes out through the relay and its reply waits in the reply queue.
    uint8_t share[48];
    BuildTrackerHeader(share, 48, TRACKER_CMD_SHARE);
    memset(share + 28, 0x5A, 20);
    ASSERT_EQ(agent->SendRequest(share, 48, 0), 1);
    pthread_cond_t* cond = nullptr;
    pthread_mutex_t* mutex = nullptr;
    // Checks only that the event is handed out; the replies themselves are polled for below.
    ASSERT_EQ(agent->GetReplyEvent(&cond, &mutex), 1);
    uint8_t reply[64];
    int length = 0;
    // Login and keep-alive replies share the queue, so each attempt drains it until the share's
    // reply turns up or the queue is empty. The length is set anew every time because GetReply
    // overwrites it.
    bool gotShare = Eventually([&] {
        for (;;) {
            length = sizeof reply;
            if (agent->GetReply(reply, &length) != 1) return false;
            if (GetBE16(reply + 2) == TRACKER_CMD_SHARE) return true;
        }
    }, 10000);
    ASSERT_TRUE(gotShare);
    // The size of a PlainReply; the longer login replies were skipped.
    EXPECT_EQ(length, 12);

    std::ifstream file(folder + "Agent.ini");
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), "[AGENTLIST]\nip=127.0.0.1\nport=" + std::to_string(servers->relay.port()) + "\n");

    // The tracker answers over UDP again: the next login there ends relay mode.
    udpAnswers = true;
    agent->Login();
    ASSERT_TRUE(Eventually([&] { return agent->GetAgentStatus() == 0; }, 10000));
    agent->Stop();
    // Counted at the UDP tracker, which shows that the logouts go there once relay mode has ended.
    auto logouts = [&] {
        int n = 0;
        for (const auto& d : servers->tracker.received()) n += Command(d.bytes) == TRACKER_CMD_LOGOUT;
        return n;
    };
    EXPECT_TRUE(Eventually([&] { return logouts() == 3; }, 10000));
}

}  // namespace

namespace {

// Writes numbered entries from 0, such as ip0 and port0, unlike the unnumbered pair the agent
// saves for a relay that worked.
std::string RelayList(const std::vector<uint16_t>& ports) {
    std::string text = "[AGENTLIST]\n";
    for (size_t i = 0; i < ports.size(); ++i) {
        text += "ip" + std::to_string(i) + "=127.0.0.1\nport" + std::to_string(i) + "=" + std::to_string(ports[i]) + "\n";
    }
    return text;
}

TEST_F(TrackerAgentTest, RelayListEntryByTickAndTheNextAfterTwoMinutesOfSilence) {
    servers->update.route("/agent.cfg", fakes::HTTPResponse::text(200, RelayList({7001, 7002, 7003})));
    Start();
    agent->RelayStart();
    // (100000 / 256) mod 3 = 0.
    EXPECT_EQ(agent->RelayPort(), 7001);
    // 100000 / 256 is 390, and 390 mod 3 is 0, hence the first entry. It is kept until a full
    // 120000 ms have passed.
    Advance(119999);
    agent->RelayPass(0);
    EXPECT_EQ(agent->RelayPort(), 7001);
    Advance(1);
    agent->RelayPass(0);
    EXPECT_EQ(agent->RelayPort(), 7002);
    // Twice the limit and two passes still move on by a single entry: the first pass restarts the
    // measurement from the current tick. Counting both periods would have wrapped round to 7001.
    Advance(2 * 120000);
    agent->RelayPass(0);
    agent->RelayPass(0);
    EXPECT_EQ(agent->RelayPort(), 7003);
}

TEST_F(TrackerAgentTest, TheRememberedRelayWinsOverTheList) {
    // The unnumbered form the agent itself writes, with a port that the downloaded list does not
    // contain, so the choice can be told apart.
    std::string remembered = "[AGENTLIST]\nip=127.0.0.1\nport=7555\n";
    ASSERT_EQ(WriteFileAtomically(folder + "Agent.ini", remembered.data(), remembered.size()), 0);
    servers->update.route("/agent.cfg", fakes::HTTPResponse::text(200, RelayList({7001, 7002})));
    Start();
    agent->RelayStart();
    EXPECT_EQ(agent->RelayPort(), 7555);
    // The downloaded list replaced the file.
    std::ifstream file(folder + "Agent.ini");
    std::stringstream text;
    text << file.rdbuf();
    // The remembered relay is therefore used in this run, while the file already holds the new
    // list.
    EXPECT_EQ(text.str(), RelayList({7001, 7002}));
}

TEST_F(TrackerAgentTest, ARelayPacketLongerThanTheBufferClosesTheConnection) {
    // Sends 8000 bytes that claim to be a packet of 9000, so the buffer fills up before the packet
    // is complete.
    servers->relay.setHandler([](const Bytes&) {
        Bytes huge(8000, 0x33);
        PutBE16(huge.data(), 9000);
        return fakes::FakeTcpEndpoint::Reply{{huge}, false};
    });
    Start();
    agent->RelayStart();
    agent->TrackerPass(0);
    Advance(16001);
    agent->TrackerPass(0);
    ASSERT_EQ(agent->GetAgentStatus(), 1);
    agent->RelayPass(0);  // connects and sends the login
    // Checked first, so that a closed connection afterwards means it was dropped and not that it
    // never existed.
    ASSERT_TRUE(agent->RelayConnected());
    for (int i = 0; i < 100 && agent->RelayConnected(); ++i) agent->RelayPass(20);
    EXPECT_FALSE(agent->RelayConnected());
    EXPECT_EQ(agent->GetLoginStatus(), 0);
}

}  // namespace

namespace {

TEST_F(TrackerAgentTest, ReliableUdpAsksThePeerToConnectBackThroughTheAgent) {
    // Uses the real connection manager without its timeout thread, so nothing but the test's own
    // calls moves it along.
    CTudpInterface::SetFactory([] {
        CConnectMgr::Options options;
        options.timeoutThread = false;
        return std::make_unique<CConnectMgr>(options);
    });
    servers->tracker.setHandler(Answering(0));
    Start();
    // With the login answered and the list empty, the connect request must be the second datagram
    // the tracker receives.
    ASSERT_TRUE(PassUntil([&] { return agent->GetLoginStatus() == 1 && agent->SentCount() == 0; }));
    auto* manager = dynamic_cast<CConnectMgr*>(CTudpInterface::Instance());
    ASSERT_NE(manager, nullptr);
    // With an open NAT of its own the engine asks the tracker to have the peer call back.
    const uint8_t* peerId = reinterpret_cast<const uint8_t*>("VEXO0021PEERPEERPEER");
    // Address and port are passed in network order.
    manager->ConnectPeer(agent->GetSocket(), Loopback(9), htons(4000), 3, HashBytes(0x61).data(), peerId);
    agent->TrackerPass(0);
    ASSERT_TRUE(servers->tracker.waitForCount(2, kWaitSeconds));
    Bytes request = servers->tracker.received()[1].bytes;
    // 28 bytes of header, the 20-byte hash and the 20-byte peer id, in that order.
    ASSERT_EQ(request.size(), 68u);
    EXPECT_EQ(Command(request), TRACKER_CMD_CONNECT);
    EXPECT_EQ(Bytes(request.begin() + 28, request.begin() + 48), HashBytes(0x61));
    EXPECT_EQ(std::string(request.begin() + 48, request.end()), "VEXO0021PEERPEERPEER");
    // The agent goes first again, and clearing the factory keeps this manager out of later tests.
    agent.reset();
    CTudpInterface::FreeInstance();
    CTudpInterface::SetFactory(nullptr);
}

}  // namespace

// The reliable UDP connection protocol between two managers joined by a test wire that can lose,
// duplicate and reorder datagrams; the engine clock is virtual and the time-out passes are run by hand.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <memory>

#include "p2p/net/rudp/ConnectMgr.h"
#include "p2p/net/rudp/Connection.h"
#include "p2p/net/rudp/TudpTracker.h"
#include "p2p/net/rudp/UdpPacket.h"
#include "p2p/net/thread/FragmentPool.h"
#include "tests/p2p/transport/TransportTestSupport.h"

namespace {

struct Datagram {
    int from;  // 0: A, 1: B
    std::string bytes;
};

TudpHeader HeaderOf(const std::string& datagram) {
    TudpHeader header;
    ParseTudpHeader(datagram.data(), static_cast<int>(datagram.size()), &header);
    return header;
}

std::string Packet(uint8_t type, uint32_t sequence, uint32_t acknowledgement, const std::string& data = "") {
    CUdpPacket packet(type, sequence, acknowledgement, data.data(), static_cast<int>(data.size()));
    return std::string(packet.Bytes(), packet.Length());
}

class ReliableUdpTest : public VirtualClockTest {
protected:
    const uint32_t ipA = htonl(0x7F000001), ipB = htonl(0x7F000002);
    const uint16_t portA = htons(4001), portB = htons(4002);
    const int sockA = 10, sockB = 20;
    // A's link to B and B's link to A.
    const _KEY keyA = MakeKey(ipB, portB, sockA);
    const _KEY keyB = MakeKey(ipA, portA, sockB);

    CFragmentPool queueA, queueB;
    std::deque<Datagram> wire;
    std::vector<Datagram> sent;  // everything ever sent, for inspection
    std::unique_ptr<CConnectMgr> a, b;

    void SetUp() override {
        VirtualClockTest::SetUp();
        a = make(0, &queueA);
        b = make(1, &queueB);
        a->Start();
        b->Start();
    }
    void TearDown() override {
        a.reset();
        b.reset();
        VirtualClockTest::TearDown();
    }

    std::unique_ptr<CConnectMgr> make(int side, CFragmentPool* queue) {
        CConnectMgr::Options options;
        options.timeoutThread = false;
        options.queue = queue;
        options.pause = [](uint32_t) {};
        options.sender = [this, side](int, uint32_t, uint16_t, const char* data, int length) {
            Datagram d{side, std::string(data, static_cast<size_t>(length))};
            wire.push_back(d);
            sent.push_back(d);
            return length;
        };
        return std::make_unique<CConnectMgr>(std::move(options));
    }

    // Delivers what is on the wire (and what the deliveries send in turn); drop decides per datagram.
    void Flow(const std::function<bool(const Datagram&)>& drop = nullptr) {
        for (int guard = 0; !wire.empty() && guard < 100000; ++guard) {
            Datagram d = wire.front();
            wire.pop_front();
            if (drop && drop(d)) continue;
            deliver(d);
        }
    }
    void deliver(const Datagram& d) {
        if (d.from == 0) {
            b->OnRecv(ipA, portA, sockB, d.bytes.data(), static_cast<int>(d.bytes.size()));
        } else {
            a->OnRecv(ipB, portB, sockA, d.bytes.data(), static_cast<int>(d.bytes.size()));
        }
    }
    // One time-out pass of both sides after the clock moved.
    void Pass(uint32_t milliseconds = 100) {
        Advance(milliseconds);
        a->CheckTimeouts();
        b->CheckTimeouts();
    }
    void Establish() {
        ASSERT_EQ(a->Connect(keyA), 1);
        Flow();
        ASSERT_EQ(a->StateOf(keyA), TUDP_ESTABLISHED);
        ASSERT_EQ(b->StateOf(keyB), TUDP_ESTABLISHED);
        DrainEvents(queueA);
        DrainEvents(queueB);
        sent.clear();
    }
    // Runs passes and deliveries until pred holds or the pass budget is used.
    bool RunUntil(const std::function<bool()>& pred, int passes = 2000,
                  const std::function<bool(const Datagram&)>& drop = nullptr) {
        for (int i = 0; i < passes; ++i) {
            Flow(drop);
            if (pred()) return true;
            Pass();
        }
        Flow(drop);
        return pred();
    }
    int CountSent(int side, uint8_t type) {
        int n = 0;
        for (const auto& d : sent) n += d.from == side && HeaderOf(d.bytes).type == type;
        return n;
    }
};

TEST_F(ReliableUdpTest, HandshakePostsConnectedAndAccepted) {
    ASSERT_EQ(a->Connect(keyA), 1);
    EXPECT_EQ(a->Connect(keyA), 0) << "a key that is present is not connected again";
    Flow();
    auto eventsA = DrainEvents(queueA);
    auto eventsB = DrainEvents(queueB);
    ASSERT_EQ(eventsA.size(), 1u);
    EXPECT_EQ(eventsA[0].event, FRAGMENT_CONNECTED);
    EXPECT_TRUE(eventsA[0].key == keyA);
    ASSERT_EQ(eventsB.size(), 1u);
    EXPECT_EQ(eventsB[0].event, FRAGMENT_ACCEPTED);
    EXPECT_TRUE(eventsB[0].key == keyB);
    // Request 0/0, reply 0/1, final acknowledgement 0/1.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(HeaderOf(sent[0].bytes).type, TUDP_CONNECT);
    EXPECT_EQ(HeaderOf(sent[1].bytes).type, TUDP_CONNECT_REPLY);
    EXPECT_EQ(HeaderOf(sent[1].bytes).acknowledgement, 1u);
    EXPECT_EQ(HeaderOf(sent[2].bytes).type, TUDP_ACK);
    EXPECT_EQ(HeaderOf(sent[2].bytes).sequence, 0u);
    EXPECT_EQ(HeaderOf(sent[2].bytes).acknowledgement, 1u);
}

TEST_F(ReliableUdpTest, LostConnectRequestIsResentAfter2500Ms) {
    ASSERT_EQ(a->Connect(keyA), 1);
    wire.clear();  // the first request is lost
    Pass(2400);
    EXPECT_TRUE(wire.empty()) << "not due before 2500 ms";
    Pass(100);
    ASSERT_EQ(wire.size(), 1u);
    Flow();
    EXPECT_EQ(a->StateOf(keyA), TUDP_ESTABLISHED);
    EXPECT_EQ(b->StateOf(keyB), TUDP_ESTABLISHED);
}

TEST_F(ReliableUdpTest, LostFinalAckIsReplacedByTheFirstDataPacket) {
    ASSERT_EQ(a->Connect(keyA), 1);
    Flow([](const Datagram& d) { return d.from == 0 && HeaderOf(d.bytes).type == TUDP_ACK; });
    EXPECT_EQ(a->StateOf(keyA), TUDP_ESTABLISHED);
    EXPECT_EQ(b->StateOf(keyB), TUDP_REQUEST_RECEIVED);
    EXPECT_EQ(CountOf(DrainEvents(queueB), FRAGMENT_ACCEPTED), 0);
    std::string hello = Handshake("BitTorrent protocol");
    ASSERT_EQ(a->Send(keyA, hello.data(), static_cast<int>(hello.size())), 68);
    Flow();
    auto events = DrainEvents(queueB);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].event, FRAGMENT_ACCEPTED);
    EXPECT_EQ(events[1].event, FRAGMENT_DATA);
    EXPECT_EQ(events[1].data, hello);
}

TEST_F(ReliableUdpTest, SendCutsIntoChunksOf1400) {
    Establish();
    std::string data = Bytes(3000);
    ASSERT_EQ(a->Send(keyA, data.data(), 3000), 3000);
    std::string got;
    ASSERT_TRUE(RunUntil(
        [&] {
            got += DataOf(DrainEvents(queueB));
            return got.size() >= data.size();
        },
        50));
    EXPECT_EQ(got, data);
    std::vector<std::pair<uint32_t, int>> chunks;
    for (const auto& d : sent) {
        TudpHeader h = HeaderOf(d.bytes);
        if (d.from == 0 && h.type == TUDP_DATA)
            chunks.push_back({h.sequence, static_cast<int>(h.length) - 13});
    }
    ASSERT_GE(chunks.size(), 3u);
    EXPECT_EQ(chunks[0], std::make_pair(1u, 1400));
    EXPECT_EQ(chunks[1], std::make_pair(1401u, 1400));
    EXPECT_EQ(chunks[2], std::make_pair(2801u, 200));
}

TEST_F(ReliableUdpTest, OutOfOrderDataIsMergedIntoOneEvent) {
    Establish();
    std::string first = Bytes(1400, 1), second = Bytes(1400, 2);
    std::string early = Packet(TUDP_DATA, 1401, 1, second);
    b->OnRecv(ipA, portA, sockB, early.data(), static_cast<int>(early.size()));
    EXPECT_TRUE(DrainEvents(queueB).empty()) << "nothing before the gap is filled";
    b->OnRecv(ipA, portA, sockB, early.data(), static_cast<int>(early.size()));  // a second stored copy
    std::string head = Packet(TUDP_DATA, 1, 1, first);
    b->OnRecv(ipA, portA, sockB, head.data(), static_cast<int>(head.size()));
    b->OnRecv(ipA, portA, sockB, head.data(), static_cast<int>(head.size()));  // a duplicate
    auto events = DrainEvents(queueB);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].data, first + second);
    EXPECT_EQ(b->Find(keyB)->NextExpected(), 2801u);
    EXPECT_EQ(b->Find(keyB)->StoredCount(), 0u);
}

TEST_F(ReliableUdpTest, HandshakeSizedPacketsWaitForTheirTurnLikeAnyOther) {
    Establish();
    std::string first = Bytes(100, 3), hello = Handshake("BitTorrent protocol");
    std::string late = Packet(TUDP_DATA, 101, 1, hello);  // 81 bytes in all
    b->OnRecv(ipA, portA, sockB, late.data(), static_cast<int>(late.size()));
    EXPECT_TRUE(DrainEvents(queueB).empty());
    std::string head = Packet(TUDP_DATA, 1, 1, first);
    b->OnRecv(ipA, portA, sockB, head.data(), static_cast<int>(head.size()));
    EXPECT_EQ(DataOf(DrainEvents(queueB)), first + hello);
}

TEST_F(ReliableUdpTest, MergedDeliveryNeverExceedsTheEventBuffer) {
    Establish();
    // 60 packets (84000 bytes) stored behind a gap, then the gap filled.
    std::string all;
    for (int i = 0; i < 61; ++i) all += Bytes(1400, static_cast<uint32_t>(i + 10));
    for (int i = 60; i >= 1; --i) {
        std::string p = Packet(TUDP_DATA, 1 + static_cast<uint32_t>(i) * 1400, 1,
                               all.substr(static_cast<size_t>(i) * 1400, 1400));
        b->OnRecv(ipA, portA, sockB, p.data(), static_cast<int>(p.size()));
    }
    std::string head = Packet(TUDP_DATA, 1, 1, all.substr(0, 1400));
    b->OnRecv(ipA, portA, sockB, head.data(), static_cast<int>(head.size()));
    auto events = DrainEvents(queueB);
    ASSERT_GE(events.size(), 2u);
    for (const auto& e : events) EXPECT_LE(e.data.size(), static_cast<size_t>(FRAGMENT_BUFFER_SIZE));
    EXPECT_EQ(DataOf(events), all);
}

TEST_F(ReliableUdpTest, WindowGrowsAndCollapsesAfterASecondResend) {
    Establish();
    AutoPtr<CConnection> connection = a->Find(keyA);
    CSliderWnd& window = connection->Window();
    EXPECT_EQ(window.Window(), 1);
    EXPECT_EQ(window.Threshold(), 64);
    // Each acknowledgement grows the window once: doubling below the threshold, +1 from it on.
    const int expected[] = {2, 4, 8, 16, 32, 64, 65, 66};
    for (int step : expected) {
        window.Acknowledge(1);
        EXPECT_EQ(window.Window(), step);
    }
    // A lost packet: the first resend after 800 ms keeps the window; the second (after 1600 ms more)
    // sets threshold = (66 + 1) / 2 and window = 1.
    std::string data = Bytes(500);
    ASSERT_EQ(a->Send(keyA, data.data(), 500), 500);
    wire.clear();
    Advance(800);
    a->CheckTimeouts();
    EXPECT_EQ(window.Window(), 66);
    wire.clear();
    Advance(1600);
    a->CheckTimeouts();
    EXPECT_EQ(window.Threshold(), 33);
    EXPECT_EQ(window.Window(), 1);
    Flow();
    Pass();
    Flow();
    EXPECT_EQ(DataOf(DrainEvents(queueB)), data);
    EXPECT_EQ(window.Queued(), 0u);
}

TEST_F(ReliableUdpTest, SmallDataPacketsAreSentTwiceOnResend) {
    Establish();
    std::string data = Bytes(40);  // 53 bytes in all
    ASSERT_EQ(a->Send(keyA, data.data(), 40), 40);
    wire.clear();
    sent.clear();
    Pass(800);
    EXPECT_EQ(CountSent(0, TUDP_DATA), 2);
}

TEST_F(ReliableUdpTest, QueuedPacketsFollowAsTheWindowOpens) {
    Establish();
    std::string data = Bytes(14000 * 3, 7);
    ASSERT_EQ(a->Send(keyA, data.data(), static_cast<int>(data.size())), static_cast<int>(data.size()));
    EXPECT_EQ(CountSent(0, TUDP_DATA), 1) << "the window starts at one packet";
    std::string got;
    ASSERT_TRUE(RunUntil(
        [&] {
            got += DataOf(DrainEvents(queueB));
            return got.size() >= data.size();
        },
        40));
    EXPECT_EQ(got, data);
}

TEST_F(ReliableUdpTest, LossDuplicatesAndReorderingKeepTheStreamWhole) {
    Establish();
    std::string toB = Bytes(200000, 11), toA = Bytes(150000, 12);
    ASSERT_EQ(a->Send(keyA, toB.data(), static_cast<int>(toB.size())), static_cast<int>(toB.size()));
    ASSERT_EQ(b->Send(keyB, toA.data(), static_cast<int>(toA.size())), static_cast<int>(toA.size()));
    uint32_t counter = 0;
    std::string gotA, gotB;
    // Every 13th datagram is lost, every 7th is duplicated, and pairs are swapped now and then.
    auto drop = [&](const Datagram& d) {
        ++counter;
        if (counter % 13 == 0) return true;
        if (counter % 7 == 0) wire.push_back(d);
        if (counter % 5 == 0 && !wire.empty()) {
            wire.push_back(d);
            return true;
        }
        return false;
    };
    ASSERT_TRUE(RunUntil(
        [&] {
            gotA += DataOf(DrainEvents(queueA));
            gotB += DataOf(DrainEvents(queueB));
            return gotA.size() >= toA.size() && gotB.size() >= toB.size();
        },
        5000, drop));
    EXPECT_EQ(gotB, toB);
    EXPECT_EQ(gotA, toA);
    EXPECT_EQ(a->StateOf(keyA), TUDP_ESTABLISHED);
    EXPECT_EQ(b->StateOf(keyB), TUDP_ESTABLISHED);
}

TEST_F(ReliableUdpTest, DuplicatedHandshakePacketsDoNotResetAnEstablishedLink) {
    ASSERT_EQ(a->Connect(keyA), 1);
    std::string request = wire.front().bytes;
    Flow();
    std::string reply = Packet(TUDP_CONNECT_REPLY, 0, 1);
    std::string data = Bytes(3000, 5);
    ASSERT_EQ(a->Send(keyA, data.data(), 3000), 3000);
    // Late copies of the request and the reply arrive after data has started to flow.
    b->OnRecv(ipA, portA, sockB, request.data(), static_cast<int>(request.size()));
    a->OnRecv(ipB, portB, sockA, reply.data(), static_cast<int>(reply.size()));
    std::string got;
    int lostB = 0;
    ASSERT_TRUE(RunUntil(
        [&] {
            auto events = DrainEvents(queueB);
            lostB += CountOf(events, FRAGMENT_DISCONNECTED);
            got += DataOf(events);
            return got.size() >= data.size();
        },
        100));
    EXPECT_EQ(got, data);
    // Neither side reports the link lost: a disconnected event makes the engine close the peer link.
    EXPECT_EQ(lostB, 0);
    EXPECT_EQ(CountOf(DrainEvents(queueA), FRAGMENT_DISCONNECTED), 0);
}

TEST_F(ReliableUdpTest, ALaterConnectRequestMeansThePeerStartedOver) {
    Establish();
    Advance(3000);
    std::string request = Packet(TUDP_CONNECT, 0, 0);
    b->OnRecv(ipA, portA, sockB, request.data(), static_cast<int>(request.size()));
    auto events = DrainEvents(queueB);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, FRAGMENT_DISCONNECTED);
    EXPECT_EQ(b->StateOf(keyB), TUDP_REQUEST_RECEIVED);
    EXPECT_EQ(HeaderOf(wire.back().bytes).type, TUDP_CONNECT_REPLY);
}

TEST_F(ReliableUdpTest, DataOfAnOlderLinkIsNotSplicedIntoANewOne) {
    // B still resends data of a link A has forgotten while A opens a new link on the same key.
    ASSERT_EQ(a->Connect(keyA), 1);
    std::string old = Packet(TUDP_DATA, 1401, 1, Bytes(1400, 8));
    a->OnRecv(ipB, portB, sockA, old.data(), static_cast<int>(old.size()));
    Flow();
    ASSERT_EQ(a->StateOf(keyA), TUDP_ESTABLISHED);
    DrainEvents(queueA);
    std::string fresh = Bytes(1400, 9);
    ASSERT_EQ(b->Send(keyB, fresh.data(), 1400), 1400);
    Flow();
    std::string got = DataOf(DrainEvents(queueA));
    EXPECT_EQ(got.size(), fresh.size()) << "the older link's bytes were delivered after the new link's";
    EXPECT_TRUE(got == fresh);
}

TEST_F(ReliableUdpTest, LateDatagramsDoNotReviveAClosedLink) {
    Establish();
    ASSERT_EQ(a->Close(keyA), 1);
    Flow();  // B hears the close and answers with its own
    EXPECT_EQ(CountOf(DrainEvents(queueB), FRAGMENT_DISCONNECTED), 1);
    // Delayed copies of the handshake's reply and of a data packet reach A before its next pass.
    std::string reply = Packet(TUDP_CONNECT_REPLY, 0, 1), data = Packet(TUDP_DATA, 1, 1, "late");
    a->OnRecv(ipB, portB, sockA, reply.data(), static_cast<int>(reply.size()));
    a->OnRecv(ipB, portB, sockA, data.data(), static_cast<int>(data.size()));
    EXPECT_TRUE(DrainEvents(queueA).empty()) << "a link closed here reports nothing more";
    EXPECT_EQ(a->StateOf(keyA), TUDP_CLOSED);
    EXPECT_EQ(a->Connect(keyA), 0) << "the closed connection keeps its key until the next pass";
    a->CheckTimeouts();
    // A revived connection would hold the key until 120 s of silence and refuse every new link to the peer.
    EXPECT_EQ(a->Connect(keyA), 1);
}

TEST_F(ReliableUdpTest, ImpossibleLengthsCloseTheLink) {
    struct Case {
        const char* name;
        std::string datagram;
    };
    std::string twelve = Packet(TUDP_DATA, 1, 1);
    twelve[3] = 12;
    std::string big = Packet(TUDP_DATA, 1, 1, Bytes(1400));
    big[2] = static_cast<char>(1414 >> 8);
    big[3] = static_cast<char>(1414 & 0xFF);
    std::string longer = Packet(TUDP_DATA, 1, 1, Bytes(100));
    longer.resize(60);  // the length field announces more than arrived
    std::string wrapped = Packet(TUDP_DATA, 1, 1, Bytes(10));
    wrapped[0] = wrapped[1] = wrapped[2] = wrapped[3] = static_cast<char>(0xFF);
    const Case cases[] = {
        {"12", twelve}, {"1414", big}, {"beyond the datagram", longer}, {"near 2^32", wrapped}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a.reset();
        b.reset();
        wire.clear();
        a = make(0, &queueA);
        b = make(1, &queueB);
        a->Start();
        b->Start();
        Establish();
        b->OnRecv(ipA, portA, sockB, c.datagram.data(), static_cast<int>(c.datagram.size()));
        auto events = DrainEvents(queueB);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].event, FRAGMENT_DISCONNECTED);
        EXPECT_EQ(b->StateOf(keyB), TUDP_CLOSED);
        EXPECT_EQ(HeaderOf(wire.back().bytes).type, TUDP_CLOSE);
        Flow();
        EXPECT_EQ(CountOf(DrainEvents(queueA), FRAGMENT_DISCONNECTED), 1) << "the peer hears the close";
        b->CheckTimeouts();
        EXPECT_EQ(b->StateOf(keyB), -1) << "the next pass removes the closed connection";
    }
}

TEST_F(ReliableUdpTest, UnansweredConnectRequestGivesUpAfterNineSends) {
    ASSERT_EQ(a->Connect(keyA), 1);
    for (int i = 0; i < 30; ++i) {
        wire.clear();
        Pass(2500);
    }
    EXPECT_EQ(CountSent(0, TUDP_CONNECT), 9);
    auto events = DrainEvents(queueA);
    ASSERT_EQ(CountOf(events, FRAGMENT_DISCONNECTED), 1);
    EXPECT_EQ(CountSent(0, TUDP_CLOSE), 1);
    EXPECT_EQ(a->StateOf(keyA), -1);
}

TEST_F(ReliableUdpTest, SilenceOf120SecondsGivesTheLinkUp) {
    Establish();
    for (int i = 0; i < 119; ++i) Pass(1000);
    EXPECT_EQ(CountOf(DrainEvents(queueA), FRAGMENT_DISCONNECTED), 0);
    Pass(1000);
    EXPECT_EQ(CountOf(DrainEvents(queueA), FRAGMENT_DISCONNECTED), 1);
}

TEST_F(ReliableUdpTest, StrangersAndNatOpenersAreIgnored) {
    std::string data = Packet(TUDP_DATA, 1, 1, "x");
    b->OnRecv(ipA, portA, sockB, data.data(), static_cast<int>(data.size()));
    b->OnRecv(ipA, portA, sockB, "0", 1);
    EXPECT_EQ(b->ConnectionCount(), 0u);
    Establish();
    b->OnRecv(ipA, portA, sockB, "0", 1);
    EXPECT_EQ(b->StateOf(keyB), TUDP_ESTABLISHED);
    EXPECT_TRUE(DrainEvents(queueB).empty());
}

TEST_F(ReliableUdpTest, AcknowledgementsAreDelayedAndCumulative) {
    Establish();
    std::string data = Bytes(2800);
    ASSERT_EQ(a->Send(keyA, data.data(), 2800), 2800);
    Flow();
    EXPECT_EQ(CountSent(1, TUDP_ACK), 0) << "acknowledgements wait for the time-out pass";
    Pass(30);
    ASSERT_EQ(CountSent(1, TUDP_ACK), 1);
    TudpHeader ack = HeaderOf(sent.back().bytes);
    EXPECT_EQ(ack.acknowledgement, 1401u);
    Flow();
    Pass(30);
    Flow();
    EXPECT_EQ(a->Find(keyA)->Window().Queued(), 0u);
}

class FakeTracker : public ITudpTracker {
public:
    int loggedIn = 0;
    std::vector<std::string> requests;
    int GetLoginStatus() override { return loggedIn; }
    void GetPeerId(uint8_t out[20]) override { memcpy(out, "VEXO0021ABCD00000001", 20); }
    uint32_t GetTrackerIP() override { return htonl(0x7F000009); }
    int SendRequest(const uint8_t* request, int length, int urgent) override {
        EXPECT_EQ(urgent, 1);
        requests.emplace_back(reinterpret_cast<const char*>(request), static_cast<size_t>(length));
        return length;
    }
};

TEST_F(ReliableUdpTest, ConnectPeerFollowsTheNatRuleTable) {
    enum Action { NONE = 0, CONNECT = 1, TRACKER = 2, OPENER = 4, ANNOUNCE = 8 };
    struct Case {
        int loggedIn, own, peer;
        int actions;
        int result;
    };
    const Case cases[] = {
        {0, 4, 1, CONNECT, 1},
        {0, 0, 2, NONE, 0},
        {1, 0, 1, TRACKER, 0},
        {1, 3, 1, CONNECT, 1},
        {1, 2, 3, OPENER | TRACKER, 0},
        {1, 2, 6, OPENER | TRACKER, 0},
        {1, 1, 4, TRACKER, 0},
        {1, 4, 7, ANNOUNCE | CONNECT, 1},
        {1, 3, 2, TRACKER | CONNECT, 1},
        {1, 3, 3, ANNOUNCE | CONNECT, 1},
        {1, 4, 3, NONE, 0},
        {1, 2, 2, TRACKER | CONNECT, 1},
        {1, 5, 4, NONE, 0},
    };
    FakeTracker tracker;
    a->SetTracker(&tracker);
    uint8_t hash[20], peerId[20];
    memset(hash, 0xAB, 20);
    memcpy(peerId, "VEXO0021WXYZ0000000F", 20);
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index++);
        tracker.loggedIn = c.loggedIn;
        tracker.requests.clear();
        SetEngineNatType(c.own);
        sent.clear();
        wire.clear();
        _KEY key = MakeKey(ipB, htons(static_cast<uint16_t>(5000 + index)), sockA);
        EXPECT_EQ(a->ConnectPeer(sockA, key.ip, key.port, c.peer, hash, peerId), c.result);
        bool connected = a->StateOf(key) == TUDP_REQUEST_SENT;
        EXPECT_EQ(connected, (c.actions & CONNECT) != 0);
        EXPECT_EQ(tracker.requests.size(), (c.actions & TRACKER) ? 1u : 0u);
        int openers = 0, announces = 0;
        for (const auto& d : sent) {
            openers += d.bytes == "0";
            announces += d.bytes.size() == 68u;
        }
        EXPECT_EQ(openers, (c.actions & OPENER) ? 1 : 0);
        EXPECT_EQ(announces, (c.actions & ANNOUNCE) ? 4 : 0);
        if (!tracker.requests.empty()) {
            const std::string& r = tracker.requests[0];
            ASSERT_EQ(r.size(), 68u);
            EXPECT_EQ(r.substr(0, 4), std::string("\x00\x44\x03\x11", 4));
            EXPECT_EQ(r.substr(8, 20), "VEXO0021ABCD00000001");
            EXPECT_EQ(r.substr(28, 20), std::string(20, '\xAB'));
            EXPECT_EQ(r.substr(48, 20), "VEXO0021WXYZ0000000F");
        }
    }
    SetEngineNatType(7);
    a->SetTracker(nullptr);
}

}  // namespace

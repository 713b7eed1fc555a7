/*
 * Drives the two acceleration clients, CAccTrack and CVIPACCTracker, against fake UDP servers on
 * loopback addresses. A case queues a request, runs Process or Pass by hand to send and receive,
 * and moves the clock with Advance when a resend or a pause has to fall due; the fake's handler
 * builds the reply from the request bytes. Results are then fetched from the client, and the
 * datagrams the fake received are checked for layout, count and spacing. Handlers and hooks that
 * append to shared vectors do so under a mutex, which the checks take as well.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "p2p/core/NetServices.h"
#include "p2p/net/servers/AccTrack.h"
#include "p2p/net/servers/ServerWire.h"
#include "p2p/net/servers/VipAccTracker.h"
#include "tests/p2p/servers/ServerTestSupport.h"

namespace {

using fakes::Bytes;
using Reply = fakes::FakeUdpEndpoint::Reply;
// 20 characters plus the closing zero; copies and comparisons take 20 bytes.
const uint8_t kPeerId[] = "VEXO0021ABCD0123ABCD";

// A 24-byte acceleration reply to request: status, an address and port, the window in MiB.
Bytes AccReply(const Bytes& request, uint32_t status, uint32_t address, uint16_t port, uint16_t window) {
    Bytes r(24, 0);
    PutBE16(r.data(), 24);
    // Command and sequence number come back unchanged, which ties the reply to its request.
    memcpy(r.data() + 2, request.data() + 2, 6);
    PutBE32(r.data() + 8, status);
    memcpy(r.data() + 12, &address, 4);
    PutBE16(r.data() + 16, port);
    PutBE16(r.data() + 18, window);
    return r;
}

class AccTrackTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        // The window outlives the track object, so it is reset before and after each case.
        ResetAccelerationWindow();
        // Each state is noted as first hash byte and state number, both decimal: hash 0x33 and
        // state 1 give "51:1".
        track.SetAgentStateHook([this](const uint8_t* hash, uint32_t state) {
            std::lock_guard<std::mutex> guard(lock);
            states.push_back(std::to_string(hash[0]) + ":" + std::to_string(state));
        });
        track.Init(kPeerId);
        Configure([](EngineSettings& s) { s.accReferringSite = "http://www.example.test/play/index.html"; });
    }
    void TearDown() override {
        ResetAccelerationWindow();
        ServerTest::TearDown();
    }
    // Processes until a result is ready or the tries are used up.
    int ProcessForResult(uint32_t* address, uint16_t* port) {
        uint8_t hash[20];
        // Gives 1 with a server, 0 when the request has ended without one, and -1 when it is still
        // active after 40 rounds. The result is fetched before the activity is looked at, so a
        // result that ends the request is not missed.
        for (int i = 0; i < 40; ++i) {
            track.Process(50);
            if (int got = track.GetResult(hash, address, port); got || !track.IsActive()) return got;
        }
        return -1;
    }
    std::mutex lock;
    std::vector<std::string> states;
    CAccTrack track;
};

TEST_F(AccTrackTest, RequestBytesAndWindowFromTheReply) {
    struct Case {
        uint16_t window;
        uint32_t expected;
    } cases[] = {{2, 3u << 20}, {11, 3u << 20}, {3, 3u << 20}, {10, 10u << 20}, {4, 4u << 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        ResetAccelerationWindow();
        SetAccelerationWindowUnits(5);  // a changed window shows when a reply leaves it alone
        servers->accTracker.setHandler([&](const fakes::Datagram& d) -> std::vector<Reply> {
            return {{AccReply(d.bytes, 0, Loopback(8), 8080, c.window)}};
        });
        Advance(801);  // the last send of the case before is 800 ms behind
        track.Accelerate(HashBytes(0x31).data());
        uint32_t address = 0;
        uint16_t port = 0;
        ASSERT_EQ(ProcessForResult(&address, &port), 1);
        EXPECT_EQ(address, Loopback(8));
        EXPECT_EQ(ntohs(port), 8080);
        // Values 3 to 10 are taken as MiB, so 10 gives 10 << 20; 2 and 11 lie outside and leave
        // the 5 MiB set above.
        EXPECT_EQ(GetAccelerationWindow(), c.window >= 3 && c.window <= 10 ? c.expected : 5u << 20);
    }
    Bytes request = servers->accTracker.received()[0].bytes;
    std::string host = "www.example.test";
    // 48 fixed bytes and then the host name alone, without scheme or path: 48 + 16 = 64.
    ASSERT_EQ(request.size(), 48 + host.size());
    EXPECT_EQ(GetBE16(request.data()), 48 + host.size());
    EXPECT_EQ(GetBE16(request.data() + 2), ACC_REQUEST_COMMAND);
    EXPECT_EQ(GetBE32(request.data() + 4), 0u);
    EXPECT_EQ(memcmp(request.data() + 8, kPeerId, 20), 0);
    EXPECT_EQ(Bytes(request.begin() + 28, request.begin() + 48), HashBytes(0x31));
    EXPECT_EQ(std::string(request.begin() + 48, request.end()), host);
    // Each result moves the sequence number on.
    EXPECT_EQ(GetBE32(servers->accTracker.received().back().bytes.data() + 4), 4u);
}

// A tracker that gives no server ends the request; the task hears that its acceleration failed.
TEST_F(AccTrackTest, NoServerTellsTheTaskItsAccelerationFailed) {
    servers->accTracker.setHandler([](const fakes::Datagram& d) -> std::vector<Reply> {
        return {{AccReply(d.bytes, 1, 0, 0, 0)}};
    });
    track.Accelerate(HashBytes(0x33).data());
    uint32_t address = 0;
    uint16_t port = 0;
    EXPECT_EQ(ProcessForResult(&address, &port), 0);
    EXPECT_FALSE(track.IsActive());
    std::lock_guard<std::mutex> guard(lock);
    // State 1 is reported at the start and 3 at the failure; 0x33 is 51.
    EXPECT_EQ(states, (std::vector<std::string>{"51:1", "51:3"}));
}

TEST_F(AccTrackTest, StatusFiveMovesTheTrackerWithTheSameSequence) {
    fakes::FakeUdpEndpoint moved(Loopback(3), servers->accTracker.port());
    uint16_t movedPort = moved.port();
    // Status 5 gives no server; its address and port name the tracker to ask instead.
    servers->accTracker.setHandler([movedPort](const fakes::Datagram& d) -> std::vector<Reply> {
        return {{AccReply(d.bytes, 5, Loopback(3), movedPort, 0)}};
    });
    moved.setHandler([](const fakes::Datagram& d) -> std::vector<Reply> {
        return {{AccReply(d.bytes, 0, Loopback(8), 8080, 3)}};
    });
    track.Accelerate(HashBytes(0x32).data());
    uint32_t address = 0;
    uint16_t port = 0;
    for (int i = 0; i < 40 && track.TrackerAddress() != Loopback(3); ++i) track.Process(50);
    ASSERT_EQ(track.TrackerAddress(), Loopback(3));
    // Without this the request to the new tracker would still wait out the 800 ms since the last
    // send.
    Advance(801);
    EXPECT_EQ(ProcessForResult(&address, &port), 1);
    ASSERT_EQ(moved.count(), 1u);
    // A move keeps the sequence number, unlike a result, which raises it.
    EXPECT_EQ(GetBE32(moved.received()[0].bytes.data() + 4), GetBE32(servers->accTracker.received()[0].bytes.data() + 4));
}

// Sends are 800 ms apart whatever happens between them: a request for another task and a move to
// another tracker wait out the interval since the last send.
TEST_F(AccTrackTest, SendsStay800MsApartAcrossANewTaskAndATrackerMove) {
    fakes::FakeUdpEndpoint moved(Loopback(3), servers->accTracker.port());
    const uint16_t movedPort = moved.port();
    servers->accTracker.setHandler([movedPort](const fakes::Datagram& d) -> std::vector<Reply> {
        // Byte 28 is the first of the hash: the request for 0x61 stays unanswered and only 0x62 is
        // moved.
        if (d.bytes[28] != 0x62) return {};
        return {{AccReply(d.bytes, 5, Loopback(3), movedPort, 0)}};
    });
    track.Accelerate(HashBytes(0x61).data());
    track.Process(0);
    ASSERT_TRUE(servers->accTracker.waitForCount(1, 2));
    track.Accelerate(HashBytes(0x62).data());
    track.Process(0);
    // The request is held back because the first send has just gone out; after 801 ms the same
    // call sends it.
    EXPECT_FALSE(servers->accTracker.waitForCount(2, 0.2));
    Advance(801);
    track.Process(0);
    ASSERT_TRUE(servers->accTracker.waitForCount(2, 2));
    EXPECT_EQ(servers->accTracker.received()[1].bytes[28], 0x62);

    // The tracker's status-5 answer moves the request; the new tracker hears it 800 ms after the last send.
    for (int i = 0; i < 40 && track.TrackerAddress() != Loopback(3); ++i) track.Process(50);
    ASSERT_EQ(track.TrackerAddress(), Loopback(3));
    track.Process(0);
    EXPECT_FALSE(moved.waitForCount(1, 0.2));
    Advance(801);
    track.Process(0);
    EXPECT_TRUE(moved.waitForCount(1, 2));
}

TEST_F(AccTrackTest, SilentTrackerFailsAfterFiveSendsAndASecondTaskTurnsTheFirstOff) {
    // The first task is replaced before any Process call, so it never reaches the wire and all
    // five datagrams belong to 0x42.
    track.Accelerate(HashBytes(0x41).data());
    track.Accelerate(HashBytes(0x42).data());
    for (int i = 0; i < 5; ++i) {
        track.Process(0);
        Advance(801);
    }
    // The sixth call sends nothing: with five sends unanswered it gives up the request.
    track.Process(0);
    EXPECT_FALSE(track.IsActive());
    EXPECT_TRUE(servers->accTracker.waitForCount(5, 2));
    EXPECT_FALSE(servers->accTracker.waitForCount(6, 0.2));
    std::lock_guard<std::mutex> guard(lock);
    // The first task gets its 0 before the second gets its 1, and the failure goes to the second
    // task alone.
    EXPECT_EQ(states, (std::vector<std::string>{"65:1", "65:0", "66:1", "66:3"}));
}

// The acceleration directory answers server requests with a server and search requests with "known".
Bytes DirectoryRecord(const Bytes& request, uint32_t status, uint32_t address = Loopback(6), uint16_t port = 9000) {
    Bytes r(64, 0);
    PutBE16(r.data(), 64);
    memcpy(r.data() + 2, request.data() + 2, 6);
    uint16_t command = GetBE16(request.data() + 2);
    // Search replies carry a one-byte status at 12; server replies have a 32-bit status at 8 and
    // the hash from 12 on, so the command decides how a record is read.
    if (command == VIPACC_SEARCH_REQUEST) {
        r[12] = static_cast<uint8_t>(status);
    } else {
        PutBE32(r.data() + 8, status);
        memcpy(r.data() + 12, request.data() + 28, 20);
        memcpy(r.data() + 32, "VEXO0003SERVERPEERID", 20);
        memcpy(r.data() + 52, &address, 4);
        PutBE16(r.data() + 56, port);
        r[58] = 2;
    }
    return r;
}

class VipAccTrackerTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        directory.SetPeerIdSource([](uint8_t out[20]) { memcpy(out, kPeerId, 20); });
        ASSERT_EQ(directory.Run(), 1);
    }
    void Passes(int count) {
        for (int i = 0; i < count; ++i) directory.Pass(50);
    }
    CVIPACCTracker directory{CVIPACCTracker::Options{false}};
};

TEST_F(VipAccTrackerTest, RepliesInOneDatagramAndRequestBytes) {
    std::mutex lock;
    std::vector<Bytes> requests;
    servers->accDirectory.setHandler([&](const fakes::Datagram& d) -> std::vector<Reply> {
        std::lock_guard<std::mutex> guard(lock);
        requests.push_back(d.bytes);
        // The first request gets no reply; the second brings both records in one datagram of 128
        // bytes.
        if (requests.size() < 2) return {};
        Bytes both = DirectoryRecord(requests[0], 0);
        Bytes second = DirectoryRecord(requests[1], 1);
        both.insert(both.end(), second.begin(), second.end());
        return {{both}};
    });
    ASSERT_EQ(directory.AddAccRequest(HashBytes(0x51).data()), 1);
    ASSERT_EQ(directory.AddSearchRequest(HashBytes(0x52).data()), 1);
    Passes(4);
    VIPACCMsgRespond first, second, none;
    ASSERT_EQ(directory.GetResponse(&first), 1);
    ASSERT_EQ(directory.GetResponse(&second), 1);
    EXPECT_EQ(directory.GetResponse(&none), 0);
    EXPECT_EQ(first.command, VIPACC_SERVER_REQUEST);
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.address, Loopback(6));
    EXPECT_EQ(ntohs(first.port), 9000);
    EXPECT_EQ(first.nat, 2);
    EXPECT_EQ(memcmp(first.peerId, "VEXO0003SERVERPEERID", 20), 0);
    EXPECT_EQ(second.command, VIPACC_SEARCH_REQUEST);
    EXPECT_EQ(second.status, 1);
    // The search record holds no hash, so this one comes from the client's own copy of the
    // request.
    EXPECT_EQ(Bytes(second.hash, second.hash + 20), HashBytes(0x52));
    std::lock_guard<std::mutex> guard(lock);
    // A server request ends in 8 zero bytes that a search lacks: 48 + 8 = 56.
    EXPECT_EQ(requests[0].size(), 56u);
    EXPECT_EQ(requests[1].size(), 48u);
    EXPECT_EQ(GetBE32(requests[1].data() + 4), GetBE32(requests[0].data() + 4) + 1);
    EXPECT_EQ(memcmp(requests[0].data() + 8, kPeerId, 20), 0);
    EXPECT_EQ(Bytes(requests[0].begin() + 48, requests[0].end()), Bytes(8, 0));
    EXPECT_EQ(directory.SentCount(), 0u);
}

TEST_F(VipAccTrackerTest, FiveSendsFiveSecondsApartThenDropped) {
    directory.AddSearchRequest(HashBytes(0x53).data());
    Passes(1);
    // The pass above sends once, four rounds resend, and the remaining two leave time for the drop
    // and for a sixth send that must not come.
    for (int i = 0; i < 6; ++i) {
        Advance(5001);
        Passes(1);
    }
    EXPECT_TRUE(servers->accDirectory.waitForCount(5, 2));
    EXPECT_FALSE(servers->accDirectory.waitForCount(6, 0.2));
    EXPECT_EQ(directory.SentCount(), 0u);
}

TEST_F(VipAccTrackerTest, RepliesFromElsewhereAreIgnoredAndStatusFiveMovesTheDirectory) {
    servers->accDirectory.setHandler([](const fakes::Datagram& d) -> std::vector<Reply> {
        return {{DirectoryRecord(d.bytes, 0), true}};
    });
    directory.AddAccRequest(HashBytes(0x54).data());
    Passes(3);
    VIPACCMsgRespond reply;
    EXPECT_EQ(directory.GetResponse(&reply), 0);
    // The reply was well formed but came from elsewhere, so the request still waits.
    EXPECT_EQ(directory.SentCount(), 1u);

    servers->accDirectory.setHandler([](const fakes::Datagram& d) -> std::vector<Reply> {
        return {{DirectoryRecord(d.bytes, 5, Loopback(4), 4444)}};
    });
    directory.AddAccRequest(HashBytes(0x55).data());
    Passes(3);
    // Status 5 changes the directory address and is not handed to the caller as a response.
    EXPECT_EQ(directory.DirectoryAddress(), Loopback(4));
    EXPECT_EQ(directory.GetResponse(&reply), 0);
}

TEST_F(VipAccTrackerTest, CancelWithdrawsAQueuedServerRequest) {
    directory.AddAccRequest(HashBytes(0x56).data());
    directory.AddSearchRequest(HashBytes(0x57).data());
    EXPECT_EQ(directory.CancelAccRequest(HashBytes(0x57).data()), 0);  // a search is no server request
    EXPECT_EQ(directory.CancelAccRequest(HashBytes(0x56).data()), 1);
    // No pass had run before the cancel, so both requests were still queued; now the search alone
    // goes out.
    Passes(3);
    ASSERT_TRUE(servers->accDirectory.waitForCount(1, 2));
    EXPECT_EQ(servers->accDirectory.count(), 1u);
    EXPECT_EQ(GetBE16(servers->accDirectory.received()[0].bytes.data() + 2), VIPACC_SEARCH_REQUEST);
}

// A stopped client takes no more server requests: one it took would never be sent.
TEST_F(VipAccTrackerTest, AStoppedClientRefusesServerRequests) {
    ASSERT_EQ(directory.AddAccRequest(HashBytes(0x58).data()), 1);
    EXPECT_EQ(directory.Stop(), 1);
    EXPECT_EQ(directory.AddAccRequest(HashBytes(0x59).data()), 0);
    // The request taken before the stop had no pass either, so nothing has been sent.
    EXPECT_EQ(directory.SentCount(), 0u);
}

TEST(VipAccRecordTest, CutsWholeRecordsOnly) {
    // Two whole 64-byte records and 63 bytes, one short of a third; that tail is dropped, and 63
    // bytes alone give no record.
    Bytes datagram(64 * 2 + 63, 0);
    PutBE16(datagram.data() + 2, VIPACC_SEARCH_REQUEST);
    PutBE16(datagram.data() + 64 + 2, VIPACC_SERVER_REQUEST);
    EXPECT_EQ(ParseVipAccRecords(datagram.data(), datagram.size()).size(), 2u);
    EXPECT_EQ(ParseVipAccRecords(datagram.data(), 63).size(), 0u);
    EXPECT_EQ(ParseVipAccRecords(nullptr, 0).size(), 0u);
}

}  // namespace

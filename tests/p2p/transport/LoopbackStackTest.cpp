// One dispatch stack holding both ends of reliable UDP links on loopback: both ends exchange a handshake
// and messages, and closing the links leaves the UDP sockets they share with other links in service.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <thread>

#include "p2p/core/EngineSettings.h"
#include "p2p/core/NetServices.h"
#include "p2p/net/dispatch/DispatchMgr.h"
#include "p2p/net/rudp/ConnectMgr.h"
#include "p2p/net/thread/NetworkInterface.h"
#include "tests/p2p/transport/LossyRelay.h"
#include "tests/p2p/transport/TransportTestSupport.h"

namespace {

class LoopbackStackTest : public DispatchStackTest {
protected:
    // The key of the other end: the one link that received messages other than link events and is not
    // one of the given keys.
    bool FindPeerKey(const std::vector<_KEY>& known, _KEY* out) {
        for (const auto& [key, messages] : received) {
            bool isKnown = false;
            for (const _KEY& k : known) isKnown = isKnown || k == key;
            if (!isKnown && !messages.empty()) {
                *out = key;
                return true;
            }
        }
        return false;
    }
    static std::vector<std::string> Without(const std::vector<std::string>& messages, uint8_t eventType) {
        std::vector<std::string> rest;
        for (const auto& m : messages) {
            if (!(m.size() == 6 && static_cast<uint8_t>(m[4]) == eventType)) rest.push_back(m);
        }
        return rest;
    }
    std::vector<std::string> Script(const std::string& hello, uint32_t seed, int pieces) {
        std::vector<std::string> script = {hello, Message(2, ""), std::string("\0\0\0\0", 4),
                                           Message(5, Bytes(40, seed))};
        for (int i = 0; i < pieces; ++i)
            script.push_back(Message(7, Bytes(16384 + 8, seed + static_cast<uint32_t>(i))));
        script.push_back(Message(4, "\0\0\0\x09"));
        return script;
    }
    // Runs the exchange on an outgoing link: handshake and messages both ways.
    void Exchange(const _KEY& out, const std::string& hello, int pieces, int seconds) {
        std::vector<std::string> forward = Script(hello, 100, pieces), backward = Script(hello, 900, pieces);
        for (const auto& m : forward) ASSERT_GT(Send(out, m), 0);
        _KEY in;
        ASSERT_TRUE(PumpUntil(
            [&] { return FindPeerKey({out}, &in) && received[in].size() >= forward.size(); }, seconds));
        EXPECT_EQ(Without(received[in], 31), forward);
        for (const auto& m : backward) ASSERT_GT(Send(in, m), 0);
        ASSERT_TRUE(PumpUntil([&] { return Without(received[out], 30).size() >= backward.size(); }, seconds));
        EXPECT_EQ(Without(received[out], 30), backward);
        EXPECT_EQ(mgr->CloseSock(out), 1);
        EXPECT_EQ(mgr->CloseSock(in), 1);
    }
};

TEST_F(LoopbackStackTest, ClosingAReliableUdpLinkKeepsTheSharedUdpSockets) {
    int udpA = mgr->CreateListenSock(LINK_TUDP, 0);
    int udpB = mgr->CreateListenSock(LINK_TUDP, 0);
    ASSERT_GE(udpA, 0);
    ASSERT_GE(udpB, 0);
    ASSERT_EQ(mgr->AddListenSock(udpA), 1);
    ASSERT_EQ(mgr->AddListenSock(udpB), 1);
    _KEY key = MakeKey(Loopback(), LocalPort(udpB), udpA);
    uint8_t hash[20], peerId[20];
    memset(hash, 0x5A, 20);
    memcpy(peerId, "-XX0000-000000000001", 20);
    // Without a tracker login only a full-cone peer is connected directly.
    EXPECT_EQ(mgr->AddTudpSock(DISPATCH_BT, key, 2, hash, peerId), 0);
    // Both ends of each link live in this one stack; each round closes them, and the next round runs over
    // the same two UDP sockets.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        received.clear();
        ASSERT_EQ(mgr->AddTudpSock(DISPATCH_BT, key, 1, hash, peerId), 1);
        ASSERT_TRUE(PumpUntil([&] { return !received[key].empty(); }, 30));
        EXPECT_EQ(received[key][0], std::string("\0\0\0\2\x1E\0", 6));
        received[key].clear();
        Exchange(key, Handshake("BitTorrent protocol"), 1, 30);
        // The closes went out; the next pass of the time-out thread drops both connections.
        ASSERT_TRUE(PumpUntil([&] { return CConnectMgr::Get()->ConnectionCount() == 0; }, 10));
    }
}

}  // namespace

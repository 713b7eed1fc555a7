/*
 * Checks what a CPeer derives from its 20-byte id, how its bit field and status change together,
 * and how CPeerGroup finds peers and settles their byte counts on removal. The group cases add
 * peers by key, fetch the record through a lookup and change it there; the group then works with
 * those same figures.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "p2p/core/PeerGroup.h"

namespace {

const uint8_t* Id(const char* text) { return reinterpret_cast<const uint8_t*>(text); }

TEST(PeerRecordTest, IdsTellProtocolServerAndClientNumber) {
    // Ids beginning with VEXO give protocol 1, the others and a missing id 2. The client number
    // matches the four characters after the first four: "-AB-1234" gives 1234, "VEXO0021" gives
    // 21.
    struct Case {
        const char* id;  // null: none given
        int protocol;
        int server;
        uint32_t client;
    } cases[] = {
        {"VEXO0000HTTPF970031D", 1, 1, 0},
        {"VEXO0021ABCDEFGHIJKL", 1, 0, 21},
        {"-BT0000-000000000001", 2, 0, 0},
        {"-AB-1234abcdefghijkl", 2, 0, 1234},
        {nullptr, 2, 0, 0},
    };
    for (const auto& c : cases) {
        AutoPtr<CPeer> peer;
        peer.Attach(new CPeer(PeerKey{1, 2, 3}, 1, 2, false, 0, PEER_LINK_TCP, c.id ? Id(c.id) : nullptr));
        EXPECT_EQ(peer->Protocol(), c.protocol) << (c.id ? c.id : "none");
        EXPECT_EQ(peer->IsServer(), c.server);
        EXPECT_EQ(peer->ClientVersion(), c.client);
        uint8_t id[20];
        peer->GetPeerId(id);
        // A peer made without an id reports twenty '0' characters, not zero bytes.
        EXPECT_EQ(memcmp(id, c.id ? c.id : "00000000000000000000", 20), 0);
        EXPECT_EQ(peer->GetStatus(), PEER_NEW);
    }
}

// A bit field of all-missing or all-held pieces is made only for a peer without one, and makes it ready;
// a second one leaves the peer as it is.
TEST(PeerRecordTest, BitFieldsAreMadeOnceAndMakeThePeerReady) {
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "full" : "empty");
        AutoPtr<CPeer> peer;
        peer.Attach(new CPeer(PeerKey{1, 2, 3}, 1, 2, false, 0, PEER_LINK_TCP, nullptr));
        EXPECT_EQ(full ? peer->InitFullBitField(2) : peer->InitEmptyBitField(2), 1);
        EXPECT_EQ(peer->GetStatus(), PEER_READY);
        // The argument 2 is a length in bytes, so the field has two whole bytes of the same value.
        const uint8_t byte = full ? 0xFF : 0x00;
        EXPECT_EQ(peer->GetBitField(), (std::vector<uint8_t>{byte, byte}));
        peer->SetStatus(PEER_BUSY);
        // Tries the opposite kind with another length, so a replaced field would show in both
        // content and size; the busy status set before would reveal a wrong return to ready.
        EXPECT_EQ(full ? peer->InitEmptyBitField(3) : peer->InitFullBitField(3), 0);
        EXPECT_EQ(peer->GetStatus(), PEER_BUSY);
        EXPECT_EQ(peer->GetBitField(), (std::vector<uint8_t>{byte, byte}));
    }
}

TEST(PeerRecordTest, AccelerationServerCountsStayOutOfTheTask) {
    CPeerGroup group;
    PeerKey plain{1, 10, 1}, acc{2, 20, 2};
    group.AddPeer(plain, 1, 10, true, 0, PEER_LINK_TCP, nullptr);
    group.AddPeer(acc, 2, 20, true, 0, PEER_LINK_TCP, nullptr, true);
    AutoPtr<CPeer> peer;
    ASSERT_EQ(group.FindPeer(acc, peer), 1);
    EXPECT_TRUE(peer->IsAccServer());
    peer->AddDownloaded(700);
    ASSERT_EQ(group.FindPeer(plain, peer), 1);
    peer->AddDownloaded(300);
    // DelPeer takes the removed peer's bytes off these totals: 300 for the plain peer leaves 700,
    // while the 700 of the acceleration server leave 1000 untouched.
    int32_t down = 1000, up = 0;
    EXPECT_EQ(group.DelPeer(acc, &down, &up), 0);
    EXPECT_EQ(down, 1000);
    EXPECT_EQ(group.DelPeer(plain, &down, &up), 0);
    EXPECT_EQ(down, 700);
}

TEST(PeerRecordTest, AddressLookupIgnoresTheLinkAndIdTailsMatch) {
    CPeerGroup group;
    group.AddPeer(PeerKey{5, 50, 9}, 5, 50, false, 1, PEER_LINK_RELIABLE_UDP, Id("VEXO0021TAILTAILTAIL"));
    AutoPtr<CPeer> peer;
    EXPECT_EQ(group.FindPeerByAddr(5, 50, peer), 1);
    EXPECT_EQ(peer->Key().link, 9u);
    EXPECT_EQ(peer->UdpFlag(), 1);
    EXPECT_EQ(peer->LinkKind(), PEER_LINK_RELIABLE_UDP);
    EXPECT_FALSE(peer->IsOpenedHere());
    // The tail is the last 12 characters of the id, after "VEXO0021"; one differing final
    // character is enough to fail the match.
    EXPECT_EQ(peer->IsIdTail(Id("TAILTAILTAIL")), 1);
    EXPECT_EQ(peer->IsIdTail(Id("TAILTAILTAIX")), 0);
    EXPECT_EQ(peer->AddTimeout(), 1);
    peer->AddDownloaded(5);  // a received block clears the time-out count
    EXPECT_EQ(peer->TimeoutCount(), 0);
    peer->SetReady();
    EXPECT_EQ(peer->IsReady(), 1);
}

}  // namespace

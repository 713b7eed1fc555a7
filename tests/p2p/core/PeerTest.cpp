/*
 * Covers single peers, the group that files them under a key, and the entry points that go through
 * replaceable network services. Peers are reference counted: the group holds one reference and an
 * AutoPtr another, so a peer that is deleted or replaced in the group stays valid for a caller who
 * still holds it. The last case first runs with the recording fakes installed and then without
 * them, since the entry points have to work in both states.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "p2p/core/EngineSettings.h"
#include "p2p/core/NetServices.h"
#include "p2p/core/PeerGroup.h"
#include "tests/p2p/fakes/RecordingServices.h"

namespace {

// Twenty different bytes, so a swapped or shifted one shows in the hex text of the log.
const uint8_t kHash[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

TEST(PeerTest, IdsBitFieldsAndCounters) {
    PeerKey key{0x0100007F, 0x1A0A, 7};
    AutoPtr<CPeer> peer;
    peer.Attach(new CPeer(key, key.address, key.port, true, false, 1, nullptr));
    EXPECT_EQ(peer->Protocol(), 2);
    // The prefix VEXO switches the peer to protocol 1, and the four digits after it are the
    // version.
    peer->SetPeerId(reinterpret_cast<const uint8_t*>("VEXO0003abcdefghijkl"));
    EXPECT_EQ(peer->Protocol(), 1);
    EXPECT_EQ(peer->IsServer(), 1);
    EXPECT_EQ(peer->ClientVersion(), 3u);
    // This ID ends the server role but not the protocol. 12x4 is not a number, so the version is
    // 0, while 1234 further down is taken as it stands.
    peer->SetPeerId(reinterpret_cast<const uint8_t*>("-XX-12x4abcdefghijkl"));
    EXPECT_EQ(peer->Protocol(), 1);  // stays our protocol once known
    EXPECT_EQ(peer->IsServer(), 0);
    EXPECT_EQ(peer->ClientVersion(), 0u);

    EXPECT_EQ(peer->HasPiece(0), 0);
    // The argument counts bytes: two of them cover pieces 0 to 15. A field that exists is not set
    // up again, so the full one is refused.
    EXPECT_EQ(peer->InitEmptyBitField(2), 1);
    EXPECT_EQ(peer->InitFullBitField(2), 0);
    EXPECT_EQ(peer->GetStatus(), 2);
    peer->SetHavePiece(9);
    peer->SetHavePiece(16);  // outside: ignored
    EXPECT_EQ(peer->HasPiece(9), 1);
    EXPECT_EQ(peer->NeedsPiece(8), 1);
    EXPECT_EQ(peer->NeedsPiece(9), 0);
    // Piece 9 is the second highest bit of the second byte, 0x80 >> 1 = 0x40.
    EXPECT_EQ(peer->GetBitField(), (std::vector<uint8_t>{0x00, 0x40}));

    peer->AddDownloaded(1000);
    // A negative amount lowers the figure behind the speed but not the received total. The speeds
    // fit a tenth of the net bytes, rounded down: 600 gives 60 and 9 gives 0.
    peer->AddDownloaded(-400);
    EXPECT_EQ(peer->ReceivedTotal(), 1000u);
    EXPECT_EQ(peer->GetDownloadSpeed(), 60u);
    peer->AddUploaded(9);
    EXPECT_EQ(peer->GetUploadSpeed(), 0u);

    AutoPtr<CPeer> other;
    other.Attach(new CPeer(key, key.address, key.port, false, true, 2, nullptr));
    other->SetPeerId(reinterpret_cast<const uint8_t*>("-AB-1234abcdefghijkl"));
    EXPECT_EQ(other->Protocol(), 2);
    EXPECT_EQ(other->ClientVersion(), 1234u);
    // A BitTorrent peer lacking a piece is not one that needs it from this side.
    EXPECT_EQ(other->InitEmptyBitField(2), 1);
    EXPECT_EQ(other->NeedsPiece(0), 0);
}

TEST(PeerTest, GroupFilesFindsAndRemovesPeers) {
    CPeerGroup group;
    PeerKey a{1, 10, 1}, b{2, 20, 2}, c{3, 30, 3};
    EXPECT_EQ(
        group.AddPeer(b, 2, 20, true, false, 0, reinterpret_cast<const uint8_t*>("VEXO0001BBBBBBBBBBBB")), 0);
    EXPECT_EQ(
        group.AddPeer(a, 1, 10, true, false, 0, reinterpret_cast<const uint8_t*>("VEXO0001AAAAAAAAAAAA")), 0);
    AutoPtr<CPeer> replaced;
    // Keeps the first object alive, so that it can be compared with its replacement and its
    // references counted.
    ASSERT_EQ(group.FindPeer(a, replaced), 1);
    EXPECT_EQ(
        group.AddPeer(a, 1, 10, true, false, 0, reinterpret_cast<const uint8_t*>("VEXO0001AAAAAAAAAAAA")), 0);
    EXPECT_EQ(group.GetPeerCount(), 2u);

    // The peer added again takes the place of the one filed under its key, which the group lets go.
    AutoPtr<CPeer> found;
    ASSERT_EQ(group.FindPeer(a, found), 1);
    EXPECT_NE(found.get(), replaced.get());
    EXPECT_EQ(replaced->GetRefCount(), 1);
    // b was added first, yet index 0 gives a: the order follows the keys.
    EXPECT_EQ(group.GetPeerByIndex(0, found), 1);
    EXPECT_EQ(found->Key(), a);
    EXPECT_EQ(group.GetPeerByIndex(2, found), 0);
    // The search takes the last 12 bytes of the 20-byte ID, without the 8 characters in front.
    EXPECT_EQ(group.FindPeerById(reinterpret_cast<const uint8_t*>("BBBBBBBBBBBB"), found), 1);
    EXPECT_EQ(found->Key(), b);
    PeerKey key;
    EXPECT_EQ(group.FindKeyByPeerId(reinterpret_cast<const uint8_t*>("AAAAAAAAAAAA"), &key), 1);
    EXPECT_EQ(key, a);
    EXPECT_EQ(group.FindPeerByAddr(2, 20, found), 1);
    EXPECT_EQ(group.FindPeerByAddr(2, 21, found), 0);
    EXPECT_EQ(group.FindPeer(c, found), 0);

    ASSERT_EQ(group.FindPeer(b, found), 1);
    found->AddDownloaded(500);
    found->AddUploaded(70);
    int32_t down = 1000, up = 100;
    // The peer's traffic is taken off the caller's totals: 1000 - 500 = 500 and 100 - 70 = 30.
    EXPECT_EQ(group.DelPeer(b, &down, &up), 0);
    EXPECT_EQ(down, 500);
    EXPECT_EQ(up, 30);
    EXPECT_EQ(group.DelPeer(b, &down, &up), -1);
    EXPECT_EQ(found->GetRefCount(), 1);  // only our reference is left
}

TEST(PeerTest, GroupIsSafeAcrossThreads) {
    CPeerGroup group;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&group, t] {
            for (uint32_t i = 0; i < 200; ++i) {
                // Sixteen addresses and four ports, one port per thread, make 64 keys at most.
                // Threads never share a key, so what they contend for is the group itself.
                PeerKey key{i % 16, static_cast<uint16_t>(t), 0};
                group.AddPeer(key, key.address, key.port, false, false, 0, nullptr);
                AutoPtr<CPeer> peer;
                if (group.FindPeer(key, peer)) peer->AddDownloaded(1);
                if (i % 3 == 0) group.DelPeer(key, nullptr, nullptr);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_LE(group.GetPeerCount(), 64u);
}

TEST(NetServicesTest, FakesRecordAndEntryPointsUseThem) {
    {
        // The inner block ends the life of the fakes, which uninstalls them for the checks that
        // follow.
        RecordingServices services;
        CMsgPoolInterface::Instance()->AddVexoTrack(kHash, 0, 0, 1);
        CHttpAgentInterface::Instance()->ResetHash(kHash);
        EXPECT_TRUE(
            services.log->Contains("MsgPool.AddVexoTrack 0102030405060708090A0B0C0D0E0F1011121314 0 0 1"));
        EXPECT_EQ(StunNatTest("stun.test", 0), 1);
        uint8_t in[5] = {1, 2, 3, 4, 5}, scrambled[5], back[5];
        UnscrambleBuffer(in, scrambled, 5, 0x01020304);
        EXPECT_NE(memcmp(in, scrambled, 5), 0);
        // With the same key the two functions undo each other.
        ScrambleBuffer(scrambled, back, 5, 0x01020304);
        EXPECT_EQ(memcmp(in, back, 5), 0);
    }
    EXPECT_EQ(CMsgPoolInterface::Instance(), nullptr);  // nothing installed: callers skip
    uint8_t in[3] = {7, 8, 9}, out[3] = {0};
    ScrambleBuffer(in, out, 3, 5);
    // Without services the bytes are copied unchanged.
    EXPECT_EQ(memcmp(in, out, 3), 0);

    for (int i = 0; i < 200; ++i) {
        uint16_t port = GetRandomPort();
        EXPECT_GE(port, 4096);
        EXPECT_LE(port, 8191);
    }
    // 3145728 is 3 x 1048576, so the default is three units. A request for 11 is ignored, and one
    // for 5 is accepted.
    EXPECT_EQ(GetAccelerationWindow(), 3145728u);
    SetAccelerationWindowUnits(11);
    EXPECT_EQ(GetAccelerationWindow(), 3145728u);
    SetAccelerationWindowUnits(5);
    EXPECT_EQ(GetAccelerationWindow(), 5u * 1048576u);
    // The window is shared by the whole process, so it is put back for the cases that run later.
    ResetAccelerationWindow();
}

}  // namespace

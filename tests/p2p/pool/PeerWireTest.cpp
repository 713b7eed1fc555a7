/*
 * Pins the peer wire format byte for byte. Message builders are compared with hand-written hex,
 * both handshake forms are taken apart by offset, and the length check is fed framed buffers of
 * chosen sizes. Hex turns readable text into expected bytes, while Message makes zero-filled
 * frames in which the size, the type and the length field matter, not the payload. The tests share
 * just the two constant ids, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "p2p/net/pool/PeerWire.h"

namespace {

using Bytes = std::vector<uint8_t>;
const uint8_t kHash[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
// Twenty characters form the id; the array itself has 21 bytes because of the literal's closing
// zero.
const uint8_t kPeerId[] = "VEXO0021ABCD0123ABCD";

// Takes two digits at a time and skips spaces between pairs, so "07 0000" gives 07 00 00. A space
// must not split a pair.
Bytes Hex(const char* text) {
    Bytes out;
    for (const char* p = text; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return out;
}

// A framed message of the given total length with its length field filled in.
Bytes Message(uint8_t type, size_t total, uint32_t lengthField = 0) {
    // The total must be at least 4, since the four length bytes are written without a check.
    Bytes out(total, 0);
    // A lengthField of 0 means "derive it": a total of 17 gives 13. An explicit 50 on a 100-byte
    // frame contradicts the real 96.
    uint32_t n = lengthField ? lengthField : static_cast<uint32_t>(total - 4);
    out[0] = static_cast<uint8_t>(n >> 24);
    out[1] = static_cast<uint8_t>(n >> 16);
    out[2] = static_cast<uint8_t>(n >> 8);
    out[3] = static_cast<uint8_t>(n);
    if (total > 4) out[4] = type;
    return out;
}

// The length prefix counts the type byte and payload but not itself: the two-byte piece has 1 + 4
// + 4 + 2 = 11 (0B). The timeout message wraps the whole 17-byte request, prefix included, hence
// 18 (12). The notify-peers frame expects 19 bytes of kPeerId followed by 56, not the id's last
// byte 44.
TEST(PeerWireTest, BuiltMessagesByteForByte) {
    uint8_t request[17];
    Bytes req = BuildRequest(1, 16384, 16384);
    memcpy(request, req.data(), 17);
    struct Case {
        const char* name;
        Bytes built;
        Bytes expected;
    } cases[] = {
        {"unchoke", BuildSimpleMessage(PEER_UNCHOKE), Hex("00000001 01")},
        {"interested", BuildSimpleMessage(PEER_INTERESTED), Hex("00000001 02")},
        {"have", BuildHave(0x0102), Hex("00000005 04 00000102")},
        {"request", req, Hex("0000000D 06 00000001 00004000 00004000")},
        {"reqtimeout", BuildReqTimeout(request), Hex("00000012 0B 0000000D 06 00000001 00004000 00004000")},
        {"cmddeclare", BuildCmdDeclare(), Hex("0000000D A0 A0A1A2A3A4A5A6A9AAACADC0")},
        {"fixcmd", BuildFixCmd(), Hex("0000000D A1 00000000 0000001C 00000000")},
        {"notifypeers", BuildNotifyPeers(kPeerId, 0x1F90),
         Hex("00000025 A2 00000000 0000001C 5645584F303032314142434430313233414243 56 00000000 1F90 0000")},
        {"keep-alive", BuildKeepAlive(), Hex("00000000")},
        {"piece", BuildPiece(2, 3, reinterpret_cast<const uint8_t*>("ab"), 2),
         Hex("0000000B 07 00000002 00000003 6162")},
        {"bitfield", BuildBitField(reinterpret_cast<const uint8_t*>("\xF0"), 1), Hex("00000002 05 F0")},
    };
    for (const Case& c : cases) EXPECT_EQ(c.built, c.expected) << c.name;
    EXPECT_EQ(BuildNotifyPeers(kPeerId, 1).size(), 41u);
}

TEST(PeerWireTest, HandshakesInBothForms) {
    Bytes own = BuildHandshake(PeerProtocol::kOwn, kHash, kPeerId);
    Bytes bt = BuildHandshake(PeerProtocol::kBitTorrent, kHash, kPeerId);
    ASSERT_EQ(own.size(), 68u);
    ASSERT_TRUE(IsHandshake(bt.data(), bt.size()));
    // The 13-character name is padded with zeros to 19. The explicit length keeps those zeros in
    // the expected string, which would otherwise end at the first one.
    EXPECT_EQ(std::string(own.begin() + 1, own.begin() + 20), std::string("VEXO protocol\0\0\0\0\0\0", 19));
    EXPECT_EQ(std::string(bt.begin() + 1, bt.begin() + 20), "BitTorrent protocol");
    EXPECT_EQ(bt[20], 'e');
    EXPECT_EQ(bt[21], 'x');
    EXPECT_EQ(Bytes(bt.begin() + 22, bt.begin() + 28), Bytes(6, 0));
    EXPECT_EQ(Bytes(own.begin() + 20, own.begin() + 28), Bytes(8, 0));
    EXPECT_EQ(memcmp(own.data() + 28, kHash, 20), 0);
    EXPECT_EQ(memcmp(own.data() + 48, kPeerId, 20), 0);
    // Starts as true so that the false expected below must have been written by the call, even
    // though the BitTorrent form carries 'e' and 'x' at offsets 20 and 21.
    bool extended = true;
    EXPECT_EQ(HandshakeProtocol(bt.data(), &extended), PeerProtocol::kBitTorrent);
    EXPECT_FALSE(extended);
    EXPECT_EQ(HandshakeProtocol(own.data(), &extended), PeerProtocol::kOwn);
    EXPECT_FALSE(extended);
    // In the own form the marker sits in the name's padding: one length byte plus 13 characters
    // puts it at offset 14.
    own[14] = 'e';
    own[15] = 'x';
    HandshakeProtocol(own.data(), &extended);
    EXPECT_TRUE(extended);
    EXPECT_FALSE(IsHandshake(own.data(), 67));
}

// With a seed the bitfield must fit exactly: 4 + 1 + 10 = 15. A piece has 13 bytes before its
// data, so 16397 carries 16384 bytes; a server peer may exceed that, but not with 65537 (65550 in
// total).
TEST(PeerWireTest, LengthTable) {
    struct Case {
        const char* name;
        Bytes message;
        bool hasSeed;
        uint32_t bitFieldLength;
        bool serverPeer;
        bool accepted;
    } cases[] = {
        {"choke", Message(PEER_CHOKE, 5), true, 10, false, true},
        {"long choke", Message(PEER_CHOKE, 6), true, 10, false, false},
        {"have", Message(PEER_HAVE, 9), true, 10, false, true},
        {"bitfield with seed", Message(PEER_BITFIELD, 15), true, 10, false, true},
        {"bitfield of the wrong length with seed", Message(PEER_BITFIELD, 16), true, 10, false, false},
        {"bitfield of 2048 without seed", Message(PEER_BITFIELD, 2048), false, 0, false, true},
        {"bitfield of 2049 without seed", Message(PEER_BITFIELD, 2049), false, 0, false, false},
        {"bitfield whose length field lies", Message(PEER_BITFIELD, 100, 50), false, 0, false, false},
        {"request", Message(PEER_REQUEST, 17), true, 10, false, true},
        {"piece of 16397", Message(PEER_PIECE, 16397), true, 10, false, true},
        {"piece of 16398 from an ordinary peer", Message(PEER_PIECE, 16398), true, 10, false, false},
        {"piece of 16398 from a server peer", Message(PEER_PIECE, 16398), true, 10, true, true},
        {"piece of 65550 from a server peer", Message(PEER_PIECE, 65550), true, 10, true, false},
        {"short piece", Message(PEER_PIECE, 13), true, 10, false, false},
        {"metafilereq", Message(PEER_METAFILE_REQ, 25), true, 10, false, true},
        {"reqtimeout", Message(PEER_REQ_TIMEOUT, 22), true, 10, false, true},
        {"unknown type", Message(12, 5), true, 10, false, false},
    };
    for (const Case& c : cases) {
        // Reading index 4 needs a frame of at least five bytes, so the four-byte keep-alive is
        // tested apart from the table.
        EXPECT_EQ(PeerMessageLengthAccepted(c.message[4], c.message.data(), c.message.size(), c.hasSeed,
                                            c.bitFieldLength, c.serverPeer),
                  c.accepted)
            << c.name;
    }
    Bytes keepAlive = BuildKeepAlive();
    EXPECT_TRUE(IsKeepAlive(keepAlive.data(), keepAlive.size()));
    EXPECT_FALSE(IsKeepAlive(Message(PEER_CHOKE, 5).data(), 5));
}

}  // namespace

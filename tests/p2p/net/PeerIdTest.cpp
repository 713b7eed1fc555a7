/*
 * Checks how the engine's 20-character peer id is built and how the ids of other peers are
 * classified. The first tests generate ids, one from the engine itself and others from fixed time
 * values, and compare their parts: an 8-character prefix, 4 check characters and an 8-character
 * tail. The last runs a table of ids through ClassifyPeerId.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "p2p/net/PeerId.h"

namespace {
// An id has no terminating zero, so the length is given.
std::string Text(const uint8_t id[20]) { return std::string(reinterpret_cast<const char*>(id), 20); }
}  // namespace

TEST(PeerIdTest, GeneratedIdHasTheEngineForm) {
    uint8_t id[20];
    GeneratePeerId(id);
    std::string text = Text(id);
    EXPECT_EQ(text.substr(0, 8), "VEXO0021");
    for (size_t i = 8; i < 20; ++i) {
        EXPECT_TRUE(isxdigit(static_cast<unsigned char>(text[i])) && !islower(static_cast<unsigned char>(text[i])))
            << text;
    }
    // The id just generated must also be the one the engine hands out afterwards.
    uint8_t stored[20];
    GetEnginePeerId(stored);
    EXPECT_EQ(Text(stored), text);
}

TEST(PeerIdTest, CheckCharactersFollowTheTail) {
    uint8_t a[20], b[20];
    // The low 32 bits of the time, 0x56789ABC, become the tail at characters 12 to 19.
    MakePeerId(0x123456789ABCull, a);
    EXPECT_EQ(Text(a).substr(12), "56789ABC");
    char check[8];
    snprintf(check, sizeof check, "%04X", PeerIdCheckValue(0x56789ABC));
    EXPECT_EQ(Text(a).substr(8, 4), check);
    // Only the 48 low bits count, and the same time gives the same id.
    MakePeerId(0xFFFF123456789ABCull, b);
    EXPECT_EQ(Text(a), Text(b));
    // Adding one to the time changes the tail, and the check characters must change with it.
    MakePeerId(0x123456789ABDull, b);
    EXPECT_NE(Text(a).substr(8, 4), Text(b).substr(8, 4));
}

TEST(PeerIdTest, ParseTable) {
    // The client number expected is that of characters 4 to 7, whatever the prefix: "0021" gives
    // 21, while "940-" in the -TR2940- id is not all digits and gives 0. A low number alone makes
    // no server, as the all-zero id shows.
    struct Case {
        const char* id;
        bool alreadyOwn;
        int protocol;
        bool server;
        uint32_t client;
    } cases[] = {
        {"VEXO0021ABCD12345678", false, PEER_PROTOCOL_OWN, false, 21},
        {"VEXO0000HTTPF970031D", false, PEER_PROTOCOL_OWN, true, 0},   // the HTTP pseudo peer
        {"VEXO0007AAAA00000001", false, PEER_PROTOCOL_OWN, true, 7},   // a server peer
        {"VEXO0010AAAA00000001", false, PEER_PROTOCOL_OWN, false, 10},  // 10 is no longer a server
        {"VEXOxy21AAAA00000001", false, PEER_PROTOCOL_OWN, false, 0},   // not digits: client 0
        {"-TR2940-abcdefghijkl", false, PEER_PROTOCOL_OTHER, false, 0},
        {"vexo0021ABCD12345678", false, PEER_PROTOCOL_OTHER, false, 21},  // the prefix is case-sensitive
        {"00000000000000000000", false, PEER_PROTOCOL_OTHER, false, 0},   // a peer without an id
        {"-TR2940-abcdefghijkl", true, PEER_PROTOCOL_OWN, false, 0},      // marked own stays own
    };
    for (const auto& c : cases) {
        PeerIdKind kind = ClassifyPeerId(reinterpret_cast<const uint8_t*>(c.id), c.alreadyOwn);
        EXPECT_EQ(kind.protocol, c.protocol) << c.id;
        EXPECT_EQ(kind.server, c.server) << c.id;
        EXPECT_EQ(kind.clientNumber, c.client) << c.id;
    }
}

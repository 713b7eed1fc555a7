/*
 * Checks the link hash scrambling in place on 20-byte hashes, first against a fixed pair in both
 * directions, then by round trips over varied input.
 */
#include <gtest/gtest.h>

#include "p2p/core/Utility.h"
#include "p2p/httpserver/LinkHash.h"
#include "tests/p2p/httpserver/HttpServerTestSupport.h"

// The same vector as the video component's link conversions: both sides must agree byte for byte.
TEST(LinkHashTest, GoldenVectorBothWays) {
    uint8_t hash[20];
    HexToHash(kPlainHex, hash);
    ScrambleLinkHash(hash);
    EXPECT_EQ(HashToHex(hash), kScrambledHex);
    UnscrambleLinkHash(hash);
    EXPECT_EQ(HashToHex(hash), kPlainHex);
}

TEST(LinkHashTest, RoundTripsEveryCycleLength) {
    for (int third = 0; third < 4; ++third) {
        uint8_t hash[20];
        for (int i = 0; i < 20; ++i) hash[i] = static_cast<uint8_t>(i * 37 + 11);
        // The other bytes are all distinct and none is below 4, so every value set here keeps the
        // 20 bytes distinct.
        hash[2] = static_cast<uint8_t>(third);
        uint8_t copy[20];
        std::copy(hash, hash + 20, copy);
        ScrambleLinkHash(copy);
        // Without this, a scramble that did nothing would pass the round trip.
        EXPECT_NE(HashToHex(copy), HashToHex(hash));
        UnscrambleLinkHash(copy);
        EXPECT_EQ(HashToHex(copy), HashToHex(hash)) << third;
    }
}

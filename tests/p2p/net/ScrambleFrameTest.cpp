/*
 * Checks the keyed byte transforms of CScramble and the wire frames that carry a handshake or a
 * message. Small helpers make the payloads; the frame tests hand them to BuildVexoFrame and then
 * act as the receiver. TestVexoFrame has to come first, because it fills the VexoFrameInfo that
 * UnwrapVexoFrame needs to restore the same buffer in place. After that the payload lies between
 * headerLength and frameLength. A frame is 17 bytes, up to 15 bytes of padding, then the payload.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "p2p/core/NetServices.h"
#include "p2p/engine/NetServicesSetup.h"
#include "p2p/net/Scramble.h"
#include "p2p/net/VexoFrame.h"

namespace {

std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

using Transform = void (*)(const uint8_t*, uint8_t*, uint32_t, uint32_t);
// Pairs the two directions of one transform. Going by their use here, forward turns plain bytes
// into wire bytes and is the Unscramble function, while reverse is the Scramble one; swapping them
// would change which side of the wire is tested.
struct Variant {
    const char* name;
    Transform forward;
    Transform reverse;
};
const Variant kVariants[] = {{"A", CScramble::UnscrambleBuffer, CScramble::ScrambleBuffer},
                             {"B", CScramble::UnscrambleBuffer2, CScramble::ScrambleBuffer2}};

// An internal message: big-endian length, type, body.
std::vector<uint8_t> Message(uint8_t type, size_t bodyLength, uint8_t fill = 0x5A) {
    std::vector<uint8_t> m(5 + bodyLength, fill);
    // The length counts the type byte and the body but not its own four bytes: a body of 10 gives
    // 11 in a message of 15 bytes.
    uint32_t length = static_cast<uint32_t>(1 + bodyLength);
    m[0] = static_cast<uint8_t>(length >> 24);
    m[1] = static_cast<uint8_t>(length >> 16);
    m[2] = static_cast<uint8_t>(length >> 8);
    m[3] = static_cast<uint8_t>(length);
    m[4] = type;
    for (size_t i = 0; i < bodyLength; ++i) m[5 + i] = static_cast<uint8_t>(i * 7 + fill);
    return m;
}

// Bytes 14 to 27 stay zero, and from 28 on each byte equals its index, so a shifted or cut result
// cannot compare equal.
std::vector<uint8_t> Handshake() {
    std::vector<uint8_t> h(68, 0);
    h[0] = 19;
    memcpy(h.data() + 1, "VEXO protocol", 13);
    for (int i = 28; i < 68; ++i) h[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    return h;
}

// Tests and unwraps one frame at the start of bytes; the payload, or an empty vector on failure.
std::vector<uint8_t> Unwrap(std::vector<uint8_t> bytes, bool handshake, VexoFrameInfo* info = nullptr) {
    // Takes the bytes by value because unwrapping overwrites them; the caller's frame stays as it
    // was on the wire. Bytes after the first frame are ignored.
    VexoFrameInfo local;
    if (TestVexoFrame(bytes.data(), static_cast<uint32_t>(bytes.size()), handshake, &local) != VEXO_FRAME_OK)
        return {};
    if (!UnwrapVexoFrame(bytes.data(), static_cast<uint32_t>(bytes.size()), local)) return {};
    if (info) *info = local;
    return {bytes.begin() + local.headerLength, bytes.begin() + local.frameLength};
}

}  // namespace

TEST(ScrambleTest, BothVariantsRoundTripEveryLengthWithRandomKeys) {
    std::mt19937 rng(7);
    for (const Variant& v : kVariants) {
        // Starts at 0, where data() may be null, so both directions must cope with an empty
        // buffer.
        for (uint32_t length = 0; length <= 300; ++length) {
            uint32_t key = rng();
            auto plain = RandomBytes(rng, length);
            std::vector<uint8_t> wire(length), back(length);
            v.forward(plain.data(), wire.data(), length, key);
            v.reverse(wire.data(), back.data(), length, key);
            ASSERT_EQ(back, plain) << "variant " << v.name << " length " << length;
            // In place gives the same bytes as through a second buffer.
            auto inPlace = plain;
            v.forward(inPlace.data(), inPlace.data(), length, key);
            ASSERT_EQ(inPlace, wire) << "variant " << v.name << " length " << length;
            // At length 0 both vectors are necessarily equal, and a very short buffer could match
            // its scrambled form by chance.
            if (length >= 8) {
                EXPECT_NE(wire, plain) << "variant " << v.name << " length " << length;
            }
        }
    }
}

TEST(ScrambleTest, VariantsAndKeysGiveDifferentBytes) {
    std::vector<uint8_t> plain(64, 0x11), a(64), b(64), a2(64);
    CScramble::UnscrambleBuffer(plain.data(), a.data(), 64, 0x12345678);
    CScramble::UnscrambleBuffer2(plain.data(), b.data(), 64, 0x12345678);
    // This key differs from the first in its lowest bit only, which must already change the
    // output.
    CScramble::UnscrambleBuffer(plain.data(), a2.data(), 64, 0x12345679);
    EXPECT_NE(a, b);
    EXPECT_NE(a, a2);
}

TEST(ScrambleTest, CoreEntryPointsUseTheInstalledTransform) {
    // The free functions reach the transform through the installed services, so this must precede
    // them. The checks below are EXPECTs so that a failure still runs on to the uninstall.
    InstallNetServices();
    std::vector<uint8_t> plain(37, 0x42), viaCore(37), direct(37);
    UnscrambleBuffer(plain.data(), viaCore.data(), 37, 99);
    CScramble::UnscrambleBuffer(plain.data(), direct.data(), 37, 99);
    EXPECT_EQ(viaCore, direct);
    ScrambleBuffer(viaCore.data(), viaCore.data(), 37, 99);
    EXPECT_EQ(viaCore, plain);
    UninstallNetServices();
}

TEST(VexoFrameTest, SizesPaddingAndPlainTail) {
    std::mt19937 rng(3);
    for (uint32_t body = 0; body <= 200; ++body) {
        auto payload = Message(7, body);
        uint32_t L = static_cast<uint32_t>(payload.size());
        for (uint32_t r = 0; r < 16; ++r) {
            uint32_t k0 = rng() & 0x7FFFFFFF, k1 = rng() & 0x7FFFFFFF;
            auto frame = BuildVexoFrame(payload.data(), L, k0, k1, r, nullptr);
            ASSERT_FALSE(frame.empty());
            // Unsigned arithmetic: a frame shorter than 17 + L would wrap to a huge number and
            // fail the next check.
            uint32_t pad = frame.size() - 17 - L;
            ASSERT_LE(pad, 15u);
            // Frames that would be at most 107 bytes are padded to a multiple of 4; longer ones keep r.
            uint32_t unadjusted = L + r + 17;
            if (unadjusted <= 107) {
                ASSERT_EQ(frame.size() % 4, 0u) << "L " << L << " r " << r;
                uint32_t m = unadjusted % 4;
                // Rounds down by m when r is larger than m, otherwise up to the next multiple. L 5
                // with r 3 gives 25, m 1, pad 2 and a frame of 24. L 7 with r 1 also gives 25 and
                // m 1, but pad becomes 4 and the frame 28, since rounding down would need r above
                // m.
                ASSERT_EQ(pad, m == 0 ? r : r <= m ? r + 4 - m : r - m);
            } else {
                ASSERT_EQ(pad, r);
            }
            // Beyond byte 107 the payload travels as it is.
            for (size_t i = 108; i < frame.size(); ++i) ASSERT_EQ(frame[i], payload[i - 17 - pad]);
            VexoFrameInfo info;
            auto back = Unwrap(frame, false, &info);
            ASSERT_EQ(back, payload) << "L " << L << " r " << r;
            EXPECT_EQ(info.pad, pad);
            EXPECT_EQ(info.frameLength, frame.size());
        }
    }
}

// 68 + 17 is 85, and even r 15 only reaches 100, so the rounding to a multiple of 4 applies
// throughout and pad comes out as 3, 7, 11 or 15.
TEST(VexoFrameTest, HandshakeFrameIs85PlusPad) {
    auto hs = Handshake();
    for (uint32_t r = 0; r < 16; ++r) {
        auto frame = BuildVexoFrame(hs.data(), 68, 0x01020304, 0x0A0B0C0D, r, nullptr);
        uint32_t pad = frame.size() - 85;
        EXPECT_LE(pad, 15u);
        EXPECT_EQ(frame.size() % 4, 0u);
        EXPECT_EQ(Unwrap(frame, true), hs);
        // The handshake is not readable on the wire.
        EXPECT_EQ(std::search(frame.begin(), frame.end(), hs.begin() + 1, hs.begin() + 14), frame.end());
    }
}

TEST(VexoFrameTest, RandomFramesRoundTrip) {
    auto payload = Message(9, 1000);
    // Keys and padding are left to BuildVexoFrame here. The payload of 1005 bytes is well past the
    // rounding limit.
    for (int i = 0; i < 50; ++i) {
        auto frame = BuildVexoFrame(payload.data(), static_cast<uint32_t>(payload.size()));
        EXPECT_EQ(Unwrap(frame, false), payload);
    }
}

TEST(VexoFrameTest, PlainBytesAreRefused) {
    auto hs = Handshake();
    // Fills bytes 1 to 19, which now agrees with the 19 in byte 0: a plain BitTorrent handshake
    // start must not pass for a frame in either mode.
    memcpy(hs.data() + 1, "BitTorrent protocol", 19);
    EXPECT_EQ(TestVexoFrame(hs.data(), 68, true, nullptr), VEXO_FRAME_NONE);
    EXPECT_EQ(TestVexoFrame(hs.data(), 68, false, nullptr), VEXO_FRAME_NONE);
    auto message = Message(4, 40);
    EXPECT_EQ(TestVexoFrame(message.data(), static_cast<uint32_t>(message.size()), false, nullptr), VEXO_FRAME_NONE);
    // A damaged key copy is refused as well.
    auto frame = BuildVexoFrame(message.data(), static_cast<uint32_t>(message.size()), 5, 6, 0, nullptr);
    frame[0] ^= 1;
    EXPECT_EQ(TestVexoFrame(frame.data(), static_cast<uint32_t>(frame.size()), false, nullptr), VEXO_FRAME_NONE);
}

TEST(VexoFrameTest, ShortInputAsksForMoreAndWholeFramesAlwaysDecide) {
    auto payload = Message(0, 0);  // a keep-alive: the smallest message frame
    for (uint32_t r = 0; r < 16; ++r) {
        auto frame = BuildVexoFrame(payload.data(), 5, 11, 22, r, nullptr);
        for (uint32_t a = 0; a < frame.size(); ++a) {
            int rc = TestVexoFrame(frame.data(), a, false, nullptr);
            // A cut frame may already give VEXO_FRAME_OK, so OK alone does not prove that all its
            // bytes have arrived; a reader must still compare frameLength. VEXO_FRAME_NONE would
            // make a valid frame look foreign merely because it came in pieces.
            EXPECT_TRUE(rc == VEXO_FRAME_SHORT || rc == VEXO_FRAME_OK) << a;
        }
        VexoFrameInfo info;
        ASSERT_EQ(TestVexoFrame(frame.data(), static_cast<uint32_t>(frame.size()), false, &info), VEXO_FRAME_OK);
        EXPECT_EQ(info.frameLength, frame.size());
    }
}

TEST(VexoFrameTest, BackToBackFramesDecodeOneAfterTheOther) {
    auto first = Message(1, 3), second = Message(2, 150), third = Message(3, 60);
    std::vector<uint8_t> stream;
    for (auto* m : {&first, &second, &third}) {
        auto f = BuildVexoFrame(m->data(), static_cast<uint32_t>(m->size()));
        stream.insert(stream.end(), f.begin(), f.end());
    }
    std::vector<std::vector<uint8_t>> got;
    size_t offset = 0;
    while (offset < stream.size()) {
        VexoFrameInfo info;
        uint8_t* at = stream.data() + offset;
        // Covers all remaining frames, so the end of the current one must come from its own length
        // field, not from this count.
        uint32_t available = static_cast<uint32_t>(stream.size() - offset);
        ASSERT_EQ(TestVexoFrame(at, available, false, &info), VEXO_FRAME_OK);
        ASSERT_TRUE(UnwrapVexoFrame(at, available, info));
        // Copies only after the unwrap, which rewrites the stream in place. headerLength includes
        // the padding.
        got.emplace_back(at + info.headerLength, at + info.frameLength);
        offset += info.frameLength;
    }
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], first);
    EXPECT_EQ(got[1], second);
    EXPECT_EQ(got[2], third);
}

TEST(VexoFrameTest, OversizedFramesAreRefused) {
    // The sender refuses a payload that would make the frame larger than 512000 bytes.
    std::vector<uint8_t> big(VEXO_FRAME_MAX, 0);
    EXPECT_TRUE(BuildVexoFrame(big.data(), static_cast<uint32_t>(big.size())).empty());
    // A header announcing more than the limit is reported as such, not waited for.
    auto payload = Message(7, 10);
    // With this in the length field, the length bytes and header push the announced frame over the
    // limit. BuildVexoFrame goes by the 15 bytes it is given and still builds it.
    uint32_t announced = VEXO_FRAME_MAX;
    payload[0] = static_cast<uint8_t>(announced >> 24);
    payload[1] = static_cast<uint8_t>(announced >> 16);
    payload[2] = static_cast<uint8_t>(announced >> 8);
    payload[3] = static_cast<uint8_t>(announced);
    auto frame = BuildVexoFrame(payload.data(), static_cast<uint32_t>(payload.size()), 1, 2, 3, nullptr);
    EXPECT_EQ(TestVexoFrame(frame.data(), static_cast<uint32_t>(frame.size()), false, nullptr), VEXO_FRAME_TOO_LARGE);
    // A frame cut short is not unwrapped.
    auto small = Message(7, 200);
    auto f2 = BuildVexoFrame(small.data(), static_cast<uint32_t>(small.size()));
    VexoFrameInfo info;
    ASSERT_EQ(TestVexoFrame(f2.data(), static_cast<uint32_t>(f2.size()), false, &info), VEXO_FRAME_OK);
    // The info describes the whole frame, but one byte fewer is offered; the call must notice that
    // and return 0.
    EXPECT_EQ(UnwrapVexoFrame(f2.data(), static_cast<uint32_t>(f2.size() - 1), info), 0);
}

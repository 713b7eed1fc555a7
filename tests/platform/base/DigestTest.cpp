/*
 * Checks three message digests and their keyed HMAC form against fixed hex strings, both in one
 * call and in pieces. A table of algorithm, message and expected lowercase hex drives one loop,
 * which sends each message through the static calls and then through an object fed by update and
 * closed by finish. The HMAC tests repeat this with a key added. Smaller tests cover letter case,
 * raw bytes and empty input.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/base/Digest.h"

using platform::Data;
using platform::Digest;
using platform::DigestAlgorithm;
using platform::HMAC;

namespace {

// The result is piece written count times, so a count of 0 gives an empty string. The table uses
// it for messages of 80 bytes (10 characters 8 times) and 640 bytes (8 characters 80 times), both
// longer than one 64-byte block.
std::string repeat(const std::string& piece, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += piece;
    return out;
}

// The hex field must be in lowercase, because it is compared as text with the default output and
// not as bytes.
struct DigestCase {
    DigestAlgorithm algorithm;
    std::string message;
    std::string hex;
};

// RFC 1321 appendix A.5, RFC 3174 section 7.3 and FIPS 180-2 appendix B.
std::vector<DigestCase> digestVectors() {
    // This message is 56 bytes, or 448 bits. The padding byte and the 8-byte length no longer fit
    // in the same 64-byte block (56 + 1 + 8 = 65), so it forces a second block that holds padding.
    const std::string alphabet448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    return {
        {DigestAlgorithm::MD5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {DigestAlgorithm::MD5, "a", "0cc175b9c0f1b6a831c399e269772661"},
        {DigestAlgorithm::MD5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {DigestAlgorithm::MD5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {DigestAlgorithm::MD5, "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {DigestAlgorithm::MD5, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {DigestAlgorithm::MD5, repeat("1234567890", 8), "57edf4a22be3c955ac49da2e2107b67a"},
        {DigestAlgorithm::SHA1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {DigestAlgorithm::SHA1, alphabet448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {DigestAlgorithm::SHA1, std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {DigestAlgorithm::SHA1, repeat("01234567", 80), "dea356a2cddd90c7a7ecedc5ebb563934f460452"},
        {DigestAlgorithm::SHA256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {DigestAlgorithm::SHA256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {DigestAlgorithm::SHA256, alphabet448,
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {DigestAlgorithm::SHA256, std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
}

}  // namespace

TEST(Digest, StandardVectorsInOneCallAndStreamed) {
    for (const auto& c : digestVectors()) {
        // A failure inside the loop does not say which row it came from, so the expected hex is
        // attached to name the row.
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(Digest::hex(c.algorithm, c.message), c.hex);
        // The Data overload must agree with the string overload, and the binary result turned into
        // hex must agree with the direct hex call.
        EXPECT_EQ(Digest::digest(c.algorithm, Data::fromString(c.message)).hexString(), c.hex);
        EXPECT_EQ(Digest::digest(c.algorithm, c.message).length(), Digest::length(c.algorithm));

        // Streamed in uneven pieces, including empty ones, gives the same result.
        Digest running(c.algorithm);
        // Piece sizes grow as 1, 4, 13, 40, 121 and so on, cut to what is left. An 80-byte message
        // goes in as 1, 4, 13, 40 and 22, so the last piece crosses the 64-byte block boundary at
        // offset 58. An empty message skips the loop, and finish then runs with no update before
        // it.
        std::size_t at = 0, step = 1;
        while (at < c.message.size()) {
            std::size_t n = std::min(step, c.message.size() - at);
            running.update(std::string_view(c.message).substr(at, n));
            // A zero-length update between two pieces must leave the running state as it was.
            running.update("", 0);
            at += n;
            step = step * 3 + 1;
        }
        EXPECT_EQ(running.finish().hexString(), c.hex);
        // After finish the object starts a new message.
        running.update(c.message);
        // If finish left old state behind, this second result would cover leftovers of the first
        // message and differ.
        EXPECT_EQ(running.finish().hexString(), c.hex);
    }
}

// The optional true argument selects uppercase, both on the direct hex call and on hexString of a
// finished digest.
TEST(Digest, HexInBothLetterCases) {
    EXPECT_EQ(Digest::hex(DigestAlgorithm::MD5, "abc", true), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(Digest::md5("abc").hexString(true), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(Digest::sha1("abc").hexString(), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Digest::sha256(Data::fromString("abc")).hexString(true),
              "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
    // Bytes that are not text (a zero byte, high bytes) are digested as they are.
    const unsigned char raw[] = {0x00, 0xff, 0x80};
    EXPECT_EQ(Digest::md5(Data(raw, sizeof raw)), Digest::digest(DigestAlgorithm::MD5, raw, sizeof raw));
    // The first byte is zero, so code that took the data for a C string would see an empty
    // message. Both sides of the previous check could share that error, and this comparison with
    // the empty digest exposes it.
    EXPECT_NE(Digest::md5(Data(raw, sizeof raw)), Digest::md5(""));
}

TEST(HMAC, StandardVectors) {
    struct Case {
        DigestAlgorithm algorithm;
        std::string key;
        std::string message;
        std::string hex;
    };
    // Used with keys of 80 and 131 bytes, which exceed the 64-byte block of these three
    // algorithms. HMAC then replaces the key by its digest before padding it, a path that the
    // shorter keys do not reach.
    const std::string blockKeyMessage = "Test Using Larger Than Block-Size Key - Hash Key First";
    // RFC 2202 (HMAC-MD5, HMAC-SHA1) and RFC 4231 (HMAC-SHA256), test cases 1, 2, 3 and 6.
    const Case cases[] = {
        {DigestAlgorithm::MD5, std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
        {DigestAlgorithm::MD5, "Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
        {DigestAlgorithm::MD5, std::string(16, '\xaa'), std::string(50, '\xdd'),
         "56be34521d144c88dbb8c733f0e8b3f6"},
        {DigestAlgorithm::MD5, std::string(80, '\xaa'), blockKeyMessage, "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {DigestAlgorithm::SHA1, std::string(20, '\x0b'), "Hi There",
         "b617318655057264e28bc0b6fb378c8ef146be00"},
        {DigestAlgorithm::SHA1, "Jefe", "what do ya want for nothing?",
         "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {DigestAlgorithm::SHA1, std::string(20, '\xaa'), std::string(50, '\xdd'),
         "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {DigestAlgorithm::SHA1, std::string(80, '\xaa'), blockKeyMessage,
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {DigestAlgorithm::SHA256, std::string(20, '\x0b'), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {DigestAlgorithm::SHA256, "Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {DigestAlgorithm::SHA256, std::string(20, '\xaa'), std::string(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {DigestAlgorithm::SHA256, std::string(131, '\xaa'), blockKeyMessage,
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(HMAC::hex(c.algorithm, c.key, c.message), c.hex);
        HMAC running(c.algorithm, Data::fromString(c.key));
        // The message is split after 3 bytes. A new row needs a message of at least 3 bytes, since
        // substr(3) throws when the start lies past the end.
        running.update(std::string_view(c.message).substr(0, 3));
        running.update(std::string_view(c.message).substr(3));
        EXPECT_EQ(running.finish().hexString(), c.hex);
        // The same object, same key, next message.
        running.update(c.message);
        // The uppercase text to compare with is made from the lowercase table entry by decoding it
        // and encoding it again, so the table needs one spelling. A matching result also shows
        // that finish kept the key for the next message.
        EXPECT_EQ(running.finish().hexString(true), Data::fromHex(c.hex)->hexString(true));
    }
}

// Neither a key nor a message is required: with both empty the result is still a full-length code,
// fixed here for two algorithms.
TEST(HMAC, EmptyKeyAndMessage) {
    // Cross-checked with `openssl dgst -sha256 -hmac ""` on an empty input.
    EXPECT_EQ(HMAC::hex(DigestAlgorithm::SHA256, "", ""),
              "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
    EXPECT_EQ(HMAC::hex(DigestAlgorithm::MD5, "", ""), "74e6f7298a9c2d168935f58c001bad88");
}

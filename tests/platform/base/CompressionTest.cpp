/*
 * Checks compression and decompression for raw deflate, zlib and gzip, both against each other and
 * against fixed bytes from other programs. Failures are matched by a fragment of their error text,
 * which separates input that ends too soon from input that is wrong. The same fixed gzip members
 * serve for the joined, damaged and size-limited cases, so the byte offsets used there depend on
 * their exact layout.
 */
#include <gtest/gtest.h>

#include "platform/base/Compression.h"

using platform::Compression;
using platform::Data;
using Format = platform::Compression::Format;

namespace {

// The result is dereferenced without a check, so the argument must be valid hex with an even
// number of digits.
Data hexData(std::string_view hex) { return *Data::fromHex(hex); }

// Bytes that compress poorly, made the same way on every run.
Data noise(std::size_t length) {
    Data out;
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < length; ++i) {
        state = state * 1103515245u + 12345u;
        // The low bits of a generator that wraps at 2^32 repeat after short periods, so the byte
        // comes from bits 16 to 23. The first state is 3554416254, which gives 0xDC.
        std::uint8_t byte = static_cast<std::uint8_t>(state >> 16);
        out.append(&byte, 1);
    }
    return out;
}

// Two members made by the gzip program (gzip -n -9): "hello, " and "world".
const char kHelloMember[] = "1f8b0800000000000203cb48cdc9c9d75100009956ea1107000000";
// Each member is a 10-byte header, the deflate data and an 8-byte trailer of CRC and length, both
// little-endian. The data takes 9 bytes in the first member and 7 here, for 27 and 25 bytes in
// total.
const char kWorldMember[] = "1f8b08000000000002032bcf2fca4901004311773a05000000";

}  // namespace

TEST(Compression, RoundTripsEveryFormat) {
    const Data inputs[] = {Data(), Data::fromString("hello"), Data::fromString(std::string(100000, 'z')),
                           noise(300000)};
    for (Format format : {Format::Raw, Format::Zlib, Format::Gzip}) {
        for (const Data& input : inputs) {
            // In zlib's terms -1 is the default level, 0 stores without compressing and 9
            // compresses hardest.
            for (int level : {-1, 0, 9}) {
                Data packed = Compression::compress(input, format, level);
                // Even empty input packs to something, since a deflate stream needs a final block.
                ASSERT_FALSE(packed.empty());
                std::string error;
                auto unpacked =
                    Compression::decompress(packed, format, Compression::kDefaultMaxOutput, &error);
                ASSERT_TRUE(unpacked) << error;
                EXPECT_EQ(*unpacked, input);
            }
        }
    }
    EXPECT_LT(Compression::compress(std::string(100000, 'z')).length(), 1000u);
    Data gz = Compression::gzip(Data::fromString("abc"));
    // 1f 8b is the gzip signature, and 0x78 opens a zlib stream that uses deflate with a 32 KB
    // window.
    EXPECT_EQ(gz.bytes()[0], 0x1f);
    EXPECT_EQ(gz.bytes()[1], 0x8b);
    EXPECT_EQ(Compression::compress("abc", Format::Zlib).bytes()[0], 0x78);
}

TEST(Compression, ReadsOtherProgramsOutput) {
    EXPECT_EQ(Compression::decompress(hexData("789ccb48cdc9c90700062c0215"))->toString(), "hello");
    EXPECT_EQ(Compression::gunzip(hexData(kHelloMember))->toString(), "hello, ");
    // Concatenated gzip members read as one text.
    Data both = hexData(kHelloMember);
    both.append(hexData(kWorldMember));
    EXPECT_EQ(Compression::gunzip(both)->toString(), "hello, world");
}

TEST(Compression, DamagedInputIsAnError) {
    const std::string hello = kHelloMember;
    // After a complete gzip member another may follow, so stray bytes there count as a damaged
    // member. A zlib stream stands alone, so the same mistake is reported as data after the end.
    Data helloThenGarbage = hexData(kHelloMember);
    helloThenGarbage.append("xyz", 3);
    Data zlibThenGarbage = hexData("789ccb48cdc9c90700062c0215");
    // The explicit length matters: the extra byte is a zero, which a C string would not show.
    zlibThenGarbage.append("\0", 1);
    Data flipped = hexData(kHelloMember);
    // Index 12 is the third byte of deflate data, just past the 10-byte header; the flip turns
    // 0xcd into 0xcc.
    flipped.mutableBytes()[12] ^= 0x01;
    Data badChecksum = hexData(kHelloMember);
    badChecksum.mutableBytes()[19] ^= 0xff;  // first CRC byte

    struct Case {
        const char* name;
        Data input;
        Format format;
        const char* error;
    };
    // The cuts count hex digits, two to a byte. 20 digits keep just the header, dropping 16
    // removes the whole 8-byte trailer, and dropping 4 leaves 6 bytes of it. 30 digits of the
    // second member keep its header and 5 of its 7 data bytes.
    const Case cases[] = {
        {"empty gzip", Data(), Format::Gzip, "truncated"},
        {"empty zlib", Data(), Format::Zlib, "truncated"},
        {"header only", hexData(hello.substr(0, 20)), Format::Gzip, "truncated"},
        {"no trailer", hexData(hello.substr(0, hello.size() - 16)), Format::Gzip, "truncated"},
        {"half a trailer", hexData(hello.substr(0, hello.size() - 4)), Format::Gzip, "truncated"},
        {"second member cut",
         [&] {
             Data d = hexData(kHelloMember);
             d.append(hexData(std::string(kWorldMember).substr(0, 30)));
             return d;
         }(),
         Format::Gzip, "truncated"},
        {"zlib cut", hexData("789ccb48cdc9c907"), Format::Zlib, "truncated"},
        {"garbage after gzip", helloThenGarbage, Format::Gzip, "damaged"},
        {"garbage after zlib", zlibThenGarbage, Format::Zlib, "after the end"},
        {"flipped bit", flipped, Format::Gzip, "damaged"},
        {"bad checksum", badChecksum, Format::Gzip, "damaged"},
        {"not compressed", Data::fromString("plain text, not gzip"), Format::Gzip, "damaged"},
        {"gzip read as zlib", hexData(kHelloMember), Format::Zlib, "damaged"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(Compression::decompress(c.input, c.format, Compression::kDefaultMaxOutput, &error))
            << c.name;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
}

TEST(Compression, RefusesOutputPastTheLimit) {
    // 16 MB of zeros pack into a few KB; a 1 MB limit stops the decompression early.
    const std::size_t size = 16u << 20;
    for (Format format : {Format::Raw, Format::Zlib, Format::Gzip}) {
        Data bomb = Compression::compress(std::string(size, '\0'), format);
        EXPECT_LT(bomb.length(), 64u * 1024);
        std::string error;
        EXPECT_FALSE(Compression::decompress(bomb, format, 1u << 20, &error));
        EXPECT_NE(error.find("size limit"), std::string::npos) << error;
        // The limit is inclusive: output of exactly 16777216 bytes passes, and a limit one byte
        // lower fails.
        auto exact = Compression::decompress(bomb, format, size);
        ASSERT_TRUE(exact);
        EXPECT_EQ(exact->length(), size);
        EXPECT_FALSE(Compression::decompress(bomb, format, size - 1));
    }
    // The limit counts all gzip members together.
    Data both = hexData(kHelloMember);
    both.append(hexData(kWorldMember));
    // The members unpack to 7 and 5 bytes. Each would fit a limit of 8 alone, so this fails only
    // if the sizes are added up; 12 is the exact total.
    EXPECT_FALSE(Compression::gunzip(both, 8));
    EXPECT_TRUE(Compression::gunzip(both, 12));
}

/*
 * Checks that the binary writer and reader agree on one record layout and keep within their
 * buffers. The writer reserves four header bytes, so the tests hand the reader the buffer from
 * offset 4 and a length reduced by 4. Values must be read in the order they were written, as the
 * checks here rely on position alone. A failed read puts the reader into an error state that later
 * reads do not leave.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "p2p/core/BinaryReader.h"
#include "p2p/core/BinaryWriter.h"

TEST(BinaryWriterTest, StartsWithRoomForTheHeaderAndGrowsInSteps) {
    BinaryWriter writer;
    EXPECT_EQ(writer.GetLength(), 4u);
    EXPECT_EQ(writer.GetCapacity(), 1024u);

    // 4 + 1500 = 1504 passes 1024, so the capacity moves up one step of 1024 to 2048.
    std::vector<uint8_t> answer(1500, 0x5A);
    EXPECT_EQ(writer.Append(answer.data(), answer.size()), 1504u);
    EXPECT_EQ(writer.GetCapacity(), 2048u);
    EXPECT_EQ(memcmp(writer.GetBuffer() + 4, answer.data(), answer.size()), 0);

    // Exactly filling the buffer does not grow it; one more byte does.
    std::vector<uint8_t> rest(2048 - 1504, 1);
    EXPECT_EQ(writer.Write(rest.data(), rest.size()), 2048u);
    EXPECT_EQ(writer.GetCapacity(), 2048u);
    EXPECT_EQ(writer.WriteUChar(7), 2049u);
    EXPECT_EQ(writer.GetCapacity(), 3072u);
    // Growing must carry the old content over: index 2048 is the first byte past the former end,
    // and 1503 is the last byte of the first append.
    EXPECT_EQ(writer.GetBuffer()[2048], 7);
    EXPECT_EQ(writer.GetBuffer()[1503], 0x5A);
}

TEST(BinaryRecordTest, TypedValuesRoundTripInDeviceOrder) {
    BinaryWriter writer;
    writer.WriteChar('x');
    writer.WriteUChar(0xFE);
    writer.WriteShort(-12345);
    writer.WriteUShort(0xBEEF);
    writer.WriteInt(-7);
    writer.WriteUInt(0xDEADBEEF);
    writer.WriteInt64(-1234567890123456789LL);
    writer.WriteString("hello");
    writer.WriteCString("");
    writer.Write("raw", 3);
    // Device (little-endian) order: the low byte of the int comes first.
    const uint8_t* bytes = writer.GetBuffer() + 4;
    // The int starts at offset 6, after two single bytes and two shorts. -7 is FFFFFFF9, so F9
    // comes first.
    EXPECT_EQ(bytes[6], 0xF9);
    EXPECT_EQ(bytes[7], 0xFF);

    BinaryReader reader(writer.GetBuffer() + 4, writer.GetLength() - 4);
    char c = 0;
    uint8_t uc = 0;
    int16_t s = 0;
    uint8_t us[2];
    int32_t i = 0;
    uint32_t ui = 0;
    int64_t i64 = 0;
    // Not empty on purpose, so that appending can be told from replacing.
    std::string text = "pre:";
    std::string empty;
    char raw[3];
    EXPECT_TRUE(reader.ReadChar(c));
    EXPECT_TRUE(reader.ReadUChar(uc));
    EXPECT_TRUE(reader.ReadShort(s));
    // The unsigned short is fetched as two raw bytes, which shows its stored order directly: EF,
    // then BE.
    EXPECT_TRUE(reader.Read(us, 2));
    EXPECT_TRUE(reader.ReadInt(i));
    EXPECT_TRUE(reader.ReadUInt(ui));
    EXPECT_TRUE(reader.ReadInt64(i64));
    EXPECT_TRUE(reader.ReadString(text));
    EXPECT_TRUE(reader.ReadString(empty));
    EXPECT_TRUE(reader.Read(raw, 3));
    EXPECT_EQ(c, 'x');
    EXPECT_EQ(uc, 0xFE);
    EXPECT_EQ(s, -12345);
    EXPECT_EQ(us[0], 0xEF);
    EXPECT_EQ(us[1], 0xBE);
    EXPECT_EQ(i, -7);
    EXPECT_EQ(ui, 0xDEADBEEFu);
    EXPECT_EQ(i64, -1234567890123456789LL);
    EXPECT_EQ(text, "pre:hello");  // a text read appends
    EXPECT_EQ(empty, "");
    EXPECT_EQ(std::string(raw, 3), "raw");
    // Nothing left over means that each read consumed as many bytes as the matching write
    // produced, including the end marks of both texts.
    EXPECT_EQ(reader.GetRemaining(), 0u);
    EXPECT_FALSE(reader.IsError());
}

TEST(BinaryReaderTest, NeverReadsPastTheBytesGiven) {
    const uint8_t bytes[] = {1, 2, 3, 'a', 0};  // a text would still fit after the failed read
    BinaryReader reader(bytes, sizeof bytes);
    int16_t s = 0;
    EXPECT_TRUE(reader.ReadShort(s));
    int32_t i = 99;
    EXPECT_FALSE(reader.ReadInt(i));  // three bytes remain
    EXPECT_TRUE(reader.IsError());
    EXPECT_EQ(i, 99);
    // The failed read consumes nothing: the position stays behind the two bytes of the short.
    EXPECT_EQ(reader.GetPosition(), 2u);

    // Once in the error state every read leaves its target as it was, even one that would fit.
    uint8_t uc = 42;
    signed char sc = -3;
    uint64_t u64 = 5;
    int64_t i64 = 6;
    uint32_t ui = 8;
    char c = 'q';
    std::string text = "keep";
    uint8_t raw = 9;
    EXPECT_FALSE(reader.ReadUChar(uc));
    EXPECT_FALSE(reader.ReadSignedChar(sc));
    EXPECT_FALSE(reader.ReadUInt64(u64));
    EXPECT_FALSE(reader.ReadInt64(i64));
    EXPECT_FALSE(reader.ReadUInt(ui));
    EXPECT_FALSE(reader.ReadChar(c));
    EXPECT_FALSE(reader.ReadString(text));
    EXPECT_FALSE(reader.Read(&raw, 1));
    EXPECT_EQ(uc, 42);
    EXPECT_EQ(sc, -3);
    EXPECT_EQ(u64, 5u);
    EXPECT_EQ(i64, 6);
    EXPECT_EQ(ui, 8u);
    EXPECT_EQ(c, 'q');
    EXPECT_EQ(text, "keep");
    EXPECT_EQ(raw, 9);
}

TEST(BinaryReaderTest, TextWithoutItsZeroIsAnError) {
    const char bytes[] = {'a', 'b', 'c'};
    BinaryReader reader(bytes, sizeof bytes);
    std::string text = "x";
    // The three bytes end without a zero, so nothing is appended, not even the part that was
    // there.
    EXPECT_FALSE(reader.ReadString(text));
    EXPECT_TRUE(reader.IsError());
    EXPECT_EQ(text, "x");

    // A null buffer with a claimed length of 10 must fail on the first read instead of being
    // followed.
    BinaryReader empty(nullptr, 10);
    uint8_t value = 1;
    EXPECT_FALSE(empty.ReadUChar(value));
    EXPECT_EQ(value, 1);
}

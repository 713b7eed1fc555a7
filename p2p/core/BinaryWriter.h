#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Builds one answer. The buffer starts at 1024 bytes and grows in steps of 1024; the length starts at 4 so
// that the first four bytes stay free for the length header the channel fills in. Values are stored in
// the device's byte order.
class BinaryWriter {
public:
    static constexpr size_t kGrowStep = 1024;
    static constexpr size_t kHeaderBytes = 4;

    BinaryWriter();
    ~BinaryWriter();
    BinaryWriter(const BinaryWriter&) = delete;
    BinaryWriter& operator=(const BinaryWriter&) = delete;

    // Copies count bytes after the current end and answers the new length. A count the buffer can never
    // hold is refused and the length stays.
    size_t Append(const void* bytes, size_t count);

    size_t WriteChar(char value) { return Append(&value, sizeof value); }
    size_t WriteUChar(uint8_t value) { return Append(&value, sizeof value); }
    size_t WriteShort(int16_t value) { return Append(&value, sizeof value); }
    size_t WriteUShort(uint16_t value) { return Append(&value, sizeof value); }
    size_t WriteInt(int32_t value) { return Append(&value, sizeof value); }
    size_t WriteUInt(uint32_t value) { return Append(&value, sizeof value); }
    size_t WriteInt64(int64_t value) { return Append(&value, sizeof value); }
    // The text and its terminating zero.
    size_t WriteString(const std::string& text);
    size_t WriteCString(const char* text);
    size_t Write(const void* bytes, size_t count) { return Append(bytes, count); }

    uint8_t* GetBuffer() { return m_buffer; }
    const uint8_t* GetBuffer() const { return m_buffer; }
    size_t GetLength() const { return m_length; }
    size_t GetCapacity() const { return m_capacity; }

private:
    uint8_t* m_buffer;
    size_t m_capacity;
    size_t m_length = kHeaderBytes;
};

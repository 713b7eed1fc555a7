#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Walks the bytes of one received request. Values are read in the device's byte order. A read that would
// go past the bytes given puts the reader in its error state; from then on every read does nothing and
// leaves its target as it was. The bytes belong to the caller and must outlive the reader.
class BinaryReader {
public:
    BinaryReader(const void* data, size_t length);

    bool ReadChar(char& value);
    bool ReadSignedChar(signed char& value);
    bool ReadUChar(uint8_t& value);
    bool ReadShort(int16_t& value);
    bool ReadInt(int32_t& value);
    bool ReadUInt(uint32_t& value);
    bool ReadInt64(int64_t& value);
    bool ReadUInt64(uint64_t& value);
    // Appends the bytes up to the next zero byte and steps over that zero. Without a zero before the end
    // of the bytes the reader enters its error state and the text is left as it was.
    bool ReadString(std::string& text);
    // Copies count raw bytes.
    bool Read(void* target, size_t count);

    bool IsError() const { return m_error; }
    void SetError() { m_error = true; }
    size_t GetPosition() const { return m_position; }
    size_t GetRemaining() const { return m_length - m_position; }

private:
    bool take(void* target, size_t count);

    const uint8_t* m_data;
    size_t m_length;
    size_t m_position = 0;
    bool m_error = false;
};

/*
 * Reads values one after another from a caller's bytes; the fixed-size reads all go through take,
 * which checks the bounds and moves the position, while ReadString searches for its own end.
 */
#include "p2p/core/BinaryReader.h"

#include <cstring>

// Null data counts as zero bytes, whatever length is given.
BinaryReader::BinaryReader(const void* data, size_t length)
    : m_data(static_cast<const uint8_t*>(data)), m_length(data ? length : 0) {}

bool BinaryReader::take(void* target, size_t count) {
    if (m_error) return false;
    // The position never passes the length, so this subtraction can't wrap, whereas adding a huge
    // count to the position could.
    if (count > m_length - m_position || (count > 0 && !target)) {
        m_error = true;
        return false;
    }
    if (count > 0) memcpy(target, m_data + m_position, count);
    m_position += count;
    return true;
}

bool BinaryReader::ReadChar(char& value) { return take(&value, sizeof value); }
bool BinaryReader::ReadSignedChar(signed char& value) { return take(&value, sizeof value); }
bool BinaryReader::ReadUChar(uint8_t& value) { return take(&value, sizeof value); }
bool BinaryReader::ReadShort(int16_t& value) { return take(&value, sizeof value); }
bool BinaryReader::ReadInt(int32_t& value) { return take(&value, sizeof value); }
bool BinaryReader::ReadUInt(uint32_t& value) { return take(&value, sizeof value); }
bool BinaryReader::ReadInt64(int64_t& value) { return take(&value, sizeof value); }
bool BinaryReader::ReadUInt64(uint64_t& value) { return take(&value, sizeof value); }
bool BinaryReader::Read(void* target, size_t count) { return take(target, count); }

bool BinaryReader::ReadString(std::string& text) {
    if (m_error) return false;
    const void* zero = memchr(m_data + m_position, 0, m_length - m_position);
    if (!zero) {
        m_error = true;
        return false;
    }
    // With "ab" and its zero at position 4, the count is 2 and the position moves to 7. An empty
    // string adds nothing but still consumes its zero.
    size_t count = static_cast<size_t>(static_cast<const uint8_t*>(zero) - (m_data + m_position));
    text.append(reinterpret_cast<const char*>(m_data + m_position), count);
    m_position += count + 1;
    return true;
}

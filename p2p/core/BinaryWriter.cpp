/*
 * Gathers an answer in one growing buffer; every write ends in Append, and a length that stays the
 * same is the only sign of a failed one.
 */
#include "p2p/core/BinaryWriter.h"

#include <cstdlib>
#include <cstring>
#include <limits>

BinaryWriter::BinaryWriter()
    : m_buffer(static_cast<uint8_t*>(calloc(kGrowStep, 1))), m_capacity(m_buffer ? kGrowStep : 0) {}

BinaryWriter::~BinaryWriter() { free(m_buffer); }

size_t BinaryWriter::Append(const void* bytes, size_t count) {
    if (count == 0) return m_length;
    // Leaves room for the rounding below, so that neither sum can wrap.
    if (!bytes || count > std::numeric_limits<size_t>::max() - m_length - kGrowStep) return m_length;
    size_t needed = m_length + count;
    if (needed > m_capacity) {
        // Rounds up to whole steps: 1025 bytes needed give 2048.
        size_t capacity = (needed + kGrowStep - 1) / kGrowStep * kGrowStep;
        auto* grown = static_cast<uint8_t*>(realloc(m_buffer, capacity));
        // A failed realloc leaves the old buffer valid and still owned here.
        if (!grown) return m_length;
        memset(grown + m_capacity, 0, capacity - m_capacity);
        m_buffer = grown;
        m_capacity = capacity;
    }
    memcpy(m_buffer + m_length, bytes, count);
    m_length = needed;
    return m_length;
}

size_t BinaryWriter::WriteString(const std::string& text) { return Append(text.c_str(), text.size() + 1); }

size_t BinaryWriter::WriteCString(const char* text) {
    if (!text) text = "";
    return Append(text, strlen(text) + 1);
}

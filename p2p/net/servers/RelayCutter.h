#pragma once

// Cuts the tracker relay's TCP byte stream into tracker packets: each begins with its total length as a
// big-endian 16-bit number. Bytes of an incomplete packet are kept for the next read. The buffer holds
// 8000 bytes, so a packet longer than that can never complete: once the buffer is full, Space() is 0
// and the caller closes the connection.

#include <cstddef>
#include <cstdint>
#include <functional>

class CRelayCutter {
public:
    static constexpr size_t kCapacity = 8000;

    // Where the next read may write, and how much.
    uint8_t* FreeArea() { return m_buffer + m_kept; }
    size_t Space() const { return kCapacity - m_kept; }
    // Takes count bytes written into FreeArea() and hands every complete packet to onPacket, in order.
    // A length of 0 or 1 stops the cut (the bytes stay until the connection is reset).
    void Commit(size_t count, const std::function<void(const uint8_t* packet, size_t length)>& onPacket);
    size_t Kept() const { return m_kept; }
    void Reset() { m_kept = 0; }

private:
    uint8_t m_buffer[kCapacity];
    size_t m_kept = 0;
};

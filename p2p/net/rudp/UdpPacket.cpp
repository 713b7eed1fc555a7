/*
 * Builds and reads packets directly in their wire bytes; the getters decode the header on each
 * call, so there is no second copy of the fields to keep in step. Received datagrams pass through
 * ParseTudpHeader before Assign stores them.
 */
#include "p2p/net/rudp/UdpPacket.h"

#include <cstring>

#include "p2p/core/VexoEvent.h"

namespace {

void store32be(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(v >> (24 - 8 * i));
}
void store32le(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(v >> (8 * i));
}
uint32_t load32be(const char* p) {
    const auto* u = reinterpret_cast<const uint8_t*>(p);
    // Widened before shifting, so a top byte of 0x80 or more does not shift into the sign bit of
    // an int.
    return uint32_t{u[0]} << 24 | uint32_t{u[1]} << 16 | uint32_t{u[2]} << 8 | uint32_t{u[3]};
}
uint32_t load32le(const char* p) {
    const auto* u = reinterpret_cast<const uint8_t*>(p);
    return uint32_t{u[0]} | uint32_t{u[1]} << 8 | uint32_t{u[2]} << 16 | uint32_t{u[3]} << 24;
}

}  // namespace

// Bytes after the stated length are tolerated: 20 bytes whose length field says 15 parse as a
// packet with 2 data bytes.
bool ParseTudpHeader(const char* datagram, int length, TudpHeader* out) {
    if (!datagram || length < TUDP_HEADER_LENGTH || length > TUDP_PACKET_BUFFER) return false;
    uint32_t total = load32be(datagram);
    if (total < static_cast<uint32_t>(TUDP_HEADER_LENGTH) || total > static_cast<uint32_t>(TUDP_MAX_PACKET) ||
        total > static_cast<uint32_t>(length))
        return false;
    if (out) {
        out->length = total;
        out->sequence = load32le(datagram + 4);
        out->acknowledgement = load32le(datagram + 8);
        out->type = static_cast<uint8_t>(datagram[12]);
    }
    return true;
}

// The zeroed buffer has length field 0, so DataLength is -13 until Assign succeeds.
CUdpPacket::CUdpPacket() : m_time(VexoGetTickCount()) { memset(m_buffer, 0, sizeof m_buffer); }

CUdpPacket::CUdpPacket(uint8_t type, uint32_t sequence, uint32_t acknowledgement, const char* data,
                       int length)
    : CUdpPacket() {
    if (length < 0 || !data) length = 0;
    // Excess bytes are cut off without notice, so callers split longer data first, as
    // CConnection::Send does.
    if (length > TUDP_MAX_DATA) length = TUDP_MAX_DATA;
    store32be(m_buffer, static_cast<uint32_t>(TUDP_HEADER_LENGTH + length));
    store32le(m_buffer + 4, sequence);
    store32le(m_buffer + 8, acknowledgement);
    m_buffer[12] = static_cast<char>(type);
    if (length > 0) memcpy(m_buffer + TUDP_HEADER_LENGTH, data, static_cast<size_t>(length));
}

bool CUdpPacket::Assign(const char* datagram, int length) {
    TudpHeader header;
    if (!ParseTudpHeader(datagram, length, &header)) return false;
    // Copies the stated length, not the datagram's, leaving trailing bytes behind.
    memcpy(m_buffer, datagram, header.length);
    return true;
}

uint32_t CUdpPacket::Length() const { return load32be(m_buffer); }
uint32_t CUdpPacket::Sequence() const { return load32le(m_buffer + 4); }
uint32_t CUdpPacket::Acknowledgement() const { return load32le(m_buffer + 8); }

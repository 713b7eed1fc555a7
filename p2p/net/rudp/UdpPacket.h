#pragma once

// One reliable-UDP packet: a 13-byte header (total length 32-bit big-endian, sequence and acknowledgement
// numbers 32-bit little-endian, type byte) and up to 1400 data bytes, kept in a fixed datagram buffer
// with the time of its last send and its send count.

#include <cstdint>

constexpr int TUDP_HEADER_LENGTH = 13;
constexpr int TUDP_MAX_DATA = 1400;
constexpr int TUDP_MAX_PACKET = TUDP_HEADER_LENGTH + TUDP_MAX_DATA;
// The datagram buffer; larger datagrams are outside the format.
constexpr int TUDP_PACKET_BUFFER = 1516;

enum TudpPacketType : uint8_t {
    TUDP_CONNECT = 1,
    TUDP_ACK = 2,
    TUDP_CONNECT_REPLY = 3,
    TUDP_DATA = 4,
    TUDP_CLOSE = 0x80,
};

class CUdpPacket {
public:
    // Stamped with the current tick, never sent.
    CUdpPacket();
    CUdpPacket(uint8_t type, uint32_t sequence, uint32_t acknowledgement, const char* data, int length);

    // Copies a received datagram. False, copying nothing, when it cannot hold a packet: shorter than the
    // header, larger than the buffer, or a length field outside 13..1413 or beyond the datagram's bytes.
    bool Assign(const char* datagram, int length);

    uint32_t Length() const;
    uint32_t Sequence() const;
    uint32_t Acknowledgement() const;
    uint8_t Type() const { return static_cast<uint8_t>(m_buffer[12]); }
    const char* Data() const { return m_buffer + TUDP_HEADER_LENGTH; }
    int DataLength() const { return static_cast<int>(Length()) - TUDP_HEADER_LENGTH; }
    const char* Bytes() const { return m_buffer; }

    uint32_t m_time;  // tick of the last send
    uint16_t m_sendCount = 0;
    bool m_inFlight = false;  // counted in its window's in-flight number

private:
    char m_buffer[TUDP_PACKET_BUFFER];
};

// The header fields of a datagram, read without copying; false when it holds no well-formed packet (see
// CUdpPacket::Assign).
struct TudpHeader {
    uint32_t length = 0;
    uint32_t sequence = 0;
    uint32_t acknowledgement = 0;
    uint8_t type = 0;
};
bool ParseTudpHeader(const char* datagram, int length, TudpHeader* out);

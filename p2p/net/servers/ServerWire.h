#pragma once

// Big-endian fields of the engine's server protocols and the small UDP socket steps their clients share.

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

inline uint16_t GetBE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t GetBE32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
inline uint64_t GetBE64(const uint8_t* p) { return uint64_t{GetBE32(p)} << 32 | GetBE32(p + 4); }
inline void PutBE16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void PutBE32(uint8_t* p, uint32_t v) {
    PutBE16(p, static_cast<uint16_t>(v >> 16));
    PutBE16(p + 2, static_cast<uint16_t>(v));
}
inline void PutBE64(uint8_t* p, uint64_t v) {
    PutBE32(p, static_cast<uint32_t>(v >> 32));
    PutBE32(p + 4, static_cast<uint32_t>(v));
}

// Address (network order) and port (host order) as a socket address.
sockaddr_in MakeSockAddr(uint32_t address, uint16_t port);
// An IPv4 UDP socket bound to (address, port) (0: any); -1 on failure.
int OpenUdpSocket(uint32_t address, uint16_t port);
// Sends one datagram to (address, port host order); true when all bytes went out.
bool SendDatagram(int socket, uint32_t address, uint16_t port, const void* data, size_t length);
// Waits up to waitMs for one datagram and reads it without blocking. The datagram's length (bytes beyond
// capacity are cut off and reported as the full length), 0 when none arrived, -1 on a socket error.
// Sender address in network order, port in host order.
int ReceiveDatagram(int socket, int waitMs, uint8_t* buffer, size_t capacity, uint32_t* address,
                    uint16_t* port);
// Host name through the engine's resolver; the fallback address when it does not resolve.
uint32_t ResolveServer(const char* host, uint32_t fallback);
// The device's IPv4 address (network order) the servers are told: the settings' address when set, else
// the first IPv4 address of an interface that is up and not loopback, else 127.0.0.1.
uint32_t CurrentLocalAddress();
// Sleeps for real time; server threads pace themselves with it between passes.
void PauseMs(int milliseconds);

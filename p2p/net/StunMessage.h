#pragma once

// RFC 3489 messages as the NAT test uses them: a 20-byte header (type, length, 128-bit transaction id)
// and attributes. The client builds Binding Requests with CHANGE-REQUEST and reads the addresses of
// Binding Responses.

#include <cstddef>
#include <cstdint>

constexpr uint16_t STUN_BINDING_REQUEST = 0x0001;
constexpr uint16_t STUN_BINDING_RESPONSE = 0x0101;
constexpr uint16_t STUN_BINDING_ERROR_RESPONSE = 0x0111;

constexpr uint16_t STUN_MAPPED_ADDRESS = 0x0001;
constexpr uint16_t STUN_RESPONSE_ADDRESS = 0x0002;
constexpr uint16_t STUN_CHANGE_REQUEST = 0x0003;
constexpr uint16_t STUN_SOURCE_ADDRESS = 0x0004;
constexpr uint16_t STUN_CHANGED_ADDRESS = 0x0005;
constexpr uint16_t STUN_USERNAME = 0x0006;
constexpr uint16_t STUN_PASSWORD = 0x0007;
constexpr uint16_t STUN_MESSAGE_INTEGRITY = 0x0008;
constexpr uint16_t STUN_ERROR_CODE = 0x0009;
constexpr uint16_t STUN_UNKNOWN_ATTRIBUTES = 0x000A;
constexpr uint16_t STUN_REFLECTED_FROM = 0x000B;
constexpr uint16_t STUN_XOR_MAPPED_ADDRESS = 0x0020;
constexpr uint16_t STUN_XOR_ONLY = 0x0021;
constexpr uint16_t STUN_SERVER_NAME = 0x0022;
constexpr uint16_t STUN_SECONDARY_ADDRESS = 0x0050;

// CHANGE-REQUEST flags.
constexpr uint32_t STUN_CHANGE_IP = 4;
constexpr uint32_t STUN_CHANGE_PORT = 2;

constexpr size_t STUN_HEADER_LENGTH = 20;

// An IPv4 address attribute; address and port in network order.
struct StunAddress {
    bool present = false;
    uint32_t ip = 0;
    uint16_t port = 0;
};

struct StunMessage {
    uint16_t type = 0;
    uint8_t id[16] = {0};
    StunAddress mapped;
    StunAddress responseAddress;
    StunAddress source;
    StunAddress changed;
    StunAddress reflectedFrom;
    StunAddress xorMapped;
    StunAddress secondary;
    bool hasChangeRequest = false;
    uint32_t changeRequest = 0;
    bool hasErrorCode = false;
    uint16_t errorCode = 0;  // class x 100 + number
};

// Parses a message; false when it is malformed: shorter than 20 bytes, a header length other than its
// size minus 20, an attribute running past the end, an address that is not an 8-byte IPv4 value, a
// CHANGE-REQUEST other than 4 bytes, a MESSAGE-INTEGRITY other than 20 bytes, a USERNAME or PASSWORD
// that is not a multiple of 4 bytes or longer than 256, or an unknown attribute below 0x8000 (unknown
// ones from 0x8000 up are skipped).
bool ParseStunMessage(const uint8_t* data, size_t length, StunMessage* out);

// Writes a Binding Request with the transaction id and a CHANGE-REQUEST attribute into out (28 bytes)
// and answers its length.
size_t BuildStunBindingRequest(const uint8_t id[16], uint32_t changeFlags, uint8_t out[28]);

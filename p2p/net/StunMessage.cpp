/*
 * Reads a STUN datagram into a StunMessage and lays out the Binding Request the client sends.
 * Parsing checks the header, then walks the attributes one by one, testing each size against the
 * bytes left before a value is read. The results gather in a local message that is copied out only
 * after the last attribute, so a refused datagram leaves the caller's object untouched.
 */
#include "p2p/net/StunMessage.h"

#include <cstring>

namespace {

uint16_t load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// The 8 bytes are an unused one, the family (1 for IPv4), the port and the address. The length is
// tested first, so value[1] is not read from an empty attribute at the end of the data.
bool parseAddress(const uint8_t* value, uint16_t length, StunAddress* out) {
    if (length != 8 || value[1] != 1) return false;
    out->present = true;
    memcpy(&out->port, value + 2, 2);  // stays in network order
    memcpy(&out->ip, value + 4, 4);
    return true;
}

}  // namespace

bool ParseStunMessage(const uint8_t* data, size_t length, StunMessage* out) {
    if (!data || !out || length < STUN_HEADER_LENGTH) return false;
    StunMessage message;
    message.type = load16(data);
    // Bytes after the announced end are refused as well as missing ones: a 28-byte datagram must
    // announce exactly 8.
    if (load16(data + 2) != length - STUN_HEADER_LENGTH) return false;
    memcpy(message.id, data + 4, 16);
    size_t offset = STUN_HEADER_LENGTH;
    while (offset < length) {
        if (length - offset < 4) return false;
        uint16_t type = load16(data + offset);
        uint16_t size = load16(data + offset + 2);
        offset += 4;
        // The size is compared with the remainder instead of being added to offset. A value that
        // ends exactly at the end passes.
        if (size > length - offset) return false;
        const uint8_t* value = data + offset;
        bool ok = true;
        switch (type) {
            case STUN_MAPPED_ADDRESS: ok = parseAddress(value, size, &message.mapped); break;
            case STUN_RESPONSE_ADDRESS: ok = parseAddress(value, size, &message.responseAddress); break;
            case STUN_SOURCE_ADDRESS: ok = parseAddress(value, size, &message.source); break;
            case STUN_CHANGED_ADDRESS: ok = parseAddress(value, size, &message.changed); break;
            case STUN_REFLECTED_FROM: ok = parseAddress(value, size, &message.reflectedFrom); break;
            case STUN_XOR_MAPPED_ADDRESS: ok = parseAddress(value, size, &message.xorMapped); break;
            case STUN_SECONDARY_ADDRESS: ok = parseAddress(value, size, &message.secondary); break;
            case STUN_CHANGE_REQUEST:
                ok = size == 4;
                if (ok) {
                    message.hasChangeRequest = true;
                    message.changeRequest = static_cast<uint32_t>(value[0]) << 24 |
                                            static_cast<uint32_t>(value[1]) << 16 |
                                            static_cast<uint32_t>(value[2]) << 8 | value[3];
                }
                break;
            case STUN_USERNAME:
            case STUN_PASSWORD: ok = size % 4 == 0 && size <= 256; break;
            case STUN_MESSAGE_INTEGRITY: ok = size == 20; break;
            case STUN_ERROR_CODE:
                ok = size >= 4;
                if (ok) {
                    message.hasErrorCode = true;
                    // The low three bits of the third byte are the hundreds: 4 and 1 give 401.
                    message.errorCode = static_cast<uint16_t>((value[2] & 7) * 100 + value[3]);
                }
                break;
            case STUN_UNKNOWN_ATTRIBUTES:
            case STUN_XOR_ONLY:
            case STUN_SERVER_NAME: break;
            default: ok = type >= 0x8000; break;
        }
        if (!ok) return false;
        // The size is not rounded up to a multiple of 4, so the next attribute is expected
        // directly behind the value. An attribute that occurs twice overwrites the earlier one.
        offset += size;
    }
    *out = message;
    return true;
}

// The header's length of 8 covers the attribute's own 4-byte header and its 4-byte value. The
// attribute is written even when changeFlags is 0, so the length is fixed; both change flags
// together make the last byte 6.
size_t BuildStunBindingRequest(const uint8_t id[16], uint32_t changeFlags, uint8_t out[28]) {
    const uint8_t header[4] = {0x00, 0x01, 0x00, 0x08};
    memcpy(out, header, 4);
    memcpy(out + 4, id, 16);
    uint8_t attribute[8] = {0x00, 0x03, 0x00, 0x04, static_cast<uint8_t>(changeFlags >> 24),
                            static_cast<uint8_t>(changeFlags >> 16), static_cast<uint8_t>(changeFlags >> 8),
                            static_cast<uint8_t>(changeFlags)};
    memcpy(out + 20, attribute, 8);
    return 28;
}

#pragma once

#include <cstdint>

// One engine link: IPv4 address and port (network order) and the link id (the socket's descriptor, or
// for reliable UDP the descriptor of the carrying UDP socket). Ordered by address, port, link id.
struct _KEY {
    uint32_t ip = 0;
    uint16_t port = 0;
    int32_t id = -1;

    bool operator<(const _KEY& other) const {
        if (ip != other.ip) return ip < other.ip;
        if (port != other.port) return port < other.port;
        return id < other.id;
    }
    bool operator==(const _KEY& other) const { return ip == other.ip && port == other.port && id == other.id; }
};

// Link events.
enum FragmentEvent : uint8_t {
    FRAGMENT_CONNECTED = 0,     // an outgoing link is up
    FRAGMENT_ACCEPTED = 1,      // an incoming link is up
    FRAGMENT_DATA = 2,          // bytes received
    FRAGMENT_DISCONNECTED = 3,  // the link is given up
};

// One link event as a consumer receives it: data points at the consumer's own buffer.
struct fragment {
    uint32_t ip = 0;
    uint16_t port = 0;
    uint16_t zero = 0;
    int32_t id = -1;
    uint8_t event = 0;
    int32_t length = 0;
    char* data = nullptr;
};

// The largest data one socket read produces; consumers pass buffers of this size.
constexpr int32_t FRAGMENT_BUFFER_SIZE = 66560;

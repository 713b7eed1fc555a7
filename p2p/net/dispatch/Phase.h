#pragma once

// What the dispatch layer keeps per link: the dispatcher type, whether the handshake was delivered, the
// link kind and the bytes received but not yet cut into messages.

#include <cstdint>
#include <vector>

// Dispatcher types.
enum DispatchType {
    DISPATCH_UNKNOWN = 0,
    DISPATCH_VEXO_HTTP = 1,
    DISPATCH_VEXO = 2,
    DISPATCH_BT = 3,
    DISPATCH_NONE = 4,
    DISPATCH_BT_HTTP_TRACK = 5,
    DISPATCH_BT_UDP_TRACK = 6,
};

struct phase {
    static constexpr uint32_t kStep = 18432;

    int32_t type = DISPATCH_UNKNOWN;
    int32_t handshake = 0;
    int32_t kind = 0;
    int32_t reserved = 0;
    int32_t length = 0;           // bytes buffered
    std::vector<uint8_t> buffer;  // its size is the capacity
    // Set once a dispatcher has given the link up: later bytes are dropped, nothing more is posted.
    bool failed = false;

    uint8_t* Bytes() { return buffer.data(); }
    // Appends received bytes, growing the buffer in steps of 18432 bytes. False when the total would not
    // fit a 32-bit length; nothing is appended then.
    bool Append(const char* data, int32_t count);
    // Drops the first n bytes: the rest moves to the front and the freed tail is zeroed.
    void Consume(int32_t n);
};

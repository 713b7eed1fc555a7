#pragma once

#include <cstdint>

// Under which key a task's peer group files a peer: the link's address, port and link id.
struct PeerKey {
    uint32_t address = 0;  // IPv4, network order
    uint16_t port = 0;     // network order
    uint32_t link = 0;     // the connection

    bool operator<(const PeerKey& other) const {
        if (address != other.address) return address < other.address;
        if (port != other.port) return port < other.port;
        return link < other.link;
    }
    bool operator==(const PeerKey& other) const {
        return address == other.address && port == other.port && link == other.link;
    }
};

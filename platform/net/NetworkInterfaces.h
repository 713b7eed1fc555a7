#pragma once
// The machine's network interfaces as the device information and the servers see them.
#include <string>
#include <vector>

namespace platform {

struct NetworkInterface {
    std::string name;         // "lo", "eth0"...
    std::string ipv4Address;  // dotted form, empty when the interface has none
    std::string netmask;      // dotted form, empty when unknown
    std::string broadcastAddress;
    std::string hardwareAddress;  // "aa:bb:cc:dd:ee:ff" (lower case), empty when none
    bool isUp = false;
    bool isLoopback = false;
};

class NetworkInterfaces {
public:
    // Every interface, in the system's order, with its first IPv4 address and its link-layer address.
    static std::vector<NetworkInterface> all();
    // The first interface that is up, not loopback and has an IPv4 address; nullopt-like empty name if none.
    static NetworkInterface primary();
};

}  // namespace platform

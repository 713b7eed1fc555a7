#pragma once
// The machine's network interfaces as the device information and the servers see them.
#include <string>
#include <string_view>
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
    // The name of the interface that carries the default route in the system's IPv4 routing table
    // (/proc/net/route); empty when there is no such route.
    static std::string defaultRouteInterface();
    // The same, read from a routing table's text in the format of /proc/net/route.
    static std::string defaultRouteInterface(std::string_view routeTable);
};

}  // namespace platform

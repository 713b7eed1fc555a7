/*
 * Lists the machine's network interfaces through getifaddrs and finds the default IPv4 route in
 * the kernel's route table. The listing folds the system's per-address records into one entry per
 * interface name, and the primary interface is picked from that list. The route lookup is
 * independent of it: one overload reads the table, the other parses its text. Failures give empty
 * results rather than errors.
 */
#include "platform/net/NetworkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

namespace platform {
namespace {

std::string dotted(const sockaddr* address) {
    if (!address || address->sa_family != AF_INET) return {};
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    return text;
}

// The reference holds only until the next call, since push_back may move the entries.
NetworkInterface& entryFor(std::vector<NetworkInterface>& list, const char* name) {
    for (auto& entry : list)
        if (entry.name == name) return entry;
    list.push_back(NetworkInterface{});
    list.back().name = name;
    return list.back();
}

}  // namespace

std::vector<NetworkInterface> NetworkInterfaces::all() {
    std::vector<NetworkInterface> list;
    ifaddrs* addresses = nullptr;
    if (getifaddrs(&addresses) != 0) return list;
    for (ifaddrs* it = addresses; it; it = it->ifa_next) {
        if (!it->ifa_name) continue;
        // An interface comes once per address, so the link-layer and IPv4 records of one name fill
        // the same entry.
        NetworkInterface& entry = entryFor(list, it->ifa_name);
        entry.isUp = (it->ifa_flags & IFF_UP) != 0;
        entry.isLoopback = (it->ifa_flags & IFF_LOOPBACK) != 0;
        // The flags are stored before this check, so an interface with no address is still listed.
        if (!it->ifa_addr) continue;
        // The first IPv4 address wins; later ones are skipped along with their netmask and
        // broadcast address.
        if (it->ifa_addr->sa_family == AF_INET && entry.ipv4Address.empty()) {
            entry.ipv4Address = dotted(it->ifa_addr);
            entry.netmask = dotted(it->ifa_netmask);
            // ifa_broadaddr shares its storage with the point-to-point peer address, so the flag
            // must be tested first.
            if (it->ifa_flags & IFF_BROADCAST) entry.broadcastAddress = dotted(it->ifa_broadaddr);
        } else if (it->ifa_addr->sa_family == AF_PACKET) {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
            if (link->sll_halen == 6) {
                // Six hex pairs, five colons and the terminator: 12 + 5 + 1 = 18.
                char text[18];
                std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", link->sll_addr[0],
                              link->sll_addr[1], link->sll_addr[2], link->sll_addr[3], link->sll_addr[4],
                              link->sll_addr[5]);
                entry.hardwareAddress = text;
            }
        }
    }
    freeifaddrs(addresses);
    return list;
}

NetworkInterface NetworkInterfaces::primary() {
    for (auto& entry : all())
        if (entry.isUp && !entry.isLoopback && !entry.ipv4Address.empty()) return entry;
    return {};
}

std::string NetworkInterfaces::defaultRouteInterface(std::string_view routeTable) {
    constexpr unsigned long kRouteUp = 0x1;  // RTF_UP
    std::istringstream lines{std::string(routeTable)};
    std::string line;
    std::getline(lines, line);  // the column titles
    std::string chosen;
    unsigned long chosenMetric = std::numeric_limits<unsigned long>::max();
    while (std::getline(lines, line)) {
        // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
        std::istringstream fields(line);
        std::string name, destination, gateway, flags, refCount, use, metric, mask;
        if (!(fields >> name >> destination >> gateway >> flags >> refCount >> use >> metric >> mask)) continue;
        if (destination != "00000000" || mask != "00000000") continue;
        char* end = nullptr;
        unsigned long flagBits = std::strtoul(flags.c_str(), &end, 16);
        // Flags "0003" have the up bit and pass; "0002" does not. Trailing non-hex characters also
        // reject the line.
        if (*end || !(flagBits & kRouteUp)) continue;
        unsigned long metricValue = std::strtoul(metric.c_str(), &end, 10);
        if (*end) continue;
        // Of several default routes the system uses the one of the lowest metric.
        if (chosen.empty() || metricValue < chosenMetric) {
            chosen = name;
            chosenMetric = metricValue;
        }
    }
    return chosen;
}

std::string NetworkInterfaces::defaultRouteInterface() {
    std::ifstream file("/proc/net/route");
    if (!file) return {};
    std::stringstream table;
    table << file.rdbuf();
    return defaultRouteInterface(table.str());
}

}  // namespace platform

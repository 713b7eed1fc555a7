#include "platform/net/NetworkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>

#include <cstdio>

namespace platform {
namespace {

std::string dotted(const sockaddr* address) {
    if (!address || address->sa_family != AF_INET) return {};
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    return text;
}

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
        NetworkInterface& entry = entryFor(list, it->ifa_name);
        entry.isUp = (it->ifa_flags & IFF_UP) != 0;
        entry.isLoopback = (it->ifa_flags & IFF_LOOPBACK) != 0;
        if (!it->ifa_addr) continue;
        if (it->ifa_addr->sa_family == AF_INET && entry.ipv4Address.empty()) {
            entry.ipv4Address = dotted(it->ifa_addr);
            entry.netmask = dotted(it->ifa_netmask);
            if (it->ifa_flags & IFF_BROADCAST) entry.broadcastAddress = dotted(it->ifa_broadaddr);
        } else if (it->ifa_addr->sa_family == AF_PACKET) {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
            if (link->sll_halen == 6) {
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

}  // namespace platform

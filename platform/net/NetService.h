#pragma once
// Service publishing (DNS-SD) stand-in: a published service is recorded in a process-wide list that
// tests and diagnostics read; nothing is announced on the network.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct PublishedService {
    std::string domain;  // "" means the default domain ("local.")
    std::string type;    // "_http._tcp."
    std::string name;
    std::uint16_t port = 0;
};

class NetService {
public:
    // Records the service and returns its id (for unpublish). A type that does not look like
    // "_service._tcp." or "_service._udp." is refused with 0.
    static std::uint64_t publish(const PublishedService& service);
    static void unpublish(std::uint64_t id);
    static std::vector<PublishedService> publishedServices();
};

}  // namespace platform

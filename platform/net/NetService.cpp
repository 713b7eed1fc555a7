/*
 * Keeps published services in a map keyed by id, inside one Registry that every method gets from
 * Singletons and locks while it touches the map. The id that publishing returns is the only handle
 * for removing the entry later.
 */
#include "platform/net/NetService.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/foundation/Singletons.h"

namespace platform {
namespace {

struct Registry {
    std::mutex mutex;
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, PublishedService> services;
};

std::shared_ptr<Registry> registry() { return Singletons::get<Registry>(); }

// "_http._tcp." loses its last dot, splits at index 5 and leaves "_tcp", which passes. "_a.b._tcp"
// leaves "b._tcp" and fails.
bool validType(const std::string& type) {
    // "_name._tcp." with the trailing dot optional.
    std::string t = type;
    if (!t.empty() && t.back() == '.') t.pop_back();
    auto dot = t.find('.');
    if (t.size() < 6 || t[0] != '_' || dot == std::string::npos || dot < 2) return false;
    std::string proto = t.substr(dot + 1);
    return proto == "_tcp" || proto == "_udp";
}

}  // namespace

std::uint64_t NetService::publish(const PublishedService& service) {
    if (!validType(service.type)) return 0;
    auto r = registry();
    std::lock_guard lock(r->mutex);
    // Counting starts at 1, so an id is not mistaken for the 0 of a refusal.
    std::uint64_t id = r->nextId++;
    r->services[id] = service;
    return id;
}

void NetService::unpublish(std::uint64_t id) {
    auto r = registry();
    std::lock_guard lock(r->mutex);
    // An unknown id, 0 included, erases nothing.
    r->services.erase(id);
}

std::vector<PublishedService> NetService::publishedServices() {
    auto r = registry();
    std::lock_guard lock(r->mutex);
    std::vector<PublishedService> list;
    for (auto& [id, service] : r->services) list.push_back(service);
    return list;
}

}  // namespace platform

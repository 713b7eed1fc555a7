/*
 * Passes the host map and the resolver shim to later child processes through environment variables
 * they inherit.
 */
#include "tests/fakes/HostMap.h"

#include <cstdlib>
#include <fstream>

namespace fakes {

bool mapHostsForNewProcesses(const std::map<std::string, std::string>& hosts) {
    const std::string shim = KESU_HOST_MAP_PRELOAD;
    if (!std::ifstream(shim).good()) return false;
    std::string map;
    for (const auto& [name, address] : hosts) {
        if (!map.empty()) map += ',';
        map += name + "=" + address;
    }
    setenv("KESU_HOST_MAP", map.c_str(), 1);
    const char* preload = std::getenv("LD_PRELOAD");
    std::string list = preload ? preload : "";
    // The shim goes in front of libraries already listed, and a repeated call does not add it
    // twice.
    if (list.find(shim) == std::string::npos) list = list.empty() ? shim : shim + ":" + list;
    return setenv("LD_PRELOAD", list.c_str(), 1) == 0;
}

}  // namespace fakes

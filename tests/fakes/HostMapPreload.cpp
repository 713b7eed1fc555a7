// Loaded into the processes a test starts (the web engine's network process among them) through
// LD_PRELOAD: host names listed in KESU_HOST_MAP ("name=address,name=address") resolve to their
// address, every other name under ".test" is not found, and all other names resolve as usual. So a
// page test can reach a loopback fake under a real-looking host name and see a host that is not found.
#include <dlfcn.h>
#include <netdb.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using GetAddrInfo = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);

GetAddrInfo realGetAddrInfo() {
    static GetAddrInfo real = reinterpret_cast<GetAddrInfo>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return real;
}

// The address mapped to `node`, or an empty text.
std::string mappedAddress(const char* node) {
    const char* map = std::getenv("KESU_HOST_MAP");
    if (!map || !node) return {};
    std::string entries(map);
    std::size_t start = 0;
    while (start <= entries.size()) {
        std::size_t end = entries.find(',', start);
        if (end == std::string::npos) end = entries.size();
        std::string entry = entries.substr(start, end - start);
        std::size_t equals = entry.find('=');
        if (equals != std::string::npos && strcasecmp(entry.substr(0, equals).c_str(), node) == 0)
            return entry.substr(equals + 1);
        start = end + 1;
    }
    return {};
}

bool underTestDomain(const char* node) {
    std::size_t length = std::strlen(node);
    const char* suffix = ".test";
    std::size_t suffixLength = std::strlen(suffix);
    if (length > 0 && node[length - 1] == '.') --length;  // a fully qualified name
    return length > suffixLength && strncasecmp(node + length - suffixLength, suffix, suffixLength) == 0;
}

}  // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result) {
    GetAddrInfo real = realGetAddrInfo();
    if (!real) return EAI_FAIL;
    if (node) {
        std::string address = mappedAddress(node);
        if (!address.empty()) return real(address.c_str(), service, hints, result);
        if (underTestDomain(node)) return EAI_NONAME;
    }
    return real(node, service, hints, result);
}

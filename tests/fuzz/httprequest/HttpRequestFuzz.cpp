// Feeds an arbitrary request head to the local media server's request grammar: the path and its route, the
// task URL and the Range header against a file length taken from the first bytes. What must hold for any
// input: no crash, a path that fits its field, a task name without NUL that fits its field, and a range
// that lies inside the file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "p2p/httpserver/HttpRequest.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 8192) return 0;
    // The length of the file the range is read against: 0 to 2^40, small values likely.
    const unsigned shift = data[0] % 41;
    const uint64_t length = (uint64_t{1} << shift) - 1 + data[1];
    const std::string request(reinterpret_cast<const char*>(data + 2), size - 2);

    const std::string path = HttpRequestPath(request);
    check(path.size() < 1024);
    check(path.empty() || request.compare(0, 4, "GET ") == 0);
    const RequestRoute route = RouteRequestPath(path);
    if (route.kind == RequestKind::WebMedium) {
        check(route.upToExtension.size() >= 4 && path.compare(0, route.upToExtension.size(), route.upToExtension) == 0);
    } else {
        check(route.upToExtension.empty());
    }
    if (route.kind == RequestKind::Nplus) check(path.compare(0, 4, "/N+/") == 0);

    HttpTaskUrl url;
    if (ParseTaskUrl(request, &url) == TaskUrlResult::Ok) {
        check(url.length > 0);
        check(!url.name.empty() && url.name.size() < 512);
        check(url.name.find('\0') == std::string::npos);
        check(!path.empty());
    }

    HttpRange range;
    switch (ParseRange(request, length, &range)) {
        case RangeResult::Ok:
            check(length > 0 && range.start <= range.end && range.end < length);
            break;
        case RangeResult::None:
        case RangeResult::Unsatisfiable:
            break;
    }
    for (const char* name : {"Range", "Connection", "User-Agent", "Source", "Referer"}) {
        if (auto value = HttpHeaderValue(request, name)) check(value->find("\r\n") == std::string::npos);
    }
    return 0;
}

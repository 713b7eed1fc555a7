#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Reading the local media server's requests: the header block as received, the task URL
// "/LENGTH/HASH/NAME[?key=value&...]" and the Range header.

// The value of a header line (name compared without case), without leading blanks, up to its line end;
// nullopt when the request has no such line.
std::optional<std::string> HttpHeaderValue(const std::string& request, const char* name);
// The path of a GET request line; empty for other methods and for paths of 1024 bytes or more.
std::string HttpRequestPath(const std::string& request);

// What a request path asks for, by the server's dispatch table (the first matching row wins).
enum class RequestKind { Task, ProxyScript, EmptyScript, CrossDomain, Nplus, WebMedium, None };
struct RequestRoute {
    RequestKind kind = RequestKind::None;
    std::string upToExtension;  // web medium: the path up to and including its media extension
};
RequestRoute RouteRequestPath(const std::string& path);

struct HttpTaskUrl {
    uint64_t length = 0;
    uint8_t hash[20] = {};  // the task hash: the link's scrambled hash undone
    std::string name;       // percent-decoded, before any "?"
    bool redirect = false;  // a matching tag, at or checksum parameter
    bool save = true;       // "save=false" turns it off
};

// ZeroLength is a refusal like NotFound, told apart for the log.
enum class TaskUrlResult { Ok, NoHttp, NotFound, ZeroLength };
TaskUrlResult ParseTaskUrl(const std::string& request, HttpTaskUrl* out);

// A byte range against a file of the given length; end is inclusive.
struct HttpRange {
    uint64_t start = 0;
    uint64_t end = 0;
};
enum class RangeResult { None, Ok, Unsatisfiable };
// "bytes=N-", "bytes=N-M" and the suffix form "bytes=-N"; an end past the file is cut to its last byte.
// A value that is not a byte range, or that names several, counts as no Range header.
RangeResult ParseRange(const std::string& request, uint64_t length, HttpRange* out);

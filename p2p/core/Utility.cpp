/*
 * Converts hashes, coded texts, addresses and file names between their forms, and builds an HTTP
 * download and the signing of requests on top of that. The URL parsers split off host and port
 * with one shared helper and then resolve the name; HttpGetToFile goes through one of them, sends
 * a single request and moves the finished body into place. Time-outs, the resolver and the
 * free-space probe are taken from the engine settings. The two pacing values and the flag for a
 * raised download limit outlast a call and are atomics, so threads can share them without a lock.
 */
#include "p2p/core/Utility.h"
#include "platform/base/AsciiText.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineLog.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/NetServices.h"
#include "p2p/core/Sha1.h"

namespace {

// The upper-case digits matter beyond display: MakeRequestAuth hashes such a text again, and "a7"
// in place of "A7" would change its result.
std::string toHex(const uint8_t* bytes, size_t length) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out(length * 2, '0');
    for (size_t i = 0; i < length; ++i) {
        out[2 * i] = kHex[bytes[i] >> 4];
        out[2 * i + 1] = kHex[bytes[i] & 15];
    }
    return out;
}

// Reads a decimal port; false unless it is 1..65535 made of digits only.
bool parsePort(const std::string& text, uint16_t* port) {
    // The limit of five characters also keeps the sum below from overflowing, as it can reach
    // 99999 at most. On failure the port is left as it was.
    if (text.empty() || text.size() > 5) return false;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value == 0 || value > 65535) return false;
    *port = htons(static_cast<uint16_t>(value));
    return true;
}

// Splits "host[:port]" at its last ":"; the default port applies when there is none.
bool splitHostPort(const std::string& hostPort, uint16_t defaultPort, std::string* host, uint16_t* port) {
    // "host:" and "host:abc" are refused, since a colon must be followed by a valid port. The host
    // is already stored by then, so callers use the outputs only after a true result.
    size_t colon = hostPort.rfind(':');
    if (colon == std::string::npos) {
        *host = hostPort;
        *port = htons(defaultPort);
    } else {
        *host = hostPort.substr(0, colon);
        if (!parsePort(hostPort.substr(colon + 1), port)) return false;
    }
    return !host->empty();
}

std::atomic<int> g_downloadPacing{0};
std::atomic<int> g_uploadPacing{0};
std::atomic<bool> g_speedLimitRaised{false};

// Digits of the request key and the authentication text, taken from the upper-case hexadecimal digests.
constexpr size_t kRequestKeyFirstDigit = 0;
// The callers' buffers have 6 bytes for the key and 17 for the authentication text, so these two
// counts leave exactly one byte for the terminator.
constexpr size_t kRequestKeyDigits = 5;
constexpr size_t kRequestAuthFirstDigit = 0;
constexpr size_t kRequestAuthDigits = 16;

// Serves as the size of one read and also as the upper limit for a response's header block.
constexpr size_t kHttpBlock = 16384;

// send() may accept only a part, so the loop moves on by what was taken. MSG_NOSIGNAL makes a
// connection closed by the peer an error return; without it SIGPIPE would by default end the
// process.
bool sendAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = send(fd, data, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// A read interrupted by a signal is started again. Otherwise the result is that of recv(): 0 when
// the peer has closed, -1 on an error or when the socket's time-out has run out.
ssize_t receive(int fd, char* buffer, size_t size) {
    for (;;) {
        ssize_t n = recv(fd, buffer, size, 0);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

// Address and port are expected in network order. The caller has to close the returned descriptor;
// after -1 nothing is left open.
int connectWithTimeout(uint32_t address, uint16_t port, int timeoutMs) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    timeval tv{};
    tv.tv_sec = timeoutMs / 1000;
    // The rest below a second becomes microseconds: 2500 ms gives 2 s and 500000 us.
    tv.tv_usec = (timeoutMs % 1000) * 1000;
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = address;
    peer.sin_port = port;
    // The socket is non-blocking for this step alone, so that connect() returns at once and poll()
    // bounds the wait.
    int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int rc = connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        rc = poll(&p, 1, timeoutMs) == 1 ? 0 : -1;
        int error = 0;
        socklen_t len = sizeof error;
        // poll() also reports a refused connection as ready, so SO_ERROR has to tell whether the
        // connection stands.
        if (rc == 0 && (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0)) rc = -1;
    }
    // sendAll and receive count on calls that wait up to the time-out; on a non-blocking socket
    // they would take "no data yet" for a failure.
    fcntl(fd, F_SETFL, flags);
    if (rc != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The value of a header (name without the colon, any case) in the header block, or empty.
std::string headerValue(const std::string& headers, const char* name) {
    size_t nameLength = strlen(name);
    // Starting at the first line break skips the status line.
    size_t lineStart = headers.find("\r\n");
    while (lineStart != std::string::npos) {
        lineStart += 2;
        size_t lineEnd = headers.find("\r\n", lineStart);
        std::string line =
            headers.substr(lineStart, lineEnd == std::string::npos ? std::string::npos : lineEnd - lineStart);
        // The colon must stand right behind the name, so a search for "Content" does not match
        // "Content-Length". The size test comes first to keep the index inside the line.
        if (line.size() > nameLength && line[nameLength] == ':' &&
            strncasecmp(line.c_str(), name, nameLength) == 0) {
            size_t v = nameLength + 1;
            while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
            return line.substr(v);
        }
        lineStart = lineEnd;
    }
    return {};
}

}  // namespace

// Reads 40 digits in pairs: "4A" gives 4 * 16 + 10 = 74. The first character that is no
// hexadecimal digit ends the work without a report; the bytes before it are stored and the rest of
// out keeps its old content.
void HexToHash(const char* text, uint8_t out[20]) {
    if (!text || !out) return;
    for (int i = 0; i < 20; ++i) {
        int high = platform::hexDigitValue(text[2 * i]);
        if (high < 0) return;
        int low = platform::hexDigitValue(text[2 * i + 1]);
        if (low < 0) return;
        out[i] = static_cast<uint8_t>(high * 16 + low);
    }
}

// A null hash gives forty zeros, so the text has 40 characters in either case.
std::string HashToHex(const uint8_t hash[20]) { return hash ? toHex(hash, 20) : std::string(40, '0'); }

// out needs room for 3 * length + 1 characters, the case in which each byte is escaped. "a/b"
// becomes "a%2Fb" with a count of 5, the terminator not included.
void UrlEscape(const uint8_t* bytes, size_t length, char* out, size_t* outCount) {
    static const char kHex[] = "0123456789ABCDEF";
    size_t n = 0;
    if (out) out[0] = '\0';
    for (size_t i = 0; bytes && out && i < length; ++i) {
        uint8_t c = bytes[i];
        if (isalnum(c)) {
            out[n++] = static_cast<char>(c);
        } else {
            out[n++] = '%';
            out[n++] = kHex[c >> 4];
            out[n++] = kHex[c & 15];
        }
        out[n] = '\0';
    }
    if (outCount) *outCount = n;
}

// A percent sign without two digits behind it is copied as it is, so "100%" stays unchanged. As
// limit is both input and output, a caller that reuses the variable must set it again before the
// next call.
void UrlDecode(const char* text, size_t length, uint8_t* out, size_t* limit) {
    size_t max = limit && *limit ? *limit : 1024;
    size_t n = 0;
    for (size_t i = 0; text && out && i < length && n < max; ++i) {
        if (text[i] == '%' && i + 2 < length && platform::hexDigitValue(text[i + 1]) >= 0 && platform::hexDigitValue(text[i + 2]) >= 0) {
            out[n++] = static_cast<uint8_t>(platform::hexDigitValue(text[i + 1]) * 16 + platform::hexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out[n++] = static_cast<uint8_t>(text[i]);
        }
    }
    if (limit) *limit = n;
}

// No step writes more characters than it reads, so length + 1 bytes are enough for out. The nine
// characters "%E4%B8%AD" give two placeholder bytes.
void UrlDecodeUtf8(const char* text, size_t length, char* out, size_t* outCount) {
    size_t n = 0;
    size_t i = 0;
    auto percentByte = [&](size_t at) -> int {
        if (at + 2 >= length || text[at] != '%') return -1;
        int high = platform::hexDigitValue(text[at + 1]);
        int low = platform::hexDigitValue(text[at + 2]);
        return high < 0 || low < 0 ? -1 : high * 16 + low;
    };
    while (text && out && i < length) {
        int v = percentByte(i);
        if (v < 0) {
            out[n++] = text[i++];
            continue;
        }
        // A value below 0xC0 does not start a multi-byte character and takes one position.
        if (v < 0xC0) {
            out[n++] = static_cast<char>(v);
            i += 3;
            continue;
        }
        size_t continuations = v < 0xE0 ? 1 : 2;
        i += 3;
        // Stops early when the next text is not percent coded, so plain characters behind a
        // cut-off sequence are still copied.
        for (size_t k = 0; k < continuations && percentByte(i) >= 0; ++k) i += 3;
        out[n++] = GBK_PLACEHOLDER_BYTE;
        out[n++] = GBK_PLACEHOLDER_BYTE;
    }
    if (out) out[n] = '\0';
    if (outCount) *outCount = n;
}

// Takes raw bytes where UrlDecodeUtf8 takes percent codes. A byte with its top bit set is taken as
// the start of a three-byte character, so "a" and one such character give 1 + 2 = 3 positions.
void CountUtf8AsGbk(const char* text, size_t length, char* out, size_t* outCount) {
    size_t n = 0;
    size_t i = 0;
    while (text && out && i < length) {
        if ((static_cast<uint8_t>(text[i]) & 0x80) == 0) {
            out[n++] = text[i++];
            continue;
        }
        i += 3;
        out[n++] = GBK_PLACEHOLDER_BYTE;
        out[n++] = GBK_PLACEHOLDER_BYTE;
    }
    if (out) out[n] = '\0';
    if (outCount) *outCount = n;
}

void IpToString(uint32_t address, char out[16]) {
    if (!out) return;
    in_addr in{};
    in.s_addr = address;
    if (!inet_ntop(AF_INET, &in, out, 16)) out[0] = '\0';
}

// Both positions are inclusive: "id=120" with 3 and 5 gives 120. A character that is no digit
// gives 0, the same as a real zero. first must lie inside the text; from there the terminator
// stops the loop.
uint32_t ParseDecimal(const char* text, int first, int last) {
    if (!text || first < 0 || last < first) return 0;
    uint32_t value = 0;
    for (int i = first; i <= last; ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    return value;
}

// The outputs are written only on success. The name goes straight to the settings' resolver, not
// through the host-name cache.
int ParseHttpHost(const char* request, uint32_t* address, uint16_t* port) {
    if (!request || !address || !port) return -1;
    if (!strstr(request, "HTTP/1.")) return -1;
    const char* host = strstr(request, "Host:");
    if (!host) return -1;
    host += 5;
    if (*host == ' ') ++host;
    const char* end = strstr(host, "\r\n");
    size_t length = end ? static_cast<size_t>(end - host) : strlen(host);
    if (length > 31) length = 31;
    std::string name;
    uint16_t p = 0;
    if (!splitHostPort(std::string(host, length), 80, &name, &p)) return -1;
    uint32_t resolved = GetEngineSettings()->resolver(name);
    if (resolved == 0) return -1;
    *address = resolved;
    *port = p;
    return 0;
}

int ParseHttpUrl(const char* url, uint32_t* address, uint16_t* port) {
    if (!url || !address || !port) return -1;
    const char* start = strstr(url, "http://");
    if (!start) return -1;
    start += 7;
    const char* slash = strchr(start, '/');
    std::string hostPort =
        slash ? std::string(start, static_cast<size_t>(slash - start)) : std::string(start);
    std::string name;
    uint16_t p = 0;
    if (!splitHostPort(hostPort, 80, &name, &p)) return -1;
    uint32_t resolved = GetEngineSettings()->resolver(name);
    if (resolved == 0) return -1;
    *address = resolved;
    *port = p;
    return 0;
}

int ParseUrlHostPort(const char* url, uint32_t* address, uint16_t* port) {
    if (!url || !address || !port) return -1;
    uint16_t defaultPort;
    const char* start;
    if (strncmp(url, "http://", 7) == 0) {
        defaultPort = 80;
        start = url + 7;
    } else if (strncmp(url, "udp://", 6) == 0) {
        defaultPort = 8080;
        start = url + 6;
    } else {
        return -1;
    }
    const char* slash = strchr(start, '/');
    std::string hostPort =
        slash ? std::string(start, static_cast<size_t>(slash - start)) : std::string(start);
    std::string name;
    uint16_t p = 0;
    if (!splitHostPort(hostPort, defaultPort, &name, &p)) return -1;
    uint32_t resolved = 0;
    // The address of this one host comes from the tracker agent and not from a name lookup; with
    // no agent it stays 0 and the call fails.
    if (name == GetEngineSettings()->cloudServiceHost) {
        if (ITrackerAgent* agent = CTrackerInterface::Instance()) resolved = agent->GetServerAddr();
    } else {
        resolved = ResolveHostName(name.c_str());
    }
    if (resolved == 0) return -1;
    *address = resolved;
    *port = p;
    return 0;
}

// May block the calling thread while it polls the cache: 20 attempts at an interval of 100 ms
// would take about two seconds before it gives up.
uint32_t ResolveHostName(const char* host) {
    if (!host || !*host) return 0;
    in_addr literal{};
    if (inet_pton(AF_INET, host, &literal) == 1) return literal.s_addr;
    auto settings = GetEngineSettings();
    IDNSCache* cache = CDNSCacheInterface::Instance();
    if (!cache) return settings->resolver(host);
    // The name has to be entered before the loop, which only asks for the result.
    cache->AddHost(host);
    for (int attempt = 0; attempt < settings->resolveAttempts; ++attempt) {
        uint32_t address = 0;
        // A found entry of address 0 is the cache's one-time answer for a name that failed to resolve.
        if (cache->FindHost(host, &address) == 0) return address;
        std::this_thread::sleep_for(std::chrono::milliseconds(settings->resolveIntervalMs));
    }
    return 0;
}

// Tests that exactly 40 characters, the length of a hash in hexadecimal, stand between the second
// and third delimiter, as in "a|b|<40 characters>|". The characters themselves are not checked.
bool IsHashLink(const char* text, char delimiter) {
    if (!text) return false;
    const char* second = nullptr;
    int seen = 0;
    for (const char* p = text; *p; ++p) {
        if (*p != delimiter) continue;
        ++seen;
        if (seen == 2) second = p;
        if (seen == 3) return p - second - 1 == 40;
    }
    return false;
}

void GetUrlFileName(const char* url, std::string& out) {
    if (!url || !*url) return;
    std::string s(url, strnlen(url, 1023));
    size_t query = s.find('?');
    if (query != std::string::npos) s.resize(query);
    size_t slash = s.rfind('/');
    out = slash == std::string::npos ? s : s.substr(slash + 1);
}

// The result points into request and is valid only as long as that text is.
const char* FindSnapshotParam(const char* request) {
    if (!request) return nullptr;
    if (const char* p = strstr(request, "act=snap")) return p;
    return strstr(request, "preview_num=");
}

// The body is collected in a temporary file and reaches target only by the move at the end. Each
// early return has to close the descriptors opened up to that point.
int HttpGetToFile(const char* url, const char* target) {
    if (!url || !target || !*target || strncmp(url, "http://", 7) != 0) return 0;
    // Control characters and blanks would change the request's lines.
    for (const char* p = url; *p; ++p) {
        if (static_cast<uint8_t>(*p) <= 0x20 || *p == 0x7F) return 0;
    }
    std::string rest = url + 7;
    size_t slash = rest.find('/');
    std::string host = slash == std::string::npos ? rest : rest.substr(0, slash);
    std::string path = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    if (host.empty()) return 0;

    uint32_t address = 0;
    uint16_t port = 0;
    if (ParseUrlHostPort(("http://" + host).c_str(), &address, &port) != 0) return 0;

    char request[4096];
    int requestLength = snprintf(request, sizeof request,
                                 "GET /%s HTTP/1.1\r\nAccept: application nd.ms-powerpoint, "
                                 "application/msword, */*\r\nAccept-Language: "
                                 "zh-cn\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; "
                                 "SV1)\r\nHost: %s\r\nConnection: "
                                 "Keep-Alive\r\n\r\n",
                                 path.c_str(), host.c_str());
    // snprintf returns the length the whole text would need, so 4096 or more means the request was
    // cut, and it is not sent.
    if (requestLength <= 0 || static_cast<size_t>(requestLength) >= sizeof request) return 0;

    int fd = connectWithTimeout(address, port, GetEngineSettings()->httpReceiveTimeoutMs);
    if (fd < 0) return 0;
    if (!sendAll(fd, request, static_cast<size_t>(requestLength))) {
        close(fd);
        return 0;
    }

    std::string received;
    size_t headerEnd = std::string::npos;
    char block[kHttpBlock];
    while (headerEnd == std::string::npos && received.size() < kHttpBlock) {
        // Asking only for the space still allowed keeps the headers, and body bytes that arrive
        // with them, within kHttpBlock.
        ssize_t n = receive(fd, block, kHttpBlock - received.size());
        if (n <= 0) break;
        received.append(block, static_cast<size_t>(n));
        headerEnd = received.find("\r\n\r\n");
    }
    if (headerEnd == std::string::npos) {
        close(fd);
        return 0;
    }
    std::string headers = received.substr(0, headerEnd + 2);
    int status = 0;
    // A chunked body is refused because its size lines would end up in the file.
    if (sscanf(headers.c_str(), "HTTP/1.%*d %d", &status) != 1 || status != 200 ||
        strncasecmp(headerValue(headers, "Transfer-Encoding").c_str(), "chunked", 7) == 0) {
        close(fd);
        return 0;
    }
    std::string lengthText = headerValue(headers, "Content-Length");
    bool hasLength = !lengthText.empty();
    unsigned long long contentLength = 0;
    if (hasLength) {
        char* end = nullptr;
        errno = 0;
        contentLength = strtoull(lengthText.c_str(), &end, 10);
        // strtoull accepts a minus sign and wraps the value around, so the sign needs its own
        // test.
        if (errno != 0 || end == lengthText.c_str() || lengthText[0] == '-') {
            close(fd);
            return 0;
        }
    }

    char tempFolder[1024];
    if (GetTempDirectory(sizeof tempFolder, tempFolder) == 0) {
        close(fd);
        return 0;
    }
    const char* base = strrchr(target, '/');
    // Folder and name are joined without a separator, so the folder text must end in "/". mkstemp
    // then overwrites the six X in place.
    std::string temporary = std::string(tempFolder) + (base ? base + 1 : target) + ".XXXXXX";
    int out = mkstemp(temporary.data());
    if (out < 0) {
        close(fd);
        return 0;
    }

    bool ok = true;
    unsigned long long stored = 0;
    auto store = [&](const char* data, size_t length) {
        // Bytes past the announced length are not part of the body: with a length of 100 and 90
        // stored, a block of 30 adds 10.
        if (hasLength && stored + length > contentLength)
            length = static_cast<size_t>(contentLength - stored);
        if (!WriteAll(out, data, length)) ok = false;
        stored += length;
    };
    // The read that found the end of the headers may already have brought the start of the body,
    // which must be stored first.
    store(received.data() + headerEnd + 4, received.size() - headerEnd - 4);
    // The request asks to keep the connection open, so the server need not close it after the
    // body; a known length has to end the loop.
    while (ok && (!hasLength || stored < contentLength)) {
        ssize_t n = receive(fd, block, sizeof block);
        if (n == 0 && !hasLength) break;  // the server closed: the body is complete
        if (n <= 0) {
            ok = false;  // cut short, or no data within the time-out
            break;
        }
        store(block, static_cast<size_t>(n));
    }
    // close() can still report a failed write, so its result counts before the file is moved.
    if (close(out) != 0) ok = false;
    close(fd);
    if (!ok || MoveLocalFile(temporary.c_str(), target) != 0) {
        unlink(temporary.c_str());
        return 0;
    }
    return 1;
}

void MakeRequestKey(char out[6], const uint8_t* record) {
    if (!out) return;
    // Emptied first, so that a null record leaves a valid empty text.
    out[0] = '\0';
    if (!record) return;
    uint8_t digest[20];
    Sha1Digest(record + REQUEST_RECORD_SIGNED_OFFSET, REQUEST_RECORD_SIGNED_LENGTH, digest);
    std::string hex = toHex(digest, 20);
    memcpy(out, hex.data() + kRequestKeyFirstDigit, kRequestKeyDigits);
    out[kRequestKeyDigits] = '\0';
}

// Hashes twice: first the signed bytes, the text and the decimal number, then the 40 digits of
// that digest followed by the five-digit key. The result is the first 16 digits of the second
// digest. A null text counts as empty.
void MakeRequestAuth(char out[17], const uint8_t* record, uint64_t number, const char* text) {
    if (!out) return;
    out[0] = '\0';
    if (!record) return;
    char key[6];
    MakeRequestKey(key, record);
    // Built with an explicit length because the record is binary and may contain zero bytes.
    std::string first(reinterpret_cast<const char*>(record + REQUEST_RECORD_SIGNED_OFFSET),
                      REQUEST_RECORD_SIGNED_LENGTH);
    first += text ? text : "";
    first += std::to_string(number);
    uint8_t digest[20];
    Sha1Digest(first.data(), first.size(), digest);
    std::string second = toHex(digest, 20) + key;
    Sha1Digest(second.data(), second.size(), digest);
    std::string hex = toHex(digest, 20);
    memcpy(out, hex.data() + kRequestAuthFirstDigit, kRequestAuthDigits);
    out[kRequestAuthDigits] = '\0';
}

int GetMacAddr(char out[13]) {
    if (!out) return 0;
    std::string name = GetEngineSettings()->macInterfaceName;
    if (if_nametoindex(name.c_str()) == 0) {
        WriteLog(1, "GetMacAddr Error: if_nametoindex error %d\n", errno);
        return 0;
    }
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        WriteLog(1, "GetMacAddr Error: sysctl, take 1 error %d\n", errno);
        return 0;
    }
    int found = 0;
    for (ifaddrs* p = list; p; p = p->ifa_next) {
        // An interface can appear once for each address family; the AF_PACKET entry is the one
        // that carries the hardware address.
        if (!p->ifa_addr || p->ifa_addr->sa_family != AF_PACKET || name != p->ifa_name) continue;
        auto* link = reinterpret_cast<sockaddr_ll*>(p->ifa_addr);
        if (link->sll_halen != 6) continue;
        const uint8_t* a = link->sll_addr;
        snprintf(out, 13, "%02X%02X%02X%02X%02X%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
        found = 1;
        break;
    }
    freeifaddrs(list);
    if (!found) WriteLog(1, "GetMacAddr Error: sysctl, take 2 error %d\n", errno);
    return found;
}

int GetFreeDiskSpace(std::string* outPath, uint64_t needed) {
    std::string media = EngineFolders::MediaPath();
    int64_t free = GetEngineSettings()->freeSpaceProbe(media);
    if (free < 0) {
        WriteLog(1, "%s(%d)-%s: statfs() failed", __FILE__, __LINE__, "GetFreeDiskSpace");
        return 0;
    }
    // Exactly the needed amount is not enough, and outPath is then left alone.
    if (static_cast<uint64_t>(free) <= needed) return 0;
    if (outPath) *outPath = media;
    return 1;
}

void ReplaceInvalidFileNameChars(char* name) {
    if (!name) return;
    for (char* p = name; *p; ++p) {
        if (strchr("?/\\|:*<>\"", *p)) *p = ' ';
    }
    // Dots are not replaced above, so this name needs its own test.
    if (strcmp(name, "..") == 0) name[0] = ' ';
}

void ReplaceInvalidFileNameChars(std::string& name) { ReplaceInvalidFileNameChars(name.data()); }

// With a counter of 0, "a.txt" becomes "a(1).txt" and the counter 1. The number is added to the
// name as given, so a caller that tries several numbers starts again from the plain name.
void AddNameNumber(std::string& name, int* counter) {
    if (!counter) return;
    ++*counter;
    std::string number = "(" + std::to_string(*counter) + ")";
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        name += number;
    } else {
        name.insert(dot, number);
    }
    if (name.size() > 511) name.resize(511);
}

char* VexoStrLower(char* text) {
    if (!text) return nullptr;
    for (char* p = text; *p; ++p) {
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
    }
    return text;
}

// The buffer must hold 32 bytes. An unknown style leaves it untouched.
void GetTimeString(char* buffer, int style) {
    if (!buffer || (style != 0 && style != 1)) return;
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    const char* format = style == 1 ? "%04d-%02d-%02d-%02d-%02d-%02d" : "%04d-%02d-%02d %02d:%02d:%02d ";
    snprintf(buffer, 32, format, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
             local.tm_min, local.tm_sec);
}

// Level 3 gives 60 down and 15 up. A level outside the listed ones leaves both at 0 and so removes
// the limits.
int SetSpeedLimitLevel(int level) {
    int down = 0;
    int up = 0;
    if (level == 0) {
        down = 2;
        up = 1;
    } else if (level >= 1 && level <= 9) {
        down = 20 * level;
        up = 5 * level;
    } else if (level == -2) {
        down = 40;
        up = 10;
    } else if (level == -1) {
        down = 145;
        up = 255;
    }
    return SetPacingValuesAndMark(down, up);
}

int SetPacingValuesAndMark(int download, int upload) {
    // exchange() sets the new value and returns the old one in one step, so the comparison uses
    // the value that was really replaced. From 40 to 60 counts as raised; from 0 to 60 does not.
    int previous = g_downloadPacing.exchange(download);
    g_uploadPacing.store(upload);
    // A pacing value of 0 means no limit, so it is the highest of all.
    bool raised = download == 0 || (previous != 0 && download > previous);
    g_speedLimitRaised.store(raised);
    return raised ? 1 : 0;
}

int GetDownloadPacing() { return g_downloadPacing.load(); }
int GetUploadPacing() { return g_uploadPacing.load(); }

// Leaves the raised flag as it is, unlike SetPacingValuesAndMark.
void SetPacingValues(int download, int upload) {
    g_downloadPacing.store(download);
    g_uploadPacing.store(upload);
}

// Reads and clears in one step, so one raise is reported to one taker only; SpeedLimitRaised looks
// without clearing.
bool TakeSpeedLimitRaised() { return g_speedLimitRaised.exchange(false); }
bool SpeedLimitRaised() { return g_speedLimitRaised.load(); }

uint32_t MakeEngineVersion(const char* buildDate) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char month[8] = {0};
    int day = 0;
    int year = 0;
    // "%d" skips leading blanks, which matters because __DATE__ pads a one-digit day with one:
    // "Mar  3 2013" gives 21130303. A text that does not fit gives the bare base number.
    if (!buildDate || sscanf(buildDate, "%7s %d %d", month, &day, &year) != 3) return 21000000;
    int monthNumber = 0;
    for (int i = 0; i < 12; ++i) {
        if (strcmp(month, kMonths[i]) == 0) monthNumber = i + 1;
    }
    return 21000000u + static_cast<uint32_t>((year % 100) * 10000 + monthNumber * 100 + day);
}

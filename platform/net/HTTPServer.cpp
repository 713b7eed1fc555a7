#include "platform/net/HTTPServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <thread>

#include "platform/base/AsciiText.h"
#include "platform/base/Log.h"
#include "platform/base/MarkupEscape.h"
#include "platform/base/PercentEscape.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HTTPConnectionWatch.h"
#include "platform/net/NetService.h"
#include "platform/net/NetworkInterfaces.h"

namespace platform {
namespace {

const log::Logger& logger() {
    static const log::Logger instance("http");
    return instance;
}

std::string contentTypeFor(const std::string& path) {
    static const std::map<std::string, std::string> types = {
        {"html", "text/html; charset=utf-8"},
        {"htm", "text/html; charset=utf-8"},
        {"txt", "text/plain; charset=utf-8"},
        {"css", "text/css"},
        {"js", "application/javascript"},
        {"json", "application/json"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"m3u8", "application/vnd.apple.mpegurl"},
        {"mp4", "video/mp4"},
        {"m4v", "video/x-m4v"},
        {"ts", "video/mp2t"},
        {"mp3", "audio/mpeg"},
        {"mov", "video/quicktime"},
    };
    auto dot = path.rfind('.');
    auto slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "application/octet-stream";
    auto it = types.find(asciiLower(path.substr(dot + 1)));
    return it == types.end() ? "application/octet-stream" : it->second;
}

// A client-supplied file name reduced to its last component; "" when nothing usable is left.
std::string safeFileName(const std::string& name) {
    auto cut = name.find_last_of("/\\");
    std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
    if (base == "." || base == ".." || base.find('\0') != std::string::npos) return {};
    return base;
}

bool parseNumber(const std::string& text, std::uint64_t& value) {
    if (text.empty() || text.size() > 19) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

}  // namespace

std::string HTTPRequest::header(const std::string& lowerCaseName) const {
    auto it = headers.find(lowerCaseName);
    return it == headers.end() ? std::string() : it->second;
}

HTTPResponse HTTPResponse::text(int status, std::string body, std::string contentType) {
    HTTPResponse response;
    response.status = status;
    response.body = std::move(body);
    response.headers["Content-Type"] = std::move(contentType);
    return response;
}

HTTPResponse HTTPResponse::file(std::string path) {
    HTTPResponse response;
    response.filePath = std::move(path);
    return response;
}

HTTPByteRange HTTPByteRange::parse(const std::string& header, std::uint64_t size) {
    HTTPByteRange whole;
    whole.last = size ? size - 1 : 0;
    std::string spec = header;
    spec.erase(std::remove_if(spec.begin(), spec.end(), [](unsigned char c) { return std::isspace(c); }),
               spec.end());
    if (asciiLower(spec.substr(0, 6)) != "bytes=") return whole;
    spec = spec.substr(6);
    if (spec.find(',') != std::string::npos) return whole;
    auto dash = spec.find('-');
    if (dash == std::string::npos) return whole;
    std::string a = spec.substr(0, dash), b = spec.substr(dash + 1);
    HTTPByteRange range;
    range.kind = Kind::Partial;
    std::uint64_t first = 0, last = 0;
    if (a.empty()) {
        // Suffix: the last S bytes.
        if (!parseNumber(b, last)) return whole;
        if (last == 0 || size == 0) return HTTPByteRange{Kind::Unsatisfiable, 0, 0};
        range.first = last >= size ? 0 : size - last;
        range.last = size - 1;
        return range;
    }
    if (!parseNumber(a, first)) return whole;
    if (b.empty()) {
        last = size ? size - 1 : 0;
    } else {
        if (!parseNumber(b, last)) return whole;
        if (last < first) return whole;
        if (size && last >= size) last = size - 1;
    }
    if (first >= size) return HTTPByteRange{Kind::Unsatisfiable, 0, 0};
    range.first = first;
    range.last = last;
    return range;
}

std::string HTTPConnection::method() const {
    std::lock_guard l(_mutex);
    return _method;
}
std::string HTTPConnection::path() const {
    std::lock_guard l(_mutex);
    return _path;
}
std::string HTTPConnection::remoteAddress() const {
    std::lock_guard l(_mutex);
    return _remote;
}
Value HTTPConnection::parameters() const {
    std::lock_guard l(_mutex);
    return _parameters;
}
std::uint64_t HTTPConnection::bodyLength() const {
    std::lock_guard l(_mutex);
    return _bodyLength;
}
std::uint64_t HTTPConnection::bodyBytesRead() const {
    std::lock_guard l(_mutex);
    return _bodyRead;
}

// Everything the server threads share; held by shared_ptr so work posted to the main thread can outlive a
// stopped server safely.
struct HTTPServerImpl {
    HTTPServer* owner = nullptr;
    MHD_Daemon* daemon = nullptr;
    std::uint16_t boundPort = 0;
    std::uint64_t serviceId = 0;
    std::atomic<bool> stopping{false};

    // Connections are accepted here and handed to the pool, so that running out of descriptors or
    // reaching the connection limit pauses accepting instead of leaving the listener readable.
    int listenFd = -1;
    int wakeFd = -1;
    int spareFd = -1;  // freed to accept and close one connection when descriptors run out
    std::size_t maximumTargetBytes = 0;
    std::size_t connectionMemory = 0;  // the block each connection's head, records and reply head share
    unsigned idleTimeoutSeconds = 0;
    // Counts the connections per address and closes those that hang up or miss the deadline of their head.
    std::unique_ptr<HTTPConnectionWatch> watch;
    static void connectionEvent(void* cls, MHD_Connection*, void**, MHD_ConnectionNotificationCode code);
    std::thread acceptor;
    void acceptLoop();
    enum class Accepted { QueueEmpty, Stopped, OutOfDescriptors };
    Accepted acceptPending(bool crowded);
    bool makeRoom(HTTPConnectionWatch::Clock::time_point now);
    void turnAway(int fd);
    void handOver(int fd, const sockaddr_storage& address, socklen_t length);
    void closeSockets();
    // Each head is looked at before the pool reads it: the pool closes a head that leaves no room for its
    // cookies without a word, so the server answers such a head 431 itself. A new connection waits here,
    // read by no one, until its head is in, it hangs up, or too much came for a head; a kept-alive one is
    // held (suspended) by the pool from the end of a reply until its next head is in likewise.
    struct AwaitingHead {
        HTTPConnectionWatch::Handover handover;
        MHD_Connection* kept = nullptr;                // the pool's connection, held; none for a new one
        HTTPConnectionWatch::Clock::time_point since;  // when it last received bytes, or began to wait
        std::size_t seen = 0;                          // the bytes of its head seen so far
    };
    int headPoll = -1;  // edge-triggered: a socket is looked at again when more bytes arrive
    std::map<int, AwaitingHead> awaitingHeads;
    std::vector<char> peekBuffer;
    void awaitHead(const HTTPConnectionWatch::Handover& handover, MHD_Connection* kept = nullptr);
    void lookAtHeads();
    void lookAtHead(int fd, bool hungUp);
    int expireIdleHeads(HTTPConnectionWatch::Clock::time_point now);
    void release(const AwaitingHead& awaiting);
    // Kept-alive connections the serving threads held, for the accepting thread to watch; and, for each
    // connection, how many of its bytes the pool had read when its current request began (known only while
    // the pool holds none of a next request).
    std::mutex keptMutex;
    std::vector<std::pair<int, MHD_Connection*>> heldKept;
    std::map<int, std::uint64_t> requestStart;
    void takeHeldKept();
    void releaseAll();

    mutable std::mutex mutex;
    std::string documentRoot;
    std::map<std::pair<std::string, std::string>, HTTPServer::Handler> routes;
    std::weak_ptr<HTTPServerFileResourceDelegate> delegate;
    std::vector<std::shared_ptr<HTTPConnection>> connections;
    std::uint64_t nextConnection = 1;

    struct State {
        std::shared_ptr<HTTPConnection> connection;
        HTTPRequest request;
        MHD_PostProcessor* post = nullptr;
        int uploadFd = -1;
        std::string uploadKey, uploadName;
        bool tooLarge = false;
        bool failed = false;
        bool handedOver = false;
        std::string uploadDirectory;
        bool badForm = false;
        // The form field arriving in pieces, kept whole until the next field begins or the body ends.
        std::string fieldKey, fieldValue;
        bool fieldOpen = false;
        // What the head left of the connection's memory for the reply's head.
        std::size_t room = 0;
        // The head's bytes, and whether the client asked for the connection to end with this request.
        std::size_t headBytes = 0;
        bool lastRequest = false;
    };

    // Runs `work` on the main thread and waits for its answer; gives `fallback` when the server is stopping
    // (the main thread may be inside stop(), waiting for this thread).
    template <class T>
    T onMain(std::function<T()> work, T fallback) {
        if (RunLoop::isMainThread()) return work();
        struct Slot {
            std::mutex m;
            std::condition_variable cv;
            bool done = false;
            T value;
        };
        auto slot = std::make_shared<Slot>();
        RunLoop::main().post([slot, work] {
            T value = work();
            std::lock_guard l(slot->m);
            slot->value = std::move(value);
            slot->done = true;
            slot->cv.notify_all();
        });
        std::unique_lock l(slot->m);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!slot->done) {
            if (stopping || std::chrono::steady_clock::now() > deadline) return fallback;
            slot->cv.wait_for(l, std::chrono::milliseconds(10));
        }
        return slot->value;
    }

    static MHD_Result access(void* cls, MHD_Connection* c, const char* url, const char* method, const char*,
                             const char* data, size_t* size, void** context);
    static void* rawUri(void* cls, const char* uri, MHD_Connection*);
    static void completed(void* cls, MHD_Connection*, void** context, MHD_RequestTerminationCode code);
    static MHD_Result postIterator(void* cls, MHD_ValueKind, const char* key, const char* filename,
                                   const char*, const char*, const char* data, uint64_t, size_t size);

    MHD_Result finish(MHD_Connection* c, State& state);
    MHD_Result reply(MHD_Connection* c, MHD_Result queued);
    HTTPResponse dispatch(State& state);
    HTTPResponse serveFile(const std::string& path, const HTTPRequest& request);
    HTTPResponse serveFromRoot(const HTTPRequest& request);
    std::optional<HTTPResponse> uploadSite(State& state);
    void closeUpload(State& state);
    static void commitField(State& state);
    bool holdForNextHead(MHD_Connection* c, int fd, const State& state);
};

namespace {

int socketOf(MHD_Connection* c) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
    return info ? info->connect_fd : -1;
}

// Answers on a socket the pool has not read a request from (or is still reading one from), and ends the
// conversation: what the client sent is read away first, so that the close does not reset the connection
// and lose the answer.
void answerAndShutDown(int fd, int status, const char* reason) {
    const std::string body = std::string(reason) + "\n";
    std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                       "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n";
    if (status == 503) text += "Retry-After: 1\r\n";
    text += "Connection: close\r\n\r\n" + body;
    (void)::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_WR);
    char sink[4096];
    for (int i = 0; i < 16 && ::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
    }
    ::shutdown(fd, SHUT_RD);
}

MHD_Result queueText(MHD_Connection* c, unsigned status, const char* text) {
    MHD_Response* response =
        MHD_create_response_from_buffer(std::strlen(text), const_cast<char*>(text), MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(response, "Content-Type", "text/plain; charset=utf-8");
    MHD_add_response_header(response, "Connection", "close");
    MHD_Result result = MHD_queue_response(c, status, response);
    MHD_destroy_response(response);
    return result;
}

// The library keeps a request's head, a record for each header line, query field and cookie, and the head of
// its reply in the connection's block of memory. When the reply's head does not fit beside the request's, it
// closes the connection without a word; so the server measures that room itself and answers 431 where it
// would run short.
constexpr std::size_t kRecordBytes = 64;  // one record, as the block aligns it
// What the library writes into a reply's head beside the server's own lines: the status line, the date, the
// length and the connection's fate.
constexpr std::size_t kLibraryReplyHeadBytes = 256;
// The bytes of a next request the block may already hold beside the head (they arrive with it).
constexpr std::size_t kUnreadBytes = 512;
// The least room a head must leave: the server's own replies (at most a few short lines) and the unread
// bytes.
constexpr std::size_t kLeastRoom = 1024;

// Adds the bytes of the header line "name: value" to the count at `sum`.
MHD_Result addLineBytes(void* sum, MHD_ValueKind, const char* name, const char* value) {
    *static_cast<std::size_t*>(sum) += std::strlen(name ? name : "") + std::strlen(value ? value : "") + 4;
    return MHD_YES;
}

// The block's bytes a complete request head takes (the library knows the head's size once it is read).
std::size_t headMemory(MHD_Connection* c) {
    const auto* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
    std::size_t bytes = info ? info->header_size : 0;
    const auto kinds = static_cast<MHD_ValueKind>(MHD_HEADER_KIND | MHD_COOKIE_KIND | MHD_GET_ARGUMENT_KIND);
    bytes += kRecordBytes *
             static_cast<std::size_t>(std::max(0, MHD_get_connection_values(c, kinds, nullptr, nullptr)));
    // The cookies are taken apart in a copy of their line.
    if (const char* cookies = MHD_lookup_connection_value(c, MHD_HEADER_KIND, "Cookie"))
        bytes += std::strlen(cookies) + kRecordBytes;
    return bytes;
}

// The block's bytes a whole head (up to its blank line) will take once the pool has read it, counted as
// headMemory() counts them, from its text; `cookies` tells whether it has a cookie line.
std::size_t headTextMemory(std::string_view head, bool& cookies) {
    cookies = false;
    std::size_t records = 0, cookieBytes = 0;
    bool requestLine = true;
    for (std::size_t at = 0; at < head.size();) {
        std::size_t end = head.find("\r\n", at);
        if (end == std::string_view::npos) end = head.size();
        const std::string_view line = head.substr(at, end - at);
        at = end + 2;
        if (line.empty()) continue;
        if (requestLine) {
            requestLine = false;
            const auto query = line.find('?');
            const auto version = line.rfind(' ');
            if (query != std::string_view::npos && version != std::string_view::npos && query < version)
                records +=
                    1 + static_cast<std::size_t>(std::count(line.begin() + static_cast<long>(query),
                                                            line.begin() + static_cast<long>(version), '&'));
            continue;
        }
        ++records;
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || asciiLower(std::string(line.substr(0, colon))) != "cookie")
            continue;
        // The cookie line is copied whole, and each cookie in it takes a record.
        cookies = true;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        cookieBytes += value.size() + kRecordBytes;
        records += 1 + static_cast<std::size_t>(std::count_if(
                           value.begin(), value.end(), [](char ch) { return ch == ';' || ch == ','; }));
    }
    return head.size() + kRecordBytes * records + cookieBytes;
}

// The block's bytes the head of `response` takes.
std::size_t replyHeadMemory(MHD_Response* response) {
    std::size_t bytes = kLibraryReplyHeadBytes;
    MHD_get_response_headers(response, &addLineBytes, &bytes);
    return bytes;
}

// Answers 431 on the connection's socket; the library then closes the connection.
MHD_Result answerHeadTooLarge(MHD_Connection* c) {
    const int fd = socketOf(c);
    if (fd >= 0) answerAndShutDown(fd, 431, "Request Header Fields Too Large");
    return MHD_NO;
}

}  // namespace

void HTTPServerImpl::commitField(State& state) {
    if (!state.fieldOpen) return;
    state.fieldOpen = false;
    Value value(std::move(state.fieldValue));
    state.fieldValue.clear();
    state.request.parameters.set(state.fieldKey, value);
    std::lock_guard l(state.connection->_mutex);
    state.connection->_parameters.set(state.fieldKey, std::move(value));
}

MHD_Result HTTPServerImpl::postIterator(void* cls, MHD_ValueKind, const char* key, const char* filename,
                                        const char*, const char*, const char* data, uint64_t offset,
                                        size_t size) {
    auto& state = *static_cast<State*>(cls);
    std::string k = key ? key : "";
    if (filename) {
        commitField(state);
        std::string name = safeFileName(filename);
        if (state.uploadFd < 0 || k != state.uploadKey || name != state.uploadName) {
            // A new file part begins.
            if (state.uploadFd >= 0) {
                ::close(state.uploadFd);
                state.uploadFd = -1;
            }
            const std::string& dir = state.uploadDirectory;
            std::string pattern = dir + "/upload-XXXXXX";
            std::vector<char> buffer(pattern.begin(), pattern.end());
            buffer.push_back('\0');
            state.uploadFd = mkstemp(buffer.data());
            if (state.uploadFd < 0) {
                logger().error("cannot create upload file in {}: {}", dir, std::strerror(errno));
                state.failed = true;
                return MHD_NO;
            }
            state.uploadKey = k;
            state.uploadName = name;
            state.request.files.push_back(HTTPUploadedFile{k, name, buffer.data(), 0});
            state.request.parameters.set(k, Value(name));
            std::lock_guard l(state.connection->_mutex);
            state.connection->_parameters.set(k, Value(name));
        }
        std::size_t written = 0;
        while (written < size) {
            ssize_t n = ::write(state.uploadFd, data + written, size - written);
            if (n < 0) {
                if (errno == EINTR) continue;
                logger().error("upload write failed: {}", std::strerror(errno));
                state.failed = true;
                return MHD_NO;
            }
            written += static_cast<std::size_t>(n);
        }
        state.request.files.back().size += size;
        return MHD_YES;
    }
    // A plain form field, possibly in several pieces: they are gathered in one string and stored once it
    // is whole. A field named again starts afresh (the last value counts, as in a query).
    if (!state.fieldOpen || offset == 0 || k != state.fieldKey) {
        commitField(state);
        state.fieldKey = k;
        state.fieldValue.clear();
        state.fieldOpen = true;
    }
    if (state.fieldValue.size() + size > (1u << 20)) {
        state.tooLarge = true;
        return MHD_NO;
    }
    state.fieldValue.append(data, size);
    return MHD_YES;
}

void HTTPServerImpl::closeUpload(State& state) {
    if (state.uploadFd >= 0) {
        ::close(state.uploadFd);
        state.uploadFd = -1;
    }
}

// Whether a request target is refused 414: it is longer than `limit`, or has more query fields than one for
// every eight bytes it may have (each field, even an empty one, costs a record of the connection's memory).
bool isTargetTooLong(std::string_view target, std::size_t limit) {
    const auto query = target.find('?');
    const std::size_t fields = query == std::string_view::npos
                                   ? 0
                                   : 1 + static_cast<std::size_t>(std::count(
                                             target.begin() + static_cast<long>(query), target.end(), '&'));
    return target.size() > limit || fields > limit / 8;
}

// Marks a request whose raw path holds an escaped NUL ("%00"): the decoded path would be cut there.
char nulInPath;
// Marks a request already answered 414 and shut down.
char targetTooLong;

void* HTTPServerImpl::rawUri(void* cls, const char* uri, MHD_Connection* c) {
    if (!uri) return nullptr;
    // Seen as soon as the request line is read, before the query is taken apart: each field, even an empty
    // one, costs a record of the connection's memory there. A target is taken with at most one field for
    // every eight bytes it may have: with the default length, 256 fields take half of the memory. The head
    // lines beside them take the rest; a head that then leaves too little room for a reply is answered 431
    // once it is complete (access).
    const std::size_t limit = static_cast<HTTPServerImpl*>(cls)->maximumTargetBytes;
    const char* end = std::strchr(uri, '?');
    if (isTargetTooLong(uri, limit)) {
        const int fd = socketOf(c);
        if (fd >= 0) answerAndShutDown(fd, 414, "URI Too Long");
        return &targetTooLong;
    }
    const std::string path(uri, end ? static_cast<std::size_t>(end - uri) : std::strlen(uri));
    return path.find("%00") != std::string::npos ? &nulInPath : nullptr;
}

MHD_Result HTTPServerImpl::access(void* cls, MHD_Connection* c, const char* url, const char* method,
                                  const char* version, const char* data, size_t* size, void** context) {
    auto* self = static_cast<HTTPServerImpl*>(cls);
    if (*context == &targetTooLong) {
        *context = nullptr;
        return MHD_NO;
    }
    if (*context == &nulInPath || !*context) {
        // The head is complete: one that leaves too little room for any reply is answered here, on the
        // socket.
        const std::size_t used = headMemory(c);
        if (used + kLeastRoom > self->connectionMemory) {
            *context = nullptr;
            return answerHeadTooLarge(c);
        }
        if (!*context) {
            auto* state = new State();
            state->room = self->connectionMemory - used;
            const auto* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
            state->headBytes = info ? info->header_size : 0;
            const char* fate = MHD_lookup_connection_value(c, MHD_HEADER_KIND, "Connection");
            const std::string asked = asciiLower(fate ? fate : "");
            state->lastRequest = asked.find("close") != std::string::npos ||
                                 (version && std::strcmp(version, "HTTP/1.1") != 0 &&
                                  asked.find("keep-alive") == std::string::npos);
            *context = state;
        }
    }
    if (*context == &nulInPath) {
        // Refused whole rather than served under a shortened name; the body, if any, is not read.
        *context = nullptr;
        self->watch->requestReceived(socketOf(c));
        return self->reply(c, queueText(c, 400, "Bad Request\n"));
    }
    auto* state = static_cast<State*>(*context);
    if (!state->connection) {
        self->watch->headArrived(socketOf(c), HTTPConnectionWatch::Clock::now());
        auto& request = state->request;
        request.method = method ? method : "";
        request.path = url ? url : "/";
        MHD_get_connection_values(
            c, MHD_HEADER_KIND,
            [](void* r, MHD_ValueKind, const char* k, const char* v) -> MHD_Result {
                static_cast<HTTPRequest*>(r)->headers[asciiLower(k ? k : "")] = v ? v : "";
                return MHD_YES;
            },
            &request);
        MHD_get_connection_values(
            c, MHD_GET_ARGUMENT_KIND,
            [](void* r, MHD_ValueKind, const char* k, const char* v) -> MHD_Result {
                static_cast<HTTPRequest*>(r)->parameters.set(k ? k : "", Value(v ? v : ""));
                return MHD_YES;
            },
            &request);
        if (auto* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS)) {
            char text[INET6_ADDRSTRLEN] = {};
            const sockaddr* sa = info->client_addr;
            if (sa && sa->sa_family == AF_INET)
                inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, text, sizeof text);
            request.remoteAddress = text;
        }
        auto connection = std::make_shared<HTTPConnection>();
        connection->_method = request.method;
        connection->_path = request.path;
        connection->_remote = request.remoteAddress;
        connection->_parameters = request.parameters;
        std::uint64_t length = 0;
        if (parseNumber(request.header("content-length"), length)) connection->_bodyLength = length;
        state->connection = connection;
        {
            std::lock_guard l(self->mutex);
            connection->_id = self->nextConnection++;
            self->connections.push_back(connection);
        }
        std::string type = asciiLower(request.header("content-type"));
        const bool form = type.rfind("multipart/form-data", 0) == 0 ||
                          type.rfind("application/x-www-form-urlencoded", 0) == 0;
        if (!form && connection->_bodyLength > self->owner->_maxBody) {
            // A body declared too large to keep is refused before it is read.
            state->tooLarge = true;
            self->watch->requestReceived(socketOf(c));
            return self->reply(c, queueText(c, 413, "Request Entity Too Large\n"));
        }
        if (form) {
            state->post = MHD_create_post_processor(c, 64 * 1024, &HTTPServerImpl::postIterator, state);
            if (!state->post) state->badForm = true;  // e.g. a multipart type without a usable boundary
        }
        state->uploadDirectory = self->owner->_uploadDirectory.empty() ? FileManager::temporaryDirectory()
                                                                       : self->owner->_uploadDirectory;
        return MHD_YES;
    }
    if (*size > 0) {
        {
            std::lock_guard l(state->connection->_mutex);
            state->connection->_bodyRead += *size;
        }
        if (!state->failed && !state->tooLarge && !state->badForm) {
            if (state->post) {
                if (MHD_post_process(state->post, data, *size) != MHD_YES && !state->tooLarge)
                    state->failed = true;
            } else if (state->request.body.size() + *size > self->owner->_maxBody) {
                state->tooLarge = true;
            } else {
                state->request.body.append(data, *size);
            }
        }
        *size = 0;
        if (self->owner->_progressHandler) self->owner->_progressHandler(*state->connection);
        return MHD_YES;
    }
    self->watch->requestReceived(socketOf(c));
    return self->reply(c, self->finish(c, *state));
}

// The reply to a received request is queued: from here it must be read at the least pace. The pool's idle
// time-out is off meanwhile: it sees only its own writes, and while the socket's queue holds more than the
// reader takes in that time it writes nothing, though the reader keeps reading. The watch times the reader's
// pauses by what it acknowledged instead.
MHD_Result HTTPServerImpl::reply(MHD_Connection* c, MHD_Result queued) {
    MHD_set_connection_option(c, MHD_CONNECTION_OPTION_TIMEOUT, 0u);
    watch->replyStarted(socketOf(c), HTTPConnectionWatch::Clock::now());
    return queued;
}

MHD_Result HTTPServerImpl::finish(MHD_Connection* c, State& state) {
    // Destroying the post processor delivers the bytes it still holds, so it goes before the file closes.
    if (state.post) {
        if (MHD_destroy_post_processor(state.post) != MHD_YES && !state.tooLarge) state.failed = true;
        state.post = nullptr;
    }
    commitField(state);
    closeUpload(state);
    HTTPResponse reply;
    if (state.badForm) {
        reply = HTTPResponse::text(400, "Bad Request\n");
    } else if (state.tooLarge) {
        reply = HTTPResponse::text(413, "Request Entity Too Large\n");
    } else if (state.failed) {
        reply = HTTPResponse::text(500, "Upload failed\n");
    } else {
        reply = dispatch(state);
    }
    MHD_Response* response = nullptr;
    if (!reply.filePath.empty()) {
        int fd = ::open(reply.filePath.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
            // Out of descriptors is no proof the file is missing: the client may try again shortly.
            reply = HTTPResponse::text(503, "Service Unavailable\n");
            reply.headers["Retry-After"] = "1";
        } else if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (fd >= 0) ::close(fd);
            reply = HTTPResponse::text(404, "Not Found\n");
        } else {
            auto size = static_cast<std::uint64_t>(st.st_size);
            HTTPByteRange range = HTTPByteRange::parse(state.request.header("range"), size);
            reply.headers.emplace("Content-Type", contentTypeFor(reply.filePath));
            reply.headers["Accept-Ranges"] = "bytes";
            if (range.kind == HTTPByteRange::Kind::Unsatisfiable) {
                ::close(fd);
                reply.status = 416;
                reply.headers["Content-Range"] = "bytes */" + std::to_string(size);
                response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
            } else if (range.kind == HTTPByteRange::Kind::Partial) {
                reply.status = 206;
                reply.headers["Content-Range"] = "bytes " + std::to_string(range.first) + "-" +
                                                 std::to_string(range.last) + "/" + std::to_string(size);
                response =
                    MHD_create_response_from_fd_at_offset64(range.last - range.first + 1, fd, range.first);
            } else {
                response = MHD_create_response_from_fd_at_offset64(size, fd, 0);
            }
        }
    }
    if (!response)
        response =
            MHD_create_response_from_buffer(reply.body.size(), reply.body.data(), MHD_RESPMEM_MUST_COPY);
    for (auto& [name, value] : reply.headers) MHD_add_response_header(response, name.c_str(), value.c_str());
    if (replyHeadMemory(response) + kUnreadBytes > state.room) {
        // Its head would not fit beside the request's: the library would close the connection unanswered.
        MHD_destroy_response(response);
        return answerHeadTooLarge(c);
    }
    MHD_Result result = MHD_queue_response(c, static_cast<unsigned>(reply.status), response);
    MHD_destroy_response(response);
    return result;
}

void HTTPServerImpl::connectionEvent(void* cls, MHD_Connection* c, void**, MHD_ConnectionNotificationCode code) {
    // Told before the pool closes the descriptor, so the number is free in the watch before it is reused.
    if (code != MHD_CONNECTION_NOTIFY_CLOSED) return;
    auto* self = static_cast<HTTPServerImpl*>(cls);
    const int fd = socketOf(c);
    self->watch->forget(fd);
    std::lock_guard l(self->keptMutex);
    self->requestStart.erase(fd);
}

void HTTPServerImpl::acceptLoop() {
    using Clock = HTTPConnectionWatch::Clock;
    bool exhausted = false;
    bool exhaustionLogged = false;
    // Since when newcomers have waited to be accepted while the waiting room was full, and how many parked
    // connections were served since. Once the room has been served through, the queue moves and newcomers
    // wait their turn; if it has not been within the door's while, and no request of a burst is on its way,
    // the server is crowded: each newcomer is taken and the longest-waiting parked connection gives way to
    // it, until no newcomer waits.
    bool knocked = false;
    Clock::time_point knockedAt;
    std::size_t servedSinceKnock = 0;
    const auto knock = [&](Clock::time_point at) {
        if (knocked) return;
        knocked = true;
        knockedAt = at;
        servedSinceKnock = 0;
    };
    while (!stopping) {
        const auto now = Clock::now();
        int wait = watch->process(now);
        if (const int due = expireIdleHeads(now); due >= 0) wait = wait < 0 ? due : std::min(wait, due);
        const auto ready = watch->unpark(now);
        for (const auto& handover : ready) awaitHead(handover);
        watch->yieldIdle(now);
        const bool full = !makeRoom(now);
        servedSinceKnock += ready.size();
        if (servedSinceKnock >= watch->limits().parked) knocked = false;
        const bool crowded =
            knocked && now - knockedAt >= watch->limits().doorWait && !watch->awaitsFirstHeads(now);
        // Out of descriptors, with the room full or connections parked: look again shortly, as a slot that
        // frees does not wake this thread.
        if (exhausted || full || watch->parkedCount() > 0) wait = wait < 0 ? 50 : std::min(wait, 50);
        if (knocked && !crowded) {
            // Look again when the door's while is out; past it, while a burst's heads are still on their
            // way, every 50 ms: no event wakes this thread when they arrive, and the listener is not watched.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                knockedAt + watch->limits().doorWait - now);
            const int due = left.count() >= 0 ? static_cast<int>(left.count()) + 1 : 50;
            wait = wait < 0 ? due : std::min(wait, due);
        }
        // With the room full, the listener is watched for the first newcomer only; then it waits out its
        // while.
        const bool listening = !exhausted && (!full || !knocked || crowded);
        pollfd entries[4] = {{wakeFd, POLLIN, 0},
                             {watch->descriptor(), POLLIN, 0},
                             {headPoll, POLLIN, 0},
                             {listenFd, POLLIN, 0}};
        if (::poll(entries, listening ? 4 : 3, wait) < 0 && errno != EINTR) break;
        if (stopping) break;
        if (entries[0].revents & POLLIN) takeHeldKept();
        if (entries[2].revents & POLLIN) lookAtHeads();
        if (listening && !(entries[3].revents & POLLIN)) {
            knocked = false;  // no newcomer waits
            continue;
        }
        if (full && !crowded) {
            if (listening) knock(now);
            continue;
        }
        const Accepted accepted = acceptPending(crowded);
        exhausted = accepted == Accepted::OutOfDescriptors;
        if (accepted == Accepted::QueueEmpty) knocked = false;
        if (accepted == Accepted::Stopped) knock(now);
        if (exhausted && !exhaustionLogged) logger().warn("out of descriptors: connections wait until one frees");
        exhaustionLogged = exhausted;
    }
}

// Answers the parked connections that must give way (an address past its share of the full waiting room, or
// a connection of an address served nothing that has waited its while) with 503; false when every place is
// still taken.
bool HTTPServerImpl::makeRoom(HTTPConnectionWatch::Clock::time_point now) {
    for (int fd = watch->evictParked(now); fd >= 0; fd = watch->evictParked(now)) turnAway(fd);
    return !watch->isFull();
}

void HTTPServerImpl::turnAway(int fd) {
    // Told, not dropped: the client knows to come again rather than seeing a broken connection.
    answerAndShutDown(fd, 503, "Service Unavailable");
    ::close(fd);
}

void HTTPServerImpl::awaitHead(const HTTPConnectionWatch::Handover& handover, MHD_Connection* kept) {
    AwaitingHead awaiting;
    awaiting.handover = handover;
    awaiting.kept = kept;
    awaiting.since = HTTPConnectionWatch::Clock::now();
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
    event.data.fd = handover.fd;
    if (::epoll_ctl(headPoll, EPOLL_CTL_ADD, handover.fd, &event) != 0) {
        release(awaiting);
        return;
    }
    awaitingHeads[handover.fd] = awaiting;  // bytes already queued are reported at once
}

// Closes the connections that have waited the idle time-out without a byte, as the pool does with its own;
// gives the milliseconds until the next is due (-1 when none is).
int HTTPServerImpl::expireIdleHeads(HTTPConnectionWatch::Clock::time_point now) {
    if (idleTimeoutSeconds == 0) return -1;
    const auto idle = std::chrono::seconds(idleTimeoutSeconds);
    auto next = HTTPConnectionWatch::Clock::time_point::max();
    for (auto it = awaitingHeads.begin(); it != awaitingHeads.end();) {
        if (now - it->second.since < idle) {
            next = std::min(next, it->second.since + idle);
            ++it;
            continue;
        }
        const int fd = it->first;
        ::epoll_ctl(headPoll, EPOLL_CTL_DEL, fd, nullptr);
        if (MHD_Connection* kept = it->second.kept) {
            ::shutdown(fd, SHUT_RDWR);
            MHD_resume_connection(kept);  // the pool reads the end of stream and lets it go
        } else {
            watch->forget(fd);
            ::close(fd);
        }
        it = awaitingHeads.erase(it);
    }
    if (next == HTTPConnectionWatch::Clock::time_point::max()) return -1;
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count()) + 1;
}

void HTTPServerImpl::takeHeldKept() {
    std::uint64_t count = 0;
    if (::read(wakeFd, &count, sizeof count) < 0 && errno != EAGAIN)
        logger().warn("cannot read the wake count");
    std::vector<std::pair<int, MHD_Connection*>> held;
    {
        std::lock_guard l(keptMutex);
        held.swap(heldKept);
    }
    for (const auto& [fd, c] : held) awaitHead(HTTPConnectionWatch::Handover{fd, {}, 0}, c);
}

void HTTPServerImpl::lookAtHeads() {
    epoll_event events[64];
    int ready = 0;
    do {
        ready = ::epoll_wait(headPoll, events, 64, 0);
        for (int i = 0; i < ready; ++i)
            lookAtHead(events[i].data.fd, (events[i].events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0);
    } while (ready == 64);
}

void HTTPServerImpl::lookAtHead(int fd, bool hungUp) {
    auto it = awaitingHeads.find(fd);
    if (it == awaitingHeads.end()) return;
    // A head longer than the block is the pool's to refuse; so is whatever is not a whole head when the
    // client hangs up or the watch ends its time.
    const std::size_t bound = connectionMemory;
    peekBuffer.resize(bound);
    const ssize_t n = ::recv(fd, peekBuffer.data(), bound, MSG_PEEK | MSG_DONTWAIT);
    const bool wouldBlock = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
    const std::string_view peeked(peekBuffer.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
    const auto blank = peeked.find("\r\n\r\n");
    if (blank == std::string_view::npos && !hungUp && peeked.size() < bound && (n > 0 || wouldBlock)) {
        if (peeked.size() > it->second.seen) {
            it->second.seen = peeked.size();
            it->second.since = HTTPConnectionWatch::Clock::now();
        }
        return;  // more of the head is on its way
    }
    const AwaitingHead awaiting = it->second;
    awaitingHeads.erase(it);
    ::epoll_ctl(headPoll, EPOLL_CTL_DEL, fd, nullptr);
    if (blank != std::string_view::npos) {
        const std::string_view head = peeked.substr(0, blank + 4);
        const auto lineEnd = head.find("\r\n");
        const std::string_view requestLine = head.substr(0, lineEnd);
        const auto targetStart = requestLine.find(' ');
        const auto targetEnd = requestLine.rfind(' ');
        const bool targetRefused =
            targetStart != std::string_view::npos && targetEnd > targetStart &&
            isTargetTooLong(requestLine.substr(targetStart + 1, targetEnd - targetStart - 1),
                            maximumTargetBytes);
        // A target refused 414 is the pool's to answer, as it reads the request line; a head without cookies
        // is measured once the pool has read it (access).
        bool cookies = false;
        const std::size_t used = headTextMemory(head, cookies);
        if (cookies && !targetRefused && used + kLeastRoom > connectionMemory) {
            answerAndShutDown(fd, 431, "Request Header Fields Too Large");
            if (awaiting.kept) {
                MHD_resume_connection(awaiting.kept);  // the pool reads the end of stream and lets it go
            } else {
                watch->forget(fd);
                ::close(fd);
            }
            return;
        }
    }
    release(awaiting);
}

// The pool takes the connection up, or goes on with the one it held, from the head on.
void HTTPServerImpl::release(const AwaitingHead& awaiting) {
    const int fd = awaiting.handover.fd;
    if (!awaiting.kept) {
        handOver(fd, awaiting.handover.peer, awaiting.handover.peerLength);
        return;
    }
    if (const auto taken = HTTPConnectionWatch::bytesTaken(fd)) {
        std::lock_guard l(keptMutex);
        requestStart[fd] = *taken;
    }
    MHD_resume_connection(awaiting.kept);
}

void HTTPServerImpl::releaseAll() {
    for (auto it = awaitingHeads.begin(); it != awaitingHeads.end();) {
        if (!it->second.kept) {
            ++it;
            continue;
        }
        MHD_resume_connection(it->second.kept);
        it = awaitingHeads.erase(it);
    }
    std::lock_guard l(keptMutex);
    for (const auto& [fd, c] : heldKept) MHD_resume_connection(c);
    heldKept.clear();
}

void HTTPServerImpl::handOver(int fd, const sockaddr_storage& address, socklen_t length) {
    // The pool owns the socket from here; when it refuses it, it has closed it. It has read none of it yet.
    {
        std::lock_guard l(keptMutex);
        requestStart[fd] = 0;
    }
    if (MHD_add_connection(daemon, fd, reinterpret_cast<const sockaddr*>(&address), length) != MHD_YES) {
        watch->forget(fd);
        std::lock_guard l(keptMutex);
        requestStart.erase(fd);
    }
}

// Accepts until the queue is empty, descriptors run out or, unless the server is crowded, no place is left.
HTTPServerImpl::Accepted HTTPServerImpl::acceptPending(bool crowded) {
    for (int accepted = 0; accepted < 1024; ++accepted) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno != EMFILE && errno != ENFILE) return Accepted::QueueEmpty;
            // Turn one waiting client away with the spare descriptor, so the queue moves; none left: pause.
            if (spareFd < 0) return Accepted::OutOfDescriptors;
            ::close(spareFd);
            spareFd = -1;
            int shed = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (shed >= 0) ::close(shed);
            spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (shed < 0 || spareFd < 0) return Accepted::OutOfDescriptors;
            continue;
        }
        if (spareFd < 0) spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        char text[INET6_ADDRSTRLEN] = {};
        if (address.ss_family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&address)->sin_addr, text, sizeof text);
        else if (address.ss_family == AF_INET6)
            inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr, text, sizeof text);
        const auto now = HTTPConnectionWatch::Clock::now();
        auto admission = watch->admit(fd, text, now);
        if (admission == HTTPConnectionWatch::Admission::ServerBusy && crowded) {
            // The longest-waiting parked connection gives way to the newcomer.
            const int oldest = watch->giveWayAtDoor(now);
            if (oldest >= 0) {
                turnAway(oldest);
                admission = watch->admit(fd, text, now);
            }
        }
        switch (admission) {
            case HTTPConnectionWatch::Admission::Admitted:
                awaitHead(HTTPConnectionWatch::Handover{fd, address, length});
                break;
            case HTTPConnectionWatch::Admission::Parked:
                break;
            case HTTPConnectionWatch::Admission::AddressAtLimit:
            case HTTPConnectionWatch::Admission::ServerBusy:
                turnAway(fd);
                break;
        }
        if (!makeRoom(now) && !crowded) return Accepted::Stopped;
    }
    return Accepted::Stopped;
}

void HTTPServerImpl::closeSockets() {
    for (const auto& [fd, handover] : awaitingHeads) ::close(fd);  // never handed over: the server's own
    awaitingHeads.clear();
    for (int* fd : {&listenFd, &wakeFd, &spareFd, &headPoll}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

HTTPResponse HTTPServerImpl::dispatch(State& state) {
    HTTPServer::Handler handler;
    {
        std::lock_guard l(mutex);
        auto it = routes.find({state.request.method, state.request.path});
        if (it == routes.end()) it = routes.find({"", state.request.path});
        if (it != routes.end()) handler = it->second;
    }
    if (handler) {
        state.handedOver = true;
        return handler(state.request);
    }
    if (auto site = uploadSite(state)) return *site;
    if (state.request.method != "GET" && state.request.method != "HEAD")
        return HTTPResponse::text(405, "Method Not Allowed\n");
    return serveFromRoot(state.request);
}

HTTPResponse HTTPServerImpl::serveFromRoot(const HTTPRequest& request) {
    std::string root;
    {
        std::lock_guard l(mutex);
        root = documentRoot;
    }
    if (root.empty()) return HTTPResponse::text(404, "Not Found\n");
    // The path arrives decoded, so "%2e%2e" is already ".." here; any parent step is refused.
    std::string relative;
    std::size_t start = 0;
    const std::string& path = request.path;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string segment = path.substr(start, end - start);
        if (segment == "..") return HTTPResponse::text(403, "Forbidden\n");
        if (!segment.empty() && segment != ".") relative += "/" + segment;
        start = end + 1;
    }
    char resolvedRoot[PATH_MAX];
    char resolvedTarget[PATH_MAX];
    if (!realpath(root.c_str(), resolvedRoot)) return HTTPResponse::text(404, "Not Found\n");
    std::string target = std::string(resolvedRoot) + relative;
    if (!realpath(target.c_str(), resolvedTarget)) return HTTPResponse::text(404, "Not Found\n");
    std::string rootText = resolvedRoot, targetText = resolvedTarget;
    if (targetText != rootText && targetText.rfind(rootText + "/", 0) != 0)
        return HTTPResponse::text(403, "Forbidden\n");
    struct stat st {};
    if (stat(resolvedTarget, &st) != 0) return HTTPResponse::text(404, "Not Found\n");
    if (S_ISDIR(st.st_mode)) {
        std::string index = targetText + "/index.html";
        if (stat(index.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return HTTPResponse::file(index);
        return HTTPResponse::text(404, "Not Found\n");
    }
    return HTTPResponse::file(targetText);
}

std::optional<HTTPResponse> HTTPServerImpl::uploadSite(State& state) {
    std::shared_ptr<HTTPServerFileResourceDelegate> alive;
    std::weak_ptr<HTTPServerFileResourceDelegate> weak;
    {
        std::lock_guard l(mutex);
        weak = delegate;
        alive = delegate.lock();
    }
    if (!alive) return std::nullopt;
    alive.reset();  // never release the delegate's last reference off the main thread
    const HTTPRequest& request = state.request;
    auto seeOther = [] {
        HTTPResponse r = HTTPResponse::text(303, "");
        r.headers["Location"] = "/";
        return r;
    };
    if (request.method == "GET" && request.path == "/") {
        auto names = onMain<std::vector<std::string>>(
            [weak] {
                std::vector<std::string> list;
                if (auto d = weak.lock())
                    for (std::size_t i = 0, n = d->numberOfFiles(); i < n; ++i)
                        list.push_back(d->fileNameAtIndex(i));
                return list;
            },
            {});
        std::string page =
            "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Upload</title></head><body>\n"
            "<form action=\"/upload\" method=\"post\" enctype=\"multipart/form-data\">"
            "<input type=\"file\" name=\"newfile\"><input type=\"submit\" value=\"Upload\"></form>\n<ul>\n";
        for (auto& name : names) {
            page += "<li><a href=\"/files/" + addPercentEscapesUnreserved(name) + "\">" + escapeMarkup(name) +
                    "</a> <form action=\"/delete\" method=\"post\" style=\"display:inline\">"
                    "<input type=\"hidden\" name=\"path\" value=\"" +
                    escapeMarkup(name) + "\"><input type=\"submit\" value=\"Delete\"></form></li>\n";
        }
        page += "</ul>\n</body></html>\n";
        return HTTPResponse::text(200, page, "text/html; charset=utf-8");
    }
    if (request.method == "POST" && request.path == "/upload") {
        state.handedOver = true;
        for (auto& file : request.files) {
            std::string name = file.fileName, temporary = file.temporaryPath;
            if (file.fieldName != "newfile" || name.empty()) {
                // Not a file for the owner (another field, or the form sent without a chosen file).
                ::unlink(temporary.c_str());
                continue;
            }
            RunLoop::main().post([weak, name, temporary] {
                if (auto d = weak.lock())
                    d->newFileDidUpload(name, temporary);
                else
                    ::unlink(temporary.c_str());
            });
        }
        return seeOther();
    }
    if (request.method == "POST" && request.path == "/delete") {
        std::string name = request.parameters["path"].stringValue();
        RunLoop::main().post([weak, name] {
            auto d = weak.lock();
            if (!d || name.empty()) return;
            // Only a name the owner lists can be deleted, so no request reaches outside its folder.
            for (std::size_t i = 0, n = d->numberOfFiles(); i < n; ++i) {
                if (d->fileNameAtIndex(i) == name) {
                    d->fileShouldDelete(name);
                    return;
                }
            }
        });
        return seeOther();
    }
    if ((request.method == "GET" || request.method == "HEAD") && request.path.rfind("/files/", 0) == 0) {
        std::string name = request.path.substr(7);
        auto index = onMain<std::optional<std::string>>(
            [weak, name]() -> std::optional<std::string> {
                auto d = weak.lock();
                if (!d) return std::nullopt;
                // Only names the owner lists are served.
                for (std::size_t i = 0, n = d->numberOfFiles(); i < n; ++i)
                    if (d->fileNameAtIndex(i) == name) return d->filePathForFileName(name);
                return std::nullopt;
            },
            std::nullopt);
        if (!index) return HTTPResponse::text(404, "Not Found\n");
        return HTTPResponse::file(*index);
    }
    return std::nullopt;
}

void HTTPServerImpl::completed(void* cls, MHD_Connection* c, void** context, MHD_RequestTerminationCode code) {
    auto* self = static_cast<HTTPServerImpl*>(cls);
    // A connection kept for another request waits for its head under a new deadline, and the pool's idle
    // time-out again.
    const int fd = socketOf(c);
    if (code == MHD_REQUEST_TERMINATED_COMPLETED_OK) {
        MHD_set_connection_option(c, MHD_CONNECTION_OPTION_TIMEOUT, self->idleTimeoutSeconds);
        self->watch->requestDone(fd, HTTPConnectionWatch::Clock::now());
    }
    if (*context == &nulInPath || *context == &targetTooLong) *context = nullptr;
    auto* state = static_cast<State*>(*context);
    if (!state || code != MHD_REQUEST_TERMINATED_COMPLETED_OK || !self->holdForNextHead(c, fd, *state)) {
        std::lock_guard l(self->keptMutex);
        self->requestStart.erase(fd);  // where its next request begins is not known
    }
    if (!state) return;
    self->closeUpload(*state);
    if (state->post) MHD_destroy_post_processor(state->post);
    if (!state->handedOver)
        for (auto& file : state->request.files) ::unlink(file.temporaryPath.c_str());
    {
        std::lock_guard l(self->mutex);
        auto& list = self->connections;
        list.erase(std::remove(list.begin(), list.end(), state->connection), list.end());
    }
    delete state;
    *context = nullptr;
}

// Holds a kept-alive connection whose request is done until its next head is in and looked at. Only while
// the pool has read exactly this request's bytes: bytes of a next one it read already (sent before this
// reply) are the pool's to go on with, and so is a request that ends the connection.
bool HTTPServerImpl::holdForNextHead(MHD_Connection* c, int fd, const State& state) {
    std::lock_guard l(keptMutex);
    auto it = requestStart.find(fd);
    if (it == requestStart.end()) return false;
    const std::uint64_t start = it->second;
    requestStart.erase(it);
    if (stopping || state.lastRequest || !state.connection ||
        !state.request.header("transfer-encoding").empty())
        return false;
    std::uint64_t body = 0;
    {
        std::lock_guard bodyLock(state.connection->_mutex);
        body = state.connection->_bodyRead;
    }
    const auto taken = HTTPConnectionWatch::bytesTaken(fd);
    if (!taken || *taken != start + state.headBytes + body) return false;
    MHD_suspend_connection(c);
    heldKept.emplace_back(fd, c);
    const std::uint64_t one = 1;
    if (::write(wakeFd, &one, sizeof one) < 0) logger().warn("cannot wake the accepting thread");
    return true;
}

std::shared_ptr<HTTPServer> HTTPServer::create() { return std::shared_ptr<HTTPServer>(new HTTPServer()); }

HTTPServer::~HTTPServer() { stop(); }

void HTTPServer::setDocumentRoot(const std::string& folder) {
    if (!_impl) {
        _impl = std::make_unique<HTTPServerImpl>();
        _impl->owner = this;
    }
    std::lock_guard l(_impl->mutex);
    _impl->documentRoot = folder;
}

std::string HTTPServer::documentRoot() const {
    if (!_impl) return {};
    std::lock_guard l(_impl->mutex);
    return _impl->documentRoot;
}

void HTTPServer::addRoute(const std::string& method, const std::string& path, Handler handler) {
    if (!_impl) {
        _impl = std::make_unique<HTTPServerImpl>();
        _impl->owner = this;
    }
    std::lock_guard l(_impl->mutex);
    _impl->routes[{method, path}] = std::move(handler);
}

void HTTPServer::setFileResourceDelegate(std::weak_ptr<HTTPServerFileResourceDelegate> delegate) {
    if (!_impl) {
        _impl = std::make_unique<HTTPServerImpl>();
        _impl->owner = this;
    }
    std::lock_guard l(_impl->mutex);
    _impl->delegate = std::move(delegate);
}

bool HTTPServer::start(std::string* error) {
    if (isRunning()) return true;
    if (!_impl) {
        _impl = std::make_unique<HTTPServerImpl>();
        _impl->owner = this;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(_port);
    std::string bind = _interface.empty() ? "127.0.0.1" : _interface;
    if (inet_pton(AF_INET, bind.c_str(), &address.sin_addr) != 1) {
        if (error) *error = "invalid interface address \"" + bind + "\"";
        return false;
    }
    _impl->stopping = false;
    int listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int one = 1;
    if (listenFd < 0 || ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd, SOMAXCONN) != 0) {
        _startErrorNumber = errno;
        if (listenFd >= 0) ::close(listenFd);
        const std::string reason = std::strerror(_startErrorNumber);
        if (error) *error = "cannot listen on " + bind + ":" + std::to_string(_port) + ": " + reason;
        logger().warn("cannot listen on {}:{}: {}", bind, _port, reason);
        return false;
    }
    _startErrorNumber = 0;
    // A small pool of epoll threads serves every connection: a crowd of slow or idle connections costs
    // descriptors and memory, not threads, and the limits keep one address from taking all of them.
    const unsigned connectionLimit = std::max(1u, _limits.connections);
    // Each connection's head, its header and field records and its reply's head share one block. The library
    // takes a block of up to 32 KB from the heap, but maps a larger one afresh for every connection and
    // clears it after every request: with clients that each come on a new connection, that cost the server
    // several times the rest of a small reply's work. The default target fits the small block.
    const std::size_t memoryPerConnection = std::max<std::size_t>(32 * 1024, 16 * _limits.maximumTargetBytes);
    MHD_OptionItem options[] = {
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&HTTPServerImpl::completed), _impl.get()},
        {MHD_OPTION_URI_LOG_CALLBACK, reinterpret_cast<intptr_t>(&HTTPServerImpl::rawUri), _impl.get()},
        {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&HTTPServerImpl::connectionEvent),
         _impl.get()},
        // The longest pause between reads or writes while a request is awaited or read; the watch adds the
        // least pace, the bound on a request and, for replies, the pause of the reader.
        {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(_limits.idleTimeoutSeconds), nullptr},
        // The accepting thread keeps to the limit; the pool's own, higher ceiling is never reached.
        {MHD_OPTION_CONNECTION_LIMIT, static_cast<intptr_t>(connectionLimit * 2), nullptr},
        // Room for the head and the query fields of the longest target taken (each field costs a record).
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(memoryPerConnection), nullptr},
        {MHD_OPTION_END, 0, nullptr},
        {MHD_OPTION_END, 0, nullptr},
    };
    const unsigned threads = std::max(1u, _limits.threads);
    if (threads > 1) options[6] = {MHD_OPTION_THREAD_POOL_SIZE, static_cast<intptr_t>(threads), nullptr};
    // Epoll is edge-triggered in the pool: a client that sent part of a head and its close together, while
    // it waited to be accepted, gives no further edge once that part is read, and its close would be seen
    // only at the idle time-out. The watch reads hang-ups and head deadlines itself and shuts such a socket
    // down, which wakes the pool to let it go.
    HTTPConnectionWatch::Limits watchLimits;
    watchLimits.connections = connectionLimit;
    watchLimits.perAddress = _limits.connectionsPerAddress;
    watchLimits.reservedForNewAddresses = _limits.reservedForNewAddresses;
    watchLimits.parked = std::max(1u, connectionLimit / 4);
    watchLimits.headTimeout = std::chrono::seconds(std::max(1u, _limits.headTimeoutSeconds));
    watchLimits.minimumBytesPerSecond = std::max(1u, _limits.minimumBytesPerSecond);
    watchLimits.paceGrace = std::chrono::seconds(_limits.paceGraceSeconds);
    watchLimits.requestTimeout = std::chrono::seconds(std::max(1u, _limits.requestTimeoutSeconds));
    watchLimits.replyIdleTimeout = std::chrono::seconds(_limits.idleTimeoutSeconds);
    _impl->watch = std::make_unique<HTTPConnectionWatch>(watchLimits);
    _impl->maximumTargetBytes = _limits.maximumTargetBytes;
    _impl->connectionMemory = memoryPerConnection;
    _impl->idleTimeoutSeconds = _limits.idleTimeoutSeconds;
    // Suspending lets the server hold a kept-alive connection until it has looked at its next head.
    _impl->daemon = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_NO_LISTEN_SOCKET | MHD_USE_ITC |
            MHD_ALLOW_SUSPEND_RESUME,
        0, nullptr, nullptr, &HTTPServerImpl::access, _impl.get(), MHD_OPTION_ARRAY, options, MHD_OPTION_END);
    _impl->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    _impl->headPoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (!_impl->daemon || _impl->wakeFd < 0 || _impl->headPoll < 0 || !_impl->watch->isValid()) {
        if (_impl->daemon) MHD_stop_daemon(_impl->daemon);
        _impl->daemon = nullptr;
        ::close(listenFd);
        for (int* fd : {&_impl->wakeFd, &_impl->headPoll}) {
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
        if (error) *error = "cannot start the server threads";
        logger().warn("cannot start the server threads");
        return false;
    }
    _impl->listenFd = listenFd;
    _impl->spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    _impl->boundPort = _port;
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (getsockname(listenFd, reinterpret_cast<sockaddr*>(&bound), &length) == 0)
        _impl->boundPort = ntohs(bound.sin_port);
    _impl->acceptor = std::thread([impl = _impl.get()] { impl->acceptLoop(); });
    if (!_type.empty()) {
        _impl->serviceId = NetService::publish(PublishedService{_domain, _type, _name, _impl->boundPort});
        if (!_impl->serviceId) logger().warn("cannot publish service type \"{}\"", _type);
    }
    return true;
}

void HTTPServer::stop() {
    if (!_impl || !_impl->daemon) return;
    _impl->stopping = true;
    const std::uint64_t one = 1;
    if (::write(_impl->wakeFd, &one, sizeof one) < 0) logger().warn("cannot wake the accepting thread");
    if (_impl->acceptor.joinable()) _impl->acceptor.join();
    _impl->releaseAll();  // the pool stops only with none of its connections held
    MHD_stop_daemon(_impl->daemon);
    _impl->daemon = nullptr;
    _impl->watch.reset();  // closes the connections still parked
    _impl->closeSockets();
    if (_impl->serviceId) NetService::unpublish(_impl->serviceId);
    _impl->serviceId = 0;
    std::lock_guard l(_impl->mutex);
    _impl->connections.clear();
}

bool HTTPServer::isRunning() const { return _impl && _impl->daemon; }

std::uint16_t HTTPServer::listeningPort() const { return isRunning() ? _impl->boundPort : 0; }

std::string HTTPServer::hostName() const {
    std::string bind = _interface.empty() ? "127.0.0.1" : _interface;
    if (bind != "0.0.0.0") return bind;
    std::string primary = NetworkInterfaces::primary().ipv4Address;
    return primary.empty() ? "127.0.0.1" : primary;
}

std::vector<std::shared_ptr<HTTPConnection>> HTTPServer::connections() const {
    if (!_impl) return {};
    std::lock_guard l(_impl->mutex);
    return _impl->connections;
}

}  // namespace platform

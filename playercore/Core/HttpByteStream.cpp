/*
 * Parses an http URL, sends one GET per connection over a non-blocking socket and serves the body
 * as a seekable stream. Connect performs the exchange up to the response head and leaves an open
 * socket plus the body bytes that came with the head; Receive hands out those bytes before it
 * reads the socket. Read loops over Connect and Receive from m_position, and m_size, once a
 * response has given it, marks the end. Between these methods AVERROR(ENOTCONN) means that the
 * data ran dry and may be asked for again, while other errors leave Read at once.
 */
#include "playercore/Core/HttpByteStream.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/error.h>
}

#include "playercore/Core/IoAbort.h"
#include "playercore/Core/IoHooks.h"

namespace ios_vexo_player {
namespace {

// Longest sleep of one poll, and so roughly the longest delay before a blocked wait notices the
// abort flag.
constexpr int kPollSliceMs = 50;
// Applies to each address tried and to each wait for room to send, not to Connect as a whole.
constexpr int kConnectTimeoutMs = 10000;
constexpr size_t kMaxHeadBytes = 16 * 1024;
constexpr int kMaxBackoffMs = 500;

// Waits until `fd` is ready for `events`: 1 ready, 0 timed out, negative AVERROR on abort or failure.
// A negative timeout waits until ready or aborted.
int WaitReady(int fd, short events, int timeoutMs) {
    int waited = 0;
    for (;;) {
        if (IsIoAbort()) return AVERROR(EIO);
        pollfd entry{fd, events, 0};
        // The last slice is cut to the time left: a timeout of 120 ms is polled as 50, 50 and 20.
        const int slice = timeoutMs < 0 ? kPollSliceMs : std::min(kPollSliceMs, timeoutMs - waited);
        const int ready = poll(&entry, 1, slice);
        // An error or hang-up on the socket also counts as ready; the caller's next socket call
        // reports it.
        if (ready > 0) return 1;
        if (ready < 0 && errno != EINTR) return AVERROR(errno);
        waited += slice;
        if (timeoutMs >= 0 && waited >= timeoutMs) return 0;
    }
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const size_t length = std::strlen(prefix);
    return text.size() >= length && strncasecmp(text.c_str(), prefix, length) == 0;
}

// Reads a leading non-negative decimal number and leaves *out untouched on failure, so callers
// preset it to -1 for "unknown". Text after the digits is ignored.
bool ParseInt64(const std::string& text, int64_t* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || value < 0) return false;
    *out = value;
    return true;
}

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    // The carriage return is stripped at the end only.
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

bool ParseHttpUrl(const std::string& url, HttpUrl* out) {
    if (!out || !StartsWithNoCase(url, "http://")) return false;
    std::string rest = url.substr(7);
    const size_t slash = rest.find_first_of("/?");
    std::string authority = rest.substr(0, slash);
    HttpUrl parsed;
    if (slash != std::string::npos) {
        parsed.target = rest.substr(slash);
        if (parsed.target[0] == '?') parsed.target = "/" + parsed.target;
    }
    if (authority.find('@') != std::string::npos || authority.empty()) return false;
    // Brackets enclose an IPv6 address, whose own colons must not be taken for the port separator:
    // "[::1]:8080" gives host "::1" and port "8080".
    if (authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        parsed.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return false;
            parsed.port = authority.substr(close + 2);
        }
    } else {
        const size_t colon = authority.rfind(':');
        parsed.host = authority.substr(0, colon);
        if (colon != std::string::npos) parsed.port = authority.substr(colon + 1);
    }
    // A colon with nothing after it is rejected, as the port is then empty. The limit of five
    // characters is tested before atoi, which keeps the number within int.
    if (parsed.host.empty() || parsed.port.empty() || parsed.port.size() > 5 ||
        parsed.port.find_first_not_of("0123456789") != std::string::npos || std::atoi(parsed.port.c_str()) > 65535) {
        return false;
    }
    // Request targets go on the wire as they are: no control characters or blanks.
    for (const char c : parsed.target) {
        // A blank or line break inside the target would end that part of the request line early.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    }
    *out = parsed;
    return true;
}

CHttpByteStream::~CHttpByteStream() { Disconnect(); }

std::unique_ptr<CHttpByteStream> CHttpByteStream::Open(const std::string& url, int* error) {
    HttpUrl parsed;
    if (!ParseHttpUrl(url, &parsed)) {
        if (error) *error = AVERROR(EINVAL);
        return nullptr;
    }
    std::unique_ptr<CHttpByteStream> stream(new CHttpByteStream(parsed));
    const int connected = stream->Connect(0);
    if (connected < 0) {
        if (error) *error = connected;
        return nullptr;
    }
    return stream;
}

// Drops the connection together with the unread bytes of its response, which would be wrong data
// after a move. m_position and m_size stay, so a later Connect can resume.
void CHttpByteStream::Disconnect() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    m_pending.clear();
    m_pendingOffset = 0;
}

// Opens a new connection for the bytes from `position` on. A return of 0 normally leaves m_fd open
// at the first wanted byte; the one exception is a request at or past the known end, which returns
// 0 without a socket.
int CHttpByteStream::Connect(int64_t position) {
    Disconnect();
    ++m_requests;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* addresses = nullptr;
    if (getaddrinfo(m_url.host.c_str(), m_url.port.c_str(), &hints, &addresses) != 0 || !addresses) {
        return AVERROR(EHOSTUNREACH);
    }
    int result = AVERROR(ECONNREFUSED);
    // Addresses are tried in turn until one connects; if none does, the last recorded error is
    // returned.
    for (addrinfo* address = addresses; address && m_fd < 0; address = address->ai_next) {
        const int fd = socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                              address->ai_protocol);
        if (fd < 0) continue;
        if (connect(fd, address->ai_addr, address->ai_addrlen) != 0) {
            // A non-blocking connect normally reports EINPROGRESS; the outcome is known once the
            // socket becomes writable.
            if (errno != EINPROGRESS) {
                result = AVERROR(errno);
                close(fd);
                continue;
            }
            const int ready = WaitReady(fd, POLLOUT, kConnectTimeoutMs);
            int socketError = 0;
            socklen_t length = sizeof(socketError);
            // Writable does not mean connected, so SO_ERROR is read for the real outcome. After a
            // timeout it is not read, socketError stays 0 and the result becomes ETIMEDOUT.
            if (ready <= 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &socketError, &length) != 0 || socketError != 0) {
                result = ready < 0 ? ready : AVERROR(socketError ? socketError : ETIMEDOUT);
                close(fd);
                // A negative wait result, such as an abort, ends the search, whereas a refused or
                // timed-out address only moves it to the next one.
                if (ready < 0) break;
                continue;
            }
        }
        m_fd = fd;
    }
    freeaddrinfo(addresses);
    if (m_fd < 0) return result;

    char request[2048];
    // The identity encoding keeps body offsets equal to input offsets, and "Connection: close"
    // makes the server end the connection after the body, which Receive reports as 0.
    const int length = std::snprintf(request, sizeof(request),
                                     "GET %s HTTP/1.1\r\nHost: %s:%s\r\nRange: bytes=%lld-\r\nAccept-Encoding: "
                                     "identity\r\nConnection: close\r\n\r\n",
                                     m_url.target.c_str(), m_url.host.c_str(), m_url.port.c_str(),
                                     static_cast<long long>(position));
    // snprintf returns the length it needed, so a value of 2048 or more means the request was cut
    // off and must not be sent.
    if (length <= 0 || length >= static_cast<int>(sizeof(request))) {
        Disconnect();
        return AVERROR(EINVAL);
    }
    for (int sent = 0; sent < length;) {
        // send may take only part of the request, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error code instead of a SIGPIPE that would end the process.
        const ssize_t n = send(m_fd, request + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<int>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            const int ready = WaitReady(m_fd, POLLOUT, kConnectTimeoutMs);
            if (ready > 0) continue;
            Disconnect();
            return ready < 0 ? ready : AVERROR(ETIMEDOUT);
        }
        const int failure = AVERROR(n < 0 ? errno : ECONNRESET);
        Disconnect();
        return failure;
    }

    // The response head.
    std::string head;
    size_t end = std::string::npos;
    char chunk[4096];
    while (end == std::string::npos) {
        // Tested before each receive, so the text can pass 16 KiB by up to one chunk before it is
        // refused.
        if (head.size() > kMaxHeadBytes) {
            Disconnect();
            return AVERROR_INVALIDDATA;
        }
        // No time limit here: a server may hold its answer back until it has data, and only the
        // abort flag or a failure ends the wait.
        const int ready = WaitReady(m_fd, POLLIN, -1);
        if (ready < 0) {
            Disconnect();
            return ready;
        }
        const ssize_t n = recv(m_fd, chunk, sizeof(chunk), 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) {
            Disconnect();
            return AVERROR(ENOTCONN);
        }
        head.append(chunk, static_cast<size_t>(n));
        // The whole text is searched again each time, because the blank line may be split between
        // two receives.
        end = head.find("\r\n\r\n");
    }
    // Whatever follows the blank line is already body and must be kept, as the socket will not
    // deliver it again.
    const std::string body = head.substr(end + 4);
    head.resize(end);

    int status = 0;
    // The starred fields are read but not counted, so 1 means that the status was found: "HTTP/1.1
    // 206 Partial Content" gives 206.
    if (std::sscanf(head.c_str(), "HTTP/%*d.%*d %d", &status) != 1) {
        Disconnect();
        return AVERROR_INVALIDDATA;
    }
    int64_t contentLength = -1;
    int64_t rangeStart = -1;
    int64_t total = -1;
    bool chunked = false;
    // Starting at the first line break skips the status line. The head no longer has its final
    // blank line, so the last header finds no further break and ends the loop.
    size_t lineStart = head.find("\r\n");
    while (lineStart != std::string::npos) {
        lineStart += 2;
        const size_t lineEnd = head.find("\r\n", lineStart);
        const std::string line = head.substr(lineStart, lineEnd == std::string::npos ? std::string::npos : lineEnd - lineStart);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            const std::string value = Trim(line.substr(colon + 1));
            if (StartsWithNoCase(line, "content-length:")) {
                ParseInt64(value, &contentLength);
            } else if (StartsWithNoCase(line, "content-range:")) {
                // "bytes START-END/TOTAL"
                const size_t dash = value.find('-');
                const size_t slash = value.find('/');
                if (StartsWithNoCase(value, "bytes ") && dash != std::string::npos && slash != std::string::npos) {
                    // For "bytes 100-199/1000" the dash is at index 9, so three characters from
                    // index 6 give the start 100, and the text after the slash gives the total
                    // 1000. With "*" as the total, parsing fails and it stays -1.
                    ParseInt64(Trim(value.substr(6, dash - 6)), &rangeStart);
                    ParseInt64(value.substr(slash + 1), &total);
                }
            } else if (StartsWithNoCase(line, "transfer-encoding:")) {
                chunked = value != "identity";
            }
        }
        lineStart = lineEnd;
    }
    // Receive passes socket bytes on unchanged, so chunk headers would end up in the data.
    if (chunked) {
        Disconnect();
        return AVERROR_PATCHWELCOME;
    }
    // Read stops at the known size before connecting, so this is met through Reconnect: with a
    // size of 1000 and position 1000 it returns 0, and the next Read returns 0 as well.
    if (status == 416 && m_size >= 0 && position >= m_size) {
        // Asked at the end of the input: nothing more to read.
        Disconnect();
        m_position = position;
        return 0;
    }
    if (status == 416 && !(m_size >= 0 && position >= m_size)) {
        // The range does not exist yet (the input is still growing): a dry read, not a failure.
        Disconnect();
        m_position = position;
        return AVERROR(ENOTCONN);
    }
    if (status == 206) {
        // A 206 without a usable Content-Range leaves rangeStart at -1 and is refused here too,
        // since the offset of its bytes is unknown.
        if (rangeStart != position) {
            Disconnect();
            return AVERROR_INVALIDDATA;
        }
        // The total is taken from each ranged answer, so the end moves with an input that grows.
        // Content-Length is not used here, as it covers only the range.
        if (total >= 0) m_size = total;
    } else if (status == 200) {
        if (position == 0 && contentLength >= 0) m_size = contentLength;
    } else {
        Disconnect();
        return status == 404 ? AVERROR_HTTP_NOT_FOUND : status == 403 ? AVERROR_HTTP_FORBIDDEN : AVERROR_HTTP_OTHER_4XX;
    }
    m_pending.assign(body.begin(), body.end());
    m_pendingOffset = 0;
    m_position = position;
    if (status == 200 && position > 0) {
        // The server ignored the range: the bytes before the position are skipped.
        int64_t skip = position;
        uint8_t discard[4096];
        m_position = 0;
        while (skip > 0) {
            // The request is capped at what is left to skip, so no wanted byte is thrown away: for
            // position 10000, full receives drop 4096, 4096 and then 1808 bytes.
            const int n = Receive(discard, static_cast<int>(std::min<int64_t>(skip, sizeof(discard))));
            if (n <= 0) {
                Disconnect();
                return n < 0 ? n : AVERROR(ENOTCONN);
            }
            skip -= n;
        }
        m_position = position;
    }
    return 0;
}

// Needs an open socket once the kept bytes are used up. It may return fewer bytes than asked for,
// and never mixes kept bytes with new ones in one call.
int CHttpByteStream::Receive(uint8_t* buffer, int size) {
    if (m_pendingOffset < m_pending.size()) {
        const size_t n = std::min(static_cast<size_t>(size), m_pending.size() - m_pendingOffset);
        std::memcpy(buffer, m_pending.data() + m_pendingOffset, n);
        m_pendingOffset += n;
        return static_cast<int>(n);
    }
    for (;;) {
        const int ready = WaitReady(m_fd, POLLIN, -1);
        if (ready < 0) return ready;
        const ssize_t n = recv(m_fd, buffer, static_cast<size_t>(size), 0);
        if (n >= 0) return static_cast<int>(n);
        if (errno == EAGAIN || errno == EINTR) continue;
        // A reset by the peer is reported as a dry connection, so that Read can ask for the rest
        // instead of failing.
        return errno == ECONNRESET ? AVERROR(ENOTCONN) : AVERROR(errno);
    }
}

int CHttpByteStream::Reconnect(int64_t position) {
    if (position < 0) return AVERROR(EINVAL);
    return Connect(position);
}

bool CHttpByteStream::Pause(int milliseconds) {
    return m_retryPause ? m_retryPause(milliseconds) : WaitForIoAbort(milliseconds);
}

// Returns as soon as some bytes arrive, and 0 at the end of the input or when waiting for more is
// given up. Each turn of the loop makes at most one connection and one receive.
int CHttpByteStream::Read(uint8_t* buffer, int size) {
    if (!buffer || size <= 0) return AVERROR(EINVAL);
    for (;;) {
        if (IsIoAbort()) return AVERROR(EIO);
        if (m_size >= 0 && m_position >= m_size) return 0;
        // Preset to dry, so a turn that ends up without a socket follows the retry path.
        int n = AVERROR(ENOTCONN);
        if (m_fd < 0) {
            // After a repositioning (or a reconnection that failed): ask for the range from here.
            const int connected = Connect(m_position);
            if (connected < 0) n = connected;
            if (m_fd < 0 && m_size >= 0 && m_position >= m_size) return 0;
        }
        if (m_fd >= 0) n = Receive(buffer, size);
        if (n > 0) {
            m_position += n;
            // New data ends the run of empty retries, so the next interruption starts again
            // without a pause.
            m_fruitlessRetries = 0;
            CallIoHook(AV_IO_HOOK_RECV, n);
            return n;
        }
        // Refused connections, HTTP errors and aborts leave here. Below this line n is either 0 or
        // the dry code.
        if (n < 0 && n != AVERROR(ENOTCONN)) return n;
        // Dry: the connection ended (or was never made) before the end of the input.
        Disconnect();
        if (m_size >= 0 && m_position >= m_size) return 0;
        // Asking again without news: wait a little longer each time (the abort flag cuts the wait short).
        // The engine's local server answers a range it does not hold yet at once, so reconnecting at
        // once would open connection after connection and keep a core busy while the data is late.
        if (m_fruitlessRetries > 0 && IsIoHookOn(AV_IO_HOOK_WAIT_DATA)) {
            // The first retry does not wait. After that the pauses are 20, 40, 80, 160 and 320 ms,
            // then 500, because 10 << 6 is 640 and gets capped. The inner limit keeps the shift
            // small however many retries pile up.
            const int backoff = std::min(kMaxBackoffMs, 10 << std::min(m_fruitlessRetries, 6));
            if (Pause(backoff)) return AVERROR(EIO);
        }
        bool on = false;
        int answer = CallIoHook(AV_IO_HOOK_WAIT_DATA, 0, &on);
        // Any other negative answer asks again at once, until the abort flag is set. An abort answers the
        // abort's error, as a read it cuts short does: a seek or close is not the end of the input.
        while (on && answer < 0 && answer != IO_WAIT_GIVE_UP) {
            if (IsIoAbort()) return AVERROR(EIO);
            answer = CallIoHook(AV_IO_HOOK_WAIT_DATA, 0, &on);
        }
        // Giving up on a dry input ends it where it stands.
        if (!on || answer == IO_WAIT_GIVE_UP) return n == AVERROR(ENOTCONN) ? 0 : n;
        // Retry: the next turn asks for the range from the current position.
        ++m_fruitlessRetries;
    }
}

// Only moves the position; a server error for the new place shows up in the next Read. Any whence
// other than SEEK_CUR and SEEK_END is taken as an absolute offset.
int64_t CHttpByteStream::Seek(int64_t offset, int whence) {
    int64_t target = offset;
    if (whence == SEEK_CUR) target = m_position + offset;
    if (whence == SEEK_END) {
        if (m_size < 0) return AVERROR(ENOSYS);
        target = m_size + offset;
    }
    // The position just past the last byte is allowed, and Read then returns 0. While the size is
    // unknown there is no upper limit.
    if (target < 0 || (m_size >= 0 && target > m_size)) return AVERROR(EINVAL);
    // Staying in place keeps the open connection and its unread bytes, which saves a new request.
    if (target == m_position) return target;
    Disconnect();
    m_position = target;
    return target;
}

}  // namespace ios_vexo_player

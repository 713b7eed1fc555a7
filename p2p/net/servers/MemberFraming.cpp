/*
 * Turns commands into framed buffers and moves them over a blocking TCP connection. A caller
 * connects, collects blocks into a body, wraps the body in a request and sends it, then reads the
 * reply and walks the blocks behind its header. Nothing is kept between calls: session id,
 * sequence number and key come from the caller, who also has to match a reply's command and
 * sequence number to the request.
 */
#include "p2p/net/servers/MemberFraming.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "p2p/net/Scramble.h"
#include "p2p/net/servers/ServerWire.h"

void AppendMemberBlock(std::vector<uint8_t>& body, uint16_t id, const void* value, size_t length) {
    uint8_t head[4];
    PutBE16(head, id);
    // The length field has 16 bits, so a value must not exceed 65535 bytes; a longer one would
    // announce fewer bytes than are appended and shift every block after it.
    PutBE16(head + 2, static_cast<uint16_t>(length));
    body.insert(body.end(), head, head + 4);
    const auto* bytes = static_cast<const uint8_t*>(value);
    if (length) body.insert(body.end(), bytes, bytes + length);
}

std::vector<uint8_t> BuildMemberRequest(const uint8_t sessionId[8], uint16_t command, uint32_t sequence,
                                        const std::vector<uint8_t>& body, bool scramble, uint32_t key) {
    std::vector<uint8_t> request(MEMBER_REQUEST_HEADER + body.size(), 0);
    // Counts the body alone, without the 16 header bytes, and so limits the body to 65535 bytes.
    PutBE16(request.data(), static_cast<uint16_t>(body.size()));
    // Without a session id the eight bytes stay zero.
    if (sessionId) memcpy(request.data() + 2, sessionId, 8);
    PutBE16(request.data() + 10, command);
    PutBE32(request.data() + 12, sequence);
    if (!body.empty()) memcpy(request.data() + MEMBER_REQUEST_HEADER, body.data(), body.size());
    // Length and session id stay readable in front of the scrambled part. Requests pass through
    // UnscrambleBuffer2 and replies through ScrambleBuffer2, so the function names do not tell the
    // direction of travel.
    if (scramble) UnscrambleBuffer2(request.data() + 10, request.data() + 10, request.size() - 10, key);
    return request;
}

bool ForEachMemberBlock(const uint8_t* body, size_t length,
                        const std::function<void(uint16_t, const uint8_t*, uint16_t)>& onBlock) {
    size_t at = 0;
    while (at < length) {
        if (length - at < 4) return false;
        uint16_t id = GetBE16(body + at);
        uint16_t valueLength = GetBE16(body + at + 2);
        // Comparing with what is left, rather than adding to at, cannot overflow. In a 10-byte
        // body whose first block has a 3-byte value, at moves to 7; the 3 bytes left are too few
        // for a head, so the walk returns false.
        if (valueLength > length - at - 4) return false;
        // The value points into body and is valid only as long as body is.
        onBlock(id, body + at + 4, valueLength);
        at += 4 + valueLength;
    }
    return true;
}

bool SendAllBytes(int socket, const uint8_t* data, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = send(socket, data + done, length - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // A time-out ends here too, and the caller is not told how much went out, so the stream
        // cannot be resumed at a known place.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ReceiveAllBytes(int socket, uint8_t* data, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = recv(socket, data + done, length - done, 0);
        if (n < 0 && errno == EINTR) continue;
        // 0 means the peer closed the connection. The socket's time-out applies to each recv, not
        // to the whole transfer.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ReceiveMemberReply(int socket, std::vector<uint8_t>& reply, bool scramble, uint32_t key, bool* headerRead) {
    reply.assign(MEMBER_REPLY_HEADER, 0);
    if (headerRead) *headerRead = false;
    if (!ReceiveAllBytes(socket, reply.data(), MEMBER_REPLY_HEADER)) return false;
    if (headerRead) *headerRead = true;
    // The length lies outside the scrambled range, so it can be read before unscrambling; its 16
    // bits bound the reply at 65543 bytes.
    size_t body = GetBE16(reply.data());
    reply.resize(MEMBER_REPLY_HEADER + body);
    if (body && !ReceiveAllBytes(socket, reply.data() + MEMBER_REPLY_HEADER, body)) return false;
    if (scramble) ScrambleBuffer2(reply.data() + 2, reply.data() + 2, static_cast<uint32_t>(reply.size() - 2), key);
    return true;
}

int ConnectMemberServer(uint32_t address, uint16_t port, int timeoutMs, int ioTimeoutMs) {
    // Non-blocking at first, so that poll can limit the time connect takes.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in sa = MakeSockAddr(address, port);
    int rc = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        rc = poll(&p, 1, timeoutMs);
        if (rc > 0) {
            int error = 0;
            socklen_t errorLength = sizeof error;
            // A failed connect also makes the socket writable; only SO_ERROR tells success from
            // failure.
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &errorLength);
            rc = error == 0 ? 0 : -1;
            errno = error;
        } else {
            if (rc == 0) errno = ETIMEDOUT;
            rc = -1;
        }
    }
    if (rc != 0) {
        // close() may overwrite the errno that the caller is to read.
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // 1500 ms becomes 1 s and 500000 µs.
    timeval timeout{ioTimeoutMs / 1000, (ioTimeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
}

/*
 * Carries own messages inside POST requests. ProcessPhase walks the buffer, skips each request
 * header and passes what follows to TakeHandshake until the handshake is recorded, then to
 * TakeMessage; position counts the bytes used and goes to Finish. SendPacket puts one message
 * behind a request header filled in for its peer.
 */
#include "p2p/net/dispatch/VexoHttpDispatch.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "p2p/net/dispatch/WireCut.h"

namespace {
constexpr char kRequestTemplate[] =
    "POST /service HTTP/1.1\r\nAccept: */*\r\nCache-Control: no-cache\r\nConnection: Keep-Alive\r\n"
    "Content-Length: %d\r\nHost: %s:%d\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; "
    "SV1;)"
    "\r\n\r\n";
// Messages below this size travel in one write with their request header.
constexpr int kOneWrite = 512;
constexpr size_t kOneWriteBuffer = 1024;
}  // namespace

int CVexoHttpDispatch::ProcessPhase(const _KEY& key, phase& link) {
    if (link.failed) return Finish(link, 0);
    const uint8_t* bytes = link.Bytes();
    uint32_t length = static_cast<uint32_t>(link.length);
    uint32_t position = 0;
    while (position < length) {
        const uint8_t* at = bytes + position;
        uint32_t available = length - position;
        PostHeader header;
        int post = ParsePostHeader(at, available, &header);
        if (post == POST_INCOMPLETE) break;
        if (post == POST_COMPLETE) {
            // A request without a usable Content-Length is never consumed.
            if (header.contentLength < 0 || header.contentLength > VEXO_HTTP_MAX_CONTENT) break;
            // The header waits for its body, so that a header is never consumed on its own.
            if (header.headerLength >= available) break;
            // Only the header is skipped and the content length is not kept, so the end of a
            // message is found from its own length word.
            position += header.headerLength;
            continue;
        }
        // Fewer bytes than "POST " could still be the start of the next request.
        if (available < 5 && memcmp(at, "POST ", available) == 0) break;
        if (!link.handshake) {
            if (!TakeHandshake(key, link, LINK_TCP, at, available, VEXO_PROTOCOL_MARK, position)) break;
            continue;
        }
        if (!TakeMessage(key, link, LINK_TCP, at, available, position)) break;
    }
    return Finish(link, position);
}

int CVexoHttpDispatch::SendPacket(_DATA& message) {
    if (message.length < 0 || (message.length > 0 && !message.data)) return -1;
    in_addr address{};
    // The address and port are in network byte order: the address is used as it is, the port is
    // converted for printing.
    address.s_addr = message.ip;
    char dotted[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &address, dotted, sizeof dotted);
    char buffer[kOneWriteBuffer];
    int header =
        snprintf(buffer, sizeof buffer, kRequestTemplate, message.length, dotted, ntohs(message.port));
    // snprintf returns the length it needed, so a result of 1024 or more means a truncated header,
    // and nothing is sent.
    if (header < 0 || static_cast<size_t>(header) >= sizeof buffer) return -1;
    if (message.length < kOneWrite && static_cast<size_t>(header + message.length) <= sizeof buffer) {
        if (message.length > 0) memcpy(buffer + header, message.data, static_cast<size_t>(message.length));
        return m_host->WriteSocket(message.id, buffer, header + message.length);
    }
    // The body is written only after its header was accepted. The result then counts the body
    // alone, while a single write counts both.
    if (m_host->WriteSocket(message.id, buffer, header) < 0) return -1;
    return m_host->WriteSocket(message.id, message.data, message.length);
}

#pragma once

// Reading the peer wire forms out of a byte stream: plain messages (32-bit big-endian length, then that
// many bytes), the 68-byte handshake, and the HTTP POST header that carries own-protocol messages.
// Every length is read in full width and checked against the bytes present.

#include <cstdint>

constexpr uint32_t HANDSHAKE_LENGTH = 68;
constexpr char BT_PROTOCOL_MARK[] = "protocol";
constexpr char VEXO_PROTOCOL_MARK[] = "VEXO protocol";
// The largest Content-Length a POST that carries own messages may announce.
constexpr int64_t VEXO_HTTP_MAX_CONTENT = 133120;

enum CutResult {
    CUT_REFUSED = -1,  // a length no link can carry: the stream is unusable
    CUT_WAIT = 0,      // the message has not fully arrived
    CUT_OK = 1,
};

// The largest whole plain message a link may carry: a seed file answer, the longest message any handler
// takes. A peer announcing more would make its link buffer grow without bound.
constexpr uint32_t PLAIN_MESSAGE_MAX = 512000;

// A plain message at the start of bytes: CUT_OK with its whole length (4 + the length field) in *total.
// A 4-byte keep-alive (length 0) is a whole message of 4 bytes. A message longer than PLAIN_MESSAGE_MAX
// (which includes every length that wraps when 4 is added) is refused.
int CutPlainMessage(const uint8_t* bytes, uint32_t available, uint32_t* total);

// Byte 0 is 19 and the mark appears in the bytes after it, before the first zero byte and within limit.
bool HasHandshakeStart(const uint8_t* bytes, uint32_t available, const char* mark);
// A whole handshake: at least 68 bytes and the start above within them.
bool IsHandshake(const uint8_t* bytes, uint32_t available, const char* mark);

// An HTTP POST request header at the start of bytes.
struct PostHeader {
    uint32_t headerLength = 0;   // through the blank line
    int64_t contentLength = -1;  // -1 without a Content-Length header
};
enum PostResult { POST_NONE = -1, POST_INCOMPLETE = 0, POST_COMPLETE = 1 };
// POST_NONE: the bytes do not begin with "POST ". POST_INCOMPLETE: the blank line has not arrived.
int ParsePostHeader(const uint8_t* bytes, uint32_t available, PostHeader* out);

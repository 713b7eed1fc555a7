/*
 * Recognises the forms a peer's bytes can take without changing or consuming them. The functions
 * keep no state, so a caller with too few bytes simply calls again from the same start once more
 * have arrived.
 */
#include "p2p/net/dispatch/WireCut.h"

#include <cstring>
#include <limits>
#include <string_view>

int CutPlainMessage(const uint8_t* bytes, uint32_t available, uint32_t* total) {
    if (!bytes || available < 4) return CUT_WAIT;
    uint64_t length =
        uint64_t{bytes[0]} << 24 | uint64_t{bytes[1]} << 16 | uint64_t{bytes[2]} << 8 | bytes[3];
    // The sum is 64 bits wide, so a length of FF FF FF FF gives 4294967299 and is refused instead
    // of wrapping to 3. Refusal needs only the four length bytes, so an oversized message is never
    // waited for.
    uint64_t whole = length + 4;
    if (whole > PLAIN_MESSAGE_MAX) return CUT_REFUSED;
    if (whole > available) return CUT_WAIT;
    if (total) *total = static_cast<uint32_t>(whole);
    return CUT_OK;
}

bool HasHandshakeStart(const uint8_t* bytes, uint32_t available, const char* mark) {
    if (!bytes || available < 1 || bytes[0] != 19) return false;
    const auto* begin = reinterpret_cast<const char*>(bytes + 1);
    // Stopping at the first zero keeps a mark in later binary bytes from counting. With one byte
    // available the span is empty and no mark is found.
    const void* zero = memchr(begin, 0, available - 1);
    size_t span = zero ? static_cast<size_t>(static_cast<const char*>(zero) - begin) : available - 1;
    return std::string_view(begin, span).find(mark) != std::string_view::npos;
}

bool IsHandshake(const uint8_t* bytes, uint32_t available, const char* mark) {
    // The search covers 68 bytes even when more are present, so a mark in the following message
    // does not count.
    return available >= HANDSHAKE_LENGTH && HasHandshakeStart(bytes, HANDSHAKE_LENGTH, mark);
}

int ParsePostHeader(const uint8_t* bytes, uint32_t available, PostHeader* out) {
    static constexpr std::string_view kPost = "POST ";
    static constexpr std::string_view kLength = "Content-Length: ";
    if (!bytes || available < kPost.size()) return POST_NONE;
    std::string_view text(reinterpret_cast<const char*>(bytes), available);
    if (text.substr(0, kPost.size()) != kPost) return POST_NONE;
    size_t end = text.find("\r\n\r\n");
    if (end == std::string_view::npos) return POST_INCOMPLETE;
    std::string_view header = text.substr(0, end + 4);
    PostHeader result;
    result.headerLength = static_cast<uint32_t>(header.size());
    // The name must match exactly, including case and the single space. Without it contentLength
    // stays -1.
    size_t at = header.find(kLength);
    if (at != std::string_view::npos) {
        // Digits in full width, stopping well before an int64 could overflow.
        int64_t value = 0;
        size_t i = at + kLength.size();
        size_t digits = 0;
        while (i < header.size() && header[i] >= '0' && header[i] <= '9' && digits < 15) {
            value = value * 10 + (header[i] - '0');
            ++i;
            ++digits;
        }
        // A sixteenth digit means the number was cut short, so the largest int64 is reported and
        // fails the caller's upper limit. With no digits the value stays -1.
        if (digits > 0 && !(i < header.size() && header[i] >= '0' && header[i] <= '9'))
            result.contentLength = value;
        else if (digits > 0)
            result.contentLength = std::numeric_limits<int64_t>::max();
    }
    if (out) *out = result;
    return POST_COMPLETE;
}

/*
 * Keeps a link's unprocessed bytes at the front of one growing buffer: Append adds at the end and
 * Consume removes what was cut.
 */
#include "p2p/net/dispatch/Phase.h"

#include <cstring>
#include <limits>

bool phase::Append(const char* data, int32_t count) {
    if (count <= 0 || !data) return true;
    uint64_t needed = static_cast<uint64_t>(length) + static_cast<uint64_t>(count);
    if (needed > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
    if (buffer.empty() || buffer.size() - static_cast<size_t>(length) <= static_cast<size_t>(count)) {
        // Rounds up to whole steps: 18432 bytes need one step, 18433 need two, which is 36864.
        uint64_t capacity = (needed + kStep - 1) / kStep * kStep;
        if (capacity < kStep) capacity = kStep;
        if (capacity > buffer.size()) buffer.resize(static_cast<size_t>(capacity), 0);
    }
    memcpy(buffer.data() + length, data, static_cast<size_t>(count));
    length += count;
    return true;
}

void phase::Consume(int32_t n) {
    if (n <= 0) return;
    // Clamping keeps the remaining length from going negative when n exceeds what is buffered.
    if (n > length) n = length;
    int32_t rest = length - n;
    if (rest > 0) memmove(buffer.data(), buffer.data() + n, static_cast<size_t>(rest));
    memset(buffer.data() + rest, 0, static_cast<size_t>(length - rest));
    length = rest;
}

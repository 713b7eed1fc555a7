#include "p2p/net/servers/RelayCutter.h"

#include <cstring>

#include "p2p/net/servers/ServerWire.h"

void CRelayCutter::Commit(size_t count, const std::function<void(const uint8_t*, size_t)>& onPacket) {
    if (count > Space()) count = Space();
    m_kept += count;
    size_t start = 0;
    while (m_kept - start >= 2) {
        size_t length = GetBE16(m_buffer + start);
        // A length below 2 cannot even cover its own field: like a zero length it stops the cut.
        if (length < 2 || length > m_kept - start) break;
        onPacket(m_buffer + start, length);
        start += length;
    }
    if (start > 0) {
        memmove(m_buffer, m_buffer + start, m_kept - start);
        m_kept -= start;
    }
}

/*
 * Cuts a BitTorrent link's buffer into a handshake and the messages behind it, in one pass that
 * posts each piece as it goes. Bytes leave the buffer only in Finish, so the pointers into it hold
 * during the loop.
 */
#include "p2p/net/dispatch/BtDispatch.h"

#include "p2p/net/dispatch/WireCut.h"

int CBtDispatch::ProcessPhase(const _KEY& key, phase& link) {
    if (link.failed) return Finish(link, 0);
    const uint8_t* bytes = link.Bytes();
    uint32_t length = static_cast<uint32_t>(link.length);
    uint32_t position = 0;
    while (position < length) {
        const uint8_t* at = bytes + position;
        uint32_t available = length - position;
        if (!link.handshake) {
            if (!TakeHandshake(key, link, link.kind, at, available, BT_PROTOCOL_MARK, position)) break;
            continue;
        }
        uint32_t total = 0;
        const int cut = CutPlainMessage(at, available, &total);
        // A reliable-UDP link is never classified again, so an oversized message ends it here; the
        // manager gives up a TCP link once it stays BitTorrent.
        if (cut == CUT_REFUSED && link.kind == LINK_TUDP) {
            GiveUp(key, link);
            break;
        }
        // An incomplete message stays buffered from position on, and the next call starts with it.
        if (cut != CUT_OK) break;
        PostMessage(key, link.kind, at, total);
        position += total;
    }
    return Finish(link, position);
}

// Four bytes are needed because the length word is what gets judged. Before the handshake the same
// bytes would not be a length, so the answer is false.
bool CBtDispatch::HeadRefused(const phase& link) {
    return link.handshake && link.length >= 4 &&
           CutPlainMessage(link.buffer.data(), static_cast<uint32_t>(link.length), nullptr) == CUT_REFUSED;
}

int CBtDispatch::SendPacket(_DATA& message) {
    if (message.length < 0 || (message.length > 0 && !message.data)) return -1;
    if (message.kind == LINK_TUDP) return m_host->WriteTudp(message.Key(), message.data, message.length);
    return m_host->WriteSocket(message.id, message.data, message.length);
}

/*
 * Supplies the steps from which dispatchers build a pass over a link's buffer. The Take steps post
 * a copy of what they cut and advance a position, and Finish then removes those bytes in one go.
 * The link's failed flag ties them together: GiveUp sets it, and Finish empties the buffer when it
 * finds it set.
 */
#include "p2p/net/dispatch/Dispatch.h"

#include "p2p/net/dispatch/WireCut.h"

int CDispatch::ProcessPhase(const _KEY& key, phase& link) {
    (void)key;
    (void)link;
    return -1;
}

int CDispatch::SendPacket(_DATA& message) {
    (void)message;
    return -1;
}

void CDispatch::PostMessage(const _KEY& key, int kind, const uint8_t* bytes, uint32_t length) {
    _DATA message = MakeData(key, static_cast<uint8_t>(kind), m_flag, reinterpret_cast<const char*>(bytes),
                             static_cast<int32_t>(length));
    // The message is not freed here because the host takes over its data.
    m_host->PutMessage(&message);
}

void CDispatch::PostLinkEvent(const _KEY& key, int kind, uint8_t type) {
    // The length 2 covers the type and one zero body byte.
    const uint8_t bytes[6] = {0, 0, 0, 2, type, 0};
    PostMessage(key, kind, bytes, sizeof bytes);
}

void CDispatch::OnConnect(const _KEY& key, int kind) { PostLinkEvent(key, kind, MSG_LINK_CONNECTED); }
void CDispatch::OnDisconnect(const _KEY& key, int kind) { PostLinkEvent(key, kind, MSG_LINK_DISCONNECTED); }
void CDispatch::OnConnectFail(const _KEY& key, int kind) {
    PostLinkEvent(key, kind, MSG_LINK_CONNECT_FAILED);
}

void CDispatch::OnLinkClosed(const _KEY& key, phase& link) { OnDisconnect(key, link.kind); }

// Bytes already buffered stay until the pass reaches Finish.
void CDispatch::GiveUp(const _KEY& key, phase& link) {
    if (link.failed) return;
    link.failed = true;
    OnDisconnect(key, link.kind);
}

bool CDispatch::TakeHandshake(const _KEY& key, phase& link, int kind, const uint8_t* at, uint32_t available,
                              const char* mark, uint32_t& position) {
    if (!IsHandshake(at, available, mark)) return false;
    PostMessage(key, kind, at, HANDSHAKE_LENGTH);
    link.handshake = 1;
    position += HANDSHAKE_LENGTH;
    return true;
}

bool CDispatch::TakeMessage(const _KEY& key, phase& link, int kind, const uint8_t* at, uint32_t available,
                            uint32_t& position) {
    uint32_t total = 0;
    int cut = CutPlainMessage(at, available, &total);
    if (cut == CUT_REFUSED) GiveUp(key, link);
    if (cut != CUT_OK) return false;
    PostMessage(key, kind, at, total);
    position += total;
    return true;
}

// A failed link loses its whole buffer, including what was never cut. If 120 of 200 bytes were
// posted before the failure, all 200 go and the answer is 0; with none posted it is -1.
int CDispatch::Finish(phase& link, uint32_t consumed) {
    if (link.failed) {
        link.Consume(link.length);
        return consumed > 0 ? 0 : -1;
    }
    if (consumed == 0) return -1;
    link.Consume(static_cast<int32_t>(consumed));
    return 0;
}

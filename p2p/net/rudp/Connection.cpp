/*
 * Runs one link from handshake to close. Datagrams enter through OnRecv, which moves the state and
 * either parks data or posts it in byte order. Connect requests and data leave through the send
 * window, which keeps them for resending, while other control packets go out once. Resends,
 * delayed acknowledgements and the silence check depend on CheckTimeout being called regularly.
 * Entry points hold m_lock and nest (OnRecv reaches SendClose and Reset), so the lock has to be
 * re-entrant.
 */
#include "p2p/net/rudp/Connection.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "p2p/core/VexoEvent.h"
#include "p2p/net/rudp/UdpPacket.h"

namespace {
// Serial-number order, right while the two numbers are less than 2^31 apart: 0xFFFFFFF0 lies
// before 0x10 because the difference, read as signed, is -32.
bool before(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }
}  // namespace

// The silence clock starts at creation, so a link that never hears anything also times out.
// m_lastReceived copies m_lastAckSent, which must therefore stay declared before it.
CConnection::CConnection(IConnectionHost* manager, const _KEY& key)
    : m_manager(manager),
      m_key(key),
      m_lastAckSent(VexoGetTickCount()),
      m_lastReceived(m_lastAckSent),
      m_window(this) {}

// Defined here because destroying the store needs the complete CUdpPacket, which the header only
// forward-declares.
CConnection::~CConnection() = default;

void CConnection::post(uint8_t event, const char* data, int length) {
    m_manager->Post(m_key, event, data, length);
}

// The window calls this with its own lock held, so it must not call back into m_window. The result
// is the packet length, whatever the sends returned.
int CConnection::SendPacket(const CUdpPacket* packet, int times) {
    int length = static_cast<int>(packet->Length());
    for (int i = 0; i < times; ++i) m_manager->SendDatagram(m_key, packet->Bytes(), length);
    return length;
}

void CConnection::sendControl(uint8_t type, uint32_t sequence, uint32_t acknowledgement) {
    CUdpPacket packet(type, sequence, acknowledgement, nullptr, 0);
    SendPacket(&packet, 1);
}

int CConnection::Connect() {
    CEngineAutoLock guard(&m_lock);
    m_state = TUDP_REQUEST_SENT;
    // The window owns the packet from here on. Sequence 0 is what makes CheckResend apply the
    // connect interval and the limit of nine sends.
    m_window.Send(new CUdpPacket(TUDP_CONNECT, 0, 0, nullptr, 0));
    return 1;
}

int CConnection::SendClose() {
    CEngineAutoLock guard(&m_lock);
    if (m_state == TUDP_CLOSED) return 0;
    // Bypasses the window, so the close packet is never resent.
    sendControl(TUDP_CLOSE, m_nextSequence, m_nextExpected);
    m_state = TUDP_CLOSED;
    return 1;
}

void CConnection::Reset() {
    CEngineAutoLock guard(&m_lock);
    m_state = TUDP_IDLE;
    m_nextSequence = 0;
    m_nextExpected = 0;
    m_ackPending = false;
    m_store.clear();
    m_window.Clear();
}

// Callers hold m_lock and have ruled out the closed state; SendClose then sets it, so a link that
// was given up posts no second disconnected event.
void CConnection::giveUp() {
    post(FRAGMENT_DISCONNECTED);
    SendClose();
}

int CConnection::Send(const char* data, int length) {
    if (length < 0 || (length > 0 && !data)) return -1;
    CEngineAutoLock guard(&m_lock);
    if (m_state != TUDP_ESTABLISHED) return -1;
    // From sequence 1, 3000 bytes become packets 1 (1400 bytes), 1401 (1400) and 2801 (200),
    // leaving m_nextSequence at 3001.
    for (int offset = 0; offset < length; offset += TUDP_MAX_DATA) {
        int chunk = length - offset < TUDP_MAX_DATA ? length - offset : TUDP_MAX_DATA;
        m_window.Send(new CUdpPacket(TUDP_DATA, m_nextSequence, m_nextExpected, data + offset, chunk));
        m_nextSequence += static_cast<uint32_t>(chunk);
    }
    return length;
}

// Both sides count bytes from 1, since sequence 0 marks the connect request in the window.
void CConnection::establish(uint8_t event) {
    m_state = TUDP_ESTABLISHED;
    m_nextSequence = 1;
    m_nextExpected = 1;
    m_establishedAt = VexoGetTickCount();
    post(event);
}

int CConnection::OnRecv(const char* datagram, int length) {
    // A lone "0" only opens NAT mappings on the way.
    if (length == 1 && datagram && datagram[0] == '0') return 0;
    CEngineAutoLock guard(&m_lock);
    // A closed link has posted its disconnected event; late datagrams change nothing.
    if (m_state == TUDP_CLOSED) return 0;
    CUdpPacket packet;
    if (!packet.Assign(datagram, length)) {
        giveUp();
        return -1;
    }
    uint8_t type = packet.Type();
    uint32_t now = VexoGetTickCount();
    if (type == TUDP_CLOSE) {
        giveUp();
        return -1;
    }
    if (type & 0x80) return 0;
    switch (type) {
        case TUDP_CONNECT:
            m_lastReceived = now;
            // Established at tick 1000, a request at 1900 is ignored, while one at 3500 starts the
            // link over.
            if (m_state == TUDP_ESTABLISHED) {
                // A copy of the request that opened this link (the network duplicated or delayed it)
                // arrives within one resend interval; only a later request means the peer started over.
                if (now - m_establishedAt < CSliderWnd::kConnectResendMs) return 0;
                // Posted before Reset so the engine sees the old link end before the new one is
                // accepted.
                post(FRAGMENT_DISCONNECTED);
                Reset();
            }
            m_state = TUDP_REQUEST_RECEIVED;
            sendControl(TUDP_CONNECT_REPLY, 0, 1);
            return 0;
        case TUDP_ACK:
            if (m_state == TUDP_REQUEST_RECEIVED) {
                m_lastReceived = now;
                // Must match the (0, 1) acknowledgement the opening side sends on a connect reply.
                if (packet.Sequence() != 0 || packet.Acknowledgement() != 1) {
                    giveUp();
                    return -1;
                }
                establish(FRAGMENT_ACCEPTED);
            } else {
                m_window.Acknowledge(packet.Acknowledgement());
            }
            return 0;
        case TUDP_CONNECT_REPLY:
            m_lastReceived = now;
            if (m_state == TUDP_ESTABLISHED) {
                // A duplicated reply: numbering has moved on, so only the final acknowledgement is repeated.
                sendControl(TUDP_ACK, 0, 1);
                return 0;
            }
            // Drops the connect request, which would otherwise be resent until the window gave the
            // link up.
            m_window.Clear();
            sendControl(TUDP_ACK, 0, 1);
            establish(FRAGMENT_CONNECTED);
            return 0;
        case TUDP_DATA:
            m_lastReceived = now;
            // Data proves the peer got the reply, so it stands in for a final acknowledgement that
            // was lost or overtaken.
            if (m_state == TUDP_REQUEST_RECEIVED) establish(FRAGMENT_ACCEPTED);
            if (m_state != TUDP_ESTABLISHED) return 0;
            // Set for duplicates too: a peer that resends may have missed the last acknowledgement
            // and needs another.
            m_ackPending = true;
            onData(packet);
            return 0;
        default:
            return 0;
    }
}

void CConnection::onData(const CUdpPacket& packet) {
    uint32_t sequence = packet.Sequence();
    if (packet.DataLength() <= 0) return;
    if (before(sequence, m_nextExpected)) return;  // a duplicate
    if (sequence == m_nextExpected) {
        deliverInOrder(packet);
        return;
    }
    if (m_store.count(sequence)) return;  // a second copy of a stored packet
    auto stored = std::make_unique<CUdpPacket>();
    stored->Assign(packet.Bytes(), static_cast<int>(packet.Length()));
    m_store.emplace(sequence, std::move(stored));
}

void CConnection::deliverInOrder(const CUdpPacket& packet) {
    // One data event per run of packets without a gap, split so that no event exceeds what the link event
    // queue's consumers take.
    std::vector<char> merged;
    merged.reserve(static_cast<size_t>(TUDP_MAX_DATA) * 4);
    auto append = [&](const char* data, int length) {
        if (merged.size() + static_cast<size_t>(length) > static_cast<size_t>(FRAGMENT_BUFFER_SIZE)) {
            post(FRAGMENT_DATA, merged.data(), static_cast<int>(merged.size()));
            merged.clear();
        }
        merged.insert(merged.end(), data, data + length);
        m_nextExpected += static_cast<uint32_t>(length);
    };
    append(packet.Data(), packet.DataLength());
    // With 1401 expected and 2801 stored, the arrival of 1401 with 1400 bytes moves the expected
    // number to 2801, which the loop then finds and appends. It stops at the first gap.
    for (auto next = m_store.find(m_nextExpected); next != m_store.end();
         next = m_store.find(m_nextExpected)) {
        // Taken out of the map first, so the bytes outlive the erase.
        std::unique_ptr<CUdpPacket> stored = std::move(next->second);
        m_store.erase(next);
        append(stored->Data(), stored->DataLength());
    }
    // Stored packets that start inside what was delivered (only a peer that re-cuts its data sends such)
    // can never be delivered whole any more.
    for (auto it = m_store.begin(); it != m_store.end();) {
        it = before(it->first, m_nextExpected) ? m_store.erase(it) : std::next(it);
    }
    if (!merged.empty()) post(FRAGMENT_DATA, merged.data(), static_cast<int>(merged.size()));
}

void CConnection::CheckTimeout() {
    CEngineAutoLock guard(&m_lock);
    if (m_state == TUDP_CLOSED) return;
    uint32_t now = VexoGetTickCount();
    // Unsigned subtraction keeps the elapsed time right when the tick counter wraps.
    if (now - m_lastReceived >= kSilenceMs) {
        giveUp();
        return;
    }
    if (m_window.CheckResend() == SLIDER_GIVE_UP) {
        giveUp();
        return;
    }
    if (m_state == TUDP_ESTABLISHED && m_ackPending && now - m_lastAckSent >= m_ackInterval) {
        // Cumulative: one acknowledgement of 2801 covers packets 1 and 1401 together, so a burst
        // of data needs only one reply.
        sendControl(TUDP_ACK, m_nextSequence, m_nextExpected);
        m_lastAckSent = now;
        m_ackPending = false;
    }
}

int CConnection::State() {
    CEngineAutoLock guard(&m_lock);
    return m_state;
}

uint32_t CConnection::NextSequence() {
    CEngineAutoLock guard(&m_lock);
    return m_nextSequence;
}

uint32_t CConnection::NextExpected() {
    CEngineAutoLock guard(&m_lock);
    return m_nextExpected;
}

size_t CConnection::StoredCount() {
    CEngineAutoLock guard(&m_lock);
    return m_store.size();
}

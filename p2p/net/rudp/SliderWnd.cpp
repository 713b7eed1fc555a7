#include "p2p/net/rudp/SliderWnd.h"

#include <algorithm>

#include "p2p/core/VexoEvent.h"
#include "p2p/net/rudp/UdpPacket.h"

namespace {
// Sequence a lies before b in serial-number order, so numbering keeps working past 2^32 bytes.
bool before(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }
// Small packets (acknowledgement-sized data) are cheap to send twice on each resend.
constexpr uint32_t kSmallPacket = 69;
}  // namespace

CSliderWnd::CSliderWnd(IPacketLink* connection) : m_connection(connection) {}

CSliderWnd::~CSliderWnd() { Clear(); }

void CSliderWnd::transmit(CUdpPacket* packet, int times) {
    m_connection->SendPacket(packet, times);
    packet->m_time = VexoGetTickCount();
    ++packet->m_sendCount;
    if (!packet->m_inFlight) {
        packet->m_inFlight = true;
        ++m_inFlight;
    }
}

void CSliderWnd::sendAllowed() {
    for (CUdpPacket* packet : m_queue) {
        if (m_inFlight >= m_window) break;
        if (packet->m_sendCount == 0) transmit(packet, 1);
    }
}

void CSliderWnd::Send(CUdpPacket* packet) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_queue.push_back(packet);
    if (m_inFlight < m_window) transmit(packet, 1);
}

void CSliderWnd::Acknowledge(uint32_t number) {
    std::lock_guard<std::mutex> guard(m_lock);
    while (!m_queue.empty() && before(m_queue.front()->Sequence(), number)) {
        CUdpPacket* packet = m_queue.front();
        m_queue.pop_front();
        if (packet->m_inFlight) m_inFlight = std::max(m_inFlight - 1, 0);
        delete packet;
    }
    if (m_window < m_threshold) {
        m_window *= 2;
    } else {
        m_window += 1;
    }
    // Packets queued behind a full window go out as soon as the window has room again.
    sendAllowed();
}

SliderResend CSliderWnd::CheckResend() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_queue.empty()) return SLIDER_IDLE;
    CUdpPacket* packet = m_queue.front();
    uint32_t now = VexoGetTickCount();
    uint32_t since = now - packet->m_time;
    if (packet->Sequence() == 0) {
        if (packet->m_sendCount > 0 && since < kConnectResendMs) return SLIDER_IDLE;
        if (packet->m_sendCount >= kConnectSends) return SLIDER_GIVE_UP;
    } else if (packet->m_sendCount > 0 && since < kDataResendMs * packet->m_sendCount) {
        return SLIDER_IDLE;
    }
    bool small = packet->Sequence() != 0 && packet->Length() < kSmallPacket;
    if (packet->m_sendCount >= 2) {
        m_threshold = std::max((m_window + 1) / 2, 2);
        m_window = 1;
    }
    transmit(packet, small ? 2 : 1);
    return SLIDER_RESENT;
}

void CSliderWnd::Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    for (CUdpPacket* packet : m_queue) delete packet;
    m_queue.clear();
    // Nothing is left in flight once the queue is gone; a stale count would shrink the window for good.
    m_inFlight = 0;
}

int CSliderWnd::Window() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_window;
}

int CSliderWnd::Threshold() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_threshold;
}

int CSliderWnd::InFlight() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_inFlight;
}

size_t CSliderWnd::Queued() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_queue.size();
}

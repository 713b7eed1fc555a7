/*
 * Sends rate reports over UDP and repeats the latest one until it is acknowledged or its resends
 * run out. Init opens the socket and stores the peer id inside m_report; Report rebuilds that
 * buffer under the next sequence number and sends it at once; Process, called again and again,
 * resends it and reads the answer. m_state goes from kClosed to kReady to kSent, and Close returns
 * it to kClosed. m_lock guards the fields, while g_instanceLock guards just the shared instance.
 */
#include "p2p/net/servers/Statistic.h"

#include <unistd.h>

#include <cstring>
#include <memory>

#include "p2p/core/EngineSettings.h"
#include "p2p/core/EngineState.h"
#include "p2p/core/VexoEvent.h"
#include "p2p/net/rudp/TudpTracker.h"
#include "p2p/net/servers/ServerWire.h"

namespace {
std::mutex g_instanceLock;
std::unique_ptr<CStatistic> g_instance;
}  // namespace

void BuildStatisticReport(uint8_t out[STATISTIC_REPORT_LENGTH], uint32_t sequence, const uint8_t peerId[20],
                          uint8_t natType, uint8_t speedLimitLevel, uint32_t downloadRate, uint32_t uploadRate) {
    memset(out, 0, STATISTIC_REPORT_LENGTH);
    PutBE16(out, STATISTIC_REPORT_LENGTH);
    PutBE16(out + 2, STATISTIC_REPORT_COMMAND);
    PutBE32(out + 4, sequence);
    memcpy(out + 8, peerId, 20);
    out[28] = natType;
    out[29] = speedLimitLevel;
    out[30] = 5;
    out[31] = 0;
    // Whole KiB/s, rounded down: 1536000 bytes per second goes out as 1500, and 1023 as 0.
    PutBE32(out + 32, downloadRate / 1024);
    PutBE32(out + 36, uploadRate / 1024);
}

CStatistic* CStatistic::Instance() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    if (!g_instance) g_instance = std::make_unique<CStatistic>();
    return g_instance.get();
}

void CStatistic::FreeInstance() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    g_instance.reset();
}

CStatistic::~CStatistic() { Close(); }

void CStatistic::Init(const uint8_t peerId[20]) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_state != kClosed || !peerId) return;
    auto settings = GetEngineSettings();
    m_server = ResolveServer(settings->statisticsHost.c_str(), settings->statisticsFallbackAddress);
    m_port = settings->statisticsPort;
    memset(m_report, 0, sizeof m_report);
    memcpy(m_report + 8, peerId, 20);
    m_socket = OpenUdpSocket(0, 0);
    // Without a socket the state stays kClosed, so Report does nothing and Init may be tried
    // again.
    if (m_socket >= 0) m_state = kReady;
}

void CStatistic::Report(uint32_t downloadRate, uint32_t uploadRate) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_state != kReady && m_state != kSent) return;
    // BuildStatisticReport zeroes m_report before filling it, and the peer id is kept nowhere
    // else, so it is copied out first.
    uint8_t peerId[20];
    memcpy(peerId, m_report + 8, 20);
    const int level = g_speedlimit.load();  // the level in force, as the player last set it
    BuildStatisticReport(m_report, ++m_sequence, peerId, static_cast<uint8_t>(GetEngineNatType()),
                         static_cast<uint8_t>(level), downloadRate, uploadRate);
    SendDatagram(m_socket, m_server, m_port, m_report, sizeof m_report);
    m_awaitingAck = true;
    m_resends = 0;
    m_lastSend = VexoGetTickCount();
    m_state = kSent;
}

// The lock is held through the receive, so Close cannot close the socket under it (its number could
// then be reused by another socket, whose datagram this would take).
void CStatistic::Process(int waitMs) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_state != kSent) return;
    uint32_t now = VexoGetTickCount();
    // The unsigned difference survives a wrap of the tick counter: a send at 0xFFFFFF00 and a pass
    // at 0x1400 are 5376 ms apart, so the resend is due.
    if (m_awaitingAck && m_resends < kMaxResends && static_cast<uint32_t>(now - m_lastSend) > kResendMs) {
        SendDatagram(m_socket, m_server, m_port, m_report, sizeof m_report);
        ++m_resends;
        m_lastSend = now;
    }
    uint8_t buffer[100];
    uint32_t address = 0;
    uint16_t port = 0;
    int n = ReceiveDatagram(m_socket, waitMs, buffer, sizeof buffer, &address, &port);
    // The sequence number ends at byte 8, so shorter datagrams are dropped, as are those from
    // another sender. A late answer to a replaced report fails the sequence test below.
    if (n < 8 || n > static_cast<int>(sizeof buffer) || address != m_server || port != m_port) return;
    if (GetBE16(buffer) == 12 && GetBE32(buffer + 4) == m_sequence) m_awaitingAck = false;
}

void CStatistic::Close() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_state = kClosed;
    if (m_socket >= 0) close(m_socket);
    m_socket = -1;
}

int CStatistic::GetState() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_state;
}

bool CStatistic::AwaitingAck() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_awaitingAck;
}

uint32_t CStatistic::Sequence() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_sequence;
}

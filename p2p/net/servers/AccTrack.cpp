/*
 * Asks a tracker over UDP for the server to use for one hash at a time. Init opens the socket, and
 * Accelerate prepares the request or, if the task manager already knows the server, a finished
 * result. Process has to be called repeatedly to send, resend and take in the reply, which
 * GetResult then hands out once. All of them share one request, one reply buffer and a sequence
 * number under a recursive lock.
 */
#include "p2p/net/servers/AccTrack.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "p2p/core/EngineLog.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/TaskMgr.h"
#include "p2p/core/VexoEvent.h"
#include "p2p/net/servers/ServerWire.h"

// Without a slash, find returns npos and substr keeps the whole rest.
std::string ReferringHost(const std::string& site) {
    std::string rest = site.rfind("http://", 0) == 0 ? site.substr(7) : site;
    return rest.substr(0, rest.find('/'));
}

// Installs the factory only when no service exists yet. The result is null when the running
// service is of another class.
CAccTrack* CAccTrack::Instance() {
    IAccTrack* service = CAccTrackInterface::Instance();
    if (!service) {
        Install();
        service = CAccTrackInterface::Instance();
    }
    return dynamic_cast<CAccTrack*>(service);
}

void CAccTrack::FreeInstance() { CAccTrackInterface::FreeInstance(); }

void CAccTrack::Install() {
    CAccTrackInterface::SetFactory([] { return std::make_unique<CAccTrack>(); });
}

CAccTrack::CAccTrack() = default;

CAccTrack::~CAccTrack() { Close(); }

// A hook takes the place of the task manager as receiver of state changes; an empty one brings the
// task manager back.
void CAccTrack::SetAgentStateHook(std::function<void(const uint8_t*, uint32_t)> hook) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_accMode = std::move(hook);
}

// Called with m_lock held, so a hook runs under the lock and may call back in on the same thread.
void CAccTrack::setAgentState(const uint8_t hash[20], uint32_t state) {
    if (m_accMode) {
        m_accMode(hash, state);
    } else if (CTaskMgr* tasks = CTaskMgrInterFace::Instance()) {
        tasks->SetAccMode(hash, state, 1);
    }
}

void CAccTrack::Init(const uint8_t peerId[20]) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_notStarted || !peerId) return;
    auto settings = GetEngineSettings();
    m_tracker = ResolveServer(settings->accTrackerHost.c_str(), settings->accTrackerFallbackAddress);
    m_trackerPort = settings->accTrackerPort;
    memcpy(m_peerId, peerId, 20);
    m_socket = OpenUdpSocket(0, 0);
    // m_notStarted stays true on failure, so Init can be called again; after a success further
    // calls do nothing.
    if (m_socket < 0) return;
    m_notStarted = false;
    WriteLog(3, "AccTrack Init Ok\n");
}

void CAccTrack::Accelerate(const uint8_t hash[20]) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_notStarted || !hash) return;
    // Only one hash is handled at a time, so a different one still being asked for is set back to
    // state 0 first.
    if (m_active && memcmp(m_hash, hash, 20) != 0) setAgentState(m_hash, 0);
    setAgentState(hash, 1);
    memcpy(m_hash, hash, 20);
    uint32_t address = 0;
    uint16_t port = 0;
    CTaskMgr* tasks = CTaskMgrInterFace::Instance();
    if (tasks && tasks->GetAccServer(hash, &address, &port) == 1 && address != 0) {
        // The server is known already: a ready result naming it.
        memset(m_reply, 0, sizeof m_reply);
        memcpy(m_reply + 12, &address, 4);
        memcpy(m_reply + 16, &port, 2);
        m_resultReady = true;
        m_active = false;
        return;
    }
    std::string host = ReferringHost(GetEngineSettings()->accReferringSite);
    // The host follows a 48-byte fixed part and is cut to fit the buffer; an 11-byte host gives a
    // packet length of 59.
    if (host.size() > sizeof m_packet - 48) host.resize(sizeof m_packet - 48);
    memset(m_packet, 0, sizeof m_packet);
    memcpy(m_packet + 48, host.data(), host.size());
    m_packetLength = 48 + host.size();
    PutBE16(m_packet, static_cast<uint16_t>(m_packetLength));
    PutBE16(m_packet + 2, ACC_REQUEST_COMMAND);
    PutBE32(m_packet + 4, m_sequence);
    memcpy(m_packet + 28, hash, 20);
    m_active = true;
    m_resultReady = false;
    // m_lastSend is kept, so a new request still waits out the interval since the previous send.
    m_sendCount = 0;
}

void CAccTrack::Process(int waitMs) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_notStarted || !m_active) return;
    // Sends are used up without an accepted reply: the hash goes to state 3 and the request ends
    // with no result.
    if (m_sendCount >= kMaxSends) {
        setAgentState(m_hash, 3);
        m_active = false;
        m_sendCount = 0;
        return;
    }
    uint32_t now = VexoGetTickCount();
    if (static_cast<uint32_t>(now - m_lastSend) > kSendIntervalMs) {
        memcpy(m_packet + 8, m_peerId, 20);
        SendDatagram(m_socket, m_tracker, m_trackerPort, m_packet, m_packetLength);
        m_lastSend = now;
        ++m_sendCount;
    }
    uint8_t buffer[100];
    uint32_t address = 0;
    uint16_t port = 0;
    int n = ReceiveDatagram(m_socket, waitMs, buffer, sizeof buffer, &address, &port);
    if (n < ACC_REPLY_LENGTH || n > static_cast<int>(sizeof buffer)) return;
    // Only the tracker currently in use, answering the current sequence number, is heard; other
    // datagrams are dropped and the request stays active.
    if (address != m_tracker || port != m_trackerPort || GetBE16(buffer) != ACC_REPLY_LENGTH ||
        GetBE32(buffer + 4) != m_sequence) {
        return;
    }
    memcpy(m_reply, buffer, ACC_REPLY_LENGTH);
    m_sendCount = 0;
    // Code 5 redirects: the reply names another tracker. The request stays active with its send
    // count back at 0, so the new tracker gets the full number of tries, and later requests go
    // there too.
    if (GetBE32(buffer + 8) == 5) {
        memcpy(&m_tracker, buffer + 12, 4);
        m_trackerPort = GetBE16(buffer + 16);
        return;
    }
    m_active = false;
    m_resultReady = true;
}

int CAccTrack::GetResult(uint8_t hash[20], uint32_t* address, uint16_t* port) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_notStarted || !m_resultReady) return 0;
    // Moving the number on makes late replies to the finished request fail the check in Process.
    ++m_sequence;
    m_resultReady = false;
    if (GetBE32(m_reply + 8) != 0) {
        setAgentState(m_hash, 3);
        return 0;
    }
    if (address) memcpy(address, m_reply + 12, 4);
    // Copied as the bytes stand in the reply, unlike m_trackerPort, which is decoded from
    // big-endian.
    if (port) memcpy(port, m_reply + 16, 2);
    if (hash) memcpy(hash, m_hash, 20);
    uint16_t window = GetBE16(m_reply + 18);
    // Values outside 3 to 10 leave the current setting alone.
    if (window >= 3 && window <= 10) SetAccelerationWindowUnits(window);
    return 1;
}

// May be called twice, as the destructor does after an explicit Close; the socket is closed once.
// Init can start the service again afterwards.
void CAccTrack::Close() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_notStarted = true;
    if (m_socket >= 0) close(m_socket);
    m_socket = -1;
}

bool CAccTrack::IsActive() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_active;
}

uint32_t CAccTrack::TrackerAddress() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_tracker;
}

uint16_t CAccTrack::TrackerPort() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_trackerPort;
}

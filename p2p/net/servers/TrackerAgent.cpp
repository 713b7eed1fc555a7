/*
 * Keeps a login at a tracker and carries requests to it over UDP, or over a TCP relay while agent
 * mode is on, with one thread for each path. SendRequest numbers a packet and puts it in m_sent or
 * m_pending; sendUdp and sendRelayDue send what is due and move pending requests to m_sent, where
 * they stay until matchReply finds their reply. Replies from both paths go through DispatchReply,
 * which acts on login and keep-alive results and queues what GetReply hands out. Init must open
 * the socket and queue the login before the threads start, and Stop joins them before it closes
 * the sockets.
 */
#include "p2p/net/servers/TrackerAgent.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineLog.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/EngineState.h"
#include "p2p/core/Utility.h"
#include "p2p/core/VexoEvent.h"
#include "p2p/core/VexoIni.h"
#include "p2p/net/PeerId.h"
#include "p2p/net/rudp/ConnectMgr.h"
#include "p2p/net/servers/ServerWire.h"
#include "p2p/net/thread/TudpService.h"

namespace {

constexpr char kRelaySection[] = "AGENTLIST";

std::string RelayFilePath() { return EngineFolders::CurrentRoot() + "Agent.ini"; }

// Unsigned subtraction keeps the span right when the tick counter wraps: since 0xFFFFFFF0 and now
// 0x10 give 32 ms.
bool Elapsed(uint32_t now, uint32_t since, uint32_t span) { return static_cast<uint32_t>(now - since) >= span; }

}  // namespace

// Bytes 4 to 27 stay zero here: SendRequest later writes the sequence number at 4 and the 20-byte
// peer id at 8. Command 0x0301 becomes the bytes 3 and 1, which Request::Command reads back as one
// word.
void BuildTrackerHeader(uint8_t* packet, uint16_t length, uint16_t command) {
    memset(packet, 0, TRACKER_HEADER_LENGTH);
    PutBE16(packet, length);
    packet[2] = 3;
    packet[3] = static_cast<uint8_t>(command);
}

uint16_t CTrackerAgent::Request::Command() const { return GetBE16(packet.data() + 2); }
uint32_t CTrackerAgent::Request::Sequence() const { return GetBE32(packet.data() + 4); }

CTrackerAgent::CTrackerAgent() : CTrackerAgent(Options{}) {}

CTrackerAgent::CTrackerAgent(Options options) : m_options(options) {
    VexoCreateThreadEvent(&m_replyCond, &m_replyMutex);
}

CTrackerAgent::~CTrackerAgent() {
    Stop();
    VexoDestroyThreadEvent(&m_replyCond, &m_replyMutex);
}

void CTrackerAgent::Install() {
    CTrackerInterface::SetFactory([] { return std::make_unique<CTrackerAgent>(); });
}

// On an agent that already runs this returns true and ignores peerId. It fails without a local
// address or when neither port can be opened, and m_running is then still false, so it can be
// called again.
bool CTrackerAgent::Init(const uint8_t* peerId) {
    if (m_running.load()) return true;
    auto settings = GetEngineSettings();
    if (CurrentLocalAddress() == 0) {
        WriteLog(1, "In trackeragent run g_uHostIP 0\n");
        return false;
    }
    // With NAT type 6 requests use the relay from the start instead of after 16 s of silence.
    m_agentMode = GetEngineNatType() == 6;
    resolveTracker();

    // The engine's listen port, which the login tells the tracker: peers it names this engine to reach it
    // there over TCP and, through this socket, over reliable UDP.
    uint16_t listenPort = g_listenPort.load();
    int fd = OpenUdpSocket(settings->listenBindAddress, listenPort);
    if (fd < 0) fd = OpenUdpSocket(settings->listenBindAddress, GetRandomPort());
    if (fd < 0) {
        WriteLog(1, "trackeragent udp socket failed %d\n", errno);
        return false;
    }
    int buffer = 1 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    // The port is read back because the random one may be in use; Login reports m_localPort to the
    // tracker.
    sockaddr_in bound{};
    socklen_t boundLength = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength);
    m_localPort = ntohs(bound.sin_port);
    m_socket = fd;
    m_running = true;

    {
        CEngineAutoLock guard(&m_requestLock);
        memset(m_peerId, 0, sizeof m_peerId);
        if (peerId) {
            memcpy(m_peerId, peerId, 20);
            // Bytes 4 to 7 of a given id are replaced by the last four digits of the client
            // number, padded with zeros: 12345 gives "2345" and 87 gives "0087". The fifth byte of
            // digits holds the terminator, which is not copied.
            char digits[5];
            snprintf(digits, sizeof digits, "%04u", VEXO_CLIENT_NUMBER % 10000);
            memcpy(m_peerId + 4, digits, 4);
            SetEnginePeerId(m_peerId);
        } else {
            GeneratePeerId(m_peerId);
        }
    }
    // Queued before the threads exist, so the first sendUdp finds the login in m_sent. It needs
    // m_localPort and m_peerId, both set above.
    Login();
    uint32_t now = VexoGetTickCount();
    // The timers start from now, before the threads read them. From a stamp of 0 the first pass
    // could take 120 s as elapsed, resolve the tracker again and drop the login state.
    m_keepAliveBase = now;
    m_lastReply = now;
    m_silenceStamp = now;
    m_relayStamp = now;
    m_relayIP = 0;
    m_relayPort = settings->relayPort;
    if (m_options.threads) {
        m_trackerThread = std::thread([this] { trackerThread(); });
        m_relayThread = std::thread([this] { relayThread(); });
    }
    if (ITudpManager* tudp = CTudpInterface::Instance()) {
        if (auto* manager = dynamic_cast<CConnectMgr*>(tudp)) manager->SetTracker(this);
    }
    return true;
}

void CTrackerAgent::Stop() {
    // Clearing m_running ends both thread loops, and Notify cuts the relay thread's pause short.
    // The joins come before any socket is closed, so no pass is using one by then. A second call,
    // such as the destructor's, finds wasRunning false and sends no logout.
    bool wasRunning = m_running.exchange(false);
    m_relayWake.Notify();
    if (m_trackerThread.joinable()) m_trackerThread.join();
    if (m_relayThread.joinable()) m_relayThread.join();
    if (ITudpManager* tudp = CTudpInterface::Instance()) {
        if (auto* manager = dynamic_cast<CConnectMgr*>(tudp)) manager->SetTracker(nullptr);
    }
    int fd = m_socket.load();
    if (wasRunning && m_loggedIn.load() && fd >= 0) {
        uint8_t logout[TRACKER_HEADER_LENGTH];
        BuildTrackerHeader(logout, TRACKER_HEADER_LENGTH, TRACKER_CMD_LOGOUT);
        {
            CEngineAutoLock guard(&m_requestLock);
            PutBE32(logout + 4, m_sequence);
            m_sequence += 1;
            memcpy(logout + 8, m_peerId, 20);
        }
        // No reply is awaited and UDP may lose a datagram, so the same logout, with one sequence
        // number, goes out three times, 30 ms apart.
        for (int i = 0; i < 3; ++i) {
            if (i > 0) PauseMs(30);
            SendDatagram(fd, m_trackerIP.load(), m_trackerPort.load(), logout, sizeof logout);
        }
    }
    m_loggedIn = false;
    m_agentMode = false;
    m_relayIP = 0;
    m_relayPort = GetEngineSettings()->relayPort;
    closeRelay();
    fd = m_socket.exchange(-1);
    if (fd >= 0) close(fd);
}

// Copies the packet and overwrites its sequence number and peer id, so the caller may leave both
// empty. The counter grows by the packet's length: after a 28-byte packet numbered 100 the next is
// 128. A return of 1 means queued, not sent.
int CTrackerAgent::SendRequest(const uint8_t* packet, int length, int urgent) {
    if (!packet || length < TRACKER_HEADER_LENGTH || length > TRACKER_MAX_PACKET) return 0;
    uint32_t now = VexoGetTickCount();
    CEngineAutoLock guard(&m_requestLock);
    Request request{now, now, now, std::vector<uint8_t>(packet, packet + length)};
    memcpy(request.packet.data() + 8, m_peerId, 20);
    PutBE32(request.packet.data() + 4, m_sequence);
    m_sequence += static_cast<uint32_t>(length);
    if (!urgent) {
        m_pending.push_back(std::move(request));
        return 1;
    }
    // Dating both sends 5 s back makes the request due on the next pass of either path.
    request.udpSent = now - kResendMs;
    request.relaySent = now - kResendMs;
    // An urgent request goes second when a login or keep-alive leads: until the login holds,
    // sendUdp looks no further than the front, and checkTimers looks there to see whether a
    // keep-alive is still needed.
    bool behindLead = !m_sent.empty() && (m_sent.front().Command() == TRACKER_CMD_LOGIN ||
                                          m_sent.front().Command() == TRACKER_CMD_KEEPALIVE);
    if (behindLead) {
        m_sent.insert(m_sent.begin() + 1, std::move(request));
    } else {
        m_sent.push_front(std::move(request));
    }
    return 1;
}

// On entry *length is the buffer's capacity, on success the reply's size. A reply that does not
// fit returns 0 and stays at the front of the queue, so a call with a larger buffer can still
// fetch it.
int CTrackerAgent::GetReply(uint8_t* buffer, int* length) {
    if (!buffer || !length) return 0;
    CEngineAutoLock guard(&m_replyLock);
    if (m_replies.empty() || static_cast<int>(m_replies.front().size()) > *length) return 0;
    const auto& reply = m_replies.front();
    memcpy(buffer, reply.data(), reply.size());
    *length = static_cast<int>(reply.size());
    m_replies.pop_front();
    return 1;
}

bool CTrackerAgent::HasReply() {
    CEngineAutoLock guard(&m_replyLock);
    return !m_replies.empty();
}

// The pair stays owned by the agent and is valid until its destruction. m_replyMutex serves the
// signal alone; the queue itself is under m_replyLock, so a woken caller asks HasReply or
// GetReply.
int CTrackerAgent::GetReplyEvent(pthread_cond_t** cond, pthread_mutex_t** mutex) {
    if (cond) *cond = &m_replyCond;
    if (mutex) *mutex = &m_replyMutex;
    return 1;
}

// Adds 8 bytes to the 28-byte header: local address, port, NAT type and a zero. It is queued as
// urgent because pending requests wait until the login has succeeded.
void CTrackerAgent::Login() {
    uint8_t login[TRACKER_LOGIN_LENGTH];
    BuildTrackerHeader(login, TRACKER_LOGIN_LENGTH, TRACKER_CMD_LOGIN);
    uint32_t local = CurrentLocalAddress();
    memcpy(login + 28, &local, 4);
    PutBE16(login + 32, m_localPort.load());
    login[34] = static_cast<uint8_t>(GetEngineNatType());
    login[35] = 0;
    m_trackerPort = GetEngineSettings()->trackerPort;
    SendRequest(login, TRACKER_LOGIN_LENGTH, 1);
}

void CTrackerAgent::GetPeerId(uint8_t out[20]) {
    CEngineAutoLock guard(&m_requestLock);
    memcpy(out, m_peerId, 20);
}

void CTrackerAgent::resolveTracker() {
    auto settings = GetEngineSettings();
    m_trackerIP = ResolveServer(settings->trackerHost.c_str(), settings->trackerFallbackAddress);
    m_trackerPort = settings->trackerPort;
}

// ---- tracker thread ----

void CTrackerAgent::trackerThread() {
    // The lookup runs on this thread, so Init does not wait for it. GetServerAddr returns 0 until
    // it is done, and the first pass, which sends the login, comes after it.
    auto settings = GetEngineSettings();
    m_cloudAddress = ResolveHostName(settings->cloudServiceHost.c_str());
    while (m_running.load()) TrackerPass(200);
}

void CTrackerAgent::TrackerPass(int waitMs) {
    uint8_t buffer[TRACKER_MAX_PACKET];
    uint32_t address = 0;
    uint16_t port = 0;
    int n = ReceiveDatagram(m_socket.load(), waitMs, buffer, sizeof buffer, &address, &port);
    if (n < 0) {
        int error = errno;
        // The pause keeps an error that returns at once from spinning the thread's loop.
        if (error != ECONNRESET && error != ETIMEDOUT) PauseMs(100);
    } else if (n > 0 && n <= TRACKER_MAX_PACKET) {
        handleUdpDatagram(buffer, n, address, port);
    }
    uint32_t now = VexoGetTickCount();
    checkTimers(now);
    sendUdp(now);
}

// Tells two protocols on one socket apart by their length field. A tracker packet of 300 bytes
// starts with 01 2C, a reliable UDP one with 00 00 01 2C. The two cannot be confused, because a
// datagram of at most 1500 bytes leaves the upper half of a 32-bit length zero. A datagram that
// fits neither form is dropped.
void CTrackerAgent::handleUdpDatagram(const uint8_t* data, int length, uint32_t address, uint16_t port) {
    if (length >= 2 && GetBE16(data) == length) {
        // Only the tracker's own address and port speak for the tracker.
        if (address != m_trackerIP.load() || port != m_trackerPort.load()) {
            WriteLog(3, "trackeragent: reply from a foreign sender ignored\n");
            return;
        }
        // DispatchReply runs while the answered request is still in m_sent. If it calls Login with
        // the old login in front, the new one is placed second and moves up when matchReply
        // removes the old.
        DispatchReply(data, length);
        if (matchReply(data, length)) m_silenceStamp = VexoGetTickCount();
        // A packet from the tracker shows that the direct path works, even if it matches no
        // request, so the relay is no longer needed.
        m_agentMode = false;
        return;
    }
    if (length >= 4 && GetBE32(data) == static_cast<uint32_t>(length)) {
        if (ITudpManager* tudp = CTudpInterface::Instance()) {
            tudp->OnRecv(address, htons(port), m_socket.load(), reinterpret_cast<const char*>(data), length);
        }
    }
}

bool CTrackerAgent::matchReply(const uint8_t* packet, int length) {
    if (length < 8) return false;
    uint32_t sequence = GetBE32(packet + 4);
    CEngineAutoLock guard(&m_requestLock);
    auto it = std::find_if(m_sent.begin(), m_sent.end(), [&](const Request& r) { return r.Sequence() == sequence; });
    if (it == m_sent.end()) return false;
    m_sent.erase(it);
    // A match on either path puts off the next keep-alive and the end of the login. m_silenceStamp
    // is left to the UDP caller, so that relay replies do not hide a silent UDP path.
    uint32_t now = VexoGetTickCount();
    m_lastReply = now;
    m_keepAliveBase = now;
    return true;
}

void CTrackerAgent::queueReply(const uint8_t* packet, int length) {
    {
        CEngineAutoLock guard(&m_replyLock);
        m_replies.emplace_back(packet, packet + length);
    }
    // Signalled after m_replyLock is released, so the woken reader need not wait for it.
    VexoSetThreadEvent(&m_replyCond, &m_replyMutex);
}

void CTrackerAgent::DispatchReply(const uint8_t* packet, int length) {
    if (!packet || length < 8) return;
    uint16_t command = GetBE16(packet + 2);
    if (command == TRACKER_CMD_LOGIN) {
        // The result is at byte 14, so a login reply needs at least 15 bytes; bytes 8 to 11 hold
        // an address.
        if (length < 15) return;
        uint8_t result = packet[14];
        if (result == 0 || result == 1) {
            uint32_t publicIP;
            memcpy(&publicIP, packet + 8, 4);
            m_publicIP = publicIP;
            if (m_agentMode.load()) rememberRelay();
            // A type of 6 or 7 is tested again once the tracker answers. If the new type is below
            // 6, the login is repeated to report it, and neither m_loggedIn nor the reply queue
            // changes until that second login is answered. That answer skips this test, so the
            // repeat ends there.
            if (GetEngineNatType() > 5) {
                int type = StunNatTest(GetEngineSettings()->stunServerHost.c_str(), 0) & 7;
                SetEngineNatType(type);
                if (type < 6) {
                    Login();
                    return;
                }
            }
            m_loggedIn = true;
            queueReply(packet, length);
            WriteLog(3, result == 0 ? "---------login ok 1---------\n" : "---------login ok 2---------\n");
        } else if (result == 2) {
            WriteLog(3, "peerid already existed\n");
            m_loggedIn = false;
            {
                CEngineAutoLock guard(&m_requestLock);
                // Requests already queued need no change: sendToTracker and sendRelay write the
                // current id into each packet as it goes out.
                GeneratePeerId(m_peerId);
            }
            Login();
        } else if (result == 3) {
            // The reply names another tracker address. It is stored before Login queues the
            // request, and from then on handleUdpDatagram accepts tracker packets from that
            // address alone.
            uint32_t moved;
            memcpy(&moved, packet + 8, 4);
            m_trackerIP = moved;
            Login();
            m_loggedIn = false;
        } else {
            m_loggedIn = false;
        }
        return;
    }
    if (command == TRACKER_CMD_KEEPALIVE) {
        if (length < 9) return;
        if (packet[8] == 0) {
            // Success is not queued for GetReply. Result 2 asks for a new login and is queued, so
            // the reader learns of it; other results change nothing.
            m_loggedIn = true;
        } else if (packet[8] == 2) {
            Login();
            m_loggedIn = false;
            queueReply(packet, length);
        }
        return;
    }
    queueReply(packet, length);
}

void CTrackerAgent::checkTimers(uint32_t now) {
    {
        CEngineAutoLock guard(&m_requestLock);
        // Both ages are needed. With nothing outstanding the silence stamp grows old between
        // keep-alives, 40 s apart, without anything being wrong. A front request unanswered for
        // over 16 s has had UDP sends at about 0, 5, 10 and 15 s.
        if (!m_sent.empty() && Elapsed(now, m_silenceStamp.load(), kAgentModeMs) &&
            static_cast<uint32_t>(now - m_sent.front().created) > kAgentModeMs && !m_agentMode.load()) {
            WriteLog(3, "trackeragent: tracker silent, requests go through the relay\n");
            m_agentMode = true;
        }
    }
    if (Elapsed(now, m_silenceStamp.load(), kReResolveMs)) {
        resolveTracker();
        // Restarting the stamp spaces the lookups 120 s apart. Agent mode stays on if it was,
        // since nothing here clears it.
        m_silenceStamp = now;
    }
    if (Elapsed(now, m_keepAliveBase.load(), kKeepAliveMs)) {
        // The base moves by the period, not to now, so a late pass does not shift the rhythm: from
        // base 10000 a pass at 50150 sets 50000, and the next is due at 90000.
        m_keepAliveBase = m_keepAliveBase.load() + kKeepAliveMs;
        bool leads;
        {
            CEngineAutoLock guard(&m_requestLock);
            leads = !m_sent.empty() && (m_sent.front().Command() == TRACKER_CMD_LOGIN ||
                                        m_sent.front().Command() == TRACKER_CMD_KEEPALIVE);
        }
        // A login or keep-alive at the front is still being resent and does the same job, so a
        // second one is not added.
        if (!leads) {
            uint8_t keepAlive[TRACKER_HEADER_LENGTH];
            BuildTrackerHeader(keepAlive, TRACKER_HEADER_LENGTH, TRACKER_CMD_KEEPALIVE);
            SendRequest(keepAlive, TRACKER_HEADER_LENGTH, 1);
        }
    }
    if (Elapsed(now, m_lastReply.load(), kLoginLifetimeMs)) m_loggedIn = false;
}

// The caller holds m_requestLock, which guards both the request and m_peerId.
void CTrackerAgent::sendToTracker(Request& request) {
    memcpy(request.packet.data() + 8, m_peerId, 20);
    SendDatagram(m_socket.load(), m_trackerIP.load(), m_trackerPort.load(), request.packet.data(),
                 request.packet.size());
}

void CTrackerAgent::sendUdp(uint32_t now) {
    CEngineAutoLock guard(&m_requestLock);
    // In agent mode one UDP send per pass remains, which keeps testing whether the tracker answers
    // directly again.
    int budget = m_agentMode.load() ? 1 : 10;
    bool loggedIn = m_loggedIn.load();
    for (auto& request : m_sent) {
        if (budget <= 0) break;
        if (Elapsed(now, request.udpSent, kResendMs)) {
            sendToTracker(request);
            request.udpSent = now;
            --budget;
        }
        // Without a login the pass ends after the front request, so the others do not go out ahead
        // of it.
        if (!loggedIn) break;
    }
    // Resends use the budget first: three of them leave room for seven pending requests. These
    // leave oldest first, and push_front keeps the newest at the front of m_sent.
    while (loggedIn && budget > 0 && !m_pending.empty()) {
        Request request = std::move(m_pending.front());
        m_pending.pop_front();
        sendToTracker(request);
        request.udpSent = now;
        request.relaySent = now - kResendMs;
        m_sent.push_front(std::move(request));
        --budget;
    }
}

// ---- relay thread ----

void CTrackerAgent::relayThread() {
    RelayStart();
    while (m_running.load()) {
        if (m_relaySocket.load() >= 0) {
            RelayPass(100);
            continue;
        }
        // No relay connection: a pass every 200 ms; stopping cuts the pause short.
        m_relayWake.WaitFor(kRelayClosedPassMs);
        RelayPass(0);
    }
}

void CTrackerAgent::RelayStart() {
    auto settings = GetEngineSettings();
    std::string path = RelayFilePath();
    char text[64] = {0};
    uint32_t rememberedIP = 0;
    uint16_t rememberedPort = settings->relayPort;
    // Read before the download, which is written to the same path and replaces the remembered
    // relay.
    if (VexoGetPrivateProfileString(kRelaySection, "ip", "", text, sizeof text, path.c_str()) > 0) {
        in_addr parsed{};
        if (inet_pton(AF_INET, text, &parsed) == 1) rememberedIP = parsed.s_addr;
        rememberedPort = static_cast<uint16_t>(
            VexoGetPrivateProfileInt(kRelaySection, "port", settings->relayPort, path.c_str()));
    }
    m_relayList.clear();
    if (HttpGetToFile(settings->relayListUrl.c_str(), path.c_str()) == 1) {
        // Entries are ip0 with port0, ip1 with port1 and so on. The first one missing or malformed
        // ends the list, even if good ones follow. An agent without threads reads on regardless of
        // m_running.
        for (int i = 0; m_running.load() || !m_options.threads; ++i) {
            char key[16];
            snprintf(key, sizeof key, "ip%d", i);
            if (VexoGetPrivateProfileString(kRelaySection, key, "", text, sizeof text, path.c_str()) <= 0) break;
            in_addr parsed{};
            if (inet_pton(AF_INET, text, &parsed) != 1) break;
            snprintf(key, sizeof key, "port%d", i);
            int port = VexoGetPrivateProfileInt(kRelaySection, key, -1, path.c_str());
            if (port <= 0 || port > 65535) break;
            m_relayList.emplace_back(parsed.s_addr, static_cast<uint16_t>(port));
        }
    }
    m_relayIndex = 0;
    // The remembered relay comes first, then an entry picked by the clock, then the configured
    // host. At tick 5000 with three entries, 5000 / 256 is 19 and 19 % 3 is 1, the second entry.
    if (rememberedIP != 0) {
        m_relayIP = rememberedIP;
        m_relayPort = rememberedPort;
    } else if (!m_relayList.empty()) {
        m_relayIndex = static_cast<size_t>((uint64_t{VexoGetTickCount()} / 256) % m_relayList.size());
        m_relayIP = m_relayList[m_relayIndex].first;
        m_relayPort = m_relayList[m_relayIndex].second;
    } else {
        chooseRelay();
    }
    m_relayStamp = VexoGetTickCount();
}

void CTrackerAgent::chooseRelay() {
    auto settings = GetEngineSettings();
    m_relayIP = ResolveServer(settings->relayHost.c_str(), settings->relayFallbackAddress);
    m_relayPort = settings->relayPort;
}

// The old connection is closed first, since sendRelayDue dials the new address only when no relay
// socket is open. The list is walked in a circle; without a list the host is resolved afresh.
void CTrackerAgent::nextRelay() {
    closeRelay();
    if (m_relayList.empty()) {
        chooseRelay();
    } else {
        m_relayIndex = (m_relayIndex + 1) % m_relayList.size();
        m_relayIP = m_relayList[m_relayIndex].first;
        m_relayPort = m_relayList[m_relayIndex].second;
    }
}

void CTrackerAgent::rememberRelay() {
    std::string path = RelayFilePath();
    // Room for the longest dotted address, 15 characters, and its terminator.
    char ip[16];
    IpToString(m_relayIP.load(), ip);
    char port[8];
    snprintf(port, sizeof port, "%d", m_relayPort.load());
    // The list's keys go: the file now names the one relay that worked.
    std::string text = std::string("[") + kRelaySection + "]\nip=" + ip + "\nport=" + port + "\n";
    WriteFileAtomically(path, text.data(), text.size());
}

bool CTrackerAgent::connectRelay() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    sockaddr_in sa = MakeSockAddr(m_relayIP.load(), m_relayPort.load());
    int rc = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    short revents = 0;
    bool ok = rc == 0;
    if (!ok && errno == EINPROGRESS) {
        // Polled in short steps so that Stop is not held up by a relay that never answers.
        for (int waited = 0; waited < 8000 && (m_running.load() || !m_options.threads); waited += 100) {
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, 100) > 0) {
                revents = p.revents;
                // A failed connect also wakes the poll, so SO_ERROR decides whether the connection
                // stands.
                int error = 0;
                socklen_t errorLength = sizeof error;
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &errorLength);
                ok = error == 0;
                break;
            }
        }
    }
    if (!ok) {
        WriteLog(1, "++++++++++ trackeragent connect failed %d, sock %d, revent 0x%X +++++++++++++++++\n", errno, fd,
                 revents);
        close(fd);
        return false;
    }
    // Bytes left from an earlier connection would be read as the start of the new stream.
    m_cutter.Reset();
    m_relaySocket = fd;
    return true;
}

void CTrackerAgent::closeRelay() {
    int fd = m_relaySocket.exchange(-1);
    if (fd >= 0) close(fd);
    m_cutter.Reset();
}

// Called with m_requestLock held. A packet may leave in several pieces, each waiting up to 2 s for
// room. On false part of it may already be out, so the callers close the connection, as a further
// packet would be read as the rest of this one. MSG_NOSIGNAL makes a broken connection an error
// here instead of a SIGPIPE.
bool CTrackerAgent::sendRelay(Request& request) {
    memcpy(request.packet.data() + 8, m_peerId, 20);
    size_t done = 0;
    while (done < request.packet.size()) {
        pollfd p{m_relaySocket.load(), POLLOUT, 0};
        if (poll(&p, 1, 2000) <= 0) return false;
        ssize_t n = send(m_relaySocket.load(), request.packet.data() + done, request.packet.size() - done,
                         MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void CTrackerAgent::RelayPass(int waitMs) {
    int fd = m_relaySocket.load();
    if (fd >= 0 && m_cutter.Space() == 0) {
        // A packet longer than the buffer can never complete: the connection and its bytes go.
        WriteLog(1, "trackeragent: relay packet too long, connection closed\n");
        closeRelay();
    } else if (fd < 0) {
        PauseMs(waitMs);
    } else {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, waitMs) > 0) {
            ssize_t n = recv(fd, m_cutter.FreeArea(), m_cutter.Space(), MSG_DONTWAIT);
            if (n > 0) {
                // TCP keeps no packet bounds, so m_cutter collects the bytes and passes on
                // packets. They are treated like UDP replies, except that a match renews
                // m_relayStamp instead of m_silenceStamp.
                m_cutter.Commit(static_cast<size_t>(n), [this](const uint8_t* packet, size_t length) {
                    DispatchReply(packet, static_cast<int>(length));
                    if (matchReply(packet, static_cast<int>(length))) m_relayStamp = VexoGetTickCount();
                });
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                if (n < 0) WriteLog(1, "err: %d\n", errno);
                // Requests stay in m_sent, so the unanswered ones go out again over the next
                // connection once their 5 s are up.
                closeRelay();
            }
        }
    }
    uint32_t now = VexoGetTickCount();
    // A relay that has brought no matched reply for 120 s gives way to the next, which gets a full
    // span of its own.
    if (Elapsed(now, m_relayStamp, kRelaySwitchMs)) {
        nextRelay();
        m_relayStamp = now;
    }
    if (m_agentMode.load()) sendRelayDue(now);
    bool idle;
    {
        CEngineAutoLock guard(&m_requestLock);
        idle = m_pending.empty() && m_sent.empty();
    }
    // With nothing queued or unanswered the connection is dropped; sendRelayDue dials again when
    // there is work.
    if (idle) closeRelay();
}

void CTrackerAgent::sendRelayDue(uint32_t now) {
    bool loggedIn = m_loggedIn.load();
    {
        CEngineAutoLock guard(&m_requestLock);
        // Looks for work first, so that no relay is dialled when nothing is due.
        bool work = loggedIn && !m_pending.empty();
        for (const auto& request : m_sent) work = work || Elapsed(now, request.relaySent, kResendMs);
        if (!work) return;
    }
    // Connected without the request lock, so callers can queue while a slow relay is dialled.
    if (m_relaySocket.load() < 0 && !connectRelay()) return;
    // The queues may have changed while the lock was free, so the loops below judge each request
    // anew.
    CEngineAutoLock guard(&m_requestLock);
    int budget = 10;
    for (auto& request : m_sent) {
        if (budget <= 0) break;
        if (!Elapsed(now, request.relaySent, kResendMs)) continue;
        // relaySent keeps its old value on failure, so this request is due at once on the next
        // connection.
        if (!sendRelay(request)) {
            closeRelay();
            return;
        }
        request.relaySent = now;
        --budget;
    }
    while ((m_running.load() || !m_options.threads) && loggedIn && budget > 0 && !m_pending.empty()) {
        Request request = std::move(m_pending.front());
        m_pending.pop_front();
        request.relaySent = now;
        bool sent = sendRelay(request);
        // Moved to m_sent even if the send failed, so the request is not lost. Its relaySent is
        // already now, so the relay tries it again after 5 s.
        m_sent.push_front(std::move(request));
        --budget;
        if (!sent) {
            closeRelay();
            return;
        }
    }
}

size_t CTrackerAgent::SentCount() {
    CEngineAutoLock guard(&m_requestLock);
    return m_sent.size();
}

size_t CTrackerAgent::PendingCount() {
    CEngineAutoLock guard(&m_requestLock);
    return m_pending.size();
}

std::vector<uint16_t> CTrackerAgent::SentCommands() {
    CEngineAutoLock guard(&m_requestLock);
    // A copy made under the lock, which the caller can read while the threads change the queue.
    std::vector<uint16_t> commands;
    for (const auto& request : m_sent) commands.push_back(request.Command());
    return commands;
}

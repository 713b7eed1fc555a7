#pragma once

// The engine's client of its own tracker. It logs in with the peer id, keeps the login alive, carries the
// requests other parts build (share, unshare, get peers, connect requests), resends each until a reply
// with its sequence number arrives, and queues the replies it does not consume for the message pool.
// It speaks UDP; when the tracker stays silent it falls back to a TCP relay that carries the same
// packets, chosen from a list fetched at start ("Agent.ini"). Its UDP socket also carries reliable UDP:
// datagrams that are no tracker replies go to the reliable UDP manager.

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <thread>
#include <utility>
#include <vector>

#include "p2p/core/EngineLock.h"
#include "p2p/core/NetServices.h"
#include "p2p/core/WakeSignal.h"
#include "p2p/net/rudp/TudpTracker.h"
#include "p2p/net/servers/RelayCutter.h"

// Tracker commands as one 16-bit word (protocol byte 3, then the command).
enum : uint16_t {
    TRACKER_CMD_LOGIN = 0x0301,
    TRACKER_CMD_LOGOUT = 0x0302,
    TRACKER_CMD_KEEPALIVE = 0x0303,
    TRACKER_CMD_SHARE = 0x0304,
    TRACKER_CMD_UNSHARE = 0x0305,
    TRACKER_CMD_GET_PEERS = 0x0306,
    TRACKER_CMD_CONNECT = 0x0311,
};
constexpr int TRACKER_HEADER_LENGTH = 28;
constexpr int TRACKER_LOGIN_LENGTH = 36;
constexpr int TRACKER_MAX_PACKET = 1500;

// Builds a tracker packet header: length, protocol byte 3 and command (the low byte of the word).
void BuildTrackerHeader(uint8_t* packet, uint16_t length, uint16_t command);

class CTrackerAgent : public ITrackerAgent, public ITudpTracker {
public:
    struct Options {
        bool threads = true;  // tests without threads drive TrackerPass and RelayPass themselves
    };
    // Times of the protocol, in engine ticks (ms).
    static constexpr uint32_t kResendMs = 5000;
    static constexpr uint32_t kAgentModeMs = 16000;
    static constexpr uint32_t kReResolveMs = 120000;
    static constexpr uint32_t kKeepAliveMs = 40000;
    static constexpr uint32_t kLoginLifetimeMs = 120000;
    static constexpr uint32_t kRelaySwitchMs = 120000;
    // The relay thread's pass without a relay connection.
    static constexpr uint32_t kRelayClosedPassMs = 200;

    CTrackerAgent();
    explicit CTrackerAgent(Options options);
    ~CTrackerAgent() override;
    CTrackerAgent(const CTrackerAgent&) = delete;
    CTrackerAgent& operator=(const CTrackerAgent&) = delete;

    // Installs this class as the engine's tracker agent (CTrackerInterface).
    static void Install();

    // Run: starts the agent with the stored peer id (null: a new one). True when running.
    bool Init(const uint8_t* peerId) override;
    void Stop() override;
    int SendRequest(const uint8_t* packet, int length, int urgent) override;
    int GetReply(uint8_t* buffer, int* length) override;
    bool HasReply() override;
    int GetReplyEvent(pthread_cond_t** cond, pthread_mutex_t** mutex) override;
    void Login() override;
    uint32_t GetPublicIP() override { return m_publicIP.load(); }
    uint32_t GetTrackerIP() override { return m_trackerIP.load(); }
    int GetLoginStatus() override { return m_loggedIn.load() ? 1 : 0; }
    int GetAgentStatus() override { return m_agentMode.load() ? 1 : 0; }
    void GetPeerId(uint8_t out[20]) override;
    int GetSocket() override { return m_socket.load(); }
    uint32_t GetServerAddr() override { return m_cloudAddress.load(); }

    // One pass of the tracker thread: waits up to waitMs for a datagram, handles it, runs the timers and
    // sends what is due.
    void TrackerPass(int waitMs);
    // The relay thread's start (reads "Agent.ini", fetches the list, chooses a relay) and one pass.
    void RelayStart();
    void RelayPass(int waitMs);
    // The handling every tracker reply gets, whichever way it came.
    void DispatchReply(const uint8_t* packet, int length);

    // Inspection for tests.
    size_t SentCount();
    size_t PendingCount();
    // Commands of the sent list, front (newest) first.
    std::vector<uint16_t> SentCommands();
    uint32_t RelayAddress() const { return m_relayIP.load(); }
    uint16_t RelayPort() const { return m_relayPort.load(); }
    bool RelayConnected() const { return m_relaySocket.load() >= 0; }
    uint16_t LocalPort() const { return m_localPort.load(); }

private:
    struct Request {
        uint32_t udpSent;
        uint32_t relaySent;
        uint32_t created;
        std::vector<uint8_t> packet;
        uint16_t Command() const;
        uint32_t Sequence() const;
    };

    void trackerThread();
    void relayThread();
    void handleUdpDatagram(const uint8_t* data, int length, uint32_t address, uint16_t port);
    // Removes the first sent request with the reply's sequence number; true when one was removed.
    bool matchReply(const uint8_t* packet, int length);
    void queueReply(const uint8_t* packet, int length);
    void checkTimers(uint32_t now);
    void sendUdp(uint32_t now);
    void sendToTracker(Request& request);
    void resolveTracker();
    void rememberRelay();
    void chooseRelay();
    void nextRelay();
    bool connectRelay();
    void closeRelay();
    bool sendRelay(Request& request);
    void sendRelayDue(uint32_t now);

    Options m_options;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_loggedIn{false};
    std::atomic<bool> m_agentMode{false};
    std::atomic<int> m_socket{-1};
    std::atomic<uint16_t> m_localPort{0};
    std::atomic<uint32_t> m_trackerIP{0};
    std::atomic<uint16_t> m_trackerPort{80};
    std::atomic<uint32_t> m_publicIP{0};
    std::atomic<uint32_t> m_cloudAddress{0};
    std::atomic<uint32_t> m_keepAliveBase{0};
    std::atomic<uint32_t> m_lastReply{0};
    std::atomic<uint32_t> m_silenceStamp{0};

    // Guards the queues, the sequence counter and the peer id.
    CEngineLock m_requestLock;
    std::deque<Request> m_pending;  // oldest first
    std::deque<Request> m_sent;     // newest first
    uint32_t m_sequence = 0;
    uint8_t m_peerId[24] = {0};

    CEngineLock m_replyLock;
    std::deque<std::vector<uint8_t>> m_replies;
    pthread_cond_t m_replyCond;
    pthread_mutex_t m_replyMutex;

    // The relay, used by the relay thread (and Stop after it ended).
    std::atomic<uint32_t> m_relayIP{0};
    std::atomic<uint16_t> m_relayPort{80};
    std::atomic<int> m_relaySocket{-1};
    std::vector<std::pair<uint32_t, uint16_t>> m_relayList;
    size_t m_relayIndex = 0;
    uint32_t m_relayStamp = 0;
    CRelayCutter m_cutter;

    std::thread m_trackerThread;
    std::thread m_relayThread;
    // Ends the relay thread's idle sleep when requests turn to the relay or the agent stops.
    CWakeSignal m_relayWake;
};

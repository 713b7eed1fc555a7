#pragma once

// The HTTP acceleration tracker client: asked for one task at a time, it asks the acceleration tracker
// over UDP for a server the HTTP agent can fetch the task from, every 800 ms and five times at most. A
// reply sets the engine's acceleration window; status 5 moves the tracker.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "p2p/core/NetServices.h"

constexpr uint16_t ACC_REQUEST_COMMAND = 0x0009;
constexpr int ACC_REPLY_LENGTH = 24;

// The host part of the referring-site address: after "http://" up to the first "/".
std::string ReferringHost(const std::string& site);

class CAccTrack : public IAccTrack {
public:
    static constexpr uint32_t kSendIntervalMs = 800;
    static constexpr int kMaxSends = 5;

    // The process-wide client through the engine's service slot (CAccTrackInterface); installs this
    // class there when nothing is installed.
    static CAccTrack* Instance();
    static void FreeInstance();
    static void Install();

    CAccTrack();
    ~CAccTrack() override;
    CAccTrack(const CAccTrack&) = delete;
    CAccTrack& operator=(const CAccTrack&) = delete;

    virtual void Accelerate(const uint8_t hash[20]);
    // 1 with the server's address (network order), port (network order) and the hash when one was given.
    virtual int GetResult(uint8_t hash[20], uint32_t* address, uint16_t* port);
    virtual void Init(const uint8_t peerId[20]);
    // Sends what is due and reads one reply, waiting at most waitMs for it.
    void Process(int waitMs = 50);
    void Close();
    void RequestSources(const uint8_t hash[20]) override { Accelerate(hash); }

    // Where task acceleration states go (hash, state); default: the task manager's acceleration mode.
    void SetAgentStateHook(std::function<void(const uint8_t hash[20], uint32_t state)> hook);
    bool IsActive();
    uint32_t TrackerAddress();
    uint16_t TrackerPort();

private:
    void setAgentState(const uint8_t hash[20], uint32_t state);

    std::recursive_mutex m_lock;
    bool m_notStarted = true;
    uint8_t m_peerId[20] = {0};
    uint8_t m_packet[255] = {0};
    size_t m_packetLength = 0;
    uint8_t m_hash[20] = {0};
    uint32_t m_sequence = 0;
    uint8_t m_reply[ACC_REPLY_LENGTH] = {0};
    bool m_active = false;
    bool m_resultReady = false;
    int m_sendCount = 0;
    uint32_t m_lastSend = 0;
    int m_socket = -1;
    uint32_t m_tracker = 0;
    uint16_t m_trackerPort = 80;  // host order
    std::function<void(const uint8_t hash[20], uint32_t state)> m_accMode;
};

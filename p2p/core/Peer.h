#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "p2p/core/RefCountedObject.h"

// Under which key a task's peer group files a peer.
struct PeerKey {
    uint32_t address = 0;  // IPv4, network order
    uint16_t port = 0;     // network order
    uint32_t link = 0;     // the connection

    bool operator<(const PeerKey& other) const {
        if (address != other.address) return address < other.address;
        if (port != other.port) return port < other.port;
        return link < other.link;
    }
    bool operator==(const PeerKey& other) const {
        return address == other.address && port == other.port && link == other.link;
    }
};

// The engine's own four-letter peer-id prefix.
constexpr char ENGINE_PEER_ID_PREFIX[] = "-VX-";

// One remote peer of a task. Counters are atomic and the bit field is behind the peer's lock, since the
// network threads and the task manager touch them at the same time.
class CPeer : public RefCountedObject {
public:
    CPeer(const PeerKey& key, uint32_t address, uint16_t port, bool foundByTracker, bool overUdp,
          uint8_t connectionType, const uint8_t* peerId);

    uint32_t GetDownloadSpeed() const;
    uint32_t GetUploadSpeed() const;
    int GetStatus() const { return m_status.load(); }
    int SetStatus(int value) {
        m_status.store(value);
        return 1;
    }
    // A copy of the bit field; empty when there is none.
    std::vector<uint8_t> GetBitField() const;
    bool HasBitField() const;
    void SetBitField(const uint8_t* bytes, uint32_t length);
    void SetHavePiece(uint32_t index);
    void SetPeerId(const uint8_t id[20]);
    void GetPeerId(uint8_t out[20]) const;
    void SetReady() { m_ready.store(1); }
    void AddDownloaded(int32_t n);
    void AddUploaded(int32_t n);
    int InitEmptyBitField(uint32_t length);
    int InitFullBitField(uint32_t length);
    int HasPiece(uint32_t index) const;
    int NeedsPiece(uint32_t index) const;

    const PeerKey& Key() const { return m_key; }
    uint32_t Address() const { return m_address; }
    uint16_t Port() const { return m_port; }
    int Protocol() const { return m_protocol.load(); }
    int IsServer() const { return m_server.load(); }
    int IsReady() const { return m_ready.load(); }
    uint32_t ClientVersion() const { return m_clientVersion.load(); }
    uint64_t ReceivedTotal() const { return m_receivedTotal.load(); }
    uint64_t SentTotal() const { return m_sentTotal.load(); }
    int32_t ReceivedWindow() const { return m_receivedWindow.load(); }
    int32_t SentWindow() const { return m_sentWindow.load(); }
    uint8_t TimeoutCount() const { return m_timeoutCount.load(); }
    void SetTimeoutCount(uint8_t n) { m_timeoutCount.store(n); }

    // Outstanding requests: up to two (piece, begin) slots; free slots hold -1.
    std::mutex& RequestLock() { return m_requestLock; }
    int32_t m_requestPiece[2] = {-1, -1};
    int32_t m_requestBegin[2] = {-1, -1};
    int m_requestCount = 0;

    const bool m_foundByTracker;
    const bool m_overUdp;
    const uint8_t m_connectionType;
    uint8_t m_type = 0;

private:
    const PeerKey m_key;
    const uint32_t m_address;
    const uint16_t m_port;
    std::atomic<int> m_status{0};
    std::atomic<int> m_protocol{2};
    std::atomic<int> m_server{0};
    std::atomic<int> m_ready{0};
    std::atomic<uint32_t> m_clientVersion{0};
    std::atomic<uint8_t> m_timeoutCount{0};
    std::atomic<uint64_t> m_receivedTotal{0};
    std::atomic<uint64_t> m_sentTotal{0};
    std::atomic<int32_t> m_receivedWindow{0};
    std::atomic<int32_t> m_sentWindow{0};
    mutable std::mutex m_lock;  // bit field and peer id
    std::vector<uint8_t> m_bitField;
    bool m_hasBitField = false;
    uint8_t m_peerId[20] = {0};
    std::mutex m_requestLock;
};

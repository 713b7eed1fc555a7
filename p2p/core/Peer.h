#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "p2p/core/PeerKey.h"
#include "p2p/core/RefCountedObject.h"

// Ids beginning with these four characters belong to peers of the own protocol.
constexpr char ENGINE_PEER_ID_PREFIX[] = "VEXO";

// Link kinds a peer is reached over.
enum PeerLinkKind : uint8_t { PEER_LINK_TCP = 1, PEER_LINK_UDP = 2, PEER_LINK_RELIABLE_UDP = 3 };

// Block requests a peer may have outstanding. Own peers answer at once and keep to two. BitTorrent
// clients answer from a queue they work through at their own pace (some only on a timer, twice a second),
// so two in flight leave them idle between answers: they get a queue of two seconds of their measured
// rate, at least 32 and at most 256 blocks.
constexpr int PEER_OWN_REQUEST_LIMIT = 2;
constexpr int PEER_BT_REQUEST_MIN = 32;
constexpr int PEER_BT_REQUEST_MAX = 256;
constexpr uint32_t PEER_BT_QUEUE_SECONDS = 2;

// Peer status: what the protocol may do with the peer.
enum PeerStatus : int { PEER_NEW = 0, PEER_HANDSHAKE_SENT = 1, PEER_READY = 2, PEER_BUSY = 3 };

// One remote peer of a task: its identity and kind, handshake state, bit field, byte counts and its
// outstanding block requests. Counters are atomic and the bit field and id sit behind the peer's own lock,
// since the network threads and the task work on a peer at the same time. The request slots are guarded
// by the owning task's request lock.
class CPeer : public RefCountedObject {
public:
    // openedHere: this side opened the link (the peer came from a tracker or a cache); udpFlag: the UDP
    // or NAT flag the peer was added with; linkKind: PeerLinkKind; peerId: 20 bytes or null (twenty
    // '0' characters); accServer: the peer is an acceleration server of its task.
    CPeer(const PeerKey& key, uint32_t address, uint16_t port, bool openedHere, uint8_t udpFlag,
          uint8_t linkKind, const uint8_t* peerId, bool accServer = false);

    // Window counts divided by 10: bytes per second over the last ten seconds; 0 below 10.
    uint32_t GetDownloadSpeed() const;
    uint32_t GetUploadSpeed() const;
    int32_t GetDownloadCount() const { return m_downloadCount.load(); }
    int32_t GetUploadCount() const { return m_uploadCount.load(); }
    int GetStatus() const { return m_status.load(); }
    int SetStatus(int value) {
        m_status.store(value);
        return 1;
    }
    // A copy of the bit field; empty when there is none.
    std::vector<uint8_t> GetBitField() const;
    // Replaces out's bytes with the bit field (empty when there is none), reusing out's storage.
    void CopyBitField(std::vector<uint8_t>& out) const;
    // Copies the bit field into out when it has exactly size bytes; false otherwise (or without one).
    bool CopyBitField(uint8_t* out, uint32_t size) const;
    bool HasBitField() const;
    uint32_t GetBitFieldLength() const;
    void SetBitField(const uint8_t* bytes, uint32_t length);
    void SetHavePiece(uint32_t index);
    int HasPiece(uint32_t index) const;
    int NeedsPiece(uint32_t index) const;
    // Only when the peer has no bit field: makes one of all-zero / all-one bytes, status 2, answers 1.
    int InitEmptyBitField(uint32_t length);
    int InitFullBitField(uint32_t length);

    // Stores the id and derives the client number, the protocol and the server flag from it.
    void SetPeerId(const uint8_t id[20]);
    void GetPeerId(uint8_t out[20]) const;
    // 1 when bytes 8 to 19 of the id equal tail.
    int IsIdTail(const uint8_t tail[12]) const;
    // Marks the remote's handshake as carrying the extended own protocol.
    void SetReady() { m_extended.store(1); }
    int IsReady() const { return m_extended.load(); }
    // Whether the remote chokes this side. Every peer starts choked; its unchoke makes it askable. Kept
    // beside the status so that a choke never loses the peer.
    bool IsChoked() const { return m_choked.load(); }
    void SetChoked(bool choked) { m_choked.store(choked); }

    // Received / sent bytes: positive amounts grow the totals (a received block also clears the
    // time-out count); every amount, also a negative expiry, moves the window count.
    void AddDownloaded(int32_t n);
    void AddUploaded(int32_t n);

    const PeerKey& Key() const { return m_key; }
    uint32_t Address() const { return m_address; }
    uint16_t Port() const { return m_port; }
    int Protocol() const { return m_protocol.load(); }
    void SetProtocol(int protocol) { m_protocol.store(protocol); }
    int IsServer() const { return m_server.load(); }
    uint32_t ClientVersion() const { return m_clientVersion.load(); }
    bool IsOpenedHere() const { return m_openedHere; }
    uint8_t UdpFlag() const { return m_udpFlag; }
    uint8_t LinkKind() const { return m_linkKind; }
    bool IsAccServer() const { return m_accServer; }
    uint64_t ReceivedTotal() const { return m_downloaded.load(); }
    uint64_t SentTotal() const { return m_uploaded.load(); }
    uint8_t TimeoutCount() const { return m_timeoutCount.load(); }
    // Adds one to the time-out count and answers the new count (8 bits, wraps).
    uint8_t AddTimeout() { return static_cast<uint8_t>(m_timeoutCount.fetch_add(1) + 1); }

    // How many requests may be outstanding: by the peer's protocol and, for BitTorrent, its rate.
    int RequestLimit() const;

    // Outstanding requests: up to RequestLimit (piece, begin) slots, the first m_requestCount in use; free
    // slots hold -1. Guarded by the owning task's request lock.
    int32_t m_requestPiece[PEER_BT_REQUEST_MAX];
    int32_t m_requestBegin[PEER_BT_REQUEST_MAX];
    uint32_t m_requestTime[PEER_BT_REQUEST_MAX] = {};  // tick at which each slot's request was made
    int m_requestCount = 0;

private:
    ~CPeer() override = default;

    const PeerKey m_key;
    const uint8_t m_udpFlag;
    const uint8_t m_linkKind;
    std::atomic<int> m_status{PEER_NEW};
    const uint32_t m_address;
    const uint16_t m_port;
    uint8_t m_peerId[20];
    std::atomic<int> m_protocol{2};
    std::atomic<int> m_server{0};
    std::atomic<int> m_extended{0};
    std::atomic<bool> m_choked{true};
    const bool m_openedHere;
    std::atomic<uint32_t> m_clientVersion{0};
    std::vector<uint8_t> m_bitField;
    bool m_hasBitField = false;
    std::atomic<uint64_t> m_downloaded{0};
    std::atomic<uint64_t> m_uploaded{0};
    std::atomic<int32_t> m_uploadCount{0};
    std::atomic<int32_t> m_downloadCount{0};
    std::atomic<uint8_t> m_timeoutCount{0};
    const bool m_accServer;
    mutable std::mutex m_lock;  // bit field and peer id
};

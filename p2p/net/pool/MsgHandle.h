#pragma once

// The peer wire as the task side sees it: handshakes, bit fields, haves, requests and pieces, the seed
// file exchange between own peers, refused requests, the link events, and when to ask a peer for blocks.
// The pool's message threads hand every message of a peer link to ProcessP2pMsg, one at a time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

#include "p2p/core/EngineLock.h"
#include "p2p/core/Peer.h"
#include "p2p/net/dispatch/DataPool.h"

class IMsgHandlerHost;

PeerKey PeerKeyOf(const _KEY& key);

struct SPEEDATA;
// What a speed sample takes back when it leaves the ten-second window or is settled early: the message
// pool's window count, then the task manager's count for the sample's task and peer. Settling calls pass
// the same action the sample was recorded with.
void PeerSampleExpired(const SPEEDATA& sample);       // a piece from a peer
void AccServerSampleExpired(const SPEEDATA& sample);  // a piece from an acceleration server peer
void UploadSampleExpired(const SPEEDATA& sample);     // a piece sent to a peer

class CMsgHandle {
public:
    // Tasks whose pieces come this fast (bytes per second) ask a slow peer again only on timers.
    static constexpr uint32_t kFastTaskSpeed = 153600;
    static constexpr uint32_t kSlowPeerSpeed = 3072;
    static constexpr int kMaxRetriedTimeouts = 5;
    // A BitTorrent link not written to for this long gets a keep-alive.
    static constexpr uint32_t kKeepAliveMs = 60000;

    explicit CMsgHandle(IMsgHandlerHost* pool) : m_pool(pool) {}

    void ProcessP2pMsg(const _DATA& message);

    // 0 requests were made; -1 nothing can be asked of the link now; -2 no room or the limit refused.
    int DownNextPiece(const _KEY& key, int count);
    // DownNextPiece, and the retry set takes the link when the answer is -2.
    void RequestMore(const _KEY& key, int count);

    // A peer's request: answered, queued behind the upload limit (queueFlag 1), refused or ignored.
    void HdRequest(const _DATA& message, int queueFlag);
    // A have to every link of the task whose own peer lacks the piece.
    void NotifyHave(const uint8_t hash[20], uint32_t index);
    // Sends a reqtimeout carrying the 17-byte request back.
    void RejectRequest(const _KEY& key, const uint8_t request[17]);
    // Writes bytes to the link: true when the dispatch layer took them.
    bool Send(const _KEY& key, const uint8_t* bytes, size_t length);
    // The task drops the peer, the key leaves the registry and the link is closed.
    void Drop(const _KEY& key);

    // One result record of the HTTP agent.
    void ProcessAgentMsg(const uint8_t* record, uint32_t length);

    // Sends a keep-alive on every BitTorrent link not written to for kKeepAliveMs.
    void SendKeepAlives();
    void ForgetLink(const _KEY& key);

    // Tests see what would be written instead of a socket.
    using SendHook = std::function<bool(const _KEY& key, const uint8_t* bytes, size_t length)>;
    void SetSendHook(SendHook hook) { m_sendHook = std::move(hook); }
    using CloseHook = std::function<void(const _KEY& key)>;
    void SetCloseHook(CloseHook hook) { m_closeHook = std::move(hook); }
    using PhaseHook = std::function<int(const _KEY& key)>;
    void SetPhaseHook(PhaseHook hook) { m_phaseHook = std::move(hook); }

private:
    void route(const _DATA& message, const uint8_t* bytes, uint32_t total);
    void routeHandshake(const _DATA& message, const uint8_t* bytes);
    void hdHandshake(const _DATA& message, const uint8_t* bytes, int flag);
    void hdConnected(const _DATA& message, const uint8_t* bytes, uint32_t total);
    void hdDisconnected(const _KEY& key);
    void hdBitField(const _KEY& key, const uint8_t hash[20], const uint8_t* bytes, uint32_t total);
    void hdChoke(const _KEY& key, const uint8_t hash[20]);
    void hdUnchoke(const _KEY& key, const uint8_t hash[20]);
    void hdHave(const _KEY& key, const uint8_t hash[20], const uint8_t* bytes);
    void hdPiece(const _KEY& key, const uint8_t hash[20], const uint8_t* bytes, uint32_t total);
    void hdMetafileReq(const _KEY& key, const uint8_t hash[20], const uint8_t* bytes);
    void hdMetafileRsp(const _KEY& key, const uint8_t hash[20], const uint8_t* bytes, uint32_t total);
    void hdReqTimeout(const _KEY& key, const uint8_t hash[20], const uint8_t* bytes);
    void serveRequest(const _KEY& key, const uint8_t hash[20], const uint8_t* request);
    bool sendBitField(const _KEY& key, const uint8_t hash[20]);
    void closeLink(const _KEY& key);
    void addHttpPeer(const _KEY& key, const uint8_t hash[20]);
    void agentBlock(const uint8_t* record, uint32_t length);
    void agentWebMedium(const uint8_t* record, uint32_t length);
    void agentTaskHash(const uint8_t* record, uint32_t length);
    // Puts the web medium's first whole pieces from the fetched file into the task, then has the HTTP
    // pseudo peer fetch the rest from the source.
    void continueFromSource(const uint8_t hash[20], const std::string& cachePath, uint64_t received,
                            uint32_t address, uint16_t port, const std::string& url);
    void agentRangeBegins(const uint8_t* record, uint32_t length);
    void agentRangeResult(const uint8_t* record, uint32_t length);
    void agentSeed(const uint8_t* record, uint32_t length);
    int phaseType(const _KEY& key);

    IMsgHandlerHost* m_pool;
    CEngineLock m_downLock;  // held for the whole of DownNextPiece
    SendHook m_sendHook;
    CloseHook m_closeHook;
    PhaseHook m_phaseHook;
    CEngineLock m_writeLock;
    std::map<_KEY, uint32_t> m_lastWrite;  // BitTorrent links: tick of the last write
};

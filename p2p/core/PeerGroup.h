#pragma once

#include <cstdint>
#include <map>

#include "p2p/core/EngineLock.h"
#include "p2p/core/Peer.h"

// The peers of one task, ordered by key, behind the group's own lock (held for the whole of every
// operation). The group holds one reference to each peer; lookups hand out an added reference, so a peer
// removed meanwhile stays valid for its holder.
class CPeerGroup {
public:
    CPeerGroup() = default;
    ~CPeerGroup();
    CPeerGroup(const CPeerGroup&) = delete;
    CPeerGroup& operator=(const CPeerGroup&) = delete;

    // Files a new peer under key, releasing a peer already filed there first. Answers 0.
    int AddPeer(const PeerKey& key, uint32_t address, uint16_t port, bool openedHere, uint8_t udpFlag,
                uint8_t linkKind, const uint8_t* peerId, bool accServer = false);
    // Removes the peer: 0, or -1 when absent. Unless the peer is an acceleration server its window
    // counts are taken off the task's download and upload counts (either may be null).
    int DelPeer(const PeerKey& key, int32_t* downloadCount, int32_t* uploadCount);
    int FindPeer(const PeerKey& key, AutoPtr<CPeer>& out);
    // The first peer in key order whose id ends in the 12 bytes.
    int FindPeerById(const uint8_t idTail[12], AutoPtr<CPeer>& out);
    int FindKeyByPeerId(const uint8_t idTail[12], PeerKey* out);
    // The first peer in key order with this address and port, whatever its link.
    int FindPeerByAddr(uint32_t address, uint16_t port, AutoPtr<CPeer>& out);
    int GetPeerByIndex(uint32_t n, AutoPtr<CPeer>& out);
    uint32_t GetPeerCount();

private:
    CEngineLock m_lock;
    std::map<PeerKey, CPeer*> m_peers;
};

#pragma once

#include <cstdint>
#include <map>

#include "p2p/core/EngineLock.h"
#include "p2p/core/Peer.h"

// The peers of one task, ordered by key, behind the group's own lock. The group holds one reference to
// each peer; lookups hand out an added reference.
class CPeerGroup {
public:
    CPeerGroup() = default;
    ~CPeerGroup();
    CPeerGroup(const CPeerGroup&) = delete;
    CPeerGroup& operator=(const CPeerGroup&) = delete;

    int AddPeer(const PeerKey& key, uint32_t address, uint16_t port, bool foundByTracker, bool overUdp,
                uint8_t connectionType, const uint8_t* peerId);
    int DelPeer(const PeerKey& key, int32_t* downloadSum, int32_t* uploadSum);
    int FindPeer(const PeerKey& key, AutoPtr<CPeer>& out);
    int FindPeerById(const uint8_t idTail[12], AutoPtr<CPeer>& out);
    int FindKeyByPeerId(const uint8_t idTail[12], PeerKey* out);
    int FindPeerByAddr(uint32_t address, uint16_t port, AutoPtr<CPeer>& out);
    int GetPeerByIndex(uint32_t n, AutoPtr<CPeer>& out);
    uint32_t GetPeerCount();

private:
    CEngineLock m_lock;
    std::map<PeerKey, CPeer*> m_peers;
};

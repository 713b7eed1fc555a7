#include "p2p/core/PeerGroup.h"

#include <cstring>

CPeerGroup::~CPeerGroup() {
    CEngineAutoLock guard(&m_lock);
    for (auto& entry : m_peers) entry.second->Release();
    m_peers.clear();
}

int CPeerGroup::AddPeer(const PeerKey& key, uint32_t address, uint16_t port, bool foundByTracker,
                        bool overUdp, uint8_t connectionType, const uint8_t* peerId) {
    CEngineAutoLock guard(&m_lock);
    auto it = m_peers.find(key);
    if (it != m_peers.end()) {
        it->second->Release();
        m_peers.erase(it);
    }
    m_peers[key] = new CPeer(key, address, port, foundByTracker, overUdp, connectionType, peerId);
    return 0;
}

int CPeerGroup::DelPeer(const PeerKey& key, int32_t* downloadSum, int32_t* uploadSum) {
    CEngineAutoLock guard(&m_lock);
    auto it = m_peers.find(key);
    if (it == m_peers.end()) return -1;
    if (downloadSum) *downloadSum -= it->second->ReceivedWindow();
    if (uploadSum) *uploadSum -= it->second->SentWindow();
    it->second->Release();
    m_peers.erase(it);
    return 0;
}

int CPeerGroup::FindPeer(const PeerKey& key, AutoPtr<CPeer>& out) {
    CEngineAutoLock guard(&m_lock);
    auto it = m_peers.find(key);
    if (it == m_peers.end()) return 0;
    out.Reset(it->second);
    return 1;
}

int CPeerGroup::FindPeerById(const uint8_t idTail[12], AutoPtr<CPeer>& out) {
    CEngineAutoLock guard(&m_lock);
    for (auto& entry : m_peers) {
        uint8_t id[20];
        entry.second->GetPeerId(id);
        if (memcmp(id + 8, idTail, 12) == 0) {
            out.Reset(entry.second);
            return 1;
        }
    }
    return 0;
}

int CPeerGroup::FindKeyByPeerId(const uint8_t idTail[12], PeerKey* out) {
    AutoPtr<CPeer> peer;
    if (!FindPeerById(idTail, peer)) return 0;
    if (out) *out = peer->Key();
    return 1;
}

int CPeerGroup::FindPeerByAddr(uint32_t address, uint16_t port, AutoPtr<CPeer>& out) {
    CEngineAutoLock guard(&m_lock);
    for (auto& entry : m_peers) {
        if (entry.second->Address() == address && entry.second->Port() == port) {
            out.Reset(entry.second);
            return 1;
        }
    }
    return 0;
}

int CPeerGroup::GetPeerByIndex(uint32_t n, AutoPtr<CPeer>& out) {
    CEngineAutoLock guard(&m_lock);
    if (n >= m_peers.size()) return 0;
    auto it = m_peers.begin();
    std::advance(it, n);
    out.Reset(it->second);
    return 1;
}

uint32_t CPeerGroup::GetPeerCount() {
    CEngineAutoLock guard(&m_lock);
    return static_cast<uint32_t>(m_peers.size());
}

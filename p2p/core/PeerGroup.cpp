/*
 * Files a task's peers in a map and manages the references that keep them alive. A peer enters
 * through AddPeer with the group's reference, which is given up when the peer is replaced, deleted
 * or the group ends. The lookups take their own reference while the lock is still held, so no
 * other thread can free the peer between finding it and handing it out.
 */
#include "p2p/core/PeerGroup.h"

#include <atomic>
#include <cstring>
#include <iterator>

CPeerGroup::~CPeerGroup() {
    CEngineAutoLock guard(&m_lock);
    for (auto& entry : m_peers) entry.second->Release();
    m_peers.clear();
}

int CPeerGroup::AddPeer(const PeerKey& key, uint32_t address, uint16_t port, bool openedHere, uint8_t udpFlag,
                        uint8_t linkKind, const uint8_t* peerId, bool accServer) {
    // Built before the lock is taken, which keeps the locked part short. The reference the object
    // starts with becomes the group's, so none is added below.
    auto* peer = new CPeer(key, address, port, openedHere, udpFlag, linkKind, peerId, accServer);
    CEngineAutoLock guard(&m_lock);
    auto it = m_peers.find(key);
    if (it != m_peers.end()) {
        it->second->Release();
        it->second = peer;
    } else {
        m_peers.emplace(key, peer);
    }
    return 0;
}

int CPeerGroup::DelPeer(const PeerKey& key, int32_t* downloadCount, int32_t* uploadCount) {
    CEngineAutoLock guard(&m_lock);
    auto it = m_peers.find(key);
    if (it == m_peers.end()) return -1;
    CPeer* peer = it->second;
    if (!peer->IsAccServer()) {
        // Read before Release below, which may free the peer. A task count of 5000 with 1200 from
        // this peer drops to 3800.
        if (downloadCount) *downloadCount -= peer->GetDownloadCount();
        if (uploadCount) *uploadCount -= peer->GetUploadCount();
    }
    m_peers.erase(it);
    peer->Release();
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
        if (entry.second->IsIdTail(idTail)) {
            out.Reset(entry.second);
            return 1;
        }
    }
    return 0;
}

int CPeerGroup::FindKeyByPeerId(const uint8_t idTail[12], PeerKey* out) {
    CEngineAutoLock guard(&m_lock);
    for (auto& entry : m_peers) {
        if (entry.second->IsIdTail(idTail)) {
            if (out) *out = entry.first;
            return 1;
        }
    }
    return 0;
}

int CPeerGroup::FindPeerByAddr(uint32_t address, uint16_t port, AutoPtr<CPeer>& out) {
    CEngineAutoLock guard(&m_lock);
    for (auto& entry : m_peers) {
        // Compares the address and port stored in the peer, not those in its key, so the map order
        // is no help and the scan is linear.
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
    // The index is a position in key order, reached by stepping through the map. It can name
    // another peer once one is added or removed between two calls.
    std::advance(it, n);
    out.Reset(it->second);
    return 1;
}

uint32_t CPeerGroup::GetPeerCount() {
    CEngineAutoLock guard(&m_lock);
    return static_cast<uint32_t>(m_peers.size());
}

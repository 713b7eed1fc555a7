/*
 * Turns link events into pooled messages and sends messages in the framing their link speaks.
 * Reception is driven by the caller: GetData or GetTudpData with a null out drains one event
 * source through pump, and handleEvent buffers the bytes in the link's phase, settles its
 * dispatcher and lets that cut messages, which come back through PutMessage. SendPacket goes the
 * other way, from phase to dispatcher to WriteSocket or WriteTudp. Both paths share the phase map
 * under m_lock, and a link must be registered, by an Add call or an accepted event, before either
 * path serves it.
 */
#include "p2p/net/dispatch/DispatchMgr.h"

#include <cstring>

#include "p2p/core/EngineLog.h"
#include "p2p/core/VexoEvent.h"
#include "p2p/net/dispatch/BtDispatch.h"
#include "p2p/net/dispatch/BtTrackDispatch.h"
#include "p2p/net/dispatch/LinkClassifier.h"
#include "p2p/net/dispatch/VexoDispatch.h"
#include "p2p/net/dispatch/VexoHttpDispatch.h"
#include "p2p/net/rudp/ConnectMgr.h"
#include "p2p/net/thread/Fragment.h"
#include "p2p/net/thread/NetworkInterface.h"

// One dispatcher object per type serves all links of that type, so whatever must be remembered
// about a single link belongs in its phase. Each dispatcher receives this manager as its host.
CDispatchMgr::CDispatchMgr()
    : m_base(std::make_unique<CDispatch>(this)),
      m_bt(std::make_unique<CBtDispatch>(this)),
      m_vexo(std::make_unique<CVexoDispatch>(this)),
      m_vexoHttp(std::make_unique<CVexoHttpDispatch>(this)),
      m_btHttpTrack(std::make_unique<CBtHttpTrackDispatch>(this)),
      m_btUdpTrack(std::make_unique<CBtUdpTrackDispatch>(this)),
      m_recvBuffer(FRAGMENT_BUFFER_SIZE) {}

CDispatchMgr::~CDispatchMgr() = default;

void CDispatchMgr::Install() {
    CConnectMgr::Install();
    CDispatchMgrInterface::SetFactory([] { return std::make_unique<CDispatchMgr>(); });
}

// The cast gives null both when no manager is running and when the running one is of another
// class.
CDispatchMgr* CDispatchMgr::Get() { return dynamic_cast<CDispatchMgr*>(CDispatchMgrInterface::Instance()); }

void CDispatchMgr::Start() {
    // The reliable UDP manager must exist before the network starts, which starts it.
    if (!CTudpInterface::Instance()) CConnectMgr::Install();
    CNetworkInterface::Instance()->Start();
}

void CDispatchMgr::Stop() { CNetworkInterface::Instance()->Stop(); }

int CDispatchMgr::CreateListenSock(int kind, uint16_t port) {
    int descriptor = -1;
    CNetworkInterface* network = CNetworkInterface::Instance();
    if (kind == LINK_TCP)
        descriptor = network->CreateTcpListenSock(port);
    else if (kind == LINK_UDP)
        descriptor = network->CreateUdpListenSock(port, 0);
    else if (kind == LINK_TUDP)
        descriptor = network->CreateUdpListenSock(port, 1);
    // The kind is recorded because AddListenSock later receives only the descriptor and must still
    // tell a UDP socket from a TCP one. An unknown kind leaves the descriptor at -1 and records
    // nothing.
    if (descriptor >= 0) {
        CEngineAutoLock guard(&m_lock);
        m_listeners[descriptor] = kind;
    }
    return descriptor;
}

int CDispatchMgr::CreateSock(int kind, uint32_t address, uint16_t port) {
    CNetworkInterface* network = CNetworkInterface::Instance();
    if (kind == LINK_TCP) return network->CreateTcpSock(address, port);
    if (kind == LINK_UDP) return network->CreateUdpSock(address, port, 0);
    if (kind == LINK_TUDP) return network->CreateUdpSock(address, port, 1);
    return -1;
}

int CDispatchMgr::AddListenSock(int descriptor) {
    int kind = LINK_TCP;
    {
        CEngineAutoLock guard(&m_lock);
        auto it = m_listeners.find(descriptor);
        if (it == m_listeners.end()) {
            // A descriptor that CreateListenSock did not record is taken for TCP.
            m_listeners[descriptor] = LINK_TCP;
        } else {
            kind = it->second;
        }
    }
    // A UDP socket has nothing to accept: its thread must read it, so it is added as a plain socket.
    if (kind != LINK_TCP) return CNetworkInterface::Instance()->AddSock(descriptor);
    return CNetworkInterface::Instance()->AddListenSock(descriptor);
}

// The caller holds m_lock. A key already present is left untouched, so a duplicate registration
// cannot wipe the link's buffered bytes, type or handshake state.
int CDispatchMgr::addPhase(int type, int kind, const _KEY& key) {
    if (m_phases.count(key)) return 0;
    phase& link = m_phases[key];
    link.type = type;
    link.kind = kind;
    return 1;
}

int CDispatchMgr::AddTcpSock(int type, const _KEY& key) {
    CEngineAutoLock guard(&m_lock);
    // The phase is made before the socket is handed over, and m_lock covers both steps, so an
    // event of the new link cannot reach handleEvent while its key is still unknown.
    if (!addPhase(type, LINK_TCP, key)) return 0;
    return CNetworkInterface::Instance()->AddSock(key.id);
}

int CDispatchMgr::AddUdpSock(int type, const _KEY& key) {
    CEngineAutoLock guard(&m_lock);
    if (!addPhase(type, LINK_UDP, key)) return 0;
    return CNetworkInterface::Instance()->AddSock(key.id);
}

int CDispatchMgr::AddTudpSock(int type, const _KEY& key, int peerNatType, const uint8_t hash[20],
                              const uint8_t peerId[20]) {
    CEngineAutoLock guard(&m_lock);
    CConnectMgr* tudp = CConnectMgr::Get();
    // The duplicate check comes before ConnectPeer, so a second call for the same key starts no
    // second connection. The phase is added only after ConnectPeer succeeds, so a failed attempt
    // leaves no record behind.
    if (!tudp || m_phases.count(key)) return 0;
    if (tudp->ConnectPeer(key.id, key.ip, key.port, peerNatType, hash, peerId) != 1) return 0;
    addPhase(type, LINK_TUDP, key);
    // The carrying UDP socket is usually live already (the listening one); then there is nothing to add.
    CNetworkInterface::Instance()->AddSock(key.id);
    return 1;
}

int CDispatchMgr::CloseSock(const _KEY& key) {
    CEngineAutoLock guard(&m_lock);
    if (CConnectMgr* tudp = CConnectMgr::Get()) tudp->Close(key);
    auto it = m_phases.find(key);
    bool shared = false;
    if (it != m_phases.end() && it->second.kind == LINK_TUDP) {
        // A reliable UDP link rides on a UDP socket that other links and the listener share.
        shared = m_listeners.count(key.id) > 0;
        // Keys with the same id use the same socket. If links A and B both have id 7, closing A
        // leaves socket 7 open because B still needs it; closing B then closes it, unless 7 is
        // also a listener.
        for (const auto& [other, link] : m_phases) {
            if (!(other == key) && other.id == key.id) shared = true;
        }
    }
    // For a TCP or plain UDP link, and for a key that is not registered, shared stays false and
    // the descriptor is closed. The result only tells whether a phase was there to erase.
    if (!shared) {
        CNetworkInterface::Instance()->CloseSock(key.id);
        m_listeners.erase(key.id);
    }
    if (it == m_phases.end()) return 0;
    m_phases.erase(it);
    return 1;
}

CDispatch* CDispatchMgr::dispatcherOf(int type) {
    switch (type) {
        case DISPATCH_VEXO_HTTP:
            return m_vexoHttp.get();
        case DISPATCH_VEXO:
            return m_vexo.get();
        case DISPATCH_BT:
            return m_bt.get();
        case DISPATCH_BT_HTTP_TRACK:
            return m_btHttpTrack.get();
        case DISPATCH_BT_UDP_TRACK:
            return m_btUdpTrack.get();
        // DISPATCH_UNKNOWN and DISPATCH_NONE end here, so a link that is not classified yet still
        // has a dispatcher for its connect, close and give-up calls.
        default:
            return m_base.get();
    }
}

int CDispatchMgr::SendPacket(_DATA* message) {
    if (!message) return -1;
    CEngineAutoLock guard(&m_lock);
    auto it = m_phases.find(message->Key());
    if (it == m_phases.end()) return -1;
    // The phase decides kind and flag; whatever the caller put there is overwritten. m_lock stays
    // held through the write, so a dispatcher that writes header and body separately cannot have
    // another SendPacket's bytes land between them.
    message->kind = static_cast<uint8_t>(it->second.kind);
    message->flag = static_cast<uint8_t>(it->second.reserved);
    return dispatcherOf(it->second.type)->SendPacket(*message);
}

void CDispatchMgr::handleEvent(const fragment& event, bool tudp) {
    _KEY key;
    key.ip = event.ip;
    key.port = event.port;
    key.id = event.id;
    auto it = m_phases.find(key);
    if (it == m_phases.end()) {
        // Only an accepted event may create a phase. Other events for an unknown key are dropped,
        // which covers those still queued when CloseSock forgot the link.
        if (event.event == FRAGMENT_ACCEPTED) addPhase(DISPATCH_UNKNOWN, tudp ? LINK_TUDP : LINK_TCP, key);
        return;
    }
    phase& link = it->second;
    switch (event.event) {
        case FRAGMENT_DISCONNECTED:
            // The phase outlives the disconnect: only CloseSock erases it, so PhaseType and
            // PhaseHandshake still answer for the key until then.
            dispatcherOf(link.type)->OnLinkClosed(key, link);
            return;
        case FRAGMENT_CONNECTED:
            dispatcherOf(link.type)->OnConnect(key, link.kind);
            return;
        case FRAGMENT_ACCEPTED:
        case FRAGMENT_DATA:
            break;
        default:
            return;
    }
    // This test comes before Append so that a link that was given up stops using more memory.
    if (link.failed) return;
    if (!link.Append(event.data, event.length)) {
        dispatcherOf(link.type)->GiveUp(key, link);
        return;
    }
    // Until a type is found, every data event classifies all the buffered bytes again, so a
    // handshake may arrive in several pieces. Once set, the type can change only in the
    // reclassification below.
    if (link.type == DISPATCH_UNKNOWN) {
        int type = ClassifyLink(link.Bytes(), static_cast<uint32_t>(link.length), link.kind);
        if (type == DISPATCH_UNKNOWN) return;
        link.type = type;
    }
    int result = dispatcherOf(link.type)->ProcessPhase(key, link);
    if (tudp || link.type != DISPATCH_BT) return;
    // A plain handshake with "VEXO protocol" also contains "protocol", so ClassifyLink first calls
    // that link DISPATCH_BT. When its next bytes are an own frame, ReclassifyLink answers
    // DISPATCH_VEXO, and the same buffer is processed at once because no further event may come to
    // trigger it.
    if (result == -1) {
        int type = ReclassifyLink(link.Bytes(), static_cast<uint32_t>(link.length), link.kind);
        if (type != DISPATCH_UNKNOWN) {
            link.type = type;
            dispatcherOf(type)->ProcessPhase(key, link);
        }
    }
    // A BitTorrent link that stays one and announces a message no link can carry is given up.
    if (link.type == DISPATCH_BT && CBtDispatch::HeadRefused(link)) m_bt->GiveUp(key, link);
}

void CDispatchMgr::pump(bool tudp) {
    CConnectMgr* manager = tudp ? CConnectMgr::Get() : nullptr;
    if (tudp && !manager) return;
    // The event's data points into m_recvBuffer, which the next round overwrites, so handleEvent
    // has to copy what it keeps. The buffer is filled before m_lock is taken, so only one thread
    // at a time may pump. Locking per event instead of around the loop lets senders in between
    // events.
    for (;;) {
        fragment event;
        event.data = m_recvBuffer.data();
        int32_t capacity = static_cast<int32_t>(m_recvBuffer.size());
        int got = tudp ? manager->GetData(&event, &capacity)
                       : CNetworkInterface::Instance()->GetFragment(&event, &capacity);
        if (got != 1) break;
        CEngineAutoLock guard(&m_lock);
        handleEvent(event, tudp);
    }
}

// Both getters read the same pool, so the choice of getter decides which source is pumped, not
// which links' messages come out.
int CDispatchMgr::GetData(_DATA* out, int32_t* length) {
    if (!out) pump(false);
    return m_pool.Get(out, length);
}

int CDispatchMgr::GetTudpData(_DATA* out, int32_t* length) {
    if (!out) pump(true);
    return m_pool.Get(out, length);
}

void CDispatchMgr::PutMessage(_DATA* message) { m_pool.Put(message); }

int CDispatchMgr::WriteSocket(int linkId, const char* data, int length) {
    return CNetworkInterface::Instance()->SendData(linkId, data, length);
}

int CDispatchMgr::WriteTudp(const _KEY& key, const char* data, int length) {
    CConnectMgr* tudp = CConnectMgr::Get();
    return tudp ? tudp->Send(key, data, length) : -1;
}

int CDispatchMgr::PhaseType(const _KEY& key) {
    CEngineAutoLock guard(&m_lock);
    auto it = m_phases.find(key);
    return it == m_phases.end() ? -1 : it->second.type;
}

int CDispatchMgr::PhaseHandshake(const _KEY& key) {
    CEngineAutoLock guard(&m_lock);
    auto it = m_phases.find(key);
    return it == m_phases.end() ? -1 : it->second.handshake;
}

size_t CDispatchMgr::PhaseCount() {
    CEngineAutoLock guard(&m_lock);
    return m_phases.size();
}

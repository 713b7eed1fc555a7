/*
 * Turns tracker traffic into peers. Events and replies on BitTorrent tracker links enter through
 * ProcessLinkMsg: an HTTP link sends one announce, while a UDP link goes through connect, connect
 * reply, announce and announce reply. Peers from both kinds end in ConnectPeers, which opens TCP
 * links to them. Replies of the own tracker enter through ProcessTrackMsg, and the peers they list
 * go to the pool's cache instead. m_lock guards m_transactions and m_ownOutstanding, and it is
 * released before any call into the pool, the task manager or the dispatcher.
 */
#include "p2p/net/pool/TrackHandle.h"

#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "p2p/core/EngineConfig.h"
#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineLog.h"
#include "p2p/core/EngineState.h"
#include "p2p/core/TaskMgr.h"
#include "p2p/core/Utility.h"
#include "p2p/core/VexoEvent.h"
#include "p2p/net/PeerId.h"
#include "p2p/net/dispatch/DispatchMgr.h"
#include "p2p/net/pool/MsgHandle.h"
#include "p2p/net/pool/MsgHandlerHost.h"
#include "p2p/net/pool/PeerWire.h"
#include "p2p/net/servers/ServerWire.h"
#include "p2p/net/servers/TrackerAgent.h"
#include "p2p/net/servers/Users.h"
#include "p2p/net/servers/VexoCacheClient.h"
#include "p2p/net/servers/VipAccTracker.h"
#include "p2p/net/thread/NetworkInterface.h"
#include "p2p/net/tracker/BtTrackerWire.h"

namespace {

CTaskMgr* Tasks() { return CTaskMgrInterFace::Instance(); }

// Built byte by byte, so neither the host's byte order nor the alignment of p matters. The casts
// keep a first byte of 0x80 or more from being shifted into the sign bit of an int.
uint32_t BE32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

}  // namespace

// The caller must hand over at least 5 bytes: the type is read at offset 4, behind the length, and
// total - 5 is unsigned. Other types are ignored here.
void CTrackHandle::ProcessLinkMsg(const _DATA& message, const uint8_t* bytes, uint32_t total) {
    _KEY key = message.Key();
    switch (bytes[4]) {
        case PEER_TRACKER_PEERS:
            hdTrackerPeers(key, bytes + 5, total - 5);
            return;
        case PEER_HTTP_TRACKER_UP:
            hdHttpTrackerUp(key);
            return;
        case PEER_UDP_TRACKER_UP:
            hdUdpTrackerUp(key);
            return;
        case PEER_UDP_CONNECT_REPLY:
            hdUdpReply(key, bytes + 5, total - 5);
            return;
        default:
            return;
    }
}

// Each peer is set up in a fixed order: socket, key to hash in the pool, peer in the task, and the
// dispatcher last, so that the link's lookups already succeed when its first event arrives. A step
// that fails undoes the ones before it and the loop goes on with the next entry. A list of 20
// bytes gives entries at 0, 6 and 12; the last 2 bytes are not read.
int CTrackHandle::ConnectPeers(const uint8_t hash[20], const uint8_t* compact, uint32_t length) {
    CTaskMgr* tasks = Tasks();
    CDispatchMgr* dispatch = CDispatchMgr::Get();
    if (!tasks || !dispatch) return 0;
    // Stays 0 without a tracker agent. That matches no entry, because entries with address 0 are
    // skipped before the comparison.
    uint32_t ownPublic = 0;
    if (ITrackerAgent* tracker = CTrackerInterface::Instance()) ownPublic = tracker->GetPublicIP();
    // Brought into network order once, since the entries' addresses and ports are compared and
    // passed on as they stand in the list.
    uint16_t ownPort = htons(g_listenPort.load());
    int started = 0;
    for (uint32_t at = 0; at + 6 <= length; at += 6) {
        uint32_t address;
        uint16_t port;
        memcpy(&address, compact + at, 4);
        memcpy(&port, compact + at + 4, 2);
        if (address == 0 || port == 0) continue;
        // The port must match as well: another peer behind the same public address has the same
        // address but its own port, and must not be skipped.
        if ((address == ownPublic || address == g_uHostIP.load()) && port == ownPort) continue;
        if (tasks->FindPeerByAddr(hash, address, port)) continue;
        if (tasks->IsPeerBanned(hash, address, port, nullptr) == 1) continue;
        in_addr text{address};
        WriteLog(3, "bt __ %s %d\n", inet_ntoa(text), ntohs(port));
        int descriptor = dispatch->CreateSock(LINK_TCP, address, port);
        if (descriptor < 0) continue;
        _KEY link;
        link.ip = address;
        link.port = port;
        // The descriptor is part of the key, so two links to the same address and port still have
        // different keys.
        link.id = descriptor;
        if (!m_pool->InsertKeyHash(link, hash)) {
            // The link has not been added to the dispatcher yet, so the socket is closed directly;
            // after a failed AddTcpSock below it is closed by its key through the dispatcher.
            CNetworkInterface::Instance()->CloseSock(descriptor);
            continue;
        }
        PeerKey peerKey = PeerKeyOf(link);
        // A compact entry holds only an address and a port, hence the placeholder id. AddPeer
        // reports success with 0, unlike AddTcpSock below, which reports it with 1.
        if (tasks->AddPeer(hash, peerKey, address, port, true, 0, PEER_LINK_TCP,
                           reinterpret_cast<const uint8_t*>(BT_PLACEHOLDER_PEER_ID)) != 0) {
            m_pool->DelKey(link);
            CNetworkInterface::Instance()->CloseSock(descriptor);
            continue;
        }
        if (dispatch->AddTcpSock(DISPATCH_BT, link) != 1) {
            tasks->DelPeer(hash, peerKey);
            m_pool->DelKey(link);
            dispatch->CloseSock(link);
            continue;
        }
        ++started;
    }
    return started;
}

// An answer without one whole peer entry still counts as an answer and ends the announce as done.
// A link whose key the pool no longer knows is left alone.
void CTrackHandle::hdTrackerPeers(const _KEY& key, const uint8_t* body, uint32_t length) {
    uint8_t hash[20];
    if (!m_pool->GetHashByKey(key, hash)) return;
    if (length >= 6) ConnectPeers(hash, body, length);
    endAnnounce(key, 1);
}

// The hash and the URL are looked up by the key, so the tracker item must be marked before DelKey
// removes it. With done 0, or for a key the pool does not know, nothing is marked, but the
// transaction, the key and the socket are still cleared away.
void CTrackHandle::endAnnounce(const _KEY& key, int done) {
    uint8_t hash[20];
    bool registered = m_pool->GetHashByKey(key, hash);
    std::string url;
    if (registered && done && m_pool->GetTrackUrl(key, &url)) {
        m_pool->NoteTrackerAnswer(key);
        m_pool->SetTrackDone(hash, url, 2);
    }
    {
        CEngineAutoLock guard(&m_lock);
        m_transactions.erase(key);
    }
    m_pool->DelKey(key);
    if (CDispatchMgr* dispatch = CDispatchMgr::Get()) dispatch->CloseSock(key);
}

// The announce is built only now, from what the pool holds for this link. If the hash or the URL
// is gone, or the URL does not parse, nothing is sent and the link stays as it is.
void CTrackHandle::hdHttpTrackerUp(const _KEY& key) {
    uint8_t hash[20];
    std::string url;
    BtTrackerUrl parts;
    if (!m_pool->GetHashByKey(key, hash) || !m_pool->GetTrackUrl(key, &url) ||
        !ParseBtTrackerUrl(url, &parts)) {
        return;
    }
    uint8_t own[20];
    GetEnginePeerId(own);
    std::string request = BuildHttpAnnounce(parts, hash, own, g_listenPort.load());
    m_handle->Send(key, reinterpret_cast<const uint8_t*>(request.data()), request.size());
}

// First step of the UDP exchange. The transaction must be in the table before the packet leaves,
// because hdUdpReply drops a reply that finds no entry for its link.
void CTrackHandle::hdUdpTrackerUp(const _KEY& key) {
    if (!m_pool->IsKeyExist(key)) return;
    uint32_t transaction = VexoGetTickCount() ^ GetRandom();
    {
        CEngineAutoLock guard(&m_lock);
        m_transactions[key] = transaction;
    }
    uint8_t packet[BT_UDP_CONNECT_LENGTH];
    BuildUdpConnect(packet, transaction);
    m_handle->Send(key, packet, sizeof packet);
}

// Carries the UDP exchange on from whichever reply came in. The first 8 bytes, action and
// transaction, must be there. The expected transaction is copied out under m_lock, so that parsing
// and sending run without it.
void CTrackHandle::hdUdpReply(const _KEY& key, const uint8_t* datagram, uint32_t length) {
    uint8_t hash[20];
    if (length < 8 || !m_pool->GetHashByKey(key, hash)) return;
    uint32_t transaction = 0;
    {
        CEngineAutoLock guard(&m_lock);
        auto it = m_transactions.find(key);
        if (it == m_transactions.end()) return;
        transaction = it->second;
    }
    uint32_t action = BE32(datagram);
    if (action == 0) {
        uint8_t connection[8];
        // On a mismatch the stored transaction is kept, so the right reply can still arrive later.
        if (!ParseUdpConnectReply(datagram, length, transaction, connection)) return;
        // The announce gets a transaction of its own, which replaces the one of the connect. A
        // second copy of the connect reply then no longer matches, and does not set off another
        // announce.
        uint32_t next = VexoGetTickCount() ^ GetRandom();
        {
            CEngineAutoLock guard(&m_lock);
            m_transactions[key] = next;
        }
        uint8_t own[20];
        GetEnginePeerId(own);
        uint8_t packet[BT_UDP_ANNOUNCE_LENGTH];
        BuildUdpAnnounce(packet, connection, next, hash, own, g_listenPort.load());
        m_handle->Send(key, packet, sizeof packet);
        return;
    }
    BtAnnounceReply reply;
    if (action == 1 && ParseUdpAnnounceReply(datagram, length, transaction, &reply)) {
        // Packs the peers back into the 6-byte form that ConnectPeers reads: 10 peers make 60
        // bytes. The fields are copied as they lie in memory, so address and port must already be
        // in network order.
        std::vector<uint8_t> compact;
        for (const BtTrackerPeer& peer : reply.peers) {
            const auto* address = reinterpret_cast<const uint8_t*>(&peer.address);
            const auto* port = reinterpret_cast<const uint8_t*>(&peer.port);
            compact.insert(compact.end(), address, address + 4);
            compact.insert(compact.end(), port, port + 2);
        }
        ConnectPeers(hash, compact.data(), static_cast<uint32_t>(compact.size()));
        endAnnounce(key, 1);
        return;
    }
    if (!reply.failure.empty()) {
        WriteLog(2, "bt udp tracker error: %s\n", reply.failure.c_str());
        m_pool->NoteTrackerLinkFailure(key, ("the tracker refused the announce: " + reply.failure).c_str());
    }
    // Other actions, and replies of another transaction, are ignored.
}

// ---- the own tracker ----

namespace {

// As read in hdGetPeersReply, an entry has its address at offset 12, its port at 16 and two single
// bytes at 18 and 19, which makes 20.
constexpr uint32_t kGetPeersEntry = 20;
constexpr uint16_t kStunNotify = 0x0312;
constexpr uint32_t kGetPeersFirstEntry = 32;
constexpr uint32_t kPeersForSwarm = 8;

// The length is given explicitly, since a hash may contain zero bytes that would otherwise end the
// string early.
std::string HashKey(const uint8_t hash[20]) { return std::string(reinterpret_cast<const char*>(hash), 20); }

}  // namespace

// The insert both tests and marks the hash in one step under the lock, so two threads asking for
// the same task cannot both send. The mark is taken off by hdGetPeersReply.
bool CTrackHandle::RequestOwnPeers(const uint8_t hash[20]) {
    ITrackerAgent* tracker = CTrackerInterface::Instance();
    if (!tracker) return false;
    {
        CEngineAutoLock guard(&m_lock);
        if (!m_ownOutstanding.insert(HashKey(hash)).second) return false;
    }
    uint8_t packet[TRACKER_HEADER_LENGTH + 20];
    BuildTrackerHeader(packet, sizeof packet, TRACKER_CMD_GET_PEERS);
    memcpy(packet + TRACKER_HEADER_LENGTH, hash, 20);
    WriteLog(4, "add vexo track req:%s\n", HashToHex(hash).c_str());
    return tracker->SendRequest(packet, sizeof packet, 1) == 1;
}

bool CTrackHandle::IsOwnRequestOutstanding(const uint8_t hash[20]) {
    CEngineAutoLock guard(&m_lock);
    return m_ownOutstanding.count(HashKey(hash)) != 0;
}

// The command is the big-endian number in bytes 2 and 3: 0x03 and 0x12 give 0x0312, which goes to
// hdStunNotify. The 8 bytes checked here are only the header, so each case checks the length it
// needs itself.
void CTrackHandle::ProcessTrackMsg(const uint8_t* reply, uint32_t length) {
    if (!reply || length < 8) return;
    uint16_t command = static_cast<uint16_t>((reply[2] << 8) | reply[3]);
    CTaskMgr* tasks = Tasks();
    switch (command) {
        case TRACKER_CMD_LOGIN:
            hdTrackerLogin();
            return;
        case TRACKER_CMD_KEEPALIVE:
            // The tracker lost the login: every task asks again and what this side holds is shared again.
            if (length > 8 && reply[8] == 2) {
                m_pool->ActiveAllTrack();
                if (tasks) tasks->AnnounceAllTasks();
            }
            return;
        case TRACKER_CMD_SHARE:
        case TRACKER_CMD_UNSHARE:
            // The task hash takes bytes 8 to 27, hence at least 28 bytes.
            if (length >= 28 && tasks) {
                bool shared = command == TRACKER_CMD_SHARE;
                WriteLog(3, shared ? "share file successful!!!\n" : "unshare file successful!!!\n");
                // The result byte at offset 28 is optional: a share reply of exactly 28 bytes
                // counts as result 0, and so does an unshare reply of any length.
                const int result = shared && length > 28 ? reply[28] : 0;
                if (result == 1) {
                    WriteLog(3, "AddSource Sucess,had been shared already!\n");
                } else if (result == 2) {
                    // Not logged in yet: asked again, it goes out behind the next login.
                    WriteLog(2, "AddSource Failed! Not Login\n");
                    m_pool->ShareTask(reply + 8);
                } else if (result != 0) {
                    WriteLog(2, "AddSource Failed! Result = %d\n", result);
                }
                tasks->SetShared(reply + 8, shared ? 1 : 0);
            }
            return;
        case TRACKER_CMD_GET_PEERS:
            hdGetPeersReply(reply, length);
            return;
        case 0x0311:
            WriteLog(4, "tracker stun resp!!!\n");
            return;
        case kStunNotify:
            hdStunNotify(reply, length);
            return;
        default:
            return;
    }
}

// Reads the hash at 8, the peer id at 28, the address at 48, the port at 52 and the NAT type at
// 54, so 55 bytes are the least that will do.
void CTrackHandle::hdStunNotify(const uint8_t* reply, uint32_t length) {
    if (length < 55) return;
    const uint8_t* hash = reply + 8;
    uint8_t id[20];
    memcpy(id, reply + 28, 20);
    // Only the first four bytes are replaced, and only in the local copy. The client number behind
    // them, and the part from offset 8 by which the peer is looked up, stay as received.
    memcpy(id, "VEXO", 4);
    uint32_t address;
    uint16_t port;
    memcpy(&address, reply + 48, 4);
    memcpy(&port, reply + 52, 2);
    int nat = reply[54];
    in_addr shown{address};
    WriteLog(4, "tracker stun notify!!!\n");
    WriteLog(4, "tracker stun notify,%s:%d,nat:%d!!!\n", inet_ntoa(shown), ntohs(port), nat);
    // The client number in the id tells the framing: 45 to 56 as BitTorrent, 57 in HTTP, others own. A
    // number with a character that is not a digit is 0.
    const uint32_t client = ParseDecimal(reinterpret_cast<const char*>(id), 4, 7);
    // The tests run left to right: 45 and 56 give 1, 57 gives 2, and 44, 58 or a number that did
    // not parse (0) give 3.
    const int peerType = client >= 45 && client <= 56 ? 1 : client == 57 ? 2 : 3;
    CTaskMgr* tasks = Tasks();
    if (!tasks || !tasks->HasTask(hash) || tasks->FindPeerById(hash, id + 8)) return;
    // Both 0 and 1 take the branch below; with g_udpOnly set, OpenPeer is handed 1 in place of 0.
    if (nat == 0 && g_udpOnly.load()) nat = 1;
    if (nat <= 1) {
        m_pool->OpenPeer(hash, id, address, port, nat, peerType, 0);
        return;
    }
    // Both sides behind NAT: a datagram from the tracker socket opens this side's NAT for the peer,
    // where this side's NAT lets that work.
    const int own = g_NATtype.load();
    // nat is at least 2 here. Own types 2 and 7 send whatever the peer's type is, while own type 3
    // sends only for 2 and 3: with own 3 and nat 4 nothing goes out. No link is opened on this
    // path.
    if (own == 2 || own == 7 || (own == 3 && nat <= 3)) {
        ITrackerAgent* tracker = CTrackerInterface::Instance();
        if (tracker) SendDatagram(tracker->GetSocket(), address, ntohs(port), "0", 1);
    }
}

void CTrackHandle::hdTrackerLogin() {
    ITrackerAgent* tracker = CTrackerInterface::Instance();
    if (!tracker) return;
    uint8_t id[20];
    tracker->GetPeerId(id);
    // An id the agent made at this start (or changed) is kept, so the next start logs in with it again.
    EngineConfig config = GetEngineConfig();
    // The configuration in memory changes only after the file was written, so after a failed store
    // the ids still differ and the next login reply tries again.
    if (!config.hasPeerId || memcmp(config.peerId, id, 20) != 0) {
        if (StorePeerId(EngineFolders::ConfigFilePath(), id)) {
            memcpy(config.peerId, id, 20);
            config.hasPeerId = true;
            SetEngineConfig(config);
        } else {
            WriteLog(2, "own peer id not stored\n");
        }
    }
    // A reply that arrives while the engine is not running may still store the id, but must not
    // start threads.
    if (!g_bEngineRunning.load()) return;
    // The clients that speak for this peer start once it is logged in, each only once.
    StartCacheThread(id);
    // The cast gives null when there is no instance or when it is another implementation of the
    // interface; the thread is then not started.
    if (auto* users = dynamic_cast<CUsers*>(CUsersInterface::Instance())) users->StartThread();
    CVIPACCTracker::Instance()->Run();
}

// The hash is at 8 and the status at 28, so 29 bytes are needed even for a refusal. Peers are
// taken only with status 0 and for a task that still exists.
void CTrackHandle::hdGetPeersReply(const uint8_t* reply, uint32_t length) {
    if (length < 29) return;
    const uint8_t* hash = reply + 8;
    CTaskMgr* tasks = Tasks();
    bool handled = false;
    if (reply[28] == 0 && tasks && tasks->HasTask(hash)) {
        handled = true;
        // The subtraction is unsigned, so a reply that ends before the first entry has to be
        // caught: 29 bytes give 0, 92 bytes give 60.
        uint32_t bytes = length > kGetPeersFirstEntry ? length - kGetPeersFirstEntry : 0;
        // A task that its HTTP source feeds until its seed arrives takes to the swarm only once enough
        // peers are in sight; until then it waits.
        AutoPtr<CTask> task = tasks->GetTask(hash);
        if (task && task->IsAgentShared() && !task->IsReady()) {
            // With 5 known peers, 60 bytes add 3 and reach 8, so the task runs; 40 bytes add 2,
            // make 7, and it pauses. The replied entries are counted before they are cached, and
            // without checking whether the task already knows them.
            const bool enough = tasks->GetPeerCount(hash) + bytes / kGetPeersEntry >= kPeersForSwarm;
            tasks->SetTaskStatus(hash, enough ? RUNNING : PAUSE);
        }
        char tracker[16] = "0.0.0.0";
        if (ITrackerAgent* agent = CTrackerInterface::Instance()) IpToString(agent->GetTrackerIP(), tracker);
        WriteLog(3, "%s get peers %d, trackerip %s\n", HashToHex(hash).c_str(), static_cast<int>(bytes), tracker);
        // Whole entries only: a cut entry at the end is not read.
        for (uint32_t at = kGetPeersFirstEntry; at + kGetPeersEntry <= length; at += kGetPeersEntry) {
            const uint8_t* entry = reply + at;
            uint32_t address;
            uint16_t port;
            // Copied out rather than read through a cast pointer, since the fields need not be
            // aligned in the reply.
            memcpy(&address, entry + 12, 4);
            memcpy(&port, entry + 16, 2);
            m_pool->CacheOnePeer(hash, entry, address, port, entry[18], entry[19], 0);
        }
    }
    // Any answer ends the request, a refusal too, so the task can ask again at its next announce.
    {
        CEngineAutoLock guard(&m_lock);
        m_ownOutstanding.erase(HashKey(hash));
    }
    // A refusal, or a reply for a task that is gone, ends the request but does not mark the
    // tracker item as done.
    if (handled) m_pool->SetTrackDone(hash, OWN_TRACKER_URL, 1);
}

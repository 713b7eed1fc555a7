/*
 * Handles what arrives on peer links and sends the engine's answers. ProcessP2pMsg sorts out
 * handshakes, keep-alives and messages too short to have a type; route checks the others, finds
 * the link's task through the pool and calls a handler. Handlers change peers and tasks through
 * CTaskMgr, and blocks, unchokes and haves lead to RequestMore, which keeps the download going.
 * Bytes leave through Send, which also feeds the keep-alive clock. A link must be tied to a task
 * in the pool before ordinary peer messages are accepted on it, and Drop undoes that tie together
 * with the peer and the socket.
 */
#include "p2p/net/pool/MsgHandle.h"

#include <cstring>
#include <vector>

#include "p2p/core/EngineLog.h"
#include "p2p/core/EngineState.h"
#include "p2p/core/InitApp.h"
#include "p2p/core/Mem.h"
#include "p2p/core/NetServices.h"
#include "p2p/core/SpeedCounter.h"
#include "p2p/core/TaskMgr.h"
#include "p2p/core/Utility.h"
#include "p2p/core/VexoEvent.h"
#include "p2p/net/PeerId.h"
#include "p2p/net/dispatch/DispatchMgr.h"
#include "p2p/net/pool/MsgHandlerHost.h"
#include "p2p/net/pool/PeerWire.h"
#include "p2p/net/ratelimit/MsgLimitLayer.h"

namespace {

// The length-check failure line of each peer message's handler.
void LogRefusedLength(int type, size_t total, bool hasSeed, uint32_t bitFieldLength) {
    const int length = static_cast<int>(total);
    switch (type) {
        case PEER_CHOKE: WriteLog(2, "choke packet check len error!!!\n"); break;
        case PEER_UNCHOKE: WriteLog(2, "unchoke packet check len error!!!\n"); break;
        case PEER_INTERESTED: WriteLog(2, "interest packet check len error,%d!!!\n", length); break;
        case PEER_NOT_INTERESTED: WriteLog(2, "not interest packet check len error,%d!!!\n", length); break;
        case PEER_HAVE: WriteLog(2, "have packet check len error!!!\n"); break;
        case PEER_BITFIELD:
            if (hasSeed)
                WriteLog(2, "bitfield1 packet check len error,%d,%d!!!\n", length, static_cast<int>(bitFieldLength));
            else
                WriteLog(2, "bitfiled2 packet check len error,%d!!!\n", length);
            break;
        case PEER_REQUEST: WriteLog(2, "request packet check len error!!!\n"); break;
        case PEER_PIECE: WriteLog(2, "piece packet check len error!!!\n"); break;
        case PEER_CANCEL: WriteLog(2, "cancel packet check len error!!!\n"); break;
        case PEER_METAFILE_REQ: WriteLog(2, "metafilereq packet check len error!!!\n"); break;
        case PEER_METAFILE_RSP: WriteLog(2, "metafilersp packet check len error!!!\n"); break;
        case PEER_REQ_TIMEOUT: WriteLog(2, "reqtimeout packet check len error!!!\n"); break;
        default: WriteLog(2, "peer message type %d check len error,%d!!!\n", type, length); break;
    }
}

constexpr int kTaskRunning = 1;
constexpr int kTaskPaused = 2;
constexpr int kTaskStopped = 3;
constexpr int kUploadRefusedSetting = 1;

CTaskMgr* Tasks() { return CTaskMgrInterFace::Instance(); }

// Reads a big-endian number. Each byte is widened before its shift, so a first byte of 0x80 or
// more does not reach the sign bit of an int. Bytes 00 00 40 09 give 16393.
uint32_t BE32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// The running message pool, or null.
IMsgHandlerHost* RunningPool() { return dynamic_cast<IMsgHandlerHost*>(CMsgPoolInterface::Instance()); }

// Compares as many bytes as the text has, so the caller must hold at least that many; here it is
// used on 20-byte peer ids.
bool StartsWith(const uint8_t* bytes, const char* text) { return memcmp(bytes, text, strlen(text)) == 0; }

}  // namespace

PeerKey PeerKeyOf(const _KEY& key) { return PeerKey{key.ip, key.port, static_cast<uint32_t>(key.id)}; }

// Takes back what serveRequest added when it filed the sample, in the pool's figure and the
// task's. A block counted as 16397 bytes is subtracted as 16397 again, so the figures cover only
// samples still held. Pool and task manager are each checked, as either may already be gone.
void UploadSampleExpired(const SPEEDATA& sample) {
    if (IMsgHandlerHost* pool = RunningPool()) pool->AddUploaded(-sample.value);
    if (CTaskMgr* tasks = CTaskMgrInterFace::Current()) tasks->AddUploaded(sample.hash, sample.Key(), -sample.value);
}
void PeerSampleExpired(const SPEEDATA& sample) {
    if (IMsgHandlerHost* pool = RunningPool()) pool->AddDownloaded(-sample.value);
    if (CTaskMgr* tasks = CTaskMgrInterFace::Current()) tasks->AddDownloaded(sample.hash, sample.Key(), -sample.value);
}
// Differs from PeerSampleExpired only in the pool's figure: bytes from an acceleration server are
// counted apart there, but together with the rest in the task. The action filed with a sample must
// match the counter that was raised, or one figure would drift up and the other down.
void AccServerSampleExpired(const SPEEDATA& sample) {
    if (IMsgHandlerHost* pool = RunningPool()) pool->AddAccDownloaded(-sample.value);
    if (CTaskMgr* tasks = CTaskMgrInterFace::Current()) tasks->AddDownloaded(sample.hash, sample.Key(), -sample.value);
}

// The hook, when set, replaces the dispatcher altogether. Returns whether the message was
// accepted; with neither a hook nor a dispatcher it is false, and callers then drop the link or
// give their requests back.
bool CMsgHandle::Send(const _KEY& key, const uint8_t* bytes, size_t length) {
    bool sent = false;
    if (m_sendHook) {
        sent = m_sendHook(key, bytes, length);
    } else if (CDispatchMgr* dispatch = CDispatchMgr::Get()) {
        _DATA message = MakeData(key, 0, 1, reinterpret_cast<const char*>(bytes), static_cast<int32_t>(length));
        sent = dispatch->SendPacket(&message) >= 0;
        FreeData(&message);
    }
    if (sent) {
        CEngineAutoLock guard(&m_writeLock);
        auto it = m_lastWrite.find(key);
        // Only renews an entry that exists. Entries are made for BitTorrent links in hdConnected
        // and hdHandshake, so a send on an own-protocol link does not start keep-alives for it.
        if (it != m_lastWrite.end()) it->second = VexoGetTickCount();
    }
    return sent;
}

// Ends the connection but leaves the peer and the pool's entry alone. Drop is the call for a link
// that belongs to a task.
void CMsgHandle::closeLink(const _KEY& key) {
    ForgetLink(key);
    if (m_closeHook) {
        m_closeHook(key);
    } else if (CDispatchMgr* dispatch = CDispatchMgr::Get()) {
        dispatch->CloseSock(key);
    }
}

int CMsgHandle::phaseType(const _KEY& key) {
    if (m_phaseHook) return m_phaseHook(key);
    CDispatchMgr* dispatch = CDispatchMgr::Get();
    return dispatch ? dispatch->PhaseType(key) : -1;
}

void CMsgHandle::ForgetLink(const _KEY& key) {
    CEngineAutoLock guard(&m_writeLock);
    m_lastWrite.erase(key);
}

void CMsgHandle::Drop(const _KEY& key) {
    uint8_t hash[20];
    if (m_pool->GetHashByKey(key, hash)) {
        if (CTaskMgr* tasks = Tasks()) {
            // The peer is fetched before DelPeer, because its acceleration flag is needed
            // afterwards and the task no longer has it by then. The pool's entry goes last, since
            // the hash was found through it.
            AutoPtr<CPeer> peer = tasks->GetPeer(hash, PeerKeyOf(key));
            tasks->DelPeer(hash, PeerKeyOf(key));
            if (peer && peer->IsAccServer()) m_pool->OnAccServerLink(hash, false);
        }
        m_pool->DelKey(key);
    }
    // Also reached when the pool does not know the key, so Drop works for links that have no task
    // yet.
    closeLink(key);
}

void CMsgHandle::SendKeepAlives() {
    uint32_t now = VexoGetTickCount();
    std::vector<_KEY> due;
    {
        CEngineAutoLock guard(&m_writeLock);
        for (auto& [key, last] : m_lastWrite) {
            // The unsigned difference stays right when the tick count wraps: from 4294967290 to 10
            // it gives 16.
            if (now - last >= kKeepAliveMs) due.push_back(key);
        }
    }
    std::vector<uint8_t> alive = BuildKeepAlive();
    // Sent after the lock is released, since Send takes m_writeLock itself and the renewal of the
    // entry happens there. A link that was just written to is not due again for kKeepAliveMs.
    for (const _KEY& key : due) Send(key, alive.data(), alive.size());
}

// ---- routing ----

void CMsgHandle::ProcessP2pMsg(const _DATA& message) {
    if (message.flag != 1 || message.length < 0 || (message.length > 0 && !message.data)) return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(message.data);
    auto total = static_cast<uint32_t>(message.length);
    // The handshake is tested first because it does not begin with a four-byte length as the other
    // messages do; its first bytes must not be read as one.
    if (IsHandshake(bytes, total)) {
        routeHandshake(message, bytes);
        return;
    }
    if (IsKeepAlive(bytes, total)) return;
    // Four length bytes and a type are the least a message can have, and route reads the type at
    // offset 4 without a further check.
    if (total < 5) {
        Drop(message.Key());
        return;
    }
    route(message, bytes, total);
}

// Sorts a handshake by what is known of the link. One without a task, or whose peer is still new,
// is an incoming greeting to be answered (flag 0). One whose peer was already sent a handshake is
// the reply to it (flag 1). A wrong hash, a missing peer or a second handshake in a later state
// closes the link.
void CMsgHandle::routeHandshake(const _DATA& message, const uint8_t* bytes) {
    _KEY key = message.Key();
    uint8_t hash[20];
    if (!m_pool->GetHashByKey(key, hash)) {
        hdHandshake(message, bytes, 0);
        return;
    }
    // In a handshake the 20-byte task hash starts at 28, after a length byte, 19 bytes of protocol
    // name and 8 reserved bytes. The sender's id follows at 48.
    if (memcmp(bytes + 28, hash, 20) != 0) {
        WriteLog(2, "Handshake status error0,%d!!\n", key.id);
        closeLink(key);
        return;
    }
    CTaskMgr* tasks = Tasks();
    int status = tasks ? tasks->GetPeerStatus(hash, PeerKeyOf(key)) : -1;
    if (status < 0) {
        WriteLog(2, "Handshake status error1,%d!!\n", key.id);
        closeLink(key);
    } else if (status == PEER_NEW) {
        hdHandshake(message, bytes, 0);
    } else if (status == PEER_HANDSHAKE_SENT) {
        hdHandshake(message, bytes, 1);
    } else {
        WriteLog(2, "Handshake status error2,%d!!\n", key.id);
        closeLink(key);
    }
}

void CMsgHandle::route(const _DATA& message, const uint8_t* bytes, uint32_t total) {
    _KEY key = message.Key();
    uint8_t type = bytes[4];
    if (type >= PEER_TRACKER_PEERS && type <= PEER_UDP_CONNECT_REPLY) {
        // Only the tracker dispatchers make these; from a peer they would make the engine dial for it.
        int phase = phaseType(key);
        if (phase == DISPATCH_BT_HTTP_TRACK || phase == DISPATCH_BT_UDP_TRACK) {
            m_pool->RouteTrackerLinkMsg(message, bytes, total);
            return;
        }
        Drop(key);
        return;
    }
    // Link events and the engine's extra commands are settled here, before the range check below.
    // They need no task, so they work on links the pool does not know.
    switch (type) {
        case 30:
            hdConnected(message, bytes, total);
            return;
        case 31: {
            int phase = phaseType(key);
            // For a tracker's link the failure is noted before hdDisconnected drops the link.
            if (phase == DISPATCH_BT_HTTP_TRACK || phase == DISPATCH_BT_UDP_TRACK) {
                m_pool->NoteTrackerLinkFailure(key, "the tracker could not be reached, or closed the link without a usable answer");
            }
            hdDisconnected(key);
            return;
        }
        case 32: {
            int phase = phaseType(key);
            if (phase == DISPATCH_BT_HTTP_TRACK || phase == DISPATCH_BT_UDP_TRACK) {
                m_pool->NoteTrackerLinkFailure(key, "the tracker could not be reached");
            }
            return;
        }
        case PEER_CMD_DECLARE:
            WriteLog(4, "cmddeclare from %d\n", key.id);
            return;
        case PEER_FIX_CMD: {
            uint8_t own[20];
            GetEnginePeerId(own);
            std::vector<uint8_t> notify = BuildNotifyPeers(own, g_listenPort.load());
            Send(key, notify.data(), notify.size());
            return;
        }
        case PEER_NOTIFY_PEERS:
            WriteLog(4, "notifypeers from %d\n", key.id);
            return;
        case 0xA3:
            return;
        default:
            break;
    }
    // Types past the last peer message that were not handled above are unknown, and the link is
    // dropped rather than the message skipped.
    if (type > PEER_REQ_TIMEOUT) {
        Drop(key);
        return;
    }
    uint8_t hash[20];
    CTaskMgr* tasks = Tasks();
    if (!m_pool->GetHashByKey(key, hash) || !tasks) {
        closeLink(key);
        return;
    }
    PeerKey peerKey = PeerKeyOf(key);
    bool hasSeed = false;
    uint32_t bitFieldLength = 0;
    {
        AutoPtr<CTask> task = tasks->GetTask(hash);
        if (!task) {
            Drop(key);
            return;
        }
        // What a valid bit field looks like depends on the seed, as only with it is the exact
        // length known. Both values are copied so that the hold on the task ends with this block,
        // before a handler runs.
        hasSeed = task->IsReady() != 0;
        if (hasSeed && task->GetState()) bitFieldLength = task->GetState()->GetBitFieldBytes();
    }
    bool server = tasks->IsServerPeer(hash, peerKey) == 1;
    if (!PeerMessageLengthAccepted(type, bytes, total, hasSeed, bitFieldLength, server)) {
        LogRefusedLength(type, total, hasSeed, bitFieldLength);
        Drop(key);
        return;
    }
    switch (type) {
        case PEER_CHOKE:
            hdChoke(key, hash);
            break;
        case PEER_UNCHOKE:
            hdUnchoke(key, hash);
            break;
        case PEER_INTERESTED: {
            // Each interested peer is unchoked at once. Whether it gets data is decided for each
            // request in HdRequest.
            std::vector<uint8_t> unchoke = BuildSimpleMessage(PEER_UNCHOKE);
            Send(key, unchoke.data(), unchoke.size());
            break;
        }
        case PEER_NOT_INTERESTED:
        // Both types are accepted once their length is right, but change nothing: a request
        // already queued or served is not called back.
        case PEER_CANCEL:
            break;
        case PEER_HAVE:
            hdHave(key, hash, bytes);
            break;
        case PEER_BITFIELD:
            hdBitField(key, hash, bytes, total);
            break;
        case PEER_REQUEST:
            HdRequest(message, 1);
            break;
        case PEER_PIECE:
            hdPiece(key, hash, bytes, total);
            break;
        case PEER_METAFILE_REQ:
            hdMetafileReq(key, hash, bytes);
            break;
        case PEER_METAFILE_RSP:
            hdMetafileRsp(key, hash, bytes, total);
            break;
        case PEER_REQ_TIMEOUT:
            hdReqTimeout(key, hash, bytes);
            break;
        default:
            break;
    }
}

// ---- link events and handshakes ----

void CMsgHandle::hdConnected(const _DATA& message, const uint8_t* bytes, uint32_t total) {
    _KEY key = message.Key();
    // A non-zero byte after the type means this event is left alone, and the link stays as it was.
    // With zero there, exactly six bytes are expected for a link that belongs to a task.
    if (total >= 6 && bytes[5] != 0) return;
    uint8_t hash[20];
    if (!m_pool->GetHashByKey(key, hash)) return;
    CTaskMgr* tasks = Tasks();
    if (total != 6 || !tasks) {
        WriteLog(2, "onconnect packet check len error!!!\n");
        Drop(key);
        return;
    }
    PeerKey peerKey = PeerKeyOf(key);
    AutoPtr<CPeer> peer = tasks->GetPeer(hash, peerKey);
    if (!peer) {
        Drop(key);
        return;
    }
    // An acceleration server's link is kept only while the task's acceleration is on: its status alone says
    // connected also for a server named by a directory answer that came after acceleration was turned off.
    if (peer->IsAccServer() && !m_pool->IsTaskAccEnabled(hash)) {
        Drop(key);
        return;
    }
    uint8_t own[20];
    GetEnginePeerId(own);
    // Four characters in the middle of the id (offsets 4 to 7) are replaced for a peer of client
    // version 57. Only the local copy changes, not the engine's id.
    if (peer->ClientVersion() == 57) memcpy(own + 4, "0057", 4);
    PeerProtocol protocol = peer->Protocol() == 1 ? PeerProtocol::kOwn : PeerProtocol::kBitTorrent;
    std::vector<uint8_t> handshake = BuildHandshake(protocol, hash, own);
    if (protocol == PeerProtocol::kBitTorrent) {
        CEngineAutoLock guard(&m_writeLock);
        // Makes the entry before sending, so that the link takes part in keep-alives from its
        // first message and Send finds something to renew.
        m_lastWrite[key] = VexoGetTickCount();
    }
    if (!Send(key, handshake.data(), handshake.size())) {
        Drop(key);
        return;
    }
    // Set only after the handshake went out. routeHandshake relies on this status to take the
    // peer's answer as a reply and not as a new greeting.
    peer->SetStatus(PEER_HANDSHAKE_SENT);
}

void CMsgHandle::hdDisconnected(const _KEY& key) { Drop(key); }

// With flag 0 the sender is new: it is checked, tied to the task, added as a peer and answered.
// With flag 1 the peer exists and only its id is filled in. Both then go on to exchange what they
// have. On refusal, a known peer is dropped with its records, while a new one has none yet and
// only its link is closed.
void CMsgHandle::hdHandshake(const _DATA& message, const uint8_t* bytes, int flag) {
    _KEY key = message.Key();
    CTaskMgr* tasks = Tasks();
    if (!tasks) {
        closeLink(key);
        return;
    }
    const uint8_t* hash = bytes + 28;
    const uint8_t* remoteId = bytes + 48;
    PeerKey peerKey = PeerKeyOf(key);
    uint8_t own[20];
    GetEnginePeerId(own);
    // A handshake carrying this engine's own id is a link to itself.
    if (memcmp(remoteId, own, 20) == 0) {
        WriteLog(2, "handshake from the engine itself closed\n");
        if (flag == 1) {
            Drop(key);
        } else {
            closeLink(key);
        }
        return;
    }
    bool extended = false;
    PeerProtocol remoteProtocol = HandshakeProtocol(bytes, &extended);
    // For a link the engine dialled, the address and port are passed as 0 and the id alone is
    // presented; for an incoming one all three are.
    if (tasks->IsPeerBanned(hash, flag == 1 ? 0 : key.ip, flag == 1 ? 0 : key.port, remoteId) == 1) {
        WriteLog(2, "handshake from a peer banned from the task closed\n");
        if (flag == 1) {
            Drop(key);
        } else {
            closeLink(key);
        }
        return;
    }
    if (flag == 1) {
        tasks->SetPeerId(hash, peerKey, remoteId);
    } else {
        int status = tasks->GetTaskStatus(hash);
        // InsertKeyHash comes last in the condition, so a link is not tied to a task that is
        // missing or stopped. From here on failures must use Drop, which removes the entry again.
        if (status < 0 || status == kTaskStopped || !m_pool->InsertKeyHash(key, hash)) {
            closeLink(key);
            return;
        }
        // The same remote id in the task means a second link to a peer that is already there; the
        // newcomer goes and the older link stays.
        if (tasks->FindPeerById(hash, remoteId + 8)) {
            Drop(key);
            return;
        }
        if (tasks->AddPeer(hash, peerKey, key.ip, key.port, false, 0, message.kind, remoteId) != 0) {
            Drop(key);
            return;
        }
        if (remoteProtocol == PeerProtocol::kOwn) tasks->SetPeerProtocol(hash, peerKey, 1);
        int protocol = tasks->GetPeerProtocol(hash, peerKey);
        PeerProtocol answer = protocol == 1 ? PeerProtocol::kOwn : PeerProtocol::kBitTorrent;
        if (answer == PeerProtocol::kBitTorrent) {
            CEngineAutoLock guard(&m_writeLock);
            m_lastWrite[key] = VexoGetTickCount();
        }
        std::vector<uint8_t> handshake = BuildHandshake(answer, hash, own);
        if (!Send(key, handshake.data(), handshake.size())) {
            Drop(key);
            return;
        }
    }
    AutoPtr<CPeer> peer = tasks->GetPeer(hash, peerKey);
    if (!peer) {
        Drop(key);
        return;
    }
    if (extended) peer->SetReady();
    // An own peer can supply the seed. Without it the task has no pieces to speak of, so the seed
    // is asked for and the peer waits as PEER_BUSY until hdMetafileRsp makes it ready. With it,
    // the bit field is sent at once.
    if (peer->Protocol() == 1) {
        AutoPtr<CTask> task = tasks->GetTask(hash);
        if (task && task->IsReady()) {
            sendBitField(key, hash);
            peer->SetStatus(PEER_READY);
        } else {
            std::vector<uint8_t> request = BuildMetafileReq(hash);
            Send(key, request.data(), request.size());
            peer->SetStatus(PEER_BUSY);
        }
        return;
    }
    sendBitField(key, hash);
    if (StartsWith(remoteId, "exbc") || StartsWith(remoteId, "-BC")) {
        std::vector<uint8_t> declare = BuildCmdDeclare();
        Send(key, declare.data(), declare.size());
        std::vector<uint8_t> fix = BuildFixCmd();
        Send(key, fix.data(), fix.size());
    }
    // Ready at once, without waiting for the peer's bit field, so a following unchoke can already
    // lead to requests in hdUnchoke.
    peer->SetStatus(PEER_READY);
}

bool CMsgHandle::sendBitField(const _KEY& key, const uint8_t hash[20]) {
    CTaskMgr* tasks = Tasks();
    uint32_t length = 0;
    // The first call, with no buffer, only asks for the length, and the second fills a buffer of
    // that size. A task with no bit field sends nothing and gives false.
    if (!tasks || !tasks->GetBitField(hash, nullptr, &length) || length == 0) return false;
    std::vector<uint8_t> bits(length);
    if (!tasks->GetBitField(hash, bits.data(), &length)) return false;
    std::vector<uint8_t> message = BuildBitField(bits.data(), length);
    return Send(key, message.data(), message.size());
}

// ---- peer state ----

void CMsgHandle::hdBitField(const _KEY& key, const uint8_t hash[20], const uint8_t* bytes, uint32_t total) {
    CTaskMgr* tasks = Tasks();
    PeerKey peerKey = PeerKeyOf(key);
    AutoPtr<CPeer> peer = tasks->GetPeer(hash, peerKey);
    if (!peer) return;
    // The bits start after the four length bytes and the type. PeerMessageLengthAccepted has
    // passed the message before this runs, so total - 5 is taken as it is.
    peer->SetBitField(bytes + 5, total - 5);
    AutoPtr<CTask> task = tasks->GetTask(hash);
    if (task && task->IsReady()) peer->SetStatus(PEER_READY);
    // Interest is shown only to a ready peer and only while the task still lacks data; a finished
    // task has nothing to ask for.
    if (peer->GetStatus() == PEER_READY && tasks->IsTaskComplete(hash) != 1) {
        std::vector<uint8_t> interested = BuildSimpleMessage(PEER_INTERESTED);
        Send(key, interested.data(), interested.size());
    }
}

void CMsgHandle::hdChoke(const _KEY& key, const uint8_t hash[20]) {
    CTaskMgr* tasks = Tasks();
    PeerKey peerKey = PeerKeyOf(key);
    AutoPtr<CPeer> peer = tasks->GetPeer(hash, peerKey);
    if (!peer) return;
    peer->SetChoked(true);
    // A choking peer drops what it was asked: the blocks go back to the task at once.
    tasks->CancelPeerRequests(hash, peerKey);
}

void CMsgHandle::hdUnchoke(const _KEY& key, const uint8_t hash[20]) {
    AutoPtr<CPeer> peer = Tasks()->GetPeer(hash, PeerKeyOf(key));
    if (!peer) return;
    peer->SetChoked(false);
    if (peer->GetStatus() == PEER_READY) RequestMore(key, 2);
}

void CMsgHandle::hdHave(const _KEY& key, const uint8_t hash[20], const uint8_t* bytes) {
    CTaskMgr* tasks = Tasks();
    AutoPtr<CTask> task = tasks->GetTask(hash);
    if (!task || !task->IsReady()) return;
    uint32_t index = BE32(bytes + 5);
    // The index comes from the peer, so it is held against the piece count before it reaches the
    // peer's bit field. A value past the end is ignored and the link kept.
    if (index >= task->GetPieceCount()) return;
    tasks->SetPeerHave(hash, PeerKeyOf(key), index);
    if (tasks->IsTaskComplete(hash) != 1) RequestMore(key, 2);
}

void CMsgHandle::hdPiece(const _KEY& key, const uint8_t hash[20], const uint8_t* bytes, uint32_t total) {
    CTaskMgr* tasks = Tasks();
    PeerKey peerKey = PeerKeyOf(key);
    int status = tasks->GetTaskStatus(hash);
    AutoPtr<CPeer> peer = tasks->GetPeer(hash, peerKey);
    if (status < 0 || status == kTaskStopped || !peer) {
        Drop(key);
        return;
    }
    // The whole message counts as download, its 13 bytes of head included, and before the block is
    // judged, so a refused block still shows in the speed.
    auto counted = static_cast<int32_t>(total);
    SpeedAction expired = PeerSampleExpired;
    if (peer->IsAccServer()) {
        m_pool->AddAccDownloaded(counted);
        expired = AccServerSampleExpired;
    } else {
        m_pool->AddDownloaded(counted);
    }
    tasks->AddDownloaded(hash, peerKey, counted);
    CSpeedCounter::Instance()->AddSample(hash, &peerKey, counted, expired);
    uint32_t index = BE32(bytes + 5);
    uint32_t begin = BE32(bytes + 9);
    int result = tasks->RecvPiece(hash, peerKey, bytes + 13, total - 13, 0, index, begin);
    // Peers found to have sent bad data leave the task: a kept link would be asked for the piece again and
    // could fail it for ever.
    std::vector<PeerKey> bad = tasks->TakeBannedPeers(hash);
    bool banned = false;
    for (const PeerKey& peerKey : bad) {
        _KEY link;
        link.ip = peerKey.address;
        link.port = peerKey.port;
        link.id = static_cast<int32_t>(peerKey.link);
        banned = banned || link == key;
        // The list may name peers other than the sender, as a piece can be made of blocks from
        // several. Each is dropped by its own key, and banned records whether the sender was among
        // them; if so, its link is gone and nothing more may be asked on it.
        Drop(link);
    }
    if (banned) return;
    // An answer of 1 leads to an announcement of this piece to other own peers, while -1 means the
    // data could not be stored and pauses the task, so that it does not go on asking for blocks it
    // cannot keep.
    if (result == 1) {
        NotifyHave(hash, index);
    } else if (result == -1) {
        WriteLog(1, "task cannot store data: paused\n");
        tasks->SetTaskStatus(hash, kTaskPaused);
        return;
    }
    if (tasks->GetTaskStatus(hash) != kTaskRunning) return;
    // Once the task is fast, peers below kSlowPeerSpeed are not asked again from here. An
    // acceleration server is asked regardless, and so is everyone while the task is below
    // kFastTaskSpeed.
    if (peer->IsAccServer() || tasks->GetDownloadSpeed(hash) < kFastTaskSpeed ||
        peer->GetDownloadSpeed() >= kSlowPeerSpeed) {
        RequestMore(key, 2);
    }
}

void CMsgHandle::hdMetafileReq(const _KEY& key, const uint8_t hash[20], const uint8_t* bytes) {
    if (memcmp(bytes + 5, hash, 20) != 0) WriteLog(2, "metafilereq error,req hash error!!!\n");
    CTaskMgr* tasks = Tasks();
    uint32_t length = 0;
    // As with the bit field, one call asks for the length and a second fetches the data. A task
    // that has no seed itself leaves the request unanswered.
    if (!tasks->GetTorrentData(hash, nullptr, &length) || length == 0) return;
    std::vector<uint8_t> seed(length);
    if (!tasks->GetTorrentData(hash, seed.data(), &length)) return;
    std::vector<uint8_t> answer = BuildMetafileRsp(seed.data(), length);
    Send(key, answer.data(), answer.size());
}

void CMsgHandle::hdMetafileRsp(const _KEY& key, const uint8_t hash[20], const uint8_t* bytes, uint32_t total) {
    CTaskMgr* tasks = Tasks();
    AutoPtr<CTask> task = tasks->GetTask(hash);
    if (!task || task->GetStatus() != kTaskRunning) return;
    PeerKey peerKey = PeerKeyOf(key);
    // Several peers may have been asked for the seed. Only the first one that saves is stored; a
    // later copy is still counted as traffic and still makes its sender ready.
    if (!task->IsReady()) {
        const bool saved = tasks->SaveTorrentFile(hash, bytes + 5, total - 5) == 1;
        // With its seed the task takes to the swarm: the agent stops fetching the web medium it came from.
        uint8_t source[20];
        if (tasks->GetAgentShareId(hash, source) == 1) {
            if (IHttpAgent* agent = CHttpAgentInterface::Instance()) agent->ResetHash(source);
        }
        if (!saved) return;
    }
    auto counted = static_cast<int32_t>(total);
    m_pool->AddDownloaded(counted);
    tasks->AddDownloaded(hash, peerKey, counted);
    CSpeedCounter::Instance()->AddSample(hash, &peerKey, counted, PeerSampleExpired);
    AutoPtr<CPeer> peer = tasks->GetPeer(hash, peerKey);
    if (!peer) return;
    sendBitField(key, hash);
    // PEER_BUSY marks a peer that hdHandshake asked for the seed. It gets the interest that could
    // not be shown while the pieces were unknown.
    if (peer->GetStatus() == PEER_BUSY && tasks->IsTaskComplete(hash) != 1) {
        std::vector<uint8_t> interested = BuildSimpleMessage(PEER_INTERESTED);
        Send(key, interested.data(), interested.size());
    }
    peer->SetStatus(PEER_READY);
}

void CMsgHandle::hdReqTimeout(const _KEY& key, const uint8_t hash[20], const uint8_t* bytes) {
    CTaskMgr* tasks = Tasks();
    PeerKey peerKey = PeerKeyOf(key);
    // The index, offset and length lie five bytes further on than in a request itself: 10, 14 and
    // 18 against 5, 9 and 13. Cancelling frees the block for other peers.
    tasks->CancelRequest(hash, peerKey, BE32(bytes + 10), BE32(bytes + 14), BE32(bytes + 18));
    m_pool->AddTimeoutCredit();
    int count = tasks->AddPeerTimeout(hash, peerKey);
    // The peer is put down for another try only while its count of timeouts is at most
    // kMaxRetriedTimeouts; beyond that it gets no retry from here.
    if (count <= kMaxRetriedTimeouts) m_pool->AddTimeoutReq(key, 1);
}

// ---- requests ----

void CMsgHandle::HdRequest(const _DATA& message, int queueFlag) {
    _KEY key = message.Key();
    const auto* bytes = reinterpret_cast<const uint8_t*>(message.data);
    uint8_t hash[20];
    CTaskMgr* tasks = Tasks();
    if (!tasks || !bytes || !m_pool->GetHashByKey(key, hash)) return;
    if (g_uploadStatus.load() == 0 || message.length != 17) {
        Drop(key);
        return;
    }
    PeerKey peerKey = PeerKeyOf(key);
    AutoPtr<CPeer> peer = tasks->GetPeer(hash, peerKey);
    // The engine takes from BitTorrent swarms and serves its own peers.
    if (!peer || peer->Protocol() == 2) return;
    if (GetUploadPacing() == kUploadRefusedSetting) {
        RejectRequest(key, bytes);
        return;
    }
    // Under the automatic limit, peers at private addresses are not slowed, as their traffic stays
    // in the local network. A limit that is not automatic holds for them too.
    if (queueFlag == 1 && m_pool->IsUploadLimited(hash) &&
        !(m_pool->IsAutoUploadLimit() && IsPrivateIp(key.ip))) {
        CMsgLimitLayer* layer = CMsgLimitLayer::Instance();
        // The message belongs to the caller, so the queue gets a copy of its own. It is freed here
        // only when the layer does not take it, and the peer is then told at once instead of
        // waiting for a block.
        _DATA copy = MakeData(key, message.kind, message.flag, message.data, message.length);
        int bound = peer->ClientVersion() > 65 ? 1 : 0;
        if (layer->AddUploadMsg(hash, copy, 0, bound, 0) != 1) {
            FreeData(&copy);
            RejectRequest(key, bytes);
        }
        return;
    }
    serveRequest(key, hash, bytes);
}

void CMsgHandle::serveRequest(const _KEY& key, const uint8_t hash[20], const uint8_t* request) {
    uint32_t index = BE32(request + 5);
    uint32_t begin = BE32(request + 9);
    uint32_t length = BE32(request + 13);
    // A length of 0 or above the limit is ignored without an answer. This bounds the size of the
    // buffer below.
    if (length < 1 || length > PEER_MAX_BLOCK_REQUEST) return;
    CTaskMgr* tasks = Tasks();
    AutoPtr<CTask> task = tasks->GetTask(hash);
    if (!task || !task->IsReady()) {
        RejectRequest(key, request);
        return;
    }
    uint64_t pieceLength = task->GetPieceLength();
    uint64_t position = pieceLength * index + begin;
    // A block outside the task, or one that runs past its piece, is refused.
    if (index >= task->GetPieceCount() || begin >= pieceLength || position + length > task->GetFileLength() ||
        begin + static_cast<uint64_t>(length) > pieceLength) {
        RejectRequest(key, request);
        return;
    }
    // One buffer per thread is kept between calls, so serving many blocks does not allocate each
    // time. The data is read in behind 13 free bytes, and head and block go out in one send
    // without another copy.
    thread_local std::vector<uint8_t> block;
    block.resize(13 + length);
    int32_t got = tasks->ReadData(hash, block.data() + 13, length, position, 1);
    if (got != static_cast<int32_t>(length)) {
        RejectRequest(key, request);
        return;
    }
    uint32_t total = length + 13;
    // The length field counts what follows it: type, index, offset and data. For 16384 bytes it is
    // 16393, written as 00 00 40 09, and the message is 16397 bytes long.
    block[0] = static_cast<uint8_t>((length + 9) >> 24);
    block[1] = static_cast<uint8_t>((length + 9) >> 16);
    block[2] = static_cast<uint8_t>((length + 9) >> 8);
    block[3] = static_cast<uint8_t>(length + 9);
    block[4] = PEER_PIECE;
    memcpy(block.data() + 5, request + 5, 8);
    if (!Send(key, block.data(), total)) {
        RejectRequest(key, request);
        return;
    }
    // Counted only after the send was accepted. The same figure goes into the sample, so
    // UploadSampleExpired later takes back exactly what was added here.
    auto counted = static_cast<int32_t>(total);
    m_pool->AddUploaded(counted);
    PeerKey peerKey = PeerKeyOf(key);
    tasks->AddUploaded(hash, peerKey, counted);
    CSpeedCounter::Instance()->AddSample(hash, &peerKey, counted, UploadSampleExpired);
}

// Answers with a request timeout that repeats the request. An engine receiving it runs
// hdReqTimeout, which frees the block at once instead of leaving it waiting.
void CMsgHandle::RejectRequest(const _KEY& key, const uint8_t request[17]) {
    std::vector<uint8_t> message = BuildReqTimeout(request);
    Send(key, message.data(), message.size());
}

void CMsgHandle::NotifyHave(const uint8_t hash[20], uint32_t index) {
    CTaskMgr* tasks = Tasks();
    if (!tasks) return;
    std::vector<uint8_t> have = BuildHave(index);
    for (const _KEY& key : m_pool->KeysOfTask(hash)) {
        AutoPtr<CPeer> peer = tasks->GetPeer(hash, PeerKeyOf(key));
        // Own peers that are ready (NeedsPiece answers 1 only for a ready peer) and lack the piece.
        if (!peer || peer->Protocol() == 2 || peer->GetStatus() < PEER_READY || !peer->HasBitField()) continue;
        if (peer->NeedsPiece(index) != 1) continue;
        Send(key, have.data(), have.size());
    }
}

// Returns 0 when the loop ran to its end, -2 when the limit layer had no room, -1 when the link
// cannot be asked now, or the negative answer of GetPeerRequest. m_downLock is held throughout, so
// two threads do not hand out requests at the same time.
int CMsgHandle::DownNextPiece(const _KEY& key, int count) {
    CEngineAutoLock guard(&m_downLock);
    uint8_t hash[20];
    CTaskMgr* tasks = Tasks();
    if (!tasks || !m_pool->GetHashByKey(key, hash)) return -1;
    if (tasks->GetTaskStatus(hash) != kTaskRunning) return -1;
    PeerKey peerKey = PeerKeyOf(key);
    AutoPtr<CPeer> peer = tasks->GetPeer(hash, peerKey);
    if (!peer || peer->GetStatus() != PEER_READY || peer->IsChoked()) return -1;
    if (tasks->IsTaskComplete(hash) == 1) {
        // A finished task needs no acceleration server, so the first link that asks for more after
        // completion turns acceleration off.
        m_pool->EnableTaskAcc(hash, false);
        WriteLog(3, "DownNextPiece task download finish %s!\n", HashToHex(hash).c_str());
        return -1;
    }
    // A BitTorrent peer's queue is kept full; an own peer gets at most count requests at a time.
    int free = tasks->GetFreeRequestSlots(hash, peerKey);
    // With 5 free slots and a count of 2, a BitTorrent peer gets 5 requests and an own peer 2.
    // With no free slot the loop does not run and the result is 0.
    int n = peer->Protocol() == 2 ? free : std::min(count, free);
    bool direct = !m_pool->IsDownloadLimited(hash) || (m_pool->IsAutoDownloadLimit() && IsPrivateIp(key.ip));
    // Direct requests to a BitTorrent peer leave together in one write once they are all made (the plain
    // wire carries messages back to back; the own protocol frames each message on its own).
    const bool together = peer->Protocol() == 2;
    thread_local std::vector<uint8_t> batch;
    batch.clear();
    auto sendBatch = [&]() {
        if (batch.empty() || Send(key, batch.data(), batch.size())) return;
        // GetPeerRequest has already marked these blocks as asked from the peer, so after a failed
        // send each must be given back, or it would wait for an answer that cannot come. Requests
        // are 17 bytes each: a batch of three is 51 bytes, taken apart at 0, 17 and 34.
        for (size_t at = 0; at + 17 <= batch.size(); at += 17) {
            const uint8_t* request = batch.data() + at;
            tasks->CancelRequest(hash, peerKey, BE32(request + 5), BE32(request + 9), BE32(request + 13));
        }
    };
    while (n >= 1) {
        uint8_t request[17];
        int result = tasks->GetPeerRequest(hash, peerKey, request);
        if (result < 0) {
            // Requests gathered before this point are already marked as asked, so they must still
            // be sent although no further one was given.
            sendBatch();
            return result;
        }
        if (direct) {
            batch.insert(batch.end(), request, request + sizeof request);
            if (!together) sendBatch();
            if (!together) batch.clear();
        } else {
            _DATA copy = MakeData(key, 0, 1, reinterpret_cast<const char*>(request), sizeof request);
            // When the layer does not take the copy, both the copy and the block are given back
            // here. The batch is empty on this path, so nothing is left unsent by returning.
            if (CMsgLimitLayer::Instance()->AddDownloadMsg(hash, copy, 0, peer->IsAccServer() ? 1 : 0) != 1) {
                FreeData(&copy);
                tasks->CancelRequest(hash, peerKey, BE32(request + 5), BE32(request + 9), BE32(request + 13));
                return -2;
            }
        }
        --n;
    }
    sendBatch();
    return 0;
}

void CMsgHandle::RequestMore(const _KEY& key, int count) {
    // Only -2 sets the link down for a later try, since then the limit was in the way and not the
    // peer or the task. The other negative answers are left as they are.
    if (DownNextPiece(key, count) == -2) m_pool->AddKeyTime(key);
}

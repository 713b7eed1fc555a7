// The HTTP agent's result records as the message pool's pacing thread takes them: blocks for the HTTP
// pseudo peer, acceleration ranges (their start, their data and their end) and seeds fetched over HTTP.
// Every length and pointer field is read from the record only when the record holds it; the data a
// record points to is freed on every path.

#include <cstdlib>
#include <cstring>

#include "p2p/core/EngineLog.h"
#include "p2p/core/EngineState.h"
#include "p2p/core/TaskMgr.h"
#include "p2p/core/Utility.h"
#include "p2p/net/PeerId.h"
#include "p2p/net/pool/MsgHandle.h"
#include "p2p/net/pool/MsgPool.h"

namespace {

constexpr uint8_t kBlock = 165;
constexpr uint8_t kRangeResult = 166;
constexpr uint8_t kRangeBegins = 168;
constexpr uint8_t kSeed = 169;
constexpr uint8_t kTooSlow = 2;
constexpr uint8_t kFailed = 3;
constexpr int kAgentWorking = 2;
constexpr int kAgentDone = 3;

template <class T>
T Read(const uint8_t* record, size_t offset) {
    T value;
    memcpy(&value, record + offset, sizeof value);
    return value;
}

_KEY KeyAt(const uint8_t* record, size_t address, size_t port, size_t link) {
    _KEY key;
    key.ip = Read<uint32_t>(record, address);
    key.port = Read<uint16_t>(record, port);
    key.id = static_cast<int32_t>(Read<uint32_t>(record, link));
    return key;
}

CTaskMgr* Tasks() { return CTaskMgrInterFace::Instance(); }

}  // namespace

void CMsgHandle::ProcessAgentMsg(const uint8_t* record, uint32_t length) {
    if (!record || length < 5) return;
    switch (record[4]) {
        case kBlock:
            agentBlock(record, length);
            return;
        case kRangeResult:
            agentRangeResult(record, length);
            return;
        case kRangeBegins:
            agentRangeBegins(record, length);
            return;
        case kSeed:
            agentSeed(record, length);
            return;
        default:
            // Web media and their task hashes are the local media server's business; nothing else comes.
            return;
    }
}

void CMsgHandle::addHttpPeer(const _KEY& key, const uint8_t hash[20]) {
    CTaskMgr* tasks = Tasks();
    if (!m_pool->InsertKeyHash(key, hash)) return;
    if (tasks->AddPeer(hash, PeerKeyOf(key), key.ip, key.port, true, 0, PEER_LINK_TCP,
                       reinterpret_cast<const uint8_t*>(VEXO_HTTP_PEER_ID)) != 0) {
        m_pool->DelKey(key);
    }
}

void CMsgHandle::agentRangeBegins(const uint8_t* record, uint32_t length) {
    if (length < 35) return;
    _KEY key = KeyAt(record, 5, 9, 11);
    const uint8_t* hash = record + 15;
    CTaskMgr* tasks = Tasks();
    if (!tasks->HasTask(hash)) return;
    m_pool->HoldSpeedLimitForRange();
    tasks->SetAccServer(hash, key.ip, key.port);
    addHttpPeer(key, hash);
    tasks->SetAgentRequested(hash, kAgentWorking);
}

void CMsgHandle::agentRangeResult(const uint8_t* record, uint32_t length) {
    constexpr size_t kData = 36;
    constexpr size_t kStart = kData + sizeof(void*);
    if (length < kStart + 16) return;
    void* data = Read<void*>(record, kData);
    uint8_t status = record[5];
    _KEY key = KeyAt(record, 6, 10, 12);
    const uint8_t* hash = record + 16;
    uint64_t start = Read<uint64_t>(record, kStart);
    uint64_t received = Read<uint64_t>(record, kStart + 8);
    m_pool->RestoreSpeedLimitAfterRange();
    CTaskMgr* tasks = Tasks();
    if (tasks->HasTask(hash)) {
        uint32_t piece = tasks->GetPieceSize(hash);
        if (data && received > 0 && piece > 0 && start % piece == 0) {
            // Whole pieces from the range's start; a shorter remainder only when it is the last piece.
            const auto* bytes = static_cast<const uint8_t*>(data);
            for (uint64_t done = 0; done < received;) {
                uint64_t position = start + done;
                uint32_t index = static_cast<uint32_t>(position / piece);
                uint64_t size = piece;
                if (index + 1 == tasks->GetPieceCount(hash)) size = tasks->GetTotalLength(hash) - position;
                if (size == 0 || received - done < size) break;
                int written = tasks->WriteAgentPiece(hash, bytes + done, static_cast<uint32_t>(size), position);
                if (written > 0) tasks->AddAgentBytes(hash, static_cast<uint32_t>(written));
                if (written < 0) break;
                done += size;
            }
        }
        if (status == kTooSlow || status == kFailed) tasks->SetAccServer(hash, 0, 0);
        tasks->SetAgentRequested(hash, kAgentDone);
        tasks->DelPeer(hash, PeerKeyOf(key));
    }
    m_pool->DelKey(key);
    free(data);
}

void CMsgHandle::agentSeed(const uint8_t* record, uint32_t length) {
    constexpr size_t kPointer = 29;
    if (length < kPointer + sizeof(void*)) return;
    const uint8_t* hash = record + 5;
    uint32_t size = Read<uint32_t>(record, 25);
    void* seed = Read<void*>(record, kPointer);
    CTaskMgr* tasks = Tasks();
    AutoPtr<CTask> task = tasks->GetTask(hash);
    if (task && seed && size > 0 && task->GetStatus() == 1 && !task->IsReady()) {
        WriteLog(3, "HdHttpAgentReqMeta received seed!!\n");
        tasks->SaveTorrentFile(hash, static_cast<const uint8_t*>(seed), size);
    }
    if (task) tasks->SetAgentRequested(hash, kAgentWorking);
    free(seed);
}

void CMsgHandle::agentBlock(const uint8_t* record, uint32_t length) {
    constexpr size_t kHead = 28;
    if (length < kHead) return;
    _KEY key = KeyAt(record, 6, 10, 12);
    uint64_t start = Read<uint64_t>(record, 16);
    uint32_t size = Read<uint32_t>(record, 24);
    if (size > length - kHead) return;  // the block is not all there
    uint8_t hash[20];
    CTaskMgr* tasks = Tasks();
    if (!m_pool->GetHashByKey(key, hash)) return;
    uint32_t piece = tasks->GetPieceSize(hash);
    if (piece == 0) return;
    PeerKey peer = PeerKeyOf(key);
    tasks->RecvPiece(hash, peer, record + kHead, size, 0, static_cast<uint32_t>(start / piece),
                     static_cast<uint32_t>(start % piece));
    WriteLog(4, "++++++AgentReqPiece,begin:%d length:%d\n", static_cast<int>(start % piece), static_cast<int>(size));
    AgentRequest next;
    IHttpAgent* agent = CHttpAgentInterface::Instance();
    if (agent && tasks->GetAgentRequest(hash, peer, &next) == 1) {
        agent->RequestBlock(tasks->GetReferUrl(hash), key.ip, key.port, static_cast<uint32_t>(key.id), next.start,
                            next.length);
    }
}

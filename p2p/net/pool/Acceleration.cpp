// Task acceleration through the acceleration directory: a task whose acceleration is on is connected to
// the server the directory names for it (as a peer of type 3 with the acceleration flag), asks again
// while the answer is old, and lets go of the server when acceleration goes off.

#include <algorithm>
#include <cstring>

#include "p2p/core/EngineLog.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/SpeedCounter.h"
#include "p2p/core/TaskMgr.h"
#include "p2p/core/Utility.h"
#include "p2p/net/pool/MsgHandle.h"
#include "p2p/net/pool/MsgPool.h"
#include "p2p/net/servers/AccTrack.h"
#include "p2p/net/servers/VipAccTracker.h"

namespace {

CTaskMgr* Tasks() { return CTaskMgrInterFace::Instance(); }
int64_t NowSeconds() { return GetEngineSettings()->currentTime(); }

}  // namespace

// Returns a copy made under m_accLock, or a default AccRecord for a task with no entry, and adds
// nothing to the map. Callers change their copy and store it whole with SetAccRecord, so a change
// that is not stored is lost.
AccRecord CMsgPool::GetAccRecord(const uint8_t hash[20]) {
    CEngineAutoLock guard(&m_accLock);
    auto it = m_accRecords.find(ToPoolHash(hash));
    return it == m_accRecords.end() ? AccRecord{} : it->second;
}

void CMsgPool::SetAccRecord(const uint8_t hash[20], const AccRecord& record) {
    CEngineAutoLock guard(&m_accLock);
    m_accRecords[ToPoolHash(hash)] = record;
}

// Without an address or a port there is nothing to dial and the call does nothing, so a default
// record may be passed. The last 12 bytes of the 20-byte peer id (peerId + 8) go along, the same
// part EnableTaskAcc later uses to find the peer.
void CMsgPool::connectAccServer(const uint8_t hash[20], const AccRecord& record) {
    if (record.address == 0 || record.port == 0) return;
    CacheOnePeer(hash, record.peerId + 8, record.address, record.port, record.nat, 3, 1);
}

void CMsgPool::EnableTaskAcc(const uint8_t hash[20], bool on) {
    if (!hash) return;
    CTaskMgr* tasks = Tasks();
    PoolHash task = ToPoolHash(hash);
    AccRecord record = GetAccRecord(hash);
    if (on) {
        WriteLog(3, "enable task %s acc, status %d\n", HashToHex(hash).c_str(), record.status);
        // No server is sought for a finished task, nor while the record says connected, searching
        // or no server. The task still joins m_accTasks below, and CheckAccStatus decides later
        // whether it stays there.
        if (tasks && tasks->HasTask(hash) && tasks->IsTaskComplete(hash) != 1 && record.status != kAccConnected &&
            record.status != kAccSearching && record.status != kAccNoServer) {
            // A dropped server is dialled again at its stored address whatever the age of the
            // answer. In the other states the answer may be at most kAccAnswerLifetimeS old;
            // failing that, the directory is asked and the record marked as searching.
            if (record.status == kAccDropped ||
                (record.address != 0 && NowSeconds() - record.answerTime <= kAccAnswerLifetimeS)) {
                connectAccServer(hash, record);
            } else {
                CVIPACCTracker::Instance()->AddAccRequest(hash);
                record.searchTime = NowSeconds();
                record.status = kAccSearching;
                SetAccRecord(hash, record);
            }
        }
        CEngineAutoLock guard(&m_accLock);
        m_accTasks.insert(task);
        return;
    }
    WriteLog(3, "cancel task %s acc, status %d\n", HashToHex(hash).c_str(), record.status);
    if (record.status == kAccSearching) {
        record.status = kAccNone;
        SetAccRecord(hash, record);
        CVIPACCTracker::Instance()->CancelAccRequest(hash);
    } else if (record.status == kAccConnected && tasks) {
        PeerKey held;
        if (tasks->GetPeerKeyById(hash, record.peerId + 8, &held)) {
            // The status must leave kAccConnected before Drop runs. Drop reports the lost link
            // through OnAccServerLink, which would turn a record still marked connected into
            // kAccDropped; with kAccKnown that report changes nothing.
            record.status = kAccKnown;
            SetAccRecord(hash, record);
            _KEY key;
            key.ip = held.address;
            key.port = held.port;
            key.id = static_cast<int32_t>(held.link);
            CSpeedCounter* counter = CSpeedCounter::Instance();
            // An acceleration server can have samples of both kinds: hdPiece files its blocks with
            // AccServerSampleExpired, hdMetafileRsp its seed with PeerSampleExpired. Both are
            // removed while the peer is still part of the task, before Drop deletes it.
            counter->RemoveByKey(hash, held, PeerSampleExpired);
            counter->RemoveByKey(hash, held, AccServerSampleExpired);
            m_handle->Drop(key);
        }
    }
    CEngineAutoLock guard(&m_accLock);
    m_accTasks.erase(task);
}

// A link going down counts only when the record said connected. A record that has already moved
// on, for instance to kAccKnown when acceleration was turned off, keeps its status.
void CMsgPool::OnAccServerLink(const uint8_t hash[20], bool up) {
    AccRecord record = GetAccRecord(hash);
    if (up) {
        record.status = kAccConnected;
    } else if (record.status == kAccConnected) {
        record.status = kAccDropped;
    } else {
        return;
    }
    SetAccRecord(hash, record);
}

// Takes at most one reply per call. A search reply only sets found, while a server reply brings
// either an address to dial or status 12, which becomes kAccNoServer and keeps EnableTaskAcc from
// asking again.
void CMsgPool::ProcessAccReply() {
    VIPACCMsgRespond reply;
    if (CVIPACCTracker::Instance()->GetResponse(&reply) != 1) return;
    AccRecord record = GetAccRecord(reply.hash);
    if (reply.command == VIPACC_SEARCH_REQUEST) {
        record.found = reply.status == 1;
        SetAccRecord(reply.hash, record);
        return;
    }
    if (reply.command != VIPACC_SERVER_REQUEST) return;
    if (reply.status == 12) {
        record.status = kAccNoServer;
        record.found = false;
        SetAccRecord(reply.hash, record);
        return;
    }
    CTaskMgr* tasks = Tasks();
    if (reply.status != 0 || !tasks || tasks->GetTaskStatus(reply.hash) != 1) return;
    record.address = reply.address;
    record.port = reply.port;
    record.nat = reply.nat;
    memcpy(record.peerId, reply.peerId, 20);
    record.answerTime = NowSeconds();
    // For a server that is already connected only the address, id and answer time are renewed; its
    // status must stay, or a later loss of the link would not be recorded as kAccDropped.
    if (record.status != kAccConnected) record.status = kAccKnown;
    SetAccRecord(reply.hash, record);
    connectAccServer(reply.hash, record);
}

// Works in two passes: the first, under m_accLock, removes tasks that are gone, finished or not at
// status 1 and copies the rest; the second dials or asks without holding the lock. A paused task
// leaves the set too and needs EnableTaskAcc to return.
void CMsgPool::CheckAccStatus() {
    CTaskMgr* tasks = Tasks();
    std::vector<PoolHash> active;
    {
        CEngineAutoLock guard(&m_accLock);
        for (auto it = m_accTasks.begin(); it != m_accTasks.end();) {
            const uint8_t* hash = it->data();
            if (!tasks || !tasks->HasTask(hash) || tasks->IsTaskComplete(hash) == 1 || tasks->GetTaskStatus(hash) != 1) {
                it = m_accTasks.erase(it);
            } else {
                active.push_back(*it);
                ++it;
            }
        }
    }
    int64_t now = NowSeconds();
    for (const PoolHash& task : active) {
        const uint8_t* hash = task.data();
        AccRecord record = GetAccRecord(hash);
        int status = record.status;
        if (status == kAccKnown) {
            if (now - record.answerTime < kAccAnswerLifetimeS) {
                connectAccServer(hash, record);
                continue;
            }
            // Only the local status changes, to reach the request below. The record keeps
            // kAccKnown and its old address until a new answer replaces them.
            status = kAccDropped;
        }
        if (status == kAccDropped || (status == kAccSearching && now - record.searchTime > kAccSearchRetryS)) {
            CVIPACCTracker::Instance()->AddAccRequest(hash);
            record.searchTime = now;
            SetAccRecord(hash, record);
        }
    }
}

void CMsgPool::AccRequest() {
    constexpr int kAgentDone = 3;
    CAccTrack* track = CAccTrackInterface::Instance() ? CAccTrack::Instance() : nullptr;
    if (!track) return;
    uint8_t hash[20];
    uint32_t address = 0;
    uint16_t port = 0;
    if (track->GetResult(hash, &address, &port) != 1) return;
    CTaskMgr* tasks = Tasks();
    if (!tasks) return;
    if (tasks->GetTaskStatus(hash) != 1) {
        tasks->SetAccMode(hash, kAgentDone, 1);
        return;
    }
    const uint32_t window = GetAccelerationWindow();
    uint64_t start = tasks->GetPlayPos(hash);
    const uint32_t piece = tasks->GetPieceSize(hash);
    const uint32_t count = tasks->GetPieceCount(hash);
    if (piece > 0 && count > 0) {
        // The first piece the task lacks within the window from the play position's piece.
        const uint64_t first = start / piece;
        // With pieces of 100 bytes, a window of 250, 20 pieces and play position 430, first is 4
        // and last is min(4 + 2, 19) = 6. If piece 4 is there and 5 is not, start becomes 500. A
        // position past the end gives first > last, so the loop is skipped and no range is asked
        // for.
        const uint64_t last = std::min<uint64_t>(first + window / piece, count - 1);
        uint64_t missing = last + 1;
        for (uint64_t index = first; index <= last; ++index) {
            if (tasks->HasPiece(hash, static_cast<uint32_t>(index)) != 1) {
                missing = index;
                break;
            }
        }
        if (missing > last) {
            WriteLog(3, "No need acc request dragindex %d, endpiece %d\n", static_cast<int>(first),
                     static_cast<int>(last));
            tasks->SetAccMode(hash, kAgentDone, 1);
            return;
        }
        start = missing * piece;
    }
    HoldSpeedLimitForRange();
    // A range from byte 0 makes the task the preferred one: the links of other unfinished tasks
    // are closed before the agent starts.
    if (start == 0) StopOtherTaskKeys(hash);
    IHttpAgent* agent = CHttpAgentInterface::Instance();
    if (!agent || agent->RequestRange(tasks->GetReferUrl(hash), address, port, start, window, hash) != 1) {
        // No range is under way, so no range result will give the level back.
        RestoreSpeedLimitAfterRange();
    }
}

void CMsgPool::StopOtherTaskKeys(const uint8_t hash[20]) {
    CTaskMgr* tasks = Tasks();
    if (!tasks || tasks->IsTaskComplete(hash) == 1) return;
    std::vector<std::pair<PoolHash, _KEY>> dropped;
    {
        // m_taskLock is taken before m_keyLock, and both maps change together so that no key is
        // left in m_keys without its task. The given task and finished tasks keep their links.
        CEngineAutoLock links(&m_taskLock);
        for (auto it = m_taskKeys.begin(); it != m_taskKeys.end();) {
            if (memcmp(it->first.data(), hash, 20) == 0 || tasks->IsTaskComplete(it->first.data()) == 1) {
                ++it;
                continue;
            }
            CEngineAutoLock keys(&m_keyLock);
            for (const _KEY& key : it->second) {
                m_keys.erase(key);
                dropped.emplace_back(it->first, key);
            }
            it = m_taskKeys.erase(it);
        }
    }
    // Peers are deleted and links closed only after both locks are released, from the copied list,
    // so no pool lock is held during calls into the task manager and the dispatcher.
    for (const auto& [task, key] : dropped) {
        tasks->DelPeer(task.data(), PeerKeyOf(key));
        closeLink(key);
    }
}

/*
 * Combines the task manager with the network services for two engine-wide operations: a snapshot
 * of the counters and a jump of a task's download position. Each service is looked up at the call
 * and its step skipped when there is none.
 */
#include "p2p/core/EngineOperations.h"

#include <algorithm>
#include <cstring>

#include "p2p/core/EngineConfig.h"
#include "p2p/core/EngineLog.h"
#include "p2p/core/EngineState.h"
#include "p2p/core/NetServices.h"
#include "p2p/core/TaskMgr.h"
#include "p2p/core/VexoNetRecords.h"

void FillGlobalInfo(GLOBALINFO* info) {
    if (!info) return;
    memset(info, 0, sizeof *info);  // the last word too: callers read it
    // The low three bits carry the NAT type, bit 4 the login and bit 5 the agent status: type 3
    // with both set gives 3 + 16 + 32 = 51.
    uint8_t status = static_cast<uint8_t>(g_NATtype.load() & 7);
    if (ITrackerAgent* tracker = CTrackerInterface::Instance()) {
        tracker->GetPeerId(info->peerId);
        if (tracker->GetAgentStatus()) status |= 1u << 5;
        if (tracker->GetLoginStatus()) status |= 1u << 4;
    }
    if (IMsgPool* pool = CMsgPoolInterface::Instance()) {
        // The shift gives whole MiB, rounded down: 1572864 bytes count as 1.
        info->uploadedMiB = static_cast<uint32_t>(pool->GetTotalUploaded() >> 20);
        info->downloadedMiB = static_cast<uint32_t>(pool->GetTotalDownloaded() >> 20);
        info->uploadSpeed = pool->GetUploadSpeed();
        info->downloadSpeed = pool->GetDownloadSpeed();
    }
    CTaskMgr* manager = CTaskMgr::Instance();
    info->taskCount = manager->GetTaskCount();
    info->sharedTaskCount = manager->GetSharedTaskCount();
    EngineConfig config = GetEngineConfig();
    info->httpPort = config.httpPort;
    info->httpLimited = config.httpLimited;
    // The configuration keeps the upload limit already divided by 4.
    info->uploadLimit = config.uploadLimit;
    info->peersLimit = config.peersLimit;
    info->seedsLimit = config.seedsLimit;
    info->status = status;
}

int MoveDownloadPosition(const uint8_t hash[20], uint64_t position, int fromUser) {
    CTaskMgr* manager = CTaskMgr::Instance();
    if (fromUser) WriteLog(3, "#############user drag pos %llu\n", static_cast<unsigned long long>(position));
    int result = manager->SetDownloadPos(hash, position, fromUser ? 1 : 0);
    // Only a move the user made restores the speed limit; every move ends the agent's transfers for the
    // task and asks for extra sources when the window ahead of the new position has a hole.
    if (fromUser) {
        const int last = g_lastSpeedlimit.load();
        // The exchange restores the last level and fetches the replaced one in a single atomic
        // step; when they are equal, nothing needs applying.
        const int current = g_speedlimit.exchange(last);
        if (current != last) {
            WriteLog(3, "SetDownloadPos g_speedlimit %d, g_lastSpeedlimit %d\n", current, last);
            SetSpeedLimitLevel(last);
        }
    }
    if (IHttpAgent* agent = CHttpAgentInterface::Instance()) agent->ResetHash(hash);
    uint32_t pieceSize = manager->GetPieceSize(hash);
    uint32_t pieceCount = manager->GetPieceCount(hash);
    // The zero checks protect the division and keep pieceCount - 1 from wrapping round.
    if (manager->GetTaskType(hash) == TASK_TYPE_LINK && pieceSize > 0 && pieceCount > 0) {
        uint64_t first = position / pieceSize;
        // The window reaches 1 MiB past the first piece. With 262144-byte pieces, position 1000000
        // gives first 3 and last 7, or the final piece if that comes sooner. A position past the
        // end makes first exceed last, and the loop does not run.
        uint64_t last = std::min<uint64_t>(first + 1048576 / pieceSize, pieceCount - 1);
        for (uint64_t i = first; i <= last; ++i) {
            if (manager->HasPiece(hash, static_cast<uint32_t>(i))) continue;
            WriteLog(3, "#############user drag and add acc msg!!!\n");
            if (IAccTrack* acc = CAccTrackInterface::Instance()) acc->RequestSources(hash);
            // The request covers the task as a whole, so the first hole is enough.
            break;
        }
    }
    return result;
}

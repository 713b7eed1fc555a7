/*
 * Answers the media server's questions about tasks by passing them to the task manager singleton,
 * the engine settings and the engine folders, and turns their results into the interface's own
 * codes. It keeps no state, and a task is named by its 20-byte hash in every call that concerns
 * one.
 */
#include "p2p/httpserver/TaskMgrSource.h"

#include <cstring>

#include "p2p/core/EngineConfig.h"
#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/TaskCfg.h"
#include "p2p/core/TaskMgr.h"
#include "p2p/core/Utility.h"

uint64_t CTaskMgrSource::GetFileLen(const uint8_t hash[20]) {
    return CTaskMgr::Instance()->GetTotalLength(hash);
}

int32_t CTaskMgrSource::ReadData(const uint8_t hash[20], uint8_t* buffer, uint32_t length,
                                 uint64_t position) {
    return CTaskMgr::Instance()->ReadData(hash, buffer, length, position, 0);
}

bool CTaskMgrSource::FindTask(const uint8_t hash[20]) { return CTaskMgr::Instance()->HasTask(hash) != 0; }

void CTaskMgrSource::PlayTask(const uint8_t hash[20]) { CTaskMgr::Instance()->SetTaskStatus(hash, 4); }

void CTaskMgrSource::SetSourceUrl(const uint8_t hash[20], const std::string& url) {
    CTaskMgr::Instance()->SetSourceUrl(hash, url);
}

void CTaskMgrSource::SetBuffingPos(const uint8_t hash[20], uint64_t position) {
    // When GetTask finds nothing the position is dropped, and the caller is not told.
    AutoPtr<CTask> task = CTaskMgr::Instance()->GetTask(hash);
    if (task) task->SetBuffingPos(position);
}

bool CTaskMgrSource::IsTaskComplete(const uint8_t hash[20]) {
    AutoPtr<CTask> task = CTaskMgr::Instance()->GetTask(hash);
    return task && task->IsReportedComplete() != 0;
}

int CTaskMgrSource::CreateTask(const uint8_t hash[20], const std::string& path, bool save) {
    TaskCfg row;
    row.filePath = path;
    memcpy(row.hash.bytes, hash, 20);
    row.makeTime = static_cast<uint32_t>(GetEngineSettings()->currentTime());
    // The engine configuration's limits (the upload limit is kept there already divided by 4).
    const EngineConfig config = GetEngineConfig();
    row.uploadLimit = config.uploadLimit;
    row.peersLimit = config.peersLimit;
    row.seedsLimit = config.seedsLimit;
    row.type = TASK_TYPE_LINK;
    row.status = RUNNING;
    // The flag is ORed in, so whatever flags a fresh TaskCfg starts with stay set.
    if (!save) row.flags |= TASK_FLAG_PLAY_ONLY;
    const int result = CTaskMgr::Instance()->CreateTask(hash, path, 0, 0, &row);
    // Codes 0 and 2 both count as success; the caller sees only 0 or -1.
    return result == 0 || result == 2 ? 0 : -1;
}

// Only an answer of exactly 1 counts as enough room; any other reads as false.
bool CTaskMgrSource::HasFreeSpace(uint64_t needed) { return GetFreeDiskSpace(nullptr, needed) == 1; }

std::string CTaskMgrSource::DownloadFolder() { return EngineFolders::MediaPath(); }

std::string CTaskMgrSource::SeedFolder() { return EngineFolders::TorrentPath(); }

// The listener is discarded, and false tells the caller that it will not be called.
bool CTaskMgrSource::SetDataListener(std::function<void()>) { return false; }

#include "p2p/core/ServerProduct.h"

#include <unistd.h>

#include <cstring>
#include <vector>

#include "p2p/core/DbTaskConfig.h"
#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineLog.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/Hash2ID.h"
#include "p2p/core/NetServices.h"
#include "p2p/core/Seed.h"
#include "p2p/core/TaskMgr.h"

namespace {

IMsgPool* pool() { return CMsgPoolInterface::Instance(); }

void notifyComplete(const uint8_t hash[20]) {
    if (IMsgPool* p = pool()) p->NotifyTaskComplete(hash);
}

void startInPool(const uint8_t hash[20], int loaded, int second, int play) {
    if (IMsgPool* p = pool()) p->AddVexoTrack(hash, loaded, second, play);
}

// The registered task's row as the task holds it.
bool rowOfTask(const uint8_t hash[20], TaskCfg* row) {
    AutoPtr<CTask> task = CTaskMgr::Instance()->GetTask(hash);
    if (!task) return false;
    row->filePath = task->GetDataPath();
    memcpy(row->hash.bytes, hash, 20);
    row->makeTime = task->GetMakeTime();
    row->uploadLimit = task->GetUploadLimitByte();
    row->peersLimit = task->GetPeersLimit();
    row->seedsLimit = task->GetSeedsLimit();
    row->status = task->GetStatus();
    row->type = task->GetType();
    row->flags = task->GetFlags();
    row->referUrl = task->GetReferUrl();
    return true;
}

}  // namespace

int CServerProduct::CreateTask(const uint8_t hash[20], std::string& dataPath, int mode, int background,
                               TaskCfg* row, int kind) {
    if (!hash) return -1;
    CTaskMgr* manager = CTaskMgr::Instance();
    const std::string original = dataPath;
    int counter = 0;
    int result = 0;
    while (true) {
        result = manager->CreateTask(hash, dataPath, mode, background, row);
        if (result != -2) break;
        const std::string refused = dataPath;
        dataPath = original;
        AddNameNumber(dataPath, &counter);
        // A name at the length limit loses its number: the same taken name would be tried for ever.
        if (dataPath == refused) {
            WriteLog(1, "CreateVexoTask: no free name for %s\n", original.c_str());
            return -1;
        }
        if (row) row->filePath = dataPath;
    }
    switch (result) {
        case -1:
            return -1;
        case 2:
            return 0;
        case 0:
            if (kind == kPaused) {
                manager->SetTaskStatus(hash, PAUSE);
                startInPool(hash, mode, 0, 0);
                WriteLog(3, "Create Task and Pause!!\n");
            } else if (kind == kDownload) {
                startInPool(hash, mode, 0, 0);
                WriteLog(3, "Create Task and Download!!\n");
            } else if (kind == kPlay) {
                startInPool(hash, mode, 0, 1);
                WriteLog(3, "Create Task and Play!!\n");
            }
            break;
        case 1:
            notifyComplete(hash);
            break;
        default:
            break;
    }
    if (mode == 0 && background == 0) {
        // The caller's row as given (its path numbered above), else the registered task's own.
        TaskCfg stored;
        if (row) {
            CDbTaskConfig::Instance()->AddTask(*row);
        } else if (rowOfTask(hash, &stored)) {
            CDbTaskConfig::Instance()->AddTask(stored);
        }
    }
    CHash2ID::Instance()->Push(hash);
    WriteLog(3, "~~~~~~~CreateVexo Task,%s\n", HashToHex(hash).c_str());
    return 0;
}

void CServerProduct::registerTrackers(const uint8_t hash[20]) {
    IMsgPool* p = pool();
    if (!p) return;
    std::string announce;
    std::vector<std::string> list;
    CTaskMgr::Instance()->GetTrackers(hash, &announce, &list);
    if (!announce.empty()) p->AddBtTrack(hash, announce.c_str());
    for (const auto& url : list) {
        if (url.size() <= 54) p->AddBtTrack(hash, url.c_str());
    }
}

int CServerProduct::CreateBtTask(const std::string& seedPath, const std::string& dataFolder, uint8_t hash[20]) {
    size_t slash = seedPath.rfind('/');
    std::string seedName = slash == std::string::npos ? seedPath : seedPath.substr(slash + 1);
    CSeed seed(seedName);
    if (seedName.empty() || !seed.ReadFromFile(seedPath) || !seed.Parse()) return -1;
    std::string folder = dataFolder.empty() ? EngineFolders::MediaPath() : dataFolder;
    if (folder.back() != '/') folder += '/';
    CreateDirectoryPath(folder.c_str());
    int64_t free = GetEngineSettings()->freeSpaceProbe(folder);
    if (free < 0 || static_cast<uint64_t>(free) <= seed.GetLength()) {
        WriteLog(1, "CreateBtTask: not enough space in %s\n", folder.c_str());
        return -3;
    }
    std::string copied = EngineFolders::TorrentPath() + seedName;
    // A seed of that name already in the seed folder may be another task's (or the given file itself, which
    // is not copied onto itself): a refusal never deletes it.
    bool keepCopy = copied == seedPath || access(copied.c_str(), F_OK) == 0;
    if (copied != seedPath && CopyLocalFile(seedPath.c_str(), copied.c_str(), false) != 0) return -1;
    uint8_t found[20] = {0};
    int result = CTaskMgr::Instance()->CreateTaskFromSeedFile(seedName, folder, found, 0, nullptr);
    if (hash) memcpy(hash, found, 20);
    switch (result) {
        case 0: {
            registerTrackers(found);
            startInPool(found, 0, 0, 1);
            TaskCfg row;
            if (rowOfTask(found, &row)) {
                row.filePath = folder + seedName;
                CDbTaskConfig::Instance()->AddTask(row);
            }
            CHash2ID::Instance()->Push(found);
            WriteLog(3, "~~~~~~~BT Task,%s\n", HashToHex(found).c_str());
            return 0;
        }
        case 1:
            notifyComplete(found);
            return 0;
        case -1:
            if (!keepCopy) DeleteFileOrDirectory(copied.c_str());
            return -3;
        case 2:
            return 2;
        default:
            return 0;
    }
}

int CServerProduct::CreateShareTask(const std::string& entry, uint8_t hash[20], int mode) {
    uint8_t found[20] = {0};
    if (CTaskMgr::Instance()->CreateShareTask(entry, found, mode, nullptr) != 0) {
        WriteLog(1, "CTaskMgrInterFace::Instance()->CreateShareTask error\n");
        return -1;
    }
    if (hash) memcpy(hash, found, 20);
    notifyComplete(found);
    if (mode == 0) {
        TaskCfg row;
        if (rowOfTask(found, &row)) {
            row.filePath = entry.substr(0, entry.find('|'));
            CDbTaskConfig::Instance()->AddTask(row);
        }
    }
    CHash2ID::Instance()->Push(found);
    WriteLog(3, "~~~~~~~Share Task,%s\n", HashToHex(found).c_str());
    return 0;
}

int CServerProduct::LoadVexoTask(const uint8_t hash[20], const std::string& dataPath, const TaskCfg* row) {
    WriteLog(3, "++++++++ into LoadVexoTask, file: %s ++++++++\n", dataPath.c_str());
    int result = CTaskMgr::Instance()->CreateTask(hash, dataPath, 1, 0, row);
    if (result == 0) {
        startInPool(hash, 1, 0, 1);
    } else if (result == 1) {
        notifyComplete(hash);
    } else {
        return -1;
    }
    CHash2ID::Instance()->Push(hash);
    WriteLog(3, "~~~~~~~Vexo Task,%s\n", HashToHex(hash).c_str());
    return 0;
}

int CServerProduct::LoadBtTask(const std::string& filePath, uint8_t hash[20], const TaskCfg* row) {
    WriteLog(3, "++++++++ into LoadBtTask, file: %s ++++++++\n", filePath.c_str());
    size_t slash = filePath.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : filePath.substr(0, slash + 1);
    std::string seedName = slash == std::string::npos ? filePath : filePath.substr(slash + 1);
    uint8_t found[20] = {0};
    int result = CTaskMgr::Instance()->CreateTaskFromSeedFile(seedName, folder, found, 1, row);
    if (hash) memcpy(hash, found, 20);
    if (result == -1) return -3;
    if (result == 1) {
        // A complete seed task is only reported to the own tracker; it gets no id, as on creation.
        notifyComplete(found);
    } else if (result == 0) {
        registerTrackers(found);
        startInPool(found, 0, 0, 1);
        CHash2ID::Instance()->Push(found);
    } else {
        return -4;
    }
    WriteLog(3, "~~~~~~~Bt Task,%s\n", HashToHex(found).c_str());
    return 0;
}

int CServerProduct::LoadShareTask(const std::string& entry, uint8_t hash[20], const TaskCfg* row) {
    WriteLog(3, "++++++++ into LoadShareTask, file: %s ++++++++\n", entry.c_str());
    uint8_t found[20] = {0};
    if (CTaskMgr::Instance()->CreateShareTask(entry, found, 1, row) != 0) return -1;
    if (hash) memcpy(hash, found, 20);
    notifyComplete(found);
    CHash2ID::Instance()->Push(found);
    WriteLog(3, "~~~~~~~Share Task,%s\n", HashToHex(found).c_str());
    return 0;
}

int CServerProduct::SetTaskStatus(const uint8_t hash[20], int operation, int all, int /*unused*/) {
    CTaskMgr* manager = CTaskMgr::Instance();
    IMsgPool* p = pool();
    if (all == 1) {
        if (operation == PAUSE) {
            manager->PauseAllTasks();
            if (p) p->PauseAllTask();
        } else if (operation == RUNNING) {
            manager->RunAllTasks();
            if (p) p->ActiveAllTask();
        }
        return 0;
    }
    if (!hash) return 0;
    manager->SetTaskStatus(hash, operation);
    if (!p) return 0;
    switch (operation) {
        case 1:
            p->ActiveOneTask(hash);
            break;
        case 2:
            p->PauseOneTask(hash);
            break;
        case 3:
            p->DelOneTask(hash);
            break;
        case 4:
            p->PauseOtherTask(hash);
            break;
        default:
            break;
    }
    return 0;
}

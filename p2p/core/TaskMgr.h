#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "p2p/core/EngineLock.h"
#include "p2p/core/Peer.h"
#include "p2p/core/SpeedCounter.h"
#include "p2p/core/Task.h"
#include "p2p/core/TaskCfg.h"

class BinaryWriter;
class CTaskMgr;
struct TASKINFO;

// A task's hash and its seed's announce address.
struct Hash_Addr {
    _HASH hash;
    std::string address;
};

// A selection of link records: flags or mode, creation dates (inclusive) and a text.
struct ShareLinkQuery {
    uint8_t flags = 0;
    uint32_t dateFrom = 0;
    uint32_t dateTo = 0;
    std::string text;
};

// How the task manager makes the tasks of each kind. The download and share task kinds install their
// makers at engine start; tests install their own. A missing maker makes creation fail (-1).
struct TaskMakers {
    // Type 1: a task of a content hash with its data path.
    std::function<CTask*(const uint8_t hash[20], const std::string& dataPath)> linkTask;
    // Type 2: a task of a BitTorrent seed file and a data folder.
    std::function<CTask*(const std::string& seedPath, const std::string& dataFolder)> seedFileTask;
    // Types 3 and 4: a shared local file and the second field of the share text.
    std::function<CTask*(const std::string& path, const std::string& shareArgument)> shareTask;
};

// The engine's one registry of tasks, by content hash and by data folder. Every operation finds its task
// under the table lock and works on it through a reference, so removing a task never frees one in use.
// Locks, when several are held: folder lock, share lock, table lock, then a task's own locks.
class CTaskMgrInterFace {
public:
    static CTaskMgr* Instance();
    // The task manager when there is one; never makes one.
    static CTaskMgr* Current();
    static void FreeInstance();
    virtual ~CTaskMgrInterFace() = default;
};

class CTaskMgr : public CTaskMgrInterFace {
public:
    CTaskMgr();
    ~CTaskMgr() override;
    CTaskMgr(const CTaskMgr&) = delete;
    CTaskMgr& operator=(const CTaskMgr&) = delete;

    static void SetTaskMakers(TaskMakers makers);

    // Set-up and seeds.
    int InitTaskFromSeed(const uint8_t hash[20]);
    int SaveTorrentFile(const uint8_t hash[20], const uint8_t* bytes, uint32_t length);
    void RemoveFolderTasks(const std::string& folder);

    // Blocks, pieces and data.
    int RecvPiece(const uint8_t hash[20], const PeerKey& key, const uint8_t* data, uint32_t length, int unused,
                  uint32_t index, uint32_t begin);
    int WriteAgentPiece(const uint8_t hash[20], const uint8_t* data, uint32_t length, uint64_t position);
    int32_t ReadData(const uint8_t hash[20], uint8_t* buffer, uint32_t length, uint64_t position, int forPeer);
    int GetPeerRequest(const uint8_t hash[20], const PeerKey& key, uint8_t message[17]);
    int GetAgentRequest(const uint8_t hash[20], const PeerKey& key, AgentRequest* request);
    int IsTaskComplete(const uint8_t hash[20]);
    int IsTrackerRegistered(const uint8_t hash[20]);
    void SetTrackerRegistered(const uint8_t hash[20], int flag);

    // Peers.
    // openedHere: found through a tracker or cache and linked from this side; udpFlag, linkKind and
    // accServer as CPeer keeps them.
    int AddPeer(const uint8_t hash[20], const PeerKey& key, uint32_t address, uint16_t port, bool openedHere,
                uint8_t udpFlag, uint8_t linkKind, const uint8_t* peerId, bool accServer = false);
    int DelPeer(const uint8_t hash[20], const PeerKey& key);
    int SetPeerBitField(const uint8_t hash[20], const PeerKey& key, const uint8_t* bytes, uint32_t length);
    int SetPeerHave(const uint8_t hash[20], const PeerKey& key, uint32_t index);
    int SetPeerId(const uint8_t hash[20], const PeerKey& key, const uint8_t id[20]);
    int SetPeerProtocol(const uint8_t hash[20], const PeerKey& key, int protocol);
    int GetPeerId(const uint8_t hash[20], const PeerKey& key, uint8_t out[20]);
    int GetPeerProtocol(const uint8_t hash[20], const PeerKey& key);
    int IsPeerOverUdp(const uint8_t hash[20], const PeerKey& key);
    int GetPeerConnType(const uint8_t hash[20], const PeerKey& key);
    int AddPeerTimeout(const uint8_t hash[20], const PeerKey& key);
    uint32_t GetPeerVersion(const uint8_t hash[20], const PeerKey& key);
    int IsServerPeer(const uint8_t hash[20], const PeerKey& key);
    int IsTrackerPeer(const uint8_t hash[20], const PeerKey& key);
    uint32_t GetPeerCount(const uint8_t hash[20]);
    int FindPeerByAddr(const uint8_t hash[20], uint32_t address, uint16_t port);
    int SetPeerReady(const uint8_t hash[20], const PeerKey& key);
    int GetPeerStatus(const uint8_t hash[20], const PeerKey& key);
    int SetPeerStatus(const uint8_t hash[20], const PeerKey& key, int status);
    void CheckPieceTimeouts();
    int GetBitFieldLength(const uint8_t hash[20]);
    int InitPeerBitField(const uint8_t hash[20], const PeerKey& key);
    int InitSeedPeerBitField(const uint8_t hash[20], const PeerKey& key);
    // Peers banned from a task for bad data (CTask::IsPeerBanned, CTask::TakeBannedPeers).
    int IsPeerBanned(const uint8_t hash[20], uint32_t address, uint16_t port, const uint8_t* id);
    std::vector<PeerKey> TakeBannedPeers(const uint8_t hash[20]);
    int PeerHasPiece(const uint8_t hash[20], const PeerKey& key, uint32_t index);
    int PeerNeedsPiece(const uint8_t hash[20], const PeerKey& key, uint32_t index);
    int FindPeerById(const uint8_t hash[20], const uint8_t idTail[12]);
    int GetPeerKeyById(const uint8_t hash[20], const uint8_t idTail[12], PeerKey* out);
    uint32_t GetPeerDownloadSpeed(const uint8_t hash[20], const PeerKey& key);
    uint32_t GetPeerUploadSpeed(const uint8_t hash[20], const PeerKey& key);
    int GetFreeRequestSlots(const uint8_t hash[20], const PeerKey& key);
    int CancelRequest(const uint8_t hash[20], const PeerKey& key, uint32_t index, uint32_t begin, uint32_t length);
    int CancelPeerRequests(const uint8_t hash[20], const PeerKey& key);
    // The peer itself (a reference), or an empty holder.
    AutoPtr<CPeer> GetPeer(const uint8_t hash[20], const PeerKey& key);
    // Transfer sums; the speed counter hands expired samples back here with negated amounts.
    void AddDownloaded(const uint8_t hash[20], const PeerKey& key, int32_t bytes);
    void AddUploaded(const uint8_t hash[20], const PeerKey& key, int32_t bytes);

    // Counts and task values.
    std::string GetReferUrl(const uint8_t hash[20]);
    uint32_t GetSharedTaskCount();
    uint32_t CountRunningDownloads();
    uint32_t CountRunningTasks();
    uint32_t GetTaskCount();
    int SetSourceUrl(const uint8_t hash[20], const std::string& url);
    uint32_t GetPieceSize(const uint8_t hash[20]);
    uint64_t GetTotalLength(const uint8_t hash[20]);
    uint32_t GetPieceCount(const uint8_t hash[20]);
    int GetTaskStatus(const uint8_t hash[20]);
    int GetTaskType(const uint8_t hash[20]);
    int SetShared(const uint8_t hash[20], int flag);
    int64_t GetFileLength(const uint8_t hash[20], uint32_t fileIndex);
    int64_t GetMakeTime(const uint8_t hash[20]);
    int HasPiece(const uint8_t hash[20], uint32_t index);

    // Registry.
    int TaskExists(const uint8_t hash[20]);
    int CreateTask(const uint8_t hash[20], const std::string& dataPath, int mode, int background,
                   const TaskCfg* row);
    int CreateTaskFromSeedFile(const std::string& seedPath, const std::string& dataFolder, uint8_t hash[20],
                               int mode, const TaskCfg* row);
    int CreateShareTask(const std::string& shareText, uint8_t hash[20], int mode, const TaskCfg* row);
    int HasTask(const uint8_t hash[20]);
    int SetTaskStatus(const uint8_t hash[20], int status);
    void RunAllTasks();
    void PauseAllTasks();
    int FindTask(const uint8_t hash[20], AutoPtr<CTask>& out);
    // The task with a reference, or an empty holder.
    AutoPtr<CTask> GetTask(const uint8_t hash[20]);
    AutoPtr<CTask> FindTaskByPath(const std::string& path);
    int GetTaskPath(const uint8_t hash[20], std::string* out);
    // Reports every task this side can serve (shared files and complete downloads) to the message pool,
    // which offers it on the own tracker; runs under the table lock.
    void AnnounceAllTasks();
    int RemoveTask(const uint8_t hash[20]);

    // Acceleration, the HTTP agent and pacing.
    // The task's acceleration mode, the one state of its HTTP agent fetches (CTask::SetAccMode), set by the
    // acceleration tracker, the acceleration step and the agent's results alike; -1 when the task is missing.
    int SetAccMode(const uint8_t hash[20], uint32_t mode, int keepCount);
    int GetAccMode(const uint8_t hash[20]);
    // The task's agent-requested flag: -1 when the task is missing.
    int SetAgentRequested(const uint8_t hash[20], int flag);
    int GetAgentRequested(const uint8_t hash[20]);
    int CanAccelerate(const uint8_t hash[20]);
    int GetAccServer(const uint8_t hash[20], uint32_t* address, uint16_t* port);
    void SetAccServer(const uint8_t hash[20], uint32_t address, uint16_t port);
    // Remembers the key of the task's HTTP pseudo peer.
    void SetHttpPeer(const uint8_t hash[20], const PeerKey& key);
    void AddAgentBytes(const uint8_t hash[20], uint32_t bytes);
    void ResetAgentBytes(const uint8_t hash[20]);
    // The task's HTTP source: the web medium (named by the HTTP agent's hash for it) whose URL serves the
    // task's data. Each setter marks the task as having one; the getters answer 0 for a task without.
    int AddAgentShareBytes(const uint8_t hash[20], uint32_t bytes);
    int IsAgentShared(const uint8_t hash[20]);
    int GetAgentShareId(const uint8_t hash[20], uint8_t out[20]);
    // Also keeps the task among those with a linked source (listed by WriteAgentShares).
    int SetAgentShareId(const uint8_t hash[20], const uint8_t sourceHash[20]);
    int SetAgentShareUrl(const uint8_t hash[20], const std::string& url);
    // The HTTP source's URL (not the "Source" header SetSourceUrl keeps).
    int GetAgentShareUrl(const uint8_t hash[20], std::string* out);
    void SetDownloadLimit(const uint8_t hash[20], uint32_t bytesPerMs);
    void SetUploadLimit(const uint8_t hash[20], uint32_t bytesPerMs);
    uint32_t GetDownloadSpeed(const uint8_t hash[20]);
    uint32_t GetUploadSpeed(const uint8_t hash[20]);
    int IsUploadPaced(const uint8_t hash[20]);
    int IsDownloadPaced(const uint8_t hash[20]);
    void OnDownloadPacket(const uint8_t hash[20], uint32_t size);
    void OnUploadPacket(const uint8_t hash[20], uint32_t size);
    int InitUploadLimit(const uint8_t hash[20]);
    int HasDownloadLimit(const uint8_t hash[20]);

    // Positions.
    int SetPlayFileIndex(const uint8_t hash[20], uint32_t index);
    int SetDownloadPos(const uint8_t hash[20], uint64_t position, int userFlag);
    int GetBuffingPos(const uint8_t hash[20], uint64_t* out);
    void SetSeedLength(const uint8_t hash[20], uint32_t length);
    int SetFileIndexPosition(const uint8_t hash[20], uint64_t position);
    uint64_t GetPlayPos(const uint8_t hash[20]);

    // Queries and records. Integers written into a BinaryWriter here are big-endian.
    // The facade's task list: type-2 tasks and type-1 tasks that are not background tasks, by hash.
    int QueryTaskInfoList(uint8_t* buffer, uint32_t* size, uint32_t* count);
    int FillTaskInfo(const uint8_t hash[20], TASKINFO* info);
    int WriteTaskList(BinaryWriter& writer);
    int WriteTask(const uint8_t hash[20], BinaryWriter& writer);
    int WriteTaskByPath(const std::string& path, BinaryWriter& writer);
    int WritePeerList(const uint8_t hash[20], BinaryWriter& writer);
    int WriteFileList(const uint8_t hash[20], BinaryWriter& writer);
    int WriteBitInfo(const uint8_t hash[20], int unused, BinaryWriter& writer);
    int WriteFirstPiece(const uint8_t hash[20], BinaryWriter& writer);
    void WriteReferUrl(const uint8_t hash[20], BinaryWriter& writer);
    void WriteAgentShares(BinaryWriter& writer);
    // Link records of the tasks of types 1 and 3 in folder order, written from *cursor up to end; a record
    // that would pass end is not written. *cursor moves past the last record.
    void GetShareLinkList(uint8_t** cursor, const uint8_t* end);
    void WriteShareLinkList(BinaryWriter& writer);
    void SearchShareLinks(const ShareLinkQuery& query, uint8_t** cursor, const uint8_t* end);
    void QueryShareLinks(const ShareLinkQuery& query, uint8_t** cursor, const uint8_t* end);
    void WriteShareLinkSearch(uint32_t dateFrom, uint32_t dateTo, uint8_t flags, const std::string& text,
                              BinaryWriter& writer);
    int GetTorrentData(const uint8_t hash[20], uint8_t* buffer, uint32_t* length);
    int GetBitField(const uint8_t hash[20], uint8_t* buffer, uint32_t* length);
    int GetTaskTrackers(std::vector<Hash_Addr>& out);
    int GetTrackers(const uint8_t hash[20], std::string* announce, std::vector<std::string>* list);
    // One task's full record (the task lists) and its short record (the look-up by data path).
    static void WriteTaskRecord(CTask& task, BinaryWriter& writer);
    static void WriteTaskPathRecord(CTask& task, BinaryWriter& writer);
    // The path the task lists: folder + file name, or for a seed-file task its file or folder name.
    static std::string TaskListPath(CTask& task);
    // The hash as link records show it: scrambled with the engine's rotation table and mask.
    static void ScrambleLinkHash(const uint8_t hash[20], char out[40]);

private:
    std::vector<CTask*> linkTasksLocked(const std::function<bool(const std::string& folder, CTask&)>& keep);
    void writeLinkRecords(const std::vector<CTask*>& tasks, uint8_t** cursor, const uint8_t* end);

    using HashKey = std::string;  // the 20 bytes
    static HashKey keyOf(const uint8_t hash[20]);
    // Looks the peer of a task up; false when either is missing.
    bool findPeer(const uint8_t hash[20], const PeerKey& key, AutoPtr<CTask>& task, AutoPtr<CPeer>& peer);
    // Calls `call` on the task of a hash (or on a peer of it) and answers its result, or `missing` when
    // there is none; the void form only calls. Defined in TaskMgr.cpp, the one place they are used.
    template <class Missing, class Call>
    auto withTask(const uint8_t hash[20], Missing missing, Call call);
    template <class Call>
    void withTask(const uint8_t hash[20], Call call);
    template <class Missing, class Call>
    auto withPeer(const uint8_t hash[20], const PeerKey& key, Missing missing, Call call);
    // Registers a set-up task: 0, or 2 when the hash already has a task (the new one is dropped).
    int registerTask(CTask* task, const std::string& folder);
    // Only one creator at a time per hash; a second waits for the first to finish.
    void beginCreate(const HashKey& key);
    void endCreate(const HashKey& key);

    CEngineLock m_folderLock;
    std::map<std::string, std::list<CTask*>> m_folders;
    CEngineLock m_shareLock;
    std::set<HashKey> m_agentShares;
    CEngineLock m_tableLock;
    std::map<HashKey, CTask*> m_tasks;

    std::mutex m_createLock;
    std::condition_variable m_createDone;
    std::set<HashKey> m_creating;
};

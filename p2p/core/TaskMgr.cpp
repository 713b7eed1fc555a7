/*
 * Keeps the engine's tasks in a table under their 20-byte hash, with a second index by data
 * folder, and forwards calls that name a hash, or a hash and a peer key, to the task or peer
 * found. Creation runs from a maker through Init to registration, and only then can lookups see
 * the task. The table owns one reference to each task, while the folder index holds plain
 * pointers, so an entry leaves the folder index before its reference is released. The folder lock
 * is taken before the table lock or the share lock. Lookups hand out counted pointers, so
 * forwarded calls run without the table lock.
 */
#include "p2p/core/TaskMgr.h"

#include <cstring>
#include <type_traits>
#include <vector>

#include "p2p/core/EngineLog.h"
#include "p2p/core/Mem.h"
#include "p2p/core/NetServices.h"
#include "p2p/core/Seed.h"
#include "p2p/core/Sha1.h"

namespace {

// Guards the pointer below, not the manager behind it: callers receive a plain pointer and use it
// after this lock is released.
std::mutex g_instanceLock;
CTaskMgr* g_instance = nullptr;

// The makers live outside the manager, so they can be set before the first Instance call and they
// survive FreeInstance.
std::mutex g_makersLock;
TaskMakers g_makers;

// Returns a copy, so the maker itself runs without this lock and a SetTaskMakers call on another
// thread cannot change it halfway through a creation.
TaskMakers currentMakers() {
    std::lock_guard<std::mutex> guard(g_makersLock);
    return g_makers;
}

// The folder of a path: everything up to and including its last "/" (empty without one).
std::string folderOf(const std::string& path) {
    // The slash stays in the result, so folder plus file name gives the path again: "/a/b/c.mp4"
    // yields "/a/b/". It also keeps prefix tests exact, because "/a/b/" is no prefix of
    // "/a/bc/d.mp4".
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// An empty prefix matches every text. The folder index can hold such a key, since a path without a
// slash is filed under the empty folder.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// ---- lookups for the calls on one task or peer ----

// The result has the type `found ? call(...) : missing` would have, so each caller keeps its own
// answer for a missing task or peer.
template <class Missing, class Call>
auto CTaskMgr::withTask(const uint8_t hash[20], Missing missing, Call call) {
    using Result = std::common_type_t<std::invoke_result_t<Call, CTask&>, Missing>;
    // The counted pointer lives until the call has returned, so a RemoveTask on another thread can
    // take the task out of the table meanwhile without deleting it under the call.
    AutoPtr<CTask> task;
    return FindTask(hash, task) ? Result(call(*task)) : Result(missing);
}

// For calls without an answer: a missing task is passed over silently, and the caller gets no sign
// of it.
template <class Call>
void CTaskMgr::withTask(const uint8_t hash[20], Call call) {
    AutoPtr<CTask> task;
    if (FindTask(hash, task)) call(*task);
}

// Works like withTask, one level deeper: a missing task and a missing peer give the same answer.
// The task is declared first and therefore released last, so it outlives the use of its peer.
template <class Missing, class Call>
auto CTaskMgr::withPeer(const uint8_t hash[20], const PeerKey& key, Missing missing, Call call) {
    using Result = std::common_type_t<std::invoke_result_t<Call, CPeer&>, Missing>;
    AutoPtr<CTask> task;
    AutoPtr<CPeer> peer;
    return findPeer(hash, key, task, peer) ? Result(call(*peer)) : Result(missing);
}

// ---- instance ----

CTaskMgr* CTaskMgrInterFace::Instance() {
    // The first call creates the manager. The lock covers both the test and the creation, so two
    // threads calling at once still get the same object.
    std::lock_guard<std::mutex> guard(g_instanceLock);
    if (!g_instance) g_instance = new CTaskMgr;
    return g_instance;
}

// Unlike Instance this never creates the manager. It answers null before the first Instance call
// and after FreeInstance, so callers have to test the result.
CTaskMgr* CTaskMgrInterFace::Current() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    return g_instance;
}

// The pointers given out by Instance and Current are not counted, so their users must be finished
// before this runs. The destructor runs with the instance lock held, and std::mutex is not
// recursive, so nothing reached from it may call Instance or Current. A later Instance call starts
// with an empty manager.
void CTaskMgrInterFace::FreeInstance() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    if (!g_instance) return;
    delete g_instance;
    g_instance = nullptr;
}

void CTaskMgr::SetTaskMakers(TaskMakers makers) {
    std::lock_guard<std::mutex> guard(g_makersLock);
    g_makers = std::move(makers);
}

CTaskMgr::CTaskMgr() = default;

// The folder index goes first because its pointers are only good while the table holds its
// references. Each Release gives back the one reference the table took over in registerTask, and a
// task that is still in use elsewhere lives on until its last user lets go.
CTaskMgr::~CTaskMgr() {
    {
        CEngineAutoLock folders(&m_folderLock);
        m_folders.clear();
    }
    {
        CEngineAutoLock shares(&m_shareLock);
        m_agentShares.clear();
    }
    CEngineAutoLock table(&m_tableLock);
    for (auto& entry : m_tasks) entry.second->Release();
    m_tasks.clear();
}

// The length is passed explicitly because a hash is binary: built from the pointer alone, the key
// would end at the first zero byte and different hashes could share one key.
CTaskMgr::HashKey CTaskMgr::keyOf(const uint8_t hash[20]) {
    return HashKey(reinterpret_cast<const char*>(hash), 20);
}

// ---- registry ----

int CTaskMgr::FindTask(const uint8_t hash[20], AutoPtr<CTask>& out) {
    if (!hash) return 0;
    CEngineAutoLock table(&m_tableLock);
    auto it = m_tasks.find(keyOf(hash));
    if (it == m_tasks.end()) return 0;
    // Done while the table lock is held. RemoveTask needs that lock to take the entry out before
    // it releases the table's reference, so the pointer cannot go stale between the search and
    // this line.
    out.Reset(it->second);
    return 1;
}

// The result is empty when the hash is null or unknown, so it has to be tested before use.
AutoPtr<CTask> CTaskMgr::GetTask(const uint8_t hash[20]) {
    AutoPtr<CTask> task;
    FindTask(hash, task);
    return task;
}

int CTaskMgr::HasTask(const uint8_t hash[20]) {
    AutoPtr<CTask> task;
    return FindTask(hash, task);
}

// The answer runs the other way from HasTask: 0 means the task is there and -1 means it is not.
int CTaskMgr::TaskExists(const uint8_t hash[20]) { return HasTask(hash) ? 0 : -1; }

// Lets one creation per hash through at a time. A second creator of the same hash sleeps here
// until the first has finished, while creations of other hashes go ahead. Each return from here
// must be matched by one endCreate, or later creators of that hash wait forever.
void CTaskMgr::beginCreate(const HashKey& key) {
    std::unique_lock<std::mutex> guard(m_createLock);
    m_createDone.wait(guard, [&] { return m_creating.count(key) == 0; });
    m_creating.insert(key);
}

void CTaskMgr::endCreate(const HashKey& key) {
    {
        std::lock_guard<std::mutex> guard(m_createLock);
        m_creating.erase(key);
    }
    // Wakes all waiters because they share one condition variable but wait for different hashes.
    // Waking a single one could pick a thread whose hash is still being created, and the thread
    // that could go on would sleep on.
    m_createDone.notify_all();
}

// Both indexes change under their locks together (folder lock first), so no reader sees a task in the
// folder index that the table does not hold.
int CTaskMgr::registerTask(CTask* task, const std::string& folder) {
    // On 0 the table has taken over the caller's reference. On 2 the hash was already present,
    // nothing was stored, and the caller still owns its task and must release it.
    CEngineAutoLock folders(&m_folderLock);
    CEngineAutoLock table(&m_tableLock);
    HashKey key = keyOf(task->GetHash().bytes);
    if (m_tasks.count(key)) return 2;
    m_tasks.emplace(key, task);
    m_folders[folder].push_back(task);
    return 0;
}

// Answers -1 for a null hash or when no task could be made, 2 when the hash is already registered,
// a negative Init result after dropping the task, and otherwise what Init returned.
int CTaskMgr::CreateTask(const uint8_t hash[20], const std::string& dataPath, int mode, int background,
                         const TaskCfg* row) {
    if (!hash) return -1;
    HashKey key = keyOf(hash);
    beginCreate(key);
    // Ends the creation on every way out of the function, early returns included. It is built only
    // after beginCreate has returned, so it cannot erase another thread's entry for the same hash.
    struct Done {
        CTaskMgr* self;
        HashKey key;
        ~Done() { self->endCreate(key); }
    } done{this, key};

    // Tested after the wait in beginCreate: a creator that waited for another thread finds that
    // thread's finished task here and does not load the same files a second time.
    if (HasTask(hash)) return 2;
    TaskMakers makers = currentMakers();
    CTask* task = makers.linkTask ? makers.linkTask(hash, dataPath) : nullptr;
    if (!task) return -1;
    if (row) task->ApplyTaskCfg(*row, true);
    // The task is filed under the hash it was created for, whatever the row says.
    task->SetHash(hash);
    // Set before Init and registration, so the task is already marked when PauseAllTasks or the
    // single-task mode of SetTaskStatus can first reach it.
    if (background == 1) task->SetBackground(true);
    int result = task->Init(mode);
    if (result < 0) {
        task->Release();
        return result;
    }
    // Registered only after a successful Init, so lookups never meet a task whose set-up failed.
    // The folder comes from the requested data path.
    if (registerTask(task, folderOf(dataPath)) != 0) {
        task->Release();
        return 2;
    }
    task->ComputePlayEndCount();
    return result;
}

// The hash is optional and works both ways: on entry it is compared with the registered tasks, so
// it must hold 20 readable bytes, and on success it receives the hash of the new task. After a
// failure it keeps what it held.
int CTaskMgr::CreateTaskFromSeedFile(const std::string& seedPath, const std::string& dataFolder,
                                     uint8_t hash[20], int mode, const TaskCfg* row) {
    if (hash && HasTask(hash)) return 2;
    TaskMakers makers = currentMakers();
    CTask* task = makers.seedFileTask ? makers.seedFileTask(seedPath, dataFolder) : nullptr;
    if (!task) return -1;
    if (row) task->ApplyTaskCfg(*row, true);
    int result = task->Init(mode);
    // An Init result of 2 ends the creation just as a failure does: the task is dropped and the 2
    // is passed on, the same answer a caller gets for a hash that is already registered.
    if (result < 0 || result == 2) {
        task->Release();
        return result;
    }
    // This is the deciding test for duplicates. The task's own hash need not be the one passed in,
    // and this path does not go through beginCreate, so two threads can both get this far with one
    // seed; the second is turned away here.
    if (registerTask(task, dataFolder) != 0) {
        task->Release();
        return 2;
    }
    if (hash) memcpy(hash, task->GetHash().bytes, 20);
    task->ComputePlayEndCount();
    return result;
}

// The text has the form path|argument|rest. "/a/b.mp4|x|y" gives the path "/a/b.mp4" and the
// argument "x". With a single bar, as in "/a/b.mp4|x", the path is still cut at the bar but the
// argument stays empty; without a bar the whole text is the path. Any failure, a duplicate
// included, answers -1.
int CTaskMgr::CreateShareTask(const std::string& shareText, uint8_t hash[20], int mode, const TaskCfg* row) {
    size_t first = shareText.find('|');
    std::string path = shareText.substr(0, first);
    std::string argument;
    if (first != std::string::npos) {
        size_t second = shareText.find('|', first + 1);
        if (second != std::string::npos) argument = shareText.substr(first + 1, second - first - 1);
    }
    TaskMakers makers = currentMakers();
    CTask* task = makers.shareTask ? makers.shareTask(path, argument) : nullptr;
    if (!task) return -1;
    // The false leaves the start time unset here, where the two other creation functions have it
    // set to the current time.
    if (row) task->ApplyTaskCfg(*row, false);
    if (task->Init(mode) < 0) {
        task->Release();
        return -1;
    }
    // Filed under the shared file's folder (not the whole share text, whose address may hold "/"), so
    // FindTaskByPath finds it.
    if (registerTask(task, folderOf(path)) != 0) {
        task->Release();
        return -1;
    }
    if (hash) memcpy(hash, task->GetHash().bytes, 20);
    return 0;
}

// Takes the three stored states and the extra value 4, which runs one task alone. The answer is -1
// for an unknown task or any other value.
int CTaskMgr::SetTaskStatus(const uint8_t hash[20], int status) {
    AutoPtr<CTask> task;
    if (!FindTask(hash, task)) return -1;
    switch (status) {
        case RUNNING:
            WriteLog(3, "case CTask::RUNNING\n");
            task->Start();
            return 0;
        case PAUSE:
            WriteLog(3, "case CTask::PAUSE\n");
            task->Pause();
            return 0;
        case STOP:
            WriteLog(3, "case CTask::STOP\n");
            // Stop comes before the removal, so the task has its final state by the time it leaves
            // the table. The local pointer keeps it alive through RemoveTask, which gives back the
            // table's reference.
            task->Stop();
            RemoveTask(hash);
            return 0;
        // Starts the chosen task and pauses the others, except background tasks, which are left as
        // they are. The chosen one is started even if it is a background task itself. Holding the
        // table lock for the whole walk keeps tasks from being added or removed midway.
        case 4: {
            CEngineAutoLock table(&m_tableLock);
            for (auto& entry : m_tasks) {
                if (entry.second == task.get()) {
                    entry.second->Start();
                } else if (!entry.second->IsBackground()) {
                    entry.second->Pause();
                }
            }
            return 0;
        }
        default:
            return -1;
    }
}

// Removing an unknown hash is no error: every path answers 0. The folder entry goes first and the
// table entry second, each under its own lock, and the reference is given back after both are
// gone, so no index is left with a pointer to a deleted task.
int CTaskMgr::RemoveTask(const uint8_t hash[20]) {
    if (!hash) return 0;
    HashKey key = keyOf(hash);
    {
        CEngineAutoLock folders(&m_folderLock);
        for (auto& entry : m_folders) {
            auto& list = entry.second;
            for (auto it = list.begin(); it != list.end(); ++it) {
                if (memcmp((*it)->GetHash().bytes, hash, 20) != 0) continue;
                if ((*it)->IsAgentShared()) {
                    // The share lock is taken inside the folder lock. Code that holds the share
                    // lock must therefore not ask for the folder lock, or two threads could block
                    // each other.
                    CEngineAutoLock shares(&m_shareLock);
                    m_agentShares.erase(key);
                }
                // The erase invalidates the loop's iterator, so the inner loop must end right
                // here. The outer loop still goes on to the other folders.
                list.erase(it);
                break;
            }
        }
    }
    CTask* removed = nullptr;
    {
        CEngineAutoLock table(&m_tableLock);
        auto it = m_tasks.find(key);
        if (it != m_tasks.end()) {
            removed = it->second;
            m_tasks.erase(it);
        }
    }
    // Released outside the lock: a last reference deletes the task, which may touch the disk.
    if (removed) removed->Release();
    return 0;
}

// Works by prefix, so "/a/" also covers "/a/b/". Only tasks of type TASK_TYPE_SHARE_OWN are
// stopped and removed; tasks of other types under the folder stay registered.
void CTaskMgr::RemoveFolderTasks(const std::string& folder) {
    CEngineAutoLock folders(&m_folderLock);
    // The hashes are copied out first because stopping a task makes RemoveTask erase from the very
    // lists walked here, and may delete the task that owns the hash.
    std::vector<_HASH> shared;
    for (auto& entry : m_folders) {
        if (!startsWith(entry.first, folder)) continue;
        for (CTask* task : entry.second) {
            if (task->GetType() == TASK_TYPE_SHARE_OWN) shared.push_back(task->GetHash());
        }
    }
    // RemoveTask takes the folder lock again on this same thread, so this call depends on the
    // engine lock being re-entrant.
    for (const _HASH& hash : shared) SetTaskStatus(hash.bytes, STOP);
    for (auto it = m_folders.begin(); it != m_folders.end();) {
        // Only emptied entries go. A folder that still lists a link or torrent task keeps its
        // entry, because FindTaskByPath and CheckPieceTimeouts reach tasks only through this
        // index.
        if (startsWith(it->first, folder) && it->second.empty()) {
            WriteLog(3, "erase path: %s\n", it->first.c_str());
            it = m_folders.erase(it);
        } else {
            if (startsWith(it->first, folder)) WriteLog(3, "strfolder %s has task\n", it->first.c_str());
            ++it;
        }
    }
}

// The folder test only narrows the search; the full data path decides. For "/a/b/c.mp4" the
// folders "/a/" and "/a/b/" both pass, so the walk goes on after a folder without a match. The
// pointer is taken under the folder lock, which RemoveTask must pass before it can release the
// task.
AutoPtr<CTask> CTaskMgr::FindTaskByPath(const std::string& path) {
    AutoPtr<CTask> found;
    CEngineAutoLock folders(&m_folderLock);
    for (auto& entry : m_folders) {
        if (!startsWith(path, entry.first)) continue;
        for (CTask* task : entry.second) {
            if (task->GetDataPath() == path) {
                found.Reset(task);
                return found;
            }
        }
    }
    return found;
}

int CTaskMgr::GetTaskPath(const uint8_t hash[20], std::string* out) {
    return withTask(hash, 0, [&](CTask& task) {
        // The output may be null, and then the call only tells whether the task exists.
        if (out) *out = task.GetDataPath();
        return 1;
    });
}

// The table lock is held across the Start calls, so the walk cannot lose an entry. A task that has
// already been stopped stays stopped.
void CTaskMgr::RunAllTasks() {
    CEngineAutoLock table(&m_tableLock);
    for (auto& entry : m_tasks) entry.second->Start();
}

void CTaskMgr::PauseAllTasks() {
    CEngineAutoLock table(&m_tableLock);
    for (auto& entry : m_tasks) {
        if (!entry.second->IsBackground()) entry.second->Pause();
    }
}

uint32_t CTaskMgr::GetTaskCount() {
    CEngineAutoLock table(&m_tableLock);
    return static_cast<uint32_t>(m_tasks.size());
}

uint32_t CTaskMgr::GetSharedTaskCount() {
    CEngineAutoLock table(&m_tableLock);
    uint32_t count = 0;
    // SetShared stores only 0 or 1, so adding up the flags gives the number of shared tasks.
    for (auto& entry : m_tasks) count += static_cast<uint32_t>(entry.second->GetShared());
    return count;
}

uint32_t CTaskMgr::CountRunningTasks() {
    CEngineAutoLock table(&m_tableLock);
    uint32_t count = 0;
    for (auto& entry : m_tasks) count += entry.second->GetStatus() == RUNNING ? 1 : 0;
    return count;
}

// Counts only link and torrent tasks that are running and still lack data. Shares of local files
// are left out whatever their state.
uint32_t CTaskMgr::CountRunningDownloads() {
    CEngineAutoLock table(&m_tableLock);
    uint32_t count = 0;
    for (auto& entry : m_tasks) {
        CTask* task = entry.second;
        uint8_t type = task->GetType();
        if ((type == TASK_TYPE_LINK || type == TASK_TYPE_TORRENT) && task->GetStatus() == RUNNING &&
            !task->IsComplete()) {
            ++count;
        }
    }
    return count;
}

// Shares are announced whether or not they are complete, link and torrent tasks only once they
// are. Without a message pool nothing happens.
void CTaskMgr::AnnounceAllTasks() {
    IMsgPool* pool = CMsgPoolInterface::Instance();
    if (!pool) return;
    CEngineAutoLock table(&m_tableLock);
    for (auto& entry : m_tasks) {
        CTask* task = entry.second;
        uint8_t type = task->GetType();
        bool shared = type == TASK_TYPE_SHARE_OWN || type == TASK_TYPE_SHARE_OTHER;
        bool complete = (type == TASK_TYPE_LINK || type == TASK_TYPE_TORRENT) && task->IsComplete();
        if (shared || complete) pool->NotifyTaskComplete(task->GetHash().bytes);
    }
}

// ---- set-up and seeds ----

int CTaskMgr::InitTaskFromSeed(const uint8_t hash[20]) {
    return withTask(hash, 0, [&](CTask& task) { return task.InitFromSeed(); });
}

int CTaskMgr::SaveTorrentFile(const uint8_t hash[20], const uint8_t* bytes, uint32_t length) {
    return withTask(hash, 0, [&](CTask& task) { return task.SaveTorrentFile(bytes, length); });
}

// ---- blocks, pieces and data ----

int CTaskMgr::RecvPiece(const uint8_t hash[20], const PeerKey& key, const uint8_t* data, uint32_t length,
                        int /*unused*/, uint32_t index, uint32_t begin) {
    AutoPtr<CTask> task;
    if (!FindTask(hash, task)) return -1;
    // The block must match an outstanding request of this peer before its data is passed on. A
    // block nobody asked for is logged and dropped with 0, which differs from the -1 for an
    // unknown task.
    if (!task->MatchResponse(key, index, begin, length)) {
        WriteLog(2, "RecvPiece: no request for index %u begin %u len %u\n", index, begin, length);
        return 0;
    }
    return task->WritePiece(key, data, length, index, begin);
}

// The agent hands whole pieces from a piece boundary; each is checked against the seed before it is
// written, and pieces already present are skipped. Answers the bytes written, 0 when nothing was, or the
// negative result of a failed write.
int CTaskMgr::WriteAgentPiece(const uint8_t hash[20], const uint8_t* data, uint32_t length, uint64_t position) {
    AutoPtr<CTask> task;
    if (!FindTask(hash, task)) return -1;
    uint32_t pieceLength = task->GetPieceLength();
    // A zero piece length would make the division below fail, and the seed used for the hash check
    // may only be read once the task reports itself ready.
    if (pieceLength == 0 || !data || !task->IsReady()) return 0;
    // Kept in 64 bits until it has been compared with the piece count, so a far position is
    // refused and not cut down to a small, valid-looking index.
    uint64_t first = position / pieceLength;
    if (position % pieceLength != 0 || first >= task->GetPieceCount()) {
        WriteLog(1, "acc write file hash error,index: %d,len %d!!!\n", static_cast<int>(first),
                 static_cast<int>(length));
        return 0;
    }
    int written = 0;
    uint32_t done = 0;
    for (auto index = static_cast<uint32_t>(first); done < length && index < task->GetPieceCount(); ++index) {
        uint32_t size = task->PieceLengthOf(index);
        // Stops at an incomplete piece. With pieces of 262144 bytes and 600000 bytes in total, the
        // last piece has 75712. From position 262144, a length of 337856 covers pieces 1 and 2,
        // while a length of 300000 leaves 37856 after piece 1, so piece 2 is not touched.
        if (size == 0 || length - done < size) break;
        uint8_t digest[20];
        Sha1Digest(data + done, size, digest);
        if (!task->GetSeed()->IsPieceHash(index, digest)) {
            WriteLog(1, "acc write file hash error,index: %d,len %d!!!\n", static_cast<int>(index),
                     static_cast<int>(size));
            // Ends the run at the first piece that fails its check. Pieces before it stay written
            // and are counted in the answer.
            break;
        }
        if (task->HasPiece(index)) {
            WriteLog(3, "index %d already downloaded.\n", static_cast<int>(index));
        } else {
            int32_t result = task->WriteData(data + done, size, index, 0);
            // Pieces written in earlier rounds stay in place, but their byte count is not
            // reported: the caller sees only the negative result.
            if (result < 0) return result;
            written += result;
        }
        // Moves past present pieces too, so the next piece is read from the right place. Those
        // bytes are not added to the answer, which can therefore be 0 for data that was entirely
        // valid.
        done += size;
    }
    return written;
}

int32_t CTaskMgr::ReadData(const uint8_t hash[20], uint8_t* buffer, uint32_t length, uint64_t position,
                           int forPeer) {
    AutoPtr<CTask> task;
    if (!FindTask(hash, task)) return -1;
    uint32_t pieceLength = task->GetPieceLength();
    // The piece length is 0 until the seed has been set up. Past this test the position splits by
    // division: with pieces of 262144 bytes, position 600000 becomes piece 2, offset 75712.
    if (pieceLength == 0) return -1;
    // Checked before the split: a far position must not wrap into a small piece index.
    if (position >= task->GetFileLength()) return -2;
    return task->ReadData(buffer, length, static_cast<uint32_t>(position / pieceLength),
                          static_cast<uint32_t>(position % pieceLength), forPeer);
}

int CTaskMgr::GetPeerRequest(const uint8_t hash[20], const PeerKey& key, uint8_t message[17]) {
    return withTask(hash, -1, [&](CTask& task) { return task.GetRequest(key, message); });
}

int CTaskMgr::GetAgentRequest(const uint8_t hash[20], const PeerKey& key, AgentRequest* request) {
    return withTask(hash, 0, [&](CTask& task) { return task.GetAgentRequest(key, request); });
}

int CTaskMgr::IsTaskComplete(const uint8_t hash[20]) {
    return withTask(hash, 0, [&](CTask& task) { return task.IsComplete(); });
}

int CTaskMgr::IsTrackerRegistered(const uint8_t hash[20]) {
    return withTask(hash, 0, [&](CTask& task) { return task.IsTrackerRegistered(); });
}

void CTaskMgr::SetTrackerRegistered(const uint8_t hash[20], int flag) {
    withTask(hash, [&](CTask& task) { task.SetTrackerRegistered(flag); });
}

// Walks the folder index with its lock held. RemoveTask starts by taking the same lock, so the
// plain pointers stay good for the whole sweep, and removals wait until it is done.
void CTaskMgr::CheckPieceTimeouts() {
    CEngineAutoLock folders(&m_folderLock);
    for (auto& entry : m_folders) {
        for (CTask* task : entry.second) task->CheckPieces();
    }
}

int CTaskMgr::GetFreeRequestSlots(const uint8_t hash[20], const PeerKey& key) {
    AutoPtr<CTask> task;
    AutoPtr<CPeer> peer;
    if (!findPeer(hash, key, task, peer)) return 0;
    // The peer's limit minus what it still owes: with a limit of 5 and 3 outstanding requests, 2
    // more may be sent. A missing task or peer counts as having no free slot.
    return peer->RequestLimit() - task->GetPeerRequestCount(key);
}

int CTaskMgr::CancelRequest(const uint8_t hash[20], const PeerKey& key, uint32_t index, uint32_t begin,
                            uint32_t length) {
    return withTask(hash, 0, [&](CTask& task) { return task.CancelRequest(key, index, begin, length); });
}

int CTaskMgr::CancelPeerRequests(const uint8_t hash[20], const PeerKey& key) {
    return withTask(hash, 0, [&](CTask& task) { return task.CancelPeerRequests(key); });
}

AutoPtr<CPeer> CTaskMgr::GetPeer(const uint8_t hash[20], const PeerKey& key) {
    AutoPtr<CTask> task;
    AutoPtr<CPeer> peer;
    findPeer(hash, key, task, peer);
    return peer;
}

// ---- peers ----

bool CTaskMgr::findPeer(const uint8_t hash[20], const PeerKey& key, AutoPtr<CTask>& task, AutoPtr<CPeer>& peer) {
    // On false the task may still have been filled in, when only the peer was missing; callers
    // must not take a set task as a sign that the peer was found.
    return FindTask(hash, task) && task->GetPeerGroup()->FindPeer(key, peer);
}

int CTaskMgr::AddPeer(const uint8_t hash[20], const PeerKey& key, uint32_t address, uint16_t port, bool openedHere,
                      uint8_t udpFlag, uint8_t linkKind, const uint8_t* peerId, bool accServer) {
    return withTask(hash, -1, [&](CTask& task) {
        return task.GetPeerGroup()->AddPeer(key, address, port, openedHere, udpFlag, linkKind, peerId, accServer);
    });
}

int CTaskMgr::DelPeer(const uint8_t hash[20], const PeerKey& key) {
    // Goes through the task and not straight to its peer group, because the task also takes the
    // removed peer's bytes off its own sums.
    return withTask(hash, -1, [&](CTask& task) { return task.DelPeer(key); });
}

int CTaskMgr::SetPeerBitField(const uint8_t hash[20], const PeerKey& key, const uint8_t* bytes, uint32_t length) {
    return withPeer(hash, key, -1, [&](CPeer& peer) {
        peer.SetBitField(bytes, length);
        return 0;
    });
}

int CTaskMgr::SetPeerHave(const uint8_t hash[20], const PeerKey& key, uint32_t index) {
    return withPeer(hash, key, -1, [&](CPeer& peer) {
        peer.SetHavePiece(index);
        return 0;
    });
}

int CTaskMgr::SetPeerId(const uint8_t hash[20], const PeerKey& key, const uint8_t id[20]) {
    if (!id) return -1;
    return withPeer(hash, key, -1, [&](CPeer& peer) {
        peer.SetPeerId(id);
        return 0;
    });
}

int CTaskMgr::SetPeerProtocol(const uint8_t hash[20], const PeerKey& key, int protocol) {
    return withPeer(hash, key, -1, [&](CPeer& peer) {
        peer.SetProtocol(protocol);
        return 0;
    });
}

int CTaskMgr::GetPeerId(const uint8_t hash[20], const PeerKey& key, uint8_t out[20]) {
    if (!out) return -1;
    return withPeer(hash, key, -1, [&](CPeer& peer) {
        peer.GetPeerId(out);
        return 0;
    });
}

int CTaskMgr::GetPeerProtocol(const uint8_t hash[20], const PeerKey& key) {
    return withPeer(hash, key, -1, [&](CPeer& peer) { return peer.Protocol(); });
}

int CTaskMgr::IsPeerOverUdp(const uint8_t hash[20], const PeerKey& key) {
    return withPeer(hash, key, 0, [&](CPeer& peer) { return peer.UdpFlag(); });
}

int CTaskMgr::GetPeerConnType(const uint8_t hash[20], const PeerKey& key) {
    return withPeer(hash, key, 0, [&](CPeer& peer) { return peer.LinkKind(); });
}

int CTaskMgr::AddPeerTimeout(const uint8_t hash[20], const PeerKey& key) {
    return withPeer(hash, key, 0, [&](CPeer& peer) { return peer.AddTimeout(); });
}

uint32_t CTaskMgr::GetPeerVersion(const uint8_t hash[20], const PeerKey& key) {
    return withPeer(hash, key, 0, [&](CPeer& peer) { return peer.ClientVersion(); });
}

int CTaskMgr::IsServerPeer(const uint8_t hash[20], const PeerKey& key) {
    return withPeer(hash, key, 0, [&](CPeer& peer) { return peer.IsServer(); });
}

int CTaskMgr::IsTrackerPeer(const uint8_t hash[20], const PeerKey& key) {
    // The answer rests solely on which side opened the link: 1 when it was opened from here, 0
    // when the peer connected or is not known.
    return withPeer(hash, key, 0, [](CPeer& peer) { return peer.IsOpenedHere() ? 1 : 0; });
}

uint32_t CTaskMgr::GetPeerCount(const uint8_t hash[20]) {
    return withTask(hash, 0, [&](CTask& task) { return task.GetPeerGroup()->GetPeerCount(); });
}

int CTaskMgr::FindPeerByAddr(const uint8_t hash[20], uint32_t address, uint16_t port) {
    return withTask(hash, 0, [&](CTask& task) {
        AutoPtr<CPeer> peer;
        return task.GetPeerGroup()->FindPeerByAddr(address, port, peer);
    });
}

int CTaskMgr::FindPeerById(const uint8_t hash[20], const uint8_t idTail[12]) {
    if (!idTail) return 0;
    return withTask(hash, 0, [&](CTask& task) {
        AutoPtr<CPeer> peer;
        return task.GetPeerGroup()->FindPeerById(idTail, peer);
    });
}

int CTaskMgr::GetPeerKeyById(const uint8_t hash[20], const uint8_t idTail[12], PeerKey* out) {
    if (!idTail) return 0;
    return withTask(hash, 0, [&](CTask& task) { return task.GetPeerGroup()->FindKeyByPeerId(idTail, out); });
}

int CTaskMgr::SetPeerReady(const uint8_t hash[20], const PeerKey& key) {
    return withPeer(hash, key, 0, [&](CPeer& peer) {
        peer.SetReady();
        return 1;
    });
}

int CTaskMgr::GetPeerStatus(const uint8_t hash[20], const PeerKey& key) {
    return withPeer(hash, key, -1, [&](CPeer& peer) { return peer.GetStatus(); });
}

int CTaskMgr::SetPeerStatus(const uint8_t hash[20], const PeerKey& key, int status) {
    return withPeer(hash, key, 0, [&](CPeer& peer) { return peer.SetStatus(status); });
}

int CTaskMgr::GetBitFieldLength(const uint8_t hash[20]) {
    AutoPtr<CTask> task;
    if (!FindTask(hash, task)) return -1;
    // The ready flag is read before the state pointer. Its acquire load pairs with the release
    // store in MarkReady, so a thread that sees the task ready also sees the finished state. A
    // known task that is not ready yet gives 0, an unknown one -1.
    CMem* state = task->IsReady() ? task->GetState() : nullptr;
    return state ? static_cast<int>(state->GetBitFieldBytes()) : 0;
}

int CTaskMgr::InitPeerBitField(const uint8_t hash[20], const PeerKey& key) {
    AutoPtr<CTask> task;
    AutoPtr<CPeer> peer;
    // The size of the bit field comes from the task's own state, so nothing can be prepared for a
    // peer until the task is ready.
    if (!findPeer(hash, key, task, peer) || !task->IsReady() || !task->GetState()) return 0;
    return peer->InitEmptyBitField(task->GetState()->GetBitFieldBytes());
}

int CTaskMgr::InitSeedPeerBitField(const uint8_t hash[20], const PeerKey& key) {
    return withTask(hash, 0, [&](CTask& task) { return task.InitSeedPeer(key); });
}

int CTaskMgr::IsPeerBanned(const uint8_t hash[20], uint32_t address, uint16_t port, const uint8_t* id) {
    return withTask(hash, 0, [&](CTask& task) { return task.IsPeerBanned(address, port, id); });
}

std::vector<PeerKey> CTaskMgr::TakeBannedPeers(const uint8_t hash[20]) {
    return withTask(hash, std::vector<PeerKey>{}, [&](CTask& task) { return task.TakeBannedPeers(); });
}

int CTaskMgr::PeerHasPiece(const uint8_t hash[20], const PeerKey& key, uint32_t index) {
    return withPeer(hash, key, 0, [&](CPeer& peer) { return peer.HasPiece(index); });
}

int CTaskMgr::PeerNeedsPiece(const uint8_t hash[20], const PeerKey& key, uint32_t index) {
    return withPeer(hash, key, 0, [&](CPeer& peer) { return peer.NeedsPiece(index); });
}

uint32_t CTaskMgr::GetPeerDownloadSpeed(const uint8_t hash[20], const PeerKey& key) {
    return withPeer(hash, key, 0, [&](CPeer& peer) { return peer.GetDownloadSpeed(); });
}

uint32_t CTaskMgr::GetPeerUploadSpeed(const uint8_t hash[20], const PeerKey& key) {
    return withPeer(hash, key, 0, [&](CPeer& peer) { return peer.GetUploadSpeed(); });
}

void CTaskMgr::AddDownloaded(const uint8_t hash[20], const PeerKey& key, int32_t bytes) {
    withTask(hash, [&](CTask& task) { task.AddDownloaded(key, bytes); });
}

// Only while the peer is there: its counts left the task's sums when it was removed.
void CTaskMgr::AddUploaded(const uint8_t hash[20], const PeerKey& key, int32_t bytes) {
    AutoPtr<CTask> task;
    AutoPtr<CPeer> peer;
    if (!findPeer(hash, key, task, peer)) return;
    // Task and peer are credited with the same amount. DelPeer later subtracts the peer's share
    // from the task's sum, which works out only if both were raised together.
    task->AddUploaded(bytes);
    peer->AddUploaded(bytes);
}

// ---- task values ----

std::string CTaskMgr::GetReferUrl(const uint8_t hash[20]) {
    // The lambda returns a string by value, so the text is copied while the task is still held; a
    // reference into the task could outlive it.
    return withTask(hash, std::string(), [&](CTask& task) { return task.GetReferUrl(); });
}

int CTaskMgr::SetSourceUrl(const uint8_t hash[20], const std::string& url) {
    return withTask(hash, -1, [&](CTask& task) { return task.SetSourceUrl(url); });
}

uint32_t CTaskMgr::GetPieceSize(const uint8_t hash[20]) {
    return withTask(hash, 0, [&](CTask& task) { return task.GetPieceLength(); });
}

uint64_t CTaskMgr::GetTotalLength(const uint8_t hash[20]) {
    return withTask(hash, 0, [&](CTask& task) { return task.GetFileLength(); });
}

uint32_t CTaskMgr::GetPieceCount(const uint8_t hash[20]) {
    return withTask(hash, 0, [&](CTask& task) { return task.GetPieceCount(); });
}

int CTaskMgr::GetTaskStatus(const uint8_t hash[20]) {
    // The byte-sized status and the int -1 combine to int, so the -1 for a missing task arrives
    // unchanged and cannot be mistaken for a stored state.
    return withTask(hash, -1, [&](CTask& task) { return task.GetStatus(); });
}

int CTaskMgr::GetTaskType(const uint8_t hash[20]) {
    return withTask(hash, 0, [&](CTask& task) { return task.GetType(); });
}

int CTaskMgr::SetShared(const uint8_t hash[20], int flag) {
    return withTask(hash, 0, [&](CTask& task) {
        task.SetShared(flag);
        return 1;
    });
}

int64_t CTaskMgr::GetFileLength(const uint8_t hash[20], uint32_t fileIndex) {
    return withTask(hash, -1, [&](CTask& task) { return task.GetSeedFileLength(fileIndex); });
}

int64_t CTaskMgr::GetMakeTime(const uint8_t hash[20]) {
    // The cast is needed for the -1. Combined with a plain uint32_t, the common type would be
    // unsigned, and a missing task would answer 4294967295, which looks like a valid time.
    return withTask(hash, -1, [&](CTask& task) { return static_cast<int64_t>(task.GetMakeTime()); });
}

int CTaskMgr::HasPiece(const uint8_t hash[20], uint32_t index) {
    return withTask(hash, 0, [&](CTask& task) { return task.HasPiece(index); });
}

// ---- acceleration, the HTTP agent and pacing ----

int CTaskMgr::SetAccMode(const uint8_t hash[20], uint32_t mode, int keepCount) {
    return withTask(hash, -1, [&](CTask& task) {
        task.SetAccMode(mode, keepCount);
        return 0;
    });
}

int CTaskMgr::GetAccMode(const uint8_t hash[20]) {
    // Cast to int for the same reason as in GetMakeTime: it keeps the -1 for a missing task
    // signed.
    return withTask(hash, -1, [&](CTask& task) { return static_cast<int>(task.GetAccMode()); });
}

int CTaskMgr::SetAgentRequested(const uint8_t hash[20], int flag) {
    return withTask(hash, -1, [&](CTask& task) {
        task.SetAgentRequested(flag);
        return 0;
    });
}

int CTaskMgr::GetAgentRequested(const uint8_t hash[20]) {
    return withTask(hash, -1, [&](CTask& task) { return task.GetAgentRequested(); });
}

int CTaskMgr::CanAccelerate(const uint8_t hash[20]) {
    return withTask(hash, 0, [&](CTask& task) { return task.CanAccelerate(); });
}

int CTaskMgr::GetAccServer(const uint8_t hash[20], uint32_t* address, uint16_t* port) {
    return withTask(hash, 0, [&](CTask& task) { return task.GetAccServer(address, port); });
}

void CTaskMgr::SetAccServer(const uint8_t hash[20], uint32_t address, uint16_t port) {
    withTask(hash, [&](CTask& task) { task.SetAccServer(address, port); });
}

void CTaskMgr::SetHttpPeer(const uint8_t hash[20], const PeerKey& key) {
    withTask(hash, [&](CTask& task) { task.SetHttpPeer(key); });
}

void CTaskMgr::AddAgentBytes(const uint8_t hash[20], uint32_t bytes) {
    withTask(hash, [&](CTask& task) { task.AddAgentBytes(bytes); });
}

void CTaskMgr::ResetAgentBytes(const uint8_t hash[20]) {
    withTask(hash, [&](CTask& task) { task.ResetAgentBytes(); });
}

int CTaskMgr::AddAgentShareBytes(const uint8_t hash[20], uint32_t bytes) {
    return withTask(hash, 0, [&](CTask& task) {
        task.AddAgentShareBytes(bytes);
        return 1;
    });
}

int CTaskMgr::IsAgentShared(const uint8_t hash[20]) {
    return withTask(hash, 0, [&](CTask& task) { return task.IsAgentShared(); });
}

int CTaskMgr::GetAgentShareId(const uint8_t hash[20], uint8_t out[20]) {
    if (!out) return 0;
    return withTask(hash, 0, [&](CTask& task) { return task.GetAgentShareId(out); });
}

int CTaskMgr::SetAgentShareId(const uint8_t hash[20], const uint8_t sourceHash[20]) {
    AutoPtr<CTask> task;
    if (!sourceHash || !FindTask(hash, task)) return 0;
    // The task is updated before its hash enters the share index, and the share lock is taken only
    // after that call has returned. RemoveTask erases the hash again when the task reports itself
    // as shared.
    task->SetAgentShareId(sourceHash);
    CEngineAutoLock shares(&m_shareLock);
    m_agentShares.insert(keyOf(hash));
    return 1;
}

int CTaskMgr::SetAgentShareUrl(const uint8_t hash[20], const std::string& url) {
    return withTask(hash, 0, [&](CTask& task) {
        task.SetAgentShareUrl(url);
        return 1;
    });
}

int CTaskMgr::GetAgentShareUrl(const uint8_t hash[20], std::string* out) {
    return withTask(hash, 0, [&](CTask& task) { return task.GetAgentShareUrl(out); });
}

void CTaskMgr::SetDownloadLimit(const uint8_t hash[20], uint32_t bytesPerMs) {
    withTask(hash, [&](CTask& task) { task.SetDownloadLimit(bytesPerMs); });
}

void CTaskMgr::SetUploadLimit(const uint8_t hash[20], uint32_t bytesPerMs) {
    withTask(hash, [&](CTask& task) { task.SetUploadLimit(bytesPerMs); });
}

uint32_t CTaskMgr::GetDownloadSpeed(const uint8_t hash[20]) {
    return withTask(hash, 0, [&](CTask& task) { return task.GetDownloadSpeed(); });
}

uint32_t CTaskMgr::GetUploadSpeed(const uint8_t hash[20]) {
    return withTask(hash, 0, [&](CTask& task) { return task.GetUploadSpeed(); });
}

int CTaskMgr::IsUploadPaced(const uint8_t hash[20]) {
    return withTask(hash, 0, [&](CTask& task) { return task.IsUploadPaced(); });
}

int CTaskMgr::IsDownloadPaced(const uint8_t hash[20]) {
    return withTask(hash, 0, [&](CTask& task) { return task.IsDownloadPaced(); });
}

void CTaskMgr::OnDownloadPacket(const uint8_t hash[20], uint32_t size) {
    withTask(hash, [&](CTask& task) { task.OnDownloadPacket(size); });
}

void CTaskMgr::OnUploadPacket(const uint8_t hash[20], uint32_t size) {
    withTask(hash, [&](CTask& task) { task.OnUploadPacket(size); });
}

int CTaskMgr::InitUploadLimit(const uint8_t hash[20]) {
    return withTask(hash, 0, [&](CTask& task) { return task.InitUploadLimit(); });
}

int CTaskMgr::HasDownloadLimit(const uint8_t hash[20]) {
    // Answers 0 both for a limit of zero, which means no limit is set, and for a missing task.
    return withTask(hash, 0, [&](CTask& task) { return task.HasDownloadLimit(); });
}

// ---- positions ----

int CTaskMgr::SetPlayFileIndex(const uint8_t hash[20], uint32_t index) {
    // Only the low byte reaches the task, so the index passed on lies between 0 and 255 and is
    // never negative: 258 arrives as 2.
    return withTask(hash, -1,
                    [&](CTask& task) { return task.SetPlayFileIndex(static_cast<int>(index & 0xFFu)); });
}

int CTaskMgr::SetDownloadPos(const uint8_t hash[20], uint64_t position, int userFlag) {
    return withTask(hash, -1, [&](CTask& task) { return task.SetDownloadPos(position, userFlag); });
}

int CTaskMgr::GetBuffingPos(const uint8_t hash[20], uint64_t* out) {
    return withTask(hash, -1, [&](CTask& task) { return task.GetBuffingPos(out); });
}

void CTaskMgr::SetSeedLength(const uint8_t hash[20], uint32_t length) {
    withTask(hash, [&](CTask& task) { task.SetSeedLength(length); });
}

int CTaskMgr::SetFileIndexPosition(const uint8_t hash[20], uint64_t position) {
    return withTask(hash, -1, [&](CTask& task) { return task.SetFileIndexPosition(position); });
}

uint64_t CTaskMgr::GetPlayPos(const uint8_t hash[20]) {
    // A missing task gives 0, the same as a task at the very start of its data. Callers that need
    // to tell the two apart have to ask HasTask.
    return withTask(hash, 0, [&](CTask& task) { return task.GetPlayPos(); });
}

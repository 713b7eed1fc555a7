/*
 * Implements the engine's outward interface as thin calls into the task manager, CServerProduct
 * and the network services. Task calls take the facade lock through Locked, check that the engine
 * is ready, turn the hash text into 20 bytes and only then reach the engine. Starting and stopping
 * the network is serialised by a separate mutex and does not check readiness, and the log, status
 * and member calls take neither lock. Create must succeed before the task calls work, and Release
 * shuts them off before it stops the engine.
 */
#include "p2p/core/VexoNet.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "p2p/core/EngineConfig.h"
#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineLog.h"
#include "p2p/core/EngineOperations.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/EngineState.h"
#include "p2p/core/InitApp.h"
#include "p2p/core/Mem.h"
#include "p2p/core/NetServices.h"
#include "p2p/core/ServerProduct.h"
#include "p2p/core/TaskMgr.h"
#include "p2p/core/VexoFile.h"
#include "p2p/core/VexoIni.h"
#include "p2p/core/VexoLink.h"
#include "p2p/core/VexoNetRecords.h"

namespace {

std::mutex g_facadeLock;
CVexoNet* g_facade = nullptr;

// The loop stops at the first character that is not a hexadecimal digit, the terminator included,
// so a short text is not read past its end. Only the first 40 characters are checked; whatever
// follows them is ignored.
bool isHexHash(const char* text) {
    if (!text) return false;
    for (int i = 0; i < 40; ++i) {
        if (!isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

// The facade converts every hash text; a text that is not 40 hexadecimal digits is malformed.
bool toHash(const char* text, uint8_t out[20]) {
    if (!isHexHash(text)) return false;
    HexToHash(text, out);
    return true;
}

// Splits a 64-bit value for records that carry it as two 32-bit fields: 0x100000002 gives high 1
// and low 2.
void split64(uint64_t value, uint32_t* high, uint32_t* low) {
    *high = static_cast<uint32_t>(value >> 32);
    *low = static_cast<uint32_t>(value);
}

// Holds the facade lock for a locked operation; ready() answers whether it may go on.
class Locked {
public:
    Locked(CEngineLock& lock, const std::atomic<bool>& ready) : m_guard(&lock), m_ready(ready.load()) {}
    bool ready() const { return m_ready; }

private:
    // Must stay declared before m_ready. Members are initialised in declaration order, so the flag
    // is read only once the lock is held, and a Release that held the lock earlier is seen.
    CEngineAutoLock m_guard;
    bool m_ready;
};

}  // namespace

// Brings the engine up and publishes the facade. On failure it returns null and leaves out
// untouched. A non-null versionOut must have room for sizeof kVersion bytes and is filled even
// when the start fails.
CVexoNet* CVexoNet::Create(IVexoNet** out, const char* dataPath, char* versionOut) {
    if (versionOut) memcpy(versionOut, kVersion, sizeof kVersion);
    if (SetEngineDataPath(dataPath) != 0) return nullptr;
    if (!StartEngine()) return nullptr;
    auto* net = new CVexoNet;
    // Set only after StartEngine has succeeded, since every task call relies on running services
    // once it sees this flag.
    net->m_ready.store(true);
    {
        std::lock_guard<std::mutex> guard(g_facadeLock);
        g_facade = net;
    }
    if (out) *out = net;
    return net;
}

// A null facade still stops the engine; only the steps that belong to the object are skipped.
void CVexoNet::Release(IVexoNet* net) {
    auto* facade = static_cast<CVexoNet*>(net);
    // Refused before the engine stops: an operation already running finishes first, and none reaches the
    // services while they are being stopped and freed.
    if (facade) {
        // The guard ends with this block, before StopEngine and before the delete. Calls waiting
        // for the lock can then enter, find the flag cleared and return VEXONET_NOT_READY, and the
        // mutex is not held when it is destroyed.
        CEngineAutoLock guard(&facade->m_lock);
        facade->m_ready.store(false);
    }
    StopEngine();
    if (!facade) return;
    {
        std::lock_guard<std::mutex> guard(g_facadeLock);
        // Create overwrites this pointer, so releasing an older facade must not clear the entry of
        // a newer one.
        if (g_facade == facade) g_facade = nullptr;
    }
    delete facade;
}

// Turns a link into a running task whose file lies in the media folder. Parse errors go back to
// the caller as ParseVexoLink gives them, -1 or -5. hashOut receives exactly 40 characters, in the
// link's own letter case and without a terminator, and only when the task was created.
int CVexoNet::CreateTask(const char* link, char* hashOut, const char* referUrl, int mode) {
    Locked locked(m_lock, m_ready);
    if (!locked.ready()) {
        WriteLog(1, "CVexoNet::CreateTask not ready\n");
        return VEXONET_NOT_READY;
    }
    if (!link || !hashOut) {
        WriteLog(1, "CVexoNet::CreateTask pstrSrcUrl or pstrHash null\n");
        return VEXONET_BAD_ARGUMENT;
    }
    WriteLog(3, "CreateVexoTask srcurl = %s,refer=%s\n", link, referUrl ? referUrl : "");
    int64_t length = 0;
    std::string hashText, name;
    int parsed = ParseVexoLink(link, &length, &hashText, &name);
    if (parsed != 0) return parsed;
    // The check asks for the full length from the link, before any task or file exists.
    if (GetFreeDiskSpace(nullptr, static_cast<uint64_t>(length)) != 1) return VEXONET_NO_SPACE;
    uint8_t hash[20];
    HexToHash(hashText.c_str(), hash);
    // The name comes straight from the link, so it is cleaned before it is joined to the media
    // folder.
    ReplaceInvalidFileNameChars(name);
    EngineConfig config = GetEngineConfig();
    // The limits are copied from the configuration as it is now; the row holds its own values from
    // here on.
    TaskCfg row;
    row.makeTime = static_cast<uint32_t>(GetEngineSettings()->currentTime());
    row.uploadLimit = config.uploadLimit;
    row.peersLimit = config.peersLimit;
    row.seedsLimit = config.seedsLimit;
    row.status = RUNNING;
    row.type = TASK_TYPE_LINK;
    memcpy(row.hash.bytes, hash, 20);
    std::string path = EngineFolders::MediaPath() + name;
    row.filePath = path;
    if (CServerProduct::CreateTask(hash, path, 0, 0, &row, mode) != 0) return VEXONET_CREATE_FAILED;
    WriteLog(3, "player create task %s, flag %d\n", hashText.c_str(), mode);
    // Play mode ends with the same status call that PlayTask makes, so creating and playing need
    // only one request.
    if (mode == CServerProduct::kPlay) CServerProduct::SetTaskStatus(hash, 4, 0, 0);
    memcpy(hashOut, hashText.data(), 40);
    return VEXONET_OK;
}

int CVexoNet::QueryGlobalInfo(GLOBALINFO* info) {
    Locked locked(m_lock, m_ready);
    if (!locked.ready()) return VEXONET_NOT_READY;
    if (!info) return VEXONET_BAD_ARGUMENT;
    FillGlobalInfo(info);
    return VEXONET_OK;
}

int CVexoNet::SetDefaultDownPath(const char* folder) {
    Locked locked(m_lock, m_ready);
    if (!locked.ready()) return VEXONET_NOT_READY;
    if (!folder || strlen(folder) < 3) return VEXONET_BAD_ARGUMENT;
    std::string path = folder;
    // CreateTask joins folder and file name without a separator, so the stored path must end in a
    // slash: "/sd" becomes "/sd/".
    if (path.back() != '/') path += '/';
    // The new folder applies to tasks created from now on; the ini entry written below records the
    // same text, slash included.
    EngineFolders::SetMediaPath(path);
    CreateDirectoryPath(path.c_str());
    VexoWritePrivateProfileString("VEXOTERMINAL", "mediapath", path.c_str(), EngineFolders::ConfigFilePath().c_str());
    return VEXONET_OK;
}

// Works in two steps: a call with too small a length, or with no buffer, gets the file count and
// the bytes needed, and a second call with that much room gets the records. On success length
// keeps the caller's value.
int CVexoNet::QueryFileInfo(const char* hash, FILEINFO* files, uint32_t* length, uint32_t* count) {
    Locked locked(m_lock, m_ready);
    if (!locked.ready()) return VEXONET_NOT_READY;
    uint8_t key[20];
    if (!toHash(hash, key) || !length || !count) return VEXONET_BAD_ARGUMENT;
    AutoPtr<CTask> task = CTaskMgr::Instance()->GetTask(key);
    if (!task) return VEXONET_NO_TASK;
    auto n = static_cast<uint32_t>(task->DataFileCount());
    *count = n;
    // Computed in 64 bits so that a large count cannot wrap round and pass the size check.
    uint64_t needed = static_cast<uint64_t>(n) * sizeof(FILEINFO);
    if (*length < needed || (!files && n > 0)) {
        *length = static_cast<uint32_t>(needed);
        return VEXONET_BUFFER_TOO_SMALL;
    }
    for (uint32_t i = 0; i < n; ++i) {
        CVexoFile* file = task->DataFile(i);
        FILEINFO record;
        memset(&record, 0, sizeof record);
        split64(file->GetSize(), &record.sizeHigh, &record.sizeLow);
        split64(file->GetWrittenBytes(), &record.writtenHigh, &record.writtenLow);
        split64(file->GetPresentBytes(), &record.presentHigh, &record.presentLow);
        record.index = static_cast<uint16_t>(i);
        std::string path = file->GetPath();
        // A long path is cut to leave one byte, which the memset above has already made the
        // terminator.
        memcpy(record.path, path.data(), std::min<size_t>(path.size(), sizeof record.path - 1));
        memcpy(&files[i], &record, sizeof record);
    }
    return VEXONET_OK;
}

int CVexoNet::DeleteTask(const char* hash) {
    Locked locked(m_lock, m_ready);
    if (!locked.ready()) return VEXONET_NOT_READY;
    uint8_t key[20];
    if (!toHash(hash, key)) return VEXONET_BAD_ARGUMENT;
    // The result of the status call is not examined, so a well-formed hash of an unknown task is
    // answered with VEXONET_OK as well.
    CServerProduct::SetTaskStatus(key, STOP, 0, 0);
    return VEXONET_OK;
}

namespace {

// Pause or run one task, or every task when `all` is 1 (then the hash is not read).
int SetOneOrAllTasks(const char* hash, int all, int status) {
    uint8_t key[20] = {0};
    // Only the value 1 selects every task. Any other value, 2 for instance, needs a valid hash and
    // is handed on unchanged.
    if (all == 1) {
        CServerProduct::SetTaskStatus(key, status, 1, 0);
        return VEXONET_OK;
    }
    if (!toHash(hash, key)) {
        if (status == PAUSE) WriteLog(1, "player pause task but no hash\n");
        return VEXONET_BAD_ARGUMENT;
    }
    CServerProduct::SetTaskStatus(key, status, all, 0);
    return VEXONET_OK;
}

}  // namespace

int CVexoNet::PauseTask(const char* hash, int all) {
    Locked locked(m_lock, m_ready);
    if (!locked.ready()) return VEXONET_NOT_READY;
    return SetOneOrAllTasks(hash, all, PAUSE);
}

int CVexoNet::RunTask(const char* hash, int all) {
    Locked locked(m_lock, m_ready);
    if (!locked.ready()) return VEXONET_NOT_READY;
    return SetOneOrAllTasks(hash, all, RUNNING);
}

// The file index has no influence: the whole task is switched to the play status.
int CVexoNet::PlayTask(const char* hash, int /*fileIndex*/) {
    Locked locked(m_lock, m_ready);
    if (!locked.ready()) return VEXONET_NOT_READY;
    uint8_t key[20];
    if (!toHash(hash, key)) return VEXONET_BAD_ARGUMENT;
    CServerProduct::SetTaskStatus(key, 4, 0, 0);
    return VEXONET_OK;
}

int CVexoNet::QueryTaskInfo(TASKINFO* tasks, uint32_t* length, uint32_t* count) {
    Locked locked(m_lock, m_ready);
    if (!locked.ready()) return VEXONET_NOT_READY;
    if (!length || !count) return VEXONET_BAD_ARGUMENT;
    int result = CTaskMgr::Instance()->QueryTaskInfoList(reinterpret_cast<uint8_t*>(tasks), length, count);
    // Any non-zero answer of the task manager is reported as a buffer that is too small; the
    // manager itself is given length and count to fill in.
    return result == 0 ? VEXONET_OK : VEXONET_BUFFER_TOO_SMALL;
}

// Uses the same two-step sizing as QueryFileInfo. The count given with VEXONET_BUFFER_TOO_SMALL is
// the number of peers at that moment, while the count given on success is the number of records
// written, which can be lower.
int CVexoNet::QueryPeers(const char* hash, PEERINFO* peers, uint32_t* length, uint32_t* count) {
    Locked locked(m_lock, m_ready);
    if (!locked.ready()) return VEXONET_NOT_READY;
    uint8_t key[20];
    if (!toHash(hash, key) || !length || !count) return VEXONET_BAD_ARGUMENT;
    AutoPtr<CTask> task = CTaskMgr::Instance()->GetTask(key);
    if (!task) return VEXONET_NO_TASK;
    CPeerGroup* group = task->GetPeerGroup();
    uint32_t n = group->GetPeerCount();
    *count = n;
    uint64_t needed = static_cast<uint64_t>(n) * sizeof(PEERINFO);
    if (*length < needed || (!peers && n > 0)) {
        *length = static_cast<uint32_t>(needed);
        return VEXONET_BUFFER_TOO_SMALL;
    }
    // An optional hook from the engine settings, called after the size check and before the first
    // peer is fetched.
    if (const auto settings = GetEngineSettings(); settings->peerWalkStart) settings->peerWalkStart();
    // A peer that leaves during the walk leaves no record and no gap; the count then says how many
    // records were written, so a caller never reads one that was not filled.
    uint32_t written = 0;
    // The bound stays at the count the buffer was checked against, so peers that join during the
    // walk cannot push records past its end.
    for (uint32_t i = 0; i < n; ++i) {
        AutoPtr<CPeer> peer;
        if (!group->GetPeerByIndex(i, peer)) continue;
        PEERINFO record;
        memset(&record, 0, sizeof record);
        peer->GetPeerId(record.peerId);
        // Only the low 32 bits of the totals are kept: 5,000,000,000 bytes sent would appear as
        // 705,032,704.
        record.sentLow = static_cast<uint32_t>(peer->SentTotal());
        record.receivedLow = static_cast<uint32_t>(peer->ReceivedTotal());
        record.uploadSpeed = peer->GetUploadSpeed();
        record.downloadSpeed = peer->GetDownloadSpeed();
        record.address = peer->Address();
        record.port = peer->Port();
        record.type = peer->UdpFlag();
        memcpy(&peers[written++], &record, sizeof record);
    }
    *count = written;
    return VEXONET_OK;
}

// Answers all or nothing. If 4096 bytes are wanted and 1000 arrive, the result is
// VEXONET_NOT_READABLE and neither buffer nor lengthRead changes. The file index is checked for
// its sign only; the position alone selects the bytes.
int CVexoNet::ReadFile(const char* hash, int fileIndex, uint8_t* buffer, int64_t position, int32_t length,
                       int32_t* lengthRead) {
    Locked locked(m_lock, m_ready);
    if (!locked.ready()) return VEXONET_NOT_READY;
    uint8_t key[20];
    if (!toHash(hash, key) || !buffer || !lengthRead || position < 0 || length < 0 || fileIndex < 0) {
        return VEXONET_BAD_ARGUMENT;
    }
    if (length == 0) return VEXONET_NOT_READABLE;
    // The bytes land in a zero-filled scratch area first, so a partial read leaves the caller's buffer as
    // it was; the area goes with this call.
    std::vector<uint8_t> scratch(static_cast<size_t>(length), 0);
    int64_t got = CTaskMgr::Instance()->ReadData(key, scratch.data(), static_cast<uint32_t>(length),
                                                 static_cast<uint64_t>(position), 0);
    // The HTTP agent is asked only when the task manager delivered nothing. A partial answer from
    // the manager is not topped up and counts as unreadable below.
    if (got < 1) {
        IHttpAgent* agent = CHttpAgentInterface::Instance();
        got = agent ? agent->ReadData(key, scratch.data(), length, position) : 0;
    }
    bool whole = got == length;
    if (whole) memcpy(buffer, scratch.data(), static_cast<size_t>(length));
    if (!whole) return VEXONET_NOT_READABLE;
    *lengthRead = length;
    return VEXONET_OK;
}

int CVexoNet::QueryBitInfo(const char* hash, uint8_t* buffer, uint32_t* length) {
    Locked locked(m_lock, m_ready);
    if (!locked.ready()) return VEXONET_NOT_READY;
    uint8_t key[20];
    if (!toHash(hash, key) || !length) return VEXONET_BAD_ARGUMENT;
    AutoPtr<CTask> task = CTaskMgr::Instance()->GetTask(key);
    if (!task) return VEXONET_NO_TASK;
    // A task that is not ready has no state to show yet, so it is answered with the header alone,
    // its present bytes at zero.
    CMem* state = task->IsReady() ? task->GetState() : nullptr;
    uint32_t bits = state ? state->GetBitFieldBytes() : 0;
    uint32_t needed = bits + 24;
    if (*length < needed || !buffer) {
        *length = needed;
        return VEXONET_BUFFER_TOO_SMALL;
    }
    // Header fields that are not set below must read as zero, whatever the caller's buffer held
    // before.
    memset(buffer, 0, kBitInfoHeader);
    auto* info = reinterpret_cast<BITINFO*>(buffer);
    info->pieceSize = task->GetPieceLength();
    info->pieceCount = task->GetPieceCount();
    split64(state ? task->GetReportedPresent() : 0, &info->presentHigh, &info->presentLow);
    info->downloadSpeed = task->GetDownloadSpeed();
    if (state) state->CopyBitField(buffer + kBitInfoHeader, bits);
    return VEXONET_OK;
}

int CVexoNet::SetRateLimit(int level) {
    Locked locked(m_lock, m_ready);
    if (!locked.ready()) return VEXONET_NOT_READY;
    // The level is kept in the global as well as applied, and neither step here checks its range.
    g_speedlimit.store(level);
    SetSpeedLimitLevel(level);
    WriteLog(3, "player set rate limit to %d\n", level);
    return VEXONET_OK;
}

int CVexoNet::QueryTask(const char* hash, TASKINFO* info) {
    Locked locked(m_lock, m_ready);
    if (!locked.ready()) return VEXONET_NOT_READY;
    uint8_t key[20];
    if (!toHash(hash, key) || !info) return VEXONET_BAD_ARGUMENT;
    if (CTaskMgr::Instance()->FillTaskInfo(key, info) != 0) return VEXONET_NO_TASK;
    // Overwrites the hash in the record with the caller's own text, so its letter case matches the
    // request. toHash has already established that 40 characters can be read.
    memcpy(info->hash, hash, 40);
    return VEXONET_OK;
}

int CVexoNet::SetTaskAccelerate(const char* hash, int on) {
    Locked locked(m_lock, m_ready);
    if (!locked.ready()) return VEXONET_NOT_READY;
    uint8_t key[20];
    if (!toHash(hash, key)) return VEXONET_BAD_ARGUMENT;
    // An unknown task is reported before a missing service, so VEXONET_FAILED here means the
    // message pool is absent.
    if (!CTaskMgr::Instance()->HasTask(key)) return VEXONET_NO_TASK;
    IMsgPool* pool = CMsgPoolInterface::Instance();
    if (!pool) return VEXONET_FAILED;
    pool->EnableTaskAcc(key, on != 0);
    return VEXONET_OK;
}

int CVexoNet::SearchAccelerateHash(const char* hash) {
    Locked locked(m_lock, m_ready);
    if (!locked.ready()) return VEXONET_NOT_READY;
    uint8_t key[20];
    if (!toHash(hash, key)) return VEXONET_BAD_ARGUMENT;
    IMsgPool* pool = CMsgPoolInterface::Instance();
    // A missing message pool and any search answer other than 1 look the same to the caller.
    return pool && pool->SearchAccelerateHash(key) == 1 ? VEXONET_OK : VEXONET_FAILED;
}

int CVexoNet::QueryTaskReferUrl(const char* hash, char* buffer, uint32_t* length) {
    Locked locked(m_lock, m_ready);
    if (!locked.ready()) return VEXONET_NOT_READY;
    uint8_t key[20];
    if (!toHash(hash, key) || !length) return VEXONET_BAD_ARGUMENT;
    AutoPtr<CTask> task = CTaskMgr::Instance()->GetTask(key);
    if (!task) return VEXONET_NO_TASK;
    const std::string& url = task->GetReferUrl();
    // An empty address is reported as not readable rather than as a success of length 0.
    if (url.empty()) return VEXONET_NOT_READABLE;
    if (*length < url.size() || !buffer) {
        *length = static_cast<uint32_t>(url.size());
        return VEXONET_BUFFER_TOO_SMALL;
    }
    // No terminator is copied. The caller must go by the length, which counts the characters
    // alone.
    memcpy(buffer, url.data(), url.size());
    *length = static_cast<uint32_t>(url.size());
    return VEXONET_OK;
}

int CVexoNet::GetLocalIP(char* text) {
    Locked locked(m_lock, m_ready);
    if (!locked.ready()) return VEXONET_NOT_READY;
    if (!text) return VEXONET_BAD_ARGUMENT;
    // One byte larger than the size given to gethostname and filled with zeros, so even a cut-off
    // name ends in a terminator.
    char host[257] = {0};
    if (gethostname(host, 256) != 0) return VEXONET_FAILED;
    uint32_t address = ResolveHostName(host);
    if (address == 0) return VEXONET_FAILED;
    char dotted[16] = {0};
    IpToString(address, dotted);
    memcpy(text, dotted, strnlen(dotted, 15));
    return VEXONET_OK;
}

int CVexoNet::QueryFileLength(const char* hash, int64_t* length, int fileIndex) {
    Locked locked(m_lock, m_ready);
    if (!locked.ready()) return VEXONET_NOT_READY;
    uint8_t key[20];
    if (!toHash(hash, key) || !length || fileIndex < 0) return VEXONET_BAD_ARGUMENT;
    *length = CTaskMgr::Instance()->GetFileLength(key, static_cast<uint32_t>(fileIndex));
    // A length alone does not tell whether the task exists, so that is asked separately. The
    // output has been written even when the answer is VEXONET_NO_TASK.
    return CTaskMgr::Instance()->HasTask(key) ? VEXONET_OK : VEXONET_NO_TASK;
}

int CVexoNet::SetDownloadPos(const char* hash, int64_t position, int fromUser) {
    Locked locked(m_lock, m_ready);
    if (!locked.ready()) return VEXONET_NOT_READY;
    uint8_t key[20];
    if (!toHash(hash, key) || position < 0) return VEXONET_BAD_ARGUMENT;
    int result = MoveDownloadPosition(key, static_cast<uint64_t>(position), fromUser);
    // Only -1 stands for an unknown task; every other result of the move counts as success.
    return result == -1 ? VEXONET_NO_TASK : VEXONET_OK;
}

// The four numbers have no effect; the answer only tells whether the engine is ready.
int CVexoNet::SetNetPara(int, int, int, int) {
    Locked locked(m_lock, m_ready);
    return locked.ready() ? VEXONET_OK : VEXONET_NOT_READY;
}

int CVexoNet::SetFileIndexPosition(const char* hash, int64_t position) {
    Locked locked(m_lock, m_ready);
    if (!locked.ready()) return VEXONET_NOT_READY;
    uint8_t key[20];
    if (!toHash(hash, key) || position < 0) return VEXONET_BAD_ARGUMENT;
    if (CTaskMgr::Instance()->SetFileIndexPosition(key, static_cast<uint64_t>(position)) != 0) {
        WriteLog(1, "set player index failed\n");
        return VEXONET_FAILED;
    }
    return VEXONET_OK;
}

int CVexoNet::QueryAdUrl(int, const char* hash, char* buffer, uint32_t*) {
    Locked locked(m_lock, m_ready);
    if (!locked.ready()) return VEXONET_NOT_READY;
    return hash && buffer ? VEXONET_OK : VEXONET_BAD_ARGUMENT;
}

// Stops the network half. The threads that watch the running flag get a moment to see it cleared before
// their services stop. No settling sleep follows the stops: each service joins its own threads before its
// Stop returns, and the callers include the main thread (the reachability handler and the cellular
// switch), which a fixed second here would freeze at every network change.
void CVexoNet::stopNetwork() {
    // Must come before the stops: threads that watch the flag would otherwise go on using services
    // that are shutting down. Both callers hold m_networkLock, which keeps a start from running in
    // between.
    g_bNetworkRunning.store(false);
    usleep(100);
    if (ITrackerAgent* tracker = CTrackerInterface::Instance()) tracker->Stop();
    if (IMsgPool* pool = CMsgPoolInterface::Instance()) {
        pool->StopAllKeys();
        pool->Stop();
    }
    // The dispatcher is started first and stopped last, so it is still there while the tracker and
    // the message pool shut down.
    if (IDispatchMgr* dispatch = CDispatchMgrInterface::Instance()) dispatch->Stop();
}

// Needs m_networkLock held. A service that has no instance is skipped and does not make the start
// fail; only a tracker that refuses to initialise does.
int CVexoNet::startNetwork() {
    IDispatchMgr* dispatch = CDispatchMgrInterface::Instance();
    if (dispatch) dispatch->Start();
    CInitApp::Instance()->ListenAndReport();
    if (ITrackerAgent* tracker = CTrackerInterface::Instance()) {
        EngineConfig config = GetEngineConfig();
        // A stored peer id whose first byte is zero counts as not set, and the tracker then gets a
        // null pointer instead.
        bool stored = config.hasPeerId && config.peerId[0] != 0;
        if (!tracker->Init(stored ? config.peerId : nullptr)) {
            // Takes the dispatcher down again, since the running flag stays false and a later stop
            // request would return before reaching it.
            if (dispatch) dispatch->Stop();
            return VEXONET_FAILED;
        }
    }
    if (IMsgPool* pool = CMsgPoolInterface::Instance()) pool->Run();
    // Set last, so code that watches the flag does not see a running network before the services
    // have been started.
    g_bNetworkRunning.store(true);
    return VEXONET_OK;
}

// Restarts the local HTTP server and then the network services. A network that was stopped is
// started too. With force at 0 a failed server restart ends the call before the network is
// touched; any other value carries on regardless.
int CVexoNet::ReInitNetwork(int force) {
    std::lock_guard<std::mutex> guard(m_networkLock);
    WriteLog(3, "In CVexoNet::ReInitNetwork\n");
    IHttpServerMgr* server = CHttpServerMgrInterface::Instance();
    if (server && !server->Restart() && force == 0) {
        WriteLog(1, "Re Init Network Fail.\n");
        return VEXONET_FAILED;
    }
    if (g_bNetworkRunning.load()) {
        stopNetwork();
        WriteLog(3, "ReInitNetwork network stop ok\n");
        // The flag is global and is read again after the stop. If it has been set in the meantime,
        // the network counts as running and no second start is made.
        if (g_bNetworkRunning.load()) {
            WriteLog(3, "ReInitNetwork finish ok\n");
            return VEXONET_OK;
        }
    }
    int result = startNetwork();
    if (result == VEXONET_OK) {
        WriteLog(3, "ReInitNetwork Run network ok\n");
        WriteLog(3, "ReInitNetwork finish ok\n");
    }
    return result;
}

// Any non-zero value means run. Asking for the state that already holds returns VEXONET_OK without
// touching the services, so repeated calls do no harm.
int CVexoNet::SetNetworkStatus(int run) {
    std::lock_guard<std::mutex> guard(m_networkLock);
    if (run) {
        WriteLog(3, "set network status to run\n");
        if (g_bNetworkRunning.load()) {
            WriteLog(3, "network already in running\n");
            return VEXONET_OK;
        }
        // The NAT type is requested before the services start, and its value is used here only for
        // the log.
        WriteLog(3, "g_NATtype:%d!\n", DetectNatType());
        int result = startNetwork();
        if (result == VEXONET_OK) WriteLog(3, "Run network ok\n");
        return result;
    }
    WriteLog(3, "set network status to stop\n");
    if (!g_bNetworkRunning.load()) {
        WriteLog(3, "network already stopped\n");
        return VEXONET_OK;
    }
    stopNetwork();
    WriteLog(3, "network stop ok\n");
    return VEXONET_OK;
}

int CVexoNet::SetStatusCallback(EngineStatusCallback callback) {
    SetEngineStatusCallback(callback);
    return VEXONET_OK;
}

int CVexoNet::SetUploadStatus(int upload) {
    g_uploadStatus.store(upload);
    WriteLog(3, "player set upload status %d\n", upload);
    return VEXONET_OK;
}

int CVexoNet::SetNplusFile(const char* path) {
    if (!path) {
        WriteLog(3, "SetNplusFile NULL\n");
        return VEXONET_FAILED;
    }
    WriteLog(3, "player set n+ file %s\n", path);
    // The local media server keeps the newest paths; the answer is -1 whether or not it took this one.
    if (IHttpServerMgr* server = CHttpServerMgrInterface::Instance()) server->SetNplusFile(path);
    return VEXONET_FAILED;
}

// Passes on just one identifier, the first that is neither null nor empty in the order name,
// email, phone. With an empty name and both others given, only the email reaches the member
// service.
int CVexoNet::SetUserInfo(const char* userId, const char* name, const char* email, const char* phone) {
    auto given = [](const char* text) { return text && *text; };
    const char* first = given(name) ? name : given(email) ? email : given(phone) ? phone : nullptr;
    if (!first) return VEXONET_FAILED;
    IUsers* users = CUsersInterface::Instance();
    if (!users) return VEXONET_FAILED;
    // The comparisons are between pointers, not texts: the argument that was chosen keeps its
    // value and the others become null.
    users->SetUserInfo(userId, first == name ? name : nullptr, first == email ? email : nullptr,
                       first == phone ? phone : nullptr, 3);
    return VEXONET_OK;
}

int CVexoNet::GetUserInfo(USERINFO* info) {
    IUsers* users = CUsersInterface::Instance();
    // Without the member service nobody is logged in.
    if (!users) return VEXONET_FAILED;
    int state = users->GetLoginState();
    // Only states 0 and -11 go on to fetch the record; any other state is returned to the caller
    // as it is.
    if (state != 0 && state != -11) return state;
    // If the record cannot be delivered, state -11 is passed on, while state 0 becomes
    // VEXONET_FAILED so that it is not mistaken for success.
    if (!info || !users->GetUserInfo(info)) return state != 0 ? state : VEXONET_FAILED;
    // The precision limits the output to the size of the field, which therefore needs no
    // terminator.
    WriteLog(3, "vip status %d,email %.*s\n", info->loginState, static_cast<int>(sizeof info->email), info->email);
    return VEXONET_OK;
}

int CVexoNet::SetServicePassword(const uint8_t* password, uint32_t length) {
    IUsers* users = CUsersInterface::Instance();
    if (!users || !password) return VEXONET_FAILED;
    return users->SetServicePassword(password, length) == 0 ? VEXONET_OK : VEXONET_FAILED;
}

int CVexoNet::Logout() {
    WriteLog(3, "player set vip logout\n");
    // Without a member service there is nobody to log out, and the call still succeeds.
    if (IUsers* users = CUsersInterface::Instance()) users->Logout();
    return VEXONET_OK;
}

int CVexoNet::SetLogType(int kind) {
    g_logType.store(kind);
    return VEXONET_OK;
}

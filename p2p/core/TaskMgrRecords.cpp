// The task manager's queries: facade records, command-processor records and link records.

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "p2p/core/BinaryWriter.h"
#include "p2p/core/Mem.h"
#include "p2p/core/NetServices.h"
#include "p2p/core/Seed.h"
#include "p2p/core/TaskMgr.h"
#include "p2p/core/VexoFile.h"
#include "p2p/core/VexoNetRecords.h"
#include "p2p/core/Hash2ID.h"
#include "p2p/core/LinkHash.h"

namespace {

constexpr size_t kLinkPathLimit = 259;

void be32(BinaryWriter& w, uint32_t v) { w.WriteUInt(htonl(v)); }
void be16(BinaryWriter& w, uint16_t v) { w.WriteUShort(htons(v)); }
void be64(BinaryWriter& w, uint64_t v) {
    be32(w, static_cast<uint32_t>(v >> 32));
    be32(w, static_cast<uint32_t>(v));
}
void putBE32(uint8_t* p, uint32_t v) {
    uint32_t n = htonl(v);
    memcpy(p, &n, 4);
}

bool listedInFacade(CTask& task) {
    return task.GetType() == TASK_TYPE_TORRENT || (task.GetType() == TASK_TYPE_LINK && !task.IsBackground());
}

bool isLinkKind(CTask& task) {
    return task.GetType() == TASK_TYPE_LINK || task.GetType() == TASK_TYPE_SHARE_OWN;
}

uint64_t presentBytes(CTask& task) { return task.IsReady() ? task.GetReportedPresent() : 0; }

std::string lowered(std::string text, size_t limit) {
    if (text.size() > limit) text.resize(limit);
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

uint32_t creationDate(CTask& task) { return task.IsReady() ? task.GetSeed()->GetCreationDate() : 0; }

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

void fillTaskInfo(CTask& task, TASKINFO* info) {
    memset(info, 0, sizeof *info);
    std::string hex = HashToHex(task.GetHash().bytes);
    memcpy(info->hash, hex.data(), 40);
    uint64_t length = task.GetFileLength(), present = presentBytes(task);
    // Bytes that came through acceleration are told apart from those of peers and servers.
    CMem* state = task.IsReady() ? task.GetState() : nullptr;
    const uint64_t accelerated = state ? std::min(state->GetAgentBytes(), present) : 0;
    present -= accelerated;
    const auto acceleratedKiB = static_cast<uint32_t>(accelerated / 1024);
    IHttpAgent* agent = CHttpAgentInterface::Instance();
    const uint32_t accelerationSpeed = agent ? agent->GetTaskSpeed(task.GetHash().bytes) : 0;
    info->lengthHigh = static_cast<uint32_t>(length >> 32);
    info->lengthLow = static_cast<uint32_t>(length);
    info->presentHigh = static_cast<uint32_t>(present >> 32);
    info->presentLow = static_cast<uint32_t>(present);
    info->uploadedBytes = static_cast<uint32_t>(task.GetUploadedBytes());
    info->downloadedBytes = static_cast<uint32_t>(task.GetDownloadedBytes());
    info->uploadSpeed = task.GetUploadSpeed();
    info->downloadSpeed = task.GetDownloadSpeed();
    info->uploadLimit = task.GetUploadLimitByte();
    info->status = task.GetStatus();
    info->peerCount = static_cast<uint8_t>(task.GetPeerGroup()->GetPeerCount());
    info->type = task.GetType();
    info->makeTime = task.GetMakeTime();
    info->fileCount = static_cast<uint16_t>(task.DataFileCount());
    info->flags = task.GetFlags();
    memcpy(info->reserved + 4, &acceleratedKiB, 4);
    memcpy(info->reserved + 8, &accelerationSpeed, 4);
    info->reserved2[1] = static_cast<uint8_t>(task.CanAccelerate());
    std::string path = CTaskMgr::TaskListPath(task);
    memcpy(info->path, path.data(), std::min<size_t>(path.size(), 517));
}

void writeRecordHead(CTask& task, BinaryWriter& w) {
    std::string hex = HashToHex(task.GetHash().bytes);
    w.Write(hex.data(), 40);
    be32(w, static_cast<uint32_t>(CHash2ID::Instance()->Get(task.GetHash())));
    be32(w, 0);
    be32(w, 0);
    be64(w, task.GetFileLength());
    be64(w, presentBytes(task));
    be32(w, static_cast<uint32_t>(task.GetUploadedBytes()));
    be32(w, static_cast<uint32_t>(task.GetDownloadedBytes()));
    be32(w, task.GetUploadSpeed());
    be32(w, task.GetDownloadSpeed());
}

std::string adUrl(CTask& task) { return task.IsReady() ? task.GetSeed()->GetAdUrl() : std::string(); }

}  // namespace

void CTaskMgr::WriteTaskRecord(CTask& task, BinaryWriter& w) {
    writeRecordHead(task, w);
    be32(w, 0);
    be32(w, 0);
    be32(w, 0);
    w.WriteUChar(task.GetUploadLimitByte());
    w.WriteUChar(task.GetPeersLimit());
    w.WriteUChar(task.GetSeedsLimit());
    w.WriteUChar(task.GetStatus());
    w.WriteUChar(static_cast<uint8_t>(task.GetPeerGroup()->GetPeerCount()));
    w.WriteUChar(task.GetType());
    w.WriteUChar(static_cast<uint8_t>(task.GetShared()));
    be16(w, static_cast<uint16_t>(task.DataFileCount()));
    w.WriteUChar(task.GetFlags());
    w.WriteUChar(0);
    w.WriteUChar(0);
    be32(w, task.GetMakeTime());
    w.WriteString(CTaskMgr::TaskListPath(task) + "|" + adUrl(task));
}

void CTaskMgr::WriteTaskPathRecord(CTask& task, BinaryWriter& w) {
    writeRecordHead(task, w);
    w.WriteUChar(task.GetUploadLimitByte());
    w.WriteUChar(task.GetPeersLimit());
    w.WriteUChar(task.GetSeedsLimit());
    w.WriteUChar(task.GetStatus());
    w.WriteUChar(static_cast<uint8_t>(task.GetPeerGroup()->GetPeerCount()));
    w.WriteUChar(task.GetType());
    w.WriteUChar(static_cast<uint8_t>(task.GetShared()));
    be16(w, static_cast<uint16_t>(task.DataFileCount()));
    w.WriteUChar(0);
    w.WriteUChar(0);
    w.WriteString(task.GetDataFileName() + "|" + adUrl(task));
}

namespace {

uint32_t linkLength(CTask& task) {
    if (!task.IsReady()) return static_cast<uint32_t>(task.GetFileLength());
    const auto& files = task.GetSeed()->GetFiles();
    return static_cast<uint32_t>(files.empty() ? task.GetSeed()->GetLength() : files[0].length);
}

// Calls `call` on the task of a hash with a reference held, or answers `missing`.
template <class Call>
int onTask(CTaskMgr* manager, const uint8_t hash[20], int missing, Call call) {
    AutoPtr<CTask> task = manager->GetTask(hash);
    return task ? call(*task) : missing;
}

}  // namespace

std::string CTaskMgr::TaskListPath(CTask& task) {
    if (task.GetType() == TASK_TYPE_TORRENT && task.IsReady()) {
        CSeed* seed = task.GetSeed();
        if (task.DataFileCount() == 1) return task.GetDataFolder() + seed->GetFilePath(0);
        return task.GetDataFolder() + seed->GetTorrentName();
    }
    return task.GetDataPath();
}

void CTaskMgr::ScrambleLinkHash(const uint8_t hash[20], char out[40]) {
    uint8_t bytes[20];
    memcpy(bytes, hash, 20);
    ::ScrambleLinkHash(bytes);
    std::string hex = HashToHex(bytes);
    memcpy(out, hex.data(), 40);
}

int CTaskMgr::QueryTaskInfoList(uint8_t* buffer, uint32_t* size, uint32_t* count) {
    if (!size || !count) return -1;
    CEngineAutoLock table(&m_tableLock);
    std::vector<CTask*> listed;
    for (auto& entry : m_tasks) {
        if (listedInFacade(*entry.second)) listed.push_back(entry.second);
    }
    *count = static_cast<uint32_t>(listed.size());
    uint64_t needed = static_cast<uint64_t>(listed.size()) * sizeof(TASKINFO);
    if (*size < needed || (!buffer && needed > 0)) {
        *size = static_cast<uint32_t>(needed);
        return -1;
    }
    for (size_t i = 0; i < listed.size(); ++i) {
        TASKINFO info;
        fillTaskInfo(*listed[i], &info);
        memcpy(buffer + i * sizeof(TASKINFO), &info, sizeof info);
    }
    return 0;
}

int CTaskMgr::FillTaskInfo(const uint8_t hash[20], TASKINFO* info) {
    if (!info) return -1;
    return onTask(this, hash, -1, [&](CTask& task) {
        fillTaskInfo(task, info);
        return 0;
    });
}

int CTaskMgr::WriteTaskList(BinaryWriter& writer) {
    CEngineAutoLock table(&m_tableLock);
    uint32_t count = 0;
    for (auto& entry : m_tasks) count += listedInFacade(*entry.second) ? 1 : 0;
    be32(writer, count);
    for (auto& entry : m_tasks) {
        if (listedInFacade(*entry.second)) WriteTaskRecord(*entry.second, writer);
    }
    return 0;
}

int CTaskMgr::WriteTask(const uint8_t hash[20], BinaryWriter& writer) {
    return onTask(this, hash, -1, [&](CTask& task) {
        WriteTaskRecord(task, writer);
        return 0;
    });
}

int CTaskMgr::WriteTaskByPath(const std::string& path, BinaryWriter& writer) {
    CEngineAutoLock folders(&m_folderLock);
    for (auto& entry : m_folders) {
        if (path.find(entry.first) == std::string::npos) continue;
        for (CTask* task : entry.second) {
            if (task->GetDataPath() == path) WriteTaskPathRecord(*task, writer);
        }
    }
    return 0;
}

int CTaskMgr::WritePeerList(const uint8_t hash[20], BinaryWriter& writer) {
    return onTask(this, hash, -1, [&](CTask& task) {
        CPeerGroup* group = task.GetPeerGroup();
        uint32_t count = group->GetPeerCount();
        for (uint32_t i = 0; i < count; ++i) {
            AutoPtr<CPeer> peer;
            if (!group->GetPeerByIndex(i, peer)) continue;
            uint8_t id[20];
            peer->GetPeerId(id);
            writer.Write(id, 20);
            be64(writer, peer->SentTotal());
            be64(writer, peer->ReceivedTotal());
            be32(writer, peer->GetUploadSpeed());
            be32(writer, peer->GetDownloadSpeed());
            be32(writer, peer->Address());
            writer.WriteUShort(peer->Key().port);
            writer.WriteUChar(peer->UdpFlag());
            writer.WriteUChar(0);
        }
        return 0;
    });
}

int CTaskMgr::WriteFileList(const uint8_t hash[20], BinaryWriter& writer) {
    return onTask(this, hash, -1, [&](CTask& task) {
        // At most 255 entries, and the count says how many follow.
        size_t count = std::min<size_t>(task.DataFileCount(), 255);
        be32(writer, static_cast<uint32_t>(count));
        for (size_t i = 0; i < count; ++i) {
            CVexoFile* file = task.DataFile(i);
            be64(writer, file->GetSize());
            be64(writer, file->GetWrittenBytes());
            be64(writer, file->GetPresentBytes());
            be16(writer, static_cast<uint16_t>(i));
            writer.WriteUChar(0);
            writer.WriteString(file->GetPath());
        }
        return 0;
    });
}

int CTaskMgr::WriteBitInfo(const uint8_t hash[20], int /*unused*/, BinaryWriter& writer) {
    return onTask(this, hash, -1, [&](CTask& task) {
        CMem* state = task.IsReady() ? task.GetState() : nullptr;
        uint32_t bytes = state ? state->GetBitFieldBytes() : 0;
        if (bytes == 0) {
            for (int i = 0; i < 6; ++i) be32(writer, 0);
            return 0;
        }
        be32(writer, task.GetPieceLength());
        be32(writer, task.GetPieceCount());
        be64(writer, task.GetReportedPresent());
        be32(writer, task.GetDownloadSpeed());
        for (int i = 0; i < 3; ++i) writer.WriteUChar(0);
        std::vector<uint8_t> bits(bytes);
        state->CopyBitField(bits.data(), bytes);
        writer.Write(bits.data(), bits.size());
        return 0;
    });
}

int CTaskMgr::WriteFirstPiece(const uint8_t hash[20], BinaryWriter& writer) {
    return onTask(this, hash, -1, [&](CTask& task) {
        if (!task.HasPiece(0)) {
            be32(writer, 0);
            return 0;
        }
        uint32_t length = task.PieceLengthOf(0);
        std::vector<uint8_t> data(length);
        int32_t got = task.ReadData(data.data(), length, 0, 0, 0);
        if (got != static_cast<int32_t>(length)) {
            be32(writer, 0);
            return 0;
        }
        be32(writer, length);
        writer.Write(data.data(), length);
        return 0;
    });
}

void CTaskMgr::WriteReferUrl(const uint8_t hash[20], BinaryWriter& writer) {
    std::string url = GetReferUrl(hash);
    if (!url.empty()) writer.WriteString(url);
}

void CTaskMgr::WriteAgentShares(BinaryWriter& writer) {
    IHttpServerMgr* server = CHttpServerMgrInterface::Instance();
    IHttpAgent* agent = CHttpAgentInterface::Instance();
    be32(writer, server ? server->GetSendSpeed() : 0);
    {
        CEngineAutoLock shares(&m_shareLock);
        CEngineAutoLock table(&m_tableLock);
        for (const HashKey& key : m_agentShares) {
            auto it = m_tasks.find(key);
            if (it == m_tasks.end()) continue;
            CTask& task = *it->second;
            if (!task.IsReady() || !task.GetSeed()->SeedFileExists() || task.IsReportedComplete()) continue;
            const uint8_t* hash = task.GetHash().bytes;
            std::string hex = HashToHex(hash);
            writer.Write(hex.data(), 40);
            char id[20] = {0};
            std::string idText = task.GetAgentShareIdText();
            memcpy(id, idText.data(), std::min<size_t>(idText.size(), 20));
            writer.Write(id, 20);
            uint32_t agentBytes = task.GetAgentShareBytes();
            be32(writer, agent ? agent->GetTaskSpeed(hash) : 0);
            be32(writer, task.GetDownloadSpeed());
            be32(writer, agentBytes + static_cast<uint32_t>(agent ? agent->GetTaskFetched(hash) : 0));
            uint64_t present = presentBytes(task);
            auto low = static_cast<uint32_t>(present);
            be32(writer, (low < agentBytes && (present >> 32) == 0) ? 0 : low - agentBytes);
            be32(writer, static_cast<uint32_t>(task.GetFileLength()));
            be32(writer, creationDate(task));
            writer.WriteString(task.GetSeed()->GetFilePath(0));
        }
    }
    if (!agent) return;
    for (const AgentTaskInfo& job : agent->GetTaskList()) {
        uint8_t zeros[40] = {0};
        writer.Write(zeros, 40);
        writer.Write(job.hash, 20);
        for (uint32_t value : job.values) {
            be32(writer, value);
            be32(writer, 0);
        }
        writer.WriteString(job.text);
    }
}

std::vector<CTask*> CTaskMgr::linkTasksLocked(const std::function<bool(const std::string&, CTask&)>& keep) {
    std::vector<CTask*> out;
    for (auto& entry : m_folders) {
        for (CTask* task : entry.second) {
            if (isLinkKind(*task) && keep(entry.first, *task)) out.push_back(task);
        }
    }
    return out;
}

void CTaskMgr::writeLinkRecords(const std::vector<CTask*>& tasks, uint8_t** cursor, const uint8_t* end) {
    if (!cursor || !*cursor) return;
    for (CTask* task : tasks) {
        std::string path = task->GetDataPath();
        size_t step = 52 + path.size();
        size_t kept = std::min(path.size(), kLinkPathLimit);
        uint8_t* record = *cursor;
        // The record's bytes and the next record's start must both lie inside the buffer.
        if (end && (record + std::max(step, 51 + kept + 1) > end)) break;
        putBE32(record, linkLength(*task));
        putBE32(record + 4, creationDate(*task));
        ScrambleLinkHash(task->GetHash().bytes, reinterpret_cast<char*>(record + 8));
        record[48] = 0;
        memcpy(record + 51, path.data(), kept);
        record[51 + kept] = 0;
        *cursor = record + step;
    }
}

void CTaskMgr::GetShareLinkList(uint8_t** cursor, const uint8_t* end) {
    CEngineAutoLock folders(&m_folderLock);
    writeLinkRecords(linkTasksLocked([](const std::string&, CTask&) { return true; }), cursor, end);
}

void CTaskMgr::WriteShareLinkList(BinaryWriter& writer) {
    CEngineAutoLock folders(&m_folderLock);
    for (CTask* task : linkTasksLocked([](const std::string&, CTask&) { return true; })) {
        uint8_t head[51] = {0};
        putBE32(head, linkLength(*task));
        putBE32(head + 4, creationDate(*task));
        ScrambleLinkHash(task->GetHash().bytes, reinterpret_cast<char*>(head + 8));
        writer.Write(head, sizeof head);
        writer.WriteString(task->GetDataPath());
    }
}

namespace {

bool inRange(CTask& task, const ShareLinkQuery& q) {
    uint32_t date = creationDate(task);
    return date >= q.dateFrom && date <= q.dateTo;
}

bool pathHas(CTask& task, const std::string& text, bool caseless) {
    if (!caseless) return task.GetDataPath().find(text) != std::string::npos;
    return lowered(task.GetDataPath(), 519).find(lowered(text, 259)) != std::string::npos;
}

// The search selection by flags; the text test under a date range is case-sensitive, alone it is caseless.
bool searchKeeps(const std::string& folder, CTask& task, const ShareLinkQuery& q) {
    if (q.flags & 1) return startsWith(folder, q.text) && (!(q.flags & 2) || inRange(task, q));
    if (q.flags & 2) return inRange(task, q) && (!(q.flags & 4) || pathHas(task, q.text, false));
    if (q.flags & 4) return pathHas(task, q.text, true);
    return false;
}

}  // namespace

void CTaskMgr::SearchShareLinks(const ShareLinkQuery& query, uint8_t** cursor, const uint8_t* end) {
    CEngineAutoLock folders(&m_folderLock);
    auto keep = [&](const std::string& folder, CTask& task) { return searchKeeps(folder, task, query); };
    writeLinkRecords(linkTasksLocked(keep), cursor, end);
}

void CTaskMgr::QueryShareLinks(const ShareLinkQuery& query, uint8_t** cursor, const uint8_t* end) {
    CEngineAutoLock folders(&m_folderLock);
    auto base = [&](const std::string& folder) { return query.text.empty() || startsWith(folder, query.text); };
    auto keep = [&](const std::string& folder, CTask& task) {
        switch (query.flags) {
            case 0:
                return base(folder);
            case 1:
                return startsWith(folder, query.text);
            case 2:
                return base(folder) && inRange(task, query);
            case 4:
                return base(folder) && pathHas(task, query.text, true);
            default:
                return false;
        }
    };
    writeLinkRecords(linkTasksLocked(keep), cursor, end);
}

void CTaskMgr::WriteShareLinkSearch(uint32_t dateFrom, uint32_t dateTo, uint8_t flags, const std::string& text,
                                    BinaryWriter& writer) {
    ShareLinkQuery query{flags, dateFrom, dateTo, text};
    CEngineAutoLock folders(&m_folderLock);
    auto keep = [&](const std::string& folder, CTask& task) { return searchKeeps(folder, task, query); };
    for (CTask* task : linkTasksLocked(keep)) {
        uint8_t head[55] = {0};
        uint64_t total = task->GetFileLength();
        putBE32(head, static_cast<uint32_t>(total >> 32));
        putBE32(head + 4, static_cast<uint32_t>(total));
        putBE32(head + 8, creationDate(*task));
        ScrambleLinkHash(task->GetHash().bytes, reinterpret_cast<char*>(head + 12));
        writer.Write(head, sizeof head);
        writer.WriteString(task->GetDataPath());
    }
}

int CTaskMgr::GetTorrentData(const uint8_t hash[20], uint8_t* buffer, uint32_t* length) {
    if (!length) return 0;
    return onTask(this, hash, 0, [&](CTask& task) {
        CSeed* seed = task.IsReady() ? task.GetSeed() : nullptr;
        uint32_t size = seed ? seed->GetBufferLength() : 0;
        if (!buffer) {
            *length = size;
            return 1;
        }
        if (size == 0 || *length < size) return 0;
        memcpy(buffer, seed->GetBuffer(), size);
        *length = size;
        return 1;
    });
}

int CTaskMgr::GetBitField(const uint8_t hash[20], uint8_t* buffer, uint32_t* length) {
    if (!length) return 0;
    return onTask(this, hash, 0, [&](CTask& task) {
        CMem* state = task.IsReady() ? task.GetState() : nullptr;
        uint32_t size = state ? state->GetBitFieldBytes() : 0;
        if (!buffer) {
            *length = size;
            return 1;
        }
        *length = state ? state->CopyBitField(buffer, std::min(*length, size)) : 0;
        return 1;
    });
}

int CTaskMgr::GetTaskTrackers(std::vector<Hash_Addr>& out) {
    CEngineAutoLock table(&m_tableLock);
    for (auto& entry : m_tasks) {
        CTask& task = *entry.second;
        out.push_back(Hash_Addr{task.GetHash(), task.IsReady() ? task.GetSeed()->GetAnnounce() : std::string()});
    }
    return 1;
}

int CTaskMgr::GetTrackers(const uint8_t hash[20], std::string* announce, std::vector<std::string>* list) {
    return onTask(this, hash, 0, [&](CTask& task) {
        CSeed* seed = task.GetSeed();
        if (!seed || !seed->IsLoaded()) return 0;
        if (announce) *announce = seed->GetAnnounce();
        if (list) *list = seed->GetAnnounceList();
        return static_cast<int>(seed->GetAnnounceList().size());
    });
}

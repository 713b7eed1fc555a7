/*
 * Answers numbered binary commands from a client of the engine. Init files one handler per command
 * number, and Dispatch looks the number up, wraps the request in a reader, runs the handler and
 * hands back what it wrote. Handlers read their fields strictly in request order and pass the work
 * to the task manager, the share manager or CServerProduct. Tasks are named by a 40-character hex
 * hash or by an id from CHash2ID. Byte order is set field by field: the BE32 helpers use network
 * order, while the plain reader and writer calls do no conversion here.
 */
#include "p2p/core/ProcessCmd.h"

#include <arpa/inet.h>

#include <cstring>
#include <mutex>
#include <string>

#include "p2p/core/BinaryReader.h"
#include "p2p/core/BinaryWriter.h"
#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineLog.h"
#include "p2p/core/EngineOperations.h"
#include "p2p/core/Hash2ID.h"
#include "p2p/core/ServerProduct.h"
#include "p2p/core/ShareTaskMgr.h"
#include "p2p/core/TaskMgr.h"
#include "p2p/core/Utility.h"
#include "p2p/core/VexoNetRecords.h"

namespace {

// Guards creation and deletion of the instance, not the handler table or the handlers' work.
std::mutex g_instanceLock;
CProcessCmd* g_instance = nullptr;

CTaskMgr* manager() { return CTaskMgr::Instance(); }

// Request fields; a reader in its error state leaves each at zero or empty.
void skip(BinaryReader& r, size_t count) {
    // The bytes land in this buffer, so count must not exceed 8; the handlers pass 3.
    uint8_t ignored[8];
    r.Read(ignored, count);
}

_HASH readHash(BinaryReader& r) {
    // The hash is exactly 40 characters with no terminator in the request; the extra zero byte
    // ends the text for HexToHash.
    char text[41] = {0};
    r.Read(text, 40);
    _HASH hash{};
    HexToHash(text, hash.bytes);
    return hash;
}

// A hash sent as a zero-terminated text.
_HASH readHashText(BinaryReader& r) {
    std::string text;
    r.ReadString(text);
    // Forces the text to the 40 characters HexToHash is given elsewhere: a shorter one is filled
    // up with '0' at its end, a longer one is cut.
    text.resize(40, '0');
    _HASH hash{};
    HexToHash(text.c_str(), hash.bytes);
    return hash;
}

std::string readText(BinaryReader& r) {
    std::string text;
    r.ReadString(text);
    return text;
}

int32_t readBE32(BinaryReader& r) {
    uint32_t value = 0;
    r.ReadUInt(value);
    return static_cast<int32_t>(ntohl(value));
}

void writeBE32(BinaryWriter& w, int32_t value) { w.WriteUInt(htonl(static_cast<uint32_t>(value))); }

std::string upperFirst(std::string text) {
    // Only a lower-case ASCII letter in first place changes: "media/a" becomes "Media/a", while
    // "/media" stays as it is.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// The hash of an id from the command processor's list, when listed.
bool hashOfId(int32_t id, _HASH* out) {
    CHash2ID* ids = CHash2ID::Instance();
    // Ids count up from kFirstId, so that id is position 0. The subtraction is done in 64 bits
    // because an id from a request can be any 32-bit value, and a very negative one would overflow
    // in 32.
    int64_t position = static_cast<int64_t>(id) - CHash2ID::kFirstId;
    if (position < 0 || static_cast<uint64_t>(position) >= ids->GetCount()) return false;
    return ids->GetHashAt(static_cast<size_t>(position), out);
}

void setMediaFolder(const std::string& text) {
    std::string folder = upperFirst(text);
    // An empty text leaves the current media folder in place. Otherwise the path is stored with
    // one closing slash, so "downloads" becomes "Downloads/".
    if (folder.empty()) return;
    if (folder.back() != '/') folder += '/';
    EngineFolders::SetMediaPath(folder);
}

}  // namespace

CProcessCmd* CProcessCmd::Instance() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    if (!g_instance) g_instance = new CProcessCmd;
    return g_instance;
}

void CProcessCmd::FreeInstance() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    // Pointers handed out by Instance are invalid from here on; a later Instance call makes a new
    // object.
    delete g_instance;
    g_instance = nullptr;
}

bool CProcessCmd::Dispatch(uint32_t id, const void* request, size_t length, std::vector<uint8_t>* answer) {
    auto it = m_handlers.find(id);
    // For an unknown number the caller's answer is left untouched.
    if (it == m_handlers.end()) return false;
    // A null request is read as an empty one whatever length says, so the handler sees zero and
    // empty fields.
    BinaryReader reader(request, request ? length : 0);
    BinaryWriter writer;
    it->second(reader, writer);
    if (answer) {
        // The writer's buffer starts with its own header, which is not part of the answer. True
        // below means only that a handler ran: a handler that refuses says so in its bytes, or by
        // leaving the answer empty.
        answer->assign(writer.GetBuffer() + BinaryWriter::kHeaderBytes, writer.GetBuffer() + writer.GetLength());
    }
    return true;
}

void CProcessCmd::Init() {
    m_handlers.clear();
    auto& h = m_handlers;
    h[1026] = [](BinaryReader& r, BinaryWriter&) {
        skip(r, 3);
        std::string text = readText(r);
        if (text.empty()) {
            WriteLog(1, "~~~~Invalid Directory from VexoPlayer!~~~\n");
            return;
        }
        // Only the part before the first '|' is the path: "/a/b|c" adds "/a/b". Without a '|' find
        // gives npos and the whole text is used.
        CShareTaskMgr::Instance()->AddSharePath(text.substr(0, text.find('|')));
    };
    h[1027] = [](BinaryReader& r, BinaryWriter&) {
        skip(r, 3);
        std::string text = readText(r);
        CShareTaskMgr::Instance()->RemoveSharePaths(text);
        // Dropping the share path is followed by removing the tasks under the same text.
        manager()->RemoveFolderTasks(text);
    };
    h[1031] = [](BinaryReader& r, BinaryWriter& w) {
        _HASH hash = readHash(r);
        std::string path = readText(r);
        CServerProduct::CreateTask(hash.bytes, path, 0, 0, nullptr, CServerProduct::kPlay);
        w.WriteInt(0);
        // The client gets the hash's id here and can use it in place of the hash, as in command
        // 1051.
        writeBE32(w, CHash2ID::Instance()->Get(hash));
    };
    h[1032] = [](BinaryReader& r, BinaryWriter& w) {
        int16_t ignored = 0;
        r.ReadShort(ignored);
        std::string seed = readText(r);
        std::string target = readText(r);
        uint8_t hash[20] = {0};
        int result = CServerProduct::CreateBtTask(seed, target, hash);
        writeBE32(w, result);
        // Filled without a terminator, since exactly 40 characters are sent. On failure they go
        // out as zero bytes, which keeps the answer at 44 bytes either way.
        char hex[40] = {0};
        if (result == 0) {
            memcpy(hex, HashToHex(hash).data(), 40);
            CHash2ID::Instance()->Push(hash);
        }
        w.Write(hex, 40);
    };
    h[1033] = [](BinaryReader& r, BinaryWriter&) {
        _HASH hash = readHash(r);
        uint8_t operation = 0, flag = 0;
        r.ReadUChar(operation);
        r.ReadUChar(flag);
        CServerProduct::SetTaskStatus(hash.bytes, operation, flag, 0);
    };
    h[1035] = [](BinaryReader& r, BinaryWriter& w) {
        _HASH hash = readHash(r);
        manager()->WritePeerList(hash.bytes, w);
    };
    h[1037] = [](BinaryReader&, BinaryWriter& w) {
        GLOBALINFO info;
        FillGlobalInfo(&info);
        // The answer has a fixed layout of 76 bytes: the id (20), six counters in network order
        // (24), two 16-bit values as GLOBALINFO holds them (4), four single bytes (4), then 24
        // zero bytes. Moving or resizing a field shifts all that follow it.
        w.Write(info.peerId, 20);
        writeBE32(w, static_cast<int32_t>(info.uploadedMiB));
        writeBE32(w, static_cast<int32_t>(info.downloadedMiB));
        writeBE32(w, static_cast<int32_t>(info.uploadSpeed));
        writeBE32(w, static_cast<int32_t>(info.downloadSpeed));
        writeBE32(w, static_cast<int32_t>(info.taskCount));
        writeBE32(w, static_cast<int32_t>(info.sharedTaskCount));
        w.WriteUShort(info.httpPort);
        w.WriteUShort(info.httpLimited);
        w.WriteUChar(info.uploadLimit);
        w.WriteUChar(info.peersLimit);
        w.WriteUChar(info.seedsLimit);
        w.WriteUChar(info.status);
        uint8_t zeros[20] = {0};
        w.Write(zeros, 20);
        w.WriteInt(0);
    };
    h[1038] = [](BinaryReader&, BinaryWriter& w) { manager()->WriteTaskList(w); };
    // Copies the handler filed just above, so 1038 must be set first; otherwise an empty handler
    // would be filed under both numbers.
    h[1054] = h[1038];
    h[1039] = [](BinaryReader& r, BinaryWriter& w) {
        _HASH hash = readHash(r);
        manager()->WriteFileList(hash.bytes, w);
    };
    h[1040] = [](BinaryReader& r, BinaryWriter& w) {
        _HASH hash = readHash(r);
        uint8_t index = 0;
        r.ReadUChar(index);
        // The index is one byte followed by three ignored ones, four bytes in all.
        skip(r, 3);
        w.WriteInt(manager()->SetPlayFileIndex(hash.bytes, index));
    };
    h[1041] = [](BinaryReader& r, BinaryWriter& w) {
        skip(r, 3);
        // The first letter is raised as setMediaFolder does for the media folder, so a path typed
        // in lower case can still match.
        manager()->WriteTaskByPath(upperFirst(readText(r)), w);
    };
    h[1045] = [](BinaryReader& r, BinaryWriter&) {
        skip(r, 3);
        setMediaFolder(readText(r));
    };
    h[1047] = [](BinaryReader& r, BinaryWriter& w) {
        uint8_t down = 0, up = 0;
        r.ReadUChar(down);
        r.ReadUChar(up);
        SetPacingValuesAndMark(down, up);
        w.WriteInt(0);
    };
    h[1048] = [](BinaryReader& r, BinaryWriter& w) {
        _HASH hash = readHash(r);
        manager()->WriteTask(hash.bytes, w);
    };
    h[1049] = [](BinaryReader& r, BinaryWriter& w) {
        _HASH hash = readHash(r);
        int32_t unused = readBE32(r);
        // Despite its name, the value is handed on to WriteBitInfo.
        manager()->WriteBitInfo(hash.bytes, unused, w);
    };
    h[1050] = [](BinaryReader& r, BinaryWriter& w) {
        _HASH hash = readHash(r);
        manager()->WriteFirstPiece(hash.bytes, w);
    };
    h[1051] = [](BinaryReader& r, BinaryWriter& w) {
        int32_t id = readBE32(r);
        // Read only to step over the field.
        readBE32(r);
        _HASH hash{};
        // An id that is not listed leaves the answer empty, with no error code. A listed one gives
        // 0, the id and then the task.
        if (!hashOfId(id, &hash)) return;
        w.WriteInt(0);
        writeBE32(w, id);
        manager()->WriteTask(hash.bytes, w);
    };
    h[1053] = [](BinaryReader& r, BinaryWriter& w) {
        uint32_t id = 0;
        r.ReadUInt(id);
        _HASH hash{};
        if (hashOfId(static_cast<int32_t>(id), &hash)) manager()->HasTask(hash.bytes);
        w.WriteUInt(id);
        w.WriteInt(0);
    };
    h[1057] = [](BinaryReader& r, BinaryWriter& w) {
        std::string path = readText(r);
        bool found = !path.empty() && manager()->FindTaskByPath(path);
        // The code is 100 when a task has this path and 0 when not; the path is echoed only in the
        // first case. An empty path is answered as not found without a search.
        w.WriteUShort(htons(found ? 100 : 0));
        w.WriteUShort(0);
        w.WriteString(found ? path : std::string());
    };
    h[1058] = [](BinaryReader& r, BinaryWriter& w) {
        _HASH hash = readHash(r);
        int32_t length = readBE32(r);
        int64_t position = 0;
        r.ReadInt64(position);
        // A range past the end can never be read whole; it is refused before anything is allocated.
        uint64_t total = manager()->GetTotalLength(hash.bytes);
        // Subtracting instead of adding position and length avoids overflow. With a total of 1000
        // and position 900, a length of 100 passes and 101 is refused. The position must be tested
        // against the total first, or the subtraction would wrap.
        if (length <= 0 || position < 0 || static_cast<uint64_t>(position) >= total ||
            static_cast<uint64_t>(length) > total - static_cast<uint64_t>(position)) {
            writeBE32(w, -1);
            return;
        }
        std::vector<uint8_t> data(static_cast<size_t>(length));
        int32_t got = manager()->ReadData(hash.bytes, data.data(), static_cast<uint32_t>(length),
                                          static_cast<uint64_t>(position), 1);
        // A short read is answered with -1 alone, so the client gets either the whole range or no
        // data.
        if (got != length) {
            writeBE32(w, -1);
            return;
        }
        writeBE32(w, got);
        w.Write(data.data(), data.size());
    };
    h[1059] = [](BinaryReader& r, BinaryWriter& w) {
        _HASH hash = readHash(r);
        manager()->WriteReferUrl(hash.bytes, w);
    };
    h[1064] = [](BinaryReader& r, BinaryWriter& w) {
        // Here the hash comes last, after the 64-bit position and the flag, unlike in the other
        // hash commands.
        int64_t position = 0;
        r.ReadInt64(position);
        int32_t fromUser = readBE32(r);
        _HASH hash = readHash(r);
        writeBE32(w, MoveDownloadPosition(hash.bytes, static_cast<uint64_t>(position), fromUser));
    };
    h[1066] = [](BinaryReader& r, BinaryWriter& w) {
        _HASH hash = readHash(r);
        int32_t index = readBE32(r);
        w.WriteInt64(manager()->GetFileLength(hash.bytes, static_cast<uint32_t>(index)));
    };
    h[1281] = [](BinaryReader& r, BinaryWriter& w) {
        _HASH hash = readHashText(r);
        // Two fields are stepped over to reach the path.
        readBE32(r);
        readBE32(r);
        std::string path = readText(r);
        CServerProduct::CreateTask(hash.bytes, path, 0, 0, nullptr, CServerProduct::kPlay);
        // The id comes before the 0, the reverse of the answer to command 1031.
        writeBE32(w, CHash2ID::Instance()->Get(hash));
        w.WriteInt(0);
    };
    h[1282] = [](BinaryReader& r, BinaryWriter& w) {
        std::string text;
        r.ReadString(text);
        int32_t value = 0;
        r.ReadInt(value);
        // Only the copy is padded to a full hash; the client's own text is echoed unchanged below,
        // together with its value.
        std::string padded = text;
        padded.resize(40, '0');
        _HASH hash{};
        HexToHash(padded.c_str(), hash.bytes);
        CHash2ID::Instance()->Push(hash);
        CServerProduct::SetTaskStatus(hash.bytes, STOP, 0, 0);
        w.WriteInt(0);
        w.WriteString(text);
        w.WriteInt(value);
    };
    h[1283] = [](BinaryReader& r, BinaryWriter& w) {
        setMediaFolder(readText(r));
        w.WriteInt(0);
    };
    h[1284] = [](BinaryReader& r, BinaryWriter& w) {
        int32_t level = 0;
        r.ReadInt(level);
        // Level 4 sets 80 and 20, and level 9 sets 180 and 45. A level outside 0 to 9 changes
        // nothing yet is still answered with 0, and a request without the field counts as level 0.
        if (level >= 0 && level <= 9) SetPacingValues(20 * level, 5 * level);
        w.WriteInt(0);
    };
    h[1537] = [](BinaryReader&, BinaryWriter& w) { manager()->WriteAgentShares(w); };
}

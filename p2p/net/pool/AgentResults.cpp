// The HTTP agent's result records as the message pool's pacing thread takes them: web media fetched and
// the tasks the link server names for them, blocks for the HTTP pseudo peer, acceleration ranges (their
// start, their data and their end) and seeds fetched over HTTP.
// Every length and pointer field is read from the record only when the record holds it; the data a
// record points to is freed on every path.

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineLog.h"
#include "p2p/core/NetServices.h"
#include "p2p/core/ShareTaskMgr.h"
#include "p2p/core/TaskCfg.h"
#include "p2p/core/EngineState.h"
#include "p2p/core/TaskMgr.h"
#include "p2p/core/Utility.h"
#include "p2p/net/PeerId.h"
#include "p2p/net/pool/MsgHandle.h"
#include "p2p/net/pool/MsgHandlerHost.h"

namespace {

constexpr uint8_t kWebMedium = 163;
constexpr uint8_t kTaskHash = 164;
constexpr uint8_t kBlock = 165;
constexpr uint8_t kRangeResult = 166;
constexpr uint8_t kRangeBegins = 168;
constexpr uint8_t kSeed = 169;
constexpr uint8_t kTooSlow = 2;
constexpr uint8_t kFailed = 3;
constexpr int kAgentWorking = 2;
constexpr int kAgentDone = 3;

// Copies the bytes because the fields are packed without alignment, such as a 4-byte address at
// offset 5. There is no bounds check here: the caller must have compared the record's length
// first.
template <class T>
T Read(const uint8_t* record, size_t offset) {
    T value;
    memcpy(&value, record + offset, sizeof value);
    return value;
}

// Builds the link key from three separate offsets, because the record types place the fields
// differently. The port is kept as stored, in network order, which is why the log lines pass it
// through ntohs.
_KEY KeyAt(const uint8_t* record, size_t address, size_t port, size_t link) {
    _KEY key;
    key.ip = Read<uint32_t>(record, address);
    key.port = Read<uint16_t>(record, port);
    key.id = static_cast<int32_t>(Read<uint32_t>(record, link));
    return key;
}

CTaskMgr* Tasks() { return CTaskMgrInterFace::Instance(); }

// A zero-terminated text field of at most `width` bytes that lies within the record.
std::string TextAt(const uint8_t* record, uint32_t length, size_t offset, size_t width) {
    // An offset at or past the end gives an empty string, which also keeps the subtraction below
    // from wrapping. A text that fills its field without a zero byte ends at the field's width or
    // the record's end, whichever comes first.
    if (offset >= length) return {};
    const size_t room = std::min<size_t>(width, length - offset);
    const char* text = reinterpret_cast<const char*>(record + offset);
    return std::string(text, strnlen(text, room));
}

// The last part of a URL's path without its query, made safe as a file name: "" when nothing usable is
// left (a URL ending in "/", or a name of dots only), so no copy can land outside its folder.
std::string FileNameOfUrl(const std::string& url) {
    // The query is cut before the last slash is sought, since a slash inside the query would
    // otherwise win: "v/b.mp4?from=/x" gives "b.mp4", not "x".
    std::string path = url.substr(0, url.find_first_of("?#"));
    std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    ReplaceInvalidFileNameChars(name);
    if (name.find_first_not_of(". ") == std::string::npos) return {};
    return name;
}

}  // namespace

void CMsgHandle::ProcessAgentMsg(const uint8_t* record, uint32_t length) {
    // The type is the byte at offset 4, so five bytes are the least that can be sorted. Each
    // handler checks the longer length its own fields need.
    if (!record || length < 5) return;
    switch (record[4]) {
        case kWebMedium:
            agentWebMedium(record, length);
            return;
        case kTaskHash:
            agentTaskHash(record, length);
            return;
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
            return;
    }
}

// Ties the link to the task in the pool first, then adds the peer to the task. If the task refuses
// the peer, the pool entry is taken back, so the two do not disagree about the link.
void CMsgHandle::addHttpPeer(const _KEY& key, const uint8_t hash[20]) {
    CTaskMgr* tasks = Tasks();
    if (!m_pool->InsertKeyHash(key, hash)) return;
    if (tasks->AddPeer(hash, PeerKeyOf(key), key.ip, key.port, true, 0, PEER_LINK_TCP,
                       reinterpret_cast<const uint8_t*>(VEXO_HTTP_PEER_ID)) != 0) {
        m_pool->DelKey(key);
    }
}

void CMsgHandle::agentRangeBegins(const uint8_t* record, uint32_t length) {
    // Address at 5, port at 9, link at 11 and the task hash at 15 to 34 make 35 bytes.
    if (length < 35) return;
    _KEY key = KeyAt(record, 5, 9, 11);
    const uint8_t* hash = record + 15;
    CTaskMgr* tasks = Tasks();
    if (!tasks->HasTask(hash)) return;
    m_pool->HoldSpeedLimitForRange();
    tasks->SetAccServer(hash, key.ip, key.port);
    addHttpPeer(key, hash);
    tasks->SetAccMode(hash, kAgentWorking, 1);
}

// Ends what agentRangeBegins set up: writes the fetched data into the task, gives back the speed
// limit and removes the agent's pseudo peer. The data lies in separate memory that this method
// owns from the moment it has read the pointer, hence the single free at the end.
void CMsgHandle::agentRangeResult(const uint8_t* record, uint32_t length) {
    constexpr size_t kData = 36;
    constexpr size_t kStart = kData + sizeof(void*);
    // The start and received counts follow the pointer, so their offsets depend on its size: with
    // 8-byte pointers kStart is 44 and the record needs 60 bytes.
    if (length < kStart + 16) return;
    void* data = Read<void*>(record, kData);
    uint8_t status = record[5];
    _KEY key = KeyAt(record, 6, 10, 12);
    const uint8_t* hash = record + 16;
    uint64_t start = Read<uint64_t>(record, kStart);
    uint64_t received = Read<uint64_t>(record, kStart + 8);
    // Comes before the task is looked up, so the limit is given back even if the task was deleted
    // while the range was being fetched.
    m_pool->RestoreSpeedLimitAfterRange();
    CTaskMgr* tasks = Tasks();
    if (tasks->HasTask(hash)) {
        uint32_t piece = tasks->GetPieceSize(hash);
        // A range is usable only if it begins on a piece boundary, because whole pieces are
        // written from its first byte. The piece > 0 test must come before the remainder, which
        // would divide by zero for a task without a known piece size.
        if (data && received > 0 && piece > 0 && start % piece == 0) {
            // Whole pieces from the range's start; a shorter remainder only when it is the last piece.
            const auto* bytes = static_cast<const uint8_t*>(data);
            for (uint64_t done = 0; done < received;) {
                uint64_t position = start + done;
                uint32_t index = static_cast<uint32_t>(position / piece);
                uint64_t size = piece;
                if (index + 1 == tasks->GetPieceCount(hash)) size = tasks->GetTotalLength(hash) - position;
                // With pieces of 100, a task of 450 bytes and a range of 250 bytes from 300, the
                // loop writes 100 bytes at 300 and 50 at 400. It then stands at 450, where the
                // last piece has 0 bytes left, and stops. A remainder too short for its piece is
                // not written.
                if (size == 0 || received - done < size) break;
                int written = tasks->WriteAgentPiece(hash, bytes + done, static_cast<uint32_t>(size), position);
                if (written > 0) tasks->AddAgentBytes(hash, static_cast<uint32_t>(written));
                // A negative answer ends the writing, as done would otherwise move past data that
                // was not stored.
                if (written < 0) break;
                done += size;
            }
        }
        if (status == kTooSlow || status == kFailed) tasks->SetAccServer(hash, 0, 0);
        // A range too slow counts as a failed fetch; three in a row and the task is no longer accelerated.
        tasks->SetAccMode(hash, kAgentDone, status == kTooSlow ? 0 : 1);
        tasks->DelPeer(hash, PeerKeyOf(key));
    }
    // Outside the task check, so the pool's entry for the pseudo peer goes away even when the task
    // no longer exists.
    m_pool->DelKey(key);
    char from[16];
    IpToString(key.ip, from);
    WriteLog(3, "*********CMsgHandle::HdHttpAgentReqBlock,From %s:%u!!\n", from, static_cast<unsigned>(ntohs(key.port)));
    WriteLog(3, "*******free acc data memory %lld\n", static_cast<long long>(received));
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
    // The seed is stored only for a task at status 1 that has none yet, so a late copy does not
    // replace one that came from a peer. The memory is freed below whether or not it was used.
    if (task && seed && size > 0 && task->GetStatus() == 1 && !task->IsReady()) {
        WriteLog(3, "HdHttpAgentReqMeta received seed!!\n");
        tasks->SaveTorrentFile(hash, static_cast<const uint8_t*>(seed), size);
    }
    if (task) tasks->SetAccMode(hash, kAgentWorking, 1);
    free(seed);
}

// Stores one block and asks for the next, so a web source is read as a chain of requests begun by
// continueFromSource. Unlike a range, the block's bytes follow the 28-byte head inside the record
// itself, so there is nothing to free.
void CMsgHandle::agentBlock(const uint8_t* record, uint32_t length) {
    constexpr size_t kHead = 28;
    if (length < kHead) return;
    _KEY key = KeyAt(record, 6, 10, 12);
    uint64_t start = Read<uint64_t>(record, 16);
    uint32_t size = Read<uint32_t>(record, 24);
    // Written as a subtraction, which cannot wrap because length is at least kHead here.
    if (size > length - kHead) return;  // the block is not all there
    uint8_t hash[20];
    CTaskMgr* tasks = Tasks();
    if (!m_pool->GetHashByKey(key, hash)) return;
    uint32_t piece = tasks->GetPieceSize(hash);
    if (piece == 0) return;
    PeerKey peer = PeerKeyOf(key);
    // The source counts in file positions, the task in pieces: with pieces of 1000 bytes, start
    // 2500 becomes piece 2, offset 500.
    tasks->RecvPiece(hash, peer, record + kHead, size, 0, static_cast<uint32_t>(start / piece),
                     static_cast<uint32_t>(start % piece));
    char from[16];
    IpToString(key.ip, from);
    WriteLog(4, "++++++AgentReqPiece,begin:%d length:%d from %s:%u!!\n", static_cast<int>(start % piece),
             static_cast<int>(size), from, static_cast<unsigned>(ntohs(key.port)));
    AgentRequest next;
    IHttpAgent* agent = CHttpAgentInterface::Instance();
    std::string source;
    // The chain ends when the agent is gone, the task has no source URL, or no further request is
    // to be had for this peer.
    if (agent && tasks->GetAgentShareUrl(hash, &source) == 1 && tasks->GetAgentRequest(hash, peer, &next) == 1) {
        agent->RequestBlock(source, key.ip, key.port, static_cast<uint32_t>(key.id), next.start,
                            next.length);
    }
}

// Takes the agent's cached file in one of three ways: a whole medium is copied and queued for
// sharing, a partial one with a task is handed to continueFromSource, and a partial one without a
// task is deleted. If the task is already complete, nothing is done.
void CMsgHandle::agentWebMedium(const uint8_t* record, uint32_t length) {
    // The last field, an 8-byte count at 1331, ends at 1339. The text fields before it have fixed
    // widths: the URL fills 36 to 1059 and the cache path 1060 to 1322.
    constexpr size_t kSize = 1339;
    if (length < kSize) return;
    const uint32_t address = Read<uint32_t>(record, 6);
    const uint16_t port = Read<uint16_t>(record, 10);
    const uint8_t* agentHash = record + 16;
    const std::string url = TextAt(record, length, 36, 1024);
    const std::string cachePath = TextAt(record, length, 1060, 263);
    const uint64_t total = Read<uint64_t>(record, 1323);
    const uint64_t received = Read<uint64_t>(record, 1331);
    const bool whole = received == total;
    CTaskMgr* tasks = Tasks();
    IHttpAgent* agent = CHttpAgentInterface::Instance();
    uint8_t task[20];
    const bool hasTask = agent && agent->GetTaskHash(agentHash, task) == 1 && tasks->HasTask(task);
    if (hasTask) {
        if (tasks->IsTaskComplete(task) == 1) return;
        if (whole) {
            // A whole medium makes the running download needless, so the task's links are dropped
            // and the task stopped before the file is handed over.
            m_pool->DelOneTask(task);
            tasks->SetTaskStatus(task, STOP);
        }
    }
    if (whole) {
        std::string media;
        const std::string name = FileNameOfUrl(url);
        // The name comes from the URL and the copy overwrites an existing file, so an empty name
        // must end here; otherwise the target would be the folder itself.
        if (name.empty() || cachePath.empty() || GetFreeDiskSpace(&media, received) != 1) return;
        if (!media.empty() && media.back() != '/') media += '/';
        const std::string folder = media + "AccFile/";
        const std::string copy = folder + name;
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        // An error from creating the folder is not looked at separately, as the copy then fails
        // and reports its own reason.
        if (!std::filesystem::copy_file(cachePath, copy, std::filesystem::copy_options::overwrite_existing, error)) {
            WriteLog(2, "copy of %s failed: %s\n", cachePath.c_str(), error.message().c_str());
            return;
        }
        WriteLog(3, "\nCMsgHandle::HdHttpAgentShareFile,%s,,%s\n", url.c_str(), copy.c_str());
        // The job carries the agent's hash of the medium, not a task hash. The link server's
        // answer refers to the medium by that hash too, and agentTaskHash then learns the task's
        // hash.
        ShareAccTask job;
        job.first = copy;
        job.second = url;
        memcpy(job.hash, agentHash, 20);
        CShareTaskMgr::Instance()->AddShareAccTask(job);
        return;
    }
    if (!hasTask) {
        if (!cachePath.empty()) std::remove(cachePath.c_str());
        return;
    }
    continueFromSource(task, cachePath, received, address, port, url);
}

void CMsgHandle::continueFromSource(const uint8_t hash[20], const std::string& cachePath, uint64_t received,
                                    uint32_t address, uint16_t port, const std::string& url) {
    CTaskMgr* tasks = Tasks();
    const uint32_t piece = tasks->GetPieceSize(hash);
    FILE* file = cachePath.empty() ? nullptr : fopen(cachePath.c_str(), "rb");
    if (file && piece > 0) {
        std::vector<uint8_t> buffer(piece);
        // Only full pieces are taken from the cache: with 250 bytes received and pieces of 100,
        // offsets 0 and 100 are written and the last 50 bytes are left for requests. The
        // subtraction cannot wrap, since offset grows only while at least one piece remains.
        for (uint64_t offset = 0; received - offset >= piece; offset += piece) {
            if (fread(buffer.data(), 1, piece, file) != piece) break;
            if (tasks->WriteAgentPiece(hash, buffer.data(), piece, offset) < 0) break;
        }
        // Counts all bytes received, including the unwritten tail, capped at the largest 32-bit
        // value so that a big medium does not wrap to a small number.
        tasks->AddAgentShareBytes(hash, static_cast<uint32_t>(std::min<uint64_t>(received, UINT32_MAX)));
    }
    if (file) fclose(file);
    if (!cachePath.empty()) std::remove(cachePath.c_str());
    _KEY key;
    key.ip = address;
    key.port = port;
    // The pseudo peer has no socket to number it, so its link id is drawn at random from 0 to
    // 65534.
    key.id = static_cast<int32_t>(GetRandom() % 65535);
    addHttpPeer(key, hash);
    tasks->SetHttpPeer(hash, PeerKeyOf(key));
    // The source holds the whole medium.
    tasks->InitSeedPeerBitField(hash, PeerKeyOf(key));
    AgentRequest next;
    IHttpAgent* agent = CHttpAgentInterface::Instance();
    if (agent && tasks->GetAgentRequest(hash, PeerKeyOf(key), &next) == 1) {
        // The address, port and link id sent here come back in the block's record, and agentBlock
        // finds the task by them, so they must equal the key registered by addHttpPeer.
        agent->RequestBlock(url, key.ip, key.port, static_cast<uint32_t>(key.id), next.start, next.length);
    }
}

// Ties the link server's task hash to the agent's hash of a medium. A finished task only gets its
// source noted; in the other case an unfinished one is stopped and a task is created for the
// medium if there is a usable name and enough room.
void CMsgHandle::agentTaskHash(const uint8_t* record, uint32_t length) {
    constexpr size_t kUrl = 45;
    if (length < kUrl) return;
    const uint8_t* task = record + 5;
    const uint8_t* agentHash = record + 25;
    const std::string url = TextAt(record, length, kUrl, 1024);
    CTaskMgr* tasks = Tasks();
    IHttpAgent* agent = CHttpAgentInterface::Instance();
    IHttpServerMgr* server = CHttpServerMgrInterface::Instance();
    if (tasks->HasTask(task) && tasks->IsTaskComplete(task) == 1) {
        tasks->SetAgentShareId(task, agentHash);
        tasks->SetAgentShareUrl(task, url);
        if (agent) agent->ResetHash(agentHash);
    } else {
        if (tasks->HasTask(task)) {
            m_pool->DelOneTask(task);
            tasks->SetTaskStatus(task, STOP);
        }
        // Room is judged against the length the source announced for the medium.
        std::string media;
        const std::string name = FileNameOfUrl(url);
        const uint64_t size = agent ? agent->GetFileLength(agentHash) : 0;
        if (!name.empty() && GetFreeDiskSpace(&media, size) == 1) {
            if (!media.empty() && media.back() != '/') media += '/';
            // The id and the URL are stored only after the task was created, as they belong to the
            // task: agentBlock later reads the URL from it to ask for more.
            if (tasks->CreateTask(task, media + name, 0, 0, nullptr) >= 0) {
                tasks->SetAgentShareId(task, agentHash);
                tasks->SetAgentShareUrl(task, url);
            }
        }
    }
    // Runs for finished, new and refused tasks alike, so the local HTTP server learns the task's
    // hash for the medium even if no task could be created.
    if (server) server->ReplaceHash(agentHash, task);
}

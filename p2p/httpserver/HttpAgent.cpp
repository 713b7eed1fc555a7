/*
 * Fetches data over HTTP on one background thread for four kinds of record: web media saved to a
 * cache file, blocks, ranges with an optional seed in front, and queries to a link server. Callers
 * create a record and a non-blocking socket; the thread sends the request once connected, parses
 * the reply and queues results, which GetMsg hands out singly. Records are found by a 20-byte
 * hash, and sockets sit in a table of their own. Where both locks are needed, the record lock
 * comes before the slot lock. Speed-counter updates wait until the thread holds neither.
 */
#include "p2p/httpserver/HttpAgent.h"
#include "platform/base/MarkupEscape.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineLog.h"
#include "p2p/core/Sha1.h"
#include "p2p/core/SpeedCounter.h"
#include "p2p/core/TaskMgr.h"
#include "p2p/core/Utility.h"
#include "p2p/core/VexoEvent.h"
#include "p2p/net/servers/Ulog.h"

namespace {
constexpr size_t kMaxHeader = 16384;
// The most one OnData call takes from a socket, so a fast connection cannot keep the thread from
// the others.
constexpr size_t kReadSize = 17408;
constexpr size_t kMaxRequest = 16384;
constexpr size_t kMaxLinkReply = 65536;
// 67108864 bytes. A larger Meta-Length ends the reply before memory is asked for.
constexpr uint32_t kMaxSeed = 64u << 20;
constexpr uint64_t kOneMiB = 1048576;
// A web medium cut off before this many bytes arrived is fetched anew; past it, the fetch is given
// up.
constexpr uint64_t kReconnectBelow = 307200;
// Counts the attempts after the first, so a medium gets at most three connections.
constexpr int kMaxRetries = 2;

// The key is the raw hash, which may contain zero bytes, so it is handled by length and not as a C
// string.
std::string key(const uint8_t hash[20]) { return std::string(reinterpret_cast<const char*>(hash), 20); }
// Points into the string and is valid only as long as that string lives unchanged.
const uint8_t* bytes(const std::string& hash) { return reinterpret_cast<const uint8_t*>(hash.data()); }

// The case matters: ParseLinkReply compares the key the server sends back letter by letter.
std::string upperHex(const uint8_t* data, size_t length) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text.push_back(kHex[data[i] >> 4]);
        text.push_back(kHex[data[i] & 15]);
    }
    return text;
}

// The value of a header line in a reply head (name without case), or empty.
std::string headerValue(const std::string& head, const char* name) {
    const size_t length = strlen(name);
    // The search begins behind the first line end, so the status line never matches. The first
    // header of that name wins, and "Content-Length: 42" yields "42".
    for (size_t line = head.find("\r\n"); line != std::string::npos; line = head.find("\r\n", line + 2)) {
        const size_t at = line + 2;
        if (head.size() > at + length && strncasecmp(head.c_str() + at, name, length) == 0 &&
            head[at + length] == ':') {
            size_t value = at + length + 1;
            while (value < head.size() && head[value] == ' ') ++value;
            return head.substr(value, head.find("\r\n", value) - value);
        }
    }
    return {};
}

// Writes unaligned fields into a result record.
class RecordWriter {
public:
    // The leading length counts what follows it: a record of 100 bytes states 96. The type sits at
    // byte 4, and fields nobody writes read as zero.
    RecordWriter(size_t size, uint8_t type) : m_bytes(size, 0) {
        const uint32_t length = static_cast<uint32_t>(size - 4);
        memcpy(m_bytes.data(), &length, 4);
        m_bytes[4] = type;
    }
    template <class T>
    void Put(size_t at, T value) {
        // Nothing is checked against the record's size, so offset and width have to fit the size
        // given at construction.
        memcpy(m_bytes.data() + at, &value, sizeof value);
    }
    void PutBytes(size_t at, const void* data, size_t length) {
        if (length) memcpy(m_bytes.data() + at, data, length);
    }
    // Text with its terminator, cut to the field.
    void PutText(size_t at, const std::string& text, size_t field) {
        // The terminator is the zero the record was filled with: a field of 1024 takes at most
        // 1023 characters.
        PutBytes(at, text.data(), std::min(text.size(), field - 1));
    }
    // Moves the bytes out, so it comes last.
    std::vector<uint8_t> Take() { return std::move(m_bytes); }

private:
    std::vector<uint8_t> m_bytes;
};

// The copy passes to whoever takes the record and is released with free(), hence malloc. Empty
// data and a failed allocation both give null.
void* mallocCopy(const uint8_t* data, size_t length) {
    if (!data || length == 0) return nullptr;
    void* copy = malloc(length);
    if (copy) memcpy(copy, data, length);
    return copy;
}

// Frees the copies a result record points to (records dropped without a receiver).
void freeRecordPointers(const std::vector<uint8_t>& record) {
    // The offsets must match the writers: FinishRange puts its pointer at 36, OnRangeBody the
    // seed's at 29.
    if (record.size() < 5) return;
    size_t at = 0;
    if (record[4] == AgentResult::kRangeResult) at = 36;
    if (record[4] == AgentResult::kSeed) at = 29;
    if (!at) return;
    void* pointer;
    memcpy(&pointer, record.data() + at, sizeof pointer);
    free(pointer);
}
}  // namespace

namespace {
// Atomic because records are made on callers' threads and, for link queries, on the agent's thread
// as well. The first number is 1.
uint32_t NextGeneration() {
    static std::atomic<uint32_t> last{0};
    return ++last;
}
}  // namespace

// The whole state of one fetch, guarded by m_recordLock. It is held by shared_ptr, so a pointer
// from Find outlives the record's removal from the map, and the cache file closes with the last
// holder. A web medium's record stays after its connection ends, so that its path and error reply
// can still be asked for.
struct CHttpAgent::Info {
    int kind = 1;   // 1 web medium, 2 block, 3 range request, 4 link server
    int state = 0;  // 0 created, 3 connected, 1 closed, 2 given up
    uint32_t address = 0;
    uint16_t port = 0;
    uint32_t linkId = 0;
    uint64_t start = 0;
    // What GetErrorMsg hands out: an origin's refusal, or a page that came in place of the medium.
    std::string errorReply;
    bool errorPending = false;  // an origin reply still being collected for the client
    uint64_t errorExpected = 0;
    std::string url;
    std::string cachePath;
    std::string xmlBody;
    uint8_t agentHash[20] = {};
    uint8_t keyHash[20] = {};
    std::string request;
    int cacheFd = -1;
    // Body length from the reply head: 0 until a head arrives, kUnknownLength while a body without
    // a stated length is running.
    uint64_t total = 0;
    // Body bytes stored so far, counted from start. Seed bytes are counted apart in seedReceived.
    uint64_t received = 0;
    int64_t window = 0;  // bytes of the last ten seconds: the speed counter's samples take them out again
    // Tells this record's samples from those of an earlier record under the same hash.
    const uint32_t generation = NextGeneration();
    std::vector<uint8_t> data;
    uint64_t requested = 0;
    std::vector<uint8_t> seed;
    uint32_t seedLength = 0;
    uint32_t seedReceived = 0;
    bool finished = false;
    uint8_t retries = 0;
    // Milliseconds from creation to connection; -1 means not connected yet, which CheckTimeouts
    // relies on.
    int connectTime = -1;
    uint32_t created = 0;
    // Reply parsing across reads.
    std::string head;
    bool headDone = false;
    bool lengthKnown = false;
    bool bodySeen = false;
    bool chunked = false;
    uint64_t chunkLeft = 0;
    std::string chunkLine;
    int chunkState = 0;  // 0 size line, 1 data, 2 line end after data, 3 done
    bool queried = false;
    std::string linkReply;

    // Forgets the reply but keeps the open cache file: the next reply starts again at received 0
    // and overwrites the file from its beginning.
    void ResetReply() {
        head.clear();
        headDone = lengthKnown = bodySeen = chunked = false;
        chunkLeft = 0;
        chunkLine.clear();
        chunkState = 0;
        total = received = 0;
    }
    // Without the test for 0, a record that has had no reply yet would count as complete, 0 being
    // equal to 0.
    bool Complete() const { return total != 0 && total == received; }
    ~Info() {
        if (cacheFd >= 0) close(cacheFd);
    }
};

namespace {
std::mutex g_agentLock;
CHttpAgent* g_agent = nullptr;

// A sample of bytes read for a record, ten seconds old or withdrawn: they leave the record's window. The
// sample's link id holds the record's generation, so a newer record under the same hash keeps its own.
void AgentWindowExpired(const SPEEDATA& sample) {
    static_cast<CHttpAgent*>(sample.context)
        ->AddWindowBytes(sample.hash, sample.Key().link, -static_cast<int64_t>(sample.value));
}
}  // namespace

CHttpAgent* CHttpAgent::Instance() {
    std::lock_guard<std::mutex> lock(g_agentLock);
    if (!g_agent) g_agent = new CHttpAgent();
    return g_agent;
}

// The delete runs under the lock and joins the agent's thread, so code on that thread must not
// call Instance().
void CHttpAgent::FreeInstance() {
    std::lock_guard<std::mutex> lock(g_agentLock);
    delete g_agent;
    g_agent = nullptr;
}

// Download-log events go to the engine's download-log reporter, which sends them only from the runs that
// drew its sample.
CHttpAgent::CHttpAgent()
    : m_downloadLog([](int32_t value, int32_t code) {
          CUlog::Instance()->Send(static_cast<uint32_t>(value), static_cast<uint32_t>(code));
      }) {
    // Lets Wake break the thread's poll. Non-blocking, so neither the write nor the read that
    // drains it can hang.
    m_wakefd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

CHttpAgent::~CHttpAgent() {
    // Joins the thread first, since it is the one that adds samples to the counter.
    Stop();
    // No sample's action may reach the agent once it is gone.
    CSpeedCounter::ForgetContext(this);
    // Results nobody fetched still own their copies.
    for (const auto& record : m_results) freeRecordPointers(record);
    if (m_wakefd >= 0) close(m_wakefd);
}

int CHttpAgent::Start() {
    // The exchange lets only one caller start the thread; a further call changes nothing until
    // Stop has cleared the flag.
    if (m_running.exchange(true)) return 0;
    m_lastCheck = VexoGetTickCount();
    m_thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "p2p-httpagent");
        Routine();
    });
    return 0;
}

int CHttpAgent::Stop() {
    if (!m_running.exchange(false)) return 0;
    Wake();
    // The thread polls descriptors without holding a lock, so the sockets are closed only once it
    // has ended.
    if (m_thread.joinable()) m_thread.join();
    std::lock_guard<std::recursive_mutex> records(m_recordLock);
    {
        std::lock_guard<std::mutex> slots(m_slotLock);
        for (int i = 0; i < m_count; ++i) {
            close(m_slots[i].sock);
            m_slots[i] = Slot{};
        }
        m_count = 0;
    }
    m_records.clear();
    // The records went without their samples; what is left in the counter finds no record.
    m_sampleOps.clear();
    return 0;
}

void CHttpAgent::SetLinkServerUrl(const std::string& url) {
    std::lock_guard<std::mutex> lock(m_configLock);
    m_linkServerUrl = url;
}

void CHttpAgent::SetDownloadLog(std::function<void(int32_t, int32_t)> log) {
    std::lock_guard<std::mutex> lock(m_configLock);
    m_downloadLog = std::move(log);
}

void CHttpAgent::Report(int32_t value, int32_t code) {
    std::function<void(int32_t, int32_t)> log;
    {
        std::lock_guard<std::mutex> lock(m_configLock);
        // The function is copied and called without the configuration lock, so it may itself set
        // another log. FinishRange's callers still hold the record lock at that point.
        log = m_downloadLog;
    }
    if (log) log(value, code);
}

void CHttpAgent::Wake() {
    const uint64_t one = 1;
    // The eventfd adds up its writes, so several wakes before a read merge into one.
    if (m_wakefd >= 0) (void)!write(m_wakefd, &one, sizeof one);
}

// The lock is recursive, so this may be called with it held. The pointer stays valid after the
// return, but its changing fields are still to be read under the lock.
std::shared_ptr<CHttpAgent::Info> CHttpAgent::Find(const std::string& hash) {
    std::lock_guard<std::recursive_mutex> lock(m_recordLock);
    auto it = m_records.find(hash);
    return it == m_records.end() ? nullptr : it->second;
}

void CHttpAgent::Queue(std::vector<uint8_t> record) {
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_results.push_back(std::move(record));
    }
}

// Hands over the oldest result, and with it the ownership of the copies it points to. Returns 0
// both for an empty queue and for a buffer too small; in the latter case the record keeps its
// place and those behind it wait.
int CHttpAgent::GetMsg(uint8_t* buffer, uint32_t* capacity) {
    if (!buffer || !capacity) return 0;
    std::lock_guard<std::mutex> lock(m_queueLock);
    if (m_results.empty() || m_results.front().size() > *capacity) return 0;
    const std::vector<uint8_t>& record = m_results.front();
    memcpy(buffer, record.data(), record.size());
    *capacity = static_cast<uint32_t>(record.size());
    m_results.pop_front();
    return 1;
}

void CHttpAgent::BlockHash(const std::string& url, uint64_t start, uint8_t hash[20]) {
    uint8_t field[1032] = {};
    const size_t slash = url.rfind('/');
    const std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
    memcpy(field, name.data(), std::min<size_t>(name.size(), 1023));
    for (int i = 0; i < 8; ++i) field[1024 + i] = static_cast<uint8_t>(start >> (8 * i));
    Sha1Digest(field, sizeof field, hash);
}

// Enters the record and its socket and begins connecting; the request goes out later from
// OnConnected. Returns 0, -1 without a socket or a free slot, or -2 when connecting fails at once,
// in which case both entries are taken out again. Address and port are expected in network byte
// order.
int CHttpAgent::StartRequest(const std::shared_ptr<Info>& info, const std::string& hash, int receiveBuffer,
                             bool limitSlots) {
    (void)limitSlots;  // the table has 64 places whatever the kind
    int sock = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (sock < 0) return -1;
    if (receiveBuffer) setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    info->created = VexoGetTickCount();
    // A range is identified in its results by its socket number, since agentreqblock takes no link
    // id over from the request.
    if (info->kind == 3) info->linkId = static_cast<uint32_t>(sock);
    // Held until connecting has begun, so the thread cannot act on the new socket before its
    // record is in the map.
    std::lock_guard<std::recursive_mutex> records(m_recordLock);
    {
        std::lock_guard<std::mutex> lock(m_slotLock);
        if (m_count >= kMaxSocks) {
            close(sock);
            return -1;
        }
        // The serial tells this socket from an earlier or later one under the same hash.
        m_slots[m_count] = {hash, sock, false, ++m_nextSerial};
        ++m_count;
    }
    m_records[hash] = info;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = info->address;
    address.sin_port = info->port;
    // A non-blocking connect normally reports EINPROGRESS; the outcome shows when the socket
    // becomes writable.
    if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        RemoveSocket(hash);
        m_records.erase(hash);
        return -2;
    }
    return 0;
}

// Starts fetching a web medium into the cache folder. Returns 1 when started, 2 when this hash is
// already complete and -1 when refused. An unfinished record under the hash is erased first, even
// if the new request is then refused.
int CHttpAgent::AddTask(const std::string& request, const std::string& url, const uint8_t agentHash[20],
                        int start) {
    const std::string hash = key(agentHash);
    WriteLog(3, "\nCHttpAgent::AddTask  %s,,%s\n", request.c_str(), url.c_str());
    {
        std::lock_guard<std::recursive_mutex> lock(m_recordLock);
        if (auto old = Find(hash)) {
            if (old->Complete()) return 2;
            WriteLog(3, "AddTask repeate and remove previous task!!\n");
            TerminalLocked(hash, 0, 1, 0);
        }
    }
    if (request.size() > kMaxRequest || start < 0) return -1;
    auto info = std::make_shared<Info>();
    info->kind = 1;
    info->request = request;
    info->url = url.substr(0, 1023);
    info->start = static_cast<uint64_t>(start);
    memcpy(info->agentHash, agentHash, 20);
    char temp[1024];
    std::string folder = GetTempDirectory(sizeof temp, temp) > 0 ? std::string(temp) : std::string("/tmp/");
    if (folder.empty() || folder.back() != '/') folder += "/";
    folder += "vexoacc/";
    CreateDirectoryPath(folder.c_str());
    std::string name;
    GetUrlFileName(url.c_str(), name);
    // A fetch from byte 1000 is saved as "film.mp4_1000", so it does not truncate the file of the
    // fetch from byte 0.
    if (start != 0) name += "_" + std::to_string(start);
    if (const char* snapshot = FindSnapshotParam(url.c_str())) name += snapshot;
    // The name stays inside the cache folder.
    ReplaceInvalidFileNameChars(name);
    // These names would stand for the folder itself or its parent.
    if (name.empty() || name == "." || name == "..") name = "medium";
    // File names on Linux file systems commonly end at 255 bytes. The cut takes off the end,
    // suffixes included.
    info->cachePath = folder + name.substr(0, 255);
    // The server to connect to is read from the client's request text; the url supplies only the
    // names.
    if (ParseHttpHost(request.c_str(), &info->address, &info->port) != 0 || info->address == 0) return -1;
    return StartRequest(info, hash, 131072, true) == 0 ? 1 : -1;
}

// Asks the link server for the task hash that belongs to a web url. The query's own key is made
// from the tick and sent along as md5; the reply must carry it back. The medium's hash stays in
// agentHash for the result.
int CHttpAgent::QueryHashFromLinkServer(const std::string& url, const uint8_t agentHash[20]) {
    std::string linkUrl;
    {
        std::lock_guard<std::mutex> lock(m_configLock);
        linkUrl = m_linkServerUrl;
    }
    linkUrl += linkUrl.find('?') == std::string::npos ? "?opt=2" : "&opt=2";
    auto info = std::make_shared<Info>();
    info->kind = 4;
    info->url = linkUrl;
    if (ParseHttpUrl(linkUrl.c_str(), &info->address, &info->port) != 0) return 0;
    memcpy(info->agentHash, agentHash, 20);
    const uint32_t tick = VexoGetTickCount();
    Sha1Digest(&tick, sizeof tick, info->keyHash);
    // Held from the test for a free key until StartRequest has entered the record, so no other
    // query can take the key in between.
    std::lock_guard<std::recursive_mutex> lock(m_recordLock);
    // Two queries in one tick would share a key: the later one is keyed on the earlier key.
    while (m_records.count(key(info->keyHash))) Sha1Digest(info->keyHash, 20, info->keyHash);
    info->xmlBody = "<Acc md5=\"" + upperHex(info->keyHash, 20) + "\" url=\"" + platform::escapeMarkup(url) + "\" />\n";
    // A query longer than 1023 bytes is not sent, and 0 is returned.
    if (info->xmlBody.size() > 1023) return 0;
    return StartRequest(info, key(info->keyHash), 0, false) == 0 ? 1 : 0;
}

int CHttpAgent::RequestBlock(const std::string& url, const HttpAgentRequest& request) {
    uint8_t hash[20];
    BlockHash(url, request.start, hash);
    // A second request for the same name and start is refused while the first is running.
    if (Find(key(hash))) return 0;
    // A block travels in one result record.
    if (request.length == 0 || request.length > AgentResult::kMaxBlock || request.address == 0) return 0;
    auto info = std::make_shared<Info>();
    info->kind = 2;
    info->url = url.substr(0, 1023);
    info->start = request.start;
    info->requested = request.length;
    info->linkId = request.linkId;
    info->address = request.address;
    info->port = request.port;
    return StartRequest(info, key(hash), 131072, false) == 0 ? 1 : 0;
}

// Fetches a range under a hash the caller chooses. Its data is collected in memory and leaves in
// one result, whether complete or broken off.
int CHttpAgent::agentreqblock(const std::string& url, const HttpAgentRequest& request,
                              const uint8_t hash[20]) {
    // The new range replaces a running one. DelTask still queues the old range's result, marked
    // kFailed and with the bytes it had.
    if (Find(key(hash))) DelTask(hash);
    if (request.length == 0 || request.address == 0) return 0;
    auto info = std::make_shared<Info>();
    info->kind = 3;
    info->url = url.substr(0, 1023);
    info->start = request.start;
    info->requested = request.length;
    info->address = request.address;
    info->port = request.port;
    if (StartRequest(info, key(hash), 0, false) != 0) {
        WriteLog(2, "request block connect failed %u\n", static_cast<unsigned>(ntohs(info->port)));
        return 0;
    }
    return 1;
}

int CHttpAgent::DelTask(const uint8_t hash[20]) {
    WriteLog(3, "In DelTask\n");
    TerminalSock(hash, 1, 0, 0);
    return 0;
}

// Closes the socket and moves the last slot into the gap, so the order of slots is not kept.
// Routine works on a copy of the table and notices the removal by the serial.
void CHttpAgent::RemoveSocket(const std::string& hash) {
    std::lock_guard<std::mutex> lock(m_slotLock);
    for (int i = 0; i < m_count; ++i) {
        if (m_slots[i].hash != hash) continue;
        close(m_slots[i].sock);
        --m_count;
        m_slots[i] = m_slots[m_count];
        m_slots[m_count] = Slot{};
        return;
    }
}

void CHttpAgent::TerminalSock(const uint8_t hash[20], int initiative, int erase, int connectFailed) {
    std::lock_guard<std::recursive_mutex> lock(m_recordLock);
    TerminalLocked(key(hash), initiative, erase, connectFailed);
}

// Logs the speed and queues the range's result with a copy of what arrived, then releases the
// buffer. Expects the record lock, and finished already set, so that no second result follows.
void CHttpAgent::FinishRange(Info& info, const std::string& hash, uint8_t status, int32_t speed,
                             int32_t code) {
    Report(speed, code);
    RecordWriter record(AgentResult::kRangeResultSize, AgentResult::kRangeResult);
    record.Put<uint8_t>(5, status);
    record.Put<uint32_t>(6, info.address);
    record.Put<uint16_t>(10, info.port);
    record.Put<uint32_t>(12, info.linkId);
    record.PutBytes(16, hash.data(), 20);
    // The buffer is missing when the range ended before its first data byte; the pointer is then
    // null.
    const size_t held = static_cast<size_t>(std::min<uint64_t>(info.received, info.data.size()));
    record.Put<void*>(36, mallocCopy(info.data.data(), held));
    // With 8-byte pointers the start lands at 44 and the received count at 52.
    record.Put<uint64_t>(36 + sizeof(void*), info.start);
    record.Put<uint64_t>(44 + sizeof(void*), info.received);
    Queue(record.Take());
    std::vector<uint8_t>().swap(info.data);
}

void CHttpAgent::QueueWebMedium(const Info& info, const std::string& hash) {
    // A path is not cut to the field, since a cut one would name another file; the result is
    // dropped instead.
    if (info.cachePath.size() >= AgentResult::kCachePathField) {
        WriteLog(2, "cache path too long for the result: %s\n", info.cachePath.c_str());
        return;
    }
    RecordWriter record(AgentResult::kWebMediumSize, AgentResult::kWebMedium);
    record.Put<uint32_t>(6, info.address);
    record.Put<uint16_t>(10, info.port);
    record.PutBytes(16, hash.data(), 20);
    record.PutText(36, info.url, 1024);
    record.PutText(1060, info.cachePath, AgentResult::kCachePathField);
    record.Put<uint64_t>(1323, info.total);
    record.Put<uint64_t>(1331, info.received);
    Queue(record.Take());
}

// Ends a fetch; the record lock must be held. Blocks and link queries simply go, and a range first
// queues its result if it has none yet. A web medium's record stays unless erase is set. An
// initiative stop comes from the caller and is not followed by a new connection.
void CHttpAgent::TerminalLocked(const std::string& hash, int initiative, int erase, int connectFailed) {
    auto it = m_records.find(hash);
    if (it == m_records.end()) return;
    // Keeps the record alive after its map entry is erased below.
    std::shared_ptr<Info> info = it->second;
    WriteLog(3, "#####del task in CHttpAgent::TerminalSock\n");
    const std::string hex = HashToHex(bytes(hash));
    if (info->kind == 3) {
        if (!info->finished) {
            info->finished = true;
            const uint32_t elapsed = VexoGetTickCount() - info->created;
            // Bytes per millisecond: 600000 bytes in 2000 ms give 300. A failed connection is
            // logged as -1.
            int32_t speed = elapsed ? static_cast<int32_t>(info->received / elapsed) : 0;
            if (connectFailed) speed = -1;
            // Codes go in pairs, the first for a range from byte 0: 21 and 24 when erased, 19 and
            // 22 when it ended early. OnRangeBody uses 20 and 23 for success.
            const int32_t code = erase ? (info->start == 0 ? 21 : 24) : (info->start == 0 ? 19 : 22);
            WriteLog(3, "send ulog speed %d, id %d, downloadlen %lld\n", speed, code,
                     static_cast<long long>(info->received));
            WriteLog(3, "int CHttpAgent::agentreqblock222222!!!!!!!!!!!!!!!!!!!!!\n");
            FinishRange(*info, hash, erase ? AgentResult::kDropped : AgentResult::kFailed, speed, code);
        }
        RemoveSocket(hash);
        WithdrawSamples(hash);
        m_records.erase(it);
        return;
    }
    // Neither kind adds speed samples, so there are none to withdraw.
    if (info->kind != 1) {
        RemoveSocket(hash);
        m_records.erase(it);
        return;
    }
    if (erase) {
        WriteLog(3, "\nCHttpAgent::OnErase___ieclose,%s\n", hex.c_str());
        RemoveSocket(hash);
        // A later fetch under the same hash starts a window of its own, which these bytes must not leave.
        WithdrawSamples(hash);
        m_records.erase(it);
        return;
    }
    if (info->state == 1) return;
    info->state = 1;
    RemoveSocket(hash);
    WriteLog(3, "\nCHttpAgent::OnClose,%s\n", hex.c_str());
    if (initiative) {
        WriteLog(3, "\nCHttpAgent::###### Initiative Down ##############,%s\n", hex.c_str());
        if (!info->finished) {
            info->finished = true;
            // The data is put on disk before the result names the file. A part is handed on as
            // well; its received count next to the total tells it from a whole.
            if (info->cacheFd >= 0) fdatasync(info->cacheFd);
            if (info->start == 0 && info->received > 0) QueueWebMedium(*info, hash);
        }
        return;
    }
    const bool nothing = info->errorReply.empty() && info->total == 0;
    // Of a 5000000-byte medium, a break at 200000 bytes leads to a new connection, while one at
    // 400000 gives the fetch up.
    const bool early = info->total != 0 && info->received < info->total && info->received < kReconnectBelow;
    if (nothing || early) {
        if (info->retries < kMaxRetries) {
            ReConnect(*info, hash);
        } else {
            info->state = 2;
            WriteLog(3, "\nCHttpAgent::###### Down ##############,%s\n", hex.c_str());
        }
    } else if (info->received != info->total) {
        info->state = 2;
        WriteLog(3, "\nCHttpAgent::###### Down ##############,%s\n", hex.c_str());
    }
}

// Fetches the medium again from info.start, not from the point of the break, because the client's
// request is sent unchanged. The record stays in the map; only the socket is new. Without a
// socket, a free slot or a started connection the fetch is given up.
void CHttpAgent::ReConnect(Info& info, const std::string& hash) {
    info.ResetReply();
    info.errorReply.clear();
    info.errorPending = false;
    ++info.retries;
    WriteLog(3, "\nCHttpAgent::ReConnect  %s,%s\n", info.url.c_str(), HashToHex(bytes(hash)).c_str());
    int sock = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (sock >= 0) {
        int size = 131072;
        setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        std::lock_guard<std::mutex> lock(m_slotLock);
        if (m_count < kMaxSocks) {
            // The fresh serial keeps events of the old socket from being taken for this one.
            m_slots[m_count] = {hash, sock, false, ++m_nextSerial};
            ++m_count;
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = info.address;
            address.sin_port = info.port;
            if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ||
                errno == EINPROGRESS) {
                return;
            }
            close(sock);
            --m_count;
            m_slots[m_count] = Slot{};
        } else {
            close(sock);
        }
    }
    info.state = 2;
}

// Builds the request for a block or a range. The url is at most 1023 bytes, so the whole text fits
// its 2048.
std::string CHttpAgent::BlockRequestText(const Info& info, bool seedMissing) {
    // The URL in its zero-filled field is what the Key and Auth signatures cover.
    uint8_t field[1024] = {};
    memcpy(field, info.url.data(), std::min<size_t>(info.url.size(), sizeof field - 1));
    char date[32];
    // One date text goes into both the signature and the Date line, so that the two agree.
    GetTimeString(date, 0);
    char keyText[6];
    MakeRequestKey(keyText, field);
    char auth[17];
    MakeRequestAuth(auth, field, info.start, date);
    char host[16];
    IpToString(info.address, host);
    const int reqMeta = info.start == 0 && seedMissing;
    char text[2048];
    // The range's last byte is inclusive: start 1000 with 500 bytes requested gives
    // bytes=1000-1499.
    snprintf(
        text, sizeof text,
        "GET %s HTTP/1.1\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nUser-Agent: ios\r\nHost: "
        "%s:%d\r\nRange: "
        "bytes=%" PRIu64 "-%" PRIu64
        "\r\nType: VexoPlayerAccRequest\r\nReqMeta: %d\r\nKey: %s\r\nAuth: %s\r\nDate: %s\r\nConnection: "
        "Keep-Alive\r\n\r\n",
        info.url.c_str(), host, ntohs(info.port), info.start, info.start + info.requested - 1, reqMeta,
        keyText, auth, date);
    return text;
}

// Sends the request of a socket whose connection succeeded and marks its slot, after which Routine
// polls it for reading.
void CHttpAgent::OnConnected(const std::string& hash, int sock, uint64_t serial) {
    // A request from byte 0 asks for the seed when the task has none loaded. That check takes the task
    // table's lock, and the table's readers ask the agent for its figures while holding it, so it is made
    // before the records lock is taken.
    std::shared_ptr<Info> checked;
    bool fromByteZero = false;
    {
        std::lock_guard<std::recursive_mutex> records(m_recordLock);
        checked = Find(hash);
        if (!checked) return;
        fromByteZero = checked->kind != 1 && checked->kind != 4 && checked->start == 0;
    }
    bool seedMissing = fromByteZero && CTaskMgr::Instance()->InitTaskFromSeed(bytes(hash)) != 1;
    std::lock_guard<std::recursive_mutex> records(m_recordLock);
    auto info = Find(hash);
    if (!info) return;
    // A record that replaced the checked one in the meantime asks for the seed rather than go without it.
    if (info != checked) seedMissing = true;
    info->state = 3;
    std::string request;
    if (info->kind == 1) {
        request = info->request;
        // A proxy request names an absolute URL: the origin gets its path, with the client's header lines.
        const size_t absolute = request.find("GET http://");
        if (absolute != std::string::npos) {
            const size_t path = request.find('/', absolute + 11);
            request = "GET " + (path == std::string::npos ? std::string("/") : request.substr(path));
        }
    } else if (info->kind == 4) {
        const size_t hostAt = info->url.find("http://");
        const size_t from = hostAt == std::string::npos ? 0 : hostAt + 7;
        const size_t slash = info->url.find('/', from);
        const std::string host = info->url.substr(from, slash == std::string::npos ? slash : slash - from);
        const std::string path = slash == std::string::npos ? "/" : info->url.substr(slash);
        static const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n";
        // The query is XML in the body of a GET, and Content-Length covers both the declaration
        // and the element.
        request = "GET " + path + " HTTP/1.1\r\nHost: " + host +
                  "\r\nContent-Length: " + std::to_string(info->xmlBody.size() + strlen(kDeclaration)) +
                  "\r\n\r\n" + kDeclaration + info->xmlBody;
    } else {
        WriteLog(3, "#############CAgentInfo::_BLOCK: OnConnected!!!\n");
        info->connectTime = static_cast<int>(VexoGetTickCount() - info->created);
        request = BlockRequestText(*info, seedMissing);
    }
    size_t sent = 0;
    int stalls = 0;
    while (sent < request.size()) {
        ssize_t n = send(sock, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A full send buffer is waited for 99 times at 20 ms, about 2 seconds in all, because the
        // record lock is held meanwhile. When sending fails, the loop just ends and the slot goes
        // over to reading.
        if (n < 0 && errno == EAGAIN && ++stalls < 100) {
            pollfd entry{sock, POLLOUT, 0};
            poll(&entry, 1, 20);
            continue;
        }
        break;
    }
    std::lock_guard<std::mutex> lock(m_slotLock);
    for (int i = 0; i < m_count; ++i)
        if (m_slots[i].serial == serial) m_slots[i].connected = true;
}

// Also reached for an error event on a connected socket that has nothing to read. A range ended
// this way logs -1 as its speed.
void CHttpAgent::OnConnectFail(const std::string& hash) {
    if (!Find(hash)) return;
    WriteLog(2, "\nCHttpAgent::OnConnectFail ,%s\n", HashToHex(bytes(hash)).c_str());
    TerminalSock(bytes(hash), 0, 0, 1);
}

// Adds the bytes to the window at once and leaves the counter's sample for SettleSampleOps. When
// the sample expires, the same number is taken out again.
void CHttpAgent::CountWindowBytes(Info& info, const std::string& hash, size_t length) {
    if (length == 0) return;
    info.window += static_cast<int64_t>(length);
    m_sampleOps.push_back({hash, info.generation, static_cast<int32_t>(length)});
}

void CHttpAgent::WithdrawSamples(const std::string& hash) {
    // Zero bytes mark a withdrawal. CountWindowBytes never queues a zero, so the two cannot be
    // mixed up.
    m_sampleOps.push_back({hash, 0, 0});
    Wake();
}

// Passes the collected samples to the counter in the order they were queued, so a withdrawal takes
// out the samples before it and not those of a later fetch under the same hash. The list is
// swapped out so that the counter runs without the record lock, which its action takes in
// AddWindowBytes.
void CHttpAgent::SettleSampleOps() {
    std::vector<SampleOp> ops;
    {
        std::lock_guard<std::recursive_mutex> lock(m_recordLock);
        ops.swap(m_sampleOps);
    }
    CSpeedCounter* counter = CSpeedCounter::Instance();
    for (const SampleOp& op : ops) {
        if (op.bytes == 0) {
            counter->RemoveByHash(bytes(op.hash), AgentWindowExpired, this);
        } else {
            const PeerKey generation{0, 0, op.generation};
            counter->AddSample(bytes(op.hash), &generation, op.bytes, AgentWindowExpired, this);
        }
    }
}

void CHttpAgent::AddWindowBytes(const uint8_t hash[20], uint32_t generation, int64_t count) {
    std::lock_guard<std::recursive_mutex> lock(m_recordLock);
    auto info = Find(key(hash));
    // A negative count takes an expired sample out. A record that is gone or was replaced is left
    // alone.
    if (info && info->generation == generation) info->window += count;
}

// Stores body bytes of a web medium; -1 ends the connection. The cache file is opened only when
// the first body bytes arrive, so a refusal does not truncate an earlier file.
int CHttpAgent::OnWebBody(Info& info, const std::string& hash, const char* data, size_t length) {
    if (info.cacheFd < 0) {
        // Only a medium fetched from byte 0 and larger than 1 MiB is looked up at the link server,
        // and once per record.
        if (info.start == 0 && info.total > kOneMiB && !info.queried) {
            info.queried = true;
            QueryHashFromLinkServer(info.url, info.agentHash);
        }
        WriteLog(3, "\nCHttpAgent::first OnData,Content len:%" PRIu64 ",%s\n", info.total, info.url.c_str());
        info.cacheFd = open(info.cachePath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (info.cacheFd < 0) return -1;
    }
    // Bytes beyond the announced length are ignored: with a total of 1000 and 900 received, a read
    // of 300 stores 100.
    length = static_cast<size_t>(std::min<uint64_t>(length, info.total - info.received));
    if (length &&
        pwrite(info.cacheFd, data, length, static_cast<off_t>(info.received)) != static_cast<ssize_t>(length))
        return -1;
    info.received += length;
    CountWindowBytes(info, hash, length);
    if (info.received == info.total) {
        if (info.start == 0 && !info.finished) {
            info.finished = true;
            fdatasync(info.cacheFd);
            WriteLog(3, "\nCHttpAgent::OnData %s,,%s\n", info.url.c_str(), info.cachePath.c_str());
            // A medium of exactly 1048576 bytes or fewer stays in its cache file without a result.
            if (info.total > kOneMiB) QueueWebMedium(info, hash);
        }
    }
    // The connection stays until the origin closes it; its close leaves a complete medium as it is.
    return 0;
}

// Splits a range's body into the seed, which comes first when Meta-Length announced one, and the
// data. With a seed of 300 bytes, a first read of 1000 gives 300 to the seed and 700 to the data.
// Returns -1 on failure and also once the range is complete, since either way the connection is
// done.
int CHttpAgent::OnRangeBody(Info& info, const std::string& hash, const char* data, size_t length) {
    while (length > 0 && info.seedLength != 0 && info.seedReceived < info.seedLength) {
        if (info.seed.empty()) {
            try {
                info.seed.resize(info.seedLength);
            } catch (const std::bad_alloc&) {
                WriteLog(1, "metabuf malloc memory fail %d\n", static_cast<int>(info.seedLength));
                return -1;
            }
        }
        const size_t take = std::min<size_t>(length, info.seedLength - info.seedReceived);
        WriteLog(3, "recv seed len %d, datalen %d\n", static_cast<int>(info.seedLength),
                 static_cast<int>(take));
        memcpy(info.seed.data() + info.seedReceived, data, take);
        info.seedReceived += static_cast<uint32_t>(take);
        data += take;
        length -= take;
        // The seed is queued as soon as it is whole, ahead of the range's own data.
        if (info.seedReceived == info.seedLength) {
            RecordWriter record(AgentResult::kSeedSize, AgentResult::kSeed);
            record.PutBytes(5, hash.data(), 20);
            record.Put<uint32_t>(25, info.seedLength);
            record.Put<void*>(29, mallocCopy(info.seed.data(), info.seed.size()));
            Queue(record.Take());
            std::vector<uint8_t>().swap(info.seed);
        }
    }
    if (length == 0) return 0;
    // Never more than was asked for, whatever length the server announced.
    const uint64_t want = std::min(info.total, info.requested);
    // The first data byte announces the range, then its buffer is made. The buffer is empty again
    // after FinishRange, hence the test of finished.
    if (info.data.empty() && !info.finished) {
        RecordWriter record(AgentResult::kRangeBeginsSize, AgentResult::kRangeBegins);
        record.Put<uint32_t>(5, info.address);
        record.Put<uint16_t>(9, info.port);
        record.Put<uint32_t>(11, info.linkId);
        record.PutBytes(15, hash.data(), 20);
        Queue(record.Take());
        try {
            info.data.resize(static_cast<size_t>(want));
        } catch (const std::bad_alloc&) {
            return -1;
        }
        WriteLog(3, "#######malloc acc data memory %lld\n", static_cast<long long>(want));
    }
    const size_t take = static_cast<size_t>(std::min<uint64_t>(length, want - info.received));
    memcpy(info.data.data() + info.received, data, take);
    info.received += take;
    CountWindowBytes(info, hash, take);
    if (info.received < want) return 0;
    if (!info.finished) {
        info.finished = true;
        const uint32_t elapsed = VexoGetTickCount() - info.created;
        // The seed counts towards the speed here: 500000 data bytes and 100000 of seed in 1000 ms
        // give 600.
        const int32_t speed = elapsed ? static_cast<int32_t>((info.received + info.seedLength) / elapsed) : 0;
        const int32_t code = info.start == 0 ? 20 : 23;
        WriteLog(3, "send ulog succ speed %d, id %d, downloadlen %lld\n", speed, code,
                 static_cast<long long>(info.received));
        FinishRange(info, hash, AgentResult::kComplete, speed, code);
    }
    // The resulting TerminalSock removes socket and record; with finished set, it queues no second
    // result.
    return -1;
}

int CHttpAgent::OnBody(Info& info, const std::string& hash, const char* data, size_t length) {
    if (length == 0) return 0;
    switch (info.kind) {
        case 1:
            return OnWebBody(info, hash, data, length);
        case 2: {
            if (info.data.empty()) {
                // A longer reply would not fit the one record a block travels in, so it is refused
                // before a buffer is made.
                if (info.total > std::min<uint64_t>(info.requested, AgentResult::kMaxBlock)) {
                    WriteLog(2, "block reply of %" PRIu64 " bytes refused\n", info.total);
                    return -1;
                }
                info.data.resize(static_cast<size_t>(info.total) + 1);
            }
            const size_t take = static_cast<size_t>(std::min<uint64_t>(length, info.total - info.received));
            memcpy(info.data.data() + info.received, data, take);
            info.received += take;
            if (info.received < info.total) return 0;
            // The record has its full size whatever the block's length; the real length stands at
            // offset 24.
            RecordWriter record(AgentResult::kBlockHead + AgentResult::kMaxBlock, AgentResult::kBlock);
            record.Put<uint8_t>(5, 1);
            record.Put<uint32_t>(6, info.address);
            record.Put<uint16_t>(10, info.port);
            record.Put<uint32_t>(12, info.linkId);
            record.Put<uint64_t>(16, info.start);
            record.Put<uint32_t>(24, static_cast<uint32_t>(info.total));
            record.PutBytes(AgentResult::kBlockHead, info.data.data(), static_cast<size_t>(info.total));
            Queue(record.Take());
            std::vector<uint8_t>().swap(info.data);
            return -1;
        }
        case 3:
            return OnRangeBody(info, hash, data, length);
        case 4:
            if (info.linkReply.size() + length > kMaxLinkReply) return -1;
            info.linkReply.append(data, length);
            info.received += length;
            // With a known length the reply is parsed as soon as it is whole; otherwise OnBodyEnd
            // does it when the reply ends.
            if (info.lengthKnown && info.received >= info.total) {
                ParseLinkReply(info);
                return -1;
            }
            return 0;
        default:
            WriteLog(1, "******find a unknow agent %d , i %d, hash %s,pos %llu*******\n", info.kind, 0,
                     HashToHex(bytes(hash)).c_str(), static_cast<unsigned long long>(info.start));
            return -1;
    }
}

// Handles the end of a reply. A medium without a stated length now gets its total, which makes it
// complete, so its closing is not taken for a break. A range cut short gets its result from
// TerminalLocked instead.
int CHttpAgent::OnBodyEnd(Info& info, const std::string& hash) {
    if (info.kind == 1 && info.headDone && !info.lengthKnown && info.received > 0) {
        // A body without a length ends with the connection (or its last chunk).
        info.total = info.received;
        if (info.start == 0 && !info.finished) {
            info.finished = true;
            if (info.cacheFd >= 0) fdatasync(info.cacheFd);
            if (info.total > kOneMiB) QueueWebMedium(info, hash);
        }
    }
    if (info.kind == 4 && info.headDone) ParseLinkReply(info);
    return -1;
}

// Reads the link server's answer: an Acc element whose md5 is this query's key, whose result is 1
// and whose hash has 40 hexadecimal digits. The url comes from its first child element and is
// empty without one. Other answers queue nothing.
void CHttpAgent::ParseLinkReply(Info& info) {
    if (info.linkReply.empty()) return;
    xmlDocPtr document =
        xmlReadMemory(info.linkReply.data(), static_cast<int>(info.linkReply.size()), nullptr, nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // Cleared at once, so a second call at the end of the connection finds nothing to parse.
    info.linkReply.clear();
    if (!document) {
        WriteLog(2, "xml recv error!\n");
        return;
    }
    // xmlGetProp returns a copy that has to be freed. A missing attribute reads as empty text.
    auto attribute = [](xmlNodePtr node, const char* name) {
        std::string value;
        if (xmlChar* text = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name))) {
            value = reinterpret_cast<const char*>(text);
            xmlFree(text);
        }
        return value;
    };
    xmlNodePtr root = xmlDocGetRootElement(document);
    if (!root || xmlStrcmp(root->name, reinterpret_cast<const xmlChar*>("Acc")) != 0 ||
        attribute(root, "md5") != upperHex(info.keyHash, 20)) {
        WriteLog(2, "xml recv error!\n");
    } else if (attribute(root, "result") == "1") {
        const std::string hashText = attribute(root, "hash");
        const bool hex = hashText.size() == 40 &&
                         hashText.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
        xmlNodePtr child = root->children;
        while (child && child->type != XML_ELEMENT_NODE) child = child->next;
        if (hex) {
            uint8_t taskHash[20];
            HexToHash(hashText.c_str(), taskHash);
            RecordWriter record(AgentResult::kTaskHashSize, AgentResult::kTaskHash);
            record.PutBytes(5, taskHash, 20);
            record.PutBytes(25, info.agentHash, 20);
            record.PutText(45, child ? attribute(child, "url") : std::string(),
                           AgentResult::kTaskHashSize - 45);
            Queue(record.Take());
            // Kept for GetTaskHash as well, so the pair can be looked up without reading the
            // queue.
            SetTaskHash(info.agentHash, taskHash);
        }
    }
    xmlFreeDoc(document);
}

// Reads what the socket holds and passes it on in stages: the rest of an error reply, the head,
// the check for a page, then the body, plain or chunked. Returns 0 to keep the connection and -1
// to have Routine end it through TerminalSock.
int CHttpAgent::OnData(const std::string& hash, int sock) {
    std::lock_guard<std::recursive_mutex> lock(m_recordLock);
    // This pointer keeps the record alive for the whole call, although the map may change when a
    // link query is entered.
    auto found = Find(hash);
    if (!found) {
        WriteLog(2, "OnData GetAgentInfo false\n");
        return -1;
    }
    Info& info = *found;
    std::vector<char> storage(kReadSize);
    char* buffer = storage.data();
    size_t got = 0;
    bool closed = false;
    while (got < kReadSize) {
        ssize_t n = recv(sock, buffer + got, kReadSize - got, 0);
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (n == 0) {
            WriteLog(3, "OnData recv error %d, connection closed\n", errno);
            // Bytes read ahead of the close are still processed below.
            closed = true;
            break;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            break;
        } else {
            return -1;
        }
    }
    if (got == 0) return closed ? OnBodyEnd(info, hash) : 0;

    const char* body = buffer;
    size_t bodyLength = got;
    if (info.errorPending) {
        // The rest of an origin reply for the client.
        const size_t room = kErrorReplySize - info.errorReply.size();
        info.errorReply.append(buffer, std::min(room, got));
        if (info.errorReply.size() >= info.errorExpected || closed) info.errorPending = false;
        return info.errorPending ? 0 : -1;
    }
    if (!info.headDone) {
        // The reply head is collected across reads up to its blank line.
        const size_t before = info.head.size();
        info.head.append(buffer, got);
        const size_t end = info.head.find("\r\n\r\n");
        if (end == std::string::npos) {
            // A head that passes the limit without its blank line, or is cut off by the close,
            // ends the fetch.
            if (info.head.size() > kMaxHeader || closed) return -1;
            return 0;
        }
        if (info.head.compare(0, 7, "HTTP/1.") != 0) return -1;
        info.headDone = true;
        // Kept because the head is cut at its blank line next, while an error reply needs the
        // start of its body too.
        const std::string whole = info.head;
        info.head.resize(end + 4);
        // With 100 head bytes from earlier reads and the blank line ending at 250, a read of 500
        // holds its body from offset 150, 350 bytes long.
        body = buffer + (end + 4 - before);
        bodyLength = got - (end + 4 - before);
        int status = 0;
        if (sscanf(info.head.c_str(), "HTTP/1.%*d %d", &status) != 1) return -1;
        const std::string contentLength = headerValue(info.head, "Content-Length");
        if (status != 200 && status != 206) {
            // Not data: the client gets the origin's reply as it is, collected up to its end.
            info.errorReply = whole.substr(0, kErrorReplySize);
            // A head of 200 bytes and a Content-Length of 300 make 500 to collect. Without a
            // length, collecting goes on until the limit or the close.
            info.errorExpected =
                contentLength.empty()
                    ? kErrorReplySize
                    : std::min<uint64_t>(kErrorReplySize,
                                         info.head.size() + strtoull(contentLength.c_str(), nullptr, 10));
            // Only a web medium waits for the rest of the reply; the other kinds end here.
            info.errorPending = info.kind == 1 && !closed && info.errorReply.size() < info.errorExpected;
            return info.errorPending ? 0 : -1;
        }
        const std::string metaLength = headerValue(info.head, "Meta-Length");
        if (!metaLength.empty()) {
            const unsigned long long seed = strtoull(metaLength.c_str(), nullptr, 10);
            if (seed > kMaxSeed) return -1;
            info.seedLength = static_cast<uint32_t>(seed);
        }
        info.lengthKnown = !contentLength.empty();
        info.total = info.lengthKnown ? strtoull(contentLength.c_str(), nullptr, 10) : kUnknownLength;
        const std::string xLength = headerValue(info.head, "X-Content-Length");
        if (!xLength.empty()) {
            // The smaller of the two lengths counts, and X-Content-Length alone is enough to make
            // the length known.
            info.total = std::min<uint64_t>(info.total, strtoull(xLength.c_str(), nullptr, 10));
            info.lengthKnown = true;
        }
        info.chunked = strncasecmp(headerValue(info.head, "Transfer-Encoding").c_str(), "chunked", 7) == 0;
        // Chunks state their own sizes, so the length headers are disregarded.
        if (info.chunked) {
            info.total = kUnknownLength;
            info.lengthKnown = false;
        }
        if (info.total == 0) return -1;
    }
    if (info.kind == 1 && !info.bodySeen && bodyLength > 0) {
        info.bodySeen = true;
        // A page in place of the medium (an XML answer, a script redirect) goes to the client as well.
        // Only the start of the body is looked at: media bytes may hold any text further on.
        const std::string first(body, std::min<size_t>(bodyLength, 2048));
        if (first.find("<?xml") != std::string::npos || first.find("Location") != std::string::npos ||
            first.find("App.Dispatch.response") != std::string::npos ||
            info.request.find("App.Dispatch.response") != std::string::npos) {
            info.errorReply = (info.head + std::string(body, bodyLength)).substr(0, kErrorReplySize);
            // Makes the record count as complete, so the closing neither reconnects nor marks the
            // fetch as given up, and GetErrorMsg can deliver the page.
            info.received = info.total;
            return -1;
        }
    }
    if (!info.chunked) {
        if (OnBody(info, hash, body, bodyLength) < 0) return -1;
        return closed ? OnBodyEnd(info, hash) : 0;
    }
    // Chunked body: sizes in hexadecimal lines, each chunk followed by a line end, 0 ends it.
    for (size_t i = 0; i < bodyLength && info.chunkState != 3;) {
        // The state and the partial line live in the record, because a read may end anywhere, even
        // within a size line.
        if (info.chunkState == 0) {
            info.chunkLine.push_back(body[i++]);
            if (info.chunkLine.size() > 64) return -1;
            if (info.chunkLine.size() >= 2 &&
                info.chunkLine.compare(info.chunkLine.size() - 2, 2, "\r\n") == 0) {
                char* end = nullptr;
                // "1a\r\n" announces 26 bytes. Parsing stops at the first character that is no
                // hexadecimal digit, so an extension after the size is ignored.
                info.chunkLeft = strtoull(info.chunkLine.c_str(), &end, 16);
                if (end == info.chunkLine.c_str()) return -1;
                info.chunkLine.clear();
                // A size of 0 ends the body; whatever follows it is not read as data.
                info.chunkState = info.chunkLeft ? 1 : 3;
            }
        } else if (info.chunkState == 1) {
            const size_t take = static_cast<size_t>(std::min<uint64_t>(info.chunkLeft, bodyLength - i));
            if (OnBody(info, hash, body + i, take) < 0) return -1;
            info.chunkLeft -= take;
            i += take;
            if (info.chunkLeft == 0) info.chunkState = 2;
        } else {
            // The two bytes behind a chunk's data are taken by count and not compared with a line
            // end.
            info.chunkLine.push_back(body[i++]);
            if (info.chunkLine.size() == 2) {
                info.chunkLine.clear();
                info.chunkState = 0;
            }
        }
    }
    if (closed) return OnBodyEnd(info, hash);
    if (info.chunkState == 3) {
        // The last chunk: a medium's connection stays until the origin closes it, as after a known length.
        const int result = OnBodyEnd(info, hash);
        return info.kind == 1 ? 0 : result;
    }
    return 0;
}

// Ends ranges that connect too slowly or bring too little; the other kinds have no time limit
// here.
void CHttpAgent::CheckTimeouts() {
    const uint32_t now = VexoGetTickCount();
    // Runs at most once a second. The unsigned difference stays right when the tick count wraps.
    if (now - m_lastCheck < 1000) return;
    m_lastCheck = now;
    std::lock_guard<std::recursive_mutex> lock(m_recordLock);
    std::vector<std::string> failed;
    for (auto& [hash, info] : m_records) {
        if (info->kind != 3) continue;
        const uint32_t sinceCreation = now - info->created;
        bool fail = false;
        if (info->connectTime < 0) {
            // A connection gets 3.5 seconds to come about.
            fail = sinceCreation > 3500;
        } else {
            const uint32_t sinceConnect = sinceCreation - static_cast<uint32_t>(info->connectTime);
            const uint64_t speed = sinceConnect ? (info->received + info->seedReceived) / sinceConnect : 0;
            // Speeds are bytes per millisecond since connecting, seed included. After 6000 ms,
            // 150000 bytes give 25 and fail. 240000 give 40 and pass, but 40 is too slow again
            // from 8001 ms on.
            fail = (sinceConnect >= 5001 && speed <= 29) || (sinceConnect >= 8001 && speed <= 49);
        }
        if (!fail) continue;
        if (!info->finished) {
            info->finished = true;
            // Here -2 means that no reply head had arrived.
            const int32_t speed =
                info->total == 0 ? -2
                                 : static_cast<int32_t>(sinceCreation ? info->received / sinceCreation : 0);
            const int32_t code = info->start == 0 ? 19 : 22;
            WriteLog(3, "send ulog failed speed %d, id %d, downlen %lld,filelen %lld\n", speed, code,
                     static_cast<long long>(info->received), static_cast<long long>(info->total));
            WriteLog(3, "int CHttpAgent::agentreqblock333333!!!!!!!!!!!!!!!!!!!!!\n");
            FinishRange(*info, hash, AgentResult::kTooSlow, speed, code);
        }
        // Collected first and erased after the loop, since erasing an entry would break the
        // iteration over the map.
        failed.push_back(hash);
    }
    for (const std::string& hash : failed) {
        RemoveSocket(hash);
        WithdrawSamples(hash);
        m_records.erase(hash);
    }
}

// The thread's loop: copies the slot table, polls the copy and acts on each event. A socket added
// meanwhile joins in the next round.
void CHttpAgent::Routine() {
    pollfd fds[kMaxSocks + 1];
    std::string hashes[kMaxSocks];
    uint64_t serials[kMaxSocks];
    while (m_running) {
        SettleSampleOps();
        int count;
        {
            std::lock_guard<std::mutex> lock(m_slotLock);
            count = m_count;
            for (int i = 0; i < count; ++i) {
                // A connecting socket reports its outcome by becoming writable; a connected one is
                // watched for data only.
                fds[i] = {m_slots[i].sock, static_cast<short>(m_slots[i].connected ? POLLIN : POLLOUT), 0};
                hashes[i] = m_slots[i].hash;
                serials[i] = m_slots[i].serial;
            }
        }
        fds[count] = {m_wakefd, POLLIN, 0};
        if (count == 0) {
            // Nothing to watch: a pause of 100 ms, which only stopping cuts short.
            if (poll(&fds[count], 1, 100) > 0) {
                uint64_t value;
                (void)!read(m_wakefd, &value, sizeof value);
            }
            continue;
        }
        CheckTimeouts();
        SettleSampleOps();
        int n = poll(fds, static_cast<nfds_t>(count + 1), 20);
        if (!m_running) break;
        if (n < 0) {
            // Saved first, because usleep may change errno.
            const int error = errno;
            usleep(10000);
            if (error == EINTR || error == EBADF) {
                WriteLog(2, "httpagent poll fail %d and continue\n", error);
            } else {
                WriteLog(1, "HttpAgent poll error %d\n", error);
            }
            continue;
        }
        if (fds[count].revents & POLLIN) {
            uint64_t value;
            (void)!read(m_wakefd, &value, sizeof value);
        }
        for (int k = 0; k < count; ++k) {
            const short events = fds[k].revents;
            if (!events) continue;
            bool present = false;
            bool connected = false;
            {
                std::lock_guard<std::mutex> lock(m_slotLock);
                for (int i = 0; i < m_count && !present; ++i) {
                    // The socket may have been closed since the copy was made, and its descriptor
                    // number given to a new connection. Serials come from a running count, so only
                    // they identify the slot.
                    if (m_slots[i].serial == serials[k]) {
                        present = true;
                        connected = m_slots[i].connected;
                    }
                }
            }
            if (!present) continue;
            const std::string& hash = hashes[k];
            // Tested before the error flags, so that data arriving together with a hang-up is
            // still read.
            if (events & POLLIN) {
                if (connected) {
                    if (OnData(hash, fds[k].fd) == -1) {
                        WriteLog(3, "recv data failed -1\n");
                        TerminalSock(bytes(hash), 0, 0, 0);
                    }
                } else {
                    WriteLog(2, "not connect and recv event\n");
                    TerminalSock(bytes(hash), 0, 0, 0);
                }
            } else if ((events & POLLOUT) && !connected) {
                int error = 0;
                socklen_t length = sizeof error;
                // Writable means only that the attempt is over; SO_ERROR tells whether it
                // succeeded.
                if (getsockopt(fds[k].fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
                    OnConnected(hash, fds[k].fd, serials[k]);
                else
                    OnConnectFail(hash);
            } else if (events & (POLLERR | POLLHUP | POLLNVAL)) {
                WriteLog(2, "Httpagent have error event %X, %d\n", static_cast<unsigned>(events), fds[k].fd);
                OnConnectFail(hash);
            }
            SettleSampleOps();
        }
    }
}

// Copies bytes of a range that is still in memory and returns their number. Returns -1 when the
// stretch has not fully arrived, and 0 when it has but lies in a cache file. With start 1000,
// total 500 and received 200, a read of 100 at 1100 succeeds while one of 150 gives -1.
int32_t CHttpAgent::ReadData(const uint8_t hash[20], uint8_t* buffer, uint64_t length, uint64_t position) {
    std::lock_guard<std::recursive_mutex> lock(m_recordLock);
    auto info = Find(key(hash));
    if (!info || info->state == 2 || info->total == 0 || info->received == 0) return -1;
    if (position < info->start || position - info->start >= info->total) return -1;
    // Cut at the range's end: with a start of 1000 and a total of 500, a read of 100 at 1450 wants
    // 50.
    const uint64_t wanted = std::min<uint64_t>(length, info->start + info->total - position);
    if (position + wanted > info->start + info->received) return -1;
    // Web media keep their body in the cache file only.
    if (info->data.empty()) return 0;
    const uint64_t n = std::min<uint64_t>(
        {wanted, info->data.size() - (position - info->start), static_cast<uint64_t>(INT32_MAX)});
    memcpy(buffer, info->data.data() + (position - info->start), static_cast<size_t>(n));
    return static_cast<int32_t>(n);
}

// Returns the reply's length, -1 without a record, or 0 when there is no reply or it is still
// being collected. The buffer must hold kErrorReplySize bytes, and no terminator is written.
int CHttpAgent::GetErrorMsg(const uint8_t hash[20], char* buffer) {
    std::lock_guard<std::recursive_mutex> lock(m_recordLock);
    auto info = Find(key(hash));
    if (!info) return -1;
    if (info->errorPending) return 0;
    memcpy(buffer, info->errorReply.data(), info->errorReply.size());
    return static_cast<int>(info->errorReply.size());
}

int CHttpAgent::GetTaskHash(const uint8_t agentHash[20], uint8_t taskHash[20]) {
    std::lock_guard<std::mutex> lock(m_taskHashLock);
    auto it = m_taskHashes.find(key(agentHash));
    if (it == m_taskHashes.end()) return 0;
    memcpy(taskHash, it->second.data(), 20);
    return 1;
}

void CHttpAgent::SetTaskHash(const uint8_t agentHash[20], const uint8_t taskHash[20]) {
    std::lock_guard<std::mutex> lock(m_taskHashLock);
    // emplace keeps an existing entry, so the first task hash learnt for a medium stays.
    m_taskHashes.emplace(key(agentHash), key(taskHash));
}

// Bytes per second over the ten-second window: 5000000 bytes give 500000. A complete medium
// reports 0.
uint32_t CHttpAgent::GetSpeed(const uint8_t hash[20]) {
    std::lock_guard<std::recursive_mutex> lock(m_recordLock);
    auto info = Find(key(hash));
    if (!info || info->Complete()) return 0;
    return info->window > 0 ? static_cast<uint32_t>(info->window / 10) : 0;
}

// A complete medium gives 0, the same as an unknown hash.
uint64_t CHttpAgent::GetDownloadedLen(const uint8_t hash[20]) {
    std::lock_guard<std::recursive_mutex> lock(m_recordLock);
    auto info = Find(key(hash));
    return !info || info->Complete() ? 0 : info->received;
}

// Gives 0 before a reply head has arrived, and kUnknownLength while the length is not known.
uint64_t CHttpAgent::GetFileLen(const uint8_t hash[20]) {
    std::lock_guard<std::recursive_mutex> lock(m_recordLock);
    auto info = Find(key(hash));
    return info ? info->total : 0;
}

std::string CHttpAgent::GetCachePath(const uint8_t hash[20]) {
    std::lock_guard<std::recursive_mutex> lock(m_recordLock);
    auto info = Find(key(hash));
    return info ? info->cachePath : std::string();
}

std::vector<agenttaskinfo> CHttpAgent::GetWebTaskList() {
    std::vector<std::string> order;
    {
        // The slot lock is let go before the record lock is taken, because elsewhere the two are
        // taken in the opposite order.
        std::lock_guard<std::mutex> lock(m_slotLock);
        for (int i = 0; i < m_count; ++i) order.push_back(m_slots[i].hash);
    }
    std::vector<agenttaskinfo> list;
    {
        std::lock_guard<std::recursive_mutex> lock(m_recordLock);
        for (const std::string& hash : order) {
            auto info = Find(hash);
            // Only unfinished web media that still have a socket are listed.
            if (!info || info->kind != 1 || info->Complete()) continue;
            agenttaskinfo entry{};
            memcpy(entry.hash, hash.data(), 20);
            entry.speed = info->window > 0 ? static_cast<uint32_t>(info->window / 10) : 0;
            entry.received = info->received;
            entry.total = info->total;
            const size_t slash = info->url.rfind('/');
            const std::string name = slash == std::string::npos ? info->url : info->url.substr(slash + 1);
            // The entry starts zeroed and the last byte is left out, so a cut name is still
            // terminated.
            memcpy(entry.name, name.data(), std::min(name.size(), sizeof entry.name - 1));
            list.push_back(entry);
        }
    }
    std::lock_guard<std::mutex> lock(m_webListLock);
    m_webTasks = list;
    return list;
}

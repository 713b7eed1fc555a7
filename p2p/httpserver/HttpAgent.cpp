#include "p2p/httpserver/HttpAgent.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineLog.h"
#include "p2p/core/TaskMgr.h"
#include "p2p/core/Utility.h"
#include "p2p/core/VexoEvent.h"

namespace {
constexpr size_t kMaxHeader = 16384;
constexpr size_t kReadSize = 17408;

std::string key(const uint8_t hash[20]) { return std::string(reinterpret_cast<const char*>(hash), 20); }

// The value of a header line in a reply head (name without case), or empty.
std::string headerValue(const std::string& head, const char* name) {
    const size_t length = strlen(name);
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
}  // namespace

struct CHttpAgent::Info {
    int kind = 1;  // 1 web medium, 3 range request
    uint64_t requested = 0;
    std::vector<uint8_t> data;  // range requests: the body
    uint32_t seedLength = 0;
    std::vector<uint8_t> seed;
    std::string request;  // the client's request as received
    std::string url;
    std::string cachePath;
    int64_t start = 0;
    uint32_t address = 0;
    uint16_t port = 0;
    int state = 0;  // 0 created, 3 connected, 1 closed, 2 given up
    int cacheFd = -1;
    std::string head;  // the reply head, collected until its blank line
    bool headDone = false;
    std::string errorReply;
    uint64_t total = 0;
    uint64_t received = 0;
    bool finished = false;
    // Chunked transfer: bytes left of the current chunk, and the chunk-size line being read.
    bool chunked = false;
    uint64_t chunkLeft = 0;
    std::string chunkLine;
    int chunkState = 0;  // 0 size line, 1 data, 2 line end after data, 3 done
    ~Info() {
        if (cacheFd >= 0) close(cacheFd);
    }
};

namespace {
std::mutex g_agentLock;
CHttpAgent* g_agent = nullptr;
}  // namespace

CHttpAgent* CHttpAgent::Instance() {
    std::lock_guard<std::mutex> lock(g_agentLock);
    if (!g_agent) g_agent = new CHttpAgent();
    return g_agent;
}

void CHttpAgent::FreeInstance() {
    std::lock_guard<std::mutex> lock(g_agentLock);
    delete g_agent;
    g_agent = nullptr;
}

CHttpAgent::CHttpAgent() { m_wakefd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

CHttpAgent::~CHttpAgent() {
    Stop();
    if (m_wakefd >= 0) close(m_wakefd);
}

int CHttpAgent::Start() {
    if (m_running.exchange(true)) return 0;
    m_thread = std::thread([this] { Routine(); });
    return 0;
}

int CHttpAgent::Stop() {
    if (!m_running.exchange(false)) return 0;
    Wake();
    if (m_thread.joinable()) m_thread.join();
    std::lock_guard<std::mutex> slots(m_slotLock);
    for (int i = 0; i < m_count; ++i) close(m_slots[i].sock);
    m_count = 0;
    std::lock_guard<std::mutex> records(m_recordLock);
    m_records.clear();
    return 0;
}

void CHttpAgent::Wake() {
    const uint64_t one = 1;
    if (m_wakefd >= 0) (void)!write(m_wakefd, &one, sizeof one);
}

std::shared_ptr<CHttpAgent::Info> CHttpAgent::Find(const std::string& hash) {
    std::lock_guard<std::mutex> lock(m_recordLock);
    auto it = m_records.find(hash);
    return it == m_records.end() ? nullptr : it->second;
}

int CHttpAgent::AddTask(const std::string& request, const std::string& url, const uint8_t agentHash[20],
                        int start) {
    const std::string hash = key(agentHash);
    WriteLog(3, "\nCHttpAgent::AddTask  %s,,%s\n", request.c_str(), url.c_str());
    if (auto old = Find(hash)) {
        if (old->total != 0 && old->total == old->received) return 2;
        WriteLog(3, "AddTask repeate and remove previous task!!\n");
        DelTask(agentHash);
    }
    auto info = std::make_shared<Info>();
    info->request = request.substr(0, 2047);
    info->url = url.substr(0, 1023);
    info->start = start;
    char temp[1024];
    std::string folder = GetTempDirectory(sizeof temp, temp) > 0 ? std::string(temp) : std::string("/tmp/");
    folder += "vexoacc/";
    CreateDirectoryPath(folder.c_str());
    std::string name;
    GetUrlFileName(url.c_str(), name);
    ReplaceInvalidFileNameChars(name);
    if (name.empty()) name = "medium";
    if (start != 0) name += "_" + std::to_string(start);
    info->cachePath = folder + name;
    if (ParseHttpHost(request.c_str(), &info->address, &info->port) != 0 || info->address == 0) return -1;

    int sock = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (sock < 0) return -1;
    int size = 131072;
    setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    {
        std::lock_guard<std::mutex> lock(m_slotLock);
        if (m_count >= kMaxSocks) {
            close(sock);
            return -1;
        }
        m_slots[m_count] = {hash, sock, false};
        ++m_count;
    }
    {
        std::lock_guard<std::mutex> lock(m_recordLock);
        m_records[hash] = info;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = info->address;
    address.sin_port = info->port;
    if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        DelTask(agentHash);
        return -1;
    }
    Wake();
    return 1;
}

int CHttpAgent::DelTask(const uint8_t hash[20]) {
    const std::string k = key(hash);
    {
        std::lock_guard<std::mutex> lock(m_slotLock);
        for (int i = 0; i < m_count; ++i) {
            if (m_slots[i].hash == k) {
                RemoveSlot(i);
                break;
            }
        }
    }
    std::lock_guard<std::mutex> lock(m_recordLock);
    m_records.erase(k);
    return 0;
}

void CHttpAgent::RemoveSlot(int index) {
    close(m_slots[index].sock);
    --m_count;
    m_slots[index] = m_slots[m_count];
    m_slots[m_count] = Slot{};
}

std::string CHttpAgent::BlockRequest(const Info& info, const std::string& hash) {
    // The URL in its zero-filled field is what the Key and Auth signatures cover.
    uint8_t field[1024] = {};
    memcpy(field, info.url.data(), std::min<size_t>(info.url.size(), sizeof field - 1));
    char date[32];
    GetTimeString(date, 0);
    char keyText[6];
    MakeRequestKey(keyText, field);
    char auth[17];
    MakeRequestAuth(auth, field, info.start, date);
    char host[16];
    IpToString(info.address, host);
    const int reqMeta = info.start == 0 && CTaskMgr::Instance()->InitTaskFromSeed(
                                               reinterpret_cast<const uint8_t*>(hash.data())) != 1;
    char text[2048];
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

void CHttpAgent::OnConnected(int index) {
    Slot& slot = m_slots[index];
    auto info = Find(slot.hash);
    if (!info) return;
    info->state = 3;
    slot.connected = true;
    std::string request = info->request;
    if (info->kind == 3) {
        WriteLog(3, "#############CAgentInfo::_BLOCK: OnConnected!!!\n");
        request = BlockRequest(*info, slot.hash);
    }
    // A proxy request names an absolute URL: the origin gets its path, with the client's header lines.
    const size_t absolute = request.find("GET http://");
    if (absolute != std::string::npos) {
        const size_t path = request.find('/', absolute + 11);
        request = "GET " + (path == std::string::npos ? std::string("/") : request.substr(path));
    }
    size_t sent = 0;
    while (sent < request.size()) {
        ssize_t n = send(slot.sock, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            break;
        }
        sent += static_cast<size_t>(n);
    }
}

bool CHttpAgent::OnBody(Info& info, const char* data, size_t length) {
    if (length == 0) return true;
    if (info.kind == 3) {
        // The task's seed comes first when the server sends one, then the data.
        while (length > 0 && info.seed.size() < info.seedLength) {
            const size_t take = std::min<size_t>(length, info.seedLength - info.seed.size());
            info.seed.insert(info.seed.end(), data, data + take);
            data += take;
            length -= take;
        }
        // Never more than was asked for, whatever length the server announced.
        const uint64_t want = std::min(info.total, info.requested);
        const size_t take = static_cast<size_t>(std::min<uint64_t>(length, want - info.received));
        if (info.data.size() < want) info.data.resize(static_cast<size_t>(want));
        memcpy(info.data.data() + info.received, data, take);
        info.received += take;
        if (info.received == want) info.finished = true;
        return true;
    }
    if (info.cacheFd < 0) {
        WriteLog(3, "\nCHttpAgent::first OnData,Content len:%d,%s\n", static_cast<int>(info.total),
                 info.url.c_str());
        info.cacheFd = open(info.cachePath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (info.cacheFd < 0) return false;
    }
    length = static_cast<size_t>(std::min<uint64_t>(length, info.total - info.received));
    if (pwrite(info.cacheFd, data, length, static_cast<off_t>(info.received)) != static_cast<ssize_t>(length))
        return false;
    info.received += length;
    if (info.received == info.total && !info.finished) {
        info.finished = true;
        fdatasync(info.cacheFd);
        WriteLog(3, "\nCHttpAgent::OnData %s,,%s\n", info.url.c_str(), info.cachePath.c_str());
    }
    return true;
}

bool CHttpAgent::OnData(Info& info, int sock) {
    char buffer[kReadSize];
    for (;;) {
        ssize_t n = recv(sock, buffer, sizeof buffer, 0);
        if (n == 0) return false;
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        const char* body = buffer;
        size_t bodyLength = static_cast<size_t>(n);
        if (!info.headDone) {
            // The reply head is collected across reads up to its blank line.
            const size_t before = info.head.size();
            info.head.append(buffer, static_cast<size_t>(n));
            const size_t end = info.head.find("\r\n\r\n");
            if (end == std::string::npos) {
                if (info.head.size() > kMaxHeader) return false;
                continue;
            }
            info.headDone = true;
            const std::string whole = info.head;
            info.head.resize(end + 4);
            body = buffer + (end + 4 - before);
            bodyLength = static_cast<size_t>(n) - (end + 4 - before);
            int status = 0;
            if (sscanf(info.head.c_str(), "HTTP/1.%*d %d", &status) != 1) return false;
            if (status != 200 && status != 206) {
                // Not data: the client gets the origin's reply as it is.
                info.errorReply = whole.substr(0, kErrorReplySize);
                info.total = info.received = 0;
                return false;
            }
            const std::string contentLength = headerValue(info.head, "Content-Length");
            info.total =
                contentLength.empty() ? kUnknownLength : strtoull(contentLength.c_str(), nullptr, 10);
            const std::string xLength = headerValue(info.head, "X-Content-Length");
            if (!xLength.empty())
                info.total = std::min<uint64_t>(info.total, strtoull(xLength.c_str(), nullptr, 10));
            // A page in place of the medium (an XML answer, a script redirect) goes to the client as well.
            // Only the start of the body is looked at: media bytes may hold any text further on.
            const std::string first(body, std::min<size_t>(bodyLength, 2048));
            if (info.kind == 1 &&
                (first.find("<?xml") != std::string::npos || first.find("Location") != std::string::npos ||
                 first.find("App.Dispatch.response") != std::string::npos ||
                 info.request.find("App.Dispatch.response") != std::string::npos)) {
                info.errorReply = whole.substr(0, kErrorReplySize);
                info.received = info.total;
                return false;
            }
            info.chunked =
                strncasecmp(headerValue(info.head, "Transfer-Encoding").c_str(), "chunked", 7) == 0;
            if (info.chunked) info.total = kUnknownLength;
        }
        if (!info.chunked) {
            if (!OnBody(info, body, bodyLength)) return false;
        } else {
            // Chunked body: sizes in hexadecimal lines, each chunk followed by a line end, 0 ends it.
            for (size_t i = 0; i < bodyLength && info.chunkState != 3;) {
                if (info.chunkState == 0) {
                    info.chunkLine.push_back(body[i++]);
                    if (info.chunkLine.size() > 64) return false;
                    if (info.chunkLine.size() >= 2 &&
                        info.chunkLine.compare(info.chunkLine.size() - 2, 2, "\r\n") == 0) {
                        info.chunkLeft = strtoull(info.chunkLine.c_str(), nullptr, 16);
                        info.chunkLine.clear();
                        info.chunkState = info.chunkLeft ? 1 : 3;
                    }
                } else if (info.chunkState == 1) {
                    const size_t take =
                        static_cast<size_t>(std::min<uint64_t>(info.chunkLeft, bodyLength - i));
                    if (!OnBody(info, body + i, take)) return false;
                    info.chunkLeft -= take;
                    i += take;
                    if (info.chunkLeft == 0) info.chunkState = 2;
                } else {
                    info.chunkLine.push_back(body[i++]);
                    if (info.chunkLine.size() == 2) {
                        info.chunkLine.clear();
                        info.chunkState = 0;
                    }
                }
            }
            if (info.chunkState == 3 && !info.finished) {
                info.total = info.received;
                info.finished = true;
                return false;
            }
        }
        if (info.finished) return false;
    }
}

void CHttpAgent::Routine() {
    pollfd fds[kMaxSocks + 1];
    std::string hashes[kMaxSocks];
    while (m_running) {
        int count;
        {
            std::lock_guard<std::mutex> lock(m_slotLock);
            count = m_count;
            for (int i = 0; i < count; ++i) {
                fds[i] = {m_slots[i].sock, static_cast<short>(m_slots[i].connected ? POLLIN : POLLOUT), 0};
                hashes[i] = m_slots[i].hash;
            }
        }
        fds[count] = {m_wakefd, POLLIN, 0};
        int n = poll(fds, static_cast<nfds_t>(count + 1), 1000);
        if (!m_running) break;
        if (n < 0) {
            if (errno != EINTR && errno != EBADF) WriteLog(1, "HttpAgent poll error %d\n", errno);
            continue;
        }
        if (fds[count].revents & POLLIN) {
            uint64_t value;
            (void)!read(m_wakefd, &value, sizeof value);
        }
        for (int k = 0; k < count; ++k) {
            if (!fds[k].revents) continue;
            std::unique_lock<std::mutex> lock(m_slotLock);
            int i = 0;
            while (i < m_count && (m_slots[i].sock != fds[k].fd || m_slots[i].hash != hashes[k])) ++i;
            if (i == m_count) continue;
            bool end = false;
            if (!m_slots[i].connected) {
                int error = 0;
                socklen_t length = sizeof error;
                if ((fds[k].revents & POLLOUT) &&
                    getsockopt(fds[k].fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
                    OnConnected(i);
                } else {
                    WriteLog(2, "\nCHttpAgent::OnConnectFail ,%s\n",
                             HashToHex(reinterpret_cast<const uint8_t*>(hashes[k].data())).c_str());
                    end = true;
                }
            } else if (fds[k].revents & (POLLIN | POLLERR | POLLHUP)) {
                auto info = Find(hashes[k]);
                end = !info || !OnData(*info, fds[k].fd);
                if (end && info) info->state = info->finished || !info->errorReply.empty() ? 1 : 2;
            }
            if (end) RemoveSlot(i);
        }
    }
}

int32_t CHttpAgent::ReadData(const uint8_t hash[20], uint8_t* buffer, uint64_t length, uint64_t position) {
    auto info = Find(key(hash));
    std::lock_guard<std::mutex> lock(m_slotLock);
    if (!info || info->state == 2 || info->total == 0 || info->received == 0) return -1;
    if (position < static_cast<uint64_t>(info->start) || position >= info->start + info->total) return -1;
    // Web media keep their body in the cache file only; the task serves it once it exists.
    if (info->data.empty()) return 0;
    const uint64_t end = info->start + info->received;
    if (position + std::min<uint64_t>(length, info->start + info->total - position) > end) return -1;
    const uint64_t n = std::min<uint64_t>({length, end - position, static_cast<uint64_t>(INT32_MAX)});
    memcpy(buffer, info->data.data() + (position - info->start), static_cast<size_t>(n));
    return static_cast<int32_t>(n);
}

int CHttpAgent::GetErrorMsg(const uint8_t hash[20], char* buffer) {
    auto info = Find(key(hash));
    if (!info) return -1;
    std::lock_guard<std::mutex> lock(m_slotLock);  // the agent thread writes the reply under this lock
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
    m_taskHashes.emplace(key(agentHash), key(taskHash));
}

uint64_t CHttpAgent::GetFileLen(const uint8_t hash[20]) {
    auto info = Find(key(hash));
    if (!info) return 0;
    std::lock_guard<std::mutex> lock(m_slotLock);
    return info->total;
}

uint64_t CHttpAgent::GetDownloadedLen(const uint8_t hash[20]) {
    auto info = Find(key(hash));
    if (!info) return 0;
    std::lock_guard<std::mutex> lock(m_slotLock);
    return info->received;
}

std::string CHttpAgent::GetCachePath(const uint8_t hash[20]) {
    auto info = Find(key(hash));
    return info ? info->cachePath : std::string();
}

int CHttpAgent::agentreqblock(const std::string& url, const HttpAgentRequest& request,
                              const uint8_t hash[20]) {
    if (Find(key(hash))) DelTask(hash);
    if (request.length == 0 || request.address == 0) return 0;
    auto info = std::make_shared<Info>();
    info->kind = 3;
    info->url = url.substr(0, 1023);
    info->start = static_cast<int64_t>(request.start);
    info->requested = request.length;
    info->address = request.address;
    info->port = request.port;
    int sock = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (sock < 0) return 0;
    {
        std::lock_guard<std::mutex> lock(m_slotLock);
        if (m_count >= kMaxSocks) {
            close(sock);
            return 0;
        }
        m_slots[m_count] = {key(hash), sock, false};
        ++m_count;
    }
    {
        std::lock_guard<std::mutex> lock(m_recordLock);
        m_records[key(hash)] = info;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = info->address;
    address.sin_port = info->port;
    if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        WriteLog(2, "request block connect failed %u\n", static_cast<unsigned>(ntohs(info->port)));
        DelTask(hash);
        return 0;
    }
    Wake();
    return 1;
}

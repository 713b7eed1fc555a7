#include "p2p/httpserver/HttpServer.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <system_error>
#include <thread>

#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineLog.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/EngineStatus.h"
#include "p2p/core/Sha1.h"
#include "p2p/core/Utility.h"
#include "p2p/core/VexoEvent.h"
#include "p2p/httpserver/HttpAgentSource.h"
#include "p2p/httpserver/HttpRequest.h"
#include "p2p/httpserver/HttpServerHost.h"
#include "p2p/httpserver/HttpTaskSource.h"
#include "p2p/httpserver/LocalDocuments.h"
#include "p2p/httpserver/MediaType.h"

struct CHttpServer::Slot {
    int sock = -1;
    uint32_t peerAddress = 0;
    bool local = false;
    uint64_t readPos = kIdlePos;
    uint64_t endPos = kToEnd;
    uint8_t taskHash[20] = {};
    uint8_t agentHash[20] = {};
    bool keepAlive = false;
    bool headerDue = false;  // the 200 header goes out with the first task bytes
    const char* contentType = "application/octet-stream";  // of the file being sent
    int file = -1;           // an N+ file
    uint32_t bufLen = 0;
    uint32_t sentOffset = 0;
    std::string reply;  // header or complete reply text, sent before the chunk
    size_t replySent = 0;
    bool closeAfterReply = false;
    size_t requestLength = 0;
    bool served = false;      // a response went out on this connection
    uint32_t headSince = 0;   // tick the current request head began (accept or its first byte)
    uint32_t idleSince = 0;   // tick the previous response ended
    char request[kMaxRequest + 1];
    uint8_t buffer[kSendBufferSize];

    bool Busy() const { return readPos != kIdlePos || replySent < reply.size(); }
};

namespace {

const char kRequestTooLarge[] = "HTTP/1.1 431 Request Header Fields Too Large\r\n\r\n";
const char kNotFound[] = "HTTP/1.1 404 Not Found\r\n\r\n";
const char kForbidden[] = "HTTP/1.1 403 Forbidden\r\n\r\n";
const char kUnsatisfiable[] = "HTTP/1.1 416 Range Not Satisfiable\r\n\r\n";

std::string hashSeedName(std::string path) {
    // The data path becomes one file name in the seed folder.
    for (char& c : path) {
        if (c == ':' || c == '\\' || c == '/') c = '_';
    }
    return path + ".torrent";
}

}  // namespace

struct CHttpServer::SeedFetch {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
};

// Fetches a task's seed from the page that linked it; runs on its own thread so the server never waits.
// Stop() joins the fetches (each ends within the engine's HTTP time-outs); ended ones are joined here.
void CHttpServer::FetchSeed(std::string url, std::string target) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::vector<std::thread> ended;
    std::lock_guard<std::mutex> guard(m_seedLock);
    for (auto it = m_seedFetches.begin(); it != m_seedFetches.end();) {
        if (it->done->load()) {
            ended.push_back(std::move(it->thread));
            it = m_seedFetches.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& thread : ended) thread.join();
    try {
        m_seedFetches.push_back({std::thread([url = std::move(url), target = std::move(target), done] {
                                     HttpGetToFile(url.c_str(), target.c_str());
                                     done->store(true);
                                 }),
                                 done});
    } catch (const std::system_error&) {
        WriteLog(1, "httpserver cannot start a seed fetch\n");
    }
}

CHttpServer::CHttpServer(IHttpServerHost* mgr) : m_mgr(mgr), m_slots(new Slot[kMaxSocks]) {
    m_wakefd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    for (auto& p : m_pollfds) p = {-1, 0, 0};
}

CHttpServer::~CHttpServer() {
    Stop();
    if (m_wakefd >= 0) close(m_wakefd);
    if (m_spareFd >= 0) close(m_spareFd);
    delete[] m_slots;
}

int CHttpServer::Start() {
    if (m_running.exchange(true)) return 0;
    try {
        m_thread = std::thread([this] {
            pthread_setname_np(pthread_self(), "p2p-httpserver");
            Routine();
        });
    } catch (const std::system_error&) {
        WriteLog(1, "httpserver cannot start a server thread\n");
        m_running = false;
        return -1;
    }
    return 0;
}

int CHttpServer::Stop() {
    m_running = false;
    Wake();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
    std::vector<SeedFetch> fetches;
    {
        std::lock_guard<std::mutex> guard(m_seedLock);
        fetches.swap(m_seedFetches);
    }
    for (auto& fetch : fetches) fetch.thread.join();
    CEngineAutoLock lock(&m_lock);
    while (m_count > 0) RemoveSock(m_slots[m_count - 1].sock);
    m_listensock = -1;
    m_listenPort = 0;
    return 0;
}

void CHttpServer::Wake() {
    const uint64_t one = 1;
    if (m_wakefd >= 0) (void)!write(m_wakefd, &one, sizeof one);
}

int CHttpServer::SockCount() {
    CEngineAutoLock lock(&m_lock);
    return m_count;
}

std::vector<short> CHttpServer::ConnectionPollEvents() {
    CEngineAutoLock lock(&m_lock);
    std::vector<short> events;
    for (int i = 0; i < m_count; ++i)
        if (m_slots[i].sock != m_listensock) events.push_back(m_pollfds[i].events);
    return events;
}

void CHttpServer::ResetSlot(Slot& slot, int sock, uint32_t peerAddress) {
    slot.sock = sock;
    slot.peerAddress = peerAddress;
    slot.local = m_mgr->IsLocalClient(peerAddress);
    slot.readPos = kIdlePos;
    slot.endPos = kToEnd;
    memset(slot.taskHash, 0, 20);
    memset(slot.agentHash, 0, 20);
    slot.keepAlive = false;
    slot.headerDue = false;
    slot.contentType = "application/octet-stream";
    slot.file = -1;
    slot.bufLen = slot.sentOffset = 0;
    slot.reply.clear();
    slot.replySent = 0;
    slot.closeAfterReply = false;
    slot.requestLength = 0;
    slot.served = false;
    slot.headSince = slot.idleSince = VexoGetTickCount();
}

int CHttpServer::AddSock(int sock, uint32_t peerAddress) {
    CEngineAutoLock lock(&m_lock);
    if (m_count >= kMaxSocks || !m_running) return 0;
    int size = 131072;
    setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    VexoSetNonBlocking(sock);
    ResetSlot(m_slots[m_count], sock, peerAddress);
    m_pollfds[m_count] = {sock, EventsOf(m_slots[m_count]), 0};
    ++m_count;
    Wake();
    return 1;
}

int CHttpServer::RemoveSock(int sock) {
    CEngineAutoLock lock(&m_lock);
    if (sock == m_listensock) WriteLog(3, "remove listen socket %d\n", sock);
    int i = 0;
    while (i < m_count && m_slots[i].sock != sock) ++i;
    if (i == m_count) return 0;
    WriteLog(3, "remove socket %d, i %d\n", sock, i);
    Slot& freed = m_slots[i];
    close(sock);
    if (freed.file >= 0) close(freed.file);
    freed.file = -1;
    --m_count;
    if (i != m_count) {
        // The last slot in use moves into the freed one, with the unsent part of its chunk.
        Slot& last = m_slots[m_count];
        freed.sock = last.sock;
        freed.peerAddress = last.peerAddress;
        freed.local = last.local;
        freed.readPos = last.readPos;
        freed.endPos = last.endPos;
        memcpy(freed.taskHash, last.taskHash, 20);
        memcpy(freed.agentHash, last.agentHash, 20);
        freed.keepAlive = last.keepAlive;
        freed.headerDue = last.headerDue;
        freed.contentType = last.contentType;
        freed.file = last.file;
        freed.bufLen = last.bufLen;
        freed.sentOffset = last.sentOffset;
        memcpy(freed.buffer + last.sentOffset, last.buffer + last.sentOffset, last.bufLen - last.sentOffset);
        freed.reply = std::move(last.reply);
        freed.replySent = last.replySent;
        freed.closeAfterReply = last.closeAfterReply;
        freed.requestLength = last.requestLength;
        freed.served = last.served;
        freed.headSince = last.headSince;
        freed.idleSince = last.idleSince;
        memcpy(freed.request, last.request, last.requestLength);
        m_pollfds[i] = m_pollfds[m_count];
        last.file = -1;
    }
    m_slots[m_count].sock = -1;
    m_slots[m_count].reply.clear();
    m_pollfds[m_count] = {-1, 0, 0};
    return 1;
}

int CHttpServer::InitListen(uint16_t port) {
    int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        WriteLog(1, "httpserver init create listen socket fail %d\n", errno);
        return 0;
    }
    int one = 1;
    if (setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
        close(sock);
        return 0;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = GetEngineSettings()->listenBindAddress;
    address.sin_port = htons(port);
    if (bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        WriteLog(1, "Httpserver bind port %d fail %d\n", port, error);
        SetEngineStartFailure("the local media server cannot listen on port " + std::to_string(port) + ": " +
                              strerror(error));
        close(sock);
        return 0;
    }
    CEngineAutoLock lock(&m_lock);
    // The system's largest backlog: a burst of connections waits in the queue instead of being dropped.
    if (listen(sock, SOMAXCONN) != 0 || m_count >= kMaxSocks) {
        close(sock);
        return 0;
    }
    if (m_spareFd < 0) m_spareFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    VexoSetNonBlocking(sock);
    socklen_t length = sizeof address;
    getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
    ResetSlot(m_slots[m_count], sock, 0);
    m_pollfds[m_count] = {sock, POLLIN, 0};
    ++m_count;
    m_listensock = sock;
    m_listenPort = ntohs(address.sin_port);
    WriteLog(3, "+ bind port %d success +, listen sock %d, i %d\n", m_listenPort.load(), sock, m_count - 1);
    Wake();
    return 1;
}

int CHttpServer::ReInitListen(uint16_t port) {
    if (m_listensock == -1) return 0;
    CEngineAutoLock lock(&m_lock);
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(m_listensock, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
        WriteLog(3, "httpserver listen socket no error. No need reinit.\n");
        return 0;
    }
    WriteLog(2, "httpserver listen socket error %d, m_listensock %d\n", error, m_listensock.load());
    RemoveSock(m_listensock);
    m_listensock = -1;
    while (m_count > 0) RemoveSock(m_slots[m_count - 1].sock);
    if (InitListen(port)) return 1;
    WriteLog(1, "re-init httpserver failed\n");
    return 0;
}

bool CHttpServer::ReplaceHash(const uint8_t agentHash[20], const uint8_t taskHash[20]) {
    CEngineAutoLock lock(&m_lock);
    for (int i = 0; i < m_count; ++i) {
        if (m_slots[i].sock == m_listensock || memcmp(m_slots[i].agentHash, agentHash, 20) != 0) continue;
        memcpy(m_slots[i].taskHash, taskHash, 20);
        Wake();
        return true;
    }
    return false;
}

short CHttpServer::EventsOf(const Slot& slot) const {
    if (slot.sock == m_listensock)
        return std::chrono::steady_clock::now() < m_acceptPausedUntil ? 0 : POLLIN;
    // POLLIN, POLLERR, POLLHUP and POLLNVAL. A request that arrives while the previous response goes out is
    // collected and dispatched once that response is done; a client that closes reads as 0 bytes. Once the
    // request buffer is full nothing more can be read before then: the connection is not polled for reads,
    // so the response under way is not cut short.
    if (slot.requestLength >= kMaxRequest) return POLLERR | POLLHUP | POLLNVAL;
    return POLLIN | POLLERR | POLLHUP | POLLNVAL;
}

int CHttpServer::PollTimeout() {
    if (m_pollAgain) return 0;
    if (m_acceptPausedUntil != std::chrono::steady_clock::time_point{}) return 100;
    // The send step runs at least every 20 ms.
    return 20;
}

void CHttpServer::Routine() {
    WriteLog(3, "thread CHttpServer::Routine start %lu\n", static_cast<unsigned long>(pthread_self()));
    struct pollfd fds[kMaxSocks + 1];
    int passesWithoutPoll = 0;
    while (m_running) {
        int count;
        {
            CEngineAutoLock lock(&m_lock);
            OnTimerEvent();
            m_sendSteps.fetch_add(1);
            // A connection that drained its chunk and has more to send goes again at once: paced to one
            // 16 KiB chunk per 20 ms poll, a connection carries at most about 800 KB/s, less than a
            // high-rate video plays. Every few passes one poll still looks for requests and closed links.
            if (m_pollAgain && ++passesWithoutPoll < kPassesPerPoll) continue;
            passesWithoutPoll = 0;
            for (int i = 0; i < m_count; ++i) m_pollfds[i].events = EventsOf(m_slots[i]);
            count = m_count;
            memcpy(fds, m_pollfds, sizeof(struct pollfd) * static_cast<size_t>(count));
        }
        fds[count] = {m_wakefd, POLLIN, 0};
        m_polls.fetch_add(1);
        int n = poll(fds, static_cast<nfds_t>(count + 1), PollTimeout());
        if (!m_running) break;
        if (n < 0) {
            const int error = errno;
            if (error == EINTR) continue;
            // Logged, never the end of the host process: the loop goes on after a pause.
            if (error == EBADF)
                WriteLog(1, "httpserver poll error, maybe some socket has closed\n");
            else
                WriteLog(1, "httpserver poll error, and errno = %d\n", error);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        if (fds[count].revents & POLLIN) {
            uint64_t value;
            (void)!read(m_wakefd, &value, sizeof value);
        }
        if (m_listensock != -1) m_mgr->RetireEmptyServers();
        if (n == 0) continue;
        CEngineAutoLock lock(&m_lock);
        for (int k = 0; k < count; ++k) {
            if (!fds[k].revents) continue;
            // Slots may have moved since the poll: find the descriptor again.
            int i = 0;
            while (i < m_count && m_slots[i].sock != fds[k].fd) ++i;
            if (i == m_count) continue;
            const short revents = fds[k].revents;
            const int sock = fds[k].fd;
            if (sock == m_listensock) {
                if (revents & (POLLERR | POLLHUP | POLLNVAL)) {
                    WriteLog(2, "+++++ httpserver socket %d have except event %d\n", sock, revents);
                    m_mgr->Restart();
                } else if (revents & POLLIN) {
                    AcceptAll();
                }
                continue;
            }
            if (revents & POLLIN) OnReadable(i);
            i = 0;
            while (i < m_count && m_slots[i].sock != sock) ++i;
            if (i == m_count) continue;
            if (revents & (POLLERR | POLLHUP | POLLNVAL)) {
                WriteLog(3, "+++++ httpserver socket %d have except event %d\n", sock, revents);
                RemoveSock(sock);
            }
        }
    }
    WriteLog(3, "thread CHttpServer::Routine stop %lu\n", static_cast<unsigned long>(pthread_self()));
}

void CHttpServer::AcceptAll() {
    // Until the queue is empty; a pass is bounded so one flood cannot hold the thread for ever.
    for (int accepted = 0; accepted < 4096; ++accepted) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        int sock = accept4(m_listensock, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
        if (sock < 0) {
            if (errno == EINTR) continue;
            if (errno == EMFILE || errno == ENFILE) {
                if (!m_exhaustionLogged)
                    WriteLog(1, "httpserver out of descriptors (%d): connections are refused until one frees\n",
                             errno);
                m_exhaustionLogged = true;
                if (ShedOneConnection()) continue;
                // No spare left: stop watching the listener for a while instead of waking on it at once.
                m_acceptPausedUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
                return;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                WriteLog(1, "%s(%d)-%s: unknown accept error: %d, exit\n", __FILE__, __LINE__, __func__,
                         errno);
            return;
        }
        m_acceptPausedUntil = {};
        if (m_exhaustionLogged) WriteLog(2, "httpserver accepts connections again\n");
        m_exhaustionLogged = false;
        if (m_spareFd < 0) m_spareFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        WriteLog(3, "------ httpserver accept new socket %d\n", sock);
        if (m_mgr->AddSock(sock, address.sin_addr.s_addr) == 0) close(sock);
    }
}

bool CHttpServer::ShedOneConnection() {
    if (m_spareFd < 0) return false;
    close(m_spareFd);
    m_spareFd = -1;
    const int sock = accept4(m_listensock, nullptr, nullptr, SOCK_CLOEXEC);
    if (sock >= 0) close(sock);
    m_spareFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    return sock >= 0 && m_spareFd >= 0;
}

bool CHttpServer::PastDeadline(const Slot& slot, uint32_t now, const HttpServerTimeouts& limits) const {
    if (slot.sock == m_listensock || slot.Busy()) return false;
    if (slot.requestLength > 0 || !slot.served) {
        const uint32_t deadline = slot.local ? limits.headDeadlineMs : limits.foreignHeadDeadlineMs;
        return now - slot.headSince >= deadline;
    }
    const uint32_t idle = slot.local ? limits.idleTimeoutMs : limits.foreignIdleTimeoutMs;
    return now - slot.idleSince >= idle;
}

void CHttpServer::OnReadable(int index) {
    Slot& slot = m_slots[index];
    const size_t room = kMaxRequest - slot.requestLength;
    ssize_t n = room ? recv(slot.sock, slot.request + slot.requestLength, room, 0) : 0;
    if (n <= 0) {
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        WriteLog(3, "***** remove socket %d, i %d, socks %d, errno %d\n", slot.sock, index, m_count, errno);
        RemoveSock(slot.sock);
        return;
    }
    // A new request head begins: its deadline runs from its first byte.
    if (slot.requestLength == 0 && slot.served) slot.headSince = VexoGetTickCount();
    slot.requestLength += static_cast<size_t>(n);
    DispatchBuffered(slot);
}

void CHttpServer::DispatchBuffered(Slot& slot) {
    if (slot.Busy() || slot.requestLength == 0) return;
    slot.request[slot.requestLength] = '\0';
    const char* end = strstr(slot.request, "\r\n\r\n");
    if (!end) {
        // The request is collected until its blank line; one that never ends within the limit is refused.
        if (slot.requestLength >= kMaxRequest || strlen(slot.request) != slot.requestLength) {
            slot.reply = kRequestTooLarge;
            slot.replySent = 0;
            slot.closeAfterReply = true;
            slot.requestLength = 0;
        }
        return;
    }
    const size_t used = static_cast<size_t>(end - slot.request) + 4;
    std::string request(slot.request, used);
    memmove(slot.request, slot.request + used, slot.requestLength - used);
    slot.requestLength -= used;
    switch (Dispatch(slot, request)) {
        case Action::Keep:
            break;
        case Action::Close:
            RemoveSock(slot.sock);
            break;
        case Action::ReplyThenClose:
            slot.closeAfterReply = true;
            slot.readPos = kIdlePos;
            break;
    }
}

CHttpServer::Action CHttpServer::Dispatch(Slot& slot, const std::string& request) {
    const std::string path = HttpRequestPath(request);
    const bool nplus = path.compare(0, 4, "/N+/") == 0;
    if (!slot.local && !nplus) {
        // Other hosts reach only the television's files.
        slot.reply = kForbidden;
        slot.replySent = 0;
        return Action::ReplyThenClose;
    }
    const RequestRoute route = RouteRequestPath(path);
    std::string document;
    switch (route.kind) {
        case RequestKind::Task:
            return ProcessHttpReq(slot, request);
        case RequestKind::ProxyScript:
            document = ProxyScriptReply();
            break;
        case RequestKind::EmptyScript:
            document = EmptyScriptReply();
            break;
        case RequestKind::CrossDomain:
            document = CrossDomainReply();
            break;
        case RequestKind::Nplus:
            return ProcessNplusReq(slot, request);
        case RequestKind::WebMedium:
            return ProcessWebMediaReq(slot, request, route.upToExtension);
        case RequestKind::None:
            return Action::Close;
    }
    // The connection stays open after a document until the client closes it (or it idles out), and a
    // request pipelined behind it is served once the document is out.
    slot.reply = document;
    slot.replySent = 0;
    return Action::Keep;
}

CHttpServer::Action CHttpServer::ProcessHttpReq(Slot& slot, const std::string& request) {
    HttpTaskUrl url;
    switch (ParseTaskUrl(request, &url)) {
        case TaskUrlResult::NoHttp:
            return Action::Close;
        case TaskUrlResult::ZeroLength:
            WriteLog(3, "%s(%d)-%s: ProcessHttpReq return filelen is 0\n", __FILE__, __LINE__, __func__);
            slot.reply = kNotFound;
            slot.replySent = 0;
            return Action::ReplyThenClose;
        case TaskUrlResult::NotFound:
            WriteLog(3, "%s(%d)-%s: ProcessHttpReq return\n", __FILE__, __LINE__, __func__);
            slot.reply = kNotFound;
            slot.replySent = 0;
            return Action::ReplyThenClose;
        case TaskUrlResult::Ok:
            break;
    }
    IHttpTaskSource* source = m_mgr->TaskSource();
    if (!source) {
        slot.reply = kNotFound;
        slot.replySent = 0;
        return Action::ReplyThenClose;
    }
    memcpy(slot.taskHash, url.hash, 20);
    memcpy(slot.agentHash, url.hash, 20);
    WriteLog(3, "%s(%d)-%s: filename: %s\n", __FILE__, __LINE__, __func__, url.name.c_str());

    uint64_t length = url.length;
    const std::optional<std::string> sourceUrl = HttpHeaderValue(request, "Source");
    if (source->FindTask(url.hash)) {
        source->PlayTask(url.hash);
        const uint64_t known = source->GetFileLen(url.hash);
        if (known > 0) length = known;
        if (sourceUrl) source->SetSourceUrl(url.hash, *sourceUrl);
    } else {
        if (!source->HasFreeSpace(length)) {
            slot.reply = "HTTP/1.1 504 Disk Space not enough\r\n\r\n";
            slot.replySent = 0;
            return Action::ReplyThenClose;
        }
        std::string name = url.name;
        ReplaceInvalidFileNameChars(name);
        std::string path = source->DownloadFolder() + name;
        if (!url.save) {
            char temp[1024];
            if (GetTempDirectory(sizeof temp, temp) > 0) path = std::string(temp) + name;
        }
        if (source->CreateTask(url.hash, path, url.save) != 0) {
            slot.reply = "HTTP/1.1 506 Create Task Failed\r\n\r\n";
            slot.replySent = 0;
            return Action::ReplyThenClose;
        }
        source->PlayTask(url.hash);
        if (sourceUrl) source->SetSourceUrl(url.hash, *sourceUrl);
        const std::optional<std::string> referer = HttpHeaderValue(request, "Referer");
        if (referer && !referer->empty() && referer->size() < 1024)
            FetchSeed(*referer + "&request=torrent", source->SeedFolder() + hashSeedName(path));
    }

    if (url.redirect) {
        slot.reply =
            "HTTP/1.1 302 Found\r\nServer: Vexo Server/3.0\r\nConnection: close\r\nCache-Control: "
            "no-cache\r\nLocation: File://taskHash=" +
            HashToHex(url.hash) + "\r\n\r\n";
        for (size_t i = slot.reply.find("taskHash=") + 9; i < slot.reply.size(); ++i)
            slot.reply[i] = static_cast<char>(toupper(static_cast<unsigned char>(slot.reply[i])));
        slot.replySent = 0;
        return Action::ReplyThenClose;
    }

    HttpRange range;
    const RangeResult rangeResult = ParseRange(request, length, &range);
    if (rangeResult == RangeResult::Unsatisfiable) {
        slot.reply = kUnsatisfiable;
        slot.replySent = 0;
        return Action::ReplyThenClose;
    }
    const std::string connection = HttpHeaderValue(request, "Connection").value_or("");
    slot.keepAlive =
        connection.compare(0, 10, "keep-alive") == 0 || connection.compare(0, 10, "Keep-Alive") == 0;
    const uint64_t start = rangeResult == RangeResult::Ok ? range.start : 0;
    slot.contentType = MediaContentType(url.name);
    WriteLog(3, "pTask->SetBuffingPos %" PRIu64 "\n", start);
    source->SetBuffingPos(url.hash, start);

    slot.readPos = start;
    slot.bufLen = slot.sentOffset = 0;
    if (start == 0 && (rangeResult == RangeResult::None || range.end + 1 >= length)) {
        // The whole file: the 200 header goes out with the first data, once the length is known.
        slot.endPos = kToEnd;
        slot.headerDue = true;
        return Action::Keep;
    }
    slot.endPos = range.end;
    slot.headerDue = false;
    char header[512];
    snprintf(header, sizeof header,
             "HTTP/1.1 206 Partial content\r\nServer: Vexo Server/3.0\r\nContent-Type: "
             "%s\r\nCache-Control: no-cache\r\npragma: no-cache\r\nConnection: "
             "%s\r\nContent-Length: %" PRIu64 "\r\nContent-Range: bytes %" PRIu64 "-%" PRIu64 "/%" PRIu64
             "\r\n\r\n",
             slot.contentType, slot.keepAlive ? connection.substr(0, 10).c_str() : "close", range.end - start + 1, start,
             range.end, length);
    slot.reply = header;
    slot.replySent = 0;
    WriteLog(3, "server send %d, line %d:\n----------\n%s\n----------\n", static_cast<int>(slot.reply.size()),
             __LINE__, header);
    return Action::Keep;
}

CHttpServer::Action CHttpServer::ProcessWebMediaReq(Slot& slot, const std::string& request,
                                                    const std::string& upToExtension) {
    IHttpAgentSource* agent = m_mgr->HttpAgent();
    if (!agent || upToExtension.size() >= 255 || upToExtension.find('?') != std::string::npos)
        return Action::Close;
    const std::string name = upToExtension.substr(upToExtension.rfind('/') + 1);
    std::string path = HttpRequestPath(request);
    const size_t startZero = path.find("?start=0");
    if (startZero != std::string::npos) path.resize(startZero);
    uint64_t start = 0;
    for (const char* key : {"start=", "tflvbegin="}) {
        const size_t at = path.find(key);
        if (at == std::string::npos) continue;
        start = strtoull(path.c_str() + at + strlen(key), nullptr, 10);
        break;
    }
    // The agent knows the medium by its name and, past its first byte, its start offset.
    std::string key = name;
    if (start != 0) {
        const uint32_t offset = static_cast<uint32_t>(start);
        const uint8_t little[4] = {static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8),
                                   static_cast<uint8_t>(offset >> 16), static_cast<uint8_t>(offset >> 24)};
        key.append(reinterpret_cast<const char*>(little), 4);
    }
    Sha1Digest(key.data(), key.size(), slot.agentHash);
    memset(slot.taskHash, 0, 20);
    slot.contentType = MediaContentType(name);
    slot.readPos = 0;
    slot.endPos = kToEnd;
    slot.headerDue = true;
    slot.keepAlive = false;
    slot.bufLen = slot.sentOffset = 0;
    uint8_t taskHash[20];
    IHttpTaskSource* source = m_mgr->TaskSource();
    if (agent->GetTaskHash(slot.agentHash, taskHash) == 1 && source && source->IsTaskComplete(taskHash)) {
        memcpy(slot.taskHash, taskHash, 20);
        return Action::Keep;
    }
    // A failed start would leave the client waiting for ever: close instead.
    if (agent->AddTask(request, path, slot.agentHash, static_cast<int>(start)) > 0) return Action::Keep;
    slot.readPos = kIdlePos;
    return Action::Close;
}

CHttpServer::Action CHttpServer::ProcessNplusReq(Slot& slot, const std::string& request) {
    const size_t begin = request.find("GET /N+/");
    const size_t end = begin == std::string::npos ? begin : request.find(" HTTP/", begin + 8);
    if (end == std::string::npos) {
        WriteLog(2, begin == std::string::npos ? "N+ request format wrong1\n" : "N+ request format wrong2\n");
        slot.reply = kNotFound;
        slot.replySent = 0;
        return Action::ReplyThenClose;
    }
    const std::string raw = request.substr(begin + 8, end - begin - 8);
    if (raw.size() > 1024) return Action::Close;
    const std::string agent = HttpHeaderValue(request, "User-Agent").value_or("");
    char decoded[1025] = {};
    size_t count = 1024;
    if (agent.compare(0, 3, "RMA") == 0 || agent.compare(0, 10, "VexoPlayer") == 0)
        UrlDecode(raw.data(), raw.size(), reinterpret_cast<uint8_t*>(decoded), &count);
    else
        UrlDecodeUtf8(raw.data(), raw.size(), decoded, &count);
    const std::string path(decoded, std::min<size_t>(count, 1024));
    if (path.find('\0') != std::string::npos) {
        // A decoded NUL would cut the name: refused, never shortened.
        slot.reply = kNotFound;
        slot.replySent = 0;
        return Action::ReplyThenClose;
    }
    if (!m_mgr->IsNplusFile(path)) {
        WriteLog(2, "Not N+ requested file %s\n", path.c_str());
        return Action::Close;
    }
    WriteLog(3, "N+ request %s\n", path.c_str());
    int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (file >= 0 && (fstat(file, &info) != 0 || !S_ISREG(info.st_mode))) {
        WriteLog(2, "N+ Get file len fail %s: %d\n", path.c_str(), errno);
        close(file);
        file = -1;
    }
    if (file < 0) {
        WriteLog(2, "N+ request file not found %s\n", path.c_str());
        slot.reply = kNotFound;
        slot.replySent = 0;
        return Action::ReplyThenClose;
    }
    const uint64_t length = static_cast<uint64_t>(info.st_size);
    HttpRange range;
    const RangeResult rangeResult = ParseRange(request, length, &range);
    if (rangeResult == RangeResult::Unsatisfiable) {
        close(file);
        slot.reply = kUnsatisfiable;
        slot.replySent = 0;
        return Action::ReplyThenClose;
    }
    if (slot.file >= 0) close(slot.file);
    slot.file = file;
    slot.keepAlive = false;
    slot.headerDue = false;
    slot.contentType = MediaContentType(path);
    slot.bufLen = slot.sentOffset = 0;
    char header[512];
    if (rangeResult == RangeResult::None) {
        snprintf(header, sizeof header,
                 "HTTP/1.1 200 OK\r\nServer: Vexo Server/3.0\r\nContent-Type: %s\r\nConnection: "
                 "Keep-Alive\r\nCache-Control: no-cache\r\npragma: no-cache\r\nAccept-Ranges: "
                 "bytes\r\nContent-Length: %" PRIu64 "\r\n\r\n",
                 slot.contentType, length);
        slot.readPos = 0;
        slot.endPos = length - 1;
    } else {
        snprintf(header, sizeof header,
                 "HTTP/1.1 206 Partial content\r\nServer: Vexo Server/3.0\r\nContent-Type: "
                 "%s\r\nCache-Control: no-cache\r\npragma: no-cache\r\nConnection: "
                 "Keep-Alive\r\nContent-Length: %" PRIu64 "\r\nContent-Range: bytes %" PRIu64 "-%" PRIu64
                 "/%" PRIu64 "\r\n\r\n",
                 slot.contentType, range.end - range.start + 1, range.start, range.end, length);
        slot.readPos = range.start;
        slot.endPos = range.end;
    }
    slot.reply = header;
    slot.replySent = 0;
    if (length == 0) {
        // Nothing to send after the header.
        slot.readPos = kIdlePos;
        return Action::ReplyThenClose;
    }
    return Action::Keep;
}

bool CHttpServer::Flush(Slot& slot, uint64_t* sentData) {
    while (slot.replySent < slot.reply.size()) {
        ssize_t n = send(slot.sock, slot.reply.data() + slot.replySent, slot.reply.size() - slot.replySent,
                         MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n <= 0) {
            WriteLog(2, "%s(%d)-%s: socket %d send error %d\n", __FILE__, __LINE__, "OnTimerEvent", slot.sock,
                     errno);
            return false;
        }
        slot.replySent += static_cast<size_t>(n);
    }
    while (slot.sentOffset < slot.bufLen) {
        ssize_t n = send(slot.sock, slot.buffer + slot.sentOffset, slot.bufLen - slot.sentOffset,
                         MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n == 0) {
            WriteLog(2, "%s(%d)-%s: socket %d send len == 0\n", __FILE__, __LINE__, "OnTimerEvent",
                     slot.sock);
            return false;
        }
        if (n < 0) {
            WriteLog(2, "%s(%d)-%s: socket %d send error %d\n", __FILE__, __LINE__, "OnTimerEvent", slot.sock,
                     errno);
            return false;
        }
        slot.sentOffset += static_cast<uint32_t>(n);
        slot.readPos += static_cast<uint64_t>(n);
        *sentData += static_cast<uint64_t>(n);
    }
    return true;
}

void CHttpServer::OnTimerEvent() {
    CEngineAutoLock lock(&m_lock);
    m_pollAgain = false;
    m_waitingData = false;
    IHttpTaskSource* source = m_mgr->TaskSource();
    const uint32_t now = VexoGetTickCount();
    const HttpServerTimeouts limits = m_mgr->Timeouts();
    for (int i = 0; i < m_count; ++i) {
        Slot& slot = m_slots[i];
        if (slot.sock == m_listensock) continue;
        if (PastDeadline(slot, now, limits)) {
            WriteLog(3, "httpserver closes socket %d: no complete request in time\n", slot.sock);
            RemoveSock(slot.sock);
            --i;
            continue;
        }
        uint64_t sent = 0;
        // A reply or header still on its way goes first.
        if (slot.replySent < slot.reply.size() || slot.sentOffset < slot.bufLen) {
            if (!Flush(slot, &sent)) {
                RemoveSock(slot.sock);
                --i;
                continue;
            }
        }
        if (slot.replySent >= slot.reply.size() && !slot.reply.empty()) {
            slot.reply.clear();
            slot.replySent = 0;
            if (slot.closeAfterReply) {
                RemoveSock(slot.sock);
                --i;
                continue;
            }
            if (slot.readPos == kIdlePos) {
                // A whole reply without data behind it (a fixed document): the connection waits for its
                // next request, which may already be buffered.
                slot.served = true;
                slot.idleSince = slot.headSince = now;
                const int sock = slot.sock;
                DispatchBuffered(slot);
                if (i >= m_count || m_slots[i].sock != sock) {
                    // The request closed the connection: the slot moved into its place is looked at next.
                    --i;
                    continue;
                }
            }
        }
        IHttpAgentSource* agent = m_mgr->HttpAgent();
        if (agent && slot.readPos != kIdlePos && slot.file < 0) {
            // An origin's own reply (an error or a redirect) goes to the client unchanged, then the link
            // ends.
            static thread_local char errorReply[IHttpAgentSource::kErrorReplySize];
            const int n = agent->GetErrorMsg(slot.agentHash, errorReply);
            if (n > 0) {
                WriteLog(2, "\nHttpAgent return error msg: %.*s\n", n, errorReply);
                slot.reply.assign(errorReply, static_cast<size_t>(std::min<int>(n, sizeof errorReply)));
                slot.replySent = 0;
                slot.closeAfterReply = true;
                slot.readPos = kIdlePos;
                slot.bufLen = slot.sentOffset = 0;
                if (!Flush(slot, &sent)) {
                    RemoveSock(slot.sock);
                    --i;
                    continue;
                }
                if (slot.replySent >= slot.reply.size()) {
                    RemoveSock(slot.sock);
                    --i;
                }
                continue;
            }
        }
        if (slot.readPos != kIdlePos && slot.reply.empty() && slot.sentOffset == slot.bufLen) {
            uint64_t length = 0;
            bool ready = true;
            if (slot.file < 0) {
                length = source ? source->GetFileLen(slot.taskHash) : 0;
                if (length == 0) {
                    ready = false;
                } else if (slot.endPos == kToEnd || slot.endPos > length - 1) {
                    slot.endPos = length - 1;
                }
            }
            if (ready && slot.readPos <= slot.endPos) {
                const uint64_t remaining = slot.endPos - slot.readPos + 1;
                const uint32_t want =
                    remaining < kSendBufferSize ? static_cast<uint32_t>(remaining) : kSendBufferSize;
                int32_t n = 0;
                if (slot.file < 0) {
                    // One chunk a pass.
                    n = source->ReadData(slot.taskHash, slot.buffer, want, slot.readPos);
                    if (n > static_cast<int32_t>(want)) n = static_cast<int32_t>(want);
                    if (n > 0)
                        WriteLog(3, "Socket %d CTaskMgrInterFace start:%" PRIu64 ", len: %d\n", slot.sock,
                                 slot.readPos, n);
                    if (n == -2) {
                        WriteLog(2, "CTaskMgr readpiece fail nlen -2 and remove sock\n");
                        RemoveSock(slot.sock);
                        --i;
                        continue;
                    }
                    if (n < 1 && agent) {
                        // Bytes the task lacks may be held by the HTTP agent.
                        n = agent->ReadData(slot.agentHash, slot.buffer, want, slot.readPos);
                        if (n == -2) {
                            RemoveSock(slot.sock);
                            --i;
                            continue;
                        }
                        if (n > static_cast<int32_t>(want)) n = static_cast<int32_t>(want);
                        if (n > 0)
                            WriteLog(3, "Socket %d CHttpAgentInterface start:%" PRIu64 " , len: %d\n",
                                     slot.sock, slot.readPos, n);
                    }
                } else {
                    ssize_t r = pread(slot.file, slot.buffer, want, static_cast<off_t>(slot.readPos));
                    n = r < 0 ? -1 : static_cast<int32_t>(r);
                }
                if (n > 0) {
                    slot.bufLen = static_cast<uint32_t>(n);
                    slot.sentOffset = 0;
                    if (slot.headerDue) {
                        slot.headerDue = false;
                        char header[512];
                        // The whole file: a 200 reply names no range.
                        snprintf(header, sizeof header,
                                 "HTTP/1.1 200 OK\r\nServer: Vexo Server/3.0\r\nContent-Type: "
                                 "%s\r\nConnection: %s\r\nCache-Control: no-cache\r\npragma: "
                                 "no-cache\r\nAccept-Ranges: bytes\r\nContent-Length: %" PRIu64 "\r\n\r\n",
                                 slot.contentType, slot.keepAlive ? "keep-alive" : "close", slot.endPos + 1);
                        slot.reply = header;
                        slot.replySent = 0;
                    }
                    if (!Flush(slot, &sent)) {
                        RemoveSock(slot.sock);
                        --i;
                        continue;
                    }
                    if (slot.replySent >= slot.reply.size()) {
                        slot.reply.clear();
                        slot.replySent = 0;
                    }
                } else {
                    ready = false;
                }
            }
            if (!ready) m_waitingData = true;
        }
        if (sent > 0) {
            m_mgr->AddSendSample(static_cast<uint32_t>(sent));
        }
        // Complete: close, or wait for the next request of a keep-alive connection.
        if (slot.readPos != kIdlePos && slot.endPos != kToEnd && slot.readPos > slot.endPos &&
            slot.sentOffset == slot.bufLen && slot.reply.empty()) {
            if (!slot.keepAlive) {
                RemoveSock(slot.sock);
                --i;
                continue;
            }
            slot.readPos = kIdlePos;
            slot.endPos = kToEnd;
            if (slot.file >= 0) close(slot.file);
            slot.file = -1;
            slot.served = true;
            slot.idleSince = slot.headSince = now;
            DispatchBuffered(slot);
            m_pollAgain = true;
            continue;
        }
        if (slot.readPos != kIdlePos && slot.sentOffset == slot.bufLen && slot.reply.empty() && sent > 0)
            m_pollAgain = true;
    }
}

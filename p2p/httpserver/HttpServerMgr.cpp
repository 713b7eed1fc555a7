#include "p2p/httpserver/HttpServerMgr.h"

#include <arpa/inet.h>

#include "p2p/core/EngineLog.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/SpeedCounter.h"
#include "p2p/core/VexoEvent.h"
#include "p2p/httpserver/HttpAgentSource.h"
#include "p2p/httpserver/HttpServer.h"
#include "p2p/httpserver/HttpTaskSource.h"

namespace {
CHttpServerMgr* g_instance = nullptr;
std::mutex g_instanceLock;
constexpr size_t kNplusKept = 11;

// A sample of sent bytes ten seconds old: they leave the manager's sent-bytes counter.
void SendSampleExpired(const SPEEDATA& sample) {
    static_cast<CHttpServerMgr*>(sample.context)->AddSendBytes(-static_cast<int64_t>(sample.value));
}
}  // namespace

CHttpServerMgr::CHttpServerMgr() : m_port(GetEngineSettings()->localMediaServerPort) {}

CHttpServerMgr::~CHttpServerMgr() {
    stop();
    // No sample's action may reach the manager once it is gone.
    CSpeedCounter::ForgetContext(this);
}

CHttpServerMgr* CHttpServerMgr::Instance() {
    std::lock_guard<std::mutex> lock(g_instanceLock);
    if (!g_instance) g_instance = new CHttpServerMgr();
    return g_instance;
}

void CHttpServerMgr::FreeInstance() {
    std::lock_guard<std::mutex> lock(g_instanceLock);
    delete g_instance;
    g_instance = nullptr;
}

void CHttpServerMgr::SetPort(uint16_t port) { m_port = port; }

uint16_t CHttpServerMgr::GetPort() const {
    for (const auto& server : Servers()) {
        if (server->ListenSock() != -1) return server->ListenPort();
    }
    return m_port;
}

void CHttpServerMgr::SetTaskSource(IHttpTaskSource* source) { m_source = source; }

void CHttpServerMgr::SetLocalClientTest(std::function<bool(uint32_t)> test) {
    std::lock_guard<std::mutex> lock(m_localTestLock);
    m_localTest = std::move(test);
}

bool CHttpServerMgr::IsLocalClient(uint32_t address) const {
    std::lock_guard<std::mutex> lock(m_localTestLock);
    if (m_localTest) return m_localTest(address);
    return (ntohl(address) >> 24) == 127;
}

void CHttpServerMgr::SetTimeouts(const HttpServerTimeouts& timeouts) {
    std::lock_guard<std::mutex> lock(m_localTestLock);
    m_timeouts = timeouts;
}

HttpServerTimeouts CHttpServerMgr::Timeouts() const {
    std::lock_guard<std::mutex> lock(m_localTestLock);
    return m_timeouts;
}

std::vector<std::shared_ptr<CHttpServer>> CHttpServerMgr::Servers() const {
    std::lock_guard<std::mutex> lock(m_serversLock);
    return m_servers;
}

void CHttpServerMgr::WakeAll() {
    for (const auto& server : Servers()) server->Wake();
}

int CHttpServerMgr::Start() {
    {
        std::lock_guard<std::mutex> lock(m_serversLock);
        if (m_running) return 0;
    }
    auto server = std::make_shared<CHttpServer>(this);
    if (!server->InitListen(m_port)) {
        WriteLog(1, "_____Init CHttpServerMgr is Fail!\n");
        return 2;
    }
    if (m_source) m_dataNotified = m_source->SetDataListener([this] { WakeAll(); });
    {
        std::lock_guard<std::mutex> lock(m_serversLock);
        m_running = true;
        m_servers.push_back(server);
    }
    server->Start();
    return 0;
}

int CHttpServerMgr::Restart() {
    for (const auto& server : Servers()) {
        if (server->ListenSock() != -1) return server->ReInitListen(m_port);
    }
    return 0;
}

int CHttpServerMgr::stop() {
    std::vector<std::shared_ptr<CHttpServer>> servers;
    {
        std::lock_guard<std::mutex> lock(m_serversLock);
        m_running = false;
        servers.swap(m_servers);
    }
    // The listening server stops first, so no socket is placed while the others stop.
    for (const auto& server : servers) server->Stop();
    if (m_source && m_dataNotified) m_source->SetDataListener(nullptr);
    m_dataNotified = false;
    return 0;
}

int CHttpServerMgr::AddSock(int sock, uint32_t peerAddress) {
    std::shared_ptr<CHttpServer> fresh;
    {
        std::lock_guard<std::mutex> lock(m_serversLock);
        if (!m_running) return 0;
        for (const auto& server : m_servers) {
            if (server->SockCount() < CHttpServer::kMaxSocks) return server->AddSock(sock, peerAddress);
        }
        // Out of descriptors or threads, the socket is refused rather than given to a server without a thread.
        fresh = std::make_shared<CHttpServer>(this);
        if (!fresh->Usable() || fresh->Start() != 0) return 0;
        m_servers.push_back(fresh);
    }
    return fresh->AddSock(sock, peerAddress);
}

void CHttpServerMgr::RetireEmptyServers() {
    std::vector<std::shared_ptr<CHttpServer>> retired;
    {
        std::lock_guard<std::mutex> lock(m_serversLock);
        // Sockets are placed under this lock, so a server found empty here stays empty.
        for (size_t i = m_servers.size(); i-- > 1;) {
            if (m_servers[i]->ListenSock() == -1 && m_servers[i]->SockCount() == 0) {
                retired.push_back(m_servers[i]);
                m_servers.erase(m_servers.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
    for (const auto& server : retired) server->Stop();
    if (!retired.empty()) WriteLog(3, "httpserver retired %d idle servers\n", static_cast<int>(retired.size()));
}

int CHttpServerMgr::ReplaceHash(const uint8_t agentHash[20], const uint8_t taskHash[20]) {
    for (const auto& server : Servers()) {
        if (server->ReplaceHash(agentHash, taskHash)) {
            if (m_agent) m_agent->SetTaskHash(agentHash, taskHash);
            return 1;
        }
    }
    return 0;
}

uint32_t CHttpServerMgr::GetSendSpeed() {
    std::lock_guard<std::mutex> lock(m_sendLock);
    return m_sendBytes > 0 ? static_cast<uint32_t>(m_sendBytes / 10) : 0;
}

void CHttpServerMgr::AddSendBytes(int64_t count) {
    std::lock_guard<std::mutex> lock(m_sendLock);
    m_sendBytes += count;
}

void CHttpServerMgr::AddSendSample(uint32_t bytes) {
    if (bytes == 0) return;
    {
        std::lock_guard<std::mutex> lock(m_sendLock);
        m_sendBytes += bytes;
    }
    // Outside the counter's lock: adding a sample runs the actions of expired ones, this manager's among them.
    CSpeedCounter::Instance()->AddSample(nullptr, nullptr, static_cast<int32_t>(bytes), SendSampleExpired, this);
}

void CHttpServerMgr::SetNplusFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_nplusLock);
    m_nplus.push_back(path);
    while (m_nplus.size() > kNplusKept) m_nplus.pop_front();
}

bool CHttpServerMgr::IsNplusFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_nplusLock);
    for (const auto& p : m_nplus) {
        if (p == path) return true;
    }
    return false;
}

void CHttpServerMgr::ClearNplusFiles() {
    std::lock_guard<std::mutex> lock(m_nplusLock);
    m_nplus.clear();
}

size_t CHttpServerMgr::ServerCount() { return Servers().size(); }

void CHttpServerMgr::LoopCounts(uint64_t* sendSteps, uint64_t* polls) {
    const auto servers = Servers();
    *sendSteps = 0;
    *polls = 0;
    for (const auto& server : servers) *sendSteps += server->SendSteps();
    for (const auto& server : servers) *polls += server->Polls();
}

std::vector<short> CHttpServerMgr::ConnectionPollEvents() {
    std::vector<short> events;
    for (const auto& server : Servers()) {
        const std::vector<short> own = server->ConnectionPollEvents();
        events.insert(events.end(), own.begin(), own.end());
    }
    return events;
}

bool CHttpServerMgr::IsRunning() {
    std::lock_guard<std::mutex> lock(m_serversLock);
    return m_running;
}

/*
 * Adapts the process-wide HTTP server and HTTP agent objects to the engine's service interfaces.
 * The two adapters keep almost no state: calls go to the shared instance, with arguments repacked
 * or checked where the two sides differ. Building the server adapter also wires the server to its
 * task source and to the agent, and destroying an adapter frees the instance behind it.
 */
#include "p2p/engine/HttpServices.h"

#include <cstring>

#include "p2p/httpserver/HttpAgent.h"
#include "p2p/httpserver/HttpServerMgr.h"
#include "p2p/httpserver/TaskMgrSource.h"

namespace {

class HttpServerService : public IHttpServerMgr {
public:
    HttpServerService() {
        CHttpServerMgr* server = CHttpServerMgr::Instance();
        // The server gets the address of a member of this adapter. The destructor body runs before
        // members are destroyed, so the server is freed while m_source still exists.
        server->SetTaskSource(&m_source);
        server->SetHttpAgent(CHttpAgent::Instance());
    }
    ~HttpServerService() override { CHttpServerMgr::FreeInstance(); }

    void SetPort(uint16_t port) override { CHttpServerMgr::Instance()->SetPort(port); }
    int Start() override { return CHttpServerMgr::Instance()->Start(); }
    void Stop() override { CHttpServerMgr::Instance()->stop(); }
    int Restart() override { return CHttpServerMgr::Instance()->Restart(); }
    uint32_t GetSendSpeed() override { return CHttpServerMgr::Instance()->GetSendSpeed(); }
    int ReplaceHash(const uint8_t agentHash[20], const uint8_t taskHash[20]) override {
        return CHttpServerMgr::Instance()->ReplaceHash(agentHash, taskHash);
    }
    // The setter's outcome is read back by asking the server about the same path afterwards.
    bool SetNplusFile(const std::string& path) override {
        CHttpServerMgr::Instance()->SetNplusFile(path);
        return CHttpServerMgr::Instance()->IsNplusFile(path);
    }

private:
    CTaskMgrSource m_source;
};

class HttpAgentService : public IHttpAgent {
public:
    ~HttpAgentService() override { CHttpAgent::FreeInstance(); }

    void Start() override { CHttpAgent::Instance()->Start(); }
    void Stop() override { CHttpAgent::Instance()->Stop(); }
    // A reset is carried out by deleting the agent's task for this hash.
    void ResetHash(const uint8_t hash[20]) override { CHttpAgent::Instance()->DelTask(hash); }
    int64_t ReadData(const uint8_t hash[20], uint8_t* buffer, int64_t length, int64_t position) override {
        // Must come before the casts below: a position of -1 would turn into 2^64 - 1. Such
        // requests read 0 bytes.
        if (length <= 0 || position < 0) return 0;
        return CHttpAgent::Instance()->ReadData(hash, buffer, static_cast<uint64_t>(length),
                                                static_cast<uint64_t>(position));
    }
    uint32_t GetTaskSpeed(const uint8_t hash[20]) override { return CHttpAgent::Instance()->GetSpeed(hash); }
    uint64_t GetTaskFetched(const uint8_t hash[20]) override {
        return CHttpAgent::Instance()->GetDownloadedLen(hash);
    }
    int GetMsg(uint8_t* buffer, uint32_t* capacity) override { return CHttpAgent::Instance()->GetMsg(buffer, capacity); }
    int RequestBlock(const std::string& url, uint32_t address, uint16_t port, uint32_t linkId, uint64_t start,
                     uint64_t length) override {
        HttpAgentRequest request;
        request.address = address;
        request.port = port;
        request.linkId = linkId;
        request.start = start;
        request.length = length;
        return CHttpAgent::Instance()->RequestBlock(url, request);
    }
    int GetTaskHash(const uint8_t agentHash[20], uint8_t taskHash[20]) override {
        return CHttpAgent::Instance()->GetTaskHash(agentHash, taskHash);
    }
    uint64_t GetFileLength(const uint8_t agentHash[20]) override { return CHttpAgent::Instance()->GetFileLen(agentHash); }
    // Unlike RequestBlock, this passes the hash along and leaves linkId as HttpAgentRequest
    // initialises it.
    int RequestRange(const std::string& url, uint32_t address, uint16_t port, uint64_t start, uint64_t length,
                     const uint8_t hash[20]) override {
        HttpAgentRequest request;
        request.address = address;
        request.port = port;
        request.start = start;
        request.length = length;
        return CHttpAgent::Instance()->agentreqblock(url, request, hash);
    }
    // Converts the agent's records into the engine's own type, so callers need not know the
    // agent's headers. The order in values is speed, received, total.
    std::vector<AgentTaskInfo> GetTaskList() override {
        std::vector<AgentTaskInfo> out;
        for (const agenttaskinfo& job : CHttpAgent::Instance()->GetWebTaskList()) {
            AgentTaskInfo info;
            memcpy(info.hash, job.hash, 20);
            info.values[0] = job.speed;
            info.values[1] = static_cast<uint32_t>(job.received);
            info.values[2] = static_cast<uint32_t>(job.total);
            // The length is bounded by the field size, so a name that fills the field without a
            // terminating zero is not read past its end.
            info.text.assign(job.name, strnlen(job.name, sizeof job.name));
            out.push_back(std::move(info));
        }
        return out;
    }
};

}  // namespace

// Each call makes a new adapter over the same shared instance, and destroying one frees that
// instance for the others too, so keep only one alive at a time.
std::unique_ptr<IHttpServerMgr> MakeHttpServerService() { return std::make_unique<HttpServerService>(); }
std::unique_ptr<IHttpAgent> MakeHttpAgentService() { return std::make_unique<HttpAgentService>(); }

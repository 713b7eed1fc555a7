#pragma once

// Recording fakes of the network half's services for the engine core's tests. Each fake writes one line
// per call into a shared CallLog ("MsgPool.AddVexoTrack 0123..AB 0 0 1") and answers what the test set.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "p2p/core/NetServices.h"

class CallLog {
public:
    void Add(const std::string& line);
    std::vector<std::string> Lines();
    bool Contains(const std::string& line);
    void Clear();

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

std::string ShortHash(const uint8_t hash[20]);

class FakeMsgPool : public IMsgPool {
public:
    explicit FakeMsgPool(std::shared_ptr<CallLog> log) : m_log(std::move(log)) {}
    void Run() override { m_log->Add("MsgPool.Run"); }
    void Stop() override { m_log->Add("MsgPool.Stop"); }
    void StopAllKeys() override { m_log->Add("MsgPool.StopAllKeys"); }
    uint64_t GetTotalUploaded() override { return totalUploaded; }
    uint64_t GetTotalDownloaded() override { return totalDownloaded; }
    uint32_t GetUploadSpeed() override { return uploadSpeed; }
    uint32_t GetDownloadSpeed() override { return downloadSpeed; }
    int NotifyTaskComplete(const uint8_t hash[20]) override;
    void AddBtTrack(const uint8_t hash[20], const char* url) override;
    void AddVexoTrack(const uint8_t hash[20], int loaded, int second, int play) override;
    void PauseOneTask(const uint8_t hash[20]) override;
    void PauseOtherTask(const uint8_t hash[20]) override;
    void ActiveOneTask(const uint8_t hash[20]) override;
    void DelOneTask(const uint8_t hash[20]) override;
    void PauseAllTask() override { m_log->Add("MsgPool.PauseAllTask"); }
    void ActiveAllTask() override { m_log->Add("MsgPool.ActiveAllTask"); }
    // Records "MsgPool.CacheOnePeer <hash> <id tail> <a.b.c.d>:<port> <udp> <type> <acc>".
    int CacheOnePeer(const uint8_t hash[20], const uint8_t idTail[12], uint32_t address, uint16_t port, int udpFlag,
                     int peerType, int accFlag) override;
    void EnableTaskAcc(const uint8_t hash[20], bool on) override;
    int SearchAccelerateHash(const uint8_t hash[20]) override;

    uint64_t totalUploaded = 0, totalDownloaded = 0;
    uint32_t uploadSpeed = 0, downloadSpeed = 0;
    int cacheOnePeerResult = 0;

private:
    std::shared_ptr<CallLog> m_log;
};

class FakeTrackerAgent : public ITrackerAgent {
public:
    explicit FakeTrackerAgent(std::shared_ptr<CallLog> log) : m_log(std::move(log)) {}
    bool Init(const uint8_t* peerId) override;
    void Stop() override { m_log->Add("Tracker.Stop"); }
    int GetLoginStatus() override { return loginStatus; }
    int GetAgentStatus() override { return agentStatus; }
    void GetPeerId(uint8_t out[20]) override;
    uint32_t GetServerAddr() override { return serverAddr; }
    int SendRequest(const uint8_t* packet, int length, int urgent) override;
    int GetReply(uint8_t*, int*) override { return 0; }
    bool HasReply() override { return false; }
    int GetReplyEvent(pthread_cond_t**, pthread_mutex_t**) override { return 0; }
    void Login() override { m_log->Add("Tracker.Login"); }
    uint32_t GetPublicIP() override { return 0; }
    uint32_t GetTrackerIP() override { return 0; }
    int GetSocket() override { return -1; }

    // Read by status queries while the network operations restart the agent.
    std::atomic<int> loginStatus{0}, agentStatus{0};
    uint32_t serverAddr = 0;
    std::mutex peerIdLock;
    uint8_t peerId[20] = {0};

private:
    std::shared_ptr<CallLog> m_log;
};

class FakeDispatchMgr : public IDispatchMgr {
public:
    explicit FakeDispatchMgr(std::shared_ptr<CallLog> log) : m_log(std::move(log)) {}
    void Start() override { m_log->Add("Dispatch.Start"); }
    void Stop() override { m_log->Add("Dispatch.Stop"); }
    int Listen(int kind, uint16_t port) override;
    void AddListener(int handle) override { m_log->Add("Dispatch.AddListener " + std::to_string(handle)); }

    int listenResult = 3;

private:
    std::shared_ptr<CallLog> m_log;
};

// Logs "Network.Make" when made and "Network.Free after dispatcher" (or "... before dispatcher") when
// freed; a fresh one is made each time the engine asks.
class FakeNetworkThreads : public INetworkThreads {
public:
    explicit FakeNetworkThreads(std::shared_ptr<CallLog> log);
    ~FakeNetworkThreads() override;

private:
    std::shared_ptr<CallLog> m_log;
};

class FakeHttpServerMgr : public IHttpServerMgr {
public:
    explicit FakeHttpServerMgr(std::shared_ptr<CallLog> log) : m_log(std::move(log)) {}
    void SetPort(uint16_t port) override { m_log->Add("HttpServer.SetPort " + std::to_string(port)); }
    int Start() override {
        m_log->Add("HttpServer.Start");
        return startResult;
    }
    void Stop() override { m_log->Add("HttpServer.Stop"); }
    int Restart() override {
        m_log->Add("HttpServer.Restart");
        return 1;
    }
    uint32_t GetSendSpeed() override { return sendSpeed; }

    int startResult = 0;
    uint32_t sendSpeed = 0;

private:
    std::shared_ptr<CallLog> m_log;
};

class FakeHttpAgent : public IHttpAgent {
public:
    explicit FakeHttpAgent(std::shared_ptr<CallLog> log) : m_log(std::move(log)) {}
    void Start() override { m_log->Add("HttpAgent.Start"); }
    void Stop() override { m_log->Add("HttpAgent.Stop"); }
    void ResetHash(const uint8_t hash[20]) override;
    int64_t ReadData(const uint8_t hash[20], uint8_t* buffer, int64_t length, int64_t position) override;
    uint32_t GetTaskSpeed(const uint8_t*) override { return taskSpeed; }
    uint64_t GetTaskFetched(const uint8_t*) override { return taskFetched; }
    std::vector<AgentTaskInfo> GetTaskList() override { return tasks; }

    // Data served by ReadData from position 0.
    std::vector<uint8_t> data;
    uint32_t taskSpeed = 0;
    uint64_t taskFetched = 0;
    std::vector<AgentTaskInfo> tasks;

private:
    std::shared_ptr<CallLog> m_log;
};

class FakeAccTrack : public IAccTrack {
public:
    explicit FakeAccTrack(std::shared_ptr<CallLog> log) : m_log(std::move(log)) {}
    void RequestSources(const uint8_t hash[20]) override;

private:
    std::shared_ptr<CallLog> m_log;
};

class FakeUsers : public IUsers {
public:
    explicit FakeUsers(std::shared_ptr<CallLog> log) : m_log(std::move(log)) {}
    int Close() override {
        m_log->Add("Users.Close");
        return 1;
    }
    void SetUserInfo(const char* userId, const char* name, const char* email, const char* phone,
                     int loginKind) override;
    int GetUserInfo(USERINFO*) override { return loginState == 0 || loginState == -11 ? 1 : 0; }
    int GetLoginState() override { return loginState; }
    int SetServicePassword(const uint8_t* password, uint32_t length) override;
    void Logout() override { m_log->Add("Users.Logout"); }

    int loginState = -1;

private:
    std::shared_ptr<CallLog> m_log;
};

class FakeUpnp : public IUpnp {
public:
    explicit FakeUpnp(std::shared_ptr<CallLog> log) : m_log(std::move(log)) {}
    void Init(uint32_t localAddress, const char* description, int flags) override;
    int StartPortMapping(uint16_t externalPort, uint16_t internalPort) override;
    int Stop() override {
        m_log->Add("Upnp.Stop");
        return 1;
    }

    int mappingResult = 0;

private:
    std::shared_ptr<CallLog> m_log;
};

// Resolves the names the test put in hosts after pendingLookups unanswered FindHost calls.
class FakeDNSCache : public IDNSCache {
public:
    explicit FakeDNSCache(std::shared_ptr<CallLog> log) : m_log(std::move(log)) {}
    int AddHost(const char* host) override;
    int FindHost(const char* host, uint32_t* address) override;

    std::mutex lock;
    std::map<std::string, uint32_t> hosts;
    int pendingLookups = 0;
    int findCalls = 0;

private:
    std::shared_ptr<CallLog> m_log;
};

class FakeStun : public IStunClient {
public:
    explicit FakeStun(std::shared_ptr<CallLog> log) : m_log(std::move(log)) {}
    int StunNatTest(const char* host, int flags) override;

    int natType = 1;

private:
    std::shared_ptr<CallLog> m_log;
};

// A reversible transform good enough to show that the engine applies it: XOR with the key's bytes.
class FakeScramble : public IPacketScramble {
public:
    explicit FakeScramble(std::shared_ptr<CallLog> log) : m_log(std::move(log)) {}
    void Scramble(const uint8_t* source, uint8_t* target, uint32_t length, uint32_t key) override;
    void Unscramble(const uint8_t* source, uint8_t* target, uint32_t length, uint32_t key) override;

private:
    std::shared_ptr<CallLog> m_log;
};

// Installs one fake of every service and keeps pointers to them; the destructor frees them and removes
// the factories.
class RecordingServices {
public:
    RecordingServices();
    ~RecordingServices();

    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    FakeMsgPool* msgPool;
    FakeTrackerAgent* tracker;
    FakeDispatchMgr* dispatch;
    FakeHttpServerMgr* httpServer;
    FakeHttpAgent* httpAgent;
    FakeAccTrack* accTrack;
    FakeUsers* users;
    FakeUpnp* upnp;
    FakeDNSCache* dns;
    FakeStun* stun;
    FakeScramble* scramble;
};

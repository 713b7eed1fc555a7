#pragma once

// What the engine core uses of the engine's protocol, network and servers side. The network side
// implements these interfaces and installs factories for them at engine start (EngineService); tests
// install recording fakes.

#include <pthread.h>

#include <cstdint>
#include <string>
#include <vector>

#include "p2p/core/EngineService.h"

struct USERINFO;

class IMsgPool {
public:
    virtual ~IMsgPool() = default;
    virtual void Run() = 0;
    virtual void Stop() = 0;
    virtual void StopAllKeys() = 0;
    virtual uint64_t GetTotalUploaded() = 0;
    virtual uint64_t GetTotalDownloaded() = 0;
    virtual uint32_t GetUploadSpeed() = 0;
    virtual uint32_t GetDownloadSpeed() = 0;
    virtual int NotifyTaskComplete(const uint8_t hash[20]) = 0;
    virtual void AddBtTrack(const uint8_t hash[20], const char* url) = 0;
    virtual void AddVexoTrack(const uint8_t hash[20], int loaded, int second, int play) = 0;
    virtual void PauseOneTask(const uint8_t hash[20]) = 0;
    virtual void PauseOtherTask(const uint8_t hash[20]) = 0;
    virtual void ActiveOneTask(const uint8_t hash[20]) = 0;
    virtual void DelOneTask(const uint8_t hash[20]) = 0;
    virtual void PauseAllTask() = 0;
    virtual void ActiveAllTask() = 0;
    // Makes a reported peer a link of its task: id tail (the last 12 characters of its peer id), IPv4 and
    // port in network order. 0 started or cleaned up, -1 refused, -2 queued for later.
    virtual int CacheOnePeer(const uint8_t hash[20], const uint8_t idTail[12], uint32_t address, uint16_t port,
                             int udpFlag, int peerType, int accFlag) = 0;
    // Switches a task's acceleration on or off.
    virtual void EnableTaskAcc(const uint8_t hash[20], bool on) = 0;
    // Asks the acceleration directory whether it holds the task: 1 when the search was queued.
    virtual int SearchAccelerateHash(const uint8_t hash[20]) = 0;
};
using CMsgPoolInterface = EngineService<IMsgPool>;

class ITrackerAgent {
public:
    virtual ~ITrackerAgent() = default;
    // peerId: the stored 20-byte id, or null to let the agent make one. True when the agent runs.
    virtual bool Init(const uint8_t* peerId) = 0;
    virtual void Stop() = 0;
    virtual int GetLoginStatus() = 0;
    virtual int GetAgentStatus() = 0;
    virtual void GetPeerId(uint8_t out[20]) = 0;
    // The cloud service's IPv4 address (network order) as the agent resolved it; 0 when unknown.
    virtual uint32_t GetServerAddr() = 0;
    // Queues a tracker request (at least the 28-byte header); urgent ones go out at the next pass. 1 queued.
    virtual int SendRequest(const uint8_t* packet, int length, int urgent) = 0;
    // Takes the oldest tracker reply when it fits in *length bytes, setting *length: 1, else 0.
    virtual int GetReply(uint8_t* buffer, int* length) = 0;
    // Whether a reply is queued; a waiter asks it under the reply event's mutex.
    virtual bool HasReply() = 0;
    // The event signalled (under its mutex) when a reply is queued.
    virtual int GetReplyEvent(pthread_cond_t** cond, pthread_mutex_t** mutex) = 0;
    // Queues a new login, urgent.
    virtual void Login() = 0;
    // IPv4 addresses in network order: the public one of the last login, the tracker's.
    virtual uint32_t GetPublicIP() = 0;
    virtual uint32_t GetTrackerIP() = 0;
    // The UDP socket the tracker and reliable UDP peers reach the engine on; -1 when not running.
    virtual int GetSocket() = 0;
};
using CTrackerInterface = EngineService<ITrackerAgent>;

class IDispatchMgr {
public:
    virtual ~IDispatchMgr() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    // A listening socket handle, or -1 when the port cannot be opened.
    virtual int Listen(int kind, uint16_t port) = 0;
    virtual void AddListener(int handle) = 0;
};
using CDispatchMgrInterface = EngineService<IDispatchMgr>;

// The socket threads and their queues, which the dispatcher works on. The engine makes them at start and
// frees them at stop (after the dispatcher); the dispatcher starts and stops them with networking.
class INetworkThreads {
public:
    virtual ~INetworkThreads() = default;
};
using CNetworkInterfaceService = EngineService<INetworkThreads>;

// The local HTTP server that serves task data to the player.
class IHttpServerMgr {
public:
    virtual ~IHttpServerMgr() = default;
    virtual void SetPort(uint16_t port) = 0;
    virtual int Start() = 0;  // 0 when listening
    virtual void Stop() = 0;
    virtual int Restart() = 0;  // nonzero when it succeeded
    virtual uint32_t GetSendSpeed() = 0;
    // Lists a local file the television may read; true when listed.
    virtual bool SetNplusFile(const std::string& /*path*/) { return false; }
    // The web medium of the agent hash is served from the task from now on; 1 when a request was serving it.
    virtual int ReplaceHash(const uint8_t /*agentHash*/[20], const uint8_t /*taskHash*/[20]) { return 0; }
};
using CHttpServerMgrInterface = EngineService<IHttpServerMgr>;

// One job of the HTTP agent as the task queries read it.
struct AgentTaskInfo {
    uint8_t hash[20];
    uint32_t values[3];
    std::string text;
};

class IHttpAgent {
public:
    virtual ~IHttpAgent() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void ResetHash(const uint8_t hash[20]) = 0;
    // Bytes delivered from the agent's own sources into buffer.
    virtual int64_t ReadData(const uint8_t hash[20], uint8_t* buffer, int64_t length, int64_t position) = 0;
    virtual uint32_t GetTaskSpeed(const uint8_t hash[20]) = 0;
    virtual uint64_t GetTaskFetched(const uint8_t hash[20]) = 0;
    virtual std::vector<AgentTaskInfo> GetTaskList() = 0;
    // Takes the oldest result record when it fits *capacity: copies it, sets *capacity, answers 1.
    virtual int GetMsg(uint8_t* /*buffer*/, uint32_t* /*capacity*/) { return 0; }
    // Fetches a run of a task's blocks from its HTTP source for the pseudo peer of the link; 1 when started.
    virtual int RequestBlock(const std::string& /*url*/, uint32_t /*address*/, uint16_t /*port*/, uint32_t /*linkId*/,
                             uint64_t /*start*/, uint64_t /*length*/) {
        return 0;
    }
    // The task the link server named for a web medium; 1 when known.
    virtual int GetTaskHash(const uint8_t /*agentHash*/[20], uint8_t /*taskHash*/[20]) { return 0; }
    // The length a web medium's source announced (0 when unknown).
    virtual uint64_t GetFileLength(const uint8_t /*agentHash*/[20]) { return 0; }
    // Fetches length bytes of a task from start off an HTTP acceleration server (the task's seed ahead
    // when the server is asked for it); the end comes back as a range result. 1 when started.
    virtual int RequestRange(const std::string& /*url*/, uint32_t /*address*/, uint16_t /*port*/,
                             uint64_t /*start*/, uint64_t /*length*/, const uint8_t /*hash*/[20]) {
        return 0;
    }
};
using CHttpAgentInterface = EngineService<IHttpAgent>;

class IAccTrack {
public:
    virtual ~IAccTrack() = default;
    virtual void RequestSources(const uint8_t hash[20]) = 0;
};
using CAccTrackInterface = EngineService<IAccTrack>;

class IUsers {
public:
    virtual ~IUsers() = default;
    virtual int Close() = 0;
    virtual void SetUserInfo(const char* userId, const char* name, const char* email, const char* phone,
                             int loginKind) = 0;
    // 1 after copying the account into info, 0 when there is none to give.
    virtual int GetUserInfo(USERINFO* info) = 0;
    virtual int GetLoginState() = 0;
    virtual int SetServicePassword(const uint8_t* password, uint32_t length) = 0;
    virtual void Logout() = 0;
};
using CUsersInterface = EngineService<IUsers>;

class IUpnp {
public:
    virtual ~IUpnp() = default;
    virtual void Init(uint32_t localAddress, const char* description, int flags) = 0;
    virtual int StartPortMapping(uint16_t externalPort, uint16_t internalPort) = 0;  // 0 when mapped
    virtual int Stop() = 0;
};
using CUpnpInterface = EngineService<IUpnp>;

// The host-name cache that resolves names on its own thread.
class IDNSCache {
public:
    virtual ~IDNSCache() = default;
    // Queues the name for resolution; answers 1.
    virtual int AddHost(const char* host) = 0;
    // 0 when the name is resolved and the address (network order) written, nonzero otherwise.
    virtual int FindHost(const char* host, uint32_t* address) = 0;
};
using CDNSCacheInterface = EngineService<IDNSCache>;

class IStunClient {
public:
    virtual ~IStunClient() = default;
    // The NAT type in the low three bits.
    virtual int StunNatTest(const char* host, int flags) = 0;
};
using CStunInterface = EngineService<IStunClient>;

// The engine's reversible packet transform.
class IPacketScramble {
public:
    virtual ~IPacketScramble() = default;
    virtual void Scramble(const uint8_t* source, uint8_t* target, uint32_t length, uint32_t key) = 0;
    virtual void Unscramble(const uint8_t* source, uint8_t* target, uint32_t length, uint32_t key) = 0;
};
using CScrambleInterface = EngineService<IPacketScramble>;

// Entry points over the services. Without an installed transform the bytes are copied unchanged.
void ScrambleBuffer(const uint8_t* source, uint8_t* target, uint32_t length, uint32_t key);
void UnscrambleBuffer(const uint8_t* source, uint8_t* target, uint32_t length, uint32_t key);
int StunNatTest(const char* host, int flags);
uint32_t GetRandom();
// A random port of the settings' listening range (4096 to 8191 by default).
uint16_t GetRandomPort();

// The engine-wide acceleration window in bytes: 3145728 at start; the acceleration tracker sets
// n x 1048576 for a reply carrying n in 3..10 (other values are ignored).
uint32_t GetAccelerationWindow();
void SetAccelerationWindowUnits(uint32_t n);
void ResetAccelerationWindow();

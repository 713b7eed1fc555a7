#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "p2p/httpserver/HttpAgentSource.h"

// Where and what a range request asks: the server (IPv4 and port, network order), the link id the
// results carry, and the range of the task's data (64-bit offsets).
struct HttpAgentRequest {
    uint32_t address = 0;
    uint16_t port = 0;
    uint32_t linkId = 0;
    uint64_t start = 0;
    uint64_t length = 0;
};

// One web medium being fetched, as the task figures list it.
struct agenttaskinfo {
    uint8_t hash[20];
    uint32_t speed;  // bytes per second over the last ten seconds
    uint64_t received;
    uint64_t total;
    char name[512];  // the URL's text after its last "/"
};

// Result records the agent queues for the message pool (GetMsg). Each starts with its size less 4
// (32-bit, host byte order) and its type byte. Numbers are in host byte order and unaligned, except
// server addresses and ports, which are in network order. Pointer fields hold a malloc'ed copy that the
// receiver frees with free(), or null.
namespace AgentResult {
constexpr uint8_t kWebMedium = 163;    // a web medium fetched (whole or from byte 0)
constexpr uint8_t kTaskHash = 164;     // the link server named the task of a web URL
constexpr uint8_t kBlock = 165;        // a block of a task's HTTP source
constexpr uint8_t kRangeResult = 166;  // a range request ended
constexpr uint8_t kRangeBegins = 168;  // a range request's data begins
constexpr uint8_t kSeed = 169;         // a task's seed sent ahead of a range

// 163: +6 address, +10 port, +16 agent hash, +36 URL (1024), +1060 cache path (263), +1323 total,
// +1331 received (64-bit each).
constexpr size_t kWebMediumSize = 1339;
constexpr size_t kCachePathField = 263;
// 164: +5 task hash, +25 agent hash, +45 URL (text, terminated).
constexpr size_t kTaskHashSize = 1073;
// 165: +5 the byte 1, +6 address, +10 port, +12 link id, +16 start (64-bit), +24 length (32-bit),
// +28 the block.
constexpr size_t kMaxBlock = 65536;
constexpr size_t kBlockHead = 28;
// 166: +5 status, +6 address, +10 port, +12 link id, +16 hash, +36 data pointer, then start and
// received (64-bit each).
constexpr size_t kRangeResultSize = 36 + sizeof(void*) + 16;
// 168: +5 address, +9 port, +11 link id, +15 hash.
constexpr size_t kRangeBeginsSize = 35;
// 169: +5 hash, +25 seed length (32-bit), +29 seed pointer.
constexpr size_t kSeedSize = 29 + sizeof(void*);

// Status of a range result.
constexpr uint8_t kComplete = 0;
constexpr uint8_t kDropped = 1;
constexpr uint8_t kTooSlow = 2;
constexpr uint8_t kFailed = 3;
}  // namespace AgentResult

// The engine's HTTP agent on its own poll thread. For a web medium a client of the local media server
// asked for, it fetches the medium from its origin into a cache file and keeps the origin's reply when
// that is not data (an error or a redirect) so the server can pass it on unchanged; for a medium over
// 1 MiB it asks the link server which task holds that URL. It fetches blocks of a task's data from the
// task's HTTP source, and ranges (with the seed ahead when asked) from HTTP acceleration servers, into
// memory. Outcomes go to the message pool as result records.
class CHttpAgent : public IHttpAgentSource {
public:
    static constexpr int kMaxSocks = 64;
    // Length taken for a reply that announces none.
    static constexpr uint64_t kUnknownLength = 2147483647;
    static constexpr const char* kDefaultLinkServerUrl = "http://link.vexo.net:8081/";

    CHttpAgent();
    ~CHttpAgent() override;
    CHttpAgent(const CHttpAgent&) = delete;
    CHttpAgent& operator=(const CHttpAgent&) = delete;

    // The engine's one agent, made on first use.
    static CHttpAgent* Instance();
    static void FreeInstance();

    int Start();
    int Stop();

    int32_t ReadData(const uint8_t hash[20], uint8_t* buffer, uint64_t length, uint64_t position) override;
    int GetErrorMsg(const uint8_t hash[20], char* buffer) override;
    int AddTask(const std::string& request, const std::string& url, const uint8_t agentHash[20],
                int start) override;
    int GetTaskHash(const uint8_t agentHash[20], uint8_t taskHash[20]) override;
    void SetTaskHash(const uint8_t agentHash[20], const uint8_t taskHash[20]) override;
    // Ends the fetch of the hash as its owner's wish. 0.
    int DelTask(const uint8_t hash[20]);
    // Takes the oldest result record when it fits capacity: copies it, sets capacity to its size, 1.
    int GetMsg(uint8_t* buffer, uint32_t* capacity);
    // Asks the link server for the task of a web URL; 1 when the exchange is under way.
    int QueryHashFromLinkServer(const std::string& url, const uint8_t agentHash[20]);
    // Fetches one run of blocks (at most 64 KiB) of a task's HTTP source; 1 when connecting.
    int RequestBlock(const std::string& url, const HttpAgentRequest& request);
    // Fetches a range of the task's data; a request under the same hash is replaced. 1 or 0.
    int agentreqblock(const std::string& url, const HttpAgentRequest& request, const uint8_t hash[20]);
    // Ends a request (initiative: its owner ends it; erase: the record goes too; connectFailed: it never
    // connected).
    void TerminalSock(const uint8_t hash[20], int initiative, int erase, int connectFailed);
    // Adds to the window of the hash's record of that generation; the speed counter's samples take their
    // bytes out again with it.
    void AddWindowBytes(const uint8_t hash[20], uint32_t generation, int64_t count);

    // Figures of a fetch. Speed and received bytes while it is incomplete (else 0); the announced total.
    uint32_t GetSpeed(const uint8_t hash[20]);
    uint64_t GetDownloadedLen(const uint8_t hash[20]);
    uint64_t GetFileLen(const uint8_t hash[20]);
    std::vector<agenttaskinfo> GetWebTaskList();
    std::string GetCachePath(const uint8_t hash[20]);

    // The hash a block request of this URL and start goes under.
    static void BlockHash(const std::string& url, uint64_t start, uint8_t hash[20]);
    void SetLinkServerUrl(const std::string& url);
    // Where download-log events go (value, code); the download-log reporter unless replaced.
    void SetDownloadLog(std::function<void(int32_t value, int32_t code)> log);

    struct Info;

private:
    struct Slot {
        std::string hash;
        int sock = -1;
        bool connected = false;
        // Tells a slot from an earlier one that had the same socket number and hash.
        uint64_t serial = 0;
    };

    void Routine();
    void CheckTimeouts();
    int StartRequest(const std::shared_ptr<Info>& info, const std::string& hash, int receiveBuffer,
                     bool limitSlots);
    void OnConnected(const std::string& hash, int sock, uint64_t serial);
    void OnConnectFail(const std::string& hash);
    std::string BlockRequestText(const Info& info, bool seedMissing);
    // -1 when the request ends.
    int OnData(const std::string& hash, int sock);
    int OnBody(Info& info, const std::string& hash, const char* data, size_t length);
    int OnWebBody(Info& info, const std::string& hash, const char* data, size_t length);
    int OnRangeBody(Info& info, const std::string& hash, const char* data, size_t length);
    int OnBodyEnd(Info& info, const std::string& hash);
    void ParseLinkReply(Info& info);
    void TerminalLocked(const std::string& hash, int initiative, int erase, int connectFailed);
    void ReConnect(Info& info, const std::string& hash);
    void FinishRange(Info& info, const std::string& hash, uint8_t status, int32_t speed, int32_t code);
    void QueueWebMedium(const Info& info, const std::string& hash);
    void Queue(std::vector<uint8_t> record);
    void Report(int32_t value, int32_t code);
    void RemoveSocket(const std::string& hash);
    // Bytes read for a record: into its window, and a sample that takes them out ten seconds later.
    void CountWindowBytes(Info& info, const std::string& hash, size_t length);
    // Settles the window samples of a record that goes away.
    void WithdrawSamples(const std::string& hash);
    // Hands the samples recorded and withdrawn under the records lock to the speed counter, on the agent's
    // thread with no lock held: the counter runs other counts' actions meanwhile, which take the task
    // table's and the pool's locks, and the table's readers take the records lock while holding theirs.
    void SettleSampleOps();
    void Wake();
    std::shared_ptr<Info> Find(const std::string& hash);

    std::mutex m_slotLock;
    Slot m_slots[kMaxSocks];
    int m_count = 0;
    uint64_t m_nextSerial = 0;
    // Guards the records map and every record's fields and buffers.
    std::recursive_mutex m_recordLock;
    std::map<std::string, std::shared_ptr<Info>> m_records;
    // Speed-counter work waiting for SettleSampleOps, in order (bytes 0: withdraw the hash's samples).
    struct SampleOp {
        std::string hash;
        uint32_t generation;
        int32_t bytes;
    };
    std::vector<SampleOp> m_sampleOps;
    std::mutex m_queueLock;
    std::deque<std::vector<uint8_t>> m_results;
    std::mutex m_webListLock;
    std::vector<agenttaskinfo> m_webTasks;
    std::mutex m_taskHashLock;
    std::map<std::string, std::string> m_taskHashes;
    std::mutex m_configLock;
    std::string m_linkServerUrl = kDefaultLinkServerUrl;
    std::function<void(int32_t, int32_t)> m_downloadLog;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
    uint32_t m_lastCheck = 0;
    int m_wakefd = -1;
};

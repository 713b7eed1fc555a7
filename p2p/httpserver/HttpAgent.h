#pragma once

#include <poll.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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

// The engine's HTTP agent on its own poll thread. For a web medium a client of the local media server
// asked for, it fetches the medium from its origin into a cache file and keeps the origin's reply when
// that is not data (an error or a redirect) so the server can pass it on unchanged. For a range request
// it fetches a range of a task's data from an HTTP acceleration server into memory, where the local
// media server reads it.
class CHttpAgent : public IHttpAgentSource {
public:
    static constexpr int kMaxSocks = 64;
    // Length taken for a reply that announces none.
    static constexpr uint64_t kUnknownLength = 2147483647;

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
    // Fetches a range of the task's data; a request under the same hash is replaced. 1 or 0.
    int agentreqblock(const std::string& url, const HttpAgentRequest& request, const uint8_t hash[20]);
    // Ends the fetch of the hash and forgets it.
    int DelTask(const uint8_t hash[20]);

    // Figures of a fetch: the announced total (0 without a record) and the body bytes received.
    uint64_t GetFileLen(const uint8_t hash[20]);
    uint64_t GetDownloadedLen(const uint8_t hash[20]);
    std::string GetCachePath(const uint8_t hash[20]);

private:
    struct Info;
    struct Slot {
        std::string hash;
        int sock = -1;
        bool connected = false;
    };

    void Routine();
    void OnConnected(int index);
    std::string BlockRequest(const Info& info, const std::string& hash);
    // false when the fetch ends.
    bool OnData(Info& info, int sock);
    bool OnBody(Info& info, const char* data, size_t length);
    void RemoveSlot(int index);
    void Wake();
    std::shared_ptr<Info> Find(const std::string& hash);

    std::mutex m_slotLock;
    Slot m_slots[kMaxSocks];
    int m_count = 0;
    std::mutex m_recordLock;
    std::map<std::string, std::shared_ptr<Info>> m_records;
    std::mutex m_taskHashLock;
    std::map<std::string, std::string> m_taskHashes;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
    int m_wakefd = -1;
};

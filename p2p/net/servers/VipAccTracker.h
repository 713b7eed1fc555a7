#pragma once

// The acceleration directory client: queues server requests (267) and search requests (268) for many
// tasks, sends each at most five times 5 s apart on its own thread, and delivers the directory's 64-byte
// reply records to the message pool. Status 5 in a server reply moves the directory.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "p2p/core/EngineLock.h"

enum : uint16_t { VIPACC_SERVER_REQUEST = 267, VIPACC_SEARCH_REQUEST = 268 };
constexpr size_t VIPACC_RECORD_LENGTH = 64;

struct VIPACCMsgRespond {
    uint16_t length = 0;   // host order
    uint16_t command = 0;  // host order
    uint32_t sequence = 0;  // as received (network order)
    int32_t status = 0;     // the server reply's status, or the search result
    uint8_t hash[20] = {0};
    uint8_t peerId[20] = {0};
    uint32_t address = 0;  // network order
    uint16_t port = 0;     // network order
    uint8_t nat = 0;
};

struct VIPACCSendMsg {
    std::vector<uint8_t> packet;
    uint32_t lastSend = 0;  // engine tick
    int sendCount = 0;
    uint32_t Sequence() const;
    uint16_t Command() const;
};

// One reply record as read from the wire (numbers in host order, address and port as received).
struct VipAccRecord {
    uint16_t length = 0;
    uint16_t command = 0;
    uint32_t sequence = 0;  // host order
    uint32_t status = 0;
    int8_t searchResult = 0;
    uint8_t hash[20] = {0};
    uint8_t peerId[20] = {0};
    uint32_t address = 0;
    uint16_t port = 0;
    uint8_t nat = 0;
};
// Cuts a datagram into its whole 64-byte records; a shorter tail is ignored.
std::vector<VipAccRecord> ParseVipAccRecords(const uint8_t* data, size_t length);

class CVIPACCTracker {
public:
    struct Options {
        bool thread = true;  // tests without the thread drive Pass themselves
    };
    static constexpr uint32_t kResendMs = 5000;
    static constexpr int kMaxSends = 5;

    static CVIPACCTracker* Instance();
    static void FreeInstance();

    CVIPACCTracker();
    explicit CVIPACCTracker(Options options);
    ~CVIPACCTracker();
    CVIPACCTracker(const CVIPACCTracker&) = delete;
    CVIPACCTracker& operator=(const CVIPACCTracker&) = delete;

    int Run();
    int Stop();
    bool IsRunning() const { return m_running.load(); }
    // The own peer id written into requests; default: the tracker agent's.
    void SetPeerIdSource(std::function<void(uint8_t out[20])> source);
    int AddAccRequest(const uint8_t hash[20]);
    int CancelAccRequest(const uint8_t hash[20]);
    int AddSearchRequest(const uint8_t hash[20]);
    int GetResponse(VIPACCMsgRespond* out);
    static uint32_t GetSeq();
    // One pass of the thread, waiting at most waitMs for a reply.
    void Pass(int waitMs);
    size_t SentCount();
    uint32_t DirectoryAddress() const { return m_directory.load(); }

private:
    void queueRequest(uint16_t command, const uint8_t hash[20]);
    void handleRecord(const VipAccRecord& record);
    void peerId(uint8_t out[20]);

    Options m_options;
    CEngineLock m_sendLock;
    std::deque<std::unique_ptr<VIPACCSendMsg>> m_sendQueue;
    CEngineLock m_sentLock;
    std::deque<std::unique_ptr<VIPACCSendMsg>> m_sentQueue;
    CEngineLock m_replyLock;
    std::deque<VIPACCMsgRespond> m_replies;
    std::atomic<uint32_t> m_directory{0};
    std::atomic<uint16_t> m_directoryPort{80};  // host order
    int m_socket = -1;
    std::atomic<bool> m_running{false};
    std::function<void(uint8_t out[20])> m_peerIdSource;
    std::thread m_thread;
};
